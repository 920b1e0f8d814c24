// Anchor of the product's shared precompiled header: built with its flags.

/* Anchor of the product's shared precompiled header for its C units. */

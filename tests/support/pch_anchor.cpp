// Anchor of the tests' shared precompiled header: built with their flags.
int main() { return 0; }

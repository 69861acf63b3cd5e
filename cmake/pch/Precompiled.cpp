// Compiles a shared precompiled header.

// Compiles the host tests' precompiled header; nothing of its own.

// Compiled only to build the precompiled header a group of tests shares.

// Nothing of its own: the test programs' precompiled headers (gtest's and
// the standard library's most used) are made once, in this library's
// folder, and every test program of the same options reads them from there.

#pragma once

#include <cstdio>
#include <cstdlib>

namespace borstenspiel
{
// What a fuzz target holds true of whatever a reader hands back. A reader that fails silently breaks one of
// these; the fuzzer then keeps the input as a crash, as it keeps a sanitizer's finding.
inline void fuzzExpect (bool holds, const char* what)
{
    if (! holds)
    {
        std::fprintf (stderr, "Broken promise: %s\n", what);
        std::abort();
    }
}
} // namespace borstenspiel

#pragma once

#include <cstdio>
#include <cstdlib>

namespace formlet::fuzz {

// A property every input must keep; a broken one ends the run as a finding, with the reason
// on stderr next to the input libFuzzer saves.
inline void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "broken property: %s\n", what);
    std::abort();
}

}  // namespace formlet::fuzz

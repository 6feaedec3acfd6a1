#pragma once

#include <cstddef>

namespace formlet::testing {

// The test process's resident memory (VmRSS) in KiB, read from /proc/self/statm.
std::size_t ResidentKiB();

}  // namespace formlet::testing

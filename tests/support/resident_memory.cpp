/*
 * Reads the second field of /proc/self/statm, the resident page count, and converts it with the
 * system page size: 3000 pages of 4096 bytes give 12000 KiB.
 */
#include "tests/support/resident_memory.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace formlet::testing {

std::size_t ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    std::size_t sizePages = 0;
    std::size_t residentPages = 0;
    if (!(statm >> sizePages >> residentPages)) throw std::runtime_error("cannot read statm");
    return residentPages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

}  // namespace formlet::testing

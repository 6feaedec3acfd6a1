/*
 * Fills strings from getrandom for secrets, and gives each thread a Mersenne Twister seeded from
 * those bytes for uniform doubles.
 */
#include "engine/os/random_source.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>

#include "engine/os/system_call.h"

namespace formlet {
namespace {

std::mt19937_64 SeededGenerator() {
    std::array<std::uint32_t, 8> words{};
    const std::string seedBytes = RandomBytes(sizeof words);
    std::memcpy(words.data(), seedBytes.data(), sizeof words);
    // seed_seq spreads the 32 random bytes over the generator's much larger state.
    std::seed_seq seed(words.begin(), words.end());
    return std::mt19937_64(seed);
}

}  // namespace

std::string RandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked, so the loop asks again for the rest. A count of
    // 0 makes no call and returns an empty string.
    while (filled < count) {
        const ssize_t got = CheckedSystemCall(
            "getrandom", [&] { return ::getrandom(bytes.data() + filled, count - filled, 0); });
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

double UniformRandom() {
    thread_local std::mt19937_64 generator = SeededGenerator();
    // The top 53 bits fill a double's mantissa exactly, giving evenly spaced values below 1.
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

}  // namespace formlet

#pragma once

#include <cstddef>
#include <string>

namespace formlet {

// `count` bytes from the operating system's random source (getrandom), for secrets such as
// session identifiers.
std::string RandomBytes(std::size_t count);

// A number uniformly distributed in [0, 1), for what needs no secrecy (dice, sample data).
// Every thread that asks has a generator of its own, seeded once from the operating system's
// random source, so the call needs no lock and may be made from any thread.
double UniformRandom();

}  // namespace formlet

#pragma once

#include <string>

namespace formlet {

// A session identifier: 20 upper-case hexadecimal digits in 10 pairs, each pair a
// random number from 1 to 255 (so "00" never occurs), drawn from the operating
// system's random source so that identifiers cannot be guessed.
std::string GenSessionID();

}  // namespace formlet

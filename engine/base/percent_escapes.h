#pragma once

#include <string>
#include <string_view>

namespace formlet {

// Percent escapes of addresses and form data: "%" and two hexadecimal digits standing for one
// byte.

// The value of a hexadecimal digit, "0" to "9" and "A" to "F" in either case; -1 for any other
// character.
int HexDigitValue(char c);

// Percent decoding in one left-to-right pass: "%" and two hexadecimal digits (either case)
// become that byte; any other "%" stays as it is, a truncated "%4" at the end included. Decoded
// bytes are never read again, so "%2541" gives "%41". "+" is left alone: where a "+" stands for
// a blank, the caller turns it into one before decoding.
std::string DecodePercentEscapes(std::string_view text);

// Appends the escape of one byte: "%" and its two upper-case hexadecimal digits.
void AppendPercentEscape(std::string& out, char byte);

}  // namespace formlet

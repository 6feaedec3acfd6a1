/*
 * Converts between bytes and percent escapes; decoding accepts either case of hex digit, while
 * encoding always writes upper case.
 */
#include "engine/base/percent_escapes.h"

namespace formlet {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string DecodePercentEscapes(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A "%" decodes only when two bytes follow it: in "a%41", i = 1 and 3 < 4 holds.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigitValue(text[i + 1]);
            const int low = HexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        decoded += text[i];
    }
    return decoded;
}

void AppendPercentEscape(std::string& out, char byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Unsigned, so a byte above 127 splits into nibbles 0 to 15: 0xE9 gives "E9".
    const auto value = static_cast<unsigned char>(byte);
    out += '%';
    out += kDigits[value >> 4];
    out += kDigits[value & 0x0F];
}

}  // namespace formlet

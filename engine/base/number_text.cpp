#include "engine/base/number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/base/text_appender.h"

namespace formlet {
namespace {

__extension__ typedef unsigned __int128 UnsignedWide;

// Room for any double in plain fixed notation with 15 decimals (309 digits, sign, point).
constexpr std::size_t kMaxNumberText = 400;

constexpr std::uint64_t kPowersOfTen[] = {1u,
                                          10u,
                                          100u,
                                          1000u,
                                          10000u,
                                          100000u,
                                          1000000u,
                                          10000000u,
                                          100000000u,
                                          1000000000u,
                                          10000000000u,
                                          100000000000u,
                                          1000000000000u,
                                          10000000000000u,
                                          100000000000000u,
                                          1000000000000000u,
                                          10000000000000000u,
                                          100000000000000000u,
                                          1000000000000000000u,
                                          10000000000000000000u};

// Drops trailing zeros of a fraction and then a bare decimal point.
char* TrimFraction(char* begin, char* end) {
    if (std::memchr(begin, '.', static_cast<std::size_t>(end - begin)) == nullptr) return end;
    while (end > begin && end[-1] == '0') --end;
    if (end > begin && end[-1] == '.') --end;
    return end;
}

// The 15-significant-digit text of a non-whole `value` with 1e-4 <= |value| < 1e15, computed
// exactly: value = m * 2^-s, so the 15 digits are m * 10^p / 2^s rounded half to even, with p
// chosen so that they are 15. nullptr when the rounded value needs exponent notation (it
// reached 1e15); the caller then takes the general route.
char* WriteShortDecimal(char* at, double value) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t mantissa =
        (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int shift = 1075 - biased;  // value = mantissa * 2^-shift, 0 < shift < 128 here
    const int binaryExponent = biased - 1023;
    // floor(log10(|value|)), or one less; corrected below once the digits are known.
    int exponent10 = (binaryExponent * 1233) >> 12;
    std::uint64_t digits = 0;
    for (;;) {
        const int p = 14 - exponent10;
        if (p < 0 || p > 19) return nullptr;
        const UnsignedWide scaled = static_cast<UnsignedWide>(mantissa) * kPowersOfTen[p];
        UnsignedWide whole = scaled >> shift;
        const UnsignedWide rest = scaled - (whole << shift);
        const UnsignedWide half = static_cast<UnsignedWide>(1) << (shift - 1);
        if (rest > half || (rest == half && (whole & 1) != 0)) ++whole;
        if (whole >= kPowersOfTen[15]) {
            ++exponent10;
        } else if (whole < kPowersOfTen[14]) {
            --exponent10;
        } else {
            digits = static_cast<std::uint64_t>(whole);
            break;
        }
    }
    if (exponent10 > 14) return nullptr;

    char text[16];
    std::to_chars(text, text + sizeof text, digits);  // exactly 15 digits
    char* out = at;
    if (value < 0) *out++ = '-';
    if (exponent10 >= 0) {
        const auto wholeDigits = static_cast<std::size_t>(exponent10 + 1);
        std::memcpy(out, text, wholeDigits);
        out += wholeDigits;
        *out++ = '.';
        std::memcpy(out, text + wholeDigits, 15 - wholeDigits);
        out += 15 - wholeDigits;
    } else {
        *out++ = '0';
        *out++ = '.';
        for (int i = -1; i > exponent10; --i) *out++ = '0';
        std::memcpy(out, text, 15);
        out += 15;
    }
    return TrimFraction(at, out);
}

// Writes the number text at `at`, which has room for kMaxNumberText bytes; returns its end.
char* WriteNumberText(char* at, double value) {
    if (value == 0) {  // also folds -0 into "0"
        *at = '0';
        return at + 1;
    }
    const double magnitude = std::fabs(value);
    if (magnitude < 1e15) {
        const auto whole = static_cast<long long>(value);
        if (static_cast<double>(whole) == value) {
            return std::to_chars(at, at + kMaxNumberText, whole).ptr;
        }
        if (magnitude >= 1e-4) {
            if (char* end = WriteShortDecimal(at, value)) return end;
        }
    }
    // General notation with 15 significant digits is the shortest plain form with no trailing
    // zeros; only very small or large values come out in exponent form, and those are written
    // again in fixed notation with 15 decimals, trailing zeros removed.
    char* end = std::to_chars(at, at + kMaxNumberText, value, std::chars_format::general, 15).ptr;
    if (std::memchr(at, 'e', static_cast<std::size_t>(end - at)) == nullptr) return end;
    end = std::to_chars(at, at + kMaxNumberText, value, std::chars_format::fixed, 15).ptr;
    return TrimFraction(at, end);
}

}  // namespace

void AppendNumberText(std::string& out, double value) {
    char text[kMaxNumberText];
    out.append(text, WriteNumberText(text, value));
}

void AppendNumberTextInGeneral(TextAppender& out, double value) {
    char* at = out.Room(kMaxNumberText);
    out.Advance(static_cast<std::size_t>(WriteNumberText(at, value) - at));
}

std::string NumberText(double value) {
    std::string text;
    AppendNumberText(text, value);
    return text;
}

double LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    bool anyDigit = false;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, anyDigit = true;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, anyDigit = true;
    }
    if (!anyDigit) return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
            i = j;
        }
    }
    const std::string number(text.substr(start, i - start));
    const double value = std::strtod(number.c_str(), nullptr);
    return std::isfinite(value) ? value : 0;
}

double RoundedHalfEvenInGeneral(double value) { return std::nearbyint(value); }

}  // namespace formlet

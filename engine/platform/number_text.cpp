/*
 * Converts between doubles and text. AppendNumberText and NumberText print up to 15 significant
 * digits, with no exponent and no trailing zeros. LeadingNumber reads the number at the start of a
 * string leniently and gives 0 when there is none. RoundHalfEven rounds to an integer.
 */
#include "engine/platform/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace formlet {

void AppendNumberText(std::string& out, double value) {
    if (value == 0) {  // also folds -0 into "0"
        out.push_back('0');
        return;
    }
    // Integral values below 1e15 fit in long long and are printed exactly through to_chars, so
    // 42.0 gives "42".
    if (std::trunc(value) == value && std::fabs(value) < 1e15) {
        char digits[24];
        const auto [end, ec] =
            std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value));
        out.append(digits, end);
        return;
    }
    // %.15g already gives 15 significant digits without trailing zeros; it only needs
    // the exponent form turned back into plain digits for very small or large values.
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string_view view(text);
    if (view.find('e') == std::string_view::npos) {
        out.append(view);
        return;
    }
    // When %.15g chose exponent form, %.15f prints plain digits, and the trailing zeros and a bare
    // point are then stripped: 1e-7 gives "0.000000100000000" and then "0.0000001".
    std::snprintf(text, sizeof text, "%.15f", value);
    std::string plain(text);
    if (plain.find('.') != std::string::npos) {
        while (!plain.empty() && plain.back() == '0') plain.pop_back();
        if (!plain.empty() && plain.back() == '.') plain.pop_back();
    }
    out.append(plain);
}

std::string NumberText(double value) {
    std::string text;
    AppendNumberText(text, value);
    return text;
}

// Takes leading spaces and tabs, a sign, digits with an optional fraction, and an exponent only
// when digits follow it: "  12.5e3kg" gives 12500, "3e" gives 3 and "abc" gives 0.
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
    // The prefix is copied because strtod needs a terminated string; an overflowing value such as
    // 1e999 gives 0 rather than infinity.
    const std::string number(text.substr(start, i - start));
    const double value = std::strtod(number.c_str(), nullptr);
    return std::isfinite(value) ? value : 0;
}

// nearbyint follows the current rounding mode, which by default rounds ties to even: 2.5 gives 2
// and 3.5 gives 4.
double RoundHalfEven(double value) { return std::nearbyint(value); }

}  // namespace formlet

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/text_appender.h"
#include "formlet/number_text.h"

namespace formlet {

// NumberText and LeadingNumber are public (formlet/number_text.h); these write the same text
// into a buffer.
void AppendNumberText(std::string& out, double value);
void AppendNumberTextInGeneral(TextAppender& out, double value);
// Whole numbers below 10^9, the usual pixel and twip values, are written inline.
[[gnu::always_inline]] inline void AppendNumberText(TextAppender& out, double value) {
    if (value >= 0 && value < 1e9) {  // -0 too, which is written "0"
        const auto whole = static_cast<std::uint32_t>(value);
        if (whole == value) {
            out.AppendDecimal(whole);
            return;
        }
    }
    AppendNumberTextInGeneral(out, value);
}

// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double RoundedHalfEvenInGeneral(double value);
inline double RoundHalfEven(double value) {
    // Whole numbers, the usual twip values, are their own rounding.
    if (value > -1e15 && value < 1e15 &&
        static_cast<double>(static_cast<long long>(value)) == value)
        return value;
    return RoundedHalfEvenInGeneral(value);
}

}  // namespace formlet

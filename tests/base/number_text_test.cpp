#include "engine/base/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace formlet {
namespace {

// What number text must be: "%.15g", with exponent forms written again as "%.15f" and their
// trailing zeros and point removed, and every zero as "0".
std::string ReferenceText(double value) {
    if (value == 0) return "0";
    char text[512];
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string general(text);
    if (general.find('e') == std::string::npos) return general;
    std::snprintf(text, sizeof text, "%.15f", value);
    std::string plain(text);
    if (plain.find('.') != std::string::npos) {
        while (!plain.empty() && plain.back() == '0') plain.pop_back();
        if (!plain.empty() && plain.back() == '.') plain.pop_back();
    }
    return plain;
}

TEST(NumberTextFormat, DescriptorAndPixelValues) {
    const std::pair<double, const char*> cases[] = {
        {2415.0 / 110, "21.9545454545455"},
        {2115.0 / 110, "19.2272727272727"},
        {12.25, "12.25"},
        {285.0 / 480, "0.59375"},
        {975.0 / 480, "2.03125"},
        {60.5, "60.5"},
        {131.5, "131.5"},
        {-131.5, "-131.5"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.1, "0.1"},
        {99999.99999999999, "100000"},  // rounds up to a whole number at 15 digits
        {999999999999999.0, "999999999999999"},
        {1e15, "1000000000000000"},
        {-1e15, "-1000000000000000"},
        {1.5e17, "150000000000000000"},
        {1e-5, "0.00001"},
        {1.25e-5, "0.0000125"},
        {1e-16, "0"},
        {-1e-16, "-0"},
        {0.00012345678901234567, "0.000123456789012346"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(NumberText(value), text);
        EXPECT_EQ(NumberText(value), ReferenceText(value));
    }
}

TEST(NumberTextFormat, AppendsToWhatIsThere) {
    std::string out = "w=";
    AppendNumberText(out, 2415.0 / 110);
    out += ';';
    AppendNumberText(out, -0.0);
    EXPECT_EQ(out, "w=21.9545454545455;0");
}

// Values across the whole range of magnitudes, and the quotients a capture computes from twip
// sizes, give the reference text digit for digit.
TEST(NumberTextFormat, MatchesTheReferenceOverManyValues) {
    std::mt19937_64 random(20261212);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 20000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        ASSERT_EQ(NumberText(value), ReferenceText(value)) << value;
    }
    for (int twips = 0; twips <= 20000; twips += 7) {
        for (const double divisor : {110.0, 480.0, 15.0, 14.0, 16.0, 11.0, 40.0}) {
            const double value = twips / divisor;
            ASSERT_EQ(NumberText(value), ReferenceText(value)) << twips << "/" << divisor;
        }
    }
}

// Halves of the last kept digit are rounded to the even digit as the reference does, and values
// next to the limits of plain notation keep the reference's form.
TEST(NumberTextFormat, MatchesTheReferenceOnTiesAndLimits) {
    const double cases[] = {1234567890123.125,
                            1234567890123.375,
                            0.5,
                            2.5,
                            1e-4,
                            9.99999e-5,
                            0.0001220703125,
                            999999999999999.5,
                            999999999999999.4,
                            99999999999999.95,
                            9.9999999999999995,
                            0.00009999999999999999};
    for (const double value : cases) {
        EXPECT_EQ(NumberText(value), ReferenceText(value)) << value;
        EXPECT_EQ(NumberText(-value), ReferenceText(-value)) << -value;
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const auto numerator = static_cast<double>(random() >> (11 + random() % 40));
        const double value = std::ldexp(numerator, -static_cast<int>(random() % 30));
        ASSERT_EQ(NumberText(value), ReferenceText(value)) << numerator;
    }
}

// Whole values come back as they are and everything else rounds as the C library's
// round-to-nearest-even does, sign of zero included.
TEST(NumberTextRounding, HalvesGoToTheEvenNeighbour) {
    const std::pair<double, double> cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {0.5, 0},
        {1.5, 2},
        {7, 7},
        {-7, -7},
        {2.4, 2},
        {2.6, 3},
        {1e15 + 0.5, 1e15},
        {1e15 + 1.5, 1e15 + 2},
        {1e300, 1e300},
        {-0.4, -0.0},
    };
    for (const auto& [value, rounded] : cases) {
        EXPECT_EQ(RoundHalfEven(value), rounded) << value;
        EXPECT_EQ(std::signbit(RoundHalfEven(value)), std::signbit(rounded)) << value;
    }
    EXPECT_TRUE(std::signbit(RoundHalfEven(-0.0)));
    EXPECT_TRUE(std::isnan(RoundHalfEven(std::nan(""))));
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> spread(-1e6, 1e6);
    for (int i = 0; i < 10000; ++i) {
        const double value = std::round(spread(random) * 4) / 4;  // many exact halves
        ASSERT_EQ(RoundHalfEven(value), std::nearbyint(value)) << value;
    }
}

}  // namespace
}  // namespace formlet

#include "formlet/color.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <optional>

namespace formlet {
namespace {

static_assert(Rgb(0x12, 0x34, 0x56) == 0x563412u);
static_assert(Rgb(255, 255, 255) == 0xFFFFFFu);
static_assert(SystemColor(kButtonFaceColor) == 0x8000000Fu);

TEST(ColorTest, TranslateColorResolvesRgbAndSystemColors) {
    struct Case {
        std::uint32_t host;
        std::optional<std::uint32_t> rgb;
    };
    const Case cases[] = {
        {255, 255u},
        {0, 0u},
        {0x00FFFFFF, 0x00FFFFFFu},
        {Rgb(10, 20, 30), Rgb(10, 20, 30)},
        {0x80000005, Rgb(255, 255, 255)},  // window background
        {0x80000008, Rgb(0, 0, 0)},        // window text
        {0x8000000F, Rgb(240, 240, 240)},  // button face
        {0x80000012, Rgb(0, 0, 0)},        // button text
        {0x80000000, Rgb(200, 200, 200)},  // scroll bar, first entry
        {0x80000018, Rgb(255, 255, 225)},  // tooltip background, last entry
        {0x80000019, std::nullopt},
        {0x80000099, std::nullopt},
        {0x80000105, std::nullopt},
        {0x01000000, std::nullopt},
        {0xFF000005, std::nullopt},
        {0x81000005, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranslateColor(c.host), c.rgb) << std::hex << c.host;
    }
}

// A system colour shows the same on every page whatever desktop the program runs on: the
// fixed light scheme, index by index, each a plain RGB value.
TEST(ColorTest, EverySystemColorResolvesToTheFixedScheme) {
    const std::uint32_t scheme[] = {
        Rgb(200, 200, 200), Rgb(0, 0, 0),       Rgb(153, 180, 209), Rgb(191, 205, 219),
        Rgb(240, 240, 240), Rgb(255, 255, 255), Rgb(100, 100, 100), Rgb(0, 0, 0),
        Rgb(0, 0, 0),       Rgb(0, 0, 0),       Rgb(180, 180, 180), Rgb(244, 247, 252),
        Rgb(171, 171, 171), Rgb(51, 153, 255),  Rgb(255, 255, 255), Rgb(240, 240, 240),
        Rgb(160, 160, 160), Rgb(109, 109, 109), Rgb(0, 0, 0),       Rgb(0, 0, 0),
        Rgb(255, 255, 255), Rgb(105, 105, 105), Rgb(227, 227, 227), Rgb(0, 0, 0),
        Rgb(255, 255, 225),
    };
    ASSERT_EQ(std::size(scheme), static_cast<std::size_t>(kSystemColorCount));
    for (int index = 0; index < kSystemColorCount; ++index) {
        const std::optional<std::uint32_t> rgb = TranslateColor(SystemColor(index));
        EXPECT_EQ(rgb, scheme[index]) << index;
        EXPECT_EQ(TranslateColor(scheme[index]), scheme[index]) << index;
    }
}

}  // namespace
}  // namespace formlet

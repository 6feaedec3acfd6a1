#include "formlet/color.h"

#include <gtest/gtest.h>

#include <cstdint>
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

TEST(ColorTest, EverySystemColorResolvesToPlainRgb) {
    for (int index = 0; index < kSystemColorCount; ++index) {
        const std::optional<std::uint32_t> rgb = TranslateColor(SystemColor(index));
        ASSERT_TRUE(rgb) << index;
        EXPECT_EQ(*rgb & 0xFF000000u, 0u) << index;
        EXPECT_EQ(TranslateColor(*rgb), rgb) << index;
    }
}

}  // namespace
}  // namespace formlet

#include "formlet/color.h"

#include <array>

namespace formlet {
namespace {

// The light scheme system colours resolve to, by index. Fixed, so pages look the same
// whichever desktop the program runs on.
constexpr std::array<std::uint32_t, kSystemColorCount> kSystemColors = {
    Rgb(200, 200, 200),  // scroll bar
    Rgb(0, 0, 0),        // desktop
    Rgb(153, 180, 209),  // active caption
    Rgb(191, 205, 219),  // inactive caption
    Rgb(240, 240, 240),  // menu
    Rgb(255, 255, 255),  // window background
    Rgb(100, 100, 100),  // window frame
    Rgb(0, 0, 0),        // menu text
    Rgb(0, 0, 0),        // window text
    Rgb(0, 0, 0),        // caption text
    Rgb(180, 180, 180),  // active border
    Rgb(244, 247, 252),  // inactive border
    Rgb(171, 171, 171),  // application workspace
    Rgb(51, 153, 255),   // highlight
    Rgb(255, 255, 255),  // highlighted text
    Rgb(240, 240, 240),  // button face
    Rgb(160, 160, 160),  // button shadow
    Rgb(109, 109, 109),  // grey (disabled) text
    Rgb(0, 0, 0),        // button text
    Rgb(0, 0, 0),        // inactive caption text
    Rgb(255, 255, 255),  // button highlight
    Rgb(105, 105, 105),  // 3-D dark shadow
    Rgb(227, 227, 227),  // 3-D light
    Rgb(0, 0, 0),        // tooltip text
    Rgb(255, 255, 225),  // tooltip background
};

}  // namespace

std::optional<std::uint32_t> TranslateColor(std::uint32_t hostColor) {
    const std::uint32_t highByte = hostColor & 0xFF000000u;
    if (highByte == 0) return hostColor;
    if (highByte != kSystemColorFlag) return std::nullopt;
    const std::uint32_t index = hostColor & 0x00FFFFFFu;
    if (index >= kSystemColors.size()) return std::nullopt;
    return kSystemColors[index];
}

}  // namespace formlet

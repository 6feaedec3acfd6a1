#pragma once

#include <cstdint>
#include <optional>

#include "formlet/export.h"

namespace formlet {

// Colours are 0x00BBGGRR: red in the low byte, green next, blue third.
constexpr std::uint32_t Rgb(int red, int green, int blue) {
    return static_cast<std::uint32_t>(red) + static_cast<std::uint32_t>(green) * 256u +
           static_cast<std::uint32_t>(blue) * 65536u;
}

// Host colour values with this high byte refer to a system colour by the index in their low
// byte instead of naming an RGB value.
constexpr std::uint32_t kSystemColorFlag = 0x80000000u;
constexpr int kSystemColorCount = 25;

// Well-known system colour indexes.
enum SystemColorIndex : int {
    kScrollBarColor = 0,
    kDesktopColor = 1,
    kActiveCaptionColor = 2,
    kInactiveCaptionColor = 3,
    kMenuColor = 4,
    kWindowColor = 5,
    kWindowFrameColor = 6,
    kMenuTextColor = 7,
    kWindowTextColor = 8,
    kCaptionTextColor = 9,
    kActiveBorderColor = 10,
    kInactiveBorderColor = 11,
    kAppWorkspaceColor = 12,
    kHighlightColor = 13,
    kHighlightTextColor = 14,
    kButtonFaceColor = 15,
    kButtonShadowColor = 16,
    kGrayTextColor = 17,
    kButtonTextColor = 18,
    kInactiveCaptionTextColor = 19,
    kButtonHighlightColor = 20,
    kDarkShadowColor = 21,
    kLightColor = 22,
    kInfoTextColor = 23,
    kInfoBackgroundColor = 24,
};

// The host colour value that refers to system colour `index`.
constexpr std::uint32_t SystemColor(int index) {
    return kSystemColorFlag | static_cast<std::uint32_t>(index);
}

// Resolves a host colour value to RGB: a plain RGB value (high byte 0) is returned as it is,
// a system colour reference is looked up in a fixed light colour scheme. Anything else (another
// high byte, an index beyond the table) gives nullopt.
FORMLET_EXPORT std::optional<std::uint32_t> TranslateColor(std::uint32_t hostColor);

}  // namespace formlet

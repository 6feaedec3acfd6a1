/*
 * Converts form twips to page pixels with a separate factor per axis, and widens a control's box
 * into the whole frame it draws.
 */
#include "engine/base/page_geometry.h"

#include <cmath>

namespace formlet {

PagePixels PagePixelsOf(double left, double top, double width, double height) {
    return {std::floor(left / 14), std::floor(top / 16), std::floor(width / 11),
            std::floor(height / 16)};
}

double PicturePixels(double twips) { return std::floor(twips / 15); }

PagePixels FramePixelsOf(double left, double top, double width, double height) {
    PagePixels frame = PagePixelsOf(left, top, width, height);
    frame.width += 2 * kFrameBorderPixels;
    // For a height of 1600 twips: the body is 100, plus a caption of 20 and two borders, giving
    // 122.
    frame.height += kFrameCaptionPixels + 2 * kFrameBorderPixels;
    return frame;
}

}  // namespace formlet

#pragma once

namespace formlet {

// Where a page draws a control, in pixels, from the control's rectangle in twips (form
// coordinates). Each measure has its own factor, and each is rounded down: a control lies at
// left = twips / 14 and top = twips / 16 and is drawn twips / 11 wide and twips / 16 high.
// The page and the desktop both place their controls with these, so a control lies at the same
// place in the browser and in its window.
struct PagePixels {
    double left;
    double top;
    double width;
    double height;
};
PagePixels PagePixelsOf(double left, double top, double width, double height);

// An image's picture is drawn at twips / 15 in both directions, rounded down, within the box
// PagePixelsOf gives.
double PicturePixels(double twips);

// A frame is drawn as a caption band of this height above its body, which is as high as
// PagePixelsOf says; each of the two boxes has a border of kFrameBorderPixels outside its size.
inline constexpr double kFrameCaptionPixels = 20;
inline constexpr double kFrameBorderPixels = 1;

// All that a frame draws: from its corner to the outer edge of its body's border.
PagePixels FramePixelsOf(double left, double top, double width, double height);

}  // namespace formlet

#pragma once

#include "formlet/control.h"

namespace formcast {

// Forms are laid out in browser pixels and stored in twips. The page puts a control at
// left = twips / 14 and top = twips / 16 + 50 pixels, but draws its width at twips / 11
// and its height at twips / 16, so each measure has its own factor.

// A control placed on the form, in page pixels (top counted from the top of the page).
inline formlet::Rect Px(double left, double top, double width, double height) {
    return {left * 14, (top - 50) * 16, width * 11, height * 16};
}

// A control inside a frame, in pixels from the frame's top left corner.
inline formlet::Rect PxInFrame(double left, double top, double width, double height) {
    return {left * 14, top * 16, width * 11, height * 16};
}

// An image: its picture is drawn at twips / 15 in both directions.
inline formlet::Rect PxImage(double left, double top, double width, double height) {
    return {left * 14, (top - 50) * 16, width * 15, height * 15};
}

}  // namespace formcast

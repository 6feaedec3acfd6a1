#pragma once

namespace formlet {

class Control;
class Form;

// A box in whole pixels from the corner of a form's client area.
struct PixelBox {
    int x;
    int y;
    int w;
    int h;
};

// Where the desktop draws a control: where the page draws it (engine/base/page_geometry.h),
// from its rectangle in form coordinates (its own position plus that of every frame it lies
// in). An image is as large as its picture is drawn; a frame covers its caption band and its
// body. Width and height are at least 1.
PixelBox DesktopBox(const Control& control);

// The size of a form's client area in pixels: its own size when it has one, grown where its
// controls reach beyond it (the page shows them whole), else the extent of its controls; a
// margin of `margin` pixels is kept right of and below every control.
PixelBox ClientBox(const Form& form, int margin);

}  // namespace formlet

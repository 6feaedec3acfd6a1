#include "desktop/control_place.h"

#include <algorithm>
#include <cmath>

#include "engine/base/page_geometry.h"
#include "formlet/controls.h"
#include "formlet/form.h"
#include "formlet/image.h"

namespace formlet {

namespace {

// A form holds no more controls than this; a longer chain of frames is a loop and stops.
constexpr int kDeepestFrames = 1000;

// The control's rectangle in twips from the form's client area, through its frames.
Rect FormRect(const Control& control) {
    Rect rect = control.rect();
    const Control* outer = control.container();
    for (int depth = 0; outer != nullptr && depth < kDeepestFrames; ++depth) {
        rect.left += outer->rect().left;
        rect.top += outer->rect().top;
        outer = outer->container();
    }
    return rect;
}

// A pixel value as an int; one beyond what a screen shows is held at a bound far off it.
int WholePixels(double pixels) {
    constexpr double kFarOff = 1'000'000;
    return static_cast<int>(std::clamp(pixels, -kFarOff, kFarOff));
}

PixelBox BoxOf(const PagePixels& pixels) {
    return {WholePixels(pixels.left), WholePixels(pixels.top),
            std::max(1, WholePixels(pixels.width)), std::max(1, WholePixels(pixels.height))};
}

}  // namespace

PixelBox DesktopBox(const Control& control) {
    const Rect rect = FormRect(control);
    if (dynamic_cast<const Frame*>(&control) != nullptr) {
        return BoxOf(FramePixelsOf(rect.left, rect.top, rect.width, rect.height));
    }
    PagePixels pixels = PagePixelsOf(rect.left, rect.top, rect.width, rect.height);
    if (dynamic_cast<const Image*>(&control) != nullptr) {
        pixels.width = PicturePixels(rect.width);
        pixels.height = PicturePixels(rect.height);
    }
    return BoxOf(pixels);
}

PixelBox ClientBox(const Form& form, int margin) {
    const bool sized = form.clientWidth() > 0 && form.clientHeight() > 0;
    const PagePixels own = PagePixelsOf(0, 0, form.clientWidth(), form.clientHeight());
    PixelBox client{0, 0, sized ? WholePixels(own.width) : 160,
                    sized ? WholePixels(own.height) : 60};
    for (const Control* control : form.Controls()) {
        // Menus are shown in the window's menu bars, not in its client area.
        if (dynamic_cast<const Menu*>(control) != nullptr) continue;
        const PixelBox box = DesktopBox(*control);
        client.w = std::max(client.w, box.x + box.w + margin);
        client.h = std::max(client.h, box.y + box.h + margin);
    }
    return client;
}

}  // namespace formlet

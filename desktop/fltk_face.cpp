#include "desktop/fltk_face.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdlib>

#include "formlet/form.h"

namespace formlet {

FltkFace::FltkFace(Display* display, DesktopUser& user) : display_(display), user_(user) {
    fl_open_display(display_);
    Fl::scheme("gtk+");
}

FltkFace::~FltkFace() {
    windows_.clear();
    Fl::flush();
}

int FltkFace::ConnectionDescriptor() const { return ConnectionNumber(display_); }

void FltkFace::HandleEvents() {
    // Reads what the connection holds and dispatches it without waiting for more; the widgets'
    // callbacks write into the controls or pass clicks on to the engine.
    Fl::wait(0.0);
    Fl::flush();
}

bool FltkFace::EventsQueued() const { return XQLength(display_) > 0; }

void FltkFace::Synchronize() {
    std::erase_if(windows_, [](const std::unique_ptr<FormWindow>& window) {
        const Form* form = Form::FindExisting(window->formSerial());
        return form == nullptr || !form->visible();
    });
    // A copy: building a window runs no host code, but the list is the toolkit's.
    const std::vector<Form*> forms = Form::Existing();
    for (Form* form : forms) {
        if (form->visible()) ShowForm(*form);
    }
    Fl::flush();
}

void FltkFace::ShowForm(Form& form) {
    const auto shown = std::find_if(windows_.begin(), windows_.end(), [&](const auto& window) {
        return window->formSerial() == form.serial();
    });
    if (shown != windows_.end()) {
        if ((*shown)->Follow()) return;
        // The form's controls changed: its window is built anew.
        *shown = std::make_unique<FormWindow>(form, user_);
        (*shown)->Follow();
        return;
    }
    windows_.push_back(std::make_unique<FormWindow>(form, user_));
    windows_.back()->Follow();
}

void FltkFace::ShowMessage(const std::string& text, const std::string& title) {
    fl_message_title(title.c_str());
    fl_alert("%s", text.c_str());
    Fl::flush();
}

}  // namespace formlet

// The entry point libformlet's loader looks up by name.
extern "C" __attribute__((visibility("default"))) formlet::DesktopFace* formlet_open_desktop_face(
    formlet::DesktopUser& user, std::string& failure) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        failure = std::string("cannot open the display \"") + (name != nullptr ? name : "") + "\"";
        return nullptr;
    }
    return new formlet::FltkFace(display, user);
}

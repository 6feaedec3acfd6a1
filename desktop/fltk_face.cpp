#include "desktop/fltk_face.h"

#include <FL/Fl.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdlib>
#include <type_traits>

#include "formlet/form.h"

namespace formlet {

namespace {

// How often, while FLTK waits in a loop of its own, the engine's loop is turned for its timers.
constexpr double kNestedTurnSeconds = 0.02;

// Xlib calls this when the connection breaks. Returning hands over to the display's exit
// handler (OnDisplayLost), which notes the loss instead of ending the process.
int IgnoreConnectionLoss(Display*) { return 0; }

}  // namespace

FltkFace::FltkFace(Display* display, DesktopUser& user) : display_(display), user_(user) {
    fl_open_display(display_);
    Fl::scheme("gtk+");
    // Embedded documents' pictures may be PNG, JPEG or BMP files, as a page's browser reads.
    fl_register_images();
    // FLTK's own handler ends the process; a program that serves the web must go on.
    XSetIOErrorHandler(IgnoreConnectionLoss);
    XSetIOErrorExitHandler(display_, OnDisplayLost, this);
    Fl::add_fd(
        user_.LoopDescriptor(), FL_READ,
        [](int, void* face) { static_cast<FltkFace*>(face)->TurnEngineLoop(); }, this);
    Fl::add_timeout(kNestedTurnSeconds, TurnForTimers, this);
}

FltkFace::~FltkFace() {
    Fl::remove_fd(user_.LoopDescriptor());
    Fl::remove_timeout(TurnForTimers, this);
    message_.reset();
    windows_.clear();
    if (lost_) {
        // The connection is gone: FLTK must not wait on it again. The display stays open
        // (FLTK still points at it); nothing more is sent to it.
        Fl::remove_fd(ConnectionNumber(display_));
        return;
    }
    Fl::flush();
}

void FltkFace::TurnForTimers(void* face) {
    static_cast<FltkFace*>(face)->TurnEngineLoop();
    Fl::repeat_timeout(kNestedTurnSeconds, TurnForTimers, face);
}

void FltkFace::OnDisplayLost(Display*, void* face) { static_cast<FltkFace*>(face)->lost_ = true; }

bool FltkFace::InNestedWait() const {
    return depth_ > 0 && (Fl::grab() != nullptr || Fl::modal() != nullptr);
}

void FltkFace::TurnEngineLoop() {
    if (InNestedWait()) user_.TurnLoop();
}

int FltkFace::ConnectionDescriptor() const { return ConnectionNumber(display_); }

void FltkFace::HandleEvents() {
    // Inside FLTK's own wait FLTK reads the display itself.
    if (depth_ > 0 || lost_) return;
    DropWindowsOfGoneForms();
    // Reads what the connection holds and dispatches it without waiting for more; the widgets'
    // callbacks write into the controls or pass clicks on to the engine.
    ++depth_;
    Fl::wait(0.0);
    if (!lost_) Fl::flush();
    --depth_;
}

bool FltkFace::EventsQueued() const { return !lost_ && XQLength(display_) > 0; }

void FltkFace::DropWindowsOfGoneForms() {
    std::erase_if(windows_, [](const std::unique_ptr<FormWindow>& window) {
        return Form::FindExisting(window->formSerial()) == nullptr;
    });
}

void FltkFace::Synchronize() {
    if (lost_ || depth_ > 0) return;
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
        // The form's controls changed: its window is built anew where the old one was.
        const std::optional<WindowPosition> position = (*shown)->Position();
        shown->reset();
        *shown = std::make_unique<FormWindow>(form, user_, position);
        (*shown)->Follow();
        return;
    }
    windows_.push_back(std::make_unique<FormWindow>(form, user_));
    windows_.back()->Follow();
}

void FltkFace::OpenMessage(const std::string& text, const std::string& title) {
    if (lost_) return;
    message_ = std::make_unique<MessageWindow>(text, title);
    Fl::flush();
}

bool FltkFace::MessageOpen() const { return !lost_ && message_ && message_->open(); }

void FltkFace::CloseMessage() {
    message_.reset();
    if (!lost_) Fl::flush();
}

}  // namespace formlet

// The entry point libformlet's loader looks up by name (kDesktopPluginEntry); its type is
// DesktopPluginEntry. The failures the face's own steps pass over go to the engine's trace.
extern "C" __attribute__((visibility("default"))) formlet::DesktopFace* formlet_desktop_plugin_v1(
    formlet::DesktopUser& user, formlet::IgnoredFailureTrace trace, std::string& failure) {
    formlet::TraceIgnoredFailuresWith(trace);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        failure = std::string("cannot open the display \"") + (name != nullptr ? name : "") + "\"";
        return nullptr;
    }
    return new formlet::FltkFace(display, user);
}

// The entry's type is the interface's: a change of one without the other fails to compile.
static_assert(std::is_same_v<decltype(&formlet_desktop_plugin_v1), formlet::DesktopPluginEntry>);

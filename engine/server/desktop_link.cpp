#include "engine/server/desktop_link.h"

#include <iostream>

#include "engine/base/failure.h"
#include "engine/base/text.h"
#include "engine/interaction/apply_to_control.h"
#include "formlet/form.h"
#include "formlet/option_button.h"

namespace formlet {

DesktopLink::DesktopLink(EventLoop& loop, EngineState& state, Loader loader, std::ostream* warnings)
    : loop_(loop),
      state_(state),
      loader_(std::move(loader)),
      warnings_(warnings != nullptr ? *warnings : std::cerr) {
    hook_ = loop_.AddBeforeWaitHook([this] { BeforeWait(); });
}

DesktopLink::~DesktopLink() {
    loop_.RemoveBeforeWaitHook(hook_);
    if (watch_ != 0) loop_.Unwatch(watch_);
    if (clickTimer_) loop_.RemoveTimer(*clickTimer_);
}

void DesktopLink::BeforeWait() {
    if (!face_) {
        // Without GUIUser, or once loading has been tried, this is all a turn costs.
        if (loadTried_ || !state_.settings.GUIUser || !AnyFormVisible()) return;
        LoadFace();
        if (!face_) return;
    }
    // Input read from the connection by drawing calls waits in the face's queue, where the
    // descriptor no longer shows it.
    if (face_->EventsQueued()) face_->HandleEvents();
    if (syncedEdits_ == EditCount()) return;
    face_->Synchronize();
    syncedEdits_ = EditCount();
}

bool DesktopLink::AnyFormVisible() const {
    for (const Form* form : Form::Existing()) {
        if (form->visible()) return true;
    }
    return false;
}

void DesktopLink::LoadFace() {
    loadTried_ = true;
    std::string failure;
    face_ = loader_(*this, failure);
    if (!face_) {
        warnings_ << "Formlet: forms are not shown on the desktop: " << failure << "\n";
        return;
    }
    watch_ = loop_.Watch(face_->ConnectionDescriptor(), EventLoop::kReadable,
                         [this](unsigned) { face_->HandleEvents(); });
}

bool DesktopLink::Click(Control& control) {
    if (state_.HostHandlerRunning || control.form() == nullptr) return false;
    pendingClicks_.push_back({control.form()->serial(), control.name(), control.index()});
    // The handler runs from the loop, not from inside the face's event handling: a handler
    // that waits in pause then lets the desktop's own input through.
    if (!clickTimer_) clickTimer_ = loop_.AddTimer(1, [this] { RaisePendingClicks(); });
    return true;
}

void DesktopLink::WantSynchronize() { syncedEdits_.reset(); }

void DesktopLink::RaisePendingClicks() {
    loop_.RemoveTimer(*clickTimer_);
    clickTimer_.reset();
    const std::vector<PendingClick> clicks = std::move(pendingClicks_);
    pendingClicks_.clear();
    for (const PendingClick& click : clicks) RaiseClick(click);
}

void DesktopLink::RaiseClick(const PendingClick& click) {
    Form* form = Form::FindExisting(click.formSerial);
    Control* control = form != nullptr ? form->FindControl(click.control, click.index) : nullptr;
    if (control == nullptr || state_.HostHandlerRunning) {
        // The form went away, or a request's handler started meanwhile: the click is dropped
        // and the widgets show the controls as they are.
        WantSynchronize();
        return;
    }
    HostHandlerScope handlers(state_);
    IgnoringFailure([&] {
        if (auto* option = dynamic_cast<OptionButton*>(control)) {
            // As a posted choice does: the others of its container clear, the click handler
            // runs with the member's index.
            IgnoringHostFailure([&] { option->Select(); });
            return;
        }
        ApplyToControl(*form, control->name(), UpperCase(control->TypeName()), "", "click");
    });
}

bool DesktopLink::ShowMessage(const std::string& text, const std::string& title) {
    if (!face_) return false;
    face_->ShowMessage(text, title);
    return true;
}

}  // namespace formlet

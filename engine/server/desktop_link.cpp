#include "engine/server/desktop_link.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "engine/base/failure.h"
#include "engine/base/text.h"
#include "engine/interaction/apply_to_control.h"
#include "engine/os/desktop.h"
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
        // A switch of GUIUser to true tries again after a failure or a lost display.
        if (state_.settings.GUIUser && !guiUserSeen_) loadTried_ = false;
        guiUserSeen_ = state_.settings.GUIUser;
        // Without GUIUser, or once loading has been tried, this is all a turn costs.
        if (loadTried_ || !state_.settings.GUIUser || !AnyFormVisible()) return;
        LoadFace();
        if (!face_) return;
    }
    guiUserSeen_ = state_.settings.GUIUser;
    // Inside the face's own wait (an open drop-down), its windows stay as they are.
    if (DropIfLost() || face_->Busy()) return;
    // Input read from the connection by drawing calls waits in the face's queue, where the
    // descriptor no longer shows it.
    if (face_->EventsQueued()) face_->HandleEvents();
    if (DropIfLost() || syncedEdits_ == EditCount()) return;
    face_->Synchronize();
    syncedEdits_ = EditCount();
    DropIfLost();
}

bool DesktopLink::DropIfLost() {
    if (!face_ || !face_->Lost()) return false;
    loop_.Unwatch(watch_);
    watch_ = 0;
    face_.reset();
    syncedEdits_.reset();
    loadTried_ = true;
    warnings_ << "Formlet: the desktop face is closed: the connection to the display was lost\n";
    return true;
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
    watch_ = loop_.Watch(face_->ConnectionDescriptor(), EventLoop::kReadable, [this](unsigned) {
        face_->HandleEvents();
        DropIfLost();
    });
}

bool DesktopLink::Click(Control& control) {
    NoteActivity();
    if (state_.HostHandlerRunning || control.form() == nullptr) return false;
    pendingClicks_.push_back({control.form()->serial(), control.name(), control.index()});
    // The handler runs from the loop, not from inside the face's event handling: a handler
    // that waits in pause then lets the desktop's own input through.
    if (!clickTimer_) clickTimer_ = loop_.AddTimer(1, [this] { RaisePendingClicks(); });
    return true;
}

void DesktopLink::WantSynchronize() { syncedEdits_.reset(); }

void DesktopLink::NoteActivity() { state_.LastRequestTime = state_.Now(); }

int DesktopLink::LoopDescriptor() const { return loop_.Descriptor(); }

void DesktopLink::TurnLoop() { loop_.Turn(EventLoop::Wait::kPoll); }

void DesktopLink::FollowLink(const std::string& address) {
    NoteActivity();
    // As a page does: a relative address is asked of this program's own server, which
    // serves the page directory.
    if (address.find("://") != std::string::npos) {
        OpenInBrowser(address);
        return;
    }
    std::string path = address;
    path.erase(0, path.find_first_not_of('/'));
    const std::int32_t port = state_.settings.HTTPPort != 0 ? state_.settings.HTTPPort : 8000;
    OpenInBrowser("http://127.0.0.1:" + std::to_string(port) + "/" + path);
}

std::string DesktopLink::PageDirectory() const { return state_.settings.HTMLPageDirectory; }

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

bool DesktopLink::ShowMessage(const std::string& text, const std::string& title, double seconds) {
    if (!face_) return false;
    face_->OpenMessage(text, title);
    const auto end = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(std::max(0.0, seconds)));
    // The face may be dropped (display lost) during a turn.
    while (face_ && face_->MessageOpen() && std::chrono::steady_clock::now() < end) {
        loop_.Turn(std::chrono::milliseconds(100));
    }
    if (face_ && face_->MessageOpen()) face_->CloseMessage();
    return true;
}

}  // namespace formlet

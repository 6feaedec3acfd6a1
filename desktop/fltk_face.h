#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/form_window.h"
#include "desktop/message_window.h"
#include "engine/server/desktop_plugin.h"

// Xlib's display, declared as Xlib does, so that this header does not bring in Xlib's macros.
using Display = struct _XDisplay;  // NOLINT(bugprone-reserved-identifier): Xlib's own name

namespace formlet {

// The desktop face drawn with FLTK on an X display. FLTK reads the display when the engine's
// loop finds the connection readable (HandleEvents). Where FLTK waits in a loop of its own (a
// drop-down list or a menu held open), it watches the engine loop's descriptor too and turns
// the engine's loop from there, and every few milliseconds for the loop's timers, so the web is
// served and timers tick meanwhile. A lost display connection (the X server gone) is noted, not
// fatal: the face then does nothing more, and the engine drops it.
class FltkFace final : public DesktopFace {
  public:
    FltkFace(Display* display, DesktopUser& user);
    ~FltkFace() override;
    FltkFace(const FltkFace&) = delete;
    FltkFace& operator=(const FltkFace&) = delete;

    int ConnectionDescriptor() const override;
    void HandleEvents() override;
    bool Busy() const override { return depth_ > 0; }
    bool Lost() const override { return lost_; }
    bool EventsQueued() const override;
    void Synchronize() override;
    void OpenMessage(const std::string& text, const std::string& title) override;
    bool MessageOpen() const override;
    void CloseMessage() override;

  private:
    // Whether FLTK waits in a loop of its own inside HandleEvents (a menu has grabbed input).
    bool InNestedWait() const;
    void TurnEngineLoop();
    void DropWindowsOfGoneForms();
    void ShowForm(Form& form);
    static void TurnForTimers(void* face);
    static void OnDisplayLost(Display* display, void* face);

    Display* display_;
    DesktopUser& user_;
    int depth_ = 0;  // HandleEvents calls on the stack
    bool lost_ = false;
    std::vector<std::unique_ptr<FormWindow>> windows_;
    std::unique_ptr<MessageWindow> message_;
};

}  // namespace formlet

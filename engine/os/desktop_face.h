#pragma once

#include <memory>
#include <string>

namespace formlet {

class Control;

// What the desktop face asks of the engine. The face writes what the person at the desktop
// types, chooses or ticks through the controls' typed setters itself; a click, which raises a
// host handler, goes through the engine, the same way as a click in a page.
class DesktopUser {
  public:
    virtual ~DesktopUser() = default;
    // The person clicked a command button, menu item, image or option button. The engine raises
    // the control's handler by name soon after, outside the face's own event handling. False
    // when the click is refused because a host handler is running (handlers never nest): the
    // face then shows the controls as they are again at its next synchronisation.
    virtual bool Click(Control& control) = 0;
    // Asks for a synchronisation at the next turn even though nothing was edited (after a
    // refused click, or a window the desktop drew over).
    virtual void WantSynchronize() = 0;
    // The person clicked or typed: it counts as activity for the idle time-out, as a request.
    virtual void NoteActivity() = 0;
    // The descriptor that is readable whenever the engine's event loop has something to do,
    // and one turn of that loop without waiting. The face turns the loop while it waits in an
    // event loop of its own (an open drop-down list or menu), so that the web is served and
    // timers tick meanwhile.
    virtual int LoopDescriptor() const = 0;
    virtual void TurnLoop() = 0;
    // The person followed a link of an embedded browser's document; `address` as the link
    // gives it (relative to the page directory, or absolute).
    virtual void FollowLink(const std::string& address) = 0;
    // The page directory, which relative addresses of embedded documents are resolved against.
    virtual std::string PageDirectory() const = 0;
};

// The desktop face: every visible form of the process as a window of the X display, each
// control a widget where the page places it (engine/base/page_geometry.h). It lives in a library of
// its own, libformlet-desktop, loaded the first time a form is to be shown on a desktop, so that a
// process without one never carries it and never connects to a display.
class DesktopFace {
  public:
    virtual ~DesktopFace() = default;
    // The display connection; the engine's event loop watches it for input.
    virtual int ConnectionDescriptor() const = 0;
    // Handles what the display has sent (input, exposure) without waiting for more. Windows of
    // forms destroyed since are removed first, so no event reaches their widgets.
    virtual void HandleEvents() = 0;
    // Whether the face is inside its own event handling (a nested wait of a drop-down list or
    // a menu turns the engine's loop): windows must then not be rebuilt or removed, so the
    // engine neither handles events nor synchronises until it is out again.
    virtual bool Busy() const = 0;
    // Whether the connection to the display was lost (X server gone). The face then does
    // nothing more; the engine drops it.
    virtual bool Lost() const = 0;
    // Whether events were read from the connection and wait in the face's queue, where the
    // descriptor no longer shows them.
    virtual bool EventsQueued() const = 0;
    // Makes the windows follow the forms: one window for each visible form, none for the
    // others, every widget showing its control's state; then sends all drawing to the display.
    virtual void Synchronize() = 0;
    // Opens a message box with an error icon and returns at once; MessageOpen tells whether it
    // is still up (not yet dismissed) and CloseMessage takes it down. The other windows keep
    // working meanwhile.
    virtual void OpenMessage(const std::string& text, const std::string& title) = 0;
    virtual bool MessageOpen() const = 0;
    virtual void CloseMessage() = 0;
};

// The name of the function libformlet-desktop exports with C linkage, and its type: it opens
// the display named by DISPLAY and returns the face, or returns nullptr with `failure` set.
inline constexpr char kOpenDesktopFaceSymbol[] = "formlet_open_desktop_face";
using OpenDesktopFaceFunction = DesktopFace* (*)(DesktopUser& user, std::string& failure);

// The library's file name; the loader looks beside libformlet first, then on the usual
// library path.
inline constexpr char kDesktopLibraryName[] = "libformlet-desktop.so.1";

// Whether the process has an X display to show windows on (DISPLAY is set and not empty).
bool DisplayPresent();

// Loads libformlet-desktop and opens the display. On failure (no display, no library, a
// display that refuses the connection) returns nullptr and says why in `failure`.
std::unique_ptr<DesktopFace> LoadDesktopFace(DesktopUser& user, std::string& failure);

}  // namespace formlet

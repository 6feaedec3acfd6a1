#pragma once

#include <memory>
#include <string>

#include "engine/base/failure.h"

// The desktop plug-in's interface: what libformlet-desktop (desktop/) and the engine that loads
// it know of each other. The plug-in is built against the public headers, this header and the
// base helpers alone, so this header includes nothing else of the engine.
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

// The one function the plug-in exports, with C linkage, and its type. Its name carries the
// version of this interface: a plug-in built against another version lacks it and is refused
// when loaded, instead of being called through classes it does not share. The function opens
// the display named by DISPLAY and returns the face, or returns nullptr with `failure` set.
// `trace` is the engine's trace of ignored failures (nullptr: none), which the plug-in installs
// for the failures its own steps pass over, as its copy of the base helpers has a trace of its
// own.
inline constexpr char kDesktopPluginEntry[] = "formlet_desktop_plugin_v1";
using DesktopPluginEntry = DesktopFace* (*)(DesktopUser& user, IgnoredFailureTrace trace,
                                            std::string& failure);

// The library's file name; the loader looks beside libformlet first, then on the usual
// library path.
inline constexpr char kDesktopLibraryName[] = "libformlet-desktop.so.1";

// Opens the face through the entry of `library`, a loaded plug-in. Returns nullptr, saying why
// in `failure`, when the library has no entry of this interface's version or the face cannot
// open the display.
std::unique_ptr<DesktopFace> OpenDesktopPlugin(void* library, DesktopUser& user,
                                               std::string& failure);

// Loads libformlet-desktop and opens the display. On failure (no display, no library, a
// plug-in of another version, a display that refuses the connection) returns nullptr and says
// why in `failure`.
std::unique_ptr<DesktopFace> LoadDesktopFace(DesktopUser& user, std::string& failure);

}  // namespace formlet

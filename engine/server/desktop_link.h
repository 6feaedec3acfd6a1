#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/os/event_loop.h"
#include "engine/server/desktop_plugin.h"
#include "engine/state/engine_state.h"

namespace formlet {

// Joins the process's engine to the desktop face. With GUIUser true, the first turn of the
// loop that finds a form visible loads the face (libformlet-desktop); a process that never gets
// there never loads it and never connects to a display. When the face cannot be had, one
// warning line says why and serving goes on without it.
//
// Once loaded, the display connection is one more descriptor of the event loop: its input is
// handled when it is readable, and before every wait the windows follow the forms if anything
// was edited since they last did (EditCount). Clicks on the desktop raise the host's handlers
// the way a posted click does, a moment later from the loop itself, so that a handler waiting
// in pause leaves the desktop responsive; while a handler runs, desktop clicks are refused as
// requests' clicks are.
class DesktopLink final : public DesktopUser {
  public:
    // How the face is had: LoadDesktopFace, or a stand-in in tests.
    using Loader = std::function<std::unique_ptr<DesktopFace>(DesktopUser&, std::string&)>;
    // `warnings` receives the one line written when the face cannot be had.
    DesktopLink(EventLoop& loop, EngineState& state, Loader loader = LoadDesktopFace,
                std::ostream* warnings = nullptr);
    ~DesktopLink() override;
    DesktopLink(const DesktopLink&) = delete;
    DesktopLink& operator=(const DesktopLink&) = delete;

    bool Click(Control& control) override;
    void WantSynchronize() override;
    void NoteActivity() override;
    int LoopDescriptor() const override;
    void TurnLoop() override;
    void FollowLink(const std::string& address) override;
    std::string PageDirectory() const override;

    // Shows a message box on the desktop and waits, turning the loop (so requests are served
    // and timers tick meanwhile), until it is dismissed or `seconds` have passed, when it
    // closes itself; false, having shown nothing, when the face is not loaded.
    bool ShowMessage(const std::string& text, const std::string& title, double seconds);
    // Whether the face is loaded.
    bool loaded() const { return face_ != nullptr; }

  private:
    struct PendingClick {
        std::uint64_t formSerial;
        std::string control;
        std::optional<int> index;
    };

    void BeforeWait();
    bool AnyFormVisible() const;
    void LoadFace();
    // Drops the face once its display connection is lost, with one warning line; serving goes
    // on, and a later switch of GUIUser to true tries the display again.
    bool DropIfLost();
    void RaisePendingClicks();
    void RaiseClick(const PendingClick& click);

    EventLoop& loop_;
    EngineState& state_;
    Loader loader_;
    std::ostream& warnings_;
    std::unique_ptr<DesktopFace> face_;
    bool loadTried_ = false;
    bool guiUserSeen_ = false;  // GUIUser at the last turn, to notice a switch to true
    std::optional<std::uint64_t> syncedEdits_;  // EditCount the windows last followed
    EventLoop::HookId hook_ = 0;
    EventLoop::WatchId watch_ = 0;
    std::optional<EventLoop::TimerId> clickTimer_;
    std::vector<PendingClick> pendingClicks_;
};

}  // namespace formlet

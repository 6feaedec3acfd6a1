#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/http/request_framing.h"
#include "engine/os/clock.h"
#include "engine/os/event_loop.h"
#include "engine/os/files.h"
#include "engine/os/inherited_listener.h"
#include "engine/os/socket_array.h"
#include "engine/render/page_assembly.h"
#include "engine/state/engine_state.h"
#include "formlet/form.h"

namespace formlet {

class ControlTimers;
class DesktopLink;
class HousekeepingSchedule;
class Formlet;
class MsgBoxForm;

// Highest socket member that carries a browser connection; member 0 listens.
inline constexpr int kMaxConnections = 100;

// All state of the engine, held once per host process and shared by every Formlet
// control in it: configuration, served forms, request variables, the socket array
// and the bookkeeping of its connections. Tests build their own on a test clock.
class Engine {
  public:
    Engine(EventLoop& loop, const Clock& clock);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The process's one engine, on the main event loop and the system clock.
    static Engine& Process();
    // The event loop the process's engine runs on; host programs run it.
    static EventLoop& MainLoop();
    // The clock the process's engine and its loop run on: the system's, unless the test kit
    // holds it (see SteerableClock).
    static SteerableClock& ProcessClock();

    EventLoop& loop() { return loop_; }
    EngineState& state() { return state_; }
    Settings& settings() { return state_.settings; }
    Navigation& navigation() { return state_.navigation; }
    // The control table and include texts page builds keep between requests.
    PageWorkspace& pageWorkspace() { return *pageWorkspace_; }
    SocketArray& sockets() { return sockets_; }
    DateTime Now() const { return state_.Now(); }

    // The library's own message box form, created on first use and kept for the
    // life of the engine.
    MsgBoxForm& MessageBoxForm();
    // The library's empty test form that the self-test button shows.
    Form& TestForm();

    // Lets the engine show visible forms on the desktop when GUIUser is true (see
    // DesktopLink); the process's engine does, engines that tests build do not.
    void JoinDesktop();
    // The desktop link, or nullptr for an engine that has not joined the desktop.
    DesktopLink* desktop() { return desktop_.get(); }
    // The loop timers behind the Timer controls of every form.
    ControlTimers& controlTimers() { return *controlTimers_; }
    // When housekeeping runs: once a second while a connection is open, else at the idle time-out.
    HousekeepingSchedule& housekeeping() { return *housekeeping_; }

    // The private page directory made for `control` (Formlet::UseTemporaryPageDirectory): made
    // at the control's first call, the same one afterwards. Throws SystemError when it cannot be
    // made.
    const std::string& TemporaryPageDirectory(const Formlet& control);
    // Removes the directory made for `control`, with everything in it, and empties
    // HTMLPageDirectory when it still names it, so that nothing is written to or served from a
    // name that is no longer the control's. Nothing when the control had none. Never throws.
    void RemoveTemporaryPageDirectory(const Formlet& control) noexcept;

    // Connections: which members 1..100 carry an open connection, when each was
    // accepted, and what each has received of its request so far.
    struct Connection {
        bool open = false;
        bool answered = false;         // a response was queued; later bytes are ignored
        bool handling = false;         // its request is being routed (a handler may be waiting)
        std::uint64_t generation = 0;  // changes with every accept on the member
        std::uint64_t acceptedAs = 0;  // order of accepts across members: lower is older
        std::string received;
        RequestFraming framing;  // how far `received` has been looked through
    };
    std::int32_t ConnectionCount = 0;  // always the number of open connections
    std::array<DateTime, kMaxConnections + 1> ConnectionOpenedAt{};
    std::array<Connection, kMaxConnections + 1> connections;
    std::uint64_t AcceptCount = 0;  // accepts so far; numbers Connection::acceptedAs

    // Set while the test kit (formlet/testing.h) drives the engine: StartServer then binds and
    // listens on nothing, and the kit hands its connections over in memory
    // (AcceptInMemoryConnection). `servingInMemory`: StartServer ran so, and no StopServer since.
    bool inMemoryOnly = false;
    bool servingInMemory = false;

    // Directory of config.txt for ReadVal; empty means the root directory.
    std::string ConfigDirectory;

    // A listening socket handed to the process at start, looked for at the first StartServer
    // and kept for every later one; the listening member serves a duplicate of it. Tests
    // choose the descriptor where it is looked for.
    FileDescriptor inheritedListener;
    bool inheritedListenerSought = false;
    int inheritedDescriptor = kFirstInheritedDescriptor;

  private:
    EventLoop& loop_;
    EngineState state_;
    std::unique_ptr<PageWorkspace> pageWorkspace_;
    SocketArray sockets_;
    std::unique_ptr<MsgBoxForm> msgBoxForm_;
    std::unique_ptr<Form> testForm_;
    std::unique_ptr<DesktopLink> desktop_;
    std::unique_ptr<ControlTimers> controlTimers_;
    std::unique_ptr<HousekeepingSchedule> housekeeping_;
    // By the control they were made for; those still here go with the engine, at exit for the
    // process's engine.
    std::unordered_map<const Formlet*, std::unique_ptr<TemporaryDirectory>>
        temporaryPageDirectories_;
};

}  // namespace formlet

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/os/event_loop.h"
#include "engine/state/engine_state.h"

namespace formlet {

class Form;
class Timer;

// The event loop's timers behind the toolkit's Timer controls. The toolkit's public headers
// cannot reach the loop, so a Timer only holds its interval and enabled state; this side arms a
// repeating loop timer for every Timer on a form that is enabled with an interval above 0, and
// follows the controls' edits before every wait of the loop (when EditCount moved): a changed
// interval or a re-enabled timer is armed afresh, a stopped or destroyed one disarmed.
//
// A tick raises "<name>_Timer" on the timer's form (with the index for an array member) inside
// HostHandlerScope, as a posted click does; a tick that comes while a host handler runs (one
// waiting in pause) is skipped, so handlers never nest. The handler's failures are passed over.
class ControlTimers {
  public:
    ControlTimers(EventLoop& loop, EngineState& state);
    ~ControlTimers();
    ControlTimers(const ControlTimers&) = delete;
    ControlTimers& operator=(const ControlTimers&) = delete;

    // Arms and disarms loop timers to match the Timer controls, if anything was edited since it
    // last did; runs before every wait of the loop.
    void Follow();
    // The interval the loop timer of `timer` is armed with; nullopt when none is.
    std::optional<int> ArmedInterval(const Timer& timer) const;
    // How many loop timers are armed.
    std::size_t ArmedCount() const { return armed_.size(); }
    // One tick of `timer` on `form`, as its loop timer runs it: raises the handler unless a host
    // handler is running or the timer has stopped since it was armed with `armedInterval`.
    void Tick(Form& form, Timer& timer, int armedInterval);

  private:
    struct Armed {
        std::uint64_t formSerial;  // tells a timer apart from a later one at the same address
        const Timer* timer;
        int interval;
        EventLoop::TimerId id;
    };

    Armed TakeOrArm(Form& form, Timer& timer);

    EventLoop& loop_;
    EngineState& state_;
    EventLoop::HookId hook_ = 0;
    std::optional<std::uint64_t> followedEdits_;  // EditCount the armed timers last followed
    std::vector<Armed> armed_;
};

}  // namespace formlet

#pragma once

#include <cstdint>

#include "engine/os/event_loop.h"

namespace formlet {

class Engine;

// When housekeeping runs. It runs once a second while there is something to watch (an open
// connection, or a session idle past httpTimeoutSeconds whose start form is asked every second
// whether it unloads); otherwise it sleeps until the idle time-out falls due. An idle program
// then does not wake at all, so that thousands of idle ones on a machine cost no processor.
//
// It runs while at least one Formlet control holds it. Before every wait of the loop it looks
// again: a new connection has it tick within a second, and once none is open it sleeps again at
// once. A change of the idle time-out wakes it too. When memory may have been used since it last
// did, it gives the allocator's free memory back to the system as it goes to sleep or ticks.
class HousekeepingSchedule {
  public:
    explicit HousekeepingSchedule(Engine& engine);
    ~HousekeepingSchedule();
    HousekeepingSchedule(const HousekeepingSchedule&) = delete;
    HousekeepingSchedule& operator=(const HousekeepingSchedule&) = delete;

    // Housekeeping runs while held; each Hold is matched by one Release.
    void Hold();
    void Release();
    // Something may need watching soon: a tick comes within a second.
    void Wake();
    // The interval the schedule's loop timer is armed with, in milliseconds; 0 when none is.
    int ArmedMs() const { return armedMs_; }

    // How long housekeeping may sleep after a tick at the engine's present state.
    static int NextTickMs(Engine& engine);

  private:
    void Tick();
    // Runs before every wait of the loop.
    void Follow();
    void ReturnMemoryIfUsed();
    void Arm(int intervalMs);
    void Disarm();

    Engine& engine_;
    int holders_ = 0;
    EventLoop::HookId hook_ = 0;
    EventLoop::TimerId timer_ = 0;
    int armedMs_ = 0;
    std::uint64_t acceptsAtLastReturn_ = 0;
};

}  // namespace formlet

#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/os/clock.h"
#include "engine/os/system_call.h"

namespace formlet {

// A single-threaded readiness loop over epoll with repeating timers.
//
// Callbacks may add or remove watchers and timers, change interest, and run a nested
// Turn. A watcher or timer removed at any point is never called afterwards, even when
// the kernel already reported it ready in the turn being dispatched. While a watcher's
// callback runs for some readiness, nested turns do not report that same readiness to
// it again (so a handler that has not drained its descriptor yet cannot recurse), and
// a running timer is not fired by nested turns.
//
// Descriptors are level-triggered; one watcher per descriptor. Unwatch a descriptor
// before closing it. The loop must outlive every callback it is running.
class EventLoop {
  public:
    using WatchId = std::uint64_t;
    using TimerId = std::uint64_t;
    static constexpr unsigned kReadable = 1;
    static constexpr unsigned kWritable = 2;
    // How a turn waits when nothing is ready: not at all, or for as long as it takes.
    enum class Wait { kPoll, kForever };

    // A loop on `clock` (see LoopClock; nullptr: the steady clock, and waits on the descriptors as
    // long as the timers allow), which must outlive the loop.
    explicit EventLoop(LoopClock* clock = nullptr);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Starts watching `fd` for `interest` (kReadable | kWritable, or 0 for none yet).
    // `callback` receives the ready flags, a subset of the interest at dispatch time.
    // Throws SystemError when the kernel refuses the descriptor.
    WatchId Watch(int fd, unsigned interest, std::function<void(unsigned ready)> callback);
    // Throws Error for an unknown id.
    void ChangeInterest(WatchId id, unsigned interest);
    // Unknown ids are ignored.
    void Unwatch(WatchId id);

    // Repeating timer, first due `intervalMs` (> 0) from now. Missed periods are
    // skipped rather than fired in a burst.
    TimerId AddTimer(int intervalMs, std::function<void()> callback);
    // Unknown ids are ignored.
    void RemoveTimer(TimerId id);

    // Runs `hook` before every wait for readiness from now on, until removed: where work that a
    // callback deferred to the end of its own dispatch is settled should the callback start a
    // nested turn before it ends. Hooks must not run a turn themselves.
    using HookId = std::uint64_t;
    HookId AddBeforeWaitHook(std::function<void()> hook);
    // Unknown ids are ignored.
    void RemoveBeforeWaitHook(HookId id);

    // Waits for ready descriptors or a due timer (kPoll: not at all; kForever: without limit
    // but for the timers), dispatches what is ready once and returns whether any callback ran.
    // Descriptors are dispatched before timers. With a clock that decides waits
    // (LoopClock::DecidesWaits), a turn that would wait first looks whether a descriptor is
    // ready and, when none is, waits as the clock's WaitFor says instead.
    bool Turn(Wait wait);
    // The same, waiting at most `maxWait` (0 or less polls).
    bool Turn(std::chrono::milliseconds maxWait);
    // Turns until Stop() is called (from a callback).
    void Run();
    void Stop();
    bool IsRunning() const;
    // The epoll descriptor: readable while a watched descriptor is ready (timers do not show
    // in it), for an event loop of another library to wait on.
    int Descriptor() const { return epoll_.get(); }

    // The time on the loop's clock.
    std::chrono::steady_clock::time_point Now() const;

  private:
    struct Watcher {
        WatchId id = 0;
        int fd = -1;
        unsigned interest = 0;
        unsigned registered = 0;  // events currently registered with epoll; 0 = not registered
        unsigned running = 0;     // readiness bits whose callback is on the stack
        unsigned suppressed = 0;  // running bits withheld from epoll while a nested turn runs
        bool alive = true;
        std::uint64_t dispatchedIn[2] = {0, 0};  // turn serial that last dispatched each bit
        std::function<void(unsigned)> callback;
    };
    struct Timer {
        TimerId id = 0;
        std::chrono::milliseconds interval{0};
        std::chrono::steady_clock::time_point due;
        bool running = false;
        bool alive = true;
        std::function<void()> callback;
    };
    using Schedule = std::set<std::pair<std::chrono::steady_clock::time_point, TimerId>>;

    void SyncRegistration(Watcher& watcher);
    void SuppressRunningWatchers();
    // A turn waiting at most `maxWaitMs`, -1 without limit (the kernel's convention).
    bool TurnWithin(int maxWaitMs);
    int WaitBudget(int maxWaitMs) const;
    bool DispatchWatcher(WatchId id, unsigned ready, std::uint64_t turnSerial);
    bool DispatchDueTimers();

    FileDescriptor epoll_;
    LoopClock* clock_ = nullptr;
    std::unordered_map<WatchId, std::shared_ptr<Watcher>> watchers_;
    std::unordered_map<TimerId, std::shared_ptr<Timer>> timers_;
    Schedule schedule_;
    std::vector<Watcher*> runningWatchers_;  // kept alive by the dispatching frames
    std::vector<std::pair<HookId, std::function<void()>>> beforeWaitHooks_;
    WatchId nextWatchId_ = 1;
    TimerId nextTimerId_ = 1;
    HookId nextHookId_ = 1;
    std::uint64_t turnSerial_ = 0;
    int depth_ = 0;
    bool running_ = false;
};

}  // namespace formlet

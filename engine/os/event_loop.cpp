#include "engine/os/event_loop.h"

#include <sys/epoll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>

#include "formlet/error.h"

namespace formlet {
namespace {

constexpr unsigned kAllInterest = EventLoop::kReadable | EventLoop::kWritable;
constexpr int kMaxEventsPerTurn = 128;

// Readiness bits are indexed 0 (readable) and 1 (writable) in per-bit bookkeeping.
constexpr unsigned kBits[2] = {EventLoop::kReadable, EventLoop::kWritable};

unsigned ReadyFromEpoll(std::uint32_t events) {
    unsigned ready = 0;
    // Hang-up and error wake both directions: readers see EOF or the error on read,
    // writers see it on their next write instead of waiting forever for room.
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) ready |= EventLoop::kReadable;
    if (events & (EPOLLOUT | EPOLLHUP | EPOLLERR)) ready |= EventLoop::kWritable;
    return ready;
}

std::uint32_t EpollEvents(unsigned interest) {
    return ((interest & EventLoop::kReadable) ? EPOLLIN : 0u) |
           ((interest & EventLoop::kWritable) ? EPOLLOUT : 0u);
}

// Brings the epoll registration in line with what the watcher wants now. Returns 0 or
// the errno of the failing epoll_ctl. A watcher with nothing to wait for is removed from
// epoll altogether, since epoll reports hang-up and error even for an empty event mask.
template <typename WatcherT>
int ApplyRegistration(int epollFd, WatcherT& watcher) {
    unsigned desired = watcher.alive ? watcher.interest & ~watcher.suppressed : 0;
    if (desired == watcher.registered) return 0;
    epoll_event event{};
    event.events = EpollEvents(desired);
    event.data.u64 = watcher.id;
    int op = watcher.registered == 0 ? EPOLL_CTL_ADD : desired == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
    if (RetryOnInterrupt([&] { return ::epoll_ctl(epollFd, op, watcher.fd, &event); }) == -1) {
        int error = errno;
        // Removal of a descriptor the owner already closed counts as done.
        if (op == EPOLL_CTL_DEL) watcher.registered = 0;
        return error;
    }
    watcher.registered = desired;
    return 0;
}

// epoll_wait for at most `waitMs` milliseconds; the number of events, 0 after a signal.
int WaitForEvents(int epollFd, std::array<epoll_event, kMaxEventsPerTurn>& events, int waitMs) {
    const int count = ::epoll_wait(epollFd, events.data(), kMaxEventsPerTurn, waitMs);
    if (count == -1) {
        // A signal ends the wait early; due timers still get their chance.
        if (errno != EINTR) ThrowSystemError("epoll_wait", errno);
        return 0;
    }
    return count;
}

}  // namespace

EventLoop::EventLoop(LoopClock* clock)
    : epoll_(CheckedSystemCall("epoll_create1", [] { return ::epoll_create1(EPOLL_CLOEXEC); })),
      clock_(clock) {}

EventLoop::~EventLoop() = default;

void EventLoop::SyncRegistration(Watcher& watcher) {
    if (int error = ApplyRegistration(epoll_.get(), watcher)) ThrowSystemError("epoll_ctl", error);
}

EventLoop::WatchId EventLoop::Watch(int fd, unsigned interest,
                                    std::function<void(unsigned ready)> callback) {
    if (fd < 0) throw Error("EventLoop::Watch: invalid descriptor");
    if (interest & ~kAllInterest) throw Error("EventLoop::Watch: unknown interest flags");
    auto watcher = std::make_shared<Watcher>();
    watcher->id = nextWatchId_++;
    watcher->fd = fd;
    watcher->interest = interest;
    watcher->callback = std::move(callback);
    SyncRegistration(*watcher);
    watchers_.emplace(watcher->id, watcher);
    return watcher->id;
}

void EventLoop::ChangeInterest(WatchId id, unsigned interest) {
    if (interest & ~kAllInterest) throw Error("EventLoop::ChangeInterest: unknown interest flags");
    auto found = watchers_.find(id);
    if (found == watchers_.end()) throw Error("EventLoop::ChangeInterest: unknown watcher");
    found->second->interest = interest;
    SyncRegistration(*found->second);
}

void EventLoop::Unwatch(WatchId id) {
    auto found = watchers_.find(id);
    if (found == watchers_.end()) return;
    Watcher& watcher = *found->second;
    watcher.alive = false;
    ApplyRegistration(epoll_.get(), watcher);
    // A callback on the stack keeps its own reference; the object (and the running
    // std::function) stays valid until that frame ends.
    watchers_.erase(found);
}

EventLoop::TimerId EventLoop::AddTimer(int intervalMs, std::function<void()> callback) {
    if (intervalMs <= 0) throw Error("EventLoop::AddTimer: interval must be positive");
    auto timer = std::make_shared<Timer>();
    timer->id = nextTimerId_++;
    timer->interval = std::chrono::milliseconds(intervalMs);
    timer->due = Now() + timer->interval;
    timer->callback = std::move(callback);
    schedule_.emplace(timer->due, timer->id);
    timers_.emplace(timer->id, timer);
    return timer->id;
}

void EventLoop::RemoveTimer(TimerId id) {
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    found->second->alive = false;
    schedule_.erase({found->second->due, id});
    timers_.erase(found);
}

EventLoop::HookId EventLoop::AddBeforeWaitHook(std::function<void()> hook) {
    beforeWaitHooks_.emplace_back(nextHookId_, std::move(hook));
    return nextHookId_++;
}

void EventLoop::RemoveBeforeWaitHook(HookId id) {
    std::erase_if(beforeWaitHooks_, [id](const auto& entry) { return entry.first == id; });
}

void EventLoop::SuppressRunningWatchers() {
    for (Watcher* watcher : runningWatchers_) {
        if (!watcher->alive || watcher->suppressed == watcher->running) continue;
        watcher->suppressed = watcher->running;
        SyncRegistration(*watcher);
    }
}

int EventLoop::WaitBudget(int maxWaitMs) const {
    int budget = maxWaitMs < 0 ? -1 : maxWaitMs;
    if (budget == 0) return 0;
    for (const auto& [due, id] : schedule_) {
        // A running timer cannot fire until its callback returns, so it must not cut
        // a nested turn's wait short.
        if (timers_.at(id)->running) continue;
        auto remaining = due - Now();
        if (remaining <= std::chrono::steady_clock::duration::zero()) return 0;
        // Rounded up: waking a fraction early would find nothing due and turn again.
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
        int wait = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
        if (budget < 0 || wait < budget) budget = wait;
        break;
    }
    return budget;
}

bool EventLoop::DispatchWatcher(WatchId id, unsigned ready, std::uint64_t turnSerial) {
    auto found = watchers_.find(id);
    if (found == watchers_.end()) return false;
    std::shared_ptr<Watcher> watcher = found->second;
    // Interest may have shrunk since the kernel reported, and a nested turn may already
    // have delivered (and consumed) this readiness; both drop the stale bit.
    ready &= watcher->interest & ~watcher->running;
    for (int bit = 0; bit < 2; ++bit) {
        if (watcher->dispatchedIn[bit] > turnSerial) ready &= ~kBits[bit];
    }
    if (ready == 0) return false;
    for (int bit = 0; bit < 2; ++bit) {
        if (ready & kBits[bit]) watcher->dispatchedIn[bit] = turnSerial;
    }

    struct RunningScope {
        EventLoop& loop;
        Watcher& watcher;
        unsigned bits;
        ~RunningScope() {
            loop.runningWatchers_.pop_back();
            watcher.running &= ~bits;
            if (watcher.suppressed & ~watcher.running) {
                watcher.suppressed &= watcher.running;
                // Restoring interest withheld for a nested turn; a failure here means the
                // descriptor was closed under us, which the next ChangeInterest reports.
                ApplyRegistration(loop.epoll_.get(), watcher);
            }
        }
    };
    watcher->running |= ready;
    runningWatchers_.push_back(watcher.get());
    RunningScope scope{*this, *watcher, ready};
    watcher->callback(ready);
    return true;
}

bool EventLoop::DispatchDueTimers() {
    auto now = Now();
    if (schedule_.begin()->first > now) return false;
    std::vector<TimerId> due;
    for (const auto& [when, id] : schedule_) {
        if (when > now) break;
        due.push_back(id);
    }
    bool dispatched = false;
    for (TimerId id : due) {
        auto found = timers_.find(id);
        if (found == timers_.end()) continue;
        std::shared_ptr<Timer> timer = found->second;
        // Skip timers that are on the stack, or that a nested turn already fired.
        if (timer->running || timer->due > now) continue;
        schedule_.erase({timer->due, id});
        timer->due += timer->interval;
        if (timer->due <= now) timer->due = now + timer->interval;
        schedule_.emplace(timer->due, id);

        struct RunningScope {
            Timer& timer;
            ~RunningScope() { timer.running = false; }
        };
        timer->running = true;
        RunningScope scope{*timer};
        timer->callback();
        dispatched = true;
    }
    return dispatched;
}

bool EventLoop::Turn(Wait wait) { return TurnWithin(wait == Wait::kPoll ? 0 : -1); }

bool EventLoop::Turn(std::chrono::milliseconds maxWait) {
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(maxWait.count(), 0, INT_MAX);
    return TurnWithin(static_cast<int>(ms));
}

bool EventLoop::TurnWithin(int maxWaitMs) {
    struct DepthScope {
        int& depth;
        ~DepthScope() { --depth; }
    };
    ++depth_;
    DepthScope depthScope{depth_};
    if (depth_ > 1 && !runningWatchers_.empty()) SuppressRunningWatchers();

    for (std::size_t i = 0; i < beforeWaitHooks_.size(); ++i) beforeWaitHooks_[i].second();

    std::uint64_t serial = ++turnSerial_;
    std::array<epoll_event, kMaxEventsPerTurn> events;
    int wait = WaitBudget(maxWaitMs);
    int count = 0;
    if (wait != 0 && clock_ != nullptr && clock_->DecidesWaits()) {
        // The clock decides how this turn waits: it is asked only when nothing is ready now.
        count = WaitForEvents(epoll_.get(), events, 0);
        if (count == 0) {
            wait = clock_->WaitFor(wait);
            // Whatever ran meanwhile (another thread's turn, say) had later serials.
            serial = ++turnSerial_;
            count = WaitForEvents(epoll_.get(), events, wait);
        }
    } else {
        count = WaitForEvents(epoll_.get(), events, wait);
    }
    bool dispatched = false;
    for (int i = 0; i < count; ++i) {
        dispatched |= DispatchWatcher(events[i].data.u64, ReadyFromEpoll(events[i].events), serial);
    }
    if (!schedule_.empty()) dispatched |= DispatchDueTimers();
    return dispatched;
}

void EventLoop::Run() {
    struct RunScope {
        bool& running;
        ~RunScope() { running = false; }
    };
    running_ = true;
    RunScope scope{running_};
    while (running_) Turn(Wait::kForever);
}

void EventLoop::Stop() { running_ = false; }

std::chrono::steady_clock::time_point EventLoop::Now() const {
    return clock_ != nullptr ? clock_->SteadyNow() : std::chrono::steady_clock::now();
}

bool EventLoop::IsRunning() const { return running_; }

}  // namespace formlet

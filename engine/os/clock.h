#pragma once

#include <chrono>
#include <functional>

#include "formlet/date_time.h"

namespace formlet {

// The source of "now" for everything that stamps or schedules by wall-clock time, so tests
// can drive time by hand.
class Clock {
  public:
    virtual ~Clock();
    virtual DateTime Now() const = 0;
};

// The real local time, with sub-second precision.
class SystemClock : public Clock {
  public:
    DateTime Now() const override;
};

// A clock that only moves when told to; starts at 2026-01-01 12:00:00.
class ManualClock : public Clock {
  public:
    ManualClock();
    DateTime Now() const override;
    void Set(DateTime when);
    void AdvanceSeconds(double seconds);

  private:
    DateTime now_;
};

// Where an event loop takes the time its timers fall due by, and who decides what the loop does
// when nothing is ready: an EventLoop without one reads the steady clock and waits on its
// descriptors until its next timer.
class LoopClock {
  public:
    virtual ~LoopClock();
    // The monotonic time the loop's timers are scheduled on.
    virtual std::chrono::steady_clock::time_point SteadyNow() const = 0;
    // Whether the loop asks WaitFor instead of waiting as long as its timers allow.
    virtual bool DecidesWaits() const = 0;
    // The loop found no descriptor ready and no timer due, and would wait `budgetMs` (-1: without
    // limit). Returns how long it waits for its descriptors instead (0: it looks once more and
    // goes on); the clock may have moved meanwhile, and due timers then run.
    virtual int WaitFor(int budgetMs) = 0;
};

// The process's clock: the system's time until something (the test kit, formlet/testing.h) holds
// it. While held, time stands still but for Advance, and a loop with nothing ready asks the
// holder's waiter what to do instead of waiting; once let go, it runs on at the system's pace
// from where it was left, so that times stamped meanwhile keep their order and distances.
class SteerableClock : public Clock, public LoopClock {
  public:
    // Called instead of the loop's wait while held; see LoopClock::WaitFor.
    using Waiter = std::function<int(int budgetMs)>;

    DateTime Now() const override;
    std::chrono::steady_clock::time_point SteadyNow() const override;
    bool DecidesWaits() const override { return held_; }
    int WaitFor(int budgetMs) override;

    // Stops the clock where it is and hands the loop's waits to `waiter`. Throws Error when the
    // clock is held already.
    void Hold(Waiter waiter);
    // Lets the clock run on from where it stands. Nothing when it is not held.
    void Release();
    bool Held() const { return held_; }
    // Moves the held clock forward; nothing when it is not held or `by` is not positive.
    void Advance(std::chrono::milliseconds by);

  private:
    bool held_ = false;
    Waiter waiter_;
    // Added to the system's clocks while the clock runs: what Advance moved it while held.
    std::chrono::steady_clock::duration steadyAhead_{0};
    std::chrono::system_clock::duration systemAhead_{0};
    // Where the clock stands while held.
    std::chrono::steady_clock::time_point heldSteady_;
    std::chrono::system_clock::time_point heldSystem_;
};

}  // namespace formlet

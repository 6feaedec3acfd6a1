/*
 * Implements the clocks that are sources of "now": SystemClock reads the system time, ManualClock
 * keeps a time set or advanced by hand, and SteerableClock serves both Clock and LoopClock. While
 * running, SteerableClock adds its stored offsets to the system's clocks. Hold freezes both times
 * where they stand. Release turns the gap to real time into new offsets, so time goes on from
 * where it was left.
 */
#include "engine/os/clock.h"

#include <chrono>

#include "formlet/error.h"

namespace formlet {

Clock::~Clock() = default;

DateTime SystemClock::Now() const { return FromTimePoint(std::chrono::system_clock::now()); }

ManualClock::ManualClock() : now_(MakeDateTime(2026, 1, 1, 12, 0, 0)) {}

DateTime ManualClock::Now() const { return now_; }

void ManualClock::Set(DateTime when) { now_ = when; }

void ManualClock::AdvanceSeconds(double seconds) { now_ = AddSeconds(now_, seconds); }

LoopClock::~LoopClock() = default;

DateTime SteerableClock::Now() const {
    return FromTimePoint(held_ ? heldSystem_ : std::chrono::system_clock::now() + systemAhead_);
}

std::chrono::steady_clock::time_point SteerableClock::SteadyNow() const {
    return held_ ? heldSteady_ : std::chrono::steady_clock::now() + steadyAhead_;
}

// While running, the loop is handed back its own budget, so it waits exactly as long as its timers
// allow.
int SteerableClock::WaitFor(int budgetMs) { return held_ ? waiter_(budgetMs) : budgetMs; }

void SteerableClock::Hold(Waiter waiter) {
    if (held_) throw Error("the clock is held already");
    heldSteady_ = SteadyNow();
    heldSystem_ = std::chrono::system_clock::now() + systemAhead_;
    waiter_ = std::move(waiter);
    held_ = true;
}

void SteerableClock::Release() {
    if (!held_) return;
    // For example, held at steady 100 s and advanced 5 s gives 105 s; released at a real 110 s,
    // the offset becomes -5 s, so SteadyNow reads 105 s and runs on from there.
    steadyAhead_ = heldSteady_ - std::chrono::steady_clock::now();
    systemAhead_ = heldSystem_ - std::chrono::system_clock::now();
    held_ = false;
    waiter_ = nullptr;
}

void SteerableClock::Advance(std::chrono::milliseconds by) {
    if (!held_ || by.count() <= 0) return;
    heldSteady_ += by;
    heldSystem_ += by;
}

}  // namespace formlet

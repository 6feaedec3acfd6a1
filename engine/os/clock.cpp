#include "engine/os/clock.h"

#include <chrono>

namespace formlet {

Clock::~Clock() = default;

DateTime SystemClock::Now() const { return FromTimePoint(std::chrono::system_clock::now()); }

ManualClock::ManualClock() : now_(MakeDateTime(2026, 1, 1, 12, 0, 0)) {}

DateTime ManualClock::Now() const { return now_; }

void ManualClock::Set(DateTime when) { now_ = when; }

void ManualClock::AdvanceSeconds(double seconds) { now_ = AddSeconds(now_, seconds); }

}  // namespace formlet

#pragma once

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

}  // namespace formlet

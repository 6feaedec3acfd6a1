/*
 * Checks the engine's date and clock code. A DateTime counts days, with fractions, from day 0 at
 * 1899-12-30, and text and time-point conversions go through the process's local time zone, which
 * ScopedTimeZone sets for a single test. ManualClock moves only when it is told to. SystemClock
 * reads the current time. SteerableClock follows the system until Hold freezes it; from then on
 * Advance moves it, a waiter given to Hold answers its waits, and after Release it runs on from
 * where it was left.
 */
#include "engine/os/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "formlet/date_time.h"
#include "formlet/error.h"

namespace formlet {
namespace {

// Switches the process to another time zone for one test and back afterwards.
class ScopedTimeZone {
  public:
    // The old TZ is saved before it is overwritten, and tzset makes the C library read the new
    // zone at once rather than at some later call.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = getenv("TZ")) previous_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // Leaves the process as it found it: TZ is unset again if it was unset before, and tzset runs
    // again so that later tests see the restored zone.
    ~ScopedTimeZone() {
        if (previous_) {
            setenv("TZ", previous_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    // Empty when TZ was unset, so the destructor removes TZ instead of setting it to an empty
    // zone.
    std::optional<std::string> previous_;
};

constexpr double kSecondsPerDay = 86400;

TEST(ClockDateTimeTest, DayNumbersOfReferenceDates) {
    struct Case {
        int year, month, day, hour, minute;
        double second;
        double days;
    };
    // Day 0 is 1899-12-30, so 1900-01-01 is day 2. Counting 2 + 31 days of January + 28 days of
    // February gives 61 for 1900-03-01. Hours become fractions of a day: 6:00 is 0.25, and half a
    // second is 0.5 / 86400.
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0},      {1899, 12, 29, 0, 0, 0, -1},
        {1900, 1, 1, 0, 0, 0, 2},        {1900, 3, 1, 0, 0, 0, 61},
        {1970, 1, 1, 0, 0, 0, 25569},    {2000, 3, 1, 6, 0, 0, 36586.25},
        {2026, 1, 1, 12, 0, 0, 46023.5}, {2026, 1, 1, 0, 0, 0.5, 46023 + 0.5 / kSecondsPerDay},
    };
    for (const Case& c : cases) {
        // Names the date of a failing case, since the loop runs the same check for every case.
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                     std::to_string(c.day));
        EXPECT_DOUBLE_EQ(MakeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second).days,
                         c.days);
    }
}

TEST(ClockDateTimeTest, TextShowsLocalDateAndWholeSeconds) {
    struct Case {
        DateTime when;
        const char* text;
    };
    // The 0.75 s case shows that a fraction of a second is dropped, not rounded up. The last case
    // shows that one second added at 23:59:59 carries into a new day, month and year.
    const Case cases[] = {
        {DateTime{0}, "1899-12-30 00:00:00"},
        {MakeDateTime(2024, 2, 29, 23, 59, 59), "2024-02-29 23:59:59"},
        {MakeDateTime(2026, 1, 1, 12, 0, 0.75), "2026-01-01 12:00:00"},
        {AddSeconds(MakeDateTime(1999, 12, 31, 23, 59, 59), 1), "2000-01-01 00:00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(DateTimeText(c.when), c.text);
}

// A hundred steps of 0.1 s add up to 10 s. In floating point the sum may fall just short of
// 12:00:00, and the text must still read 12:00:00.
TEST(ClockDateTimeTest, TextIsNotThrownOffByAccumulatedRoundingError) {
    DateTime when = MakeDateTime(2026, 5, 4, 11, 59, 50);
    for (int i = 0; i < 100; ++i) when = AddSeconds(when, 0.1);
    EXPECT_EQ(DateTimeText(when), "2026-05-04 12:00:00");
}

TEST(ClockDateTimeTest, SecondsBetweenAndAddSecondsAreInverse) {
    const DateTime start = MakeDateTime(2026, 3, 15, 8, 30, 0);
    // The cases include a negative shift and one of 40 days, to show the round trip holds within
    // 0.1 ms across that range.
    for (const double seconds : {0.0, 1.5, 90.0, -3600.0, 86400.0 * 40}) {
        EXPECT_NEAR(SecondsBetween(start, AddSeconds(start, seconds)), seconds, 1e-4);
    }
    // SecondsBetween gives the end minus the start, so a later start yields a negative count.
    EXPECT_NEAR(SecondsBetween(MakeDateTime(2026, 3, 2), MakeDateTime(2026, 3, 1)), -86400, 1e-6);
}

TEST(ClockDateTimeTest, TimePointsConvertThroughTheLocalTimeZone) {
    const auto epoch = std::chrono::system_clock::from_time_t(0);
    const auto halfSecondLater = epoch + std::chrono::milliseconds(500);
    {
        // In UTC the Unix epoch is day 25569, the same value the table gives for 1970-01-01.
        ScopedTimeZone zone("UTC0");
        EXPECT_DOUBLE_EQ(FromTimePoint(epoch).days, 25569);
        EXPECT_NEAR(DateTimeFromFileTime(timespec{0, 500000000}).days, 25569 + 0.5 / kSecondsPerDay,
                    1e-9);
    }
    {
        // In EST5 the same instant reads as 19:00 on the evening before. Converting to a time
        // point and back must come within 10 µs, so the half second is kept.
        ScopedTimeZone zone("EST5");  // five hours behind UTC all year
        EXPECT_EQ(DateTimeText(FromTimePoint(epoch)), "1969-12-31 19:00:00");
        const auto back = ToTimePoint(FromTimePoint(halfSecondLater));
        EXPECT_LT(std::chrono::abs(back - halfSecondLater), std::chrono::microseconds(10));
    }
}

// A fresh ManualClock starts at 2026-01-01 12:00:00. Only AdvanceSeconds and Set change it: 90 s
// gives 12:01:30, and Set replaces the time outright.
TEST(ClockTest, ManualClockMovesOnlyWhenTold) {
    ManualClock clock;
    EXPECT_EQ(DateTimeText(clock.Now()), "2026-01-01 12:00:00");
    const DateTime start = clock.Now();
    clock.AdvanceSeconds(90);
    EXPECT_NEAR(SecondsBetween(start, clock.Now()), 90, 1e-6);
    EXPECT_EQ(DateTimeText(clock.Now()), "2026-01-01 12:01:30");
    clock.AdvanceSeconds(0.25);
    EXPECT_NEAR(SecondsBetween(start, clock.Now()), 90.25, 1e-6);
    clock.Set(MakeDateTime(2030, 6, 1));
    EXPECT_EQ(DateTimeText(clock.Now()), "2030-06-01 00:00:00");
}

// The clock is read through a Clock reference and must fall between two system readings taken
// around it.
TEST(ClockTest, SystemClockReadsTheCurrentLocalTime) {
    const SystemClock clock;
    const Clock& asClock = clock;
    const DateTime before = FromTimePoint(std::chrono::system_clock::now());
    const DateTime now = asClock.Now();
    const DateTime after = FromTimePoint(std::chrono::system_clock::now());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

// A clock that is not held reads within the system bounds, WaitFor hands back the whole wait it
// was asked for, and Advance changes nothing.
TEST(ClockTest, SteerableClockRunsWithTheSystemUntilHeld) {
    SteerableClock clock;
    const DateTime before = FromTimePoint(std::chrono::system_clock::now());
    const DateTime now = clock.Now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, FromTimePoint(std::chrono::system_clock::now()));
    const auto steadyBefore = std::chrono::steady_clock::now();
    EXPECT_LE(steadyBefore, clock.SteadyNow());
    EXPECT_FALSE(clock.DecidesWaits());
    EXPECT_EQ(clock.WaitFor(250), 250) << "a loop waits as it would";
    clock.Advance(std::chrono::milliseconds(5000));  // not held: nothing
    EXPECT_LT(SecondsBetween(clock.Now(), FromTimePoint(std::chrono::system_clock::now())), 1);
}

TEST(ClockTest, AHeldClockMovesOnlyWhenAdvancedAndRunsOnFromThereWhenLetGo) {
    SteerableClock clock;
    std::vector<int> asked;
    // The waiter records each budget it is asked about and reports 0, and WaitFor passes that 0
    // back to its caller.
    clock.Hold([&](int budgetMs) {
        asked.push_back(budgetMs);
        return 0;
    });
    // A second Hold while the clock is already held throws Error.
    EXPECT_THROW(clock.Hold([](int) { return 0; }), Error);
    EXPECT_TRUE(clock.Held());
    EXPECT_TRUE(clock.DecidesWaits());
    const DateTime held = clock.Now();
    const auto heldSteady = clock.SteadyNow();
    // The 20 ms of real sleep must leave both the wall reading and the steady reading unchanged.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(clock.Now(), held) << "time stands still";
    EXPECT_EQ(clock.SteadyNow(), heldSteady);
    EXPECT_EQ(clock.WaitFor(300), 0);
    EXPECT_EQ(asked, (std::vector<int>{300}));

    // Advance moves the wall reading and the steady reading by the same hour.
    clock.Advance(std::chrono::hours(1));
    EXPECT_NEAR(SecondsBetween(held, clock.Now()), 3600, 1e-3);
    EXPECT_EQ(clock.SteadyNow() - heldSteady, std::chrono::hours(1));

    // After Release the clock runs from the held point plus the hour. It is therefore about 3600 s
    // ahead of the system, less the 20 ms that passed while it stood still.
    clock.Release();
    EXPECT_FALSE(clock.Held());
    EXPECT_FALSE(clock.DecidesWaits());
    const double ahead =
        SecondsBetween(FromTimePoint(std::chrono::system_clock::now()), clock.Now());
    EXPECT_NEAR(ahead, 3600 - 0.02, 0.5) << "an hour ahead of the system, and running";
    EXPECT_GT(clock.SteadyNow() - std::chrono::steady_clock::now(), std::chrono::minutes(59));
}

}  // namespace
}  // namespace formlet

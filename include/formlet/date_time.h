#pragma once

#include <chrono>
#include <compare>
#include <ctime>
#include <string>

#include "formlet/export.h"

namespace formlet {

// A point in local wall-clock time counted in days (with the time of day as the fraction)
// since 1899-12-30 00:00. DateTime{0} is that zero date; 1970-01-01 00:00 is day 25569.
// The count is linear, so differences and additions are plain arithmetic.
struct FORMLET_EXPORT DateTime {
    double days = 0;

    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

// The local date and time given by its parts; month 1..12, day 1..31.
FORMLET_EXPORT DateTime MakeDateTime(int year, int month, int day, int hour = 0, int minute = 0,
                                     double second = 0);

// Seconds from `earlier` to `later` (negative when `later` comes first).
FORMLET_EXPORT double SecondsBetween(DateTime earlier, DateTime later);

FORMLET_EXPORT DateTime AddSeconds(DateTime when, double seconds);

// The local wall-clock time of a system clock instant, in the process's time zone.
FORMLET_EXPORT DateTime FromTimePoint(std::chrono::system_clock::time_point instant);

// The instant a local wall-clock time denotes; the inverse of FromTimePoint.
FORMLET_EXPORT std::chrono::system_clock::time_point ToTimePoint(DateTime when);

// "YYYY-MM-DD HH:MM:SS"; fractions of a second are dropped.
FORMLET_EXPORT std::string DateTimeText(DateTime when);

// A file time stamp as reported by stat/statx.
FORMLET_EXPORT DateTime DateTimeFromFileTime(timespec fileTime);

}  // namespace formlet

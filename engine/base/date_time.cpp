/*
 * Converts between DateTime (local wall-clock days since 1899-12-30, the fraction being the time
 * of day) and calendar dates, system clock instants, file times and display text. DaysFromCivil
 * and CivilFromDays do the calendar arithmetic in integers and need no time zone. Only
 * FromTimePoint and ToTimePoint consult the local time zone, through localtime_r and mktime.
 * Values before the zero date are negative, so each split into whole and fraction uses floor
 * division.
 */
#include "formlet/date_time.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "formlet/error.h"

namespace formlet {
namespace {

// Every day counts as this many seconds, a daylight-saving day too, because DateTime holds
// wall-clock time.
constexpr double kSecondsPerDay = 86400;

// Days from 1970-01-01 to the given proleptic Gregorian date (negative before it).
constexpr std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // January and February count as the last months of the year before, so a leap day falls at the
    // end of the counted year and never shifts the months after it.
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // Day of the March-based year: the month term gives 0 for March and (153*1+2)/5 = 31 for
    // April, the summed month lengths.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era holds 400*365+97 = 146097 days; the last offset puts 1970-01-01 at day 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// The inverse of DaysFromCivil.
CivilDate CivilFromDays(std::int64_t days) {
    // Traced for day 0: shifted to 719468, era 4, day of era 135080, year of era 369, day of year
    // 306, month index 10, giving 1970-01-01.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    return {static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2), month, day};
}

// Day number of the zero date, 1899-12-30, counted from 1970-01-01.
constexpr std::int64_t kZeroDateFromUnixEpoch = DaysFromCivil(1899, 12, 30);

// Splits a DateTime into whole local seconds since the zero date plus the fraction left.
struct LocalSeconds {
    std::int64_t whole;
    double fraction;
};

// Floor keeps the fraction in [0, 1) even before the zero date: a total of -0.5 seconds splits
// into -1 and 0.5.
LocalSeconds SplitSeconds(DateTime when) {
    const double total = when.days * kSecondsPerDay;
    const double whole = std::floor(total);
    return {static_cast<std::int64_t>(whole), total - whole};
}

std::tm LocalBrokenDownTime(std::int64_t localSeconds) {
    // Floor division again: -1 gives day -1 and second of day 86399, that is 23:59:59 on
    // 1899-12-29.
    const std::int64_t dayNumber =
        (localSeconds >= 0 ? localSeconds : localSeconds - 86399) / 86400;
    const std::int64_t secondOfDay = localSeconds - dayNumber * 86400;
    const CivilDate date = CivilFromDays(dayNumber + kZeroDateFromUnixEpoch);
    std::tm parts{};
    parts.tm_year = static_cast<int>(date.year - 1900);
    parts.tm_mon = static_cast<int>(date.month) - 1;
    parts.tm_mday = static_cast<int>(date.day);
    parts.tm_hour = static_cast<int>(secondOfDay / 3600);
    parts.tm_min = static_cast<int>(secondOfDay / 60 % 60);
    parts.tm_sec = static_cast<int>(secondOfDay % 60);
    return parts;
}

}  // namespace

// Hours, minutes and seconds are added as a fraction of a day without checks, so hour 25 lands on
// the next day. 1900-01-01 12:00 gives day 2 plus 43200/86400, which is 2.5.
DateTime MakeDateTime(int year, int month, int day, int hour, int minute, double second) {
    const std::int64_t dayNumber =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        kZeroDateFromUnixEpoch;
    const double secondOfDay = hour * 3600.0 + minute * 60.0 + second;
    return DateTime{static_cast<double>(dayNumber) + secondOfDay / kSecondsPerDay};
}

double SecondsBetween(DateTime earlier, DateTime later) {
    return (later.days - earlier.days) * kSecondsPerDay;
}

DateTime AddSeconds(DateTime when, double seconds) {
    return DateTime{when.days + seconds / kSecondsPerDay};
}

// Flooring to whole seconds keeps the fraction in [0, 1) for instants before 1970 too; localtime_r
// then gives the local calendar fields.
DateTime FromTimePoint(std::chrono::system_clock::time_point instant) {
    const auto whole = std::chrono::floor<std::chrono::seconds>(instant);
    const double fraction = std::chrono::duration<double>(instant - whole).count();
    const time_t unixSeconds = static_cast<time_t>(whole.time_since_epoch().count());
    std::tm parts{};
    if (localtime_r(&unixSeconds, &parts) == nullptr) throw SystemError("localtime_r", errno);
    const double secondOfDay = parts.tm_hour * 3600.0 + parts.tm_min * 60.0 + parts.tm_sec;
    const std::int64_t dayNumber =
        DaysFromCivil(parts.tm_year + 1900LL, static_cast<unsigned>(parts.tm_mon + 1),
                      static_cast<unsigned>(parts.tm_mday)) -
        kZeroDateFromUnixEpoch;
    return DateTime{static_cast<double>(dayNumber) + (secondOfDay + fraction) / kSecondsPerDay};
}

std::chrono::system_clock::time_point ToTimePoint(DateTime when) {
    const LocalSeconds seconds = SplitSeconds(when);
    std::tm parts = LocalBrokenDownTime(seconds.whole);
    parts.tm_isdst = -1;  // let the time zone rules decide whether daylight saving applies
    // mktime returns -1 both on failure and for one second before 1970, so errno is cleared first
    // and only a set errno counts as failure.
    errno = 0;
    const time_t unixSeconds = mktime(&parts);
    if (unixSeconds == -1 && errno != 0) throw SystemError("mktime", errno);
    return std::chrono::system_clock::from_time_t(unixSeconds) +
           std::chrono::duration_cast<std::chrono::system_clock::duration>(
               std::chrono::duration<double>(seconds.fraction));
}

std::string DateTimeText(DateTime when) {
    // Rounding to the millisecond first keeps values such as 11:59:59.9999999 that come from
    // floating-point arithmetic on whole seconds from showing one second early.
    const auto milliseconds = static_cast<std::int64_t>(std::llround(when.days * 86400000.0));
    const std::int64_t seconds = (milliseconds >= 0 ? milliseconds : milliseconds - 999) / 1000;
    const std::tm parts = LocalBrokenDownTime(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// Seconds and nanoseconds are summed and cast to the clock's tick, then read as local time like
// any other instant.
DateTime DateTimeFromFileTime(timespec fileTime) {
    const auto sinceEpoch = std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::seconds(fileTime.tv_sec) + std::chrono::nanoseconds(fileTime.tv_nsec));
    return FromTimePoint(std::chrono::system_clock::time_point(sinceEpoch));
}

}  // namespace formlet

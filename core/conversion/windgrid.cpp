#include "windgrid.h"

#include "error.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zef {
namespace {

constexpr std::int64_t minutesPerDay = 24 * 60;
constexpr std::int64_t slotSpacing = WindGrid::slotSpacingHours * 60;

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back (Howard Hinnant's civil calendar algorithms).
std::int64_t daysFromCivil(int year, int month, int day)
{
    year -= month <= 2;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(std::int64_t days, int &year, int &month, int &day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    month = int(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    year = int(yearOfEra + era * 400 + (month <= 2));
}

// The first 09:00 or 21:00 after `minutes`.
std::int64_t slotTimeAfter(std::int64_t minutes)
{
    const std::int64_t midnight = (minutes >= 0 ? minutes : minutes - minutesPerDay + 1) / minutesPerDay * minutesPerDay;
    for (std::int64_t at = midnight + 9 * 60;; at += slotSpacing)
        if (at > minutes)
            return at;
}

} // namespace

std::int64_t validTimeMinutes(std::string_view text)
{
    const auto noTime = [&text] {
        return Error("the valid time \"" + std::string(text) + "\" is no date and time YYYYMMDDHHMM");
    };
    if (text.size() != 12 || text.find_first_not_of("0123456789") != std::string_view::npos)
        throw noTime();
    const auto number = [&text](std::size_t at, std::size_t count) {
        int value = 0;
        for (std::size_t k = at; k < at + count; ++k)
            value = value * 10 + (text[k] - '0');
        return value;
    };
    const int year = number(0, 4);
    const int month = number(4, 2);
    const int day = number(6, 2);
    const int hour = number(8, 2);
    const int minute = number(10, 2);
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59)
        throw noTime();
    return (daysFromCivil(year, month, day) * 24 + hour) * 60 + minute;
}

std::string validTimeText(std::int64_t minutes)
{
    const std::int64_t days = (minutes >= 0 ? minutes : minutes - minutesPerDay + 1) / minutesPerDay;
    const std::int64_t ofDay = minutes - days * minutesPerDay;
    int year = 0, month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d", year, month, day, int(ofDay / 60), int(ofDay % 60));
    return text;
}

std::string dayTimeText(std::int64_t minutes, WithYear withYear)
{
    static constexpr const char *weekdays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"}; // from 1970-01-01
    static constexpr const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::int64_t days = (minutes >= 0 ? minutes : minutes - minutesPerDay + 1) / minutesPerDay;
    const std::int64_t ofDay = minutes - days * minutesPerDay;
    int year = 0, month = 0, day = 0;
    civilFromDays(days, year, month, day);
    char text[48];
    const char *weekday = weekdays[((days % 7) + 7) % 7];
    if (withYear == WithYear::Yes)
        std::snprintf(text, sizeof text, "%s %d %s %d %02d:%02d", weekday, day, months[month - 1], year,
                      int(ofDay / 60), int(ofDay % 60));
    else
        std::snprintf(text, sizeof text, "%s %d %s %02d:%02d", weekday, day, months[month - 1], int(ofDay / 60),
                      int(ofDay % 60));
    return text;
}

std::int64_t WindGrid::slotTimesWithin(std::int64_t first, std::int64_t last)
{
    // Slot times lie at firstSlotHour + k × slotSpacing; k counted with floor division.
    const auto floorDiv = [](std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); };
    const std::int64_t slotHour = firstSlotHour * 60;
    const std::int64_t lowest = -floorDiv(-(first - slotHour), slotSpacing); // ceiling
    const std::int64_t highest = floorDiv(last - slotHour, slotSpacing);
    return std::max<std::int64_t>(highest - lowest + 1, 0);
}

std::int32_t WindGrid::slotNearest(std::int64_t now) const
{
    std::int32_t nearest = 0;
    std::int64_t least = slotSpacing + 1;
    for (std::int32_t d = 0; d < INIDATE; ++d) {
        const std::int64_t apart = validTimeMinutes(DATE_REF[std::size_t(d)]) - now;
        if (std::abs(apart) < least) {
            least = std::abs(apart);
            nearest = d;
        }
    }
    return least <= slotSpacing ? nearest : 0;
}

std::string timeText(const std::string &time)
{
    if (time.size() < 12)
        return time;
    return time.substr(0, 4) + "-" + time.substr(4, 2) + "-" + time.substr(6, 2) + " " + time.substr(8, 2) + ":"
         + time.substr(10, 2);
}

std::optional<WindGrid::NewSlot> WindGrid::nextSlot(SlotProgress &progress, std::int32_t hour,
                                                    std::string_view validTime)
{
    const bool filling = progress.fill == FillTimes::On;
    if (progress.ended || (!filling && !isSlotHour(hour)))
        return std::nullopt;
    const std::int64_t now = validTimeMinutes(validTime);
    const bool onSlotTime = isSlotTime(now);
    if (!filling && !onSlotTime)
        return std::nullopt;
    const std::optional<std::int64_t> before = progress.previous;
    if (filling)
        progress.previous = now;
    // A slot time between the forecast time before and this one can be
    // filled when the two lie at most 12 hours apart.
    const auto canFill = [&](std::int64_t at) {
        return filling && before && *before < at && at < now && now - *before <= slotSpacing;
    };

    std::optional<std::int64_t> slotTime;
    bool filled = false;
    if (!progress.due) {
        if (before && canFill(slotTimeAfter(*before))) {
            slotTime = slotTimeAfter(*before);
            filled = true;
        } else if (onSlotTime) {
            slotTime = now;
        }
    } else if (now == *progress.due) {
        slotTime = now;
    } else if (now > *progress.due) {
        filled = canFill(*progress.due);
        if (filled)
            slotTime = progress.due;
        else
            progress.ended = true;
    }
    if (!slotTime)
        return std::nullopt;
    progress.due = *slotTime + slotSpacing;
    progress.ended = ++progress.filled == slotCount;
    if (!filled)
        return NewSlot{std::string(validTime), false, 0};
    return NewSlot{validTimeText(*slotTime), true, double(*slotTime - *before) / double(now - *before)};
}

} // namespace zef

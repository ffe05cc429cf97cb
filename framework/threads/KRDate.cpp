/*
 * Does calendar arithmetic on a single day count, mDayNumber. ToJulianDay and FromJulianDay
 * convert between it and month, day and year; the getters and Format convert afresh on each call,
 * while weekdays come straight from the number. Both conversions count years from March, which
 * puts the leap day at the end of a year.
 */
#include "framework/threads/KRDate.h"

#include <ctime>

namespace {

constexpr uint32_t kDaysPerMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

cKRDate::cKRDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the local time cannot be had, mDayNumber keeps its initial 0.
    if (localtime_r(&now, &local))
        mDayNumber = ToJulianDay(static_cast<uint32_t>(local.tm_mon + 1), static_cast<uint32_t>(local.tm_mday),
                                 static_cast<uint32_t>(local.tm_year + 1900));
}

cKRDate cKRDate::FromDayNumber(uint32_t dayNumber) {
    cKRDate date(0u, 0u);
    date.mDayNumber = dayNumber;
    return date;
}

// days is not checked against the length of the year: day 366 of 2001 gives 1 January 2002.
void cKRDate::SetDays(uint32_t days, uint32_t year) {
    mDayNumber = year != 0 ? days + ToJulianDay(12, 31, year - 1) : days + 2415386u;
}

uint32_t cKRDate::GetMonth() const {
    uint32_t month, day, year;
    FromJulianDay(mDayNumber, month, day, year);
    return month;
}

uint32_t cKRDate::GetDay() const {
    uint32_t month, day, year;
    FromJulianDay(mDayNumber, month, day, year);
    return day;
}

uint32_t cKRDate::GetYear() const {
    uint32_t month, day, year;
    FromJulianDay(mDayNumber, month, day, year);
    return year;
}

// The first remainder counts from Sunday as 0, the second from Monday as 0. For 2451545 they are 6
// and 5, so the answer is 6, a Saturday.
uint32_t cKRDate::GetWeekday() const { return ((mDayNumber + 1) % 7 + 6) % 7 + 1; }

cKRDate cKRDate::WeekdayOnOrBefore(uint32_t weekday) const {
    uint32_t own = GetWeekday();
    // The unsigned difference may wrap below zero, and adding 7 brings it back: from Saturday (6)
    // to Sunday (7) is 6 days back.
    uint32_t back = weekday <= own ? own - weekday : own - weekday + 7;
    return FromDayNumber(mDayNumber - back);
}

void cKRDate::Format(cKRString& text, uint32_t style) const {
    uint32_t month, day, year;
    FromJulianDay(mDayNumber, month, day, year);
    switch (style) {
    case 0:
    case 1:
    case 0xFFFFFFFFu: text.Sprintf("%u/%u/%4u", month, day, year); break;
    case 3:
    case 4:
    case 10:
    case 11: text.Sprintf("%u.%u.%4u", day, month, year); break;
    case 7:
    case 8:
    case 14: text.Sprintf("%u-%u-%4u", day, month, year); break;
    case 9: text.Sprintf("%4u.%u.%u", year, month, day); break;
    case 15: text.Sprintf("%4u/%u/%u", year, month, day); break;
    default: text.Sprintf("%u/%u/%4u", day, month, year); break;
    }
}

bool cKRDate::IsValidMonth(uint32_t month) { return month >= 1 && month <= 12; }

bool cKRDate::IsLeapYear(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool cKRDate::IsValidDay(uint32_t month, uint32_t day, uint32_t year) {
    if (!IsValidMonth(month) || day < 1) return false;
    uint32_t length = (month == 2 && IsLeapYear(year)) ? 29 : kDaysPerMonth[month];
    return day <= length;
}

uint32_t cKRDate::ToJulianDay(uint32_t month, uint32_t day, uint32_t year) {
    if (!IsValidDay(month, day, year)) return 0;
    // January and February count as months 13 and 14 of the year before; 1836 is 12 times 153. For
    // 1 January 2000, c is 1999 and the sum is 693960 + 1 + 306 + 36159 + 1721119 = 2451545.
    uint32_t c = month < 3 ? year - 1 : year;
    return (c / 100) * 146097 / 4 + day + ((month < 3 ? 1836 : 0) + month * 153 - 457) / 5 + ((c % 100) * 1461) / 4 +
           1721119;
}

void cKRDate::FromJulianDay(uint32_t dayNumber, uint32_t& month, uint32_t& day, uint32_t& year) {
    uint32_t a = (dayNumber - 1721119) * 4;
    uint32_t b = (a - 1) / 146097;
    a = ((a - b * 146097 - 1) / 4) * 4;
    uint32_t c = (a + 3) / 1461;
    a = ((a - c * 1461 + 7) / 4) * 5;
    month = (a - 3) / 153;
    day = ((a - 3) % 153 + 5) / 5;
    year = c + b * 100;
    // Months run from 0 for March here, so 10 and 11 belong to the next calendar year: 2451545
    // arrives as month 10 of 1999 and leaves as month 1 of 2000.
    if (month > 9) {
        month -= 9;
        ++year;
    } else {
        month += 3;
    }
}

#pragma once
#include "framework/text/KRString.h"

#include <cstdint>

// A calendar date held as its Julian day number (2451545 is 1 January 2000), with the
// Gregorian month, day and year, weekdays and six text layouts.
class cKRDate {
public:
    // Today, in local time.
    cKRDate();
    cKRDate(uint32_t month, uint32_t day, uint32_t year) : mDayNumber(ToJulianDay(month, day, year)) {}
    // Day of the year (1 is 1 January) of year; year 0 counts from 31 December 1900.
    cKRDate(uint32_t days, uint32_t year) { SetDays(days, year); }

    static cKRDate FromDayNumber(uint32_t dayNumber);

    void SetDays(uint32_t days, uint32_t year);
    uint32_t GetDayNumber() const { return mDayNumber; }
    uint32_t GetMonth() const;
    uint32_t GetDay() const;
    uint32_t GetYear() const;
    // 1 Monday ... 7 Sunday.
    uint32_t GetWeekday() const;
    // The last date on or before this one that falls on weekday (1..7).
    cKRDate WeekdayOnOrBefore(uint32_t weekday) const;
    // Prints the date in one of the layouts: 0, 1, 0xFFFFFFFF "M/D/YYYY"; 3, 4, 10, 11
    // "D.M.YYYY"; 7, 8, 14 "D-M-YYYY"; 9 "YYYY.M.D"; 15 "YYYY/M/D"; others "D/M/YYYY".
    // The year is padded with blanks to four characters.
    void Format(cKRString& text, uint32_t style) const;

    bool operator==(const cKRDate& other) const { return mDayNumber == other.mDayNumber; }
    bool operator<(const cKRDate& other) const { return mDayNumber < other.mDayNumber; }

    static bool IsValidMonth(uint32_t month);
    static bool IsLeapYear(uint32_t year);
    static bool IsValidDay(uint32_t month, uint32_t day, uint32_t year);
    // 0 when the day is not valid.
    static uint32_t ToJulianDay(uint32_t month, uint32_t day, uint32_t year);
    static void FromJulianDay(uint32_t dayNumber, uint32_t& month, uint32_t& day, uint32_t& year);

private:
    uint32_t mDayNumber = 0;
};

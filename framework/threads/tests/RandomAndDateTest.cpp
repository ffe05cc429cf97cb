/*
 * Checks the random generator against values worked out from its recurrence, and the date class
 * against calendar examples, text styles, the system clock and a fixture file. The generator keeps
 * an integer state and a separate unit state for fractions. Dates are given as month, day, year
 * and compared mostly by day number, where 0 marks a date that does not exist.
 */
#include "framework/threads/KRDate.h"
#include "framework/threads/KRRandom.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(KRRandom, IntegerGeneratorSequence) {
    cKRRandom random(1);
    // state 1: 1103515245 + 12345 = 1103527590; bits 16.. of it.
    EXPECT_EQ(random.Next(), 1103527590u >> 16);
    EXPECT_EQ(random.GetState(), 1103527590u);
    // Computed in 64 bits because the product is about 1.2e18. Next() returns bits 16 to 47 of it,
    // so it includes bits that the 32-bit state, which keeps bits 0 to 31, drops.
    uint64_t full = uint64_t(1103527590u) * 1103515245u + 12345u;
    EXPECT_EQ(random.Next(), static_cast<uint32_t>(full >> 16));
    EXPECT_EQ(random.GetState(), static_cast<uint32_t>(full));

    uint32_t before = random.GetState();
    EXPECT_EQ(random.NextBelow(0), 0u);
    EXPECT_EQ(random.GetState(), before);  // consumes no state

    for (int i = 0; i < 1000; ++i) {
        EXPECT_LT(random.NextBelow(7), 7u);
        // The upper bound is excluded: 10 can occur, 20 cannot.
        uint32_t value = random.NextInRange(10, 20);
        EXPECT_GE(value, 10u);
        EXPECT_LT(value, 20u);
    }
    cKRRandom a(42), b(42);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Next(), b.Next());
}

TEST(KRRandom, UnitGeneratorStaysBelowOne) {
    // The multiplier is odd, so modulo 2^32 the product keeps exactly the top bit and the state
    // maps to itself.
    cKRRandom random(0x80000000u);
    // Unit state 0x80000000 * 663608941 keeps 0x80000000: the smallest signed value, 0.0.
    EXPECT_EQ(random.NextUnit(), 0.0);
    cKRRandom seeded(3);
    for (int i = 0; i < 100000; ++i) {
        double unit = seeded.NextUnit();
        ASSERT_GE(unit, 0.0);
        ASSERT_LT(unit, 1.0);
    }
    double value = seeded.NextUnitRange(5.0, 6.0);
    EXPECT_GE(value, 5.0);
    EXPECT_LT(value, 6.0);
    cKRRandom fromZero(0);
    double first = fromZero.NextUnit();  // the unit state starts from the clock
    EXPECT_LT(first, 1.0);
    KRGetGlobalRandom().Next();
}

TEST(KRDate, JulianDayExamples) {
    EXPECT_EQ(cKRDate::ToJulianDay(1, 1, 2000), 2451545u);
    EXPECT_EQ(cKRDate::ToJulianDay(1, 1, 1970), 2440588u);
    // 1900 is divisible by 100 but not by 400, so it has no 29 February; 2000 has one.
    EXPECT_EQ(cKRDate::ToJulianDay(2, 29, 1900), 0u);
    EXPECT_NE(cKRDate::ToJulianDay(2, 29, 2000), 0u);
    EXPECT_EQ(cKRDate::ToJulianDay(13, 1, 2000), 0u);
    EXPECT_EQ(cKRDate::ToJulianDay(4, 31, 2000), 0u);
    EXPECT_EQ(cKRDate::ToJulianDay(1, 0, 2000), 0u);

    cKRDate newYear(1, 1, 2000);
    EXPECT_EQ(newYear.GetMonth(), 1u);
    EXPECT_EQ(newYear.GetDay(), 1u);
    EXPECT_EQ(newYear.GetYear(), 2000u);
    // Weekdays run from 1 for Monday to 7 for Sunday, so this Saturday is 6.
    EXPECT_EQ(newYear.GetWeekday(), 6u);

    // With two arguments the constructor takes the day of the year and the year. Zero for both
    // gives 1 January 1901, as checked below.
    cKRDate fromDays(1, 2004);
    EXPECT_TRUE(fromDays == cKRDate(1, 1, 2004));
    cKRDate base(0, 0);
    EXPECT_EQ(base.GetDayNumber(), 2415386u);
    EXPECT_TRUE(base == cKRDate(1, 1, 1901));

    // Saturday 1 January 2000: the Monday before is 27 December 1999.
    EXPECT_TRUE(newYear.WeekdayOnOrBefore(1) == cKRDate(12, 27, 1999));
    EXPECT_TRUE(newYear.WeekdayOnOrBefore(6) == newYear);
    EXPECT_TRUE(newYear.WeekdayOnOrBefore(7) == cKRDate(12, 26, 1999));

    EXPECT_TRUE(cKRDate::IsLeapYear(2000));
    EXPECT_FALSE(cKRDate::IsLeapYear(1900));
    EXPECT_TRUE(cKRDate::IsLeapYear(2024));
}

TEST(KRDate, FormatStyles) {
    // 1 March has a different day and month, so a style that swaps them shows up as 1/3 instead of
    // 3/1.
    cKRDate date(3, 1, 2004);
    const std::pair<uint32_t, const char*> styles[] = {
        {0, "3/1/2004"},  {1, "3/1/2004"},   {0xFFFFFFFFu, "3/1/2004"}, {2, "1/3/2004"},  {3, "1.3.2004"},
        {11, "1.3.2004"}, {7, "1-3-2004"},   {14, "1-3-2004"},          {9, "2004.3.1"},  {15, "2004/3/1"},
        {5, "1/3/2004"},  {12, "1/3/2004"},
    };
    cKRString text;
    for (const auto& [style, expected] : styles) {
        date.Format(text, style);
        EXPECT_STREQ(text.CStr(), expected) << style;
    }
    cKRDate early(2, 3, 999);
    early.Format(text, 15);
    // A year below 1000 is padded to four places with a blank, not a zero.
    EXPECT_STREQ(text.CStr(), " 999/2/3");
}

TEST(KRDate, TodayIsTheLocalDate) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    cKRDate today;
    // Allow for midnight passing between the two reads.
    uint32_t expected = cKRDate::ToJulianDay(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    // The subtraction is unsigned, so a date before the expected one wraps to a huge value and
    // fails, while the next day gives 1 and passes.
    EXPECT_LE(today.GetDayNumber() - expected, 1u);
}

// 1,000 dates from python's datetime: day numbers, weekdays, days of the year.
TEST(KRDate, MatchesIndependentCalendar) {
    std::ifstream fixture(std::string(KR_TEST_DATA_DIR) + "/date_fixture.txt");
    ASSERT_TRUE(fixture) << "missing fixture";
    std::string line;
    int checked = 0;
    while (std::getline(fixture, line)) {
        std::istringstream fields(line);
        uint32_t month, day, year, dayNumber, weekday, dayOfYear;
        fields >> month >> day >> year >> dayNumber >> weekday >> dayOfYear;
        // A short or malformed line ends the test here, before its unset fields can be used.
        ASSERT_FALSE(fields.fail()) << line;
        EXPECT_EQ(cKRDate::ToJulianDay(month, day, year), dayNumber) << line;
        uint32_t m, d, y;
        cKRDate::FromJulianDay(dayNumber, m, d, y);
        EXPECT_EQ(m, month) << line;
        EXPECT_EQ(d, day) << line;
        EXPECT_EQ(y, year) << line;
        EXPECT_EQ(cKRDate::FromDayNumber(dayNumber).GetWeekday(), weekday) << line;
        EXPECT_EQ(cKRDate(dayOfYear, year).GetDayNumber(), dayNumber) << line;
        ++checked;
    }
    // Catches a truncated fixture, which would otherwise pass with fewer lines compared.
    EXPECT_EQ(checked, 1000);
}

}  // namespace

/*
 * Checks how a log record becomes text: a preset names a format string, the formatter keeps one
 * format per level, and the tokens in it are replaced by the record's fields. Times come from a
 * clock started on a fake time source, so dates and durations are exact. The fixture fills one
 * record with known values, and its Format method installs a format under the preset name "Test"
 * before formatting that record. The last test checks the clock's texts by themselves.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/log/KRLog.h"
#include "framework/log/KRLogClock.h"
#include "framework/log/KRLogFormatter.h"
#include "framework/log/KRLogPresetTable.h"
#include "framework/log/KRLogRecord.h"
#include "framework/log/tests/LogTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

namespace {

class LogFormatterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Calendar texts would otherwise shift with the time zone of the machine that runs the
        // test.
        UseUtc();
        // The calendar and the millisecond base must be set before the clock is made, because the
        // clock takes its start from them.
        time.calendar = kTestCalendar;
        time.ms = 5000;  // the stopwatch base: elapsed values count from here
        clock = std::make_shared<cKRLogClock>(time.Source());
        presets = std::make_shared<cKRLogPresetTable>();
        formatter = new cKRLogFormatter("F", presets, clock);

        record.SetLevel(kKRLogError);
        record.SetGroup("KRPersist");
        record.SetMessage("bad record\nsecond line\n");
        record.SetRecordNumber(42);
        // 1 h 2 min 3 s 45 ms after the clock started.
        record.SetElapsed(3723045);
        record.SetCPUTime(61001);
        record.SetSincePrevious(1500);
        record.SetFrame(77);
        record.SetFile("a.cpp");
        record.SetLine(12);
    }

    std::string Format(const char* format) {
        // Adding "Test" again replaces the earlier format, but the formatter holds a copy, so the
        // preset must also be set again for the new one to take effect.
        presets->Add("Test", format);
        formatter->SetPreset(kKRLogAll, "Test");
        return formatter->Format(&record).ToStdString();
    }

    // Declared before the clock and so destroyed after it, because the clock reads its time from
    // here.
    FakeTime time;
    std::shared_ptr<cKRLogClock> clock;
    std::shared_ptr<cKRLogPresetTable> presets;
    cKRAutoRef<cKRLogFormatter> formatter;
    cKRLogRecord record;
};

TEST_F(LogFormatterTest, EveryTokenHasItsText) {
    // %M drops the message's final line feed, while %N turns both line feeds into spaces and so
    // ends in one. An unknown token and a lone percent sign or backslash at the end give nothing,
    // and an unknown escape such as \q gives the bare letter.
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"%%", "%"},
        {"%r", "42"},
        {"%D", "2006/01/31"},
        {"%t", "15:07:12:045"},
        {"%e", "01:02:03:045"},
        {"%c", "00:01:01:001"},
        {"%p", "00:00:01:500"},
        {"%f", "77"},
        {"%L", "ERROR"},
        {"%G", "KRPersist"},
        {"%F", "a.cpp(12)"},
        {"%M", "bad record\nsecond line"},
        {"%N", "bad record second line "},
        {"%C", "0"},
        {"%x", ""},
        {"a%", "a"},
        {"\\\\|\\n|\\t|\\q", "\\|\n|\t|q"},
        {"end\\", "end"},
        {"[%G] %M!", "[KRPersist] bad record\nsecond line!"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.format), c.expected) << c.format;
}

// %R: the logging call's stack from the program's memory report, one described frame a
// line, the logging machinery's own frames left out.
TEST_F(LogFormatterTest, CallStackTokenDescribesTheCallersFrames) {
    const std::string stack = Format("%R");
    // Stops the test on an empty stack, because back() on an empty string is undefined.
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(stack.back(), '\n');
    std::istringstream lines(stack);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(.+\((\d+|\?\?)\): .*)"))) << line;
    }
    EXPECT_GT(count, 2);
    // The upper bound works out at 48 lines.
    EXPECT_LE(count, 57 - 9);
    EXPECT_EQ(stack.find("AppendToken"), std::string::npos) << stack;
    EXPECT_NE(stack.find("testing::"), std::string::npos) << stack;
}

TEST_F(LogFormatterTest, AllTokensPresetGolden) {
    formatter->SetPreset(kKRLogAll, "AllTokens");
    EXPECT_EQ(formatter->Format(&record).ToStdString(),
              "recordnum 42, date 2006/01/31, time 15:07:12:045, elapsed 01:02:03:045, cputime "
              "00:01:01:001, framenum 77, level ERROR, group KRPersist, fileline a.cpp(12), message bad "
              "record\nsecond line, message(single line) bad record second line ");
}

TEST_F(LogFormatterTest, BuiltInPresetsGolden) {
    // The line feed at the end of most results comes from the preset, since %M removes the
    // message's own. "SingleLine" and "ShortTitle" show a space before it, which is the message's
    // line feed turned into a space.
    record.SetMessage("hello\n");
    const struct {
        const char* preset;
        const char* expected;
    } cases[] = {
        {"NoPreset", ""},
        {"OldDebug", "ERROR: KRPersist\nhello\n"},
        {"OldTimestampOn", "15:07:12:045 KRPersist: hello\n"},
        {"OldTimestampOff", "KRPersist: hello\n"},
        {"DebugFormat", "#42 15:07:12:045 77 ERROR KRPersist\na.cpp(12)\nhello\n"},
        {"DebugFormatNoFilename", "#42 15:07:12:045 77 ERROR KRPersist\nhello\n"},
        {"ServerFormat", "#42 2006/01/31 15:07:12:045 77\nERROR KRPersist\na.cpp(12)\nhello\n"},
        {"ServerFormatNoFilename", "#42 2006/01/31 15:07:12:045 77\nERROR KRPersist\nhello\n"},
        {"SingleLine", "#42 15:07:12:045 00:01:01:001 77 ERROR KRPersist hello \n"},
        {"ShortTitle", "ERROR KRPersist hello \n"},
        {"MessageOnly", "hello\n"},
    };
    for (const auto& c : cases) {
        formatter->SetPreset(kKRLogAll, c.preset);
        EXPECT_EQ(formatter->Format(&record).ToStdString(), c.expected) << c.preset;
    }
}

TEST_F(LogFormatterTest, LevelsWithoutSlotFormatEmpty) {
    formatter->SetPreset(kKRLogAll, "MessageOnly");
    // Setting a preset for kKRLogAll fills the formats of levels 2 to 6. The other numbers have
    // none, not even 7, which is named ALL but holds no format for a record of that level.
    for (int32_t level : {-1, 0, 1, 7, 8}) {
        record.SetLevel(level);
        EXPECT_EQ(formatter->Format(&record).ToStdString(), "") << level;
    }
    for (int32_t level : {2, 3, 4, 5, 6}) {
        record.SetLevel(level);
        EXPECT_FALSE(formatter->Format(&record).IsEmpty()) << level;
    }
}

TEST_F(LogFormatterTest, SetPresetPerLevelClearAndUnknown) {
    // Sets the format of one level, so the Debug record below still finds none and gives empty
    // text.
    formatter->SetPreset(kKRLogInfo, "MessageOnly");
    record.SetLevel(kKRLogInfo);
    EXPECT_EQ(formatter->Format(&record).ToStdString(), "bad record\nsecond line\n");
    record.SetLevel(kKRLogDebug);
    EXPECT_EQ(formatter->Format(&record).ToStdString(), "");
    EXPECT_EQ(formatter->GetSlotPreset(cKRLogFormatter::SlotOfLevel(kKRLogInfo)).ToStdString(), "MessageOnly");

    // A name that is not in the table changes nothing, and the level keeps the preset it had.
    formatter->SetPreset(kKRLogInfo, "NoSuchPreset");
    EXPECT_EQ(formatter->GetSlotPreset(cKRLogFormatter::SlotOfLevel(kKRLogInfo)).ToStdString(), "MessageOnly");

    formatter->SetPreset(kKRLogNone, "ShortTitle");  // any existing preset clears every level
    record.SetLevel(kKRLogInfo);
    EXPECT_EQ(formatter->Format(&record).ToStdString(), "");
    for (int slot = 0; slot < cKRLogFormatter::kSlotCount; ++slot)
        EXPECT_EQ(formatter->GetSlotPreset(slot).ToStdString(), "NoPreset");
}

TEST_F(LogFormatterTest, FormatsAreCopiedAndClonesKeepThem) {
    presets->Add("Mine", "A %M\n");
    formatter->SetPreset(kKRLogAll, "Mine");
    presets->Add("Mine", "B %M\n");  // a later change does not reach formatters using it
    record.SetMessage("x");
    EXPECT_EQ(formatter->Format(&record).ToStdString(), "A x\n");

    // The clone takes over the copied format "A", not the "B" that the table holds under the same
    // name by now.
    cKRAutoRef<cIKRLogFormatter> copy(formatter->Clone());
    EXPECT_STREQ(copy->GetName(), "");
    EXPECT_EQ(copy->Format(&record).ToStdString(), "A x\n");
}

TEST_F(LogFormatterTest, FileTokenWithoutFileIsEmpty) {
    record.SetFile(nullptr);
    // The line number is still 12, but without a file the token leaves it out too, brackets
    // included.
    EXPECT_EQ(Format("<%F>"), "<>");
}

TEST(LogClockTest, TextsOfElapsedValues) {
    UseUtc();
    char text[16];
    cKRLogClock::MsText(25 * 3600000 + 61001, text);  // 25 h 1 min 1 s 1 ms: hours wrap
    EXPECT_STREQ(text, "01:01:01:001");
    cKRLogClock::MsText(0, text);
    EXPECT_STREQ(text, "00:00:00:000");

    FakeTime time;
    time.calendar = kTestCalendar;
    time.ms = 1000;
    cKRLogClock clock(time.Source());
    // The clock reads the changed source at once: 86401999 - 1000 gives 86400999. The date moves
    // on by one day, while the elapsed text wraps after 24 hours and shows just the 999 ms.
    time.ms = 1000 + 86400000 + 999;  // one day and 999 ms later
    const int32_t elapsed = clock.GetElapsed();
    EXPECT_EQ(elapsed, 86400999);
    EXPECT_STREQ(clock.DateText(elapsed), "2006/02/01");
    EXPECT_STREQ(clock.TimeText(elapsed), "14:05:09:999");
    EXPECT_STREQ(clock.ElapsedText(elapsed), "00:00:00:999");

    // A copy shows the moment its source was made for the source's start.
    cKRLogClock copy(clock);
    // The copy starts counting when it is made, so it stands at 0 while its source is at 86400999.
    EXPECT_EQ(copy.GetElapsed(), 0);
    EXPECT_STREQ(copy.TimeText(copy.GetStartMilliseconds()), "14:05:09:000");
}

}  // namespace

/*
 * Checks how a log filter decides on a record from its group and level, and how level names map to
 * numbers and back. A filter holds levels for named groups, one for groups without an entry and
 * one that limits them together; a record passes when its own level is not above those that apply.
 * Accepts builds a record with just those two fields and asks the filter.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/log/KRLog.h"
#include "framework/log/KRLogFilter.h"
#include "framework/log/KRLogRecord.h"

#include <gtest/gtest.h>

namespace {

bool Accepts(cIKRLogFilter* filter, const char* group, int32_t level) {
    cKRLogRecord record;
    record.SetGroup(group);
    record.SetLevel(level);
    return filter->Accepts(&record);
}

// A higher number means more detail, and a new filter's limit is 0. Level -1 therefore passes
// although it is no named level.
TEST(LogFilterTest, FreshFilterTakesOnlyLevelZeroAndBelow) {
    cKRAutoRef<cKRLogFilter> filter(new cKRLogFilter("F"));
    EXPECT_TRUE(Accepts(filter, "Any", 0));
    EXPECT_TRUE(Accepts(filter, "Any", -1));
    EXPECT_FALSE(Accepts(filter, "Any", kKRLogError));
}

TEST(LogFilterTest, GroupLevelsNoGroupAndAnyGroup) {
    cKRAutoRef<cKRLogFilter> filter(new cKRLogFilter("F"));
    filter->SetGroupLevel("noGROUP", kKRLogInfo);  // the group words ignore case
    filter->SetGroupLevel("Quiet", kKRLogError);
    const struct {
        // "Quiet" has its own entry and ignores the NoGroup level, while "quiet" differs in case,
        // counts as another group and gets Info from NoGroup.
        const char* group;
        int32_t level;
        bool accepted;
    } cases[] = {
        {"Other", kKRLogInfo, true},  {"Other", kKRLogDebug, false}, {"Quiet", kKRLogInfo, false},
        {"Quiet", kKRLogError, true}, {"quiet", kKRLogInfo, true},    // group names keep case
    };
    for (const auto& c : cases) EXPECT_EQ(Accepts(filter, c.group, c.level), c.accepted) << c.group << c.level;

    // The AnyGroup level is a second limit on top of the group's own: Info passed for "Other"
    // before and is now refused. The stored levels do not change, so an unknown group still
    // reports Info.
    filter->SetGroupLevel("ANYGROUP", kKRLogWarning);
    EXPECT_FALSE(Accepts(filter, "Other", kKRLogInfo));
    EXPECT_TRUE(Accepts(filter, "Other", kKRLogWarning));
    EXPECT_EQ(filter->GetGroupLevel("Quiet"), kKRLogError);
    EXPECT_EQ(filter->GetGroupLevel("Unknown"), kKRLogInfo);
    EXPECT_EQ(filter->GetAnyGroupLevel(), kKRLogWarning);
}

TEST(LogFilterTest, CloneCopiesLevelsButNotName) {
    cKRAutoRef<cKRLogFilter> filter(new cKRLogFilter("F"));
    filter->SetGroupLevel("G", kKRLogDebug);
    filter->SetGroupLevel("NoGroup", kKRLogWarning);
    cKRAutoRef<cIKRLogFilter> copy(filter->Clone());
    EXPECT_STREQ(copy->GetName(), "");
    // Changing the original after cloning shows that the copy does not share its levels; with a
    // shared table "G" would now refuse Debug.
    filter->SetGroupLevel("G", kKRLogNone);  // the copy has its own table
    EXPECT_TRUE(Accepts(copy, "G", kKRLogDebug));
    EXPECT_TRUE(Accepts(copy, "H", kKRLogWarning));
    EXPECT_FALSE(Accepts(copy, "H", kKRLogInfo));
}

TEST(LogFilterTest, AnswersBothInterfaces) {
    cKRAutoRef<cKRLogFilter> filter(new cKRLogFilter("F"));
    cKRAutoRef<cIKRLogGroupFilter> groups;
    cKRAutoRef<cIKRLogFilter> plain;
    EXPECT_TRUE(KRQueryInterface(static_cast<cIKRLogFilter*>(filter.Get()), groups.Receive()));
    EXPECT_TRUE(KRQueryInterface(static_cast<cIKRLogFilter*>(filter.Get()), plain.Receive()));
    // Both queries must lead to the same object, so the group interface converted to the plain one
    // has to give an equal pointer.
    EXPECT_EQ(static_cast<cIKRLogFilter*>(groups.Get()), plain.Get());
}

TEST(LogLevelTest, NamesAndNamesInText) {
    const struct {
        int32_t level;
        const char* name;
    } names[] = {{0, "NONE"}, {1, ""}, {2, "ERROR"}, {3, "WARNING"}, {4, "ALWAYS"},
                 {5, "INFO"}, {6, "DEBUG"}, {7, "ALL"}, {8, ""}, {-1, ""}};
    for (const auto& n : names) EXPECT_STREQ(KRLogLevelName(n.level), n.name);

    // A name is found inside longer text and in mixed case: "overall" contains "all" and gives 7.
    // In the two texts with two names the result is the name that comes first, which is also the
    // lower level. Text without a name, empty text and null give -1.
    const struct {
        const char* text;
        int32_t level;
    } texts[] = {{"warning", 3},       {"xxWaRnInGxx", 3}, {"overall", 7}, {"nothing", -1},
                 {"ERROR and INFO", 2}, {"info debug", 5}, {"", -1},        {"NONE", 0}};
    for (const auto& t : texts) EXPECT_EQ(KRLogLevelFromName(t.text), t.level) << t.text;
    EXPECT_EQ(KRLogLevelFromName(nullptr), -1);
}

}  // namespace

/*
 * Checks how setting captions become a name-to-value map and how lookups on that map answer. A
 * table of captions goes through AddCaption and Find, and a second test covers a repeated name and
 * a refill from a null window.
 */
#include "app/ui/KPUIMenuProperties.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each caption is a setting only when it holds "="; the name ends at the first one.
TEST(MenuProperties, CaptionsSplitAtTheFirstEquals) {
    struct Case {
        const char* caption;
        bool setting;
        const char* name;
        const char* value;
    } const cases[] = {
        {"kListBoxFont=1A2B", true, "kListBoxFont", "1A2B"},
        {"kListBoxTextColorNormal=255,0,0", true, "kListBoxTextColorNormal", "255,0,0"},
        {"kPair==x=y", true, "kPair", "=x=y"},
        {"kEmpty=", true, "kEmpty", ""},
        {"=orphan", true, "", "orphan"},
        {"no setting here", false, "no setting here", nullptr},
        {"", false, "", nullptr},
    };
    for (const Case& c : cases) {
        // A fresh map per case keeps a name stored by one caption from satisfying the lookup of
        // the next.
        cKPUIMenuProperties properties;
        EXPECT_EQ(properties.AddCaption(c.caption), c.setting) << c.caption;
        const std::string* value = properties.Find(c.name);
        // Both pointers must be null or both set before the strings are compared. "kEmpty=" is
        // found with an empty value, while "no setting here" is not found at all.
        ASSERT_EQ(value != nullptr, c.value != nullptr) << c.caption;
        if (value) {
            EXPECT_EQ(*value, c.value) << c.caption;
        }
    }
}

TEST(MenuProperties, ALaterCaptionReplacesTheValueAndReadingFromNoWindowEmptiesTheMap) {
    cKPUIMenuProperties properties;
    properties.AddCaption("kListBoxRowHeight=20");
    properties.AddCaption("kListBoxRowHeight=24");
    ASSERT_NE(properties.Find("kListBoxRowHeight"), nullptr);
    EXPECT_EQ(*properties.Find("kListBoxRowHeight"), "24");
    EXPECT_EQ(properties.Size(), 1u);
    properties.ReadFrom(nullptr);
    EXPECT_EQ(properties.Size(), 0u);
    EXPECT_EQ(properties.Find("kListBoxRowHeight"), nullptr);
}

}  // namespace

/*
 * Checks lookup and in-place editing of key=value entries in one string, with the separator passed
 * on each call.
 */
#include "framework/text/KRString.h"
#include "scenegraph/persist/SGKeyValueText.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyValueText, GetsTheFirstValueWhoseKeyMatchesWithoutCase) {
    cKRString out("stale");
    GetDelimitedKeyValue("a=1\nB=2\n", "b", out, '\n');
    EXPECT_STREQ(out.CStr(), "2");
    // A missing key, like the null text below, must clear out rather than keep the last value.
    GetDelimitedKeyValue("a=1\nB=2\n", "c", out, '\n');
    EXPECT_STREQ(out.CStr(), "");
    // Keys match whole, so bb is passed over, and the first b wins.
    GetDelimitedKeyValue("bb=5;b=6;b=7", "b", out, ';');
    EXPECT_STREQ(out.CStr(), "6");
    GetDelimitedKeyValue(nullptr, "b", out, ';');
    EXPECT_STREQ(out.CStr(), "");
}

TEST(KeyValueText, SetReplacesRemovesOrAppends) {
    // In B=1;x;B=2 both matches are rewritten with the key as passed, while the x without a value
    // stays.
    const struct {
        const char* text;
        const char* key;
        const char* value;
        const char* expected;
    } cases[] = {
        {"a=1;b=2;", "b", "3", "a=1;b=3;"}, {"a=1;b=2;", "b", nullptr, "a=1;"}, {"a=1", "b", "2", "a=1;b=2;"},
        {"", "b", "2", ";b=2;"},             {"bb=5;", "b", "1", "bb=5;b=1;"},  {"B=1;x;B=2", "b", "9", "b=9;x;b=9;"},
        {"a=1", "b", nullptr, "a=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cKRString text(c.text);
        SetDelimitedKeyValue(text, c.key, c.value, ';');
        EXPECT_STREQ(text.CStr(), c.expected);
    }
}

}  // namespace

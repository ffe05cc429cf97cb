/*
 * Tests the value readers on their own, without a window or a running framework. Attribute lists
 * are built by hand and given to the readers for colours, pairs, rectangles, resource keys, typed
 * values and plain numbers. The scan function is tested directly with the formats of the
 * parenthesised values, and the range readers are compared with the single ones instead of with
 * fixed answers.
 */
#include "framework/text/KRVariant.h"
#include "windows/layout/KRWinScriptValues.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Builds a list with one text attribute, the shape in which a quoted or parenthesised value
// arrives.
tKRMarkupAttributeList TextAttribute(uint32_t id, const char* text) {
    tKRMarkupAttributeList list;
    cKRAutoRef<cKRVariant> value(new cKRVariant);
    value->SetString(cKRString(text));
    list.push_back({id, cKRAutoRef<cIKRVariant>(value.Get())});
    return list;
}

}  // namespace

TEST(LayoutValueForms, ParenthesisedFormsReadLikeScanfWithRangeChecks) {
    struct Case {
        const char* text;
        const char* format;
        std::vector<int32_t> numbers;
    };
    // Reading stops at the first mismatch and keeps the numbers before it. Blanks are skipped
    // before a number but not before a comma, so "(255 ,128,0)" gives only 255, and a leading
    // blank before the bracket gives nothing. Numbers beyond 32 bits also stop the scan:
    // 2147483648 is one too large for %d. With %x the full 32 bits are allowed, so ffffffff is
    // stored as -1. Text after the last number is ignored.
    const std::vector<Case> cases = {
        {"(255,128,0)", "(%d,%d,%d)", {255, 128, 0}},
        {"( 255, 128, 0)", "(%d,%d,%d)", {255, 128, 0}},
        {"(255 ,128,0)", "(%d,%d,%d)", {255}},
        {"(-1,+2,3)trailing", "(%d,%d,%d)", {-1, 2, 3}},
        {"(2147483647,-2147483648,2147483648)", "(%d,%d,%d)", {2147483647, -2147483648}},
        {"(99999999999999999999,1,1)", "(%d,%d,%d)", {}},
        {" (1,2)", "(%d,%d)", {}},
        {"(1,2,3,4)", "( %d, %d, %d, %d)", {1, 2, 3, 4}},
        {"(  1,\t2, 3,4)", "( %d, %d, %d, %d)", {1, 2, 3, 4}},
        {"{1a,0xFF}", "{%x,%x}", {0x1a, 0xff}},
        {"{ffffffff,100000000}", "{%x,%x}", {-1}},
        {"{1,2,3}", "{%x,%x,%x}", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        int32_t values[4] = {};
        const int32_t read = KRWinScriptScan(c.text, c.format, values, 4);
        // Only the first read entries are compared; the return value is the count of numbers
        // stored.
        EXPECT_EQ(std::vector<int32_t>(values, values + read), c.numbers) << c.text;
    }
}

TEST(LayoutValueForms, ColourPartsKeepTheirLowByteAndFormsNeedEveryNumber) {
    sKRWinScriptColor color;
    ASSERT_TRUE(KRWinScriptReadColor(TextAttribute(1, "(300,-1,0)"), 1, color));
    // The low byte is kept: 300 becomes 44 and -1 becomes 255.
    EXPECT_EQ(std::vector<int>({color.red, color.green, color.blue}), std::vector<int>({44, 255, 0}));
    EXPECT_FALSE(KRWinScriptReadColor(TextAttribute(1, "(1,2)"), 1, color));
    int32_t x = 0, y = 0;
    EXPECT_FALSE(KRWinScriptReadPair(TextAttribute(1, "(1)"), 1, x, y));
    cKRRect rect;
    EXPECT_FALSE(KRWinScriptReadRect(TextAttribute(1, "(1,2,3)"), 1, rect));
    // The base area takes what it can read.
    ASSERT_TRUE(KRWinScriptReadArea(TextAttribute(1, "(5,6)"), 1, rect));
    // Numbers missing from the text come out as zero, so "(5,6)" still gives a rectangle.
    EXPECT_EQ(rect, (cKRRect{5, 6, 0, 0}));
    cKRResKey key;
    // Both parts are hexadecimal with or without 0x, so 34 means 0x34. The two-part forms fill in
    // the type themselves, while the full form takes it from the text.
    ASSERT_TRUE(KRWinScriptReadImageKey(TextAttribute(1, "{0x12,34}"), 1, key));
    EXPECT_EQ(key, (cKRResKey{kKRWinScriptImageType, 0x12, 0x34}));
    ASSERT_TRUE(KRWinScriptReadStringKey(TextAttribute(1, "{a,b}"), 1, key));
    EXPECT_EQ(key, (cKRResKey{kKRWinScriptStringType, 0xa, 0xb}));
    ASSERT_TRUE(KRWinScriptReadFullImageKey(TextAttribute(1, "{1,2,3}"), 1, key));
    EXPECT_EQ(key, (cKRResKey{1, 2, 3}));
}

TEST(LayoutValueForms, TypedValues) {
    struct Case {
        const char* text;
        bool valid;
        uint32_t id;
        uint16_t type;
        const char* value;  // the text form of the converted value
    };
    // Only the first two commas separate, so "16,string,a,b" keeps "a,b" as its value. The id
    // follows the C prefixes: 0x10 is 16 and 010 is octal 8. An id of 0, one beyond 32 bits, an
    // unknown type name or an empty or absent value makes the whole text invalid.
    const std::vector<Case> cases = {
        {"0x10,uint8,7", true, 0x10, kKRVariantUint8, "7"},
        {"16,string,a,b", true, 16, kKRVariantString, "a,b"},
        {"010,sint16,-5", true, 8, kKRVariantSint16, "-5"},
        {"0x10,UINT8,7", false, 0, 0, ""},
        {"0,uint8,1", false, 0, 0, ""},
        {"0x100000000,uint32,1", false, 0, 0, ""},
        {"4294967296,uint32,1", false, 0, 0, ""},
        {"0x10,,1", false, 0, 0, ""},
        {"0x10,uint8,", false, 0, 0, ""},
        {"0x10,uint8", false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        uint32_t id = 0;
        cKRVariant value;
        ASSERT_EQ(KRWinScriptParseTypedValue(c.text, id, value), c.valid) << c.text;
        // After a refusal id and value are not looked at, so nothing is promised about them.
        if (!c.valid) continue;
        EXPECT_EQ(id, c.id) << c.text;
        EXPECT_EQ(value.GetType(), c.type) << c.text;
        cKRString text;
        value.GetAsString(text, 0, ',');
        EXPECT_EQ(text.ToStdString(), c.value) << c.text;
    }
}

// The one-walk readers of a range of ids answer what the readers of one id answer: the
// first value of the kind, texts and numbers of one id mixed, bare attributes, ids just
// outside the range.
TEST(LayoutValueForms, RangeReadersAnswerAsTheSingleReaders) {
    auto number = [](uint32_t n) { return cKRAutoRef<cIKRVariant>(new cKRVariant(n)); };
    auto text = [](const char* t) {
        cKRAutoRef<cKRVariant> value(new cKRVariant);
        value->SetString(cKRString(t));
        return cKRAutoRef<cIKRVariant>(value.Get());
    };
    constexpr uint32_t kFirst = 0x40, kCount = 6;
    // The ids run from 0x40 to 0x45; 0x3f and 0x46 lie just outside. In the third list 0x41 has
    // the number 3 and the text "a" as its first of each kind, whatever stands between them.
    const std::vector<tKRMarkupAttributeList> lists = {
        {},
        {{0x40, number(1)}, {0x41, number(0)}, {0x45, number(7)}},
        {{0x41, text("a")}, {0x41, number(3)}, {0x41, number(4)}, {0x41, text("b")}},
        {{0x3f, number(9)}, {0x46, number(9)}, {0x42, {}}, {0x42, number(5)}, {0x43, text("")}},
        {{0x44, text("x")}, {0x40, text("y")}, {0x44, number(2)}, {0x40, {}}},
    };
    for (size_t c = 0; c < lists.size(); ++c) {
        uint32_t numbers[kCount] = {};
        // Left without a start value, so FindTexts has to write every slot, null where there is no
        // text.
        const cIKRVariant* texts[kCount];
        const uint32_t read = KRWinScriptReadNumbers(lists[c], kFirst, kCount, numbers);
        KRWinScriptFindTexts(lists[c], kFirst, kCount, texts);
        for (uint32_t i = 0; i < kCount; ++i) {
            uint32_t single = 0;
            const bool found = KRWinScriptReadNumber(lists[c], kFirst + i, single);
            // Bit i of read stands for id kFirst + i. The second list has numbers at 0x40, 0x41
            // and 0x45, which gives bits 0, 1 and 5, or 0x23; the number 0 at 0x41 counts as
            // found.
            EXPECT_EQ((read >> i & 1) != 0, found) << c << " " << i;
            if (found) {
                EXPECT_EQ(numbers[i], single) << c << " " << i;
            }
            // This compares pointers, so both readers must pick the very same variant, not just an
            // equal text.
            EXPECT_EQ(texts[i], KRWinScriptFindText(lists[c], kFirst + i)) << c << " " << i;
        }
    }
}

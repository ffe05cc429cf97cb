/*
 * Exercises the string class through construction, comparison, search, formatting, editing,
 * splitting and reference counting. Small operations are chained on one object, so many
 * expectations depend on the text left by the line before. Three rules recur: length decides where
 * text ends, so zero bytes are ordinary content; the text stays terminated for CStr; and case
 * folding touches ASCII letters alone. Several cases pass a string's own text back to it, which
 * requires the source to be read correctly while the buffer changes.
 */
#include "framework/text/KRString.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <stdexcept>
#include <string>

namespace {

TEST(KRString, NullAndEmptyAssignmentsGiveValidEmptyText) {
    cKRString text("abc");
    text.AssignCString(nullptr);
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_STREQ(text.CStr(), "");
    text = "abc";
    // A null source makes the text empty whatever length comes with it; the 5 must not lead to a
    // read.
    text.AssignChars(nullptr, 5);
    EXPECT_EQ(text.Length(), 0u);

    cKRString empty;
    ASSERT_NE(empty.CStr(), nullptr);
    EXPECT_STREQ(empty.CStr(), "");
    EXPECT_EQ(empty.Data(), empty.CStr());
}

TEST(KRString, ZeroBytesSurviveLengthBasedCopies) {
    const char bytes[] = {'a', 0, 'b'};
    cKRString text(bytes, 3);
    // The cast picks the constructor that takes the interface, which has to copy by length: a copy
    // through CStr would stop after 'a'.
    cKRString copy(static_cast<const cIKRString&>(text));
    EXPECT_EQ(copy.Length(), 3u);
    EXPECT_EQ(copy.View(), std::string_view(bytes, 3));
    EXPECT_EQ(copy.CStr()[3], 0);
    cKRString other;
    other.Copy(text);
    EXPECT_TRUE(other == text);
    // Growing from 3 to 5 fills the new places with zero bytes, which count as text.
    text.Resize(5);
    EXPECT_EQ(text.View(), std::string_view("a\0b\0\0", 5));
}

// One row per pair of texts. The sign is stored instead of the raw result because the size of a
// difference varies with the texts.
struct CompareCase {
    const char* left;
    const char* right;
    bool caseSensitive;
    int expectedSign;
    bool expectedEqual;
};

TEST(KRString, CompareAndEqualityTable) {
    const CompareCase cases[] = {
        {"Abc", "aBC", false, 0, true},
        {"Abc", "aBC", true, -1, false},
        {"abc", "abcd", true, -1, false},
        {"abcd", "abc", false, 1, false},
        {"abc", "abd", true, -1, false},
        {"\xC3\xA9", "\xC3\x89", false, 1, false},  // accented letters do not fold
        {"", "", true, 0, true},
        {"b", "A", false, 1, false},
        {"[", "a", false, -1, false},  // '[' sorts before 'a' once 'A' folds down
    };
    for (const CompareCase& c : cases) {
        cKRString left(c.left);
        int32_t result = left.CompareCString(c.right, c.caseSensitive);
        int sign = (result > 0) - (result < 0);
        EXPECT_EQ(sign, c.expectedSign) << c.left << " vs " << c.right;
        EXPECT_EQ(left.IsEqualCString(c.right, c.caseSensitive), c.expectedEqual) << c.left << " vs " << c.right;
        EXPECT_EQ(left.IsEqual(cKRString(c.right), c.caseSensitive), c.expectedEqual);
        // Both overloads must give the same number, not merely the same sign.
        EXPECT_EQ(left.CompareString(cKRString(c.right), c.caseSensitive), result);
    }
    // When one text is a prefix of the other the result is the difference in length: 3 - 4 = -1
    // here and 6 - 3 = 3 below.
    EXPECT_EQ(cKRString("abc").CompareCString("abcd"), -1);
    EXPECT_EQ(cKRString("abcdef").CompareCString("abc"), 3);
    EXPECT_TRUE(cKRString("abc").IsEqualChars("abcdef", 3, true));
    // npos as the count means up to the terminator, so all six characters take part and the texts
    // differ. With 3 above, only "abc" was compared.
    EXPECT_FALSE(cKRString("abc").IsEqualChars("abcdef", cIKRString::npos, true));
}

TEST(KRString, EqualityAndComparisonSeeEveryByte) {
    // Texts that agree up to a shared zero byte and differ after it.
    const std::string_view pairs[][2] = {
        {std::string_view("a\0b", 3), std::string_view("a\0c", 3)},
        {std::string_view("\0x", 2), std::string_view("\0y", 2)},
        {std::string_view("A\0b", 3), std::string_view("a\0c", 3)},
    };
    for (const auto& pair : pairs) {
        const cKRString left(pair[0]), right(pair[1]);
        const bool same = left == right;
        EXPECT_FALSE(same);
        EXPECT_EQ(left.IsEqualString(right), same);
        EXPECT_EQ(left.IsEqualChars(right.Data(), right.Length()), same);
        EXPECT_NE(left.CompareString(right), 0);
        // Without case the third pair agrees on 'A' and 'a' and on the zero byte, so 'b' before
        // 'c' decides.
        EXPECT_LT(left.CompareChars(right.Data(), right.Length(), false), 0);
    }
    EXPECT_TRUE(cKRString(std::string_view("A\0b", 3)).IsEqualChars("a\0B", 3, false));
}

TEST(KRString, TextsTooLongForSignedPositionsAreRefused) {
    // Search results are signed 32-bit: a text past 2 GiB would answer negative positions.
    cKRString text("abc");
    // 0x80000000 is one more than the largest int32_t. The refusal has to come before any change,
    // as the next line checks that the old text is still there.
    EXPECT_THROW(text.Resize(0x80000000u), std::length_error);
    EXPECT_EQ(text.View(), "abc");
    // The length must be checked before the source is read, since the literal is just two bytes
    // long.
    EXPECT_THROW(cKRString("x", 0x80000000u), std::length_error);
}

// One row serves both directions: start is the first position tried going forward and the last
// position a match may begin at going backward.
struct FindCase {
    const char* text;
    const char* needle;
    uint32_t start;
    bool caseSensitive;
    int32_t forward;
    int32_t backward;
};

TEST(KRString, FindTable) {
    // In "abcabc" from 2, "bc" is found at 4 forward and at 1 backward. An empty needle matches at
    // start itself; from npos the forward search fails while the backward one answers the length,
    // 6.
    const FindCase cases[] = {
        {"abc", "", 0, true, 0, 0},
        {"abc", "c", 3, true, -1, 2},
        {"abcabc", "bc", 0, true, 1, -1},
        {"abcabc", "bc", 2, true, 4, 1},
        {"abcabc", "BC", 2, false, 4, 1},
        {"abcabc", "BC", 0, true, -1, -1},
        {"abc", "abcd", 0, true, -1, -1},
        {"abcabc", "abc", cIKRString::npos, true, -1, 3},
        {"abcabc", "", cIKRString::npos, true, -1, 6},
        {"abcabc", "", 2, true, 2, 2},
        {"xAbC", "abc", 0, false, 1, -1},
    };
    for (const FindCase& c : cases) {
        cKRString text(c.text);
        EXPECT_EQ(text.FindCString(c.needle, c.start, c.caseSensitive), c.forward) << c.text << " / " << c.needle;
        EXPECT_EQ(text.RFindCString(c.needle, c.start, c.caseSensitive), c.backward) << c.text << " / " << c.needle;
        EXPECT_EQ(text.FindString(cKRString(c.needle), c.start, c.caseSensitive), c.forward);
        EXPECT_STREQ(text.CStr(), c.text);  // searches without case leave the text alone
    }
}

TEST(KRString, SprintfPathsByOutputLength) {
    cKRString text("old");
    text.Sprintf("%d-%s-%.2f", 42, "x", 1.5);
    EXPECT_STREQ(text.CStr(), "42-x-1.50");

    // Exactly 256 characters take the exact-size path.
    std::string expected256(250, 'a');
    expected256 += "123456";
    // 250 letters and 6 digits make 256 characters, or 257 bytes with the terminator.
    text.Sprintf("%s%d", std::string(250, 'a').c_str(), 123456);
    EXPECT_EQ(text.Length(), 256u);
    EXPECT_EQ(text.View(), expected256);

    std::string big(10000, 'z');
    text.Sprintf("[%s|%s]", big.c_str(), big.c_str());
    // Two runs of 10000 and the three characters "[", "|" and "]".
    EXPECT_EQ(text.Length(), 20003u);
    EXPECT_EQ(text.View(), "[" + big + "|" + big + "]");

    // The string's own text as an argument, short and long.
    text = "abc";
    // The arguments point into the buffer being replaced, so the old text must stay readable until
    // formatting is complete.
    text.Sprintf("%s-%s", text.CStr(), text.CStr());
    EXPECT_STREQ(text.CStr(), "abc-abc");
    text.Sprintf("%s|%s", big.c_str(), text.CStr());
    EXPECT_EQ(text.View(), big + "|abc-abc");
    std::string before = text.ToStdString();
    // The text is 10008 characters long by now, so the doubled result needs more room while both
    // arguments still point at the old text.
    text.Sprintf("%s%s", text.CStr(), text.CStr());
    EXPECT_EQ(text.View(), before + before);

    text.Sprintf("%s", "");
    EXPECT_EQ(text.Length(), 0u);
    // -9000000000 does not fit in 32 bits and 4000000000 does not fit in a signed int, so a wrong
    // argument width would show.
    text.Sprintf("%lld %u %x", static_cast<long long>(-9000000000LL), 4000000000u, 0xbeefu);
    EXPECT_STREQ(text.CStr(), "-9000000000 4000000000 beef");
}

TEST(KRString, SprintfEncodingErrorLeavesEmptyString) {
    // The formatter reports an encoding error with a negative result; no buffer size helps.
    const wchar_t bad[] = {static_cast<wchar_t>(0xD800), 0};
    cKRString text("previous");
    text.Sprintf("abc%ls", bad);
    // Neither the old text nor the "abc" formatted ahead of the bad character remains.
    EXPECT_EQ(text.Length(), 0u);
}

TEST(KRString, EditingOperations) {
    cKRString text("d");
    // Each call returns the string, so edits chain: "d" becomes "hed", then "hello world", then
    // gains "!!".
    text.InsertChars(0, "he", 2).Insert(2, cKRString("llo worl")).AppendChars("!!", 2);
    EXPECT_STREQ(text.CStr(), "hello world!!");
    text.Erase(11);
    EXPECT_STREQ(text.CStr(), "hello world");
    text.ReplaceChars(0, "J", 1);
    EXPECT_STREQ(text.CStr(), "Jello world");
    // Replacing overwrites from the position and may lengthen the text. The count of 100 is cut to
    // the 13 characters the source has, so 6 + 13 = 19 remain.
    text.ReplaceChars(6, "there, friend", 100);
    EXPECT_STREQ(text.CStr(), "Jello there, friend");
    // Two characters replace two, "Je" by "Hi"; the rest is not moved. The next line then erases
    // "llo".
    text.ReplaceString(0, cKRString("Hi"));
    EXPECT_STREQ(text.CStr(), "Hillo there, friend");
    text.Erase(2, 3).AppendString(cKRString("."));
    EXPECT_STREQ(text.CStr(), "Hi there, friend.");

    // Sources inside the string's own text.
    text = "abc";
    // Making room at 1 shifts part of the source. The result must be 'a', the old "abc", then
    // "bc", as if the source had been copied first.
    text.InsertChars(1, text.Data(), text.Length());
    EXPECT_STREQ(text.CStr(), "aabcbc");
    text.AssignChars(text.Data() + 2, 2);
    EXPECT_STREQ(text.CStr(), "bc");
    text += text.CStr();
    EXPECT_STREQ(text.CStr(), "bcbc");

    // The text is "bcbc", so 4 is the last valid position and 5 throws. Position 4 itself is
    // allowed, as the calls with Erase(4) and the constructor at 4 show.
    EXPECT_THROW(text.Insert(5, cKRString("x")), std::out_of_range);
    EXPECT_THROW(text.InsertChars(5, "x", 1), std::out_of_range);
    EXPECT_THROW(text.ReplaceChars(5, "x", 1), std::out_of_range);
    EXPECT_THROW(text.Erase(5), std::out_of_range);
    EXPECT_THROW(cKRString(text, 5), std::out_of_range);
    EXPECT_NO_THROW(text.Erase(4));
    EXPECT_EQ(cKRString(text, 1, 2).View(), "cb");
    EXPECT_EQ(cKRString(text, 1).View(), "cbc");
    EXPECT_EQ(cKRString(text, 4).Length(), 0u);
}

// A string made without a buffer is an ordinary empty string to every operation, each of
// which gives it a buffer when it needs one.
TEST(KRString, WithoutBufferActsAsAnEmptyString) {
    // Each row makes one edit the first operation on a string without a buffer. The lambdas
    // capture nothing, so they convert to plain function pointers.
    const struct {
        const char* what;
        void (*edit)(cKRString&);
        const char* expected;
    } cases[] = {
        {"nothing", [](cKRString&) {}, ""},
        {"empty text", [](cKRString& s) { s.AssignCString(""); }, ""},
        {"short text", [](cKRString& s) { s.AssignCString("abc"); }, "abc"},
        {"text past a new string's room", [](cKRString& s) { s = "Window 1234 & co!"; }, "Window 1234 & co!"},
        {"append", [](cKRString& s) { s.AppendChars("xy", 2); }, "xy"},
        {"insert", [](cKRString& s) { s.InsertChars(0, "z", 1); }, "z"},
        {"resize", [](cKRString& s) { s.Resize(2); }, ""},  // two zero bytes
        {"sprintf", [](cKRString& s) { s.Sprintf("%d", 42); }, "42"},
        {"trim and erase", [](cKRString& s) { s.Trim(); s.Erase(0); }, ""},
        {"reserve", [](cKRString& s) { s.Reserve(40); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        cKRString text = cKRString::WithoutBuffer();
        EXPECT_STREQ(text.CStr(), "");
        EXPECT_TRUE(text.IsEmpty());
        c.edit(text);
        EXPECT_STREQ(text.CStr(), c.expected);
        // Copying must work too when the edit left the string without a buffer, as "nothing" may.
        const cKRString copy(text);
        EXPECT_EQ(copy.View(), text.View());
        text.AppendChars("!", 1);
        // The view's last byte is checked because the resize row holds two zero bytes before the
        // '!', where CStr would appear empty.
        EXPECT_EQ(text.View().back(), '!');
    }
}

TEST(KRString, SubstringsAndAffixes) {
    cKRString text("abcdef");
    EXPECT_EQ(text.Substring(2, 3).View(), "cde");
    // A count past the end is cut to what is left, and a start equal to the length gives an empty
    // string instead of throwing.
    EXPECT_EQ(text.Substring(4, 10).View(), "ef");
    EXPECT_EQ(text.Substring(6, 1).Length(), 0u);
    EXPECT_EQ(text.Left(2).View(), "ab");
    EXPECT_EQ(text.Left(10).View(), "abcdef");
    EXPECT_EQ(text.Right(2).View(), "ef");
    EXPECT_EQ(text.Right(10).View(), "abcdef");
    EXPECT_TRUE(text.StartsWith("abc", 3));
    // An affix of length zero matches whatever the pointer's text says; one longer than the string
    // fails.
    EXPECT_TRUE(text.StartsWith("zzz", 0));
    EXPECT_FALSE(text.StartsWith("abcdefg", 7));
    EXPECT_TRUE(text.EndsWith("def", 3));
    EXPECT_FALSE(text.EndsWith("DEF", 3));
    EXPECT_TRUE(text.EndsWith("", 0));
}

TEST(KRString, CaseFoldingAndTrimming) {
    cKRString text("MiXeD \xC3\x89t\xC3\xA9");
    text.MakeLower();
    // Bytes of 0x80 and above must pass unchanged, since folding them singly would damage UTF-8
    // sequences.
    EXPECT_STREQ(text.CStr(), "mixed \xC3\x89t\xC3\xA9");
    text.MakeUpper();
    EXPECT_STREQ(text.CStr(), "MIXED \xC3\x89T\xC3\xA9");

    cKRString blank(" \tx \t");
    blank.Trim();
    EXPECT_STREQ(blank.CStr(), "x");
    cKRString line("\nx\n");
    line.Trim();
    // Trim removes blanks and tabs; line breaks stay.
    EXPECT_STREQ(line.CStr(), "\nx\n");
    cKRString all(" \t ");
    all.Trim();
    EXPECT_EQ(all.Length(), 0u);
}

TEST(KRString, TokenisingAndSplitting) {
    cKRString text(",,a,,b");
    cKRString token;
    ASSERT_TRUE(text.NextToken(',', token));
    EXPECT_STREQ(token.CStr(), "a");
    // The separators after the token are taken along with it, so the rest starts at the next token
    // and "a,,," leaves nothing behind.
    EXPECT_STREQ(text.CStr(), "b");
    ASSERT_TRUE(text.NextToken(',', token));
    EXPECT_STREQ(token.CStr(), "b");
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_FALSE(text.NextToken(',', token));

    cKRString trailing("a,,,");
    ASSERT_TRUE(trailing.NextToken(',', token));
    EXPECT_STREQ(token.CStr(), "a");
    EXPECT_EQ(trailing.Length(), 0u);

    cKRString key("key");
    cKRString head("stale");
    // Without a separator the whole text moves to head and the source ends up empty, so the last
    // piece is delivered even though the result is false.
    EXPECT_FALSE(key.SplitAtChar('=', head));
    EXPECT_STREQ(head.CStr(), "key");
    EXPECT_EQ(key.Length(), 0u);
    cKRString pair("name=value=x");
    EXPECT_TRUE(pair.SplitAtChar('=', head));
    EXPECT_STREQ(head.CStr(), "name");
    EXPECT_STREQ(pair.CStr(), "value=x");

    cKRString path("one::two::three");
    EXPECT_STREQ(path.SplitAtSubstring("::").CStr(), "one");
    EXPECT_STREQ(path.CStr(), "two::three");
    // A missing substring gives an empty result and leaves the text alone, unlike SplitAtChar. An
    // empty or null separator returns the whole text, also without removing it.
    EXPECT_EQ(path.SplitAtSubstring("//").Length(), 0u);
    EXPECT_STREQ(path.CStr(), "two::three");
    EXPECT_STREQ(path.SplitAtSubstring("").CStr(), "two::three");
    EXPECT_STREQ(path.SplitAtSubstring(nullptr).CStr(), "two::three");
    EXPECT_STREQ(path.CStr(), "two::three");
}

TEST(KRString, ReferenceCountingFreesHeapStrings) {
    // Released without ever being referenced: freed (ASan reports a leak otherwise).
    cKRString* fresh = new cKRString("x");
    // A new string starts at count zero, so one Release without an AddRef has to free it rather
    // than count below zero.
    EXPECT_EQ(fresh->Release(), 0u);

    cKRString* shared = new cKRString("y");
    cIKRString* view = nullptr;
    // A successful query adds a reference: 0 becomes 1 here and AddRef makes it 2. The failed
    // query further down adds none.
    ASSERT_TRUE(shared->QueryInterface(cIKRString::kIID, reinterpret_cast<void**>(&view)));
    EXPECT_EQ(view, shared);
    EXPECT_EQ(shared->AddRef(), 2u);
    EXPECT_EQ(shared->Release(), 1u);
    void* other = nullptr;
    EXPECT_FALSE(shared->QueryInterface(0x12345678, &other));
    EXPECT_TRUE(shared->QueryInterface(cIKRUnknown::kIID, &other));
    EXPECT_EQ(shared->Release(), 1u);
    EXPECT_EQ(shared->Release(), 0u);
}

TEST(KRString, MovesCopiesAndConversions) {
    cKRString source("moved text");
    cKRString target(std::move(source));
    EXPECT_STREQ(target.CStr(), "moved text");
    EXPECT_STREQ(source.CStr(), "");  // NOLINT: a moved-from string stays usable
    // The moved-from string must be able to take new text, whatever became of its buffer.
    source += "again";
    EXPECT_STREQ(source.CStr(), "again");
    source = std::move(target);
    EXPECT_STREQ(source.CStr(), "moved text");

    std::string standard = KRToStdString(source);
    EXPECT_EQ(standard, "moved text");
    EXPECT_TRUE(KRFromStdString(std::string_view("a\0b", 3)) == cKRString("a\0b", 3));
    EXPECT_TRUE(cKRString("a") != cKRString("b"));
    EXPECT_TRUE(cKRString("a") == "a");

    std::map<cKRString, int> sorted{{cKRString("b"), 2}, {cKRString("a"), 1}};
    EXPECT_EQ(sorted.begin()->second, 1);
}

TEST(KRString, WidenAndNarrow) {
    cKRString latin("A\xE9");
    std::u16string wide;
    KRWidenString(latin, wide);
    EXPECT_EQ(wide, std::u16string(u"A\u00E9"));
    cKRString narrow;
    KRNarrowString(u"Az\u00E9\u20AC\u007F", narrow);
    // Units above 0x7F become '?', even U+00E9 which would fit in a byte. Widening maps that byte
    // to the same value, so the way back loses it.
    EXPECT_STREQ(narrow.CStr(), "Az??\x7F");
}

}  // namespace

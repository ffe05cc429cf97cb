/*
 * Pins down with literal examples where text may be cut, for a line break or between clusters.
 * Thai cells and word lengths are counted in UTF-16 units, while the last test steps over clusters
 * in both directions and shows that lengths there follow the encoding.
 */
#include "framework/text/KRLineBreak.h"
#include "framework/text/KRTextEncoding.h"

#include <gtest/gtest.h>

#include <string>

TEST(LineBreak, ThaiCells) {
    // The marks U+0E34 and U+0E48 join the consonant U+0E01 in one cell. A second consonant starts
    // a new cell, so the third case gives 1.
    const std::u16string cases[] = {u"\u0E01\u0E34\u0E48", u"\u0E01\u0E33", u"\u0E01\u0E01", u"\u0E01\u0E34\u0E48\u0E33"};
    const uint32_t expected[] = {3, 2, 1, 4};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(KRThaiClusterLength(cases[i].data(), uint32_t(cases[i].size())), expected[i]) << i;
    EXPECT_EQ(KRThaiClusterLength(u"", 0), 0u);
    EXPECT_EQ(KRThaiPairRule(0x0E48, 0x0E01, 0x0E33), 2);
    EXPECT_EQ(KRThaiPairRule(0x0E48, 0x0E01, 0x0E01), 3);
    EXPECT_EQ(KRThaiPairRule(0x0E48, 0x0E34, 0), 2);
    EXPECT_EQ(KRThaiPairRule(0x0E33, 0x0E40, 0), 0);
    EXPECT_EQ(KRThaiPairRule(0x0E38, 0x0E01, 0), 5);
    EXPECT_EQ(KRThaiPairRule(u'a', 0, 0), 4);
    EXPECT_EQ(KRThaiClass(0x0E24), 5);
    EXPECT_EQ(KRThaiClass(0x0E5B), 17);
    EXPECT_EQ(KRThaiClass(u'a'), 0);
}

TEST(LineBreak, WordLengths) {
    // The length runs up to the first place where a line may break. A space counts with the word
    // before it, so "ab cd" gives 3, but a newline is left out.
    const std::pair<std::u16string, uint32_t> cases[] = {
        {u"ab cd", 3},          // a break space before a non-space
        {u"\u4E00\u4E01", 1},   // between ideographs
        {u"\u4E00\u3002", 2},   // U+3002 may not begin a line
        {u"ab\ncd", 2},         // before a line break
        {u"a\nb", 1},
        {u"(a b", 3},           // "(" may not end a line, so "(a" stays together
        {u"\u0E46ab", 1},       // after the Thai repetition mark
        {u"", 0},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(KRWordLength(text.data(), uint32_t(text.size())), expected) << std::string(text.begin(), text.end());
}

TEST(LineBreak, CharacterSets) {
    EXPECT_TRUE(KRIsBreakSpace(0x0009));
    EXPECT_FALSE(KRIsBreakSpace(0x000A));
    EXPECT_TRUE(KRIsBreakSpace(u'-'));
    EXPECT_FALSE(KRCanStartLine(u'!'));
    EXPECT_FALSE(KRCanStartLine(0xD3F0));
    EXPECT_TRUE(KRCanStartLine(u'a'));
    EXPECT_FALSE(KRCanEndLine(0x00A5));
    EXPECT_TRUE(KRCanEndLine(u')'));
    EXPECT_TRUE(KRIsHangulChar(0xAC00));
    EXPECT_TRUE(KRIsCJKChar(0xAC00));  // Hangul lies in the CJK range but is not ideographic
    EXPECT_TRUE(KRIsThaiMark(0x0E31));
    EXPECT_FALSE(KRIsThaiMark(0x0E32));
}

TEST(LineBreak, ClustersInUTF8AndUTF16) {
    const std::string utf8 = "\xE0\xB8\x81\xE0\xB8\xB4\xE0\xB9\x88x";  // U+0E01 U+0E34 U+0E48 'x'
    EXPECT_EQ(KRNextClusterLength(utf8.data(), uint32_t(utf8.size()), kKREncodingUTF8), 9u);
    // The backward call takes a pointer to the end of the preceding text and that text's length.
    // Three characters of three bytes each give 9 here, and the same cluster gives 3 in UTF-16.
    EXPECT_EQ(KRPrevClusterLength(utf8.data() + 9, 9, kKREncodingUTF8), 9u);
    EXPECT_EQ(KRPrevClusterLength(utf8.data() + 10, 10, kKREncodingUTF8), 1u);
    EXPECT_EQ(KRNextClusterLength("\xC3\xA9", 2, kKREncodingUTF8), 2u);
    const std::u16string utf16 = u"\u0E01\u0E34\u0E48x";
    EXPECT_EQ(KRNextClusterLength(utf16.data(), 4, kKREncodingUTF16), 3u);
    EXPECT_EQ(KRPrevClusterLength(utf16.data() + 3, 3, kKREncodingUTF16), 3u);
    EXPECT_EQ(KRNextClusterLength(utf16.data(), 0, kKREncodingUTF16), 0u);
}

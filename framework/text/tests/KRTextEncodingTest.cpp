/*
 * Checks conversions between UTF-8, UTF-16 and code pages, the string wrappers around them, and
 * the helpers that measure or decode one character. The converters return how much of the source
 * was consumed and use the length argument both ways: room on entry, amount written on return.
 * That is why the tests reset length before each call. UTF-8 handling here is wider than the
 * standard: surrogates and five- and six-byte forms are accepted, while overlong forms are
 * refused.
 */
#include "framework/text/KRTextEncoding.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// Takes integers so that bytes above 0x7F need no cast and a following letter cannot join a hex
// escape: in a literal, \xAC followed by b would be read as one escape.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += static_cast<char>(v);
    return bytes;
}

// capacity counts UTF-16 units while expectedConsumed counts UTF-8 bytes.
struct DecodeCase {
    std::string utf8;
    uint32_t capacity;
    uint32_t expectedConsumed;
    std::u16string expectedUnits;
};

TEST(KRTextEncoding, UTF8ToUTF16Table) {
    // Decoding stops before the first bad or incomplete sequence and keeps what came earlier, so
    // the consumed count tells a caller where to go on. A code point gives one unit and not a
    // pair: 0x1F600 is cut to 0xF600.
    const DecodeCase cases[] = {
        {Bytes({0xC3, 0xA9}), 8, 2, u"\u00E9"},
        {Bytes({0xE0, 0x80, 0x80}), 8, 0, u""},                   // overlong: stops at once
        {Bytes({0xF0, 0x9F, 0x98, 0x80}), 8, 4, u"\uF600"},       // low 16 bits of U+1F600
        {Bytes({'a', 0xE2, 0x82, 0xAC, 'b'}), 8, 5, u"a\u20ACb"},
        {Bytes({'a', 0xE2, 0x82}), 8, 1, u"a"},                   // incomplete at the end
        {Bytes({'a', 0xC0, 0x80, 'b'}), 8, 1, u"a"},              // invalid lead
        {Bytes({0xC3, 0xA9, 0xC3, 0xA9}), 1, 2, u"\u00E9"},       // room for one unit
        {Bytes({0xED, 0xA0, 0x80}), 8, 3, u"\xD800"},             // surrogate code points pass
        {Bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), 8, 5, std::u16string(1, 0)},  // 5-byte form: 0x200000 keeps 0
    };
    for (const DecodeCase& c : cases) {
        // One unit more than the stated room, filled with '#', so a write past the capacity shows.
        std::vector<char16_t> out(c.capacity + 1, u'#');
        uint32_t length = c.capacity;
        uint32_t consumed = KRConvertText(c.utf8.data(), static_cast<uint32_t>(c.utf8.size()), kKREncodingUTF8,
                                          out.data(), length, kKREncodingUTF16);
        EXPECT_EQ(consumed, c.expectedConsumed);
        ASSERT_EQ(length, c.expectedUnits.size());
        // Built from the length because a decoded unit may be zero, as in the five-byte row.
        EXPECT_EQ(std::u16string(out.data(), length), c.expectedUnits);
        EXPECT_EQ(out[c.capacity], u'#');  // never past the capacity
    }
}

TEST(KRTextEncoding, UTF16ToEightBit) {
    const char16_t euro[] = {0x20AC, 'x'};
    char out[8] = {};
    uint32_t length = 8;
    EXPECT_EQ(KRConvertText(euro, 2, kKREncodingUTF16, out, length, kKREncodingUTF8), 2u);
    EXPECT_EQ(std::string(out, length), Bytes({0xE2, 0x82, 0xAC, 'x'}));

    length = 8;
    EXPECT_EQ(KRConvertText(euro, 1, kKREncodingUTF16, out, length, kKREncodingASCII), 1u);
    EXPECT_EQ(length, 1u);
    // Narrowing to ASCII keeps the low byte: 0x20AC becomes 0xAC, with no substitute character.
    EXPECT_EQ(static_cast<unsigned char>(out[0]), 0xAC);

    length = 2;  // no room for the 3 bytes of the euro sign
    // A character is written whole or not at all, and conversion stops there: 'x' would fit but is
    // not tried.
    EXPECT_EQ(KRConvertText(euro, 2, kKREncodingUTF16, out, length, kKREncodingUTF8), 0u);
    EXPECT_EQ(length, 0u);

    // Each unit alone: a surrogate pair becomes two 3-byte forms.
    const char16_t pair[] = {0xD83D, 0xDE00};
    length = 8;
    EXPECT_EQ(KRConvertText(pair, 2, kKREncodingUTF16, out, length, kKREncodingUTF8), 2u);
    EXPECT_EQ(std::string(out, length), Bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}));
}

TEST(KRTextEncoding, CodePageConversions) {
    // Plain ASCII from the ANSI code page is copied byte for byte.
    char out[16] = {};
    uint32_t length = 16;
    EXPECT_EQ(KRConvertText("plain", 5, kKREncodingAnsi, out, length, kKREncodingUTF8), 5u);
    EXPECT_EQ(std::string(out, length), "plain");

    // 1252's 0xE9 goes through UTF-16 to C3 A9; 0x80 is the euro sign.
    std::string latin = Bytes({0xE9, 0x80});
    length = 16;
    EXPECT_EQ(KRConvertText(latin.data(), 2, 1252, out, length, kKREncodingUTF8), 2u);
    EXPECT_EQ(std::string(out, length), Bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC}));

    // And back; a character 1252 lacks becomes a blank.
    std::string utf8 = Bytes({0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xE4, 0xB8, 0x80});
    length = 16;
    // All 8 source bytes count as consumed even though the last three turned into the blank.
    EXPECT_EQ(KRConvertText(utf8.data(), 8, kKREncodingUTF8, out, length, kKREncodingAnsi), 8u);
    EXPECT_EQ(std::string(out, length), Bytes({0xE9, 0x80, ' '}));

    // Code page to code page is not supported.
    length = 16;
    EXPECT_EQ(KRConvertText(latin.data(), 2, 1252, out, length, 932), 0u);
    EXPECT_EQ(length, 0u);

    // A double-byte code page through iconv: Shift-JIS "日本" and back.
    std::string sjis = Bytes({0x93, 0xFA, 0x96, 0x7B});
    length = 16;
    ASSERT_EQ(KRConvertText(sjis.data(), 4, 932, out, length, kKREncodingUTF8), 4u);
    EXPECT_EQ(std::string(out, length), "\xE6\x97\xA5\xE6\x9C\xAC");
    cKRString back;
    EXPECT_TRUE(KRConvertStringFromUTF8(cKRString("\xE6\x97\xA5\xE6\x9C\xAC"), back, 932));
    EXPECT_EQ(back.View(), sjis);

    // Too little room for the whole result: nothing.
    length = 2;
    // The result would need 2 + 3 = 5 bytes. Conversions from a code page are all or nothing,
    // unlike the UTF-8 decoding above, which keeps what fits.
    EXPECT_EQ(KRConvertText(latin.data(), 2, 1252, out, length, kKREncodingUTF8), 0u);
    EXPECT_EQ(length, 0u);

    // The same buffer as source and destination is refused for real conversions.
    char16_t units[4] = {'a', 0xE9, 0, 0};
    length = 4;
    EXPECT_EQ(KRConvertText(units, 2, kKREncodingUTF16, units, length, kKREncodingUTF8), 0u);
    // This refusal leaves length as it was; the failures above set it to zero.
    EXPECT_EQ(length, 4u);
}

TEST(KRTextEncoding, StringWrappers) {
    cKRString utf8;
    std::string latin = Bytes({'a', 0xE9});
    // The result counts source bytes, 2, and not the 3 bytes now in the string.
    EXPECT_EQ(KRConvertBufferToUTF8String(latin.data(), 2, kKREncodingAnsi, utf8), 2u);
    EXPECT_EQ(utf8.View(), Bytes({'a', 0xC3, 0xA9}));

    cKRString ansi;
    EXPECT_TRUE(KRConvertStringFromUTF8(utf8, ansi, kKREncodingAnsi));
    EXPECT_EQ(ansi.View(), latin);
    cKRString roundTrip;
    EXPECT_TRUE(KRConvertStringToUTF8(ansi, kKREncodingAnsi, roundTrip));
    EXPECT_TRUE(roundTrip == utf8);
    // Source and target are the same object, so the input must be read before it is replaced. The
    // text is already UTF-8 but is taken as 1252: C3 becomes C3 83 and A9 becomes C2 A9.
    EXPECT_TRUE(KRConvertStringToUTF8(roundTrip, kKREncodingAnsi, roundTrip));  // in place
    EXPECT_EQ(roundTrip.View(), Bytes({'a', 0xC3, 0x83, 0xC2, 0xA9}));

    // The string wrappers work on byte text, so UTF-16 is refused in both directions.
    EXPECT_FALSE(KRConvertStringToUTF8(utf8, kKREncodingUTF16, roundTrip));
    EXPECT_FALSE(KRConvertStringFromUTF8(utf8, roundTrip, kKREncodingUTF16));

    cKRString broken(Bytes({'o', 'k', 0xC3}).c_str());
    cKRString target;
    // Stopping early counts as failure here: "ok" converts, but the lone lead byte at the end is
    // left over.
    EXPECT_FALSE(KRConvertStringFromUTF8(broken, target, kKREncodingAnsi));

    char16_t wide[4];
    uint32_t length = 4;
    EXPECT_EQ(KRConvertStringToBuffer(utf8, wide, length, kKREncodingUTF16), 3u);
    EXPECT_EQ(std::u16string(wide, length), u"a\u00E9");
    char narrow[2];
    length = 2;
    // With the same encoding on both sides bytes are copied up to the room: 2 of 3, which ends
    // inside the two-byte character.
    EXPECT_EQ(KRConvertStringToBuffer(utf8, narrow, length, kKREncodingUTF8), 2u);

    EXPECT_EQ(KRUTF8ToUTF16("h\xC3\xA9llo"), u"h\u00E9llo");
    EXPECT_EQ(KRUTF16ToUTF8(u"h\u00E9llo").View(), "h\xC3\xA9llo");
    // A long text with a three-byte character at its very end shows that neither the size estimate
    // nor the tail is lost.
    std::string longText(5000, 'x');
    longText += "\xE2\x82\xAC";
    EXPECT_EQ(KRUTF16ToUTF8(KRUTF8ToUTF16(longText)).View(), longText);
}

TEST(KRTextEncoding, ValidationAndByteClasses) {
    EXPECT_TRUE(KRValidateUTF8("\xED\xA0\x80", 3));
    EXPECT_FALSE(KRValidateUTF8("\xC0\x80", 2));
    EXPECT_FALSE(KRValidateUTF8("\xE2\x82", 2));
    EXPECT_FALSE(KRValidateUTF8("\xFE", 1));
    EXPECT_TRUE(KRValidateUTF8("", 0));
    // FC 84 starts the smallest value that needs six bytes, 0x4000000. FC 83 would fit in five and
    // is therefore overlong.
    EXPECT_TRUE(KRValidateUTF8("\xFC\x84\x80\x80\x80\x80", 6));
    EXPECT_FALSE(KRValidateUTF8("\xFC\x83\x80\x80\x80\x80", 6));

    EXPECT_TRUE(KRIsDBCSLeadByte(0x81, 932));
    EXPECT_FALSE(KRIsDBCSLeadByte(0xA0, 932));
    EXPECT_TRUE(KRIsDBCSLeadByte(0xFE, 950));
    EXPECT_FALSE(KRIsDBCSLeadByte(0xAF, 949));
    EXPECT_FALSE(KRIsDBCSLeadByte(0x81, 1252));

    // Pairs of lead byte and expected trail count, taken at the edges of the ranges. C1 gives 0
    // since it could begin nothing but overlong forms.
    const uint32_t expectedTrail[][2] = {{0x41, 0}, {0x80, 0}, {0xC1, 0}, {0xC2, 1}, {0xEF, 2},
                                         {0xF7, 3}, {0xFB, 4}, {0xFD, 5}, {0xFE, 0}};
    for (const auto& c : expectedTrail) EXPECT_EQ(KRUTF8TrailCount(static_cast<uint8_t>(c[0])), c[1]) << c[0];
    // Being a lead byte is a looser question than the trail count: C0 passes here although no
    // valid sequence starts with it.
    EXPECT_TRUE(KRIsLeadByte(0xC0, kKREncodingUTF8Alias));
    EXPECT_FALSE(KRIsLeadByte(0xC0, kKREncodingASCII));
    EXPECT_EQ(KRTrailByteCount(0x81, 932), 1u);
    EXPECT_EQ(KRTrailByteCount(0x81, kKREncodingAnsi), 0u);
}

TEST(KRTextEncoding, MeasuringCharacters) {
    EXPECT_EQ(KRCharByteLength("\xC3", 1, kKREncodingUTF8), 1u);
    // The length is limited to the bytes at hand, so a cut sequence measures 2. A wrong trail
    // byte, as in E2 followed by 'x', makes the lead count as one byte.
    EXPECT_EQ(KRCharByteLength("\xE2\x82\xAC", 2, kKREncodingUTF8), 2u);
    EXPECT_EQ(KRCharByteLength("\xE2\x82\xAC", 3, kKREncodingUTF8), 3u);
    EXPECT_EQ(KRCharByteLength("\xE2x", 2, kKREncodingUTF8), 1u);
    EXPECT_EQ(KRCharByteLength("\x93\xFA", 2, 932), 2u);
    EXPECT_EQ(KRCharByteLength("\x93", 1, 932), 1u);
    EXPECT_EQ(KRCharByteLength("ab", 0, kKREncodingUTF8), 0u);

    const char* euro = "a\xE2\x82\xAC";
    EXPECT_EQ(KRPrevCharByteLength(euro + 4, 4, kKREncodingUTF8), 3u);
    // Going back must not look further than the given count: with one byte available the trail
    // byte is measured alone.
    EXPECT_EQ(KRPrevCharByteLength(euro + 4, 1, kKREncodingUTF8), 1u);
    // Shift-JIS: 0x93 0x41 is one character whose trail byte looks like 'A'.
    const char* sjis = "\x93\x41\x41";
    EXPECT_EQ(KRPrevCharByteLength(sjis + 2, 2, 932), 2u);
    // The same byte 0x41 now stands alone, because 93 41 before it already form a pair. The last
    // byte by itself cannot tell the two cases apart.
    EXPECT_EQ(KRPrevCharByteLength(sjis + 3, 3, 932), 1u);

    EXPECT_EQ(KRCountCharacters(euro, 4, kKREncodingUTF8), 2u);
    EXPECT_EQ(KRCountCharacters(sjis, 3, 932), 2u);
    EXPECT_EQ(KRCountCharacters(u"ab", 2, kKREncodingUTF16), 2u);
    // Turns a character count into bytes: 'a' takes 1 and the euro sign 3.
    EXPECT_EQ(KRCharsToBytes(euro, 2, kKREncodingUTF8), 4u);
    EXPECT_EQ(KRCharsToBytes(sjis, 2, 932), 3u);
}

TEST(KRTextEncoding, DecodingSingleCharacters) {
    // On entry the bytes available, on return the bytes of the decoded character; 0 marks failure,
    // as with the cut sequence below.
    uint32_t length = 5;
    EXPECT_EQ(KRDecodeChar("abcde", length, kKREncodingUTF8), u'a');
    EXPECT_EQ(length, 1u);
    length = 4;
    EXPECT_EQ(KRDecodeChar("\xE2\x82\xACx", length, kKREncodingUTF8), u'\u20AC');
    EXPECT_EQ(length, 3u);
    length = 2;
    EXPECT_EQ(KRDecodeChar("\xE2\x82", length, kKREncodingUTF8), 0);
    EXPECT_EQ(length, 0u);
    length = 4;
    EXPECT_EQ(KRDecodeChar("\x93\xFA\x96\x7B", length, 932), u'\u65E5');
    EXPECT_EQ(length, 2u);
    length = 0;
    EXPECT_EQ(KRDecodeChar("x", length, kKREncodingUTF8), 0);

    const char* text = "x\xC3\xA9";
    length = 3;
    // The pointer is one past the character wanted, and length says how far back reading may go.
    EXPECT_EQ(KRDecodePrevChar(text + 3, length, kKREncodingUTF8), u'\u00E9');
    EXPECT_EQ(length, 2u);
    const char16_t wide[] = {'a', 0x4E00};
    length = 2;
    EXPECT_EQ(KRDecodePrevChar(wide + 2, length, kKREncodingUTF16), u'\u4E00');
    // For UTF-16 the length counts units, so one character is 1 and not 2 bytes.
    EXPECT_EQ(length, 1u);
}

TEST(KRTextEncoding, AnsiCodePageAndLocale) {
    EXPECT_EQ(KRGetAnsiCodePage(), 1252);
    // Number text stays in the C locale even when a locale asks for another.
    EXPECT_NE(KRSetCLocale(LC_NUMERIC, "C"), nullptr);
    // An unknown locale yields null, and the code page and number format checked below must be
    // unaffected by the attempt.
    EXPECT_EQ(KRSetCLocale(LC_NUMERIC, "no_SUCH.locale"), nullptr);
    EXPECT_EQ(KRGetAnsiCodePage(), 1252);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    EXPECT_STREQ(text, "1.5");
}

}  // namespace

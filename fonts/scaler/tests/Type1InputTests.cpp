// The Type 1 input routines: .pfb segments, decryption, number parsers, text search and
// the outline helpers.
#include "fonts/scaler/Type1Input.h"
#include "fonts/scaler/tests/PostScriptFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace nKRScaler;
using namespace pstest;

namespace {

const uint8_t* U(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

TEST(Type1Input, PfbSegmentsAreJoinedOrRefused) {
    const Bytes text = {'%', '!', 'a'}, binary = {1, 2, 3, 4};
    struct Case {
        const char* what;
        Bytes data;
        int32_t error;
        Bytes kept;
    };
    // A segment is 0x80, a type byte, a 32-bit length with its low byte first, then the payload.
    Bytes joined = PfbSegment(1, text);
    Append(joined, PfbSegment(2, binary));
    Append(joined, Bytes{0x80, 3, 'x', 'y'});  // the tail after the end segment is dropped
    Bytes noEnd = PfbSegment(1, text);
    Append(noEnd, PfbSegment(2, binary));
    Bytes tooLong = PfbSegment(1, text);
    // Byte 2 is the low byte of the length; the payload is 3 bytes long.
    tooLong[2] = 4;  // one byte more than is there
    Bytes odd = PfbSegment(7, text);  // an unknown type is still a data segment
    const Case cases[] = {
        {"text, binary, end", joined, 0, {'%', '!', 'a', 1, 2, 3, 4}},
        {"no end segment", noEnd, 0, {'%', '!', 'a', 1, 2, 3, 4}},
        {"plain text form", Bytes{'%', '!', 'P', 'S'}, kErrBadFontData, {}},
        {"payload past the end", tooLong, kErrBadFontData, {}},
        {"cut header", Bytes{0x80, 1, 0}, kErrBadFontData, {}},
        {"other type", odd, 0, text},
        {"empty", Bytes{}, 0, {}},
    };
    for (const Case& c : cases) {
        // RemovePfbSegments joins the payloads in place at the front of the buffer and shortens
        // length, so each case works on its own copy.
        Bytes data = c.data;
        int64_t length = int64_t(data.size());
        // Starting from -1 shows that success really writes 0.
        int32_t error = -1;
        uint8_t* result = RemovePfbSegments(data.data(), &length, &error);
        EXPECT_EQ(error, c.error) << c.what;
        if (c.error) {
            EXPECT_EQ(result, nullptr) << c.what;
            continue;
        }
        EXPECT_EQ(Bytes(data.begin(), data.begin() + length), c.kept) << c.what;
    }
}

TEST(Type1Input, NumberParsers) {
    struct Real {
        const char* text;
        int32_t extra;
        int32_t value;
    };
    // Results are 16.16 and extra moves the decimal point to the right: 0.001 with extra 3 is 1.0,
    // or 0x10000. Leading characters that start no number are skipped, and an empty text gives 0.
    // For 0.123456789 with extra 4 the expected 80908635 is 1234.5678 in 16.16, so the ninth digit
    // has no effect.
    const Real reals[] = {
        {"-0.5", 0, -0x8000},     {".25", 0, 0x4000},         {"12", 0, 0xC0000},
        {"0.001", 3, 0x10000},    {"1.5E2", 0, 150 << 16},    {"1e-3", 3, 0x10000},
        {"[0.001 0", 3, 0x10000}, {"x 2.5]", 0, 0x28000},     {"0.123456789", 4, 80908635},
        {"-12.5e1", 0, -125 << 16}, {"", 0, 0},
    };
    for (const Real& r : reals) {
        const size_t n = std::strlen(r.text);
        EXPECT_EQ(ParseFixedReal(U(r.text), U(r.text) + n, r.extra), r.value) << r.text << " extra " << r.extra;
    }
    struct Short {
        const char* text;
        int16_t value;
    };
    // A minus sign must touch its digits, so "- 5" gives 0. A value too large for 16 bits wraps:
    // 70000 becomes 4464.
    const Short shorts[] = {{"x-12y", -12}, {"/lenIV 4 def", 4}, {"- 5", 0}, {"70000", int16_t(70000)}, {"", 0}};
    for (const Short& s : shorts) EXPECT_EQ(ParseShortInt(U(s.text), U(s.text) + std::strlen(s.text)), s.value) << s.text;
    // The parsers stop at the end they are given.
    EXPECT_EQ(ParseShortInt(U("12345"), U("12345") + 2), 12);

    const char* marked = "/A 35 RD ";
    // The pointer stands on the blank after the number and the parser works backwards from it,
    // over one or more blanks. If something other than a digit comes first, the result is 0.
    EXPECT_EQ(ParseNumberBefore(U(marked), U(marked) + 5), 35);
    const char* twoBlanks = "/A 35  RD ";
    EXPECT_EQ(ParseNumberBefore(U(twoBlanks), U(twoBlanks) + 6), 35);
    const char* none = "/A x RD ";
    EXPECT_EQ(ParseNumberBefore(U(none), U(none) + 4), 0);
}

TEST(Type1Input, FindTextStartsInTheRangeAndStaysInTheText) {
    const std::string text = "/Subrs 2 /Subrs 3 /Sub";
    const auto* t = U(text.c_str());
    const int32_t n = int32_t(text.size());
    // The result is the position just after the match, not its start: the matches at 0 and 9 give
    // 6 and 15.
    EXPECT_EQ(FindText(t, n, "/Subrs", 0, n), 6);
    EXPECT_EQ(FindText(t, n, "/Subrs", 1, n), 15);
    EXPECT_EQ(FindText(t, n, "/Subrs", 1, 10), 15);  // starts before `to`, may run past it
    // The second match starts at 9, and `to` itself is outside the range of allowed starts.
    EXPECT_EQ(FindText(t, n, "/Subrs", 1, 9), kNotFound);
    EXPECT_EQ(FindText(t, n, "/Subrs", 16, n), kNotFound);  // "/Sub" at the end is cut
}

TEST(Type1Input, EexecSectionInBinaryAndHexFormDecryptsCharstringsToo) {
    const Bytes charstring = Charstring().Ns({10, 500}).Op(13).Op(14).bytes;
    const Bytes encrypted = EncryptCharstring(charstring);
    // Four lead bytes come before the real text, as the eexec form requires; the charstring gets
    // lead bytes of its own when it is encrypted.
    Bytes plain = {'a', 'b', 'c', 'd'};
    Append(plain, "/A " + std::to_string(encrypted.size()) + " RD ");
    const size_t at = plain.size();
    Append(plain, encrypted);
    Append(plain, std::string(" ND /B"));
    const Bytes binary = Encrypt(plain, kEexecSeed);
    // A section whose first four bytes are all hex digits counts as the hex form, so the binary
    // sample must not look like that by chance.
    ASSERT_FALSE(IsHexDigit(binary[0]) && IsHexDigit(binary[1]) && IsHexDigit(binary[2]) && IsHexDigit(binary[3]));

    Bytes b = binary;
    EXPECT_EQ(DecryptEexecSection(b.data(), int32_t(b.size())), int32_t(b.size()));
    // The charstring is decrypted where it lies, behind its four lead bytes, and the text around
    // it keeps its position.
    EXPECT_EQ(Bytes(b.begin() + long(at) + 4, b.begin() + long(at + encrypted.size())), charstring);
    EXPECT_EQ(std::string(b.end() - 6, b.end()), " ND /B");

    std::string hex;
    char pair[4];
    for (size_t i = 0; i < binary.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02x", binary[i]);
        hex += pair;
        // Line breaks after every 32 bytes make the decoder skip blanks between pairs.
        if (i % 32 == 31) hex += "\r\n";
    }
    Bytes h(hex.begin(), hex.end());
    h.push_back('f');  // a pair cut off by the end is dropped
    // The return value is the length passed in, although the decoded bytes fill only the first
    // b.size() of them.
    EXPECT_EQ(DecryptEexecSection(h.data(), int32_t(h.size())), int32_t(h.size()));
    EXPECT_EQ(Bytes(h.begin(), h.begin() + long(b.size())), b);
}

TEST(Type1Input, OutlineHelpers) {
    int32_t error = 0;
    MemoryHandler* handler = CreateMemoryHandler(&error);
    GlyphOutline* o = CreateEmptyOutline(handler, 0, 0, 0);
    const int32_t points[4][3] = {{0, 5, 1}, {1, -7, 0}, {2, 9, 1}, {3, 1, 0}};  // A B C D
    for (const auto& p : points) AddPoint(o, p[0], p[1], uint8_t(p[2]));
    CloseContour(o);
    EXPECT_EQ(OutlineMaxY(o), 9);
    // The lowest point, -7, is off the curve, so the extremes cover control points too.
    EXPECT_EQ(OutlineMinY(o), -7);
    ReverseContoursWithFlags(o);  // A D C B
    // Reversing keeps the first point in place and turns round the rest, and each on-curve flag
    // travels with its point: D, with x 3 and flag 0, comes second.
    const int32_t expected[4][2] = {{0, 1}, {3, 0}, {2, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(o->x[i], expected[i][0]);
        EXPECT_EQ(o->onCurve[i], expected[i][1]);
    }
    ReleaseOutline(o);
    DestroyMemoryHandler(handler);
}

}  // namespace

/*
 * Checks number parsing and formatting, field splitting and a few platform shims against fixed
 * expected results. Most tests walk a table: each row goes through the function and its value,
 * returned flag or consumed length is compared, with the input text as the failure message. The
 * parsers skip leading blanks and stop at the first character that does not fit. The formatters
 * cut surplus digits rather than round. The locale and environment tests change state of the whole
 * process and put it back before they end.
 */
#include "framework/text/KRFieldSplit.h"
#include "framework/text/KRNumberText.h"
#include "framework/text/KRSystemShims.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(KRNumberText, IntegerParsingTable) {
    struct Case {
        const char* text;
        int64_t expected;
    };
    // The prefix picks the base: "010" is octal 8, and "09" gives 0 because 9 is no octal digit
    // and parsing stops after the leading zero.
    const Case int64Cases[] = {
        {"-0x10", -16}, {"010", 8}, {"09", 0}, {"  +42z", 42}, {"0xfFfF", 0xFFFF}, {"", 0}, {"abc", 0},
        {"18446744073709551615", -1},  // wraps in 64 bits
        {"-9223372036854775808", INT64_MIN}, {"0x", 0}, {"1a", 1},
    };
    for (const Case& c : int64Cases) EXPECT_EQ(KRStrToInt64(c.text), c.expected) << c.text;

    EXPECT_EQ(KRHexToUint32("  0x1A2b"), 0x1A2Bu);
    // Eight digits fill 32 bits, so the ninth is left unread instead of pushing the first one out.
    // The 64-bit form below stops after sixteen in the same way.
    EXPECT_EQ(KRHexToUint32("123456789"), 0x12345678u);
    EXPECT_EQ(KRHexToUint32("ffg"), 0xFFu);
    EXPECT_EQ(KRHexToUint32("zz"), 0u);
    EXPECT_EQ(KRHexToUint64("0X0123456789abcdef01"), 0x0123456789ABCDEFull);

    EXPECT_EQ(KRStrToUint32("0x1F"), 0x1Fu);
    EXPECT_EQ(KRStrToUint32(" 4294967295"), 0xFFFFFFFFu);
    EXPECT_EQ(KRStrToUint32("4294967296"), 0xFFFFFFFFu);  // saturates as a 32-bit conversion does
    EXPECT_EQ(KRStrToUint32("-1"), 0xFFFFFFFFu);
    // Unlike KRStrToInt64, a leading zero does not mean octal here: "012" is 12, not 10.
    EXPECT_EQ(KRStrToUint32("012"), 12u);

    EXPECT_EQ(KRIntPow(3, 4), 81);
    EXPECT_EQ(KRIntPow(-2, 3), -8);
    EXPECT_EQ(KRIntPow(7, 0), 1);
    // 2^31 is one past INT32_MAX, so the result wraps to the lowest 32-bit value.
    EXPECT_EQ(KRIntPow(2, 31), INT32_MIN);
}

TEST(KRNumberText, DoubleParsingTable) {
    constexpr size_t kWhole = SIZE_MAX;  // the whole text is the number
    struct Case {
        const char* text;
        double expected;
        size_t consumed;
    };
    // A dangling exponent counts as consumed although it adds nothing: "1e+" is 1 with 3
    // characters used. Skipped blanks count too, so "  -2.25x" uses 7. The last two rows have
    // hundreds of digits, to push the value out of a double's range through the mantissa instead
    // of the exponent.
    const Case cases[] = {
        {"1.5e3", 1500, 5},   {"1e10", 1e10, 4},     {"  -2.25x", -2.25, 7}, {"+.5", 0.5, 3},
        {"1e", 1, 2},         {"1e+", 1, 3},         {"abc", 0, 0},           {"0.3", 0.3, 3},
        {"1e400", HUGE_VAL, 5}, {"1e-400", 0, 6},    {"12.", 12, 3},          {"3E-2", 0.03, 4},
        {"1e0000000000000005", 1e5, 18},
        {"0.0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
         0, kWhole},
        {"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000e-5",
         HUGE_VAL, kWhole},
    };
    for (const Case& c : cases) {
        const char* end = nullptr;
        EXPECT_EQ(KRParseDouble(c.text, &end), c.expected) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed == kWhole ? std::strlen(c.text) : c.consumed) << c.text;
        EXPECT_EQ(KRStrToDouble(c.text), c.expected);
    }
    const char16_t* wide = u" 2.5e-1!";
    const char16_t* wideEnd = nullptr;
    EXPECT_EQ(KRParseDoubleW(wide, &wideEnd), 0.25);
    // One blank and the six characters of "2.5e-1" make 7; the end pointer rests on '!'.
    EXPECT_EQ(wideEnd - wide, 7);

    EXPECT_EQ(KRAtof(" 2.5"), 2.5);
    // KRAtof also takes hexadecimal floats: 0x1p4 is 1 times 2^4.
    EXPECT_EQ(KRAtof("-0x1p4"), -16);
    EXPECT_EQ(KRAtof("1e999"), HUGE_VAL);
    EXPECT_EQ(KRAtof("--1"), 0);
    EXPECT_TRUE(std::isinf(KRAtof("inf")));
}

TEST(KRNumberText, ParsingIgnoresTheProcessNumericLocale) {
    // Whatever the process locale, a point is the separator.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the string the query returned, so the name is copied
    // before the locale changes.
    std::string saved = previous ? previous : "C";
    // Where neither comma locale is installed, the checks inside are skipped and the test still
    // passes.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
        EXPECT_EQ(KRAtof("1.25"), 1.25);
        EXPECT_EQ(KRParseDouble("1.25"), 1.25);
        char text[32];
        EXPECT_TRUE(KRFormatDoubleFixed(1.25, text, sizeof text, 3));
        EXPECT_STREQ(text, "1.25");
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(KRNumberText, FormattingTable) {
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // Zeros right after the point do not use up decimals in a value below 1: 0.000123 at 2 keeps
    // "12". Digits are cut, then trailing zeros and a bare point go, so 1.05 at 1 becomes "1.0"
    // and then "1". The 0.3 row fails if the binary value, slightly under 0.3, is cut directly to
    // 0.29.
    const Case fixed[] = {
        {0.125, 2, "0.12"}, {3.0, 2, "3"},          {-0.5, 2, "-0.5"},   {0.000123, 2, "0.00012"},
        {1.05, 1, "1"},     {1234.5678, 3, "1234.567"}, {0.5, 0, "0"},   {-7.25, 6, "-7.25"},
        {1e20, 2, "100000000000000000000"}, {0.3, 2, "0.3"}, {0, 3, "0"},
    };
    for (const Case& c : fixed) {
        char text[64];
        EXPECT_TRUE(KRFormatDoubleFixed(c.value, text, sizeof text, c.decimals));
        EXPECT_STREQ(text, c.expected) << c.value;
    }
    // In exponent form the count covers every digit kept, so 123456 at 4 gives 1.234e+5. 123.456
    // stays in plain form and loses nothing. The exponent is not padded to two digits as printf
    // would do.
    const Case general[] = {
        {123456, 4, "1.234e+5"}, {0, 4, "0"}, {123.456, 4, "123.456"}, {0.00001234, 3, "1.23e-5"},
        {1e23, 3, "1e+23"},      {-2.5e-7, 2, "-2.5e-7"},
    };
    for (const Case& c : general) {
        char text[64];
        EXPECT_TRUE(KRFormatDouble(c.value, text, sizeof text, c.decimals));
        EXPECT_STREQ(text, c.expected) << c.value;
    }

    char small[6];
    EXPECT_FALSE(KRFormatDoubleFixed(12.3004, small, sizeof small, 4));
    EXPECT_STREQ(small, "12.3");  // cut to 5 bytes, then the trailing zeros of the cut
    // With a size of zero there is no room even for the terminator, so the call must fail.
    EXPECT_FALSE(KRFormatDoubleFixed(1.0, small, 0, 2));
    EXPECT_FALSE(KRFormatDouble(123456, small, sizeof small, 4));
}

TEST(KRNumberText, HexBytes) {
    const unsigned char bytes[] = {0x0A, 0xFF};
    // Filled with 'x' so that the closing zero can come from KRBytesToHex alone; two bytes need
    // four digits plus that zero.
    char text[5] = {'x', 'x', 'x', 'x', 'x'};
    KRBytesToHex(bytes, 2, text);
    EXPECT_STREQ(text, "0AFF");

    unsigned char back[2] = {};
    EXPECT_TRUE(KRHexToBytes("0aFf", 4, back));
    EXPECT_EQ(back[0], 0x0A);
    EXPECT_EQ(back[1], 0xFF);
    EXPECT_FALSE(KRHexToBytes("0G", 2, back));
    // A failed conversion still changes the output: this byte held 0x0A from the call before.
    EXPECT_EQ(back[0], 0x00);
    EXPECT_FALSE(KRHexToBytes("123", 3, back));
}

TEST(KRFieldSplit, SplittingTable) {
    struct Case {
        const char* text;
        char separator;
        std::vector<std::string> fields;
    };
    // With a blank as separator a tab separates as well and a run of them counts once, while ",,"
    // yields an empty field. Quotes are removed and protect a separator between them. Text of
    // blanks alone gives no fields.
    const Case cases[] = {
        {"a,\"b c\",d", ',', {"a", "b c", "d"}},
        {"one\ttwo\t three", ' ', {"one", "two", "three"}},
        {"  a , b  ,c  ", ',', {"a", "b", "c"}},
        {"x,\"1,2\",y", ',', {"x", "1,2", "y"}},
        {"a,,b", ',', {"a", "", "b"}},
        {"   \t ", ',', {}},
        {"single", ',', {"single"}},
        {"\"q\"", ' ', {"q"}},
    };
    for (const Case& c : cases) {
        cKRString fields[8];
        // Goes in as the room in fields and comes back as the number filled, so it must be set
        // again for each row.
        uint32_t count = 8;
        EXPECT_TRUE(KRSplitFields(c.text, static_cast<uint32_t>(std::strlen(c.text)), c.separator, fields, count))
            << c.text;
        ASSERT_EQ(count, c.fields.size()) << c.text;
        for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(fields[i].ToStdString(), c.fields[i]) << c.text;
    }
    cKRString two[2];
    uint32_t count = 2;
    // Three fields do not fit in two slots: the call reports failure but keeps the first two.
    EXPECT_FALSE(KRSplitFields("a,b,c", 5, ',', two, count));
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(two[1].CStr(), "b");
}

TEST(KRSystemShims, FillsAndAtomicAdd) {
    uint16_t units[7] = {};
    // Filling five units from index 1 leaves units[0] and units[6] as guards against writing
    // outside the range.
    KRMemFill16(units + 1, 0xABCD, 5);
    EXPECT_EQ(units[0], 0);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(units[i], 0xABCD);
    EXPECT_EQ(units[6], 0);
    uint32_t words[3] = {};
    EXPECT_EQ(KRMemFill32(words, 7, 2), 7u);
    EXPECT_EQ(words[1], 7u);
    EXPECT_EQ(words[2], 0u);

    int32_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&counter] {
            for (int i = 0; i < 10000; ++i) KRAtomicAdd(&counter, 1);
        });
    // The threads hold a reference to counter, so all must finish before it is read. An add that
    // was not atomic could lose updates and end below 4 * 10000.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, 40000);
    // The returned value is the one after the addition: 40000 - 40001 = -1.
    EXPECT_EQ(KRAtomicAdd(&counter, -40001), -1);
}

TEST(KRSystemShims, EnvironmentAndModuleName) {
    const char* name = "KR_TEXT_TEST_ENVIRONMENT_VALUE";
    EXPECT_TRUE(KRSetEnvironmentVariable(name, "value"));
    char buffer[8];
    // On success the result is the length without the terminator; when the buffer is too small it
    // is the size including it, hence 5 here and 6 below.
    EXPECT_EQ(KRGetEnvironmentVariable(name, buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "value");
    char tiny[5];
    EXPECT_EQ(KRGetEnvironmentVariable(name, tiny, sizeof tiny), 6u);  // the size needed
    EXPECT_TRUE(KRSetEnvironmentVariable(name, nullptr));
    EXPECT_EQ(KRGetEnvironmentVariable(name, buffer, sizeof buffer), 0u);
    EXPECT_FALSE(KRSetEnvironmentVariable("A=B", "x"));

    cKRString path;
    uint32_t length = KRGetModuleFileName(path);
    // At least four characters plus the terminator cannot fit the 4-byte buffer used at the end,
    // which makes that failure certain.
    ASSERT_GT(length, 3u);
    EXPECT_EQ(path[1], ':');
    EXPECT_TRUE(path.EndsWith("framework_text_tests"));
    char fits[4096];
    EXPECT_EQ(KRGetModuleFileNameBuffer(fits, sizeof fits), length);
    EXPECT_STREQ(fits, path.CStr());
    char shortBuffer[4] = {'x', 0};
    EXPECT_EQ(KRGetModuleFileNameBuffer(shortBuffer, sizeof shortBuffer), 0u);
    // A buffer that is too small is left as it was, not filled with a cut path.
    EXPECT_EQ(shortBuffer[0], 'x');
}

}  // namespace

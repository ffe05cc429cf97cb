// The inspector's texts: message rows, cache line, size field and brightness, each checked
// against values worked out by hand.
#include "inspector/KRSpyPanel.h"
#include "inspector/KRSpyText.h"
#include "inspector/KRSpyWin.h"

#include <gtest/gtest.h>

namespace {

TEST(SpyText, MessageRowsNameTheWindowSystemKindsAndShowOthersInHex) {
    struct Case {
        cKRWinMessage message;
        bool row;
        const char* type;
        const char* data;
    };
    // The mouse rows use packed values: the y of the press is sent as 16 bits and read back
    // signed, 0xFFFD as -3; the wheel's last parameter holds the modifiers, 2, in its upper half
    // and the signed delta in its lower, 0xFF88 as -120. The "(nil)" is how glibc prints a null
    // pointer with %p.
    const Case cases[] = {
        {{3, 0x287259f6, 0x12, 0xffffffff}, true, "Command", "287259f6, 00000012, ffffffff"},
        {{5, 0x13, 0x4, 0}, true, "KeyDown", "key = 13, mod = 4, srcWin = (nil)"},
        {{4, 'a', 0, 0}, true, "Character", "char = 'a' (61), srcWin = (nil)"},
        {{7, 12, uint16_t(-3), 0x10u << 16}, true, "MouseDownL", "12, -3"},
        {{14, 5, 6, (0x2u << 16) | uint16_t(-120)}, true, "MouseWheel", "5, 6, mods=2, zDelta=-120"},
        {{15, 0, 42, 0}, true, "DlgEnd", "child=(nil), code=42"},
        {{19, 0, 0, 0}, true, "MouseEnter", ""},
        {{13, 1, 2, 0}, false, "", ""},   // mouse move
        {{21, 0, 0, 0}, false, "", ""},   // unnamed
        {{22, 0, 0, 0}, false, "", ""},   // paint
        {{28, 1000, 0, 0}, true, "0000001c", "000003e8, 00000000, 00000000"},
        {{0x4348b111, 1, 0, 0}, true, "4348b111", "00000001, 00000000, 00000000"},
    };
    for (const Case& c : cases) {
        std::string type, data;
        EXPECT_EQ(KRSpyDescribeMessage(c.message, &type, &data), c.row) << c.message.type;
        // For a message without a row the two strings are not checked, so the test promises
        // nothing about them.
        if (!c.row) continue;
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(data, c.data) << type;
    }
}

TEST(SpyText, CacheLineRoundsKilobytesUp) {
    EXPECT_EQ(KRSpyCacheLine(0, 0), "0 caches (0K)");
    EXPECT_EQ(KRSpyCacheLine(1, 1), "1 caches (1K)");
    EXPECT_EQ(KRSpyCacheLine(2, 1024), "2 caches (1K)");
    EXPECT_EQ(KRSpyCacheLine(3, 1025), "3 caches (2K)");
    // The result, 5368709120, is more than 32 bits can hold, so this case needs 64-bit arithmetic.
    EXPECT_EQ(KRSpyCacheLine(4, 5ull << 40), "4 caches (5368709120K)");
}

TEST(SpyText, SizeFieldTakesTwoNumbersAroundAComma) {
    struct Case {
        const char* text;
        bool read;
        uint32_t width, height;
    };
    // A width of 16384 is accepted and 16385 refused. Text after the second number, as in "8 px",
    // is ignored, while a minus sign, a missing comma or a missing number is refused.
    const Case cases[] = {
        {"100 , 50", true, 100, 50}, {"100,50", true, 100, 50},     {"  7 ,8 px", true, 7, 8},
        {"0 , 0", true, 0, 0},       {"16384,1", true, 16384, 1},   {"16385,1", false, 0, 0},
        {"-5 , 50", false, 0, 0},    {"100", false, 0, 0},          {"100 50", false, 0, 0},
        {"abc", false, 0, 0},        {"", false, 0, 0},             {"99999999999999999999,1", false, 0, 0},
    };
    for (const Case& c : cases) {
        // The odd start values show that a refused text leaves both outputs untouched.
        uint32_t width = 123, height = 456;
        EXPECT_EQ(KRSpyParseSize(c.text, &width, &height), c.read) << c.text;
        if (c.read) {
            EXPECT_EQ(width, c.width) << c.text;
            EXPECT_EQ(height, c.height) << c.text;
        } else {
            EXPECT_EQ(width, 123u) << c.text;
            EXPECT_EQ(height, 456u) << c.text;
        }
    }
}

TEST(SpyText, AreasMoveInsideTheirParent) {
    EXPECT_EQ(KRSpyFitArea({700, 100, 1024, 400}, 1024, 768), (cKRRect{700, 100, 1024, 400}));
    // The area keeps its size of 324 by 300 and shifts: the right edge at 1024 is 232 too far for
    // 792, so left goes from 700 to 468. A parent smaller than the area, as in the last case, cuts
    // it down to the parent's size.
    EXPECT_EQ(KRSpyFitArea({700, 100, 1024, 400}, 792, 566), (cKRRect{468, 100, 792, 400}));
    EXPECT_EQ(KRSpyFitArea({700, 400, 1024, 700}, 792, 566), (cKRRect{468, 266, 792, 566}));
    EXPECT_EQ(KRSpyFitArea({700, 400, 1024, 700}, 200, 100), (cKRRect{0, 0, 200, 100}));
}

TEST(SpyText, ServiceLinesPadNamesAndShowStateAndResult) {
    // The name must have at most 32 characters here, since the unsigned subtraction would wrap
    // beyond that.
    const auto padded = [](const std::string& name) { return name + std::string(32 - name.size(), ' '); };
    EXPECT_EQ(KRSpyServiceLine("Paths", true, 1), padded("Paths") + " | running  | pass    ");
    EXPECT_EQ(KRSpyServiceLine("Net  ", false, 0), padded("Net") + " |          |     fail");
    EXPECT_EQ(KRSpyServiceLine(std::string(40, 'n'), false, 7), std::string(32, 'n') + " |          |    ?    ");
    EXPECT_EQ(KRSpyServiceLine(std::string(30, 'n') + "    x", false, -1), padded(std::string(30, 'n')) +
                                                                              " |          |    ?    ");
}

}  // namespace

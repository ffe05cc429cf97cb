#include "framework/text/KRDisplayText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// "?" in an expectation stands for U+FFFD.
std::string Shown(const std::string& withMarks) {
    std::string text;
    for (const char c : withMarks) text += c == '?' ? std::string("\xEF\xBF\xBD") : std::string(1, c);
    return text;
}

TEST(KRDisplayText, EveryInvalidByteBecomesOneReplacementCharacter) {
    const struct {
        const char* what;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"plain ASCII", "Bad Name.package", "Bad Name.package"},
        {"empty", "", ""},
        {"two stray bytes", "Bad\xff\xfeName.package", Shown("Bad??Name.package")},
        {"a lone continuation byte", "a\x80z", Shown("a?z")},
        {"C0 and C1 leads are never valid", "\xC0\xAF\xC1\xBF", Shown("????")},
        {"an overlong three-byte slash", "\xE0\x80\xAF", Shown("???")},
        {"an overlong four-byte form", "\xF0\x80\x80\xAF", Shown("????")},
        {"a surrogate", "\xED\xA0\x80", Shown("???")},
        {"past U+10FFFF", "\xF4\x90\x80\x80", Shown("????")},
        {"five- and six-byte forms", "\xF8\x88\x80\x80\x80\xFC", Shown("??????")},
        {"a sequence cut short before ASCII", "a\xE2\x82z", Shown("a??z")},
        {"a sequence cut short at the end", "a\xF0\x9F\x98", Shown("a???")},
        {"a lead interrupted by another lead", "\xC3\xC3\xA9", Shown("?") + "\xC3\xA9"},
        {"two-byte kept", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"three-byte kept", "\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
        {"highest BMP and surrogate neighbours kept", "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF",
         "\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"},
        {"four-byte kept up to U+10FFFF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
        {"U+FFFD itself kept", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"a zero byte is text", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(KRDisplayText(c.bytes), c.shown) << c.what;
}

// Valid bytes are copied in runs that stop at an invalid byte: one at every place in and
// around a run longer than a word, of ASCII and of longer sequences, is replaced alone.
TEST(KRDisplayText, AnInvalidByteAnywhereInARunIsReplacedAlone) {
    const std::string runs[] = {"abcdefghijklmnopqrst", "a\xC3\xA9" "bcdefgh\xE2\x82\xAC" "ijklmnop"};
    for (const std::string& run : runs) {
        for (size_t at = 0; at <= run.size(); ++at) {
            // An invalid byte inside a sequence breaks it (its lead goes too): not asked here.
            if (at < run.size() && (uint8_t(run[at]) & 0xC0u) == 0x80u) continue;
            for (const char* invalid : {"\xFF", "\x80", "\xC0"}) {
                const std::string bytes = run.substr(0, at) + invalid + run.substr(at);
                EXPECT_EQ(KRDisplayText(bytes), run.substr(0, at) + Shown("?") + run.substr(at)) << at << invalid;
            }
        }
    }
}

}  // namespace

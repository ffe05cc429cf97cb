// The Thai input-sequence check against an independent implementation: the Thai library's
// check in its basic mode, for every pair of characters in the Thai block.
#include "framework/text/KRThaiInput.h"

#include <gtest/gtest.h>
#include <thai/thctype.h>
#include <thai/thinp.h>
#include <thai/thwchar.h>

TEST(ThaiInputCrossCheck, EveryPairOfTheThaiBlockAgreesWithTheThaiLibrary) {
    int mismatches = 0;
    for (char32_t previous = 0x0E00; previous <= 0x0E7F; ++previous) {
        for (char32_t next = 0x0E00; next <= 0x0E7F; ++next) {
            const bool theirs = th_isaccept(th_uni2tis(wchar_t(previous)), th_uni2tis(wchar_t(next)), ISC_BASICCHECK);
            const bool ours = KRThaiInputAllowed(next, previous, kKRThaiInputBasic) != 0;
            if (ours != theirs && ++mismatches <= 20)
                ADD_FAILURE() << std::hex << "U+" << uint32_t(previous) << " then U+" << uint32_t(next) << ": ours "
                              << ours << ", theirs " << theirs;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ThaiInputCrossCheck, MarksNeedABaseOutsideTheBlockToo) {
    struct Case {
        char32_t next, previous;
        bool allowed;
    };
    const Case cases[] = {
        {U'\u0E48', 0, false},         // a tone at the start
        {U'\u0E48', U'a', false},      // a tone after a Latin letter
        {U'\u0301', U'a', true},       // a Latin combining mark is not checked
        {U'a', U'\u0E48', true},       // anything non-stacking is accepted
        {U'\u0E48', U'\u0E01', true},  // a tone on a consonant
    };
    for (const Case& c : cases)
        EXPECT_EQ(KRThaiInputAllowed(c.next, c.previous, kKRThaiInputBasic) != 0, c.allowed)
            << std::hex << uint32_t(c.previous) << " " << uint32_t(c.next);
}

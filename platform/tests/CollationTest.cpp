/*
 * Changes the locale variables and checks which locale the collation derives from them and how it
 * then orders pairs of words. EnvironmentOverride restores the old values when each test ends.
 */
#include "platform/Collation.h"

#include "platform/tests/EnvironmentOverride.h"

#include <gtest/gtest.h>

namespace {

// LC_ALL wins over LC_COLLATE, which wins over LANG; encoding and modifier are cut off.
TEST(Collation, TheUserLocaleComesFromTheEnvironment) {
    EnvironmentOverride environment;
    environment.Set("LC_ALL", nullptr);
    environment.Set("LC_COLLATE", "de_DE.UTF-8@euro");
    environment.Set("LANG", "sv_SE.UTF-8");
    EXPECT_EQ(platform::UserCollationLocale(), "de_DE");
    environment.Set("LC_ALL", "sv_SE");
    EXPECT_EQ(platform::UserCollationLocale(), "sv_SE");
    environment.Set("LC_ALL", "C.UTF-8");
    // An explicit C locale gives an empty name and does not fall through to LANG, which still says
    // Swedish.
    EXPECT_EQ(platform::UserCollationLocale(), "");
    environment.Set("LC_ALL", nullptr);
    environment.Set("LC_COLLATE", nullptr);
    environment.Set("LANG", nullptr);
    EXPECT_EQ(platform::UserCollationLocale(), "");
}

TEST(Collation, OrdersAsTheUsersLanguage) {
    struct Case {
        const char* locale;
        const char* a;
        const char* b;
        bool caseSensitive;
        int32_t expected;
    };
    const Case cases[] = {
        {"C", "élan", "zebra", false, -1},  // accents stand beside their letters, not after "z"
        {"C", "e", "é", false, -1},
        {"C", "é", "f", false, -1},
        {"C", "Éclair", "eclair", false, 1},  // accents count even without case
        {"C", "Deutsch", "DEUTSCH", false, 0},
        {"C", "a", "A", true, -1},  // lower case first on ties
        {"C", "A", "a", true, 1},
        {"C", "A", "b", true, -1},  // case decides only ties
        {"C", "", "a", false, -1},
        {"de_DE.UTF-8", "öl", "zoo", false, -1},
        {"sv_SE.UTF-8", "öl", "zoo", false, 1},  // Swedish puts ö after z
        {"en_US.UTF-8", "résumé", "resume", true, 1},
    };
    EnvironmentOverride environment;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + ": " + c.a + " / " + c.b);
        // The locale changes within one process, so a collator kept from an earlier case would
        // fail: "öl" and "zoo" give -1 in German, then 1 in Swedish.
        environment.Set("LC_ALL", c.locale);
        EXPECT_EQ(platform::CollateForUser(c.a, c.b, c.caseSensitive), c.expected);
        // Swapping the operands must exactly flip the sign, and a tie must stay 0.
        EXPECT_EQ(platform::CollateForUser(c.b, c.a, c.caseSensitive), -c.expected);
    }
}

}  // namespace

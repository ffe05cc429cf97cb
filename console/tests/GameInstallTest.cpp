/*
 * Checks how the installed game, its packs and the active executable are read from the registry.
 * Each test has the generator write an installation into a temporary prefix, points WINEPREFIX at
 * it and reloads the registry, because the reads under test take no prefix argument and depend on
 * that shared state. The slot arrays they hand out go back through NQFreeSlots. Buffers and counts
 * start with marker values, so the tests also see what a failed read leaves behind.
 */
#include "console/NQGameInstall.h"
#include "platform/Registry.h"
#include "platform/tests/EnvironmentOverride.h"
#include "platform/tests/TempFolder.h"
#include "tools/fixtureprefix/FixturePrefix.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

// These must match what the generator writes, since the tests compare the texts byte for byte.
constexpr const char* kBaseFolder = "C:\\Program Files (x86)\\Zeb Games\\The Zums 2";
constexpr const char* kGameKey = "Software\\Zeb Games\\The Zums 2";

std::string PackFolder(const std::string& name) { return "C:\\Program Files (x86)\\Zeb Games\\" + name; }

// A prefix made by the generator with the options, in use through WINEPREFIX.
class GameInstall : public ::testing::Test {
protected:
    // The order counts: the prefix must be written and WINEPREFIX must name it before the reload,
    // or the reads would work on the registry of an earlier prefix.
    void UsePrefix(std::vector<std::string> options = {}) {
        ASSERT_TRUE(MakeFixturePrefix(prefix_.Host(), std::move(options)));
        env_.Set("WINEPREFIX", prefix_.Host().c_str());
        platform::ReloadRegistry();
    }
    void TearDown() override { platform::ReloadRegistry(); }

    // The pack folder slots: nullopt for a null slot.
    std::vector<std::optional<std::string>> PackPaths(bool& ok) {
        char** slots = nullptr;
        // No test here expects 99 packs, so a count that was never set cannot pass for a real one.
        uint32_t count = 99;
        ok = NQReadInstalledPackPaths(kGameKey, &slots, &count);
        std::vector<std::optional<std::string>> out;
        for (uint32_t i = 0; i < count; ++i)
            out.push_back(slots[i] ? std::optional<std::string>(slots[i]) : std::nullopt);
        // The texts were copied into out above, so the slots can go before the list is returned.
        NQFreeSlots(slots, count);
        return out;
    }

    std::string Active(bool& ok) {
        char out[kNQSlotBytes];
        // The marker shows whether a failing call writes to the buffer; the case without a game
        // expects it back as it was.
        std::strcpy(out, "(unchanged)");
        ok = NQGetActiveGameExecutable(out);
        return out;
    }

    TempFolder prefix_;
    EnvironmentOverride env_;
};

TEST_F(GameInstall, TheGeneratedInstallationReads) {
    UsePrefix();
    char game[kNQSlotBytes], path[kNQSlotBytes], exe[kNQSlotBytes];
    // Each size goes in as the buffer's capacity and comes back as the text's length with its
    // terminating zero. The 7 makes sure that the 1 expected below was really written.
    uint32_t gameSize = sizeof game, pathSize = sizeof path, exeSize = sizeof exe, installed = 7;
    // The name is asked for in another case than the entry's, and the path that comes back keeps
    // the entry's spelling.
    ASSERT_TRUE(NQReadGameAppPaths("zums2.EXE", game, &gameSize, path, &pathSize, exe, &exeSize, &installed));
    EXPECT_STREQ(game, kGameKey);
    EXPECT_EQ(gameSize, std::strlen(kGameKey) + 1);
    EXPECT_STREQ(path, kBaseFolder);
    EXPECT_EQ(std::string(exe), std::string(kBaseFolder) + "\\TZ\\Bin\\Zums2.exe");
    EXPECT_EQ(installed, 1u);

    bool ok = false;
    EXPECT_EQ(Active(ok), "Zums2EP1.exe");
    EXPECT_TRUE(ok);
    auto paths = PackPaths(ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0], PackFolder("The Zums 2 University"));
}

TEST_F(GameInstall, PackListDecidesTheActiveExecutable) {
    // The last name in the pack list is the active executable. A trailing comma therefore makes an
    // empty last name, and the active name is "" with success. When no pack list can be read, the
    // base game's own executable is active.
    struct Case {
        std::vector<std::string> options;
        bool packsRead;
        std::vector<std::string> names;
        bool activeOk;
        std::string active;
    } cases[] = {
        {{"--packs", "Zums2EP1.exe,"}, true, {"Zums2EP1.exe", ""}, true, ""},
        {{"--packs", ""}, false, {}, true, "Zums2.exe"},
        {{"--packs", "-"}, false, {}, true, "Zums2.exe"},
        {{"--packs", "Zums2EP1.exe,Zums2EP2.exe"}, true, {"Zums2EP1.exe", "Zums2EP2.exe"}, true, "Zums2EP2.exe"},
        // Without the base game's entry the first pack stands for the installation, and
        // the pack list is not read at all.
        {{"--without-entry", "Zums2.exe", "--packs", "Zums2EP1.exe,Zums2EP2.exe"}, true, {"Zums2EP1.exe", "Zums2EP2.exe"},
         true, "Zums2EP1.exe"},
        {{"--no-game"}, false, {}, false, "(unchanged)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        // Each case gets its own folder, so no registry file of the case before can show through.
        TempFolder fresh;
        ASSERT_TRUE(MakeFixturePrefix(fresh.Host(), c.options));
        env_.Set("WINEPREFIX", fresh.Host().c_str());
        platform::ReloadRegistry();

        char** slots = nullptr;
        uint32_t count = 99;
        EXPECT_EQ(NQReadInstalledPacks(kGameKey, &slots, &count, 0), c.packsRead);
        std::vector<std::string> names;
        // An empty list entry is an empty string and not a null slot, so a std::string can be
        // built from each one.
        for (uint32_t i = 0; i < count; ++i) names.push_back(slots[i]);
        // After a failed read this gets a null array and a count of 0.
        NQFreeSlots(slots, count);
        EXPECT_EQ(names, c.names);
        if (!c.packsRead) {
            EXPECT_EQ(slots, nullptr);
        }
        bool ok = false;
        EXPECT_EQ(Active(ok), c.active);
        EXPECT_EQ(ok, c.activeOk);
    }
}

TEST_F(GameInstall, SlotsBeyondTheListAreNull) {
    UsePrefix({"--packs", "Zums2EP1.exe,Zums2EP2.exe"});
    char** slots = nullptr;
    uint32_t count = 0;
    // The 4 asks for at least four slots. The count still reports the two names only, so the array
    // is freed below with 4 and not with count.
    ASSERT_TRUE(NQReadInstalledPacks(kGameKey, &slots, &count, 4));
    EXPECT_EQ(count, 2u);
    EXPECT_STREQ(slots[1], "Zums2EP2.exe");
    EXPECT_EQ(slots[2], nullptr);
    EXPECT_EQ(slots[3], nullptr);
    NQFreeSlots(slots, 4);
}

TEST_F(GameInstall, PacksNotInstalledKeepTheirPlaces) {
    // Slot i always belongs to list entry i. Entry 0 is marked as not installed, entry 2 is an
    // empty name and entry 3 has no registry entry, so these give null. Entry 4 exists without its
    // "Path" and gives an empty string instead.
    UsePrefix({"--packs", "Zums2EP1.exe,Zums2EP2.exe,,Zums2EP3.exe,Zums2EP4.exe", "--not-installed", "Zums2EP1.exe",
               "--without-entry", "Zums2EP3.exe", "--drop-value", "Zums2EP4.exe:Path"});
    bool ok = false;
    auto paths = PackPaths(ok);
    EXPECT_TRUE(ok);
    std::vector<std::optional<std::string>> expected = {std::nullopt, PackFolder("The Zums 2 Nightlife"), std::nullopt,
                                                        std::nullopt, std::string()};
    EXPECT_EQ(paths, expected);
}

TEST_F(GameInstall, MissingValuesAndSmallBuffersFailTheRead) {
    UsePrefix({"--drop-value", "Zums2.exe:Installed", "--hex-path"});
    char game[kNQSlotBytes], path[kNQSlotBytes];
    uint32_t gameSize = sizeof game, pathSize = sizeof path, installed = 5;
    // The entry lacks "Installed": false, yet what could be read is there (the path comes
    // from bytes written as hex).
    EXPECT_FALSE(NQReadGameAppPaths("Zums2.exe", game, &gameSize, path, &pathSize, nullptr, nullptr, &installed));
    EXPECT_STREQ(game, kGameKey);
    EXPECT_STREQ(path, kBaseFolder);
    // The missing value comes back as 0, not as the 5 put in before.
    EXPECT_EQ(installed, 0u);

    // A text that exactly fills its buffer reads; one byte less fails and leaves it empty.
    uint32_t exact = uint32_t(std::strlen(kBaseFolder) + 1);
    // The folder has 43 characters, so exact is 44 with the terminating zero: 44 reads and 43
    // fails. The size is set before each call because the call writes to it.
    pathSize = exact;
    EXPECT_TRUE(NQReadGameAppPaths("Zums2.exe", nullptr, nullptr, path, &pathSize, nullptr, nullptr, nullptr));
    EXPECT_STREQ(path, kBaseFolder);
    pathSize = exact - 1;
    EXPECT_FALSE(NQReadGameAppPaths("Zums2.exe", nullptr, nullptr, path, &pathSize, nullptr, nullptr, nullptr));
    EXPECT_STREQ(path, "");
    // A buffer without a size is not touched.
    std::strcpy(path, "kept");
    EXPECT_TRUE(NQReadGameAppPaths("Zums2.exe", nullptr, nullptr, path, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ(path, "kept");

    // Executable names longer than the key buffer allows fail before the registry.
    std::string longName(208, 'x');
    // With the full size restored, the 208 character name is the only reason left for the failure.
    pathSize = sizeof path;
    EXPECT_FALSE(NQReadGameAppPaths(longName.c_str(), nullptr, nullptr, path, &pathSize, nullptr, nullptr, nullptr));
}

}  // namespace

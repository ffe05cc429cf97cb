// The start-up rules of the tool: its data folder, the words its ini file appends, the
// resource configuration's entries.
#include "app/start/KPGraphicsErrorText.h"
#include "app/start/KPResourceConfiguration.h"
#include "app/start/KPStartFolders.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRNameMap.h"

#include <gtest/gtest.h>

#include <set>

// The candidates come in order: the text before the last "out" plus "Utils/Keepall/KPData/", then
// "KPData/" in the program's folder, then that folder itself. "C:/home/scout/" is cut to
// "C:/home/sc", which is why the expected folder reads "scUtils".
TEST(DataFolder, IsDerivedOnlyFromFoldersThatExist) {
    struct Case {
        const char* app;
        std::set<std::string> existing;
        const char* expected;
    } cases[] = {
        // A build tree: the text before the last "out".
        {"C:/dev/out/Release/", {"C:/dev/Utils/Keepall/KPData/"}, "C:/dev/Utils/Keepall/KPData/"},
        // "layout" holds "out", but the folder it would lead to is missing.
        {"C:/x/layout/bin/", {}, "C:/x/layout/bin/"},
        {"C:/x/layout/bin/", {"C:/x/layout/bin/KPData/"}, "C:/x/layout/bin/KPData/"},
        {"C:/home/scout/", {"C:/home/scUtils/Keepall/KPData/"}, "C:/home/scUtils/Keepall/KPData/"},
        {"C:/Tool/", {"C:/Tool/KPData/"}, "C:/Tool/KPData/"},
        {"C:/Tool/", {}, "C:/Tool/"},
    };
    for (const Case& c : cases) {
        // The case's set stands for the disk, so a folder exists only when it is spelled exactly
        // as in the set, with its closing slash.
        auto exists = [&](const std::string& folder) { return c.existing.count(folder) != 0; };
        EXPECT_EQ(KPDeriveDataFolder(c.app, exists), c.expected) << c.app;
    }
}

// A run of blanks or tabs counts as one separator, so no empty words arise. The quotes stay in the
// word: "My Files" keeps its blank, and whoever reads the switch still sees both quote marks.
TEST(AppendWords, SplitAtBlanksAndKeepQuotedWordsWhole) {
    EXPECT_EQ(KPSplitAppendWords("-dev:1 -loadLog"), (std::vector<std::string>{"-dev:1", "-loadLog"}));
    EXPECT_EQ(KPSplitAppendWords("  -a\t\t-b  "), (std::vector<std::string>{"-a", "-b"}));
    EXPECT_EQ(KPSplitAppendWords("-activeUserDataDir:\"C:/My Files/Zums\" -x"),
              (std::vector<std::string>{"-activeUserDataDir:\"C:/My Files/Zums\"", "-x"}));
    EXPECT_TRUE(KPSplitAppendWords("   ").empty());
}

// Ids are hexadecimal with or without "0x", so "7f" is 127, and blanks before the key are skipped.
// Only the first ';' splits the value: "0x3;a;b" gives class 3 and location "a;b". Nine digits do
// not fit 32 bits and make the entry bad.
TEST(SegmentEntries, ReadIdClassAndLocation) {
    struct Case {
        const char* key;
        const char* value;
        eKPSegmentEntry kind;
        uint32_t id, classId;
        const char* location;
    } cases[] = {
        {"0x1", "0xABC;%DataDirectory%Res/x.package", eKPSegmentEntry::kSegment, 1, 0xabc, "%DataDirectory%Res/x.package"},
        {"  7f", "12345678", eKPSegmentEntry::kSegment, 0x7f, 0x12345678, ""},  // no ';': whole value is the class
        {"0x2", "0x3;a;b", eKPSegmentEntry::kSegment, 2, 3, "a;b"},
        {"BEGIN_GROUP", "whatever", eKPSegmentEntry::kGroupMarker, 0, 0, ""},
        {"END_GROUP", "", eKPSegmentEntry::kGroupMarker, 0, 0, ""},
        {"0x123456789", "0x1;x", eKPSegmentEntry::kBad, 0, 0, ""},  // nine digits
        {"zz", "0x1;x", eKPSegmentEntry::kBad, 0, 0, ""},
        {"0x1", "nothex;x", eKPSegmentEntry::kBad, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // A new entry for each case, so that values parsed for an earlier one cannot make a later
        // check pass.
        sKPSegmentEntry entry;
        std::string why;
        ASSERT_EQ(KPParseSegmentEntry(c.key, c.value, entry, why), c.kind) << c.key;
        if (c.kind == eKPSegmentEntry::kBad) {
            EXPECT_FALSE(why.empty()) << c.key;
        }
        // Markers and bad entries stop here; their id, class and location columns are only fillers
        // and are not compared.
        if (c.kind != eKPSegmentEntry::kSegment) continue;
        EXPECT_EQ(entry.segmentId, c.id) << c.key;
        EXPECT_EQ(entry.classId, c.classId) << c.key;
        EXPECT_EQ(entry.location, c.location) << c.key;
    }
}

// The second "%Language%" stays as it is because each token is replaced once. The data folder
// brings its own closing slash, so "Res/" follows it directly.
TEST(SegmentEntries, LocationTokensAreReplacedAtTheirFirstPlace) {
    EXPECT_EQ(KPExpandLocation("%DataDirectory%Res/%Language%/%Language%.package", "Z:/d/", "German"),
              "Z:/d/Res/German/%Language%.package");
}

// Unlike segment ids, a number without "0x" is decimal here. 4294967296 is 2 to the power 32, one
// more than 32 bits hold, and "12abc" is refused as a whole instead of being read as 12.
TEST(FactoryEntries, AreHexadecimalOrDecimalAndAt32Bits) {
    uint32_t type = 0, classId = 0;
    std::string why;
    EXPECT_TRUE(KPParseFactoryEntry("0x856DDBAC", "2734667219", type, classId, why));
    EXPECT_EQ(type, 0x856ddbacu);
    EXPECT_EQ(classId, 2734667219u);
    EXPECT_FALSE(KPParseFactoryEntry("4294967296", "1", type, classId, why));
    // The reason has to quote the refused text, so that the user can find the entry in the ini
    // file.
    EXPECT_NE(why.find("4294967296"), std::string::npos);
    EXPECT_FALSE(KPParseFactoryEntry("12abc", "1", type, classId, why));
}

// Keys and values hold characters that a name could treat specially: the "%2F" must not come back
// as '/', and the '/' in "x/y" must not split the value. The factory entry is stored between the
// same calls to show that listing one class leaves the other out.
TEST(StoredEntries, KeepKeyValueAndOrderThroughTheNameMap) {
    cKRAutoRef<cKRNameMapService> names(new cKRNameMapService);
    ASSERT_TRUE(KPStoreConfigurationEntry(names, kKPSegmentClassName, "0x2", "0x3;%DataDirectory%a/b%2F.package"));
    ASSERT_TRUE(KPStoreConfigurationEntry(names, kKPSegmentClassName, "BEGIN_GROUP", "x/y"));
    ASSERT_TRUE(KPStoreConfigurationEntry(names, kKPFactoryClassName, "1", "2"));
    const auto entries = KPStoredConfigurationEntries(names, kKPSegmentClassName);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], (std::pair<std::string, std::string>{"0x2", "0x3;%DataDirectory%a/b%2F.package"}));
    EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"BEGIN_GROUP", "x/y"}));
}

TEST(GraphicsErrors, NameTheirCauseAndOtherCodesARenderingError) {
    const std::pair<int32_t, const char*> cases[] = {
        {0, "The graphics adapter in this system experienced an internal error!"},
        {1, "Failed to initialize Direct3D!\n\nPlease make sure DirectX 9 has been installed on this system."},
        {2, "Failed to enumerate any DirectX 9 compatible graphics adapters in this system!"},
        {3, "The application experienced a rendering error!\n\nThe application will now terminate..."},
        {7, "The application experienced a rendering error!\n\nThe application will now terminate..."},
        {-1, "The application experienced a rendering error!"},
    };
    // Only the beginning is compared, so the texts may go on after it. The text expected for -1 is
    // also the beginning of the one for 3 and 7, so this check alone does not tell them apart.
    for (const auto& [code, start] : cases)
        EXPECT_EQ(std::string(KPGraphicsErrorText(code)).rfind(start, 0), 0u) << code;
    EXPECT_EQ(KPDirect3DErrorText("D3DERR_DEVICELOST"),
              "Direct3D returned an error: D3DERR_DEVICELOST!\n\nThe application will now terminate...");
}

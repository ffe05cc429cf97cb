/*
 * Checks the content item reader against real files: the fixture tests write small packages or raw
 * bytes into a temporary folder, let the reader fill an item record and compare its fields with
 * the expected text. Labels come from the token source, so an expected "{18,20}" shows which table
 * and index were asked for, and no text packages are needed. The flag text builders are tested
 * first, by themselves. A damaged file still counts as read: ReadAssetInfo returns true for it,
 * and the record's damaged flag tells it from a good one.
 */
#include "app/items/KPAssetInfoReader.h"
#include "app/items/KPItemFlagTexts.h"
#include "app/items/KPItemLabels.h"
#include "framework/com/KRAutoRef.h"
#include "platform/Drives.h"
#include "resdb/segments/KRDBPackedFormat.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using tRecords = std::map<cKRResKey, std::vector<uint8_t>, cKRResKeyLess>;

constexpr uint32_t kGroup = 0x7f3c9a01;
constexpr uint32_t kObjd = 0x4f424a44, kPart = 0xebcf3e27, kMaterial = 0x4c697e5a, kGeometry = 0x7ba3838c;
// No row of the kind table matches kUnknown, so a package holding only that type must come out as
// kind 5.
constexpr uint32_t kSized = 0x6c589723, kGlob = 0x474c4f42, kUnknown = 0x0a1b2c3d;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Gives each test an empty folder and a reader over token labels. Package and Raw return the
// program form of a path, which the reader takes, while mFolder serves direct file access.
class AssetInfoReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        mFolder = fs::temp_directory_path() /
                  ("asset_info_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of a run that ended before TearDown must not mix with this test's files.
        fs::remove_all(mFolder);
        fs::create_directories(mFolder);
    }
    void TearDown() override { fs::remove_all(mFolder); }

    // A package written by the packed-file segment; its program path.
    std::string Package(const std::string& name, const tRecords& records) {
        const std::string path = platform::ProgramPathFromHostPath((mFolder / name).string());
        cKRAutoRef<cKRDBSegmentPackedFile> segment(new cKRDBSegmentPackedFile);
        segment->Init();
        segment->SetPath(cKRString(std::string_view(path)));
        // These checks are EXPECT because a gtest ASSERT can only stand in a function that returns
        // void.
        EXPECT_TRUE(segment->Open(true, true));
        for (const auto& [key, bytes] : records) EXPECT_TRUE(segment->WriteRecord(key, bytes.data(), uint32_t(bytes.size())));
        EXPECT_TRUE(segment->Close());
        segment->Shutdown();
        return path;
    }
    std::string Raw(const std::string& name, const std::string& bytes) {
        // The temporary stream is destroyed at the end of this statement, which closes the file
        // before its path is handed out. An existing file of that name is replaced.
        std::ofstream(mFolder / name, std::ios::binary) << bytes;
        return platform::ProgramPathFromHostPath((mFolder / name).string());
    }

    fs::path mFolder;
    // Declared before mReader, which is built from it: members are constructed in declaration
    // order.
    cKPItemLabelTokens mLabels{1};
    cKPAssetInfoReader mReader{mLabels, nullptr, nullptr};
};

TEST(ItemFlagTextsTest, FlagWordsBecomeTheirLabels) {
    cKPItemLabelTokens labels(1);
    using tBuilder = std::function<void(std::string&, uint32_t)>;
    // The case table holds pointers to these functions, so they are named objects that live until
    // the end of the test.
    const tBuilder category = [&](std::string& out, uint32_t v) { KPAppendCategoryFlagsText(labels, out, v); };
    const tBuilder second = [&](std::string& out, uint32_t v) { KPAppendSecondFlagsText(labels, out, v); };
    const tBuilder part = [&](std::string& out, uint32_t v) { KPAppendPartFlagsText(labels, out, v); };
    const tBuilder gender = [&](std::string& out, uint32_t v) { KPAppendGenderFlagsText(labels, out, v); };
    const tBuilder value = [&](std::string& out, uint32_t v) { KPAppendValueCodeText(labels, out, v); };
    // Category value 0x21 sets bits 0x01 and 0x20 and gives two labels; 0x80 has no label, so the
    // "none" label is followed by the value in eight hexadecimal digits. Separators differ:
    // category and second flags use a comma and a space, part and gender flags a bare comma.
    const struct {
        const tBuilder* builder;
        uint32_t flags;
        const char* text;
    } cases[] = {
        {&category, 0, "{18,18}, 0x00000000"},
        {&category, 0x21, "{25,73}, {20,3}"},
        {&category, 0x80, "{18,18}, 0x00000080"},
        {&second, 0, ""},
        {&second, 0x3, "{20,1}, {20,2}"},
        {&part, 0x3, "{25,25},{25,26}"},
        {&gender, 0, "{32,18}"},
        {&gender, 0x3, "{32,54},{32,55}"},
        {&value, 2, "{32,59}"},
        {&value, 7, "{32,18}, val=0x00000007"},
    };
    for (const auto& c : cases) {
        // The leading "<" must survive, which proves that a builder appends and does not
        // overwrite.
        std::string text = "<";
        (*c.builder)(text, c.flags);
        EXPECT_EQ(text, std::string("<") + c.text) << std::hex << c.flags;
    }
}

TEST(ItemFlagTextsTest, AgeFlagsAnswerWhetherTheyNameAnAgeOfTheirOwn) {
    cKPItemLabelTokens labels(1);
    // 0xfff has a bit above the eleven age bits and still reads as "All". "All" answers false
    // although 0x80 is among its bits, while 0x81, which is 0x01 and 0x80, answers true.
    const struct {
        uint32_t flags;
        const char* text;
        bool answer;
    } cases[] = {
        {0x7ff, "All", false},      {0xfff, "All", false},
        {0, "{18,18}", true},       {0x1, "{24,5}1", false},
        {0x21, "{24,5}1, {24,6}", false}, {0x81, "{24,5}1, {32,50}", true},
        {0x400, "{32,52}", false},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(KPAppendAgeFlagsText(labels, text, c.flags), c.answer) << std::hex << c.flags;
        EXPECT_EQ(text, c.text) << std::hex << c.flags;
    }
    EXPECT_EQ(KPCategoryLabel(labels, 2), "{19,6}");
    EXPECT_EQ(KPCategoryLabel(labels, 8), "{34,3}");
}

// The kind comes from the first row of the table whose record type the package holds.
TEST_F(AssetInfoReaderTest, TheRecordTypesDecideTheKind) {
    // Rows with two types pin the precedence: a material wins over an object and gives kind 2,
    // while an object with a part gives kind 4, not 0. Sub-kind 9 is kKPSubKindNone.
    const struct {
        const char* name;
        std::vector<uint32_t> types;
        int32_t kind;
        uint32_t subKind;
        const char* label;
    } cases[] = {
        {"empty", {}, 5, 9, "{18,18}"},
        {"unknown", {kUnknown}, 5, 9, "{18,18}"},
        {"object", {kObjd}, 0, 9, "{18,20}"},
        {"object and part", {kObjd, kPart}, 4, 9, "{18,19}"},
        {"material and object", {kMaterial, kObjd}, 2, 7, "{32,43}"},
        {"sized", {kSized}, 3, 9, "{18,27}"},
        {"mesh", {kGeometry}, 1, 0, "{34,3}"},
        // A part record that does not read is passed over: the item keeps the kind's own.
        {"mesh and part", {kGeometry, kPart}, 1, 9, ""},
    };
    for (const auto& c : cases) {
        tRecords records;
        // The types differ within a case, so each gets a key of its own. The body is a single
        // byte, so the expected kinds rest on the record types and not on readable contents.
        for (uint32_t type : c.types) records[cKRResKey(type, kGroup, 1, 0)] = Bytes("x");
        sKPItemRecord item;
        ASSERT_TRUE(mReader.ReadAssetInfo(Package(std::string(c.name) + ".package", records), item)) << c.name;
        EXPECT_EQ(item.kind, c.kind) << c.name;
        EXPECT_EQ(item.subKind, c.subKind) << c.name;
        EXPECT_EQ(item.kindLabel, c.label) << c.name;
        EXPECT_EQ(item.displayName, c.name) << c.name;
        // Even the package without records has a full checksum; an empty one is reserved for
        // damaged files.
        EXPECT_EQ(item.checksumText.size(), 32u) << c.name;
        EXPECT_FALSE(item.damaged) << c.name;
    }
}

TEST_F(AssetInfoReaderTest, OnlyTheTwoContentExtensionsAreRead) {
    const tRecords none;
    sKPItemRecord item;
    std::string reason;
    // The extension is compared with its case, so upper case is refused.
    EXPECT_FALSE(mReader.ReadAssetInfo(Package("X.PACKAGE", none), item, &reason));
    EXPECT_NE(reason.find("not a content file"), std::string::npos);
    // The extension must end the name; ".package" in the middle does not count.
    EXPECT_FALSE(mReader.ReadAssetInfo(Package("x.package.txt", none), item));
    // The disabled extension is still content: it changes the enabled status and is cut from the
    // display name just like ".package".
    ASSERT_TRUE(mReader.ReadAssetInfo(Package("Off.packagedisabled", none), item));
    EXPECT_EQ(item.enabledStatus, "{18,29}");
    EXPECT_EQ(item.displayName, "Off");
    ASSERT_TRUE(mReader.ReadAssetInfo(Package("On.package", none), item));
    EXPECT_EQ(item.enabledStatus, "{32,2}");
    EXPECT_EQ(item.webStatus, "{18,18}");
    EXPECT_EQ(item.description, "{18,35} " + item.fullPath);
    // A folder named like a package is passed over.
    fs::create_directories(mFolder / "folder.package");
    EXPECT_FALSE(mReader.ReadAssetInfo(platform::ProgramPathFromHostPath((mFolder / "folder.package").string()), item,
                                       &reason));
    EXPECT_EQ(reason, "the path is not a regular file");
}

// A package whose compressed-record directory has lost its key would read its compressed
// records as their compressed bytes: it is a damaged item that names the damage.
TEST_F(AssetInfoReaderTest, APackageWhoseDirectoryKeyIsDamagedIsADamagedItem) {
    // 5000 equal bytes compress well, which gives the package the compressed-record directory this
    // test needs; the assertion on changed stops the test if there is none.
    const std::string path = Package("directory.package", {{cKRResKey(kObjd, kGroup, 1, 0), Bytes(std::string(5000, 'z'))}});
    std::string bytes;
    {
        // The inner block closes this stream before Raw rewrites the same file.
        std::ifstream in(mFolder / "directory.package", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    constexpr uint32_t kIndexEntryBytes = 20;  // index minor version 1
    const auto word = [&](size_t at) { return KRReadLE32(reinterpret_cast<const uint8_t*>(bytes.data() + at)); };
    bool changed = false;
    // The word at offset 36 counts the index entries and the word at 40 says where they start, so
    // entry 2 begins 40 bytes after the index start.
    for (uint32_t i = 0; i < word(36); ++i) {
        const size_t at = word(40) + size_t(i) * kIndexEntryBytes;
        if (word(at) != kKRPackedDirectoryType) continue;
        // Flipping one bit is sure to change the byte. The type word at the start of the entry
        // stays intact, so the entry is still recognizable as the directory and only its key is
        // wrong.
        bytes[at + 8] = char(bytes[at + 8] ^ 0x01);  // a byte of the instance
        changed = true;
    }
    ASSERT_TRUE(changed) << "the package has a compressed-record directory";
    Raw("directory.package", bytes);
    sKPItemRecord item;
    ASSERT_TRUE(mReader.ReadAssetInfo(path, item));
    EXPECT_TRUE(item.damaged);
    EXPECT_EQ(item.kindLabel, "{1000,1}");
    EXPECT_TRUE(item.checksumText.empty());
    EXPECT_NE(item.description.find("compressed-record directory's index entry has the key"), std::string::npos)
        << item.description;
}

// A file name that is not UTF-8 is shown whole, each bad byte as U+FFFD; the path that
// every file operation uses keeps the file's own bytes.
TEST_F(AssetInfoReaderTest, NamesAreShownWholeWhileThePathKeepsItsBytes) {
    // The two bad bytes 0xff and 0xfe become two replacement characters, each EF BF BD in UTF-8,
    // not one for the pair.
    const std::string shown = "Bad\xEF\xBF\xBD\xEF\xBF\xBDName";
    sKPItemRecord item;
    const std::string path = Package("Bad\xff\xfeName.package", {});
    ASSERT_TRUE(mReader.ReadAssetInfo(path, item));
    EXPECT_EQ(item.fullPath, path);
    EXPECT_TRUE(fs::exists(mFolder / "Bad\xff\xfeName.package"));
    EXPECT_EQ(item.fileName, shown + ".package");
    EXPECT_EQ(item.displayName, shown);
    EXPECT_TRUE(item.description.ends_with(shown + ".package")) << item.description;
    // This file is no package either, so the naming rule is also checked for a damaged item.
    const std::string damaged = Raw("Worse\xc0.packagedisabled", "not a package");
    ASSERT_TRUE(mReader.ReadAssetInfo(damaged, item));
    EXPECT_EQ(item.fullPath, damaged);
    EXPECT_EQ(item.displayName, "Worse\xEF\xBF\xBD");
    EXPECT_TRUE(item.description.ends_with("Worse\xEF\xBF\xBD.packagedisabled")) << item.description;
}

// The object text is read again from the item's file: a package without object definitions
// empties it; a file that does not open leaves the item as it was.
TEST_F(AssetInfoReaderTest, ObjectInformationIsReadAgainFromTheItemsFile) {
    sKPItemRecord item;
    item.fullPath = Package("plain.package", {{cKRResKey(kUnknown, kGroup, 1, 0), Bytes("x")}});
    // The old text makes both outcomes visible: a successful read must clear it, a failed one must
    // keep it.
    item.description = "older text";
    EXPECT_TRUE(mReader.ReadFileObjectInfo(item));
    EXPECT_EQ(item.description, "");
    item.fullPath = Raw("text.package", "not a package");
    item.description = "older text";
    EXPECT_FALSE(mReader.ReadFileObjectInfo(item));
    EXPECT_EQ(item.description, "older text");
}

// A damaged file is an item that says why, is left as it was, and the next file still reads.
TEST_F(AssetInfoReaderTest, ADamagedFileIsAnItemAndStaysAsItWas) {
    // Three lines of 45 bytes make 135, enough for the reader to complain about the signature, as
    // checked below, and not about the length.
    std::string text;
    for (int i = 0; i < 3; ++i) text += "Just some text that is not a package at all.\n";
    const std::string damaged = Raw("text.package", text);
    const std::string good = Package("good.package", {{cKRResKey(kObjd, kGroup, 1, 0), Bytes("x")}});
    sKPItemRecord item;
    ASSERT_TRUE(mReader.ReadAssetInfo(damaged, item));
    EXPECT_TRUE(item.damaged);
    EXPECT_EQ(item.kind, 5);
    EXPECT_EQ(item.kindLabel, "{1000,1}") << "the program's own \"damaged\"";
    EXPECT_EQ(item.displayName, "text");
    // The status column still says whether the game loads the file, so that Disable and
    // Enable keep working on a damaged item.
    EXPECT_EQ(item.enabledStatus, "{32,2}");
    EXPECT_TRUE(item.checksumText.empty());
    EXPECT_FALSE(item.webCheckable);
    EXPECT_NE(item.description.find("is not \"DBPF\""), std::string::npos) << item.description;
    // Reading must neither change the file's bytes nor set it aside under a ".damaged" name.
    std::ifstream in(mFolder / "text.package", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    EXPECT_FALSE(fs::exists(mFolder / "text.package.damaged"));
    sKPItemRecord disabled;
    ASSERT_TRUE(mReader.ReadAssetInfo(Raw("text.packagedisabled", text), disabled));
    EXPECT_TRUE(disabled.damaged);
    EXPECT_EQ(disabled.kindLabel, "{1000,1}");
    EXPECT_EQ(disabled.enabledStatus, "{18,29}");
    // The record still holds the damaged file's values, so this also shows that a new read resets
    // the flag and the kind.
    ASSERT_TRUE(mReader.ReadAssetInfo(good, item));
    EXPECT_FALSE(item.damaged);
    EXPECT_EQ(item.kind, 0);
}

// Semi-global names: at least 65 bytes; a counted name never reads past the record.
TEST_F(AssetInfoReaderTest, SemiGlobalNamesStayInsideTheirRecord) {
    const std::string header(64, 'h');
    // The header alone is one byte short of the minimum and gives no name. The next name ends at
    // its first zero byte. A count of 5 cuts "Globals" to "Globa", and a count of 255 stops at the
    // five bytes that are left.
    const struct {
        uint32_t instance;
        std::string body;
        bool found;
        const char* name;
    } cases[] = {
        {1, header, false, ""},
        {2, header + "Seating\0tail\0"s, true, "Seating"},
        {3, header + "\x05" "Globals", true, "Globa"},
        {4, header + "\xff" "Short", true, "Short"},
    };
    tRecords records;
    // The instance number keeps the four keys apart.
    for (const auto& c : cases) records[cKRResKey(kGlob, kGroup, c.instance, 0)] = Bytes(c.body);
    sKPItemRecord item;
    ASSERT_TRUE(mReader.ReadAssetInfo(Package("globals.package", records), item));
    // Found names make the object text, in the package's order.
    EXPECT_EQ(item.description, "{18,51} \n\tSeating. \n\tGloba. \n\tShort. \n{18,35} " + item.fullPath);
    // Semi-global names are enough to make an item checkable on the web, though the package has no
    // object definition.
    EXPECT_TRUE(item.webCheckable);
}

}  // namespace

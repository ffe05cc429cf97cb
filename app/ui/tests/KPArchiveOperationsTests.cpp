// Enabling, disabling and deleting items' files: only items whose status differs change,
// names never replace or lose a file, the previewed file reopens under its new name (a
// preview that does not reopen ends the operation), a failed name change is reported for
// its item while the others go on, descriptions name the new file, and deleting takes only
// the item's own path.
#include "app/ui/KPArchiveOperations.h"

#include "app/ui/tests/PreviewTestSupport.h"
#include "framework/text/KRDisplayText.h"
#include "platform/FileMove.h"
#include "platform/tests/TestSupport.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

using previewtest::Texture;

// A failure reaches the view as the failure text, a space, the errno value and a newline, so
// EEXIST, 17 on Linux, reads "Name change failed 17\n".
const sKPArchiveTexts kTexts{"On", "Off", "Name change failed", "Deletion failed"};

// Keeps what the operations report so a test can compare it afterwards. The vectors keep order and
// repeats, while the map holds the last status given for a row, so a missing row means no change
// was reported for it.
class RecordingView final : public cIKPArchiveView {
public:
    void ShowFailure(const std::string& text) override { failures.push_back(text); }
    void RowChanged(int32_t row, const sKPItemRecord& item) override { rows[row] = item.enabledStatus; }
    void DescriptionChanged(const sKPItemRecord& item) override { described.push_back(item.description); }

    std::vector<std::string> failures;
    std::map<int32_t, std::string> rows;
    std::vector<std::string> described;
};

// Errno values that Inject hands to the file move, 0 for no fault. Inject is a free function
// without an object to look in, so they are globals and SetUp has to reset them.
int gInjectedRename = 0;
int gInjectedWrite = 0;

// Chooses the error by the step the move has reached. EXDEV at the rename sends the move on to
// copying, where the write can be made to fail in turn; other steps go ahead.
int Inject(platform::FileMoveStep step) {
    if (step == platform::FileMoveStep::kRename) return gInjectedRename;
    if (step == platform::FileMoveStep::kCopyWrite) return gInjectedWrite;
    return 0;
}

// Tests fill mItems with records of real files in the temporary folder, run an operation on a
// selection of them, then compare the folder, the records and what mView kept. Selections hold raw
// pointers into mItems, so none may be used after it is cleared.
class ArchiveTest : public previewtest::PreviewFixture {
protected:
    void SetUp() override {
        PreviewFixture::SetUp();
        gInjectedRename = gInjectedWrite = 0;
        platform::SetFileMoveFault(&Inject);
    }
    // The hook would outlive the fixture if it were not taken out here, and the preview closes its
    // file before the base fixture is torn down.
    void TearDown() override {
        platform::SetFileMoveFault(nullptr);
        mPreview.Close();
        PreviewFixture::TearDown();
    }

    // An item of a package file with one texture; its status follows its extension.
    sKPItemRecord& Item(const std::string& fileName) {
        const std::string path = WritePackage(fileName, {{Texture(1), imagetest::EncodeImage({"levels=1"}).record}});
        sKPItemRecord& item = mItems.emplace_back();
        item.fullPath = path;
        item.fileName = KRDisplayText(fileName);
        // The text ends with the path in its display form, the tail that a name change replaces.
        // fullPath keeps the raw bytes, since it must still open the file.
        item.description = "About it.\n\nFile: " + KRDisplayText(path);
        item.enabled = !fileName.ends_with(kKPDisabledExtension);
        item.enabledStatus = item.enabled ? kTexts.enabled : kTexts.disabled;
        return item;
    }
    std::vector<sKPSelectedItem> Select(std::initializer_list<int32_t> rows) {
        std::vector<sKPSelectedItem> selection;
        for (const int32_t row : rows) selection.push_back({row, &mItems[size_t(row)]});
        return selection;
    }
    // Lists the whole folder, not just the items' files, so a stray partial copy or a lost file
    // makes a comparison fail. Directory iteration has no fixed order, hence the set.
    std::set<std::string> Names() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder.Host()))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::string Bytes(const std::string& name) { return testsupport::ReadHostFile(mFolder.HostPath(name)); }

    std::deque<sKPItemRecord> mItems;  // stable addresses
    cKPPreviewPackage mPreview;
    RecordingView mView;
};

TEST_F(ArchiveTest, DisablingChangesOnlyEnabledItemsAndEnablingBringsThemBack) {
    Item("a.package");
    Item("b.packagedisabled");
    Item("c.package");
    const std::string before = Bytes("a.package");
    // The first argument is true to disable and false to enable. Rows 0 and 2 are renamed; row 1
    // has the wanted status already, so the view hears nothing about it.
    EXPECT_TRUE(KPChangeArchiveStatus(true, Select({0, 1, 2}), mPreview, kTexts, mView));
    EXPECT_EQ(Names(), (std::set<std::string>{"a.packagedisabled", "b.packagedisabled", "c.packagedisabled"}));
    EXPECT_EQ(mView.rows, (std::map<int32_t, std::string>{{0, "Off"}, {2, "Off"}}));
    EXPECT_EQ(mItems[0].fileName, "a.packagedisabled") << "the file name keeps its extension";
    EXPECT_EQ(mItems[0].fullPath, mFolder.Program("a.packagedisabled"));
    EXPECT_EQ(mItems[0].enabledStatus, "Off");
    EXPECT_FALSE(mItems[0].enabled);
    EXPECT_TRUE(mView.failures.empty());

    mView.rows.clear();
    // With no item to change the result is false, the same answer as for a failure, so the result
    // alone does not tell the two apart.
    EXPECT_FALSE(KPChangeArchiveStatus(true, Select({0, 1, 2}), mPreview, kTexts, mView)) << "all disabled already";
    EXPECT_TRUE(mView.rows.empty());

    EXPECT_TRUE(KPChangeArchiveStatus(false, Select({0}), mPreview, kTexts, mView));
    EXPECT_EQ(Names(), (std::set<std::string>{"a.package", "b.packagedisabled", "c.packagedisabled"}));
    EXPECT_EQ(Bytes("a.package"), before);
    EXPECT_EQ(mItems[0].fileName, "a.package");
}

TEST_F(ArchiveTest, ThePreviewedFileReopensUnderItsNewName) {
    Item("a.package");
    ASSERT_TRUE(mPreview.Open(mItems[0].fullPath));
    mPreview.BuildTextureKeyList();
    // The rename takes the file away from the path the preview holds, so the operation has to open
    // it again and rebuild the key list. Reading a texture afterwards shows that the package
    // behind the list is usable, which the count alone would not.
    EXPECT_TRUE(KPChangeArchiveStatus(true, Select({0}), mPreview, kTexts, mView));
    EXPECT_EQ(mPreview.GetPath(), mFolder.Program("a.packagedisabled"));
    EXPECT_EQ(mPreview.GetTextureCount(), 1u);
    cKRAutoRef<cIImageData> image;
    EXPECT_TRUE(mPreview.ReadTexture(0, image));
}

TEST_F(ArchiveTest, FailuresAreReportedPerItemAndNothingIsLost) {
    struct Case {
        const char* what;
        int renameError, writeError;
        bool clash;
        int error;  // 0: the first item changes
    };
    // EXDEV alone is no failure, because the move falls back to a copy and both items change. With
    // ENOSPC added the copy fails as well, and ENOSPC is reported, not the EXDEV that led there.
    // In the clash nothing is injected: the existing file itself brings EEXIST.
    const Case cases[] = {
        {"the other name exists", 0, 0, true, EEXIST},
        {"across devices", EXDEV, 0, false, 0},
        {"across devices onto a full disk", EXDEV, ENOSPC, false, ENOSPC},
        {"a read-only folder", EACCES, 0, false, EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : Names()) std::filesystem::remove(mFolder.HostPath(name));
        mItems.clear();
        mView = {};
        Item("a.package");
        Item("b.package");
        if (c.clash) std::ofstream(mFolder.HostPath("a.packagedisabled")) << "the other copy";
        const std::string before = Bytes("a.package");
        // The first item is previewed in each case, so a name change that fails must also leave
        // the preview on the old path with its key list.
        ASSERT_TRUE(mPreview.Open(mItems[0].fullPath));
        mPreview.BuildTextureKeyList();
        gInjectedRename = c.renameError;
        gInjectedWrite = c.writeError;
        // The second item changes (or fails) the same way; the last outcome is the result.
        const bool changed = KPChangeArchiveStatus(true, Select({0, 1}), mPreview, kTexts, mView);
        gInjectedRename = gInjectedWrite = 0;
        if (c.error == 0) {
            EXPECT_TRUE(changed);
            EXPECT_EQ(Bytes("a.packagedisabled"), before);
            EXPECT_EQ(Names(), (std::set<std::string>{"a.packagedisabled", "b.packagedisabled"}));
            EXPECT_TRUE(mView.failures.empty());
            continue;
        }
        EXPECT_EQ(mView.failures.front(), "Name change failed " + std::to_string(c.error) + "\n");
        EXPECT_EQ(Bytes("a.package"), before) << "the original stays byte for byte";
        EXPECT_EQ(mItems[0].fullPath, mFolder.Program("a.package"));
        EXPECT_EQ(mItems[0].enabledStatus, "On");
        EXPECT_EQ(mView.rows.count(0), 0u);
        EXPECT_EQ(mPreview.GetPath(), mFolder.Program("a.package")) << "the preview stays on the file";
        EXPECT_EQ(mPreview.GetTextureCount(), 1u);
        if (c.clash) {
            EXPECT_TRUE(changed) << "the second item changed";
            EXPECT_EQ(Bytes("a.packagedisabled"), "the other copy");
            EXPECT_EQ(Names(), (std::set<std::string>{"a.package", "a.packagedisabled", "b.packagedisabled"}));
        } else {
            EXPECT_FALSE(changed);
            EXPECT_EQ(mView.failures.size(), 2u);
            EXPECT_EQ(Names(), (std::set<std::string>{"a.package", "b.package"})) << "no partial copy is left";
        }
    }
}

TEST_F(ArchiveTest, AFailedReopenEndsTheOperationAndLeavesTheOthers) {
    Item("a.package");
    Item("b.package");
    ASSERT_TRUE(mPreview.Open(mItems[0].fullPath));
    mPreview.BuildTextureKeyList();
    // The previewed file is damaged behind the preview's back: it will not open again.
    std::ofstream(mFolder.HostPath("a.package"), std::ios::trunc) << "damaged";
    // a.package is renamed first and then fails to reopen; the operation returns at that point,
    // before it comes to b.package.
    EXPECT_FALSE(KPChangeArchiveStatus(true, Select({0, 1}), mPreview, kTexts, mView)) << "a failure, not a success";
    EXPECT_EQ(Names(), (std::set<std::string>{"a.packagedisabled", "b.package"})) << "b is left alone";
    EXPECT_EQ(mItems[0].fullPath, mFolder.Program("a.packagedisabled")) << "a did change name";
    EXPECT_EQ(mItems[1].fullPath, mFolder.Program("b.package"));
    EXPECT_EQ(mItems[1].enabledStatus, "On");
    EXPECT_TRUE(mItems[1].enabled);
    // The row is reported although the reopen failed, since the file did change its name and the
    // list has to show that.
    EXPECT_EQ(mView.rows, (std::map<int32_t, std::string>{{0, "Off"}}));
    EXPECT_FALSE(mPreview.IsOpen());
    EXPECT_EQ(mPreview.GetTextureCount(), 0u);
    cKRAutoRef<cIImageData> image;
    EXPECT_FALSE(mPreview.ReadTexture(0, image)) << "stepping after the failed open reads nothing";
}

// A name that is not UTF-8 is shown with U+FFFD for each bad byte, while the file keeps its
// bytes; its description's file line follows every change of name.
TEST_F(ArchiveTest, TheNamesAndTheDescriptionFollowTheFileAndItsBytes) {
    // 0xff and 0xfe occur nowhere in UTF-8. A \x escape takes in every hex digit that follows it,
    // so the text after it must not start with one; N ends the escape, while a letter from a to f
    // would become part of it.
    const std::string bad = "Bad\xff\xfeName";
    const std::string shown = "Bad\xEF\xBF\xBD\xEF\xBF\xBDName";
    Item("other.package");
    Item(bad + ".package");
    EXPECT_TRUE(KPChangeArchiveStatus(true, Select({1}), mPreview, kTexts, mView));
    EXPECT_EQ(Names(), (std::set<std::string>{"other.package", bad + ".packagedisabled"})) << "exactly that file";
    EXPECT_EQ(mItems[1].fullPath, mFolder.Program(bad + ".packagedisabled"));
    EXPECT_EQ(mItems[1].fileName, shown + ".packagedisabled");
    const std::string disabled = "About it.\n\nFile: " + KRDisplayText(mFolder.Program(bad + ".packagedisabled"));
    EXPECT_EQ(mItems[1].description, disabled);
    EXPECT_TRUE(mItems[1].description.ends_with(shown + ".packagedisabled"));
    EXPECT_EQ(mView.described, std::vector<std::string>{disabled});
    EXPECT_EQ(mItems[0].description, "About it.\n\nFile: " + mFolder.Program("other.package"));

    EXPECT_TRUE(KPChangeArchiveStatus(false, Select({0, 1}), mPreview, kTexts, mView));
    EXPECT_EQ(Names(), (std::set<std::string>{"other.package", bad + ".package"}));
    EXPECT_EQ(mItems[1].description, "About it.\n\nFile: " + KRDisplayText(mFolder.Program(bad + ".package")));
    EXPECT_EQ(mView.described.size(), 2u) << "only the changed item";
    // A description that does not end with the file's path keeps its text.
    mItems[0].description = "Written by hand";
    EXPECT_TRUE(KPChangeArchiveStatus(true, Select({0}), mPreview, kTexts, mView));
    EXPECT_EQ(mItems[0].description, "Written by hand");
}

TEST_F(ArchiveTest, DeleteTakesOnlyTheItemsOwnPaths) {
    Item("a.package");
    Item("b.package");
    Item("c.package");
    Item("keep.package");
    // b is a link to a file outside the item list; deleting b leaves its target.
    std::filesystem::rename(mFolder.HostPath("b.package"), mFolder.HostPath("target.bin"));
    // The real package now lies under target.bin and b.package is a link to it. Deleting must act
    // on the link itself; following it would remove target.bin, which the folder check would show.
    std::filesystem::create_symlink(mFolder.HostPath("target.bin"), mFolder.HostPath("b.package"));
    std::filesystem::remove(mFolder.HostPath("c.package"));  // already gone: its deletion fails
    std::vector<sKPItemRecord*> items;
    for (sKPItemRecord& item : mItems) items.push_back(&item);
    ASSERT_TRUE(mPreview.Open(mItems[0].fullPath));
    mPreview.BuildTextureKeyList();

    KPDeleteSelected(Select({0, 1, 2}), mPreview, kTexts, mView, items);
    EXPECT_FALSE(mPreview.IsOpen()) << "the previewed file was closed first";
    EXPECT_EQ(mPreview.GetTextureCount(), 0u);
    EXPECT_EQ(Names(), (std::set<std::string>{"keep.package", "target.bin"}));
    EXPECT_EQ(mView.failures, std::vector<std::string>{"Deletion failed " + std::to_string(ENOENT) + "\n"});
    // a and b leave the list. c stays because its deletion failed, although its file is gone, and
    // keep was not selected. The remaining pointers keep their order.
    EXPECT_EQ(items, (std::vector<sKPItemRecord*>{&mItems[2], &mItems[3]}));

    ASSERT_TRUE(mPreview.Open(mItems[3].fullPath));
    KPCloseIfSelected(Select({2}), mPreview);
    EXPECT_TRUE(mPreview.IsOpen()) << "another item's file stays open";
}

// The extension starts at the last dot after the last separator. In C:\a.b\item the only dot
// belongs to the folder, so the extension is appended; a search through the whole path would give
// C:\a.package. In v1.2.package the first dot stays and just the last part is replaced.
TEST(ArchivePathsTest, ExtensionsChangeOnTheFileNameOnly) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"C:\\a.b\\item.package", kKPDisabledExtension, "C:\\a.b\\item.packagedisabled"},
        {"C:\\a.b\\item.packagedisabled", kKPEnabledExtension, "C:\\a.b\\item.package"},
        {"C:\\a.b\\item", kKPEnabledExtension, "C:\\a.b\\item.package"},
        {"/x.y/v1.2.package", kKPDisabledExtension, "/x.y/v1.2.packagedisabled"},
    };
    for (const auto& [path, extension, expected] : cases) EXPECT_EQ(KPWithExtension(path, extension), expected);
    EXPECT_EQ(KPFileNameOf("C:\\a\\b/item.package"), "item.package");
}

}  // namespace

// After the web check the listed objects' descriptions are read again, not added to: each
// is emptied, read by the application from its file and ends with the line naming the
// file; the preview's file is closed while they are read and opened again after.
#include "app/ui/KPListedDescriptions.h"

#include "app/items/KPItemLabels.h"
#include "app/ui/IKPAppFW.h"
#include "app/ui/tests/PreviewTestSupport.h"
#include "framework/text/KRDisplayText.h"

#include <deque>
#include <fstream>
#include <string>
#include <vector>

namespace {

using previewtest::Texture;

// The application's reader: the item's object text, and whether the preview was open then.
class FakeApplication final : public cIKPAppFW {
public:
    // Only a reference is kept, so the preview passed in must outlive this object.
    explicit FakeApplication(const cKPPreviewPackage& preview) : mPreview(preview) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    // The count is fixed because the fixture owns this object as a plain member; releasing it must
    // not delete it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    cIKPUIScreen* GetScreenWindow() override { return nullptr; }
    cINQRenderSettings* GetRenderSettings() override { return nullptr; }
    bool RescanFolder(const char*) override { return false; }
    bool ReadFileObjectInfo(sKPItemRecord& item) override {
        // The path is recorded before the answer is checked, so a refused read is listed too.
        read.push_back(item.fullPath);
        // Once true this stays true, so a single read with the preview open is enough to fail the
        // test.
        previewOpenWhileReading = previewOpenWhileReading || mPreview.IsOpen();
        if (!answer) return false;
        item.description = "Object of " + item.fileName + "\n\n";
        return true;
    }
    bool answer = true;
    bool previewOpenWhileReading = false;
    std::vector<std::string> read;

private:
    const cKPPreviewPackage& mPreview;
};

class ListedDescriptions : public previewtest::PreviewFixture {
protected:
    sKPItemRecord& Item(const std::string& name, int32_t kind) {
        // A deque keeps references to its elements valid when it grows at the end. The tests hold
        // several of these references at once and mPointers stores their addresses, which a
        // growing vector would invalidate.
        sKPItemRecord& item = mItems.emplace_back();
        item.fullPath = WritePackage(name, {{Texture(1), imagetest::EncodeImage({"levels=1"}).record}});
        item.fileName = KRDisplayText(name);
        item.displayName = "Shown " + name;
        item.kind = kind;
        // The text already ends with the file line, so a rebuild that merely appended would show
        // that line twice.
        item.description = "As scanned.\n\n{18,35} " + KRDisplayText(item.fullPath);
        mPointers.push_back(&item);
        return item;
    }
    std::string Line(const sKPItemRecord& item) { return "{18,35} " + KRDisplayText(item.fullPath); }
    // The numbers in listed are positions in mPointers, which follow the order of the Item calls.
    void Rebuild(const std::vector<size_t>& listed, cIKPAppFW* application) {
        KPRebuildListedDescriptions(mPointers, listed, application, mLabels, mPreview);
    }

    std::deque<sKPItemRecord> mItems;
    std::vector<sKPItemRecord*> mPointers;
    cKPItemLabelTokens mLabels{1};
    cKPPreviewPackage mPreview;
    FakeApplication mApplication{mPreview};
};

TEST_F(ListedDescriptions, ListedObjectsAreReadAgainAndTheOthersStay) {
    sKPItemRecord& object = Item("object.package", kKPItemObject);
    sKPItemRecord& character = Item("character.package", kKPItemCharacter);
    sKPItemRecord& unlisted = Item("unlisted.package", kKPItemObject);
    sKPItemRecord& unnamed = Item("Bad\xff.package", kKPItemObject);
    unnamed.displayName.clear();
    // These are copies, since the references would show whatever the rebuild wrote.
    const std::string scanned = unlisted.description, characterText = character.description;
    ASSERT_TRUE(mPreview.Open(character.fullPath));
    mPreview.BuildTextureKeyList();

    // A second check (or a repeated message) must not add the line again.
    for (int round = 0; round < 2; ++round) {
        // With four items, 0 and 3 are objects to read, 1 is a character, 2 is left out and 99
        // lies past the end and must be ignored.
        Rebuild({0, 1, 3, 99}, &mApplication);
        EXPECT_EQ(object.description, "Object of object.package\n\n" + Line(object)) << round;
        EXPECT_EQ(character.description, characterText) << "not an object";
        EXPECT_EQ(unlisted.description, scanned);
        EXPECT_EQ(unnamed.description, "Object of Bad\xEF\xBF\xBD.package\n\n" + Line(unnamed));
        EXPECT_EQ(unnamed.displayName, "Bad\xEF\xBF\xBD") << "the file's name without extension";
    }
    // Two rounds with two objects each give four reads, in the order of the listed positions.
    EXPECT_EQ(mApplication.read, (std::vector<std::string>{object.fullPath, unnamed.fullPath, object.fullPath,
                                                           unnamed.fullPath}));
    EXPECT_FALSE(mApplication.previewOpenWhileReading);
    EXPECT_EQ(mPreview.GetPath(), character.fullPath) << "opened again after";
    EXPECT_EQ(mPreview.GetTextureCount(), 1u);
    cKRAutoRef<cIImageData> image;
    // Reading a texture proves that the package is usable again, beyond its path and count being
    // right.
    EXPECT_TRUE(mPreview.ReadTexture(0, image));
}

TEST_F(ListedDescriptions, WhatIsNotReadLeavesTheFileLineAlone) {
    sKPItemRecord& object = Item("object.package", kKPItemObject);
    sKPItemRecord& other = Item("other.package", kKPItemObject);
    ASSERT_TRUE(mPreview.Open(other.fullPath));
    // The previewed file is damaged meanwhile: the preview stays closed.
    std::ofstream(mFolder.HostPath("other.package"), std::ios::trunc) << "damaged";
    // A refused read leaves the description untouched in the fake, so the scanned text can vanish
    // only because the rebuild empties it first.
    mApplication.answer = false;
    Rebuild({0}, &mApplication);
    EXPECT_EQ(object.description, Line(object));
    EXPECT_FALSE(mPreview.IsOpen());
    EXPECT_EQ(mPreview.GetTextureCount(), 0u);
    // The second item was not listed before, so it still carries its scanned text here and shows
    // that emptying does not depend on having an application.
    Rebuild({0, 1}, nullptr);
    EXPECT_EQ(object.description, Line(object)) << "without the application";
    EXPECT_EQ(other.description, Line(other));
}

}  // namespace

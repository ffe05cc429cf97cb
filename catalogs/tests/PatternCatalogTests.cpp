/*
 * Runs the pattern catalog against real package files: registering its factory, indexing, saving
 * and deleting. PatternRecord builds the records, WritePackage puts them in a file, and
 * StartCatalog starts the resource manager and then the catalog. Tests with a package write it
 * first, start the catalog, add the package and only then query or save, because the first query
 * parses what is there.
 */
#include "catalogs/patterns/NQPatternCatalog.h"
#include "catalogs/patterns/NQPatternItemFactory.h"
#include "catalogs/records/NQCatalogProperties.h"
#include "catalogs/tests/CatalogServiceSupport.h"

#include <gtest/gtest.h>

namespace {

// A pattern record: its kind word and the instance its "resource" properties name.
template <class Item>
sTestRecord PatternRecord(uint32_t type, const char* word, uint32_t group, uint32_t instance, const char* name) {
    // The kind comes from the word under "type", not from the class, so the item has to read a
    // small set first. One floor-wall class thus yields floors, walls and, with an empty word, an
    // item without a kind.
    auto item = MakeItem<Item>();
    auto set = NewSet();
    NQWriteString(*set, "type", word);
    item->Read(*set);
    item->SetName(name);
    item->SetKey(cKRResKey(type, group, instance, 0));
    return {cKRResKey(type, group, instance, 0), BodyOf(static_cast<cINQPatternItem*>(item.Get()))};
}

}  // namespace

class PatternCatalog : public CatalogServiceTest {
protected:
    void StartCatalog() {
        StartManager();
        // The tests hold the concrete class, since they call members such as SetIdSource and
        // SetWritableCheck on it.
        mCatalog.Adopt(static_cast<cNQPatternCatalog*>(static_cast<cIKRSystemService*>(cNQPatternCatalog::Create())));
        mCatalog->AddRef();
        // Counting ids make new keys predictable: the save test expects instance 0x5000 for its
        // first item.
        mCatalog->SetIdSource(sCountingIds());
        ASSERT_TRUE(mCatalog->Init());
    }
    // Undoes StartCatalog in reverse order: the catalog shuts down and is released before the base
    // class tears down the rest. The check covers a test that ended before the catalog was made.
    void TearDown() override {
        if (mCatalog) mCatalog->Shutdown();
        mCatalog.Reset();
        CatalogServiceTest::TearDown();
    }
    cKRAutoRef<cNQPatternCatalog> mCatalog;
};

TEST_F(PatternCatalog, InitRegistersTheFactoryForTheFiveTypes) {
    StartCatalog();
    for (uint32_t type : cNQPatternItemFactory::Types()) {
        cKRAutoRef<cIKRPersistResourceFactory> factory;
        EXPECT_TRUE(mManager->GetFactoryForType(type, factory.Receive())) << std::hex << type;
    }
}

TEST_F(PatternCatalog, ParseIndexesByKindAndInstanceLazily) {
    const std::string package = Program("patterns.package");
    ASSERT_TRUE(WritePackage(package, {
        PatternRecord<cNQPatternItemFloorWall>(kNQPatternFloorWallType, "floor", 0x7f000001, 7, "first floor"),
        PatternRecord<cNQPatternItemFloorWall>(kNQPatternFloorWallType, "floor", 0x7f000002, 7, "second floor"),
        PatternRecord<cNQPatternItemFloorWall>(kNQPatternFloorWallType, "wall", 0x7f000001, 3, "wall"),
        PatternRecord<cNQPatternItemFloorWall>(kNQPatternFloorWallType, "", 0x7f000001, 4, "no kind"),
        PatternRecord<cNQPatternItemRoof>(kNQPatternRoofType, "roof", 0x7f000001, 9, "roof b"),
        PatternRecord<cNQPatternItemRoof>(kNQPatternRoofType, "roof", 0x7f000001, 2, "roof a"),
        PatternRecord<cNQPatternItemCanh>(kNQPatternCanhType, "canh", 0x7f000001, 5, "gnome"),
    }));
    StartCatalog();
    AddPackage(package);
    // The first query parses.
    std::vector<cINQPatternItemFloorWall*> floors;
    mCatalog->GetFloorWallItems(floors, 0);
    ASSERT_EQ(floors.size(), 1u);
    // Both floors have instance 7, and the one of group 0x7f000002 is kept.
    EXPECT_STREQ(floors[0]->GetItem()->GetName(), "second floor");
    // Two floors with one instance id keep one entry and count twice; kind 0 counts too.
    EXPECT_EQ(mCatalog->Parse(), 7u);
    std::vector<cINQPatternItemFloorWall*> walls;
    mCatalog->GetFloorWallItems(walls, 1);
    ASSERT_EQ(walls.size(), 1u);
    // The argument is 0 for floors and 1 for walls, one less than the item kinds 1 and 2. The
    // value 2 matches nothing, and the query also empties the vector, which still held the wall.
    mCatalog->GetFloorWallItems(walls, 2);
    EXPECT_TRUE(walls.empty());
    std::vector<cINQPatternItemRoof*> roofs;
    mCatalog->GetRoofItems(roofs);
    ASSERT_EQ(roofs.size(), 2u);
    // Items come in order of instance, not of writing: 2 stands before 9.
    EXPECT_STREQ(roofs[0]->GetItem()->GetName(), "roof a");
    std::vector<cINQPatternItemCanh*> canhs;
    mCatalog->GetCanhItems(canhs);
    EXPECT_EQ(canhs.size(), 1u);
    std::vector<cINQPatternItemFence*> fences;
    mCatalog->GetFenceItems(fences);
    EXPECT_TRUE(fences.empty());
    // Clearing drops the index but not the package, so the next query parses again and finds both
    // roofs.
    mCatalog->Clear();
    mCatalog->GetRoofItems(roofs);
    EXPECT_EQ(roofs.size(), 2u);
}

TEST_F(PatternCatalog, SaveItemCompletesTheKeyAndWritesTheSegment) {
    const std::string package = Program("saved.package");
    ASSERT_TRUE(WritePackage(package, {}));
    StartCatalog();
    AddPackage(package);
    cKRAutoRef<cIKRDBSegment> segment;
    ASSERT_TRUE(mManager->FindSegmentByPath(cKRString(package), segment.Receive()));
    auto roof = MakeItem<cNQPatternItemRoof>();
    roof->SetName("new roof");
    roof->SetTextureTop("slate");
    ASSERT_TRUE(mCatalog->SaveItem(roof.Get(), segment));
    cKRResKey key;
    roof->GetKey(&key);
    // The roof had no key before the save. SaveItem filled in the roof type, the default group and
    // the next id.
    EXPECT_EQ(key, cKRResKey(kNQPatternRoofType, cNQPatternCatalog::kDefaultGroup, 0x5000, 0));
    // Without a segment, the one that holds the key takes the changed item.
    roof->SetTextureTop("tile");
    ASSERT_TRUE(mCatalog->SaveItem(roof.Get(), nullptr));
    // Makes the manager let go of the item. Otherwise it could hand back an object in memory, and
    // the check would not prove that "tile" reached the package.
    mManager->RemoveResource(key);
    cKRAutoRef<cINQPatternItemRoof> loaded;
    ASSERT_TRUE(mManager->GetResource(key, cINQPatternItemRoof::kIID, loaded.ReceiveVoid(), 0, 0));
    EXPECT_STREQ(loaded->GetTextureTop(), "tile");
    EXPECT_STREQ(loaded->GetItem()->GetName(), "new roof");
    // An unknown key without a segment has nowhere to go.
    auto stray = MakeItem<cNQPatternItemFence>();
    // No package here holds this group and instance, so the search for a segment finds none.
    stray->SetKey(cKRResKey(0, 0x7f0000ff, 1, 0));
    EXPECT_FALSE(mCatalog->SaveItem(stray.Get(), nullptr));
}

TEST_F(PatternCatalog, DeleteItemPackageDeletesOnlyWritablePackages) {
    const std::string package = Program("content.package");
    ASSERT_TRUE(WritePackage(package, {PatternRecord<cNQPatternItemFence>(kNQPatternFenceType, "fence", 0x7f000001,
                                                                           11, "fence")}));
    StartCatalog();
    AddPackage(package);
    std::vector<cINQPatternItemFence*> fences;
    mCatalog->GetFenceItems(fences);
    ASSERT_EQ(fences.size(), 1u);
    cINQPatternItem* item = fences[0]->GetItem();
    // The check is replaced so that the result does not hang on the file's real permissions. A
    // refusal must leave the file in place and the item usable for the second try.
    mCatalog->SetWritableCheck([](const cKRString&) { return false; });
    EXPECT_FALSE(mCatalog->DeleteItemPackage(item));
    EXPECT_TRUE(std::filesystem::exists(Host("content.package")));
    mCatalog->SetWritableCheck([](const cKRString&) { return true; });
    EXPECT_TRUE(mCatalog->DeleteItemPackage(item));
    EXPECT_FALSE(std::filesystem::exists(Host("content.package")));
    // The check still answers true here, so the failure comes from the item, which belongs to no
    // package.
    auto unsaved = MakeItem<cNQPatternItemFence>();
    EXPECT_FALSE(mCatalog->DeleteItemPackage(static_cast<cINQPatternItem*>(unsaved.Get())));
}

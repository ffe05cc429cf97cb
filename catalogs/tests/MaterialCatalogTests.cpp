/*
 * Tests the material catalog from its name key up to the service that a framework runs. Items
 * reach the index by being added directly, by being read from a package or a folder of record
 * files at start, or by being parsed again on a call or a message. Finds by object, model name,
 * subset and creator then show what was indexed. Source folders must be given to the application
 * before the catalog starts, because starting indexes them. The fixture makes the catalog
 * directly, except in the test that goes through the COM director and the framework's services.
 */
#include "catalogs/NQCatalogCOMDirector.h"
#include "catalogs/materials/NQMaterialCatalog.h"
#include "catalogs/records/NQCatalogProperties.h"
#include "catalogs/tests/CatalogServiceSupport.h"
#include "framework/com/KRCOM.h"
#include "framework/text/KRMessage2.h"
#include "framework/threads/KRMessageServer2.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

constexpr uint32_t kChairObject = 0x2c5a7710;
constexpr uint32_t kTableObject = 0x2c5a7720;

// The item gets no key, creator or family, so it has no record behind it until a test saves it.
cKRAutoRef<cNQModelMaterialItem> Material(uint32_t object, const char* model, const char* subset, const char* name) {
    auto item = MakeItem<cNQModelMaterialItem>();
    item->SetObjectGuid(object);
    item->SetModelName(model);
    item->SetSubsetName(subset);
    item->SetName(name);
    return item;
}

// Keeps the order of the found list, so a comparison checks the order of the results as well as
// their content.
std::vector<std::string> Subsets(const tNQModelMaterialList& list) {
    std::vector<std::string> subsets;
    for (const auto& item : list) subsets.push_back(item->GetSubsetName());
    return subsets;
}

}  // namespace

class MaterialCatalog : public CatalogServiceTest {
protected:
    // The catalog made directly, over the manager (its sources are the folders the test
    // gave the application).
    void StartCatalog() {
        StartManager();
        mCatalog.Adopt(static_cast<cNQMaterialCatalog*>(static_cast<cIKRSystemService*>(cNQMaterialCatalog::Create())));
        // Gives mCatalog the reference that its Reset releases.
        mCatalog->AddRef();
        // Counting ids make the keys of saved items predictable: the first item saved is expected
        // to get instance 0x5000.
        mCatalog->SetIdSource(sCountingIds());
        ASSERT_TRUE(mCatalog->Init());
    }
    // The catalog is shut down and released before the base class takes down what it runs on.
    // mCatalog is null here when a test never called StartCatalog or has already released the
    // catalog itself.
    void TearDown() override {
        if (mCatalog) mCatalog->Shutdown();
        mCatalog.Reset();
        CatalogServiceTest::TearDown();
    }
    cKRAutoRef<cNQMaterialCatalog> mCatalog;
};

TEST(MaterialNameKey, LowerCaseWithOneModelSuffix) {
    // The suffix counts only at the very end and in any letter case: "CHAIR_CRES" gains nothing,
    // "a_cresx" becomes "a_cresx_cres", and an empty name becomes the bare suffix.
    const std::pair<const char*, const char*> cases[] = {
        {"Chair", "chair_cres"}, {"chair_cres", "chair_cres"}, {"CHAIR_CRES", "chair_cres"},
        {"", "_cres"},           {"a_cresx", "a_cresx_cres"},  {"\xc3\x84rm", "\xc3\xa4rm_cres"}};
    for (const auto& [name, key] : cases) {
        // The last row leaves the table's comparison: its key holds the lower-case letter (bytes
        // C3 A4), while the function must leave the bytes C3 84 as they are and only add the
        // suffix.
        if (name[0] == '\xc3') {
            // Only ASCII letters fold.
            EXPECT_EQ(NQMaterialNameKey(name), "\xc3\x84rm_cres");
            continue;
        }
        EXPECT_EQ(NQMaterialNameKey(name), key) << name;
    }
}

// The program's road: a framework started on a game folder whose catalog holds a
// materials package; the catalogs' director makes the service by class id, the framework
// starts it with the last band, and the running catalog finds the items by model name.
TEST_F(MaterialCatalog, TheRunningCatalogFindsThePackagesItemsByModelName) {
    // Game folders are named with mixed case; the package is found all the same.
    const std::string folder = "Game/NQData/Res/Catalog/Materials/";
    CopyFixture("materials.package", folder, "Materials.Package");
    const std::vector<uint8_t> before = FileBytes(Host(folder + "Materials.Package"));
    mApp->Set(cNQMaterialCatalog::kMaterialsDirectory, {Program(folder)});
    StartManager();
    // The flag outlives the test object, so repeating this test in one process does not add the
    // director a second time.
    static bool linked = false;
    if (!linked) {
        KRGetCOMDirector()->AddDirector(GetNQCatalogCOMDirector());
        linked = true;
    }
    ASSERT_TRUE(GetNQCatalogCOMDirector()->OnStart(KRGetCOM()));
    ASSERT_TRUE(mFrameWork->StartServices(3));
    cKRAutoRef<cINQMaterialCatalog> catalog;
    ASSERT_TRUE(mFrameWork->GetSystemService(cNQMaterialCatalog::kServiceID, cINQMaterialCatalog::kIID,
                                             catalog.ReceiveVoid()));
    cKRAutoRef<cIKRSystemService> service;
    ASSERT_TRUE(KRQueryInterface(catalog.Get(), service.Receive()));
    EXPECT_TRUE(service->IsServiceRunning());
    // A second start leaves the one service.
    ASSERT_TRUE(GetNQCatalogCOMDirector()->OnStart(KRGetCOM()));

    tNQModelMaterialList found;
    catalog->FindByName(found, "Chair", nullptr, nullptr);
    EXPECT_EQ(Subsets(found), (std::vector<std::string>{"seat", "legs"}));
    EXPECT_EQ(DescribeMaterial(found[0]), ExpectedFields("materials"));
    // The same list is passed again without clearing: each find must replace the earlier results,
    // here two items by one. Model name and subset both match in any letter case.
    catalog->FindByName(found, "CHAIR_cres", "SEAT", nullptr);
    EXPECT_EQ(Subsets(found), std::vector<std::string>{"seat"});
    // Of the two chair items only the seat has this creator; a null creator, as in the calls
    // above, does not filter.
    const cNQGUID creator = {{1, 0, 0, 0}};
    catalog->FindByName(found, "chair", nullptr, &creator);
    EXPECT_EQ(Subsets(found), std::vector<std::string>{"seat"});
    catalog->FindByName(found, "table", nullptr, nullptr);
    EXPECT_EQ(Subsets(found), std::vector<std::string>{"top"});
    catalog->FindByName(found, "sofa", nullptr, nullptr);
    EXPECT_TRUE(found.empty());

    // Starting did not change the game's package.
    mFrameWork->StopServices(3);
    catalog.Reset();
    service.Reset();
    // Compared after the services have stopped, so a write made while shutting down would show as
    // well.
    EXPECT_EQ(FileBytes(Host(folder + "Materials.Package")), before);
}

TEST_F(MaterialCatalog, FindListsByObjectAndName) {
    StartCatalog();
    mCatalog->AddItem(Material(kTableObject, "table", "top", "marble"));
    mCatalog->AddItem(Material(kChairObject, "Chair", "seat", "oak"));
    mCatalog->AddItem(Material(kChairObject, "chair_cres", "legs", "oak"));
    mCatalog->AddItem(Material(kChairObject, "cushion", "cover", "silk"));
    tNQModelMaterialList found;
    // Object 0: every list, by ascending object and name.
    mCatalog->Find(found, 0, nullptr, nullptr, nullptr);
    // The table was added first but comes last, since 0x2c5a7710 is below 0x2c5a7720. Within the
    // chair object "chair_cres" sorts before "cushion_cres", and "Chair" and "chair_cres" share
    // one list in the order they were added.
    EXPECT_EQ(Subsets(found), (std::vector<std::string>{"seat", "legs", "cover", "top"}));
    mCatalog->Find(found, kChairObject, nullptr, nullptr, nullptr);
    EXPECT_EQ(found.size(), 3u);
    mCatalog->Find(found, kChairObject, "CHAIR", "Legs", nullptr);
    EXPECT_EQ(Subsets(found), std::vector<std::string>{"legs"});
    // The name exists, but under the other object: object and name must both match.
    mCatalog->Find(found, kTableObject, "chair", nullptr, nullptr);
    EXPECT_TRUE(found.empty());
    mCatalog->Find(found, 0x1234, nullptr, nullptr, nullptr);
    EXPECT_TRUE(found.empty());
    mCatalog->Clear();
    mCatalog->Find(found, 0, nullptr, nullptr, nullptr);
    EXPECT_TRUE(found.empty());
}

TEST_F(MaterialCatalog, DuplicatesAreCountedOnce) {
    StartCatalog();
    auto seat = Material(kChairObject, "chair", "seat", "oak");
    mCatalog->AddItem(seat);
    EXPECT_EQ(mCatalog->GetItemCount(), 1u);
    mCatalog->AddItem(seat);
    // A different object with equal content is a duplicate too: model name, subset and material
    // name are compared without regard to letter case, and the model suffix makes no difference.
    mCatalog->AddItem(Material(kChairObject, "CHAIR_cres", "SEAT", "OAK"));
    EXPECT_EQ(mCatalog->GetItemCount(), 1u);
    // A different material name or a different subset makes a separate item, so the count goes
    // from 1 to 3.
    mCatalog->AddItem(Material(kChairObject, "chair", "seat", "pine"));
    mCatalog->AddItem(Material(kChairObject, "chair", "legs", "oak"));
    EXPECT_EQ(mCatalog->GetItemCount(), 3u);
    // Another object's list of the same name takes the name's place in the name index.
    mCatalog->AddItem(Material(kTableObject, "chair", "seat", "oak"));
    tNQModelMaterialList found;
    mCatalog->FindByName(found, "chair", nullptr, nullptr);
    // The chair object's three items are no longer reached by this name, only the one item of the
    // table object.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->GetObjectGuid(), kTableObject);
}

TEST_F(MaterialCatalog, AFolderOfRecordsIsASourceWhenThereIsNoPackage) {
    const std::string folder = "Game/Catalog/Materials/";
    Folder(folder);
    const auto records = PackageRecords(FixturePath("materials.package"));
    // The names array below has exactly three entries, so the loop over the records depends on
    // this count.
    ASSERT_EQ(records.size(), 3u);
    const char* names[] = {"chair_seat.matle", "chair_legs.matle", "table_top.matle"};
    for (size_t i = 0; i < records.size(); ++i)
        std::ofstream(Host(folder + names[i]), std::ios::binary)
            .write(reinterpret_cast<const char*>(records[i].second.data()), std::streamsize(records[i].second.size()));
    std::ofstream(Host(folder + "notes.txt")) << "not a record";
    // The first folder does not exist: it must be passed over without failing the start or hiding
    // the folder after it.
    mApp->Set(cNQMaterialCatalog::kMaterialsDirectory, {Program("Game/Missing/"), Program(folder)});
    StartCatalog();
    EXPECT_EQ(mCatalog->GetItemCount(), 3u);
    tNQModelMaterialList found;
    mCatalog->FindByName(found, "chair", nullptr, nullptr);
    EXPECT_EQ(found.size(), 2u);
    mCatalog->Find(found, 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(found.size(), 3u);
}

TEST_F(MaterialCatalog, SaveAndDeleteItemsOfTheDefaultPackage) {
    const std::string folder = "Game/Catalog/Materials/";
    CopyFixture("materials.package", folder, "materials.package");
    mApp->Set(cNQMaterialCatalog::kMaterialsDirectory, {Program(folder)});
    StartCatalog();
    // Start-up indexed the package: parsing again adds nothing until the index is cleared.
    EXPECT_EQ(mCatalog->Parse(), 0u);
    // Clearing also forgets that the package was parsed, which is why the next Parse counts all
    // three items again.
    mCatalog->Clear();
    EXPECT_EQ(mCatalog->Parse(), 3u);
    auto item = Material(0x2c5a7730, "lamp", "shade", "paper");
    ASSERT_TRUE(mCatalog->SaveItem(item->GetMaterialItem(), nullptr));
    cKRResKey key;
    // Saving completed the item's key: its type, the catalog's default group and the first id of
    // the counting source.
    item->GetKey(&key);
    EXPECT_EQ(key, cKRResKey(kNQModelMaterialType, cNQMaterialCatalog::kDefaultGroup, 0x5000, 0));
    mCatalog->AddItem(item);
    tNQModelMaterialList found;
    mCatalog->FindByName(found, "lamp", nullptr, nullptr);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(mManager->HasRecord(key));

    // Deleting has two effects, checked in turn: the item leaves the index and its record leaves
    // the package.
    EXPECT_TRUE(mCatalog->DeleteItem(item));
    mCatalog->FindByName(found, "lamp", nullptr, nullptr);
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(mManager->HasRecord(key));
    // An item that was never saved has no record to delete.
    EXPECT_FALSE(mCatalog->DeleteItem(Material(1, "x", "y", "z")));
}

TEST_F(MaterialCatalog, TheReindexMessageParsesAgain) {
    const std::string folder = "Game/Catalog/Materials/";
    CopyFixture("materials.package", folder, "materials.package");
    mApp->Set(cNQMaterialCatalog::kMaterialsDirectory, {Program(folder)});
    cKRAutoRef<cIKRSystemService> server(static_cast<cIKRSystemService*>(cKRMessageServer2::Create()));
    // The server has to be a service before the catalog starts, so that the catalog can find it
    // and receive its messages.
    ASSERT_TRUE(mFrameWork->AddSystemService(server));
    StartCatalog();
    tNQModelMaterialList found;
    // With the index emptied, a table found later can only come from the parse that the message
    // sets off.
    mCatalog->Clear();
    mCatalog->FindByName(found, "table", nullptr, nullptr);
    EXPECT_TRUE(found.empty());
    cKRAutoRef<cIKRMessageServer2> messages;
    ASSERT_TRUE(KRQueryInterface(server.Get(), messages.Receive()));
    // The unrelated type must come first: once the reparse message has filled the index, the table
    // would be found after any message. The find right after SendMessage also expects the parse to
    // be done when that call returns.
    for (uint32_t type : {0x12345678u, cNQMaterialCatalog::kReparseMessage}) {
        cKRAutoRef<cIKRMessage2> message;
        message.Adopt(static_cast<cIKRMessage2*>(static_cast<cKRMessage2*>(cKRMessage2::Create())));
        message->AddRef();
        message->SetType(type);
        messages->SendMessage(message);
        mCatalog->FindByName(found, "table", nullptr, nullptr);
        EXPECT_EQ(found.size(), type == cNQMaterialCatalog::kReparseMessage ? 1u : 0u) << std::hex << type;
    }
    // The catalog goes before the server it listens to is removed; the empty mCatalog then makes
    // TearDown skip its own shutdown.
    mCatalog->Shutdown();
    mCatalog.Reset();
    mFrameWork->RemoveSystemService(server);
}

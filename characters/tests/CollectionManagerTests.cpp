/*
 * Checks how collections and their bin entries are sorted, stored, cached and numbered, and how
 * characters are built step by step on the tick. The two order tests call the sort functions
 * directly. The others use a fixture that maps the folders and starts the resource manager, after
 * which a test adds its packages and starts the collection manager on top. Shutting down goes the
 * other way round, collections first. Pending builds use a recording character, which counts polls
 * and logs assembled slots.
 */
#include "catalogs/tests/CatalogServiceSupport.h"
#include "characters/NQCharactersCOMDirector.h"
#include "characters/collections/NQBinCatalog.h"
#include "characters/collections/NQCollection.h"
#include "characters/collections/NQCollectionManager.h"
#include "characters/collections/NQCollectionOrder.h"
#include "characters/tests/RecordingCharacterBuilder.h"
#include "console/NQCharacterCOMDirector.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/persist/KRResKeyListResource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr uint32_t kCollectionsFolderId = 0x8d470e6b;
constexpr uint32_t kBinsFolderId = 0x8c4f2dba;
// Group of the collections and entries stored in the bins fixture; keys built with another group
// would not find them.
constexpr uint32_t kFixtureGroup = 0x1c4f0001;

// The type and group are fixed and only the instance varies, so a tie broken by key is decided by
// the instance. The returned reference has to hold the object by itself, since the temporary from
// MakeItem is gone after its statement.
cKRAutoRef<cINQCollection> CollectionOf(uint16_t product, uint32_t sortIndex, uint32_t instance) {
    cKRAutoRef<cINQCollection> collection(MakeItem<cNQCollection>().Get());
    collection->SetKey(cKRResKey(0x6c4f359d, 1, instance, 0));
    collection->SetProduct(product);
    collection->SetSortIndex(sortIndex);
    return collection;
}

// The bin key uses the same type and group as CollectionOf, so bin 10 means the key (0x6c4f359d,
// 1, 10, 0), the form used in the rank map below.
cKRAutoRef<cINQBinCatalog> EntryOf(uint16_t product, uint32_t sortIndex, uint32_t instance, uint32_t bin = 1) {
    cKRAutoRef<cINQBinCatalog> entry(MakeItem<cNQBinCatalog>().Get());
    entry->SetKey(cKRResKey(0x0c560f39, 1, instance, 0));
    entry->SetBinKey(cKRResKey(0x6c4f359d, 1, bin, 0));
    entry->SetProduct(product);
    entry->SetSortIndex(sortIndex);
    return entry;
}

// Keeps the list's order, so comparing the numbers also checks the sorting.
std::vector<uint32_t> InstancesOf(const tNQBinEntryList& entries) {
    std::vector<uint32_t> instances;
    for (const auto& entry : entries) instances.push_back(entry->GetInstance());
    return instances;
}

// Counts the loads of bin entries the resource manager makes.
class cEntryLoadCounter final : public cKRUnknownOf<cINQResourceListener> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        // Only the root interface is answered. Other ids, including the listener's own, get false
        // and leave out unchanged.
        if (iid != cIKRUnknown::kIID) return false;
        return KRAnswerInterface<cIKRUnknown>(static_cast<cINQResourceListener*>(this), out);
    }
    void OnResourceEvent(int32_t event, const cKRResKey& key) override {
        // The event comes before the load, so attempts are counted, whether or not they succeed.
        // Loads of collections have another type and are left out.
        if (event == kNQEventBeforeLoad && key.mType == 0x0c560f39) ++loads;
    }
    uint32_t loads = 0;
};

}  // namespace

// Both kinds of list put product 0 first, then larger products before smaller ones, and 0xffff
// last. They differ only within product 0. With sort indices 1 and 2 there, the collection with 1
// leads but the entry with 2 leads.
TEST(CollectionOrder, ProductsThenSortIndicesThenKeys) {
    struct sCase {
        uint16_t productA;
        uint32_t sortA;
        uint16_t productB;
        uint32_t sortB;
        bool collectionAFirst;
        bool entryAFirst;
    };
    const sCase cases[] = {
        {0, 9, 5, 0, true, true},             // player-made first
        {5, 0, 0, 9, false, false},
        {0xffff, 0, 1, 9, false, false},      // unknown last
        {1, 9, 0xffff, 0, true, true},
        {7, 9, 3, 0, true, true},             // the larger product first
        {3, 0, 7, 9, false, false},
        {4, 1, 4, 2, true, true},             // the smaller sort index first
        {0, 1, 0, 2, true, false},            // entries of product 0: the larger first
        {0xffff, 2, 0xffff, 1, false, false},
        {6, 3, 6, 3, true, true},             // equal: the smaller key (a's) first
    };
    for (const sCase& c : cases) {
        // B goes in first, so a sort that does nothing fails each case where A should lead. A has
        // instance 1, which is how the checks below recognise it.
        tNQCollectionList collections = {CollectionOf(c.productB, c.sortB, 2), CollectionOf(c.productA, c.sortA, 1)};
        NQSortCollections(collections);
        EXPECT_EQ(collections.front()->GetInstance() == 1, c.collectionAFirst) << c.productA << " " << c.sortA;
        tNQBinEntryList entries = {EntryOf(c.productB, c.sortB, 2), EntryOf(c.productA, c.sortA, 1)};
        NQSortBinEntries(entries.begin(), entries.end());
        EXPECT_EQ(entries.front()->GetInstance() == 1, c.entryAFirst) << c.productA << " " << c.sortA;
    }
}

// The order is product, then the bin's rank, then the bin's key, then the entry's sort index. The
// product outweighs the rank: entry 5 of product 9 leads although its bin 10 has the highest rank,
// 2.
TEST(CollectionOrder, RankedEntriesFollowTheirBinsRanks) {
    std::map<cKRResKey, uint32_t> ranks = {{cKRResKey(0x6c4f359d, 1, 10, 0), 2}, {cKRResKey(0x6c4f359d, 1, 11, 0), 1}};
    // Bin 12 has no rank (0); bins 13 and 14 share rank 0 with it and are kept apart by key.
    tNQBinEntryList entries = {EntryOf(4, 1, 1, 10), EntryOf(4, 7, 2, 11), EntryOf(4, 3, 3, 11),
                               EntryOf(4, 5, 4, 12), EntryOf(9, 9, 5, 10), EntryOf(4, 2, 6, 14),
                               EntryOf(4, 1, 7, 13), EntryOf(4, 0, 8, 12)};
    NQSortBinEntriesRanked(entries, ranks);
    // After entry 5 come the bins of rank 0: bin 12 with entries 8 and 4 (sort indices 0 and 5),
    // bin 13 with 7, bin 14 with 6. Bin 11 of rank 1 follows with 3 and 2 (indices 3 and 7), and
    // bin 10 of rank 2 with entry 1.
    EXPECT_EQ(InstancesOf(entries), (std::vector<uint32_t>{5, 8, 4, 7, 6, 3, 2, 1}));
    // The sort adds missing bins to the caller's map with rank 0, so the map is changed by the
    // call and cannot be const.
    EXPECT_EQ(ranks.count(cKRResKey(0x6c4f359d, 1, 12, 0)), 1u);
}

// SetUp stops short of starting the collection manager, so a test can first put packages in place.
// TearDown stops it before the base class takes down the resource manager it works with.
class CollectionManagerTest : public CatalogServiceTest {
protected:
    void SetUp() override {
        CatalogServiceTest::SetUp();
        // SetUp runs for each test, but the directors stay registered for the whole process, so
        // they are added only once. The key-list director is static as well, because its address
        // is handed over and has to remain valid after SetUp returns.
        static bool linked = false;
        if (!linked) {
            KRGetCOMDirector()->AddDirector(GetNQCharactersCOMDirector());
            static cKRCOMDirector keyLists(0x7e5704c3);
            keyLists.AddClass(cKRResKeyListResource::kCLSID, cKRResKeyListResource::Create);
            KRGetCOMDirector()->AddDirector(&keyLists);
            linked = true;
        }
        mApp->Set(kCollectionsFolderId, {Program("User/Collections/")});
        mApp->Set(kBinsFolderId, {Program("Game/Bins/")});
        StartManager();
    }
    void TearDown() override {
        StopCollections();
        CatalogServiceTest::TearDown();
    }
    void StartCollections() {
        mCollections.Adopt(static_cast<cNQCollectionManager*>(
            static_cast<cIKRSystemService*>(cNQCollectionManager::Create())));
        mCollections->AddRef();
        // Set before Init, so the instances handed out are predictable and the tests can compare
        // whole keys.
        mCollections->SetIdSource(sCountingIds{});
        // A failed ASSERT here leaves only this helper, not the test that called it.
        ASSERT_TRUE(mCollections->Init());
    }
    // The null check lets a test stop the manager itself and TearDown call this again without
    // effect. The manager leaves the tick list before the reference is dropped, so the framework
    // does not go on ticking a manager that was shut down.
    void StopCollections() {
        if (!mCollections) return;
        mCollections->Shutdown();
        mFrameWork->RemoveFromTickList(mCollections);
        mCollections.Reset();
    }
    // The fixture bins package, registered with the resource manager.
    void AddBinsFixture() { AddPackage(CopyFixture("bins.package", "Game/Bins/", "bins.package")); }
    // The result of the lookup is not reported. A missing or unreadable collection shows only as a
    // null reference, which callers have to check.
    cKRAutoRef<cINQCollection> LoadCollection(uint32_t instance, uint32_t group = kFixtureGroup) {
        cKRAutoRef<cINQCollection> collection;
        mManager->GetResource(cKRResKey(0x6c4f359d, group, instance, 0), cINQCollection::kIID,
                              collection.ReceiveVoid(), 0, 0);
        return collection;
    }
    // The mapper's reference ends with this function, so the returned segment is not owned by the
    // caller and depends on the manager keeping the package open. Null, along with a recorded
    // failure, means that it could not be opened.
    cIKRDBSegment* OpenSegment(const std::string& folder, const char* name) {
        cKRAutoRef<cIKRResKeyMapper> mapper;
        EXPECT_TRUE(mManager->OpenPackage(cIKRResKeyMapper::kIID, mapper.ReceiveVoid(), 1, cKRString(Folder(folder)),
                                          cKRString(name), kNQKindPackage, true));
        return mapper ? mapper->GetSegment() : nullptr;
    }
    std::string CustomPackage() { return Host("User/Collections/CustomCollections.package"); }

    cKRAutoRef<cNQCollectionManager> mCollections;
};

// Starting the manager leaves the disk alone; the first question about collections creates the
// eight built-ins. A second run has to find them in the package and leave the file as it is.
TEST_F(CollectionManagerTest, FirstUseMakesTheBuiltInsAndASecondRunLoadsThem) {
    StartCollections();
    // Init makes nothing in the user's folders.
    EXPECT_FALSE(std::filesystem::exists(Host("User/Collections")));
    EXPECT_EQ(mCollections->GetCollectionCount(), 8u);
    // The kinds are single bits, and doubling from 1 to 128 visits eight of them. The instance is
    // derived from the kind, so kind 0x40 gets 0x0ffe0040.
    for (uint32_t kind = 1; kind <= 128; kind <<= 1) {
        cINQCollection* builtIn = mCollections->FindBuiltInCollection(kind);
        ASSERT_TRUE(builtIn) << kind;
        EXPECT_EQ(builtIn->GetProduct(), 0);
        EXPECT_EQ(builtIn->GetInstance(), 0x0ffe0000 + kind);
    }
    // Both managers are stopped, in this order, because the package is read straight from disk
    // below and its records are complete only after closing.
    StopCollections();
    StopManager();
    // The package holds the eight collections (and their key lists) once it is closed.
    std::vector<cKRResKey> keys;
    for (const auto& [key, bytes] : PackageRecords(CustomPackage()))
        if (key.mType == 0x6c4f359d) keys.push_back(key);
    ASSERT_EQ(keys.size(), 8u);
    for (uint32_t kind = 1, i = 0; kind <= 128; kind <<= 1, ++i)
        EXPECT_EQ(keys[i], cKRResKey(0x6c4f359d, 0x0ffefefe, 0x0ffe0000 + kind, 0));
    // Taken between the two runs. Equal bytes at the end show that loading the built-ins did not
    // write them again.
    const auto written = FileBytes(CustomPackage());
    StartManager();
    StartCollections();
    EXPECT_EQ(mCollections->GetCollectionCount(), 8u);
    EXPECT_EQ(mCollections->GetBuiltInCollections().size(), 8u);
    EXPECT_EQ(mCollections->FindBuiltInCollection(0x40)->GetKind(), 0x40u);
    EXPECT_EQ(FileBytes(CustomPackage()), written);
}

// The same four entries in the same order must come out of three paths: the ranked sort, the
// per-collection mode 0, and mode 0 with the cache on.
TEST_F(CollectionManagerTest, ClothingEntriesComeInRankedOrder) {
    AddBinsFixture();
    StartCollections();
    // Three fixture collections (a damaged one is skipped) and the eight built-ins.
    EXPECT_EQ(mCollections->GetCollectionCount(), 11u);
    tNQBinEntryList entries;
    mCollections->GetBinEntriesOfKind(entries, kNQCollectionClothing, nullptr);
    std::ifstream in(FixturePath("bins_expected.txt"));
    std::vector<uint32_t> expected;
    // The expected file holds instances as hexadecimal words separated by white space, hence base
    // 16.
    for (std::string word; in >> word;) expected.push_back(uint32_t(std::stoul(word, nullptr, 16)));
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(InstancesOf(entries), expected);
    // Per collection, and with the entry cache: the same entries.
    mCollections->SetBinOrderMode(0);
    tNQBinEntryList perCollection;
    mCollections->GetBinEntriesOfKind(perCollection, kNQCollectionClothing, nullptr);
    EXPECT_EQ(InstancesOf(perCollection), expected);
    // The order mode is still 0 here, so this covers the cache together with per-collection order.
    mCollections->SetCacheEnabled(true);
    tNQBinEntryList cached;
    mCollections->GetBinEntriesOfKind(cached, kNQCollectionClothing, nullptr);
    EXPECT_EQ(InstancesOf(cached), expected);
    tNQBinEntryList all;
    // The kind argument is a mask. With all bits set, one entry outside the clothing collections
    // joins the four from before.
    mCollections->GetBinEntriesOfKind(all, 0xffffffff, nullptr);
    EXPECT_EQ(all.size(), 5u);
}

// The first query has to load all five entries to learn which bin each belongs to. The second
// remembers that and loads only the two of bin 0x100.
TEST_F(CollectionManagerTest, TheSideCacheSparesLoadingOtherBinsEntries) {
    AddBinsFixture();
    StartCollections();
    mManager->SetCachesEnabled(false);
    cKRAutoRef<cEntryLoadCounter> counter(new cEntryLoadCounter);
    mManager->AddListener(counter);
    auto bin = LoadCollection(0x100);
    ASSERT_TRUE(bin);
    tNQBinEntryList entries;
    mCollections->GetBinEntries(entries, bin, nullptr, false);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(counter->loads, 5u);
    // Without the loaded copies, only the bin's own entries are loaded again.
    for (uint32_t instance = 0x200; instance <= 0x204; ++instance)
        mManager->RemoveResource(cKRResKey(0x0c560f39, kFixtureGroup, instance, 0));
    counter->loads = 0;
    mCollections->GetBinEntries(entries, bin, nullptr, false);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(counter->loads, 2u);
    // Taken off the list before the counter goes out of scope, while the manager is still running.
    mManager->RemoveListener(counter);
}

// A new item gets the next free instance, with collections and entries drawing on one counter.
// Since 0x5001 is occupied on purpose, the collection gets 0x5002 and the entry after it 0x5003.
TEST_F(CollectionManagerTest, NewCollectionsAndEntriesGetCompleteKeys) {
    StartCollections();
    // Called for its effect: this first use creates the custom package, which is then the segment
    // at index 0.
    mCollections->GetCollectionCount();
    // The counter starts at the id source's first value (0x5000); the next instance is held.
    cIKRDBSegment* custom = mManager->GetSegmentByIndex(0);
    ASSERT_TRUE(custom);
    auto taken = MakeItem<cNQCollection>();
    taken->SetKey(cKRResKey(0x6c4f359d, 0x0c4f4019, 0x5001, 0));
    // Saved through the resource manager and not through AddCollection, so it occupies the key
    // without being counted. That is why the count below is 8 + 1 = 9.
    ASSERT_TRUE(mManager->SaveResource(taken, cKRResKey(0x6c4f359d, 0x0c4f4019, 0x5001, 0), custom));
    auto collection = MakeItem<cNQCollection>();
    collection->SetKind(kNQCollectionClothing);
    ASSERT_TRUE(mCollections->AddCollection(collection, nullptr));
    cKRResKey key;
    collection->GetKey(&key);
    EXPECT_EQ(key, cKRResKey(0x6c4f359d, 0x0c4f4019, 0x5002, 0));
    EXPECT_EQ(mCollections->GetCollectionCount(), 9u);

    auto entry = MakeItem<cNQBinCatalog>();
    entry->SetBinKey(cKRResKey(0x6c4f359d, 0x7e000001, 4, 0));
    ASSERT_TRUE(mCollections->AddBinEntry(entry, nullptr));
    entry->GetKey(&key);
    // The entry takes its group from its bin's key, 0x7e000001, and not the group given to new
    // collections.
    EXPECT_EQ(key, cKRResKey(0x0c560f39, 0x7e000001, 0x5003, 0));
    EXPECT_TRUE(custom->HasRecord(key));
}

// Moving an entry to another package must not remove the old record until the new one is written.
// The entry is stored with sort index 3, then changed to 4 and sent to a segment that refuses the
// write.
TEST_F(CollectionManagerTest, AFailedEntryWriteKeepsTheOldRecord) {
    StartCollections();
    mCollections->GetCollectionCount();
    cIKRDBSegment* custom = mManager->GetSegmentByIndex(0);
    cIKRDBSegment* closed = OpenSegment("Game/Bins/", "locked");
    ASSERT_TRUE(custom && closed);
    // Closing the segment and changing its open options is what makes the later write into it
    // fail.
    closed->Close();
    closed->SetOpenOptions(1, 0);
    auto entry = MakeItem<cNQBinCatalog>();
    entry->SetBinKey(cKRResKey(0x6c4f359d, 0x0c4f4019, 4, 0));
    entry->SetSortIndex(3);
    ASSERT_TRUE(mCollections->AddBinEntry(entry, custom));
    cKRResKey key;
    entry->GetKey(&key);
    entry->SetSortIndex(4);
    EXPECT_FALSE(mCollections->AddBinEntry(entry, closed));
    EXPECT_TRUE(custom->HasRecord(key));
    EXPECT_FALSE(closed->HasRecord(key));
    cKRAutoRef<cINQBinCatalog> kept;
    // Read back from the segment's record, because the entry object in memory already has sort
    // index 4 and would prove nothing.
    ASSERT_TRUE(mManager->LoadResource(key, cINQBinCatalog::kIID, kept.ReceiveVoid(), 0, 0, custom));
    EXPECT_EQ(kept->GetSortIndex(), 3u);
}

// An empty bin starts at 0, otherwise the result is the largest index plus one. Entries of product
// 0 are sorted with the larger index first, so 3, 7 and 5 become 7, 5, 3 and the answer is 7 + 1 =
// 8. Looking only at the last entry would give 4, an index below two existing ones.
TEST_F(CollectionManagerTest, TheNextSortIndexFollowsTheLargerEnd) {
    StartCollections();
    auto bin = MakeItem<cNQCollection>();
    ASSERT_TRUE(mCollections->AddCollection(bin, nullptr));
    cKRResKey binKey;
    bin->GetKey(&binKey);
    EXPECT_EQ(mCollections->GetNextSortIndex(binKey), 0u);
    for (uint32_t sortIndex : {3u, 7u, 5u}) {
        auto entry = MakeItem<cNQBinCatalog>();
        entry->SetBinKey(binKey);
        entry->SetProduct(0);
        entry->SetSortIndex(sortIndex);
        ASSERT_TRUE(mCollections->AddBinEntry(entry, nullptr));
    }
    EXPECT_EQ(mCollections->GetNextSortIndex(binKey), 8u);
    // The cached path has to reach the same number as the uncached one.
    mCollections->SetCacheEnabled(true);
    EXPECT_EQ(mCollections->GetNextSortIndex(binKey), 8u);
}

// Only 0 and 1 are accepted, and 1 is the starting value. Other values leave the mode as it was
// and report nothing, so a caller has to read it back to notice.
TEST_F(CollectionManagerTest, OrderModesOutsideTheTwoChangeNothing) {
    StartCollections();
    EXPECT_EQ(mCollections->GetBinOrderMode(), 1);
    mCollections->SetBinOrderMode(2);
    EXPECT_EQ(mCollections->GetBinOrderMode(), 1);
    mCollections->SetBinOrderMode(-1);
    EXPECT_EQ(mCollections->GetBinOrderMode(), 1);
    // While the list needs sorting only the mode is stored.
    EXPECT_TRUE(mCollections->NeedsSort());
    mCollections->SetBinOrderMode(0);
    EXPECT_EQ(mCollections->GetBinOrderMode(), 0);
    // Changing the mode did not trigger the first use, so no collections have been loaded or
    // created yet.
    EXPECT_FALSE(mCollections->IsInitialized());
}

// Starts the collection manager for each test. Builds move on only when a test calls OnTick or
// asks for a build to be finished, so the number of steps is exact.
class CollectionPending : public CollectionManagerTest {
protected:
    void SetUp() override {
        CollectionManagerTest::SetUp();
        StartCollections();
    }
    cKRAutoRef<cRecordingCharacterBuilder> Character() { return MakeItem<cRecordingCharacterBuilder>(); }
    // Ticks until the build of key is done; the number of ticks.
    uint32_t TickUntilDone(uint32_t key) {
        uint32_t ticks = 0;
        // The limit keeps a build that never finishes from hanging the run; the caller then sees
        // 1000 ticks. A build that is already done gives 0.
        while (!mCollections->IsPendingDone(key) && ticks < kTickLimit) {
            mCollections->OnTick(ticks);
            ++ticks;
        }
        return ticks;
    }
    static constexpr uint32_t kTickLimit = 1000;
};

// Textures that never become ready must not block a build for good. On the tick each wait gives up
// after eleven polls; when the caller asks for the finished character, it gives up after two.
TEST_F(CollectionPending, WaitingStagesPollElevenTimesOnTheTickAndTwiceWhenFinished) {
    auto slow = Character();
    mCollections->AddPending(7, slow, 0x80);
    EXPECT_FALSE(mCollections->IsPendingDone(7));
    // Stages 0, 1, 10, 16, 17 and 18 take one step, the four single-slot groups 1 + 11 + 11
    // and the pair of slots 11 + 11.
    EXPECT_EQ(TickUntilDone(7), 119u);
    // Maps each polled slot to its number of polls. The comparison is exact, so a poll of slot 8
    // would fail it, although slot 8 is among the assembled ones below.
    const std::map<uint32_t, uint32_t> eleven = {{1, 11}, {2, 11}, {4, 11}, {16, 11}, {32, 11}};
    EXPECT_EQ(slow->polls, eleven);
    EXPECT_EQ(slow->assembled, (std::vector<int32_t>{1, 2, 4, 16, 8, 32}));
    EXPECT_EQ(slow->baseNodes, 1u);
    EXPECT_EQ(slow->modelObjects, 1u);
    // The first preload carries the category passed to AddPending, 0x80, and begins with slot 1.
    EXPECT_EQ(slow->preloads.front(), (std::pair<int32_t, int32_t>{0x80, 1}));

    auto finished = Character();
    mCollections->AddPending(8, finished, 0x80);
    cINQCharacterBuilder* out = nullptr;
    // The last argument asks for the build to be finished inside this call, so no tick is needed.
    EXPECT_TRUE(mCollections->TakePending(8, &out, true));
    EXPECT_EQ(out, static_cast<cINQCharacterBuilder*>(finished.Get()));
    // The character is handed out with a reference that the caller has to release.
    out->Release();
    const std::map<uint32_t, uint32_t> two = {{1, 2}, {2, 2}, {4, 2}, {16, 2}, {32, 2}};
    EXPECT_EQ(finished->polls, two);
    // The budget is static and shared by all builds, so finishing one must leave it at its default
    // or later builds would be paced differently.
    EXPECT_EQ(cNQCollectionManager::GetStepBudget(), cNQCollectionManager::kDefaultStepBudget);
    // The first take removed the build. A second one returns false and resets out to null,
    // although it still held the previous pointer.
    EXPECT_FALSE(mCollections->TakePending(8, &out, true));
    EXPECT_EQ(out, nullptr);
}

// One tick works through the builds in turn and stops as soon as one of them reaches a new stage.
// A later build therefore gets its step only when those before it are waiting.
TEST_F(CollectionPending, ATickEndsWhereABuildMovesOn) {
    auto first = Character();
    auto second = Character();
    // Lets the first poll succeed, so this build moves on after one poll instead of waiting for
    // eleven.
    first->texturesReady = true;
    mCollections->AddPending(1, first, 1);
    mCollections->AddPending(2, second, 1);
    for (uint32_t tick = 0; tick < 3; ++tick) mCollections->OnTick(tick);
    // Stage 0 and stage 1 of the first end their ticks; its ready poll moves it on too.
    EXPECT_EQ(second->baseNodes, 0u);
    mCollections->OnTick(3);  // the first waits in stage 3: the second takes its step
    EXPECT_EQ(second->baseNodes, 1u);
    EXPECT_EQ(first->polls[1], 1u);
    // The same character again changes nothing; another one starts over.
    mCollections->AddPending(1, first, 1);
    EXPECT_EQ(first->baseNodes, 1u);
    cINQCharacterBuilder* out = nullptr;
    // False means that the build is unfinished, not that there is none: the character is still
    // handed out with a reference. The build also stays in the list, as the next call shows.
    EXPECT_FALSE(mCollections->GetPending(2, &out, false));
    ASSERT_EQ(out, static_cast<cINQCharacterBuilder*>(second.Get()));
    out->Release();
    // Finishes the build during the call but keeps it listed, so the query below still finds it
    // done. TakePending would remove it.
    EXPECT_TRUE(mCollections->GetPending(2, &out, true));
    out->Release();
    EXPECT_TRUE(mCollections->IsPendingDone(2));
    auto replacement = Character();
    mCollections->AddPending(1, replacement, 1);
    // The replacement started from the beginning and is not done, so the result is false, yet the
    // character comes out and must be released. Callers have to look at the pointer, not only at
    // the result.
    EXPECT_FALSE(mCollections->TakePending(1, &out, false));
    out->Release();
    EXPECT_FALSE(mCollections->IsPendingDone(1));
}

// The program's way: the character components' director makes the manager by class id,
// the framework's tick drives its builds.
TEST_F(CollectionManagerTest, TheCharacterDirectorStartsTheManagerOverAUserFolder) {
    AddBinsFixture();
    AddPackage(CopyFixture("character.package", "User/SavedZums/", "character.package"));
    // A separate flag from the one in SetUp, because this is a different director, needed only by
    // this test.
    static bool linked = false;
    if (!linked) {
        KRGetCOMDirector()->AddDirector(GetNQCharacterCOMDirector());
        linked = true;
    }
    ASSERT_TRUE(GetNQCharacterCOMDirector()->OnStart(mFrameWork->GetCOM()));
    // The manager is reached through the framework's service lookup and StartCollections is not
    // used. mCollections stays null, so TearDown will not stop this manager and the test has to do
    // it at the end.
    cKRAutoRef<cINQCollectionManager> collections;
    ASSERT_TRUE(mFrameWork->GetSystemService(kNQCollectionManagerServiceID, cINQCollectionManager::kIID,
                                             collections.ReceiveVoid()));
    // Init and Shutdown are called through the service interface, which the manager hands out on
    // request.
    cKRAutoRef<cIKRSystemService> service;
    ASSERT_TRUE(collections->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()));
    ASSERT_TRUE(service->Init());
    tNQBinEntryList entries;
    collections->GetBinEntriesOfKind(entries, kNQCollectionClothing, nullptr);
    EXPECT_EQ(InstancesOf(entries), (std::vector<uint32_t>{0x203, 0x202, 0x201, 0x200}));
    EXPECT_EQ(collections->GetCollectionCount(), 11u);
    EXPECT_TRUE(std::filesystem::exists(CustomPackage()));

    cKRAutoRef<cINQCharacterBuilder> character;
    ASSERT_TRUE(mManager->GetResource(cKRResKey(0xac598eac, 0x7f00ab03, 0x7001, 0), cINQCharacterBuilder::kIID,
                                      character.ReceiveVoid(), 0, 0));
    EXPECT_EQ(character->GetAge(), 0x04);
    collections->AddPending(1, character, 0x80);
    uint32_t ticks = 0;
    // The framework's own tick must reach the manager here, unlike the tests above that call
    // OnTick directly. The limit of 1000 stops the loop if it does not.
    for (; !collections->IsPendingDone(1) && ticks < 1000; ++ticks) mFrameWork->Tick();
    EXPECT_TRUE(collections->IsPendingDone(1));
    EXPECT_LT(ticks, 1000u);
    cINQCharacterBuilder* taken = nullptr;
    // The build is already done, so the take succeeds without being asked to finish it, and it
    // returns the very object that was added.
    EXPECT_TRUE(collections->TakePending(1, &taken, false));
    EXPECT_EQ(taken, character.Get());
    taken->Release();
    service->Shutdown();
    // Done by hand, in the same order as StopCollections: shut down first, then leave the tick
    // list.
    mFrameWork->RemoveFromTickList(service);
}

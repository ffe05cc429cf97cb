/*
 * Exercises the resource manager between its factories, segments and caches. Most tests run on
 * in-memory segments that count calls: a get looks in the caches, then finds the record in the
 * frontmost segment that has it, lets the factory for its type build a note from it and caches the
 * result. Live counters for notes and factories show whether references balance after Shutdown.
 * The last tests make a factory by class id and repeat loading and saving on a real packed file,
 * also from several threads at once.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/com/KRResKeyFilters.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/managers/KRResourceCache.h"
#include "resdb/tests/MemorySegment.h"
#include "resdb/tests/NoteResource.h"
#include "resdb/tests/PackedTestSupport.h"

#include <gtest/gtest.h>

#include <latch>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kNoteType = 0x4e4f5445;
constexpr uint32_t kNoteClass = 0x7e570100;
constexpr cKRResKey kKey{kNoteType, 0x7f000001, 0x10, 0};

// A manager with the note factory registered and segments the test fills; checks at
// the end that no note outlived it.
class ManagerTest : public ::testing::Test {
protected:
    // The test keeps its own reference to the factory, so a test can read its counters and hand it
    // out again under another type.
    void SetUp() override {
        mManager = new cKRPersistResourceManager;
        mFactory = new NoteFactory;
        ASSERT_TRUE(mManager->RegisterFactory(kNoteClass, kNoteType, mFactory));
    }
    // The order matters: the counters can be compared only after the manager, the factory and the
    // segments have given up what they hold. Tests may have called Shutdown themselves, so the
    // manager has to take a second call.
    void TearDown() override {
        mManager->Shutdown();
        mManager.Reset();
        mFactory.Reset();
        for (auto& segment : mSegments) segment.Reset();
        EXPECT_EQ(NoteResource::sLive, mNotesBefore) << "a resource leaked";
        EXPECT_EQ(NoteFactory::sLive, mFactoriesBefore) << "a factory leaked";
    }

    // The fixture keeps a reference until TearDown, so the plain pointer stays good after the
    // manager drops the segment, and its counters can still be read. Growth of the vector moves
    // the references, not the segments.
    MemorySegment* NewSegment(uint32_t id = 0) {
        mSegments.emplace_back(new MemorySegment(id));
        return mSegments.back();
    }
    // The note of key through the manager; 0xdead when it cannot be had.
    uint32_t ValueOf(const cKRResKey& key) {
        // The reference ends with this function, so afterwards a cached note is held by the cache
        // alone. The ageing test depends on that.
        cKRAutoRef<cINote> note;
        if (!mManager->GetResource(key, cINote::kIID, note.ReceiveVoid(), 0, 0)) return 0xdead;
        return note->GetValue();
    }

    // Taken when the fixture is constructed, before SetUp makes a factory. Comparing against these
    // values instead of zero keeps objects from elsewhere out of the result.
    const int mNotesBefore = NoteResource::sLive;
    const int mFactoriesBefore = NoteFactory::sLive;
    cKRAutoRef<cKRPersistResourceManager> mManager;
    cKRAutoRef<NoteFactory> mFactory;
    std::vector<cKRAutoRef<MemorySegment>> mSegments;
};

TEST_F(ManagerTest, AnswersItsInterfaceAndTheServicePart) {
    // The service part is then asked for through this interface and not through the class, so the
    // step from one to the other is covered too.
    cKRAutoRef<cIKRPersistResourceManager> manager;
    ASSERT_TRUE(mManager->QueryInterface(cIKRPersistResourceManager::kIID, manager.ReceiveVoid()));
    cKRAutoRef<cIKRSystemService> service;
    ASSERT_TRUE(KRQueryInterface(manager.Get(), service.Receive()));
    EXPECT_EQ(service->GetServiceID(), 0x056b906eu);
    EXPECT_EQ(service->GetServicePriority(), 1000000);
    EXPECT_TRUE(service->Init());
}

TEST_F(ManagerTest, CachedGetTouchesNoSegment) {
    MemorySegment* segment = NewSegment();
    segment->Put(kKey, NoteBytes(41));
    mManager->AddSegment(segment);
    EXPECT_EQ(ValueOf(kKey), 41u);
    EXPECT_TRUE(mManager->IsCached(kKey));
    // Taken after the first load, which has to open the record. The second get must leave this
    // number alone and must not make the factory read again.
    const int touches = segment->Touches();
    EXPECT_EQ(segment->closeCalls, 1);
    EXPECT_EQ(ValueOf(kKey), 41u);
    EXPECT_EQ(segment->Touches(), touches);
    EXPECT_EQ(mFactory->reads, 1);
}

TEST_F(ManagerTest, FrontSegmentWins) {
    MemorySegment* first = NewSegment(1);
    MemorySegment* second = NewSegment(2);
    first->Put(kKey, NoteBytes(1));
    second->Put(kKey, NoteBytes(2));
    mManager->AddSegment(first);
    // AddSegment puts the segment at the front, so the one added last has index 0 and hides the
    // same key in the other.
    mManager->AddSegment(second);
    EXPECT_EQ(mManager->GetSegmentCount(), 2u);
    EXPECT_EQ(mManager->GetSegmentByIndex(0), second);
    EXPECT_EQ(mManager->GetSegmentByIndex(2), nullptr);
    cKRAutoRef<cINote> note;
    // Loaded past the caches on purpose. A cached note with value 2 would answer ValueOf further
    // down, and the changed segment order would not show.
    ASSERT_TRUE(mManager->LoadResourceUncached(kKey, cINote::kIID, note.ReceiveVoid(), 0, 0));
    EXPECT_EQ(note->GetValue(), 2u);
    EXPECT_FALSE(mManager->IsCached(kKey)) << "uncached load";

    // Moving to the back takes no second reference.
    const uint32_t references = second->GetRefCount();
    // The segment is already known, so this moves it: the count stays 2 and the other segment now
    // answers for the key.
    ASSERT_TRUE(mManager->AddSegmentBack(second));
    EXPECT_EQ(second->GetRefCount(), references);
    EXPECT_EQ(mManager->GetSegmentCount(), 2u);
    EXPECT_EQ(ValueOf(kKey), 1u);

    cKRAutoRef<cIKRDBSegment> found;
    ASSERT_TRUE(mManager->FindSegmentByID(2, found.Receive()));
    EXPECT_EQ(found.Get(), second);
    // The failed search also has to leave found empty. A reference to the second segment still
    // held there would upset the count checked at the end.
    EXPECT_FALSE(mManager->FindSegmentByID(3, found.Receive()));
    EXPECT_TRUE(mManager->RemoveSegment(second));
    EXPECT_FALSE(mManager->RemoveSegment(second));
    EXPECT_FALSE(mManager->ContainsSegment(second));
    EXPECT_EQ(second->GetRefCount(), references - 1);
}

TEST_F(ManagerTest, SegmentWalksAndListings) {
    MemorySegment* a = NewSegment(1);
    MemorySegment* b = NewSegment(2);
    a->Put(kKey, NoteBytes(1));
    a->Put({0x99, 0, 1, 0}, NoteBytes(1));
    b->Put({kNoteType, 5, 5, 0}, NoteBytes(5));
    // Added at the back, so the segments stay in the order a, b, which the walk and the array
    // below rely on.
    mManager->AddSegmentBack(a);
    mManager->AddSegmentBack(b);
    // Without a list the keys are just counted: two records in a and one in b.
    EXPECT_EQ(mManager->GetKeys(nullptr, nullptr), 3u);
    cKRResKeyList keys;
    EXPECT_EQ(mManager->GetKeysOfType(&keys, kNoteType), 2u);
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_TRUE(mManager->HasRecord({kNoteType, 5, 5, 0}));
    EXPECT_FALSE(mManager->HasRecord({kNoteType, 5, 6, 0}));

    std::vector<uint32_t> seen;
    // The lambda captures nothing, so that it can be passed as a plain function; the vector
    // travels through the user pointer. Returning false ends the walk, which then returns false as
    // well.
    auto visit = [](cIKRDBSegment* segment, void* user) {
        static_cast<std::vector<uint32_t>*>(user)->push_back(segment->GetSegmentID());
        return false;
    };
    EXPECT_FALSE(mManager->ForEachSegment(visit, &seen));
    EXPECT_EQ(seen, std::vector<uint32_t>{1}) << "stops at the first false";

    cIKRDBSegment* array[4] = {};
    // Goes in as the room in the array and comes back as the number filled in. The return value is
    // the total, so 2 against 1 tells the caller that the array was too short.
    uint32_t count = 1;
    EXPECT_EQ(mManager->GetSegments(array, &count), 2u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(array[0], a);
    // The array entries carry a reference that the caller has to give back.
    array[0]->Release();
    EXPECT_EQ(mManager->GetSegments(nullptr, nullptr), 2u);

    // One failing segment makes the whole result false, though the other was flushed as well.
    b->flushResult = false;
    EXPECT_FALSE(mManager->FlushSegments());
    EXPECT_EQ(a->flushes, 1) << "every segment is flushed";
}

TEST_F(ManagerTest, FirstFactoryOfATypeKeepsAnswering) {
    cKRAutoRef<NoteFactory> later(new NoteFactory);
    constexpr uint32_t kLaterClass = kNoteClass + 1, kOtherType = 0x4f544852;
    ASSERT_TRUE(mManager->RegisterFactory(kLaterClass, kNoteType, later));
    ASSERT_TRUE(mManager->RegisterFactory(kNoteClass, kOtherType, mFactory));
    // Counts pairs of class and type, not factory objects: the pair from SetUp and the two added
    // here make 3, although mFactory stands behind two of them.
    EXPECT_EQ(mManager->GetFactoryCount(), 3u);

    cKRAutoRef<cIKRPersistResourceFactory> factory;
    ASSERT_TRUE(mManager->GetFactoryForType(kNoteType, factory.Receive()));
    EXPECT_EQ(factory.Get(), mFactory.Get());
    ASSERT_TRUE(mManager->GetFactoryForKey({kOtherType, 0, 0, 0}, factory.Receive()));
    EXPECT_EQ(factory.Get(), mFactory.Get());

    // Unregistering the first class drops every type bound to it; the later class now answers.
    EXPECT_TRUE(mManager->UnregisterFactory(kNoteClass));
    EXPECT_FALSE(mManager->UnregisterFactory(kNoteClass));
    EXPECT_FALSE(mManager->GetFactoryForType(kOtherType, factory.Receive()));
    // The later registration was kept behind the first one all along, so it takes over without
    // being registered again.
    ASSERT_TRUE(mManager->GetFactoryForType(kNoteType, factory.Receive()));
    EXPECT_EQ(factory.Get(), later.Get());
    EXPECT_EQ(mManager->GetFactoryCount(), 1u);
    EXPECT_EQ(mManager->GetFactoryByIndex(0), later.Get());
    EXPECT_EQ(mManager->GetFactoryByIndex(1), nullptr);
}

TEST_F(ManagerTest, NewResourcesCountUpFromFFFF) {
    cKRAutoRef<cIKRPersistResource> first, second;
    ASSERT_TRUE(mManager->CreateNewResource(kNoteType, cIKRPersistResource::kIID, first.ReceiveVoid(), 0, 0));
    ASSERT_TRUE(mManager->CreateNewResource(kNoteType, cIKRPersistResource::kIID, second.ReceiveVoid(), 0, 0));
    cKRResKey key;
    // GetKey fills the key passed in and returns a pointer to it. After the next line key holds
    // the key of the second resource, which the cache check then uses.
    EXPECT_EQ(*first->GetKey(&key), cKRResKey(kNoteType, 0, 0xffff, 0));
    EXPECT_EQ(*second->GetKey(&key), cKRResKey(kNoteType, 0, 0x10000, 0));
    EXPECT_TRUE(mManager->IsCached(key));
    EXPECT_FALSE(mManager->CreateNewResource(0x1234, cIKRPersistResource::kIID, first.ReceiveVoid(), 0, 0))
        << "no factory for the type";

    cKRAutoRef<cINote> made;
    ASSERT_TRUE(mManager->CreateResource(kKey, cINote::kIID, made.ReceiveVoid(), 0, 0));
    // CreateResource caches under the given key too, so it adds one to the two new resources.
    EXPECT_EQ(mManager->GetCachedKeysOfType(nullptr, kNoteType), 3u);
}

// Whatever fails on the way to a resource, the caches stay as they were and nothing leaks.
TEST_F(ManagerTest, FailedLoadsLeaveTheCachesUnchanged) {
    // The segment holds a good record for kKey, which must stay uncached throughout, one record
    // that is too short and one whose type has no factory.
    MemorySegment* segment = NewSegment();
    segment->Put(kKey, NoteBytes(1));
    segment->Put({kNoteType, 0, 2, 0}, {1});  // too short to read
    segment->Put({0x1234, 0, 1, 0}, NoteBytes(1));
    mManager->AddSegment(segment);
    struct Case {
        const char* name;
        cKRResKey key;
    } cases[] = {
        {"no factory for the type", {0x1234, 0, 1, 0}},
        {"no segment holds the key", {kNoteType, 0, 3, 0}},
        {"the record does not read", {kNoteType, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        void* out = nullptr;
        EXPECT_FALSE(mManager->GetResource(c.key, cINote::kIID, &out, 0, 0)) << c.name;
        // Checked after each case, so a leftover entry is reported with the name of the case that
        // caused it.
        EXPECT_EQ(mManager->GetCachedKeys(nullptr, nullptr), 0u) << c.name;
    }
    EXPECT_EQ(segment->abortCalls, 1) << "the unread record was given back";
    // Not added to the manager. The key does exist in the first segment, so the failure shows that
    // the call looks only in the segment it was given.
    cKRAutoRef<MemorySegment> other(NewSegment());
    void* out = nullptr;
    EXPECT_FALSE(mManager->GetResourceFromSegment(kKey, cINote::kIID, &out, 0, 0, other)) << "key not in that segment";
    EXPECT_EQ(mManager->GetCachedKeys(nullptr, nullptr), 0u);
}

TEST_F(ManagerTest, AddRemoveAndListCachedResources) {
    cKRAutoRef<cIKRPersistResource> note;
    // Made by the factory directly, so nothing is cached until the next line adds it.
    ASSERT_TRUE(mFactory->CreateResource(kNoteType, cIKRPersistResource::kIID, note.ReceiveVoid(), 0, 0));
    ASSERT_TRUE(mManager->AddResourceWithKey(kKey, note));
    EXPECT_FALSE(mManager->AddResource(note)) << "already cached";
    cKRResKeyList keys;
    EXPECT_EQ(mManager->GetCachedKeys(&keys, nullptr), 1u);
    EXPECT_EQ(keys, cKRResKeyList{kKey});
    EXPECT_TRUE(mManager->RemoveResource(kKey));
    EXPECT_FALSE(mManager->RemoveResource(kKey));
    // The cache has given its reference back; the one left belongs to the test.
    EXPECT_EQ(note->GetRefCount(), 1u);
}

// The built-in cache comes first and accepts every key, so an added cache sees only
// what it is offered directly.
TEST_F(ManagerTest, ResourcesGoToTheFirstCacheThatAcceptsThem) {
    cKRAutoRef<cKRResourceCache> strings(new cKRResourceCache);
    auto* filter = new cKRResKeyFilterStringSetType;
    // This reference keeps the filter alive until SetFilter has been called; after the Release its
    // life depends on the cache.
    filter->AddRef();
    strings->SetFilter(filter);
    filter->Release();
    ASSERT_TRUE(mManager->AddCache(strings));
    EXPECT_FALSE(mManager->AddCache(strings));
    const cKRResKey stringKey{0x53545223, 1, 1, 0};
    // The same class is registered for a second type, so the factory answers for string keys as
    // well as for notes.
    ASSERT_TRUE(mManager->RegisterFactory(kNoteClass, 0x53545223, mFactory));
    MemorySegment* segment = NewSegment();
    segment->Put(stringKey, NoteBytes(3));
    mManager->AddSegment(segment);
    EXPECT_EQ(ValueOf(stringKey), 3u);
    EXPECT_TRUE(mManager->IsCached(stringKey));
    EXPECT_FALSE(strings->Contains(stringKey));
    EXPECT_TRUE(mManager->RemoveCache(strings));
    EXPECT_FALSE(mManager->RemoveCache(strings));
    // There is nothing to add for a null resource, and the call reports that as false.
    EXPECT_FALSE(mManager->AddToCaches(stringKey, nullptr));
}

TEST_F(ManagerTest, BasicCacheAgesEvery129thIdleTickOnceEnabled) {
    MemorySegment* segment = NewSegment();
    const cKRResKey other{kNoteType, 0, 2, 0};
    segment->Put(kKey, NoteBytes(1));
    segment->Put(other, NoteBytes(2));
    mManager->AddSegment(segment);
    cKRAutoRef<cINote> held;
    // A reference kept for most of the test. It stops ageing and flushing from dropping kKey,
    // while the other key is held by the cache alone.
    ASSERT_TRUE(mManager->GetResource(kKey, cINote::kIID, held.ReceiveVoid(), 0, 0));
    EXPECT_EQ(ValueOf(other), 2u);
    EXPECT_FALSE(mManager->AreCachesEnabled());
    // 300 ticks would cover two periods of 129 if they counted. They must not advance the counter
    // either: 300 - 258 = 42 would be left over, and ageing would then come at the 87th tick after
    // enabling instead of the 129th.
    for (int i = 0; i < 300; ++i) mManager->OnIdle(i);
    EXPECT_TRUE(mManager->IsCached(other)) << "a basic cache never ages until enabled";

    mManager->SetCachesEnabled(true);
    EXPECT_TRUE(mManager->AreCachesEnabled());
    for (int i = 0; i < 128; ++i) mManager->OnIdle(i);
    EXPECT_TRUE(mManager->IsCached(other));
    // The argument is 128 but this is the 129th call, since the loop started at 0.
    mManager->OnIdle(128);
    EXPECT_FALSE(mManager->IsCached(other));
    EXPECT_TRUE(mManager->IsCached(kKey)) << "held elsewhere";
    // False because nothing could be dropped. Once held is reset, the same call drops kKey and
    // returns true.
    EXPECT_FALSE(mManager->FlushUnusedCaches());
    held.Reset();
    EXPECT_TRUE(mManager->FlushUnusedCaches());
    EXPECT_FALSE(mManager->IsCached(kKey));
}

TEST_F(ManagerTest, SaveReplacesOrCreatesTheRecordOfTheGivenKey) {
    MemorySegment* segment = NewSegment();
    // Longer than the saved note, so stale bytes at the end would show if the old record were not
    // emptied first.
    segment->Put(kKey, {9, 9, 9, 9, 9, 9, 9, 9});
    const cKRResKey fresh{kNoteType, 0, 7, 0};
    cKRAutoRef<cINote> note;
    // Caches the note under kKey, which is where SaveResourceByKey finds it. The segment is never
    // added to the manager; it serves purely as the target of the save.
    ASSERT_TRUE(mManager->CreateResource(kKey, cINote::kIID, note.ReceiveVoid(), 0, 0));
    note->SetValue(0x11223344);
    ASSERT_TRUE(mManager->SaveResourceByKey(kKey, segment));
    EXPECT_EQ(segment->Get(kKey), NoteBytes(0x11223344)) << "rewritten from empty";

    // Saved under another key than its own: the given key's record is written, the
    // record of the resource's own key stays as it was.
    cKRAutoRef<cIKRPersistResource> resource;
    ASSERT_TRUE(KRQueryInterface(note.Get(), resource.Receive()));
    // Puts a different value back first, so that a stray write to the resource's own key would be
    // noticed.
    segment->Put(kKey, NoteBytes(1));
    ASSERT_TRUE(mManager->SaveResource(resource, fresh, segment));
    EXPECT_EQ(segment->Get(fresh), NoteBytes(0x11223344));
    EXPECT_EQ(segment->Get(kKey), NoteBytes(1));

    EXPECT_FALSE(mManager->SaveResourceByKey({kNoteType, 0, 99, 0}, segment)) << "nothing to save";
    // kKey could be saved, but one key without a resource is enough to make the result false.
    cKRResKeyList keys{kKey, {kNoteType, 0, 99, 0}};
    EXPECT_FALSE(mManager->SaveResources(keys, segment));
}

TEST_F(ManagerTest, ShutdownClosesSegmentsAndDropsEverything) {
    MemorySegment* segment = NewSegment();
    MemorySegment* cacheSegment = NewSegment();
    segment->Put(kKey, NoteBytes(1));
    mManager->AddSegment(segment);
    mManager->SetCacheSegment(cacheSegment);
    EXPECT_EQ(mManager->GetCacheSegment(), cacheSegment);
    // The first of the two flushes counted below; Shutdown does the second before it closes the
    // cache segment.
    mManager->FlushCacheSegment();
    EXPECT_EQ(ValueOf(kKey), 1u);
    // Taken while both the manager and the fixture hold the segment. After Shutdown exactly one
    // reference fewer must remain.
    const uint32_t references = segment->GetRefCount();
    EXPECT_TRUE(mManager->Shutdown());
    EXPECT_EQ(segment->closes, 1);
    EXPECT_EQ(segment->shutdowns, 1);
    EXPECT_EQ(segment->GetRefCount(), references - 1);
    EXPECT_EQ(cacheSegment->flushes, 2);
    EXPECT_EQ(cacheSegment->closes, 1);
    EXPECT_EQ(mManager->GetSegmentCount(), 0u);
    EXPECT_EQ(mManager->GetFactoryCount(), 0u);
    EXPECT_EQ(mManager->GetCacheSegment(), nullptr);
    EXPECT_FALSE(mManager->IsCached(kKey));
}

TEST_F(ManagerTest, RecordsOpenedForKeys) {
    MemorySegment* segment = NewSegment();
    segment->Put(kKey, NoteBytes(5));
    mManager->AddSegment(segment);
    cIKRDBRecord* record = nullptr;
    ASSERT_TRUE(mManager->OpenRecordForKey(kKey, &record, true));
    EXPECT_EQ(record->GetAccessMode(), 3);
    // The record is emptied through the open handle and the segment is looked at after the close.
    // The record must not be used after that call.
    ASSERT_TRUE(record->SetSize(0));
    EXPECT_TRUE(mManager->CloseRecordAndRelease(record));
    EXPECT_TRUE(segment->Get(kKey).empty());
    EXPECT_FALSE(mManager->OpenRecordForKey({1, 2, 3, 4}, &record, false));
}

// Registered by class id alone: the factory is made through the component system.
class ManagerComponentTest : public FrameWorkFixture {};

TEST_F(ManagerComponentTest, FactoryWithoutObjectIsMadeByClassId) {
    ASSERT_TRUE(mFrameWork->GetCOM()->Init());
    // Static because the root director is shared and goes on pointing to this one after the test;
    // a local object would leave it with a dead pointer. The flag below keeps a repeated run from
    // adding it twice.
    static cKRCOMDirector module(0x7e570200);
    static bool linked = false;
    if (!linked) {
        module.AddClass(kNoteClass,
                        []() -> cIKRUnknown* { return static_cast<cKRPersistResourceFactory*>(new NoteFactory); });
        KRGetCOMDirector()->AddDirector(&module);
        linked = true;
    }
    const int factoriesBefore = NoteFactory::sLive;
    cKRAutoRef<cKRPersistResourceManager> manager(new cKRPersistResourceManager);
    EXPECT_FALSE(manager->RegisterFactory(0x7e5700ff, 0x1234, nullptr)) << "no class to make it from";
    ASSERT_TRUE(manager->RegisterFactory(kNoteClass, kNoteType, nullptr));
    // One factory is made during registration, not at first use. The manager holds it alone, so
    // Shutdown has to destroy it, as the last check shows.
    EXPECT_EQ(NoteFactory::sLive, factoriesBefore + 1);
    cKRAutoRef<cIKRPersistResource> made;
    EXPECT_TRUE(manager->CreateResource(kKey, cIKRPersistResource::kIID, made.ReceiveVoid(), 0, 0));
    made.Reset();
    manager->Shutdown();
    EXPECT_EQ(NoteFactory::sLive, factoriesBefore);
}

// The whole road through a real packed file: saved into a new package, loaded back
// from it after it was reopened for reading.
class ManagerPackedFileTest : public PackedFileTest {};

TEST_F(ManagerPackedFileTest, ResourceRoundTripsThroughAPackage) {
    const int notesBefore = NoteResource::sLive;
    cKRAutoRef<cKRPersistResourceManager> manager(new cKRPersistResourceManager);
    cKRAutoRef<NoteFactory> factory(new NoteFactory);
    ASSERT_TRUE(manager->RegisterFactory(kNoteClass, kNoteType, factory));
    {
        // The inner scope ends the writing segment before the same path is opened for reading.
        // Adopt takes over the reference that OpenSegment already holds, and a failed open leaves
        // a null pointer for the assertion to catch.
        cKRAutoRef<cKRDBSegmentPackedFile> writable;
        writable.Adopt(OpenSegment(ProgramPath("notes.package"), true));
        ASSERT_TRUE(writable);
        cKRAutoRef<cINote> note;
        ASSERT_TRUE(manager->CreateResource(kKey, cINote::kIID, note.ReceiveVoid(), 0, 0));
        note->SetValue(0xc0ffee);
        ASSERT_TRUE(manager->SaveResourceByKey(kKey, writable));
        // The second save meets an existing record, and the value read back later must be this one
        // and not the first.
        note->SetValue(0xbeef);
        ASSERT_TRUE(manager->SaveResourceByKey(kKey, writable)) << "an existing record is rewritten";
        ASSERT_TRUE(writable->Close());
        // Without this the get below would be answered from the cache and would prove nothing
        // about the package.
        ASSERT_TRUE(manager->RemoveResource(kKey));
    }
    cKRAutoRef<cKRDBSegmentPackedFile> package;
    package.Adopt(OpenSegment(ProgramPath("notes.package"), false));
    ASSERT_TRUE(package);
    ASSERT_TRUE(manager->AddSegment(package));
    cKRAutoRef<cINote> loaded;
    ASSERT_TRUE(manager->GetResource(kKey, cINote::kIID, loaded.ReceiveVoid(), 0, 0));
    EXPECT_EQ(loaded->GetValue(), 0xbeefu);
    // The loaded note and the manager have to go before the live count is compared, since either
    // could still hold a note.
    loaded.Reset();
    manager->Shutdown();
    manager.Reset();
    EXPECT_EQ(NoteResource::sLive, notesBefore);
}

// Threads asking for one missing key at once: each gets a resource, the caches keep one,
// and nothing is left once everybody let go.
TEST_F(ManagerPackedFileTest, ConcurrentLoadsOfOneKeyNeitherLeakNorInsertTwice) {
    const int notesBefore = NoteResource::sLive;
    {
        cKRAutoRef<cKRDBSegmentPackedFile> writable;
        writable.Adopt(OpenSegment(ProgramPath("shared.package"), true));
        ASSERT_TRUE(writable);
        const auto bytes = NoteBytes(77);
        ASSERT_TRUE(writable->WriteRecord(kKey, bytes.data(), uint32_t(bytes.size())));
        ASSERT_TRUE(writable->Close());
    }
    cKRAutoRef<cKRPersistResourceManager> manager(new cKRPersistResourceManager);
    // The manager gets the only lasting reference to this factory; the test keeps none.
    ASSERT_TRUE(manager->RegisterFactory(kNoteClass, kNoteType, new NoteFactory));
    cKRAutoRef<cKRDBSegmentPackedFile> package;
    package.Adopt(OpenSegment(ProgramPath("shared.package"), false));
    ASSERT_TRUE(package);
    manager->AddSegment(package);

    constexpr int kThreads = 8, kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        // Holds the threads back until the last of them has arrived, so that their gets overlap as
        // much as possible.
        std::latch start(kThreads);
        // Sized before the threads start and never resized while they run. Each thread writes just
        // its own slot, so the slots need no lock, and they are read after the join.
        std::vector<cKRAutoRef<cINote>> got(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                manager->GetResource(kKey, cINote::kIID, got[t].ReceiveVoid(), 0, 0);
            });
        }
        for (auto& thread : threads) thread.join();
        for (auto& note : got) {
            ASSERT_TRUE(note);
            EXPECT_EQ(note->GetValue(), 77u);
        }
        // Several threads may have built a note of their own, but one alone may end up in the
        // caches.
        EXPECT_EQ(manager->GetCachedKeys(nullptr, nullptr), 1u);
        // The notes of the threads go first, then the cached one. Only after both steps can the
        // live count be back at its start, and the empty cache makes the next round load from the
        // package again.
        got.clear();
        ASSERT_TRUE(manager->RemoveResource(kKey));
        EXPECT_EQ(NoteResource::sLive, notesBefore) << "round " << round;
    }
    manager->Shutdown();
}

}  // namespace

/*
 * Exercises the game's resource manager: segment registration, listener events, the split of
 * resources over its caches, flushing and shutdown. PersistSystemTest builds a manager directly
 * inside a framework of its own and feeds it in-memory segments and one note factory, so tests can
 * count closes, flushes and references exactly. PersistDirectorTest covers what depends on the
 * surroundings: the module's start, which registers the manager as a service, and the search for a
 * signature file in the application's system folders. The component system has to be initialised
 * before a manager is, and each directly made manager is shut down before its framework goes.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWorkHook.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/KRApp.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "resdb/tests/FoldersApp.h"
#include "resdb/packagesets/NQDirectoryIds.h"
#include "platform/tests/TempFolder.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/managers/KRResourceCacheInterface.h"
#include "resdb/persist/KRStringSetResourceFactory.h"
#include "resdb/packagesets/NQPersistSystem.h"
#include "resdb/tests/MemorySegment.h"
#include "resdb/tests/NoteResource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kNoteClass = 0x7e570300;
constexpr uint32_t kStringSetType = 0x53545223;  // 'STR#', kept by cache 3
constexpr uint32_t kObjectType = 0x4c697e5a;     // an object type kept by cache 2
constexpr uint32_t kOtherType = 0x4e4f5445;      // any other type: cache 1

// Writes down every event it is told, with the key's type.
class Recorder final : public cINQResourceListener {
public:
    // Answers to no interface, so the manager has to work with the listener pointer exactly as it
    // was passed in.
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        const uint32_t left = --mRefCount;
        if (left == 0) delete this;
        return left;
    }
    void OnResourceEvent(int32_t event, const cKRResKey& key) override {
        // Only the type is kept from the key. Events that concern no resource are expected with
        // type 0.
        events.push_back({event, key.mType});
    }
    uint32_t GetRefCount() const { return mRefCount; }
    std::vector<std::pair<int32_t, uint32_t>> events;

private:
    // Starts at zero, so the first holder brings it to 1. A recorder kept in one cKRAutoRef
    // therefore reads 1 when nobody else holds it.
    uint32_t mRefCount = 0;
};

// Under a framework of its own: Init makes factories through the component system.
class PersistSystemTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        // Adopt takes over the reference that Make returns. Adding another here would keep the
        // manager alive after TearDown.
        mManager.Adopt(cNQPersistSystem::Make());
        ASSERT_TRUE(mManager->Init());
        mFactory = new NoteFactory;
        // Whether Init could make the real string-set factory depends on which directors
        // earlier tests linked; the note factory must serve 'STR#' either way.
        mManager->UnregisterFactory(cKRStringSetResourceFactory::kCLSID);
        // A single factory object serves all three types, so a difference in caching between them
        // comes from the type and not from how the resource is made.
        for (uint32_t type : {kStringSetType, kObjectType, kOtherType})
            ASSERT_TRUE(mManager->RegisterFactory(kNoteClass, type, mFactory));
    }
    void TearDown() override {
        // The order matters: the manager lets go of its resources and segments first, then the
        // factory and the test's segments go, and only then can the count of live notes be
        // compared.
        mManager->Shutdown();
        mManager.Reset();
        mFactory.Reset();
        mSegments.clear();
        EXPECT_EQ(NoteResource::sLive, mNotesBefore) << "a resource leaked";
        FrameWorkFixture::TearDown();
    }
    // The vector keeps the owning reference, so the plain pointer returned stays good until
    // TearDown clears it. Growth of the vector moves the holders, not the segments.
    MemorySegment* NewSegment() {
        mSegments.emplace_back(new MemorySegment);
        return mSegments.back();
    }

    // Taken when the fixture is constructed, before SetUp, so notes left alive by earlier tests
    // are not counted as leaks of this one.
    const int mNotesBefore = NoteResource::sLive;
    cKRAutoRef<cNQPersistSystem> mManager;
    cKRAutoRef<NoteFactory> mFactory;
    std::vector<cKRAutoRef<MemorySegment>> mSegments;
};

TEST_F(PersistSystemTest, IsTheServiceWithItsPriorityAndInterfaces) {
    EXPECT_EQ(mManager->GetServiceID(), 0x056b906eu);
    EXPECT_EQ(mManager->GetServicePriority(), 1750001);
    for (uint32_t iid : {1u, 0x287fb697u, 0x656b8efcu, 0x9af5e924u, 0x03fa40bfu}) {
        cKRAutoRef<cIKRUnknown> answered;
        EXPECT_TRUE(mManager->QueryInterface(iid, answered.ReceiveVoid())) << std::hex << iid;
    }
    cKRAutoRef<cINQPersistSystem> game;
    ASSERT_TRUE(mManager->QueryInterface(cINQPersistSystem::kIID, game.ReceiveVoid()));
    // The cast picks the same base subobject that GetBase should return, so the comparison proves
    // that both interfaces belong to one object.
    EXPECT_EQ(game->GetBase(), static_cast<cIKRPersistResourceManager*>(mManager.Get()));
    EXPECT_FALSE(game->IsVersionSigPresent()) << "no application, no system folders";
}

TEST_F(PersistSystemTest, NumbersSegmentsFrom5000AndRemovesAllOnce) {
    MemorySegment* first = NewSegment();
    MemorySegment* second = NewSegment();
    MemorySegment* third = NewSegment();
    for (MemorySegment* segment : {first, second, third}) ASSERT_TRUE(mManager->AddSegment(segment));
    // After three additions the order is third, second, first. Adding the first again moves it to
    // the front, but it keeps number 5000 and the list stays at three.
    ASSERT_TRUE(mManager->AddSegment(first)) << "a second registration moves it only";
    EXPECT_EQ(first->GetSegmentID(), 5000u);
    EXPECT_EQ(second->GetSegmentID(), 5001u);
    EXPECT_EQ(third->GetSegmentID(), 5002u);
    EXPECT_EQ(mManager->GetRegisteredSegments().size(), 3u);
    EXPECT_EQ(mManager->GetSegmentByIndex(0), first) << "registration puts the segment first";

    mManager->RemoveAllSegments();
    for (MemorySegment* segment : {first, second, third}) {
        // Exactly one, also for the segment that was added twice: the second registration must not
        // lead to a second shutdown.
        EXPECT_EQ(segment->shutdowns, 1);
        EXPECT_EQ(segment->GetRefCount(), 1u) << "only the test's own reference is left";
    }
    EXPECT_TRUE(mManager->GetRegisteredSegments().empty());
    cKRAutoRef<cIKRDBSegment> found;
    EXPECT_FALSE(mManager->FindSegmentByPath(cKRString(""), found.Receive()));
    EXPECT_EQ(mManager->GetSegmentCount(), 0u);
}

TEST_F(PersistSystemTest, SegmentsAreFoundAndRemovedByPathWithoutCase) {
    // The paths mix slash directions and letter case on purpose. "C:/Game/A.package" has to match
    // "c:\GAME\a.package" in the search below.
    const char* paths[] = {"C:/Game/A.package", "C:\\game\\Sub\\b.package", "C:\\Other\\c.package"};
    std::vector<MemorySegment*> segments;
    for (const char* path : paths) {
        segments.push_back(NewSegment());
        segments.back()->path = cKRString(path);
        mManager->AddSegment(segments.back());
    }
    cKRAutoRef<cIKRDBSegment> found;
    ASSERT_TRUE(mManager->FindSegmentByPath(cKRString("c:\\GAME\\a.package"), found.Receive()));
    EXPECT_EQ(found.Get(), segments[0]);
    // Everything below the folder goes, at any depth: the first segment lies directly in it and
    // the second in Sub, while the third is under C:\Other and stays.
    mManager->RemoveSegmentsUnderPath("c:\\game\\");
    EXPECT_EQ(mManager->GetRegisteredSegments(), (std::vector<cIKRDBSegment*>{segments[2]}));
    EXPECT_EQ(mManager->GetSegmentCount(), 1u);
    EXPECT_FALSE(mManager->FindSegmentByPath(cKRString("C:/Game/A.package"), found.Receive()));
    EXPECT_EQ(segments[0]->closes, 1) << "an open segment is closed when it goes";
}

TEST_F(PersistSystemTest, ListenersHearOfAddingRemovingAndEveryLoad) {
    cKRAutoRef<Recorder> recorder(new Recorder);
    mManager->AddListener(recorder);
    ASSERT_EQ(recorder->events, (std::vector<std::pair<int32_t, uint32_t>>{{0, 0}}))
        << "event 0 arrives before AddListener returns";

    MemorySegment* segment = NewSegment();
    const cKRResKey key{kOtherType, 1, 2, 0};
    segment->Put(key, NoteBytes(7));
    mManager->AddSegment(segment);
    // Drops what adding the segment reported, so that the list below starts with the first load.
    recorder->events.clear();
    cKRAutoRef<cINote> note;
    ASSERT_TRUE(mManager->GetResource(key, cINote::kIID, note.ReceiveVoid(), 0, 0));
    ASSERT_TRUE(mManager->GetResource(key, cINote::kIID, note.ReceiveVoid(), 0, 0));
    cIKRDBRecord* record = nullptr;
    ASSERT_TRUE(mManager->OpenRecordForKey(key, &record, false));
    // Gives back the record received as a plain pointer, which must not be used after this call.
    mManager->CloseRecordAndRelease(record);
    // The first load reports 6, 8, 2, 3 as it reads the record. The repeat finds the resource
    // cached and reports just 6, 7. Opening and closing the record by hand adds 4 and 5.
    const std::vector<std::pair<int32_t, uint32_t>> expected{{6, kOtherType}, {8, kOtherType}, {2, kOtherType},
                                                             {3, kOtherType}, {6, kOtherType}, {7, kOtherType},
                                                             {4, kOtherType}, {5, kOtherType}};
    EXPECT_EQ(recorder->events, expected);

    recorder->events.clear();
    mManager->FlushCaches();
    mManager->AgeCaches();
    mManager->OnIdle(1);
    // Three calls give three pairs of 9 and 10, with type 0 because they concern no single
    // resource.
    EXPECT_EQ(recorder->events, (std::vector<std::pair<int32_t, uint32_t>>{{9, 0}, {10, 0}, {9, 0}, {10, 0}, {9, 0},
                                                                          {10, 0}}));

    cKRAutoRef<Recorder> stranger(new Recorder);
    mManager->RemoveListener(stranger);
    EXPECT_EQ(stranger->events, (std::vector<std::pair<int32_t, uint32_t>>{{1, 0}})) << "told even when not listed";
    mManager->RemoveListener(recorder);
    EXPECT_EQ(recorder->events.back(), (std::pair<int32_t, uint32_t>{1, 0}));
    recorder->events.clear();
    mManager->FlushCaches();
    EXPECT_TRUE(recorder->events.empty()) << "a removed listener hears nothing more";
}

TEST_F(PersistSystemTest, ShutdownTellsEveryListenerOnce) {
    cKRAutoRef<Recorder> recorder(new Recorder);
    mManager->AddListener(recorder);
    // TearDown calls Shutdown again, so the manager has to bear a second call.
    mManager->Shutdown();
    EXPECT_EQ(recorder->events, (std::vector<std::pair<int32_t, uint32_t>>{{0, 0}, {1, 0}}));
    EXPECT_EQ(recorder->GetRefCount(), 1u) << "the manager let go of it";
}

TEST_F(PersistSystemTest, EachTypeLandsInItsCache) {
    MemorySegment* segment = NewSegment();
    struct Case {
        uint32_t type;
        size_t cache;
    };
    const Case cases[] = {{kOtherType, 1}, {kObjectType, 2}, {kStringSetType, 3}};
    for (const Case& c : cases) segment->Put({c.type, 0, 1, 0}, NoteBytes(c.type));
    mManager->AddSegment(segment);
    for (const Case& c : cases) {
        cKRAutoRef<cINote> note;
        ASSERT_TRUE(mManager->GetResource({c.type, 0, 1, 0}, cINote::kIID, note.ReceiveVoid(), 0, 0));
        // Caches are numbered from 1, so the loop includes kCacheCount itself. Looking into each
        // of them also catches a resource that landed in two.
        for (size_t number = 1; number <= cNQPersistSystem::kCacheCount; ++number)
            EXPECT_EQ(mManager->GetCache(number)->Contains({c.type, 0, 1, 0}), number == c.cache)
                << std::hex << c.type << " in cache " << number;
    }
}

TEST_F(PersistSystemTest, StartOfShutdownFlushesAndDropsTheCaches) {
    MemorySegment* segment = NewSegment();
    segment->Put({kOtherType, 0, 1, 0}, NoteBytes(1));
    mManager->AddSegment(segment);
    cKRAutoRef<cINote> note;
    ASSERT_TRUE(mManager->GetResource({kOtherType, 0, 1, 0}, cINote::kIID, note.ReceiveVoid(), 0, 0));
    // Lets go of the test's own reference, so that from here on only the manager's side can keep
    // the note alive.
    note.Reset();
    // The starting count is taken here, so flushes made while adding or loading do not matter.
    const int flushes = segment->flushes;
    EXPECT_TRUE(mManager->PreAppShutdown(nullptr));
    EXPECT_EQ(segment->flushes, flushes + 1);
    for (size_t number = 1; number <= cNQPersistSystem::kCacheCount; ++number)
        EXPECT_EQ(mManager->GetCache(number), nullptr);
    // The question must still be answered, with false, when there are no caches left to ask.
    // TearDown's Shutdown also runs in this state.
    EXPECT_FALSE(mManager->IsCached({kOtherType, 0, 1, 0}));
}

TEST_F(PersistSystemTest, TicksFlushOnlyWithAnInterval) {
    MemorySegment* segment = NewSegment();
    mManager->AddSegment(segment);
    for (uint32_t tick = 0; tick < 50; ++tick) mManager->OnTick(tick);
    EXPECT_EQ(segment->flushes, 0) << "interval 0 never flushes";
    mManager->SetFlushInterval(1);
    EXPECT_EQ(mManager->GetFlushInterval(), 1u);
    // The stopwatch must pass the interval: tick until it has (bounded by a real condition).
    for (uint32_t tick = 0; segment->flushes == 0 && tick < 100000000; ++tick) mManager->OnTick(tick);
    // This is the check that fails if the loop above ran to its bound without a flush.
    EXPECT_GE(segment->flushes, 1);
}

// The module's start adds the manager to the framework, which starts it with the others.
class PersistDirectorTest : public FrameWorkFixture {};

TEST_F(PersistDirectorTest, StartAddsTheManagerAsAService) {
    ASSERT_TRUE(mFrameWork->GetCOM()->Init());
    ASSERT_TRUE(GetKRPersistCOMDirector()->OnStart(mFrameWork->GetCOM()));
    cKRAutoRef<cINQPersistSystem> game;
    // Nothing here adds the manager by hand, so finding it under its service id proves that
    // OnStart did.
    ASSERT_TRUE(mFrameWork->GetSystemService(0x056b906e, cINQPersistSystem::kIID, game.ReceiveVoid()));
    cKRAutoRef<cIKRSystemService> service;
    // Goes from the game interface to the service interface of the same object, to show that the
    // service found has the manager's priority.
    ASSERT_TRUE(game->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()));
    EXPECT_EQ(service->GetServicePriority(), 1750001);
}

TEST_F(PersistDirectorTest, VersionSigInAnySystemFolderIsFound) {
    ASSERT_TRUE(mFrameWork->GetCOM()->Init());
    TempFolder root;
    std::filesystem::create_directories(root.HostPath("base/Sys"));
    std::filesystem::create_directories(root.HostPath("pack/Sys"));
    // The signature is later put into the second folder only, so a search that stopped after the
    // first would miss it.
    const std::vector<std::string> folders{root.Program("base") + "\\Sys\\", root.Program("pack") + "\\Sys\\"};
    for (bool present : {false, true}) {
        // The pass without the file has to come first, because the file stays in the folder once
        // written.
        if (present) std::ofstream(root.HostPath("pack/Sys/Version.sig")) << "sig";
        auto* app = new FoldersApp;
        app->Set(kNQDirSys, folders);
        // The application supplies the list of system folders, so it is set before the manager's
        // Init.
        KRSetApp(app);
        cKRAutoRef<cNQPersistSystem> manager;
        manager.Adopt(cNQPersistSystem::Make());
        manager->SetDefaultKind(3);
        ASSERT_TRUE(manager->Init());
        EXPECT_EQ(manager->IsVersionSigPresent(), present);
        // The kind set to 3 above stays when there is no signature and becomes 1 when there is
        // one.
        EXPECT_EQ(manager->GetDefaultKind(), present ? 1 : 3);
        // This manager was never added to the framework, so the test shuts it down itself, while
        // the application is still set.
        manager->Shutdown();
        KRSetApp(nullptr);
    }
}

}  // namespace

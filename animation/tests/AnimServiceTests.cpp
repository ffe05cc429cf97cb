/*
 * Tests the animation module inside a small framework: its class table, its single system service,
 * the routing of its resource types and what the service holds. The fixture links the module
 * directors and adds a recording resource manager, but starts nothing; a test calls StartModules
 * or starts just the animation director. Service then fetches the running service by its id.
 * ListObject and ListEntry are stack objects with visible counts, so the tests can tell whether
 * the service's two lists gave back the references they took.
 */
#include "animation/channels/ChannelKeysQFlag.h"
#include "animation/controllers/IAnimPredictiveMap.h"
#include "animation/system/AnimClassTable.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "animation/system/SceneDBAnimSystem_PredictiveMap.h"
#include "animation/tests/FakeAnimResource.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "math/KRMathCOMDirector.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/persist/KRSceneGraphSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

constexpr uint32_t kServiceID = 0xbafeed76;

// The resource manager of these tests, writing down the types routed to the
// scene-graph factory.
class RoutingManager final : public cKRPersistResourceManager {
public:
    // Notes the type before passing the call on, so the base manager still does the real
    // registration and GetFactoryForType works as usual.
    bool RegisterFactory(uint32_t classId, uint32_t type, cIKRPersistResourceFactory* factory) override {
        if (classId == cKRSceneGraphResourceFactory::kCLSID) routed.push_back(type);
        return cKRPersistResourceManager::RegisterFactory(classId, type, factory);
    }
    std::vector<uint32_t> routed;
};

// A framework with the resource manager and the module directors linked; a test starts
// the modules it wants.
class AnimServiceTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        // The COM part is initialised before the directors are linked to it, and the manager is
        // added here so that it is present when a test starts the services.
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetKRMathCOMDirector(), GetKRPersistCOMDirector(), GetKRSceneGraphCOMDirector(), GetKRAnimCOMDirector()});
        mManager = new RoutingManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(mManager));
    }
    void TearDown() override {
        // The services stop while mManager still holds the manager. This call also runs after
        // tests that started no services and after one that stopped them itself, so it has to cope
        // with both.
        mFrameWork->StopServices(1);
        mManager.Reset();
        FrameWorkFixture::TearDown();
    }
    void StartModules() {
        // The scene-graph director goes first: without it the animation service starts but routes
        // none of its types. Services are started once both directors have run.
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(GetKRAnimCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(mFrameWork->StartServices(1));
    }
    cKRAutoRef<cIAnimPredictiveMap> Service() {
        cKRAutoRef<cIAnimPredictiveMap> service;
        // The result is not checked here, so the returned reference is null when no such service
        // exists and callers test it where that matters.
        mFrameWork->GetSystemService(kServiceID, cIAnimPredictiveMap::kIID, service.ReceiveVoid());
        return service;
    }
    std::vector<uint32_t> ServicesInStartOrder() {
        ServiceIds list;
        mFrameWork->EnumSystemServices(&list, 0, 0);
        return list.ids;
    }

    cKRAutoRef<RoutingManager> mManager;
};

TEST_F(AnimServiceTest, TheDirectorIsOneAndRegistersEachBoundClassOnce) {
    cKRAnimCOMDirector* director = GetKRAnimCOMDirector();
    EXPECT_EQ(GetKRAnimCOMDirector(), director);
    EXPECT_EQ(director->GetDirectorID(), 0xfb50af8fu);
    std::vector<uint32_t> registered;
    // The callback captures nothing and gets the vector through its user pointer.
    director->EnumClassObjects(
        [](uint32_t classId, uint32_t, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(classId); },
        &registered);
    std::vector<uint32_t> bound;
    for (const sAnimClassRow& row : AnimClassTable())
        if (row.factory) bound.push_back(row.classId);
    // Sorting makes the comparison independent of order but keeps duplicates, so a class
    // registered twice gives a longer list and fails.
    std::sort(registered.begin(), registered.end());
    std::sort(bound.begin(), bound.end());
    EXPECT_EQ(registered, bound);
}

// Every row of the table is created by class id through its main interface. The
// one reference the creation gives destroys it, except for the process-wide channel types
// and value operations, which every creation answers with the same object.
TEST_F(AnimServiceTest, EveryRowOfTheClassTableIsCreatedByClassId) {
    const auto table = AnimClassTable();
    ASSERT_EQ(table.size(), 62u);
    EXPECT_EQ(table.front().classId, 0x5afeed72u);
    EXPECT_EQ(table.back().classId, 0x5afeef66u) << "the anim manager comes last";
    const std::set<uint32_t> singletons{0x3c163443, 0x6d41b703, 0x9b071a30, 0x1b115a91, 0x5b0aff38,
                                        0x1b115b24, 0xdbd60b2f, 0x3b11af68, 0x9b11af6f};
    std::set<uint32_t> ids;
    for (const sAnimClassRow& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(ids.insert(row.classId).second) << "class ids are distinct";
        ASSERT_NE(row.factory, nullptr) << "every class of the module is built";
        cIKRUnknown* object = nullptr;
        ASSERT_TRUE(mFrameWork->GetCOM()->CreateInstance(row.classId, row.mainIID, reinterpret_cast<void**>(&object)));
        ASSERT_NE(object, nullptr);
        if (!singletons.count(row.classId)) {
            // Release returns the count that is left, so 0 means the creation handed out the sole
            // reference.
            EXPECT_EQ(object->Release(), 0u);
            continue;
        }
        // The second creation asks for the same interface as the first, so the two pointers can be
        // compared directly. Both references are given back, and the count must still be above 0.
        cIKRUnknown* again = nullptr;
        ASSERT_TRUE(mFrameWork->GetCOM()->CreateInstance(row.classId, row.mainIID, reinterpret_cast<void**>(&again)));
        EXPECT_EQ(again, object);
        again->Release();
        EXPECT_GT(object->Release(), 0u) << "kept for the process";
    }
}

TEST_F(AnimServiceTest, StartsOneServiceRightAfterTheSceneGraphSystem) {
    StartModules();
    const std::vector<uint32_t> ids = ServicesInStartOrder();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kServiceID), 1);
    auto sceneGraph = std::find(ids.begin(), ids.end(), cIKRSceneGraphSystem::kServiceID);
    // The end has to be ruled out before stepping on, and the next position has to be ruled out
    // before it is read below.
    ASSERT_NE(sceneGraph, ids.end());
    ASSERT_NE(sceneGraph + 1, ids.end());
    EXPECT_EQ(sceneGraph[1], kServiceID) << "stopped in the reverse order, so before the scene graph";

    cKRAutoRef<cIKRSystemService> service;
    ASSERT_TRUE(mFrameWork->GetSystemService(kServiceID, cIKRSystemService::kIID, service.ReceiveVoid()));
    EXPECT_EQ(service->GetServicePriority(), 199999);
    EXPECT_TRUE(service->IsServiceRunning());
    cKRAutoRef<cIAnimPredictiveMap> byClassId;
    // The service also answers its own class id as an interface id, and the pointer must be the
    // one Service returns.
    EXPECT_TRUE(service->QueryInterface(0x5afeed72, byClassId.ReceiveVoid()));
    EXPECT_EQ(byClassId.Get(), Service().Get());
}

TEST_F(AnimServiceTest, RoutesTheFourAnimationTypesToTheSceneGraphFactory) {
    StartModules();
    // The size is checked first because the next line steps back four from the end. Looking at the
    // last four leaves room for types the scene graph routed for itself earlier.
    ASSERT_GE(mManager->routed.size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(mManager->routed.end() - 4, mManager->routed.end()),
              (std::vector<uint32_t>{0xfb00791d, 0xfb00791e, 0x499743e5, 0x4d51f042}));
    cKRAutoRef<cKRSceneGraphResourceFactory> sceneGraphFactory(cKRSceneGraphResourceFactory::Get());
    sceneGraphFactory->Release();
    for (uint32_t type : cSceneDBAnimSystem_PredictiveMap::kResourceClasses) {
        SCOPED_TRACE(type);
        cKRAutoRef<cIKRPersistResourceFactory> routed;
        ASSERT_TRUE(mManager->GetFactoryForType(type, routed.Receive()));
        EXPECT_EQ(routed.Get(), static_cast<cIKRPersistResourceFactory*>(sceneGraphFactory.Get()));
    }
}

// Starts the animation director alone. The service must still run and be found, but it has no
// scene-graph factory to route types to, so the manager records nothing.
TEST_F(AnimServiceTest, WithoutASceneGraphSystemStartingRegistersNothing) {
    ASSERT_TRUE(GetKRAnimCOMDirector()->OnStart(mFrameWork->GetCOM()));
    ASSERT_TRUE(mFrameWork->StartServices(1));
    ASSERT_TRUE(Service());
    cKRAutoRef<cIKRSystemService> service;
    ASSERT_TRUE(Service()->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()));
    EXPECT_TRUE(service->IsServiceRunning());
    EXPECT_TRUE(mManager->routed.empty());
}

// An object of the first list, in use while some entry links it.
class ListObject final : public cIAnimListObject {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    // Counted by hand: the test reads the count of this stack object, which nothing frees.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    bool IsInUse() override { return users > 0; }
    // Starts at 1 for the test's own reference, so a count of 1 at the end means that the service
    // returned what it took.
    uint32_t refs = 1;
    int users = 0;
};

// Links an object by a plain pointer: the constructor raises the object's user count but not its
// reference count. The object therefore has to outlive the entry's use of it.
class ListEntry final : public cIAnimListEntry {
public:
    ListEntry(uint32_t entryId, ListObject* object) : id(entryId), linked(object) {
        if (object) ++object->users;
    }
    bool QueryInterface(uint32_t, void**) override { return false; }
    // Counted by hand: the test reads the count of this stack object, which nothing frees.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    uint32_t GetEntryId() override { return id; }
    cIAnimListObject* GetLinkedObject() override {
        // The caller receives a reference of its own and has to release it; the final counts in
        // the test would show a missed one.
        if (linked) linked->AddRef();
        return linked;
    }
    void SetLinkedObject(cIAnimListObject* object) override {
        // Lowering the old object's user count is what lets IsInUse turn false once its last entry
        // is detached.
        if (linked) --linked->users;
        linked = static_cast<ListObject*>(object);
    }
    uint32_t id;
    ListObject* linked;
    uint32_t refs = 1;
};

TEST_F(AnimServiceTest, RemovingAnEntryWithDetachingDropsAnObjectNoLongerInUse) {
    StartModules();
    cKRAutoRef<cIAnimPredictiveMap> service = Service();
    ListObject shared, other;
    // shared starts with two users and other with one. The lists must be empty before this test
    // returns, because these objects live on its stack while the service is stopped later, in
    // TearDown.
    ListEntry first(5, &shared), second(6, &shared), third(7, &other);
    service->AddFirst(&shared);
    service->AddFirst(&other);
    // A null object is not stored, which is why the first list counts 2 after three calls.
    service->AddFirst(nullptr);
    for (ListEntry* entry : {&first, &second, &third}) service->AddSecond(entry);
    EXPECT_EQ(service->GetFirstCount(), 2u);
    EXPECT_EQ(service->FindSecondById(6), &second);
    EXPECT_EQ(service->FindSecondById(8), nullptr);
    EXPECT_EQ(service->IndexOfSecond(&third), 2);

    // Indexes past the lists answer null and change nothing.
    EXPECT_EQ(service->GetFirst(2), nullptr);
    EXPECT_EQ(service->GetSecond(3), nullptr);
    service->RemoveFirst(2);
    service->RemoveSecond(3, true);
    EXPECT_EQ(service->GetSecondCount(), 3u);

    service->RemoveSecond(2, false);
    EXPECT_EQ(third.linked, &other) << "without detaching the entry keeps its object";
    EXPECT_EQ(service->IndexOfFirst(&other), 1);
    // The former index 0 is the entry with id 5. Detaching it takes shared from two users to one,
    // so shared stays in the first list.
    service->RemoveSecond(0, true);
    EXPECT_EQ(first.linked, nullptr);
    EXPECT_EQ(service->IndexOfFirst(&shared), 0) << "the second entry still uses it";
    // The entry with id 6 has moved to index 0. Detaching it leaves shared without users, so the
    // service drops it and other moves from index 1 to 0.
    service->RemoveSecond(0, true);
    EXPECT_EQ(service->IndexOfFirst(&shared), -1);
    EXPECT_EQ(service->GetFirst(0), &other);
    service->RemoveFirst(0);
    EXPECT_EQ(service->GetFirstCount() + service->GetSecondCount(), 0u);
    // Both counts are back at 1. The pointers from GetFirst and FindSecondById were not released
    // above, so those lookups must not add a reference.
    EXPECT_EQ(shared.refs + other.refs, 2u);
    for (ListEntry* entry : {&first, &second, &third}) EXPECT_EQ(entry->refs, 1u);
}

TEST_F(AnimServiceTest, StoppingEmptiesTheCachePredictionsAndLists) {
    StartModules();
    cKRAutoRef<cIAnimPredictiveMap> service = Service();
    cKRAutoRef<FakeAnimResource> budgeted(new FakeAnimResource({1, 0}, "a", 4));
    cKRAutoRef<FakeAnimResource> pinned(new FakeAnimResource({2, 0}, "b", 4));
    service->Touch(budgeted);
    service->Pin(pinned);
    service->RecordSuccessor({1, 0}, {2, 0});
    ListObject object;
    ListEntry entry(1, &object);
    service->AddFirst(&object);
    service->AddSecond(&entry);
    // The test's own reference keeps the service usable after the stop, so its counts can still be
    // read.
    mFrameWork->StopServices(1);
    EXPECT_EQ(service->GetBudgetedCount() + service->GetPinnedCount(), 0);
    // Each resource is still held by its auto reference here, so a sum of 2 means that neither the
    // cache nor the pins kept one.
    EXPECT_EQ(budgeted->GetRefCount() + pinned->GetRefCount(), 2u);
    EXPECT_EQ(service->GetPredictionCount(), 0);
    EXPECT_EQ(service->GetFirstCount() + service->GetSecondCount(), 0u);
    EXPECT_EQ(object.refs + entry.refs, 2u);
}

TEST_F(AnimServiceTest, ServesOneNoiseGeneratorRandomUnitsBelowOneAndTheRotationFlag) {
    StartModules();
    cKRAutoRef<cIAnimPredictiveMap> service = Service();
    cIKRGradientNoise* noise = service->GetNoiseGenerator();
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(service->GetNoiseGenerator(), noise);
    EXPECT_TRUE(noise->SupportsDimensions(1));

    // This seed makes the generator's next unit value 1 - 2^-32, which is 1 as a float.
    static_cast<cSceneDBAnimSystem_PredictiveMap*>(service.Get())->SeedRandom(0x313f249b);
    EXPECT_LT(service->NextRandomUnit(), 1.0f);

    EXPECT_FALSE(GetChannelKeysQFlag());
    service->SetRotationFlag(true);
    EXPECT_TRUE(GetChannelKeysQFlag());
    // The flag is read through a free function, without the service, so it is put back to the
    // false that this test expects on entry.
    service->SetRotationFlag(false);
}

}  // namespace

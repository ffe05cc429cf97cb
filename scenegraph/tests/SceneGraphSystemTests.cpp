/*
 * Runs the scene-graph system inside a test framework, with a resource manager that journals its
 * calls and a segment that keeps records in memory. The fixture links the directors, adds the
 * manager and segment, and then starts the services, so each test begins with a running system.
 * Tests save and load a small resource class through the manager, the scene-graph factory and the
 * segment. Saved bytes are compared with those of a Python encoder, and altered records are put
 * straight into the segment to see whether they load.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRServiceRef.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "platform/ThreadControl.h"
#include "platform/tests/TestSupport.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/managers/KRResourceFolderNameMapper.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "resdb/persist/KRPersistableClasses.h"
#include "resdb/segments/KRDBFileNameMapper.h"
#include "resdb/segments/KRDBSegmentDirectoryFiles.h"
#include "resdb/tests/MemorySegment.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/persist/KRSceneGraphSystem.h"
#include "scenegraph/persist/SGResource.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/registries/KRNameIndexRegistry.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <thread>

namespace {

// Serves both as the class id in the test's COM module and as the resource type in keys, so the
// factory can make a TestResource from the type alone.
constexpr uint32_t kTestType = 0x7e5a0001;
constexpr char kTestClassName[] = "cTestResource";

// A scene-graph resource with one number after the resource-base part; a test may hook
// its reads.
class TestResource final : public cSGResource {
public:
    // Takes the parts in the order in which Write puts them: class header, resource-base part,
    // number. The hook runs last, when the name and value are already set but the manager's
    // GetResource call has not returned.
    bool Read(cIKRPersistInputSerializer* serializer) override {
        cKRSerialClassInfo header;
        serializer->ReadClassHeader(&header);
        cSGResource::Read(serializer);
        value = serializer->ReadUint32();
        if (sOnRead) sOnRead(this);
        return true;
    }
    // The name, type and version here must equal the arguments given to sgrecord.py, or the byte
    // comparison fails.
    void GetClassInfo(cKRSerialClassInfo* out) override {
        out->mName = kTestClassName;
        out->mTag = kTestType;
        out->mVersion = 1;
    }
    bool Write(cIKRPersistOutputSerializer* serializer) override {
        cKRSerialClassInfo header;
        GetClassInfo(&header);
        return serializer->WriteClassHeader(header) && cSGResource::Write(serializer) && serializer->WriteUint32(value);
    }
    const char* GetNameSuffix() override { return "_test"; }
    const char* GetTypeCode() override { return "7ts"; }

    uint32_t value = 0;
    // Static because the factory makes the objects during a load, so a test has no instance to
    // hook beforehand. TearDown clears it, since the hook may refer to locals of a finished test.
    static inline std::function<void(TestResource*)> sOnRead;
};

// The resource manager of these tests, writing down its start, stop and cache flush.
class RecordingManager final : public cKRPersistResourceManager {
public:
    explicit RecordingManager(Journal* journal) : mJournal(journal) {}
    // The entry is added before the base class runs, so it precedes whatever the start itself
    // causes to be noted.
    bool Init() override {
        mJournal->Add("init resource manager");
        return cKRPersistResourceManager::Init();
    }
    bool Shutdown() override {
        mJournal->Add("shutdown resource manager");
        return cKRPersistResourceManager::Shutdown();
    }
    bool FlushUnusedCaches() override {
        mJournal->Add("flush caches");
        return cKRPersistResourceManager::FlushUnusedCaches();
    }
    // Notes only registrations under the scene-graph factory's class id, so other factories do not
    // disturb the count of routes.
    bool RegisterFactory(uint32_t classId, uint32_t type, cIKRPersistResourceFactory* factory) override {
        if (classId == cKRSceneGraphResourceFactory::kCLSID) mJournal->Add("route");
        return cKRPersistResourceManager::RegisterFactory(classId, type, factory);
    }

private:
    // Not owned. The fixture declares its journal before its reference to the manager, so the
    // journal is destroyed later.
    Journal* mJournal;
};

class SceneGraphSystemTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        // The module and the flag are static because the directors are added to a director that
        // outlives a single test: the module has to stay alive, and each is to be added only once.
        static cKRCOMDirector module(0x7e5a0600);
        static bool linked = false;
        if (!linked) {
            module.AddClass(kTestType, []() -> cIKRUnknown* { return static_cast<cISGResource*>(new TestResource); });
            KRGetCOMDirector()->AddDirector(&module);
            KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
            KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
            linked = true;
        }
        mManager = new RecordingManager(&mJournal);
        ASSERT_TRUE(mFrameWork->AddSystemService(mManager));
        mSegment = new MemorySegment;
        mManager->AddSegment(mSegment);
        // Has to come before the services start, so that what the director sets up takes part in
        // the start.
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(mFrameWork->StartServices(1));
        // Routes the test's own type to the scene-graph factory by class id, without passing a
        // factory object. This adds one "route" to the journal after those of the system.
        mManager->RegisterFactory(cKRSceneGraphResourceFactory::kCLSID, kTestType, nullptr);
    }
    // Drops the hook first, then stops the services while the segment and manager are still
    // referenced, and releases both before the base fixture takes the framework down. One test has
    // already stopped the services itself, so the stop here can be the second.
    void TearDown() override {
        TestResource::sOnRead = nullptr;
        mFrameWork->StopServices(1);
        mSegment.Reset();
        mManager.Reset();
        FrameWorkFixture::TearDown();
    }

    // Gives an empty reference when the service is not there, so callers assert on it before use.
    cKRAutoRef<cIKRSceneGraphSystem> System() {
        cKRAutoRef<cIKRSceneGraphSystem> system;
        mFrameWork->GetSystemService(cIKRSceneGraphSystem::kServiceID, cIKRSceneGraphSystem::kIID, system.ReceiveVoid());
        return system;
    }
    // Passes the type explicitly, so the key does not depend on whether "_test" is a known suffix.
    cKRResKey KeyOf(const char* name) {
        cKRResKey key{};
        SGResourceNameToKey(&key, name, kTestType, nullptr);
        return key;
    }

    Journal mJournal;
    cKRAutoRef<RecordingManager> mManager;
    cKRAutoRef<MemorySegment> mSegment;
};

TEST_F(SceneGraphSystemTest, StartsAfterTheResourceManagerAndStopsBeforeIt) {
    ASSERT_TRUE(System());
    // A copy, because stopping the services below adds more events to the journal.
    const std::vector<std::string> started = mJournal.events;
    ASSERT_GE(started.size(), 20u);
    EXPECT_EQ(started[0], "init resource manager");
    // The system's 19 routes and the one from SetUp make 20.
    EXPECT_EQ(std::count(started.begin(), started.end(), "route"), 19 + 1) << "19 types and the test's own";
    mFrameWork->StopServices(1);
    ASSERT_GE(mJournal.events.size(), 2u);
    // The last two entries show the order: the scene graph flushes the caches as it stops, and
    // only then does the manager shut down.
    EXPECT_EQ(mJournal.events[mJournal.events.size() - 2], "flush caches") << "the scene graph stops first";
    EXPECT_EQ(mJournal.events.back(), "shutdown resource manager");
}

TEST_F(SceneGraphSystemTest, RoutesItsTypesToTheOneFactory) {
    cKRAutoRef<cIKRPersistResourceFactory> first, second, routed;
    // Both calls must give the same object, so creating the factory by class id yields a shared
    // instance and not a new one.
    ASSERT_TRUE(KRCreateInstance(cKRSceneGraphResourceFactory::kCLSID, first.Receive()));
    ASSERT_TRUE(KRCreateInstance(cKRSceneGraphResourceFactory::kCLSID, second.Receive()));
    EXPECT_EQ(first.Get(), second.Get());
    for (uint32_t type : cKRSceneGraphSystem::kResourceTypes) {
        ASSERT_TRUE(mManager->GetFactoryForType(type, routed.Receive())) << std::hex << type;
        EXPECT_EQ(routed.Get(), first.Get());
        // Empties the reference before the next type is received into it.
        routed.Reset();
    }
    // The class has a row in the director's table, but its id is not routed as a resource type.
    EXPECT_FALSE(mManager->GetFactoryForType(0x6a97042f, routed.Receive())) << "environment-cube light";
    EXPECT_EQ(System()->GetResourceFactory(), first.Get()) << "slot 4 is the factory";
}

TEST_F(SceneGraphSystemTest, HandsOutItsObjectsAndKeepsScenes) {
    cKRAutoRef<cIKRSceneGraphSystem> system = System();
    ASSERT_TRUE(system);
    ASSERT_TRUE(system->GetNameIndexRegistry());
    EXPECT_STREQ(system->GetNameIndexRegistry()->GetName(0), "Practical");
    EXPECT_TRUE(system->GetCommandFileParser());
    EXPECT_TRUE(system->GetNameRegistry());
    EXPECT_EQ(GetSGNameRegistry(), system->GetNameRegistry());
    // The materials code is not linked: its objects are absent.
    EXPECT_EQ(system->GetTextureManager(), nullptr);
    EXPECT_EQ(system->GetMaterialManager(), nullptr);
    EXPECT_EQ(system->GetDisplayList(), nullptr);
    EXPECT_EQ(GetSGTextureManager(), nullptr);

    cKRAutoRef<TestResource> scene(new TestResource);
    cIKRUnknown* sceneObject = static_cast<cISGResource*>(scene.Get());
    EXPECT_TRUE(system->RegisterScene(sceneObject));
    // A scene is kept once: registering it again is refused and the list stays at one.
    // Unregistering gives 1 for a kept scene and 0 when it is already gone.
    EXPECT_FALSE(system->RegisterScene(sceneObject));
    EXPECT_EQ(system->GetScenes().size(), 1u);
    EXPECT_EQ(system->UnregisterScene(sceneObject), 1u);
    EXPECT_EQ(system->UnregisterScene(sceneObject), 0u);
}

TEST_F(SceneGraphSystemTest, AResourceIsSavedAsThePythonEncoderWritesItAndLoadedBack) {
    const cKRResKey key = KeyOf("Stone_test");
    {
        cKRAutoRef<TestResource> resource(new TestResource);
        ASSERT_TRUE(resource->SetName("Stone_test", mSegment));
        EXPECT_TRUE(mManager->IsCached(key)) << "named resources are registered";
        resource->value = 0x1234;
        // Flushing an unmodified resource succeeds without writing, so the segment still has no
        // bytes for the key.
        EXPECT_TRUE(resource->FlushModified()) << "not modified: nothing to write";
        EXPECT_TRUE(mSegment->Get(key).empty());
        resource->SetModified(true);
        ASSERT_TRUE(resource->FlushModified());
        EXPECT_FALSE(resource->IsModified());
        EXPECT_EQ(resource->GetStoredSize(), int32_t(mSegment->Get(key).size()));
        // Takes the resource out of the cache, and the end of the block drops the test's own
        // reference. The load further down then has to read the stored bytes instead of finding
        // this object.
        mManager->RemoveResource(key);
    }
    const std::vector<uint8_t> bytes = mSegment->Get(key);
    const std::string expected = RunTestScript("sgrecord.py", {kTestClassName, "0x7e5a0001", "1", "Stone_test", "0x1234"});
    ASSERT_FALSE(expected.empty()) << "sgrecord.py gave nothing";
    std::string hex;
    // Writes the high half of the byte first, then the low half: 0x4a becomes "4a".
    for (uint8_t byte : bytes) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
    EXPECT_EQ(hex, expected);

    cKRAutoRef<cISGResource> loaded;
    ASSERT_TRUE(mManager->GetResource(key, cISGResource::kIID, loaded.ReceiveVoid(), 0, 0));
    EXPECT_STREQ(loaded->GetName(), "Stone_test");
    EXPECT_TRUE(loaded->IsRegistered());
    EXPECT_EQ(loaded->GetDBSegment(), static_cast<cIKRDBSegment*>(mSegment.Get()));
    // The downcast holds because the module makes a TestResource for this type.
    EXPECT_EQ(static_cast<TestResource*>(loaded.Get())->value, 0x1234u);
}

TEST_F(SceneGraphSystemTest, NamingWithoutASegmentOrNameFailsButIsStored) {
    cKRAutoRef<TestResource> resource(new TestResource);
    // Both failing calls still store what they were given: this one the name, the later one the
    // segment. A stored size of -1 means that nothing has been saved.
    EXPECT_FALSE(resource->SetName("Pebble_test", nullptr));
    EXPECT_STREQ(resource->GetName(), "Pebble_test");
    EXPECT_EQ(resource->GetStoredSize(), -1);
    EXPECT_FALSE(resource->SetName("", mSegment));
    EXPECT_FALSE(resource->IsRegistered());
    EXPECT_EQ(resource->GetDBSegment(), static_cast<cIKRDBSegment*>(mSegment.Get()));
    EXPECT_FALSE(resource->FlushModified()) << "not registered";
    EXPECT_EQ(resource->Compare(static_cast<cISGResource*>(resource.Get())), 0);
}

// A record from a stranger naming the system class fails; the same record naming a
// persistable class reads.
TEST_F(SceneGraphSystemTest, ARecordNamingTheSystemClassFails) {
    // Lets records name the test class; the system class is not added, and that is the only
    // difference the loop tests.
    KRAddPersistableClass(kTestType);
    for (uint32_t classId : {cKRSceneGraphSystem::kCLSID, kTestType}) {
        SCOPED_TRACE(classId);
        // Each case has its own key, so the second load cannot be answered from the first.
        const cKRResKey key = KeyOf(classId == kTestType ? "Benign_test" : "Hostile_test");
        const std::string hex =
            RunTestScript("sgrecord.py", {kTestClassName, "0x7e5a0001", "1", classId == kTestType ? "Benign_test" : "Hostile_test", "0"});
        ASSERT_FALSE(hex.empty());
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
        // Object count 2: the resource and an object of classId with a copy of its block.
        const std::vector<uint8_t> block(bytes.begin() + 16, bytes.end());
        // The count's low byte is at offset 8. The block was copied beforehand, because the
        // insertions below shift everything from offset 16 on.
        bytes[8] = 2;
        // Low byte first: 0x7e5a0001 becomes 01 00 5a 7e.
        const uint8_t id[] = {uint8_t(classId), uint8_t(classId >> 8), uint8_t(classId >> 16), uint8_t(classId >> 24)};
        // The finished record is the 16-byte head, the second object's class id, the resource's
        // block, and the copy of that block for the second object.
        bytes.insert(bytes.begin() + 16, std::begin(id), std::end(id));
        bytes.insert(bytes.end(), block.begin(), block.end());
        mSegment->Put(key, bytes);
        cKRAutoRef<cISGResource> loaded;
        EXPECT_EQ(mManager->GetResource(key, cISGResource::kIID, loaded.ReceiveVoid(), 0, 0), classId == kTestType);
    }
}

// A read that loads a dependency re-enters the factory on its own thread; a read on
// another thread waits until the first is done.
TEST_F(SceneGraphSystemTest, NestedReadsReenterWhileAnotherThreadWaits) {
    for (const char* name : {"Outer_test", "Inner_test", "Other_test"}) {
        cKRAutoRef<TestResource> resource(new TestResource);
        resource->SetName(name, mSegment);
        resource->value = 7;
        resource->SetModified(true);
        ASSERT_TRUE(resource->FlushModified());
        // Removed from the cache so that each later load is a real read and reaches the hook.
        mManager->RemoveResource(KeyOf(name));
    }
    const cKRResKey inner = KeyOf("Inner_test");
    std::atomic<bool> outerReading{false};
    std::atomic<bool> otherSawOuter{false};
    std::latch otherStarted(1);
    std::atomic<uint64_t> otherThread{0};
    std::thread other;
    // Runs on whichever thread is reading. For "Inner_test" neither branch applies, so the nested
    // read just completes.
    TestResource::sOnRead = [&](TestResource* resource) {
        const std::string name = resource->GetName();
        if (name == "Outer_test") {
            outerReading = true;
            cKRAutoRef<cISGResource> nested;
            // If the factory's lock could not be taken again by its own thread, this call would
            // never return.
            EXPECT_TRUE(mManager->GetResource(inner, cISGResource::kIID, nested.ReceiveVoid(), 0, 0));
            other = std::thread([&] {
                // The id is stored before the latch opens, so the outer read never polls the state
                // of a thread whose id is still 0.
                otherThread = platform::CurrentThreadId();
                otherStarted.count_down();
                cKRAutoRef<cISGResource> third;
                EXPECT_TRUE(mManager->GetResource(KeyOf("Other_test"), cISGResource::kIID, third.ReceiveVoid(), 0, 0));
            });
            otherStarted.wait();
            // Held back, the other thread sleeps until this read is done; let through, it
            // enters its read without ever sleeping there.
            EXPECT_TRUE(testsupport::WaitUntil(
                [&] { return otherSawOuter.load() || testsupport::ThreadAsleep(otherThread); }));
            // Cleared while the outer read still holds the factory, so a thread that waited
            // properly finds it false in its own hook. Only one let in too early sees it true.
            outerReading = false;
        } else if (name == "Other_test" && outerReading) {
            otherSawOuter = true;
        }
    };
    cKRAutoRef<cISGResource> outer;
    ASSERT_TRUE(mManager->GetResource(KeyOf("Outer_test"), cISGResource::kIID, outer.ReceiveVoid(), 0, 0));
    // Joined after the outer load has returned, since the other thread cannot finish before that;
    // the flag is final only then.
    other.join();
    EXPECT_FALSE(otherSawOuter);
}

TEST_F(SceneGraphSystemTest, CreatingATypeWithoutAClassFails) {
    cKRAutoRef<cKRSceneGraphResourceFactory> factory(cKRSceneGraphResourceFactory::Get());
    // Get hands over a counted reference and the auto reference adds its own, so one of the two is
    // given back.
    factory->Release();
    cKRAutoRef<cIKRPersistResource> made;
    constexpr uint32_t kUnregisteredType = 0x7e5a0ff1;
    // No director has a class for this type, so the call fails and the reference stays empty. The
    // same call with the test's type then succeeds.
    EXPECT_FALSE(factory->CreateResource(kUnregisteredType, cIKRPersistResource::kIID, made.ReceiveVoid(), 0, 0));
    EXPECT_FALSE(made);
    EXPECT_TRUE(factory->CreateResource(kTestType, cIKRPersistResource::kIID, made.ReceiveVoid(), 0, 0));
    EXPECT_TRUE(made);
}

// Files of resource folders are named by resource names; their extension gives the type.
TEST_F(SceneGraphSystemTest, ResourceFolderFileNamesAreResourceNames) {
    cKRAutoRef<cKRDBSegmentDirectoryFiles> folder(new cKRDBSegmentDirectoryFiles);
    folder->AddTypeExtension(kTestType, cKRString("tst"));
    cKRAutoRef<cIKRDBFileNameMapper> mapper;
    // Adopt takes over the reference that the maker returns, without adding another.
    mapper.Adopt(KRMakeResourceFolderNameMapper());
    ASSERT_TRUE(mapper) << "the scene-graph director installs the maker";
    EXPECT_TRUE(mapper->AcceptsPath(cKRString("x.tst"), folder));
    cKRResKey key{};
    // The extension is compared without case, so ".TST" finds the type registered for "tst"; the
    // rest of the file name is hashed as a resource name.
    ASSERT_TRUE(mapper->KeyFromFileName(cKRString("Stone_test.TST"), key, folder));
    EXPECT_EQ(key, KeyOf("Stone_test"));
    EXPECT_FALSE(mapper->KeyFromFileName(cKRString("Stone_test.png"), key, folder)) << "no type";

    cKRAutoRef<TestResource> resource(new TestResource);
    // A key holds only hashes, from which no name can be worked out. The resource is therefore
    // named and registered first, so that its name can be found by key.
    ASSERT_TRUE(resource->SetName("Stone_test", mSegment));
    cKRString name, extension;
    ASSERT_TRUE(mapper->FileNameFromKey(KeyOf("Stone_test"), name, extension, folder));
    EXPECT_STREQ(name.CStr(), "Stone_test");
    EXPECT_STREQ(extension.CStr(), "tst");
    mManager->RemoveResource(KeyOf("Stone_test"));
}

}  // namespace

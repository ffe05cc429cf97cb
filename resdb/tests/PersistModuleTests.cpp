/*
 * Checks that the persistence classes can be reached through the component system once their
 * director is linked under the root. The fixture starts the component system and links the
 * director; the tests then make objects by class id, ask the director directly, start the
 * registrar and run the game's manager through its life. The link outlives a single test, because
 * the root director is shared by the whole process.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/persist/KRPersistClassRegistrar.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/packagesets/NQPersistSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The resource database's director linked under the root, as the program links it.
class PersistModuleTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        // The base has to run first, as mFrameWork is used right after it.
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        // Static, so that the director is added once per process and not again for each test of
        // the fixture.
        static bool linked = false;
        if (!linked) KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        linked = true;
    }
};

TEST_F(PersistModuleTest, EveryRegisteredClassIsMadeByItsId) {
    const uint32_t classes[] = {
        // the module's own classes
        0xdb4cb0f9, 0xdb4cb1e8, 0xdb5cb1ab, 0xed45f777, 0xfb7e1e6c, 0x2b70a71b, 0xac506764, 0xaba91d51, 0x8ccf489d,
        0xedbf32a7,
        // the framework-level persistence classes of its registrar
        0x0a32c0da, 0x086d4a89, 0x656b8f27, 0xbb194c78, 0x5b101e6b, 0xbb100367, 0x035990a3};
    for (uint32_t classId : classes) {
        // Declared inside the loop, so each object is released before the next class is made.
        cKRAutoRef<cIKRUnknown> object;
        EXPECT_TRUE(KRGetCOM()->CreateInstance(classId, cIKRUnknown::kIID, object.ReceiveVoid())) << std::hex << classId;
    }
}

TEST_F(PersistModuleTest, FrameworkManagerClassIsAnsweredThroughTheRegistrar) {
    cKRPersistCOMDirector* director = GetKRPersistCOMDirector();
    ASSERT_FALSE(director->Children().empty());
    EXPECT_EQ(director->Children().front()->GetDirectorID(), cKRPersistClassRegistrar::kDirectorID);
    cKRAutoRef<cIKRPersistResourceManager> manager;
    EXPECT_TRUE(director->GetClassObject(cKRPersistResourceManager::kCLSID, cIKRPersistResourceManager::kIID,
                                         manager.ReceiveVoid()));
    EXPECT_TRUE(manager);
    cKRAutoRef<cIKRUnknown> none;
    // The class itself can be made, as the list in the first test shows, so the failure comes from
    // the interface id alone.
    EXPECT_FALSE(director->GetClassObject(0xbb100367, 0x7e57dead, none.ReceiveVoid()))
        << "an interface the object does not answer fails, and the object made for it is destroyed";
    EXPECT_FALSE(director->GetClassObject(0x7e57beef, cIKRUnknown::kIID, none.ReceiveVoid()));
}

TEST_F(PersistModuleTest, RegistrarStartAddsTheFrameworkManagerAsService) {
    // The test calls OnStart itself; the service lookup below depends on what that call adds.
    ASSERT_TRUE(KRGetPersistClassRegistrar()->OnStart(mFrameWork->GetCOM()));
    cKRAutoRef<cIKRSystemService> service;
    ASSERT_TRUE(mFrameWork->GetSystemService(cKRPersistResourceManager::kServiceID, cIKRSystemService::kIID,
                                             service.ReceiveVoid()));
    EXPECT_EQ(service->GetServicePriority(), cKRPersistResourceManager::kPriority);
}

TEST_F(PersistModuleTest, GameManagerRunsItsSpecLoaderFromInitToShutdown) {
    cKRAutoRef<cNQPersistSystem> manager;
    manager.Adopt(cNQPersistSystem::Make());
    ASSERT_TRUE(mFrameWork->AddSystemService(manager));
    ASSERT_TRUE(manager->Init());
    ASSERT_NE(manager->GetSpecLoader(), nullptr);
    const cKRResKey absent{0x4e4f5445, 0x7f000001, 1, 0};
    // True means that the request was taken, not that the resource exists. The miss shows after
    // the tick, when GetPrefetchedResource fails.
    EXPECT_TRUE(manager->PrefetchResource(absent, false, false, 0, 0, 0));
    EXPECT_TRUE(manager->OnTick(1));
    cKRAutoRef<cIKRUnknown> none;
    // Starts as true, so the check below proves that the failing call wrote false.
    bool held = true;
    EXPECT_FALSE(manager->GetPrefetchedResource(absent, cIKRUnknown::kIID, none.ReceiveVoid(), 0, 0, &held));
    EXPECT_FALSE(held);
    manager->Shutdown();
    EXPECT_EQ(manager->GetSpecLoader(), nullptr);
}

}  // namespace

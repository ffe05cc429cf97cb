#include "app/core/KPPropertyService.h"
#include "console/INQCheatSystem.h"
#include "console/NQCommonCOMDirector.h"
#include "console/NQPropertySetCommands.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/script/KRCommandParser.h"

#include <gtest/gtest.h>

namespace {

// The game directors linked under the root, as the program links them, and started.
class GameDirectors : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        mFrameWork->SetCommandLineText("program");
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        static bool linked = false;
        if (!linked) KRGetCOMDirector()->AddDirector(GetNQCommonCOMDirector());
        linked = true;
        properties = new cKPPropertyService;
        mFrameWork->AddSystemService(properties);
    }
    cKPPropertyService* properties = nullptr;
};

// The cheat system the director starts is found by its service id, and a line run through
// it sets a property that "intProp" reads back.
TEST_F(GameDirectors, TheStartedCheatSystemRunsPropertyLines) {
    ASSERT_TRUE(GetNQCommonCOMDirector()->OnStart(mFrameWork->GetCOM()));
    cKRAutoRef<cIKRSystemService> service;
    ASSERT_TRUE(mFrameWork->GetSystemService(cINQCheatSystem::kServiceID, cIKRSystemService::kIID,
                                             service.ReceiveVoid()));
    EXPECT_EQ(service->GetServicePriority(), 4000000);
    ASSERT_TRUE(service->Init());
    cKRServiceRef<cINQCheatSystem> cheats(cINQCheatSystem::kServiceID);
    ASSERT_TRUE(cheats);
    NQRegisterAppPropertyCommands(cheats->GetParser());
    EXPECT_TRUE(cheats->ExecuteCommand("intProp maxLights 2+3"));
    EXPECT_EQ(cheats->GetParser()->EvalFloat("intProp(\"maxLights\")"), 5.0f);
    AnyUint32 stored(0);
    EXPECT_TRUE(properties->GetPropertyValue("maxLights", stored));
    EXPECT_EQ(stored.Get(), 5u);
    service->Shutdown();
}

}  // namespace

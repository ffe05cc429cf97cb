#include "properties/KPPropertyService.h"
#include "console/INQCheatSystem.h"
#include "console/NQCharacterCOMDirector.h"
#include "console/NQCommonCOMDirector.h"
#include "console/NQPropertySetCommands.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/script/KRCommandParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A character service of another module: made as its own interface, it is also a service.
class CollectionManager final : public cKRSystemService {
public:
    static constexpr uint32_t kOwnIID = 0x2c4f2954;
    CollectionManager() : cKRSystemService(0x7e57c011, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != kOwnIID) return cKRSystemService::QueryInterface(iid, out);
        *out = static_cast<cIKRSystemService*>(this);
        AddRef();
        return true;
    }
};

// A common service of another module (the cameras' viewer window factory).
class ViewerWindowFactory final : public cKRSystemService {
public:
    ViewerWindowFactory() : cKRSystemService(0x17aa3541, 999999) {}
};

// Classes other modules register: the pattern catalog and the face system fail to be
// made (as when memory runs out), the collection manager and the viewer window factory are
// made.
class OtherModules final : public cKRCOMDirector {
public:
    OtherModules() : cKRCOMDirector(0x7e57d1e1) {
        AddClass(0x77aa34e6, [] { return static_cast<cIKRUnknown*>(static_cast<cIKRSystemService*>(new ViewerWindowFactory)); });
        AddClass(0x4c8cc5b8, [] { return static_cast<cIKRUnknown*>(nullptr); });
        AddClass(0xeb7d6500, [] { return static_cast<cIKRUnknown*>(nullptr); });
        AddClass(0x2c4f295b, [] { return static_cast<cIKRUnknown*>(static_cast<cIKRSystemService*>(new CollectionManager)); });
    }
} sOtherModules;

std::vector<uint32_t> ClassesOf(cKRCOMDirector* director) {
    std::vector<uint32_t> ids;
    director->EnumClassObjects([](uint32_t id, uint32_t, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(id); },
                               &ids);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The game directors linked under the root, as the program links them, and started.
class GameDirectors : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        mFrameWork->SetCommandLineText("program");
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        static bool linked = false;
        if (!linked) {
            KRGetCOMDirector()->AddDirector(GetNQCommonCOMDirector());
            KRGetCOMDirector()->AddDirector(GetNQCharacterCOMDirector());
            KRGetCOMDirector()->AddDirector(&sOtherModules);
        }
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

// The classes each director registers, and the services their starts add: a class that
// cannot be made leaves its service out and the other steps run.
TEST_F(GameDirectors, RegisterTheirClassesAndStartTheirServices) {
    EXPECT_EQ(ClassesOf(GetNQCommonCOMDirector()),
              (std::vector<uint32_t>{0x0a1d8285, 0x2a490dda, 0x2d524d58, 0x4af76d96, 0x4db5c310, 0xad50ac22, 0xcdb467b8,
                                     0xcdcbe0e3, 0xe777f79d}));
    EXPECT_TRUE(ClassesOf(GetNQCharacterCOMDirector()).empty()) << "its classes come with their own modules";
    EXPECT_EQ(GetNQCommonCOMDirector(), GetNQCommonCOMDirector());
    EXPECT_EQ(GetNQCharacterCOMDirector(), GetNQCharacterCOMDirector());

    ServiceIds before;
    mFrameWork->EnumSystemServices(&before, 0, 0);
    ASSERT_TRUE(GetNQCommonCOMDirector()->OnStart(mFrameWork->GetCOM()));
    ASSERT_TRUE(GetNQCharacterCOMDirector()->OnStart(mFrameWork->GetCOM()));
    ServiceIds after;
    mFrameWork->EnumSystemServices(&after, 0, 0);
    std::vector<uint32_t> added;
    for (uint32_t id : after.ids)
        if (std::find(before.ids.begin(), before.ids.end(), id) == before.ids.end()) added.push_back(id);
    // Highest priority first: cheat system, viewer window factory, collection manager, game
    // set-up, package metadata.
    EXPECT_EQ(added, (std::vector<uint32_t>{0x2a4915ea, 0x17aa3541, 0x7e57c011, 0x8af76dc8, 0x0dc7057a}));
}

}  // namespace

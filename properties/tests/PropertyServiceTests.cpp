/*
 * Checks when the property service tells its listeners about a property and when it stays silent.
 * Every test starts with a new service and two listeners that turn notices into text lines, so a
 * whole history can be compared, such as "1 useLODs true". The listeners also expose their
 * reference counts, which show whether the service still holds them.
 */
#include "properties/KPPropertyService.h"
#include "framework/com/KRAutoRef.h"
#include "framework/threads/KRMessageServer2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what it is told: "type name value-text".
class Listener final : public cIKRMessageTarget2 {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIKRMessageTarget2::kIID) return false;
        return KRAnswerInterface<cIKRMessageTarget2>(this, out);
    }
    // The count deletes nothing, since the listeners are members of the fixture. It starts at 1,
    // so a listener the service holds once reads 2.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    bool DoMessage(cIKRMessage2* message) override {
        cKRAutoRef<cIKPPropertyNotice> notice;
        if (!message->QueryInterface(cIKPPropertyNotice::kIID, notice.ReceiveVoid())) return false;
        std::string value = "?";
        // The kind of the value is found by casting; a value that is neither a boolean nor a
        // uint32 stays "?".
        if (auto* b = dynamic_cast<AnyBoolean*>(notice->GetValue())) value = b->Get() ? "true" : "false";
        if (auto* u = dynamic_cast<AnyUint32*>(notice->GetValue())) value = std::to_string(u->Get());
        heard.push_back(std::to_string(message->GetType()) + " " + notice->GetName() + " " + value);
        return true;
    }
    uint32_t refs = 1;
    std::vector<std::string> heard;
};

class PropertyService : public ::testing::Test {
protected:
    PropertyService() : mService(new cKPPropertyService) {}
    // The listeners outlive the service, which holds references to them.
    Listener mFirst, mSecond;
    cKRAutoRef<cKPPropertyService> mService;
};

TEST_F(PropertyService, ADefaultIsStoredAndTold) {
    const AnyBoolean off(false);
    EXPECT_TRUE(mService->AddListener(&mFirst, 11, "useLODs", &off));
    EXPECT_EQ(mFirst.heard, (std::vector<std::string>{"11 useLODs false"}));
    // Starts as true, so reading false shows that the stored default was copied into it.
    AnyBoolean stored(true);
    EXPECT_TRUE(mService->GetPropertyValue("useLODs", stored));
    EXPECT_FALSE(stored.Get());
    EXPECT_EQ(mFirst.refs, 2u);
}

// Names match in any case, so USELODS is the same registration: the second call fails and cookie 1
// stays. The notice carries the spelling used when the listener was added, not the UseLods given
// to SetProperty.
TEST_F(PropertyService, ARepeatedListenerKeepsItsFirstCookie) {
    EXPECT_TRUE(mService->AddListener(&mFirst, 1, "useLODs", nullptr));
    EXPECT_FALSE(mService->AddListener(&mFirst, 2, "USELODS", nullptr));
    EXPECT_TRUE(mService->SetProperty("UseLods", AnyBoolean(true)));
    EXPECT_EQ(mFirst.heard, (std::vector<std::string>{"1 useLODs true"}));
    // Told also when the value did not change.
    EXPECT_TRUE(mService->SetProperty("useLODs", AnyBoolean(true)));
    EXPECT_EQ(mFirst.heard.size(), 2u);
}

TEST_F(PropertyService, AnExistingPropertyIsToldToTheNewListenerAlone) {
    mService->SetProperty("lodOverride", AnyUint32(3));
    EXPECT_TRUE(mService->AddListener(&mFirst, 5, "lodOverride", nullptr));
    // The property already holds 3, so this default is neither stored nor told: mSecond hears 3,
    // and mFirst hears nothing new.
    const AnyUint32 ignored(9);
    EXPECT_TRUE(mService->AddListener(&mSecond, 6, "lodOverride", &ignored));
    EXPECT_EQ(mFirst.heard, (std::vector<std::string>{"5 lodOverride 3"}));
    EXPECT_EQ(mSecond.heard, (std::vector<std::string>{"6 lodOverride 3"}));
}

TEST_F(PropertyService, OnlySuccessfulSetsOfListenedNamesAreTold) {
    EXPECT_TRUE(mService->AddListener(&mFirst, 1, "a", nullptr));
    EXPECT_TRUE(mService->SetProperty("b", AnyUint32(1)));
    EXPECT_TRUE(mService->SetProperty("a", AnyUint32(1)));
    // Fails because "a" already holds a uint32. Neither this call nor the removal and the clearing
    // below adds a line to the history.
    EXPECT_FALSE(mService->SetProperty("a", AnyBoolean(true)));
    EXPECT_TRUE(mService->RemoveProperty("a"));
    mService->Clear();
    EXPECT_EQ(mFirst.heard, (std::vector<std::string>{"1 a 1"}));
    // CopyFrom goes through SetProperty.
    cKRAutoRef<cKRPropertySetString> source(new cKRPropertySetString);
    // The listener is still registered after Clear, and the name A reaches the listener of "a".
    source->SetProperty("A", AnyUint32(4));
    mService->CopyFrom(*source);
    EXPECT_EQ(mFirst.heard.back(), "1 a 4");
}

TEST_F(PropertyService, ListenersAreRemovedByNameOrEverywhere) {
    mService->AddListener(&mFirst, 1, "a", nullptr);
    mService->AddListener(&mFirst, 1, "b", nullptr);
    mService->AddListener(&mSecond, 2, "a", nullptr);
    EXPECT_FALSE(mService->RemoveListener(&mFirst, 1, "none"));
    // The cookie 99 is not the registered 1, yet the listener is removed: the listener and the
    // name decide, not the cookie.
    EXPECT_TRUE(mService->RemoveListener(&mFirst, 99, "A"));
    // True because mSecond still listens to "a", whereas "none" above has no listeners at all.
    EXPECT_TRUE(mService->RemoveListener(&mFirst, 1, "a"));  // not registered there any more
    mService->SetProperty("a", AnyUint32(1));
    EXPECT_TRUE(mFirst.heard.empty());
    // Takes mFirst off "b", its last name, which is why a second call finds nothing and the count
    // is back at 1.
    EXPECT_TRUE(mService->RemoveListenerFromAll(&mFirst));
    EXPECT_FALSE(mService->RemoveListenerFromAll(&mFirst));
    EXPECT_EQ(mFirst.refs, 1u);
    EXPECT_EQ(mSecond.heard.size(), 1u);
}

TEST_F(PropertyService, ShutdownForgetsListenersAndProperties) {
    mService->AddListener(&mFirst, 1, "a", nullptr);
    mService->SetProperty("a", AnyUint32(1));
    EXPECT_TRUE(mService->Shutdown());
    EXPECT_EQ(mService->Count(), 0u);
    EXPECT_EQ(mFirst.refs, 1u);
    // A set after Shutdown reaches nobody, so the history keeps the single line from before.
    mService->SetProperty("a", AnyUint32(2));
    EXPECT_EQ(mFirst.heard.size(), 1u);
}

TEST_F(PropertyService, FacesAndServiceIdentity) {
    EXPECT_EQ(mService->GetServiceID(), 0x0ac1887eu);
    EXPECT_EQ(mService->GetServicePriority(), 0);
    cKRAutoRef<cIKRPropertySet> set;
    cKRAutoRef<cIKPPropertyService> listeners;
    cKRAutoRef<cIKRSystemService> service;
    // The ids are written as numbers, so the test holds the service to these values whatever the
    // constants say.
    EXPECT_TRUE(mService->QueryInterface(0x4bb0d269, set.ReceiveVoid()));
    EXPECT_TRUE(mService->QueryInterface(0x6bb22f38, listeners.ReceiveVoid()));
    EXPECT_TRUE(mService->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()));
    EXPECT_EQ(listeners->GetPropertySet(), set.Get());
}

}  // namespace

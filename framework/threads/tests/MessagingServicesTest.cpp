/*
 * Runs both message servers as framework services. The first is created, registered and
 * initialised by hand, and a record posted from another thread is delivered when the framework
 * ticks, on the ticking thread. The second comes up when the core director is started and is then
 * found through the framework. Services are removed and interface holders emptied before the
 * framework is cleared and deleted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/threads/KRMessageServer.h"
#include "framework/threads/KRMessageServer2.h"
#include "framework/threads/KRMessageServer2Director.h"
#include "framework/text/KRMessage2Ext.h"

namespace {

struct Target final : cIKRWinMessageReceiver {
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    bool DoMessage(cKRMessage* record) override {
        // Adds up the first parameter, so the expected 5 stands for exactly one delivery of the
        // posted record.
        received += int(record->param1);
        onThread = std::this_thread::get_id();
        return true;
    }
    std::atomic<uint32_t> refs{0};
    std::atomic<int> received{0};
    std::thread::id onThread;
};

// The servers as the program runs them: registered with the framework, delivering in its
// tick on the main thread.
TEST(MessagingServices, ServersTickWithTheFrameworkAndTheCoreDirectorStartsServer2) {
    auto* framework = new cKRFrameWork;
    KRSetFrameWork(framework);

    cIKRUnknown* made = cKRMessageServer::Create();
    cKRAutoRef<cIKRSystemService> service;
    ASSERT_TRUE(made->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()));
    EXPECT_EQ(service->GetServiceID(), cKRMessageServer::kServiceID);
    ASSERT_TRUE(framework->AddSystemService(service));
    ASSERT_TRUE(service->Init());

    cKRAutoRef<cIKRMessageServer> bus;
    ASSERT_TRUE(framework->GetSystemService(cKRMessageServer::kServiceID, cIKRMessageServer::kIID, bus.ReceiveVoid()));
    Target target;
    bus->AddListener(&target, 0x100);
    std::thread poster([&] {
        cKRMessage record{0x100, 5, 0, 0};
        bus->PostMessage(&record, false);
    });
    // The record must be queued before the tick below, which is the only one in this test.
    poster.join();
    framework->OnTick(1);
    EXPECT_EQ(target.received, 5);
    EXPECT_EQ(target.onThread, std::this_thread::get_id());
    bus->RemoveListener(&target, 0x100);
    service->Shutdown();
    framework->RemoveSystemService(service);

    cKRCoreCOMDirector* director = KRGetCoreCOMDirector();
    EXPECT_EQ(director, KRGetCoreCOMDirector());
    for (uint32_t classId : {cKRMessageServer2::kCLSID, 0x452294dfu, cKRMessage2::kCLSID, cKRMessage2Ext::kCLSID}) {
        cKRAutoRef<cIKRUnknown> object;
        EXPECT_TRUE(director->GetClassObject(classId, cIKRUnknown::kIID, object.ReceiveVoid())) << std::hex << classId;
    }
    // As the program's module director does: link the core director under the root.
    KRGetCOMDirector()->AddDirector(director);
    EXPECT_TRUE(director->OnStart(framework->GetCOM()));
    cKRAutoRef<cIKRMessageServer2> bus2;
    EXPECT_TRUE(framework->GetSystemService(cKRMessageServer2::kServiceID, cIKRMessageServer2::kIID, bus2.ReceiveVoid()));
    // The expectation above does not stop the test when the lookup fails, so the pointer is
    // checked before use.
    if (bus2) {
        cKRAutoRef<cIKRSystemService> part;
        bus2->QueryInterface(cIKRSystemService::kIID, part.ReceiveVoid());
        framework->RemoveSystemService(part);
    }
    // The holders are emptied by hand because their destructors would run at the end of the test,
    // after the framework has been deleted.
    bus2.Reset();
    bus.Reset();
    service.Reset();
    KRClearFrameWork();
    delete framework;
}

}  // namespace

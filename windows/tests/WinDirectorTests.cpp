/*
 * Checks that the window library's COM director adds its services on start and that windows can
 * then be made by class id. The test follows the order the code needs: creation fails at first,
 * OnStart adds the services, Init readies the window manager, and then a window is created and
 * found valid. Service pointers are cached outside the fixture, so they are reset before and after
 * the test.
 */
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinDragService.h"
#include "windows/IKRWinToolTip.h"
#include "windows/KRWinCOMDirector.h"
#include "windows/tests/WinTestSupport.h"

namespace {

class WinDirector : public BufferFixture {
protected:
    void SetUp() override {
        BufferFixture::SetUp();
        KRResetCachedServices();
        // Static, so the director is linked once per process however many tests use this fixture.
        static bool linked = false;
        if (!linked) {
            KRGetCOMDirector()->AddDirector(GetKRWinCOMDirector());
            linked = true;
        }
    }
    void TearDown() override {
        KRResetCachedServices();
        BufferFixture::TearDown();
    }
};

TEST_F(WinDirector, StartAddsTheWindowManagerServiceAndWindowsAreMadeByClassId) {
    cKRAutoRef<cIKRWin> before;
    // Without a window manager no window can be made.
    EXPECT_FALSE(mFrameWork->GetCOM()->CreateInstance(cKRWin::kCLSID, cIKRWin::kIID, before.ReceiveVoid()));
    EXPECT_TRUE(GetKRWinCOMDirector()->OnStart(mFrameWork->GetCOM()));
    ServiceIds ids;
    mFrameWork->EnumSystemServices(&ids, 0, 0);
    // A count of exactly one also catches a service that was added twice.
    EXPECT_EQ(std::count(ids.ids.begin(), ids.ids.end(), cIKRWinMgr::kServiceID), 1);
    EXPECT_EQ(std::count(ids.ids.begin(), ids.ids.end(), cIKRWinCtrlMgr::kServiceID), 1);
    EXPECT_EQ(std::count(ids.ids.begin(), ids.ids.end(), cIKRWinDragService::kServiceID), 1);
    cKRAutoRef<cIKRSystemService> controls;
    ASSERT_TRUE(
        mFrameWork->GetSystemService(cIKRWinCtrlMgr::kServiceID, cIKRSystemService::kIID, controls.ReceiveVoid()));
    EXPECT_EQ(controls->GetServicePriority(), 0);
    cKRAutoRef<cIKRSystemService> service;
    ASSERT_TRUE(mFrameWork->GetSystemService(cIKRWinMgr::kServiceID, cIKRSystemService::kIID, service.ReceiveVoid()));
    EXPECT_EQ(service->GetServicePriority(), 1250000);
    // OnStart has only added the service. Init comes before the root window is asked for and
    // before a window is created.
    ASSERT_TRUE(service->Init());
    cIKRWinMgr* manager = KRGetWinMgr();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->GetRootWindow(), nullptr);
    {
        // The inner scope releases this window reference before the service shuts down.
        cKRAutoRef<cIKRWin> window;
        ASSERT_TRUE(mFrameWork->GetCOM()->CreateInstance(cKRWin::kCLSID, cIKRWin::kIID, window.ReceiveVoid()));
        EXPECT_TRUE(manager->IsWindowValid(window));
        EXPECT_TRUE(window->TestFlag(0x8903));
        EXPECT_FALSE(window->TestFlag(~0x8903u));
    }
    // The tooltip manager is a class of the library, started by whoever wants tips.
    cKRAutoRef<cIKRWinToolTipMgr> tips;
    ASSERT_TRUE(KRCreateInstance(0x22c010ce, tips.Receive()));
    EXPECT_FALSE(tips->IsStarted());
    service->Shutdown();
}

}  // namespace

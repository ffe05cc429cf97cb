/*
 * Brings up the message server before the debug-display data service, then subscribes a recorder
 * to the three message kinds that service sends. Posted messages wait in the server until a test
 * calls Deliver, while sent ones reach the recorder at once, so a test can tell the two apart.
 * TearDown goes the other way: the recorder is unsubscribed while the server is still there, then
 * the data service is shut down and released before the window fixture goes.
 */
#pragma once
#include "windows/KRWinRTDEntry.h"
// The window fixture with a message server and the debug-display data service, registered
// as the program registers it; a listener writes down the bus records the service sends.
#include "framework/com/KRUnknownBase.h"
#include "framework/threads/KRMessageServer.h"
#include "windows/KRWinDebugDisplayData.h"
#include "windows/tests/WinTestSupport.h"

#include <vector>

class DebugBusRecorder final : public cKRUnknownBase, public cIKRWinMessageReceiver {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIKRWinMessageReceiver::kIID) return false;
        *out = static_cast<cIKRWinMessageReceiver*>(this);
        AddRef();
        return true;
    }
    // Counting is forwarded to the one base that keeps the count, so a reference taken through
    // either base lands in the same place.
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }
    bool DoMessage(cKRMessage* record) override {
        // Only the kind is kept, in order of arrival, so a test can compare the whole sequence
        // with a list.
        kinds.push_back(record->type);
        return true;
    }
    std::vector<uint32_t> kinds;
};

class DebugDisplayFixture : public WinFixture {
protected:
    void SetUp() override {
        // The entries' shared settings live for the process; each test starts from them
        // fresh, as a test run in a process of its own does.
        KRWinRTDShared() = sKRWinRTDShared{};
        WinFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone; without this check
        // the services would be added to a half-built framework.
        if (HasFatalFailure()) return;
        cKRAutoRef<cIKRSystemService> bus;
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer::Create(), bus.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(bus));
        ASSERT_TRUE(bus->Init());
        server = KRGetMessageServer();
        ASSERT_NE(server, nullptr);
        cKRAutoRef<cIKRSystemService> made;
        ASSERT_TRUE(KRQueryInterface(cKRWinDebugDisplayData::Create(), made.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(made));
        ASSERT_TRUE(made->Init());
        dataService = made;
        data = KRGetIMEStateService();
        ASSERT_NE(data, nullptr);
        recorder.Adopt(new DebugBusRecorder);
        recorder->AddRef();
        for (uint32_t kind : {cIKRWinDebugDisplayData::kMessageEntriesChanged, cIKRWinDebugDisplayData::kMessageShow,
                              cIKRWinDebugDisplayData::kMessageHide})
            server->AddListener(recorder.Get(), kind);
    }
    void TearDown() override {
        // SetUp may have stopped at a failed ASSERT, so each part is tested before it is undone.
        if (server && recorder)
            for (uint32_t kind : {cIKRWinDebugDisplayData::kMessageEntriesChanged,
                                  cIKRWinDebugDisplayData::kMessageShow, cIKRWinDebugDisplayData::kMessageHide})
                server->RemoveListener(recorder.Get(), kind);
        if (dataService) dataService->Shutdown();
        dataService.Reset();
        recorder.Reset();
        WinFixture::TearDown();
    }
    void Deliver() { server->DispatchPostedMessages(); }

    cIKRMessageServer* server = nullptr;
    cKRAutoRef<cIKRSystemService> dataService;
    cIKRWinDebugDisplayData* data = nullptr;
    cKRAutoRef<DebugBusRecorder> recorder;
};

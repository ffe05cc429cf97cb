#pragma once
// The text bubble's and the tooltip manager's tests: the control fixture with the message
// bus, fonts under the ids the bubble asks for, and timers on a clock the test moves.
#include "controls/tests/ControlTestSupport.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/threads/BQCallbackThread.h"
#include "framework/threads/KRMessageServer.h"
#include "framework/threads/KRTimerService.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace bubbletest {

// A callback thread without a thread: its entries fire on the test's own thread when the
// test moves the clock past their due time, earliest first.
class ManualCallbackThread final : public cIBQCallbackThread {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != cIKRUnknown::kIID && iid != kIID)) return false;
        *out = static_cast<cIBQCallbackThread*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override {
        const uint32_t left = --mRefs;
        if (left == 0) delete this;
        return left;
    }
    uint32_t AddCallback(tBQCallbackFunction function, uintptr_t argument, uint32_t interval, bool oneShot,
                         bool) override {
        mEntries.push_back({++mLastId, function, argument, now + interval, interval, oneShot});
        return mLastId;
    }
    bool RemoveCallback(uint32_t id) override {
        const auto it = std::find_if(mEntries.begin(), mEntries.end(), [&](const Entry& e) { return e.id == id; });
        if (it == mEntries.end()) return false;
        mEntries.erase(it);
        return true;
    }
    bool SetPriority(int32_t) override { return true; }
    int32_t GetPriority() override { return 0; }
    uint32_t GetThreadId() override { return 0; }

    // Moves the clock to the time, firing what falls due on the way.
    void AdvanceTo(uint64_t time) {
        for (;;) {
            auto due = std::min_element(mEntries.begin(), mEntries.end(),
                                        [](const Entry& a, const Entry& b) { return a.due < b.due; });
            if (due == mEntries.end() || due->due > time) break;
            const Entry entry = *due;
            now = entry.due;
            if (entry.oneShot)
                mEntries.erase(due);
            else
                due->due += std::max<uint32_t>(entry.interval, 1);
            entry.function(entry.argument);
        }
        now = time;
    }
    size_t Pending() const { return mEntries.size(); }

    uint64_t now = 0;

private:
    struct Entry {
        uint32_t id;
        tBQCallbackFunction function;
        uintptr_t argument;
        uint64_t due;
        uint32_t interval;
        bool oneShot;
    };
    ~ManualCallbackThread() override = default;
    std::atomic<uint32_t> mRefs{0};
    uint32_t mLastId = 0;
    std::vector<Entry> mEntries;
};

// The timer service under its id, handing out the manual thread.
class ManualTimerService final : public cKRSystemService, public cIKRTimerService {
public:
    ManualTimerService() : cKRSystemService(cKRTimerService::kServiceID, cKRTimerService::kPriority) {
        thread = new ManualCallbackThread;
        thread->AddRef();
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRTimerService::kIID) return KRAnswerInterface<cIKRTimerService>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    cIBQCallbackThread* GetCallbackThread() override { return thread; }

    ManualCallbackThread* thread;

private:
    ~ManualTimerService() override { thread->Release(); }
};

// DejaVu Sans under the bubble's font ids, the message bus and the manual timers.
class BubbleFixture : public ctrltest::ControlFixture {
protected:
    static constexpr uint32_t kFontIds[] = {0x68963c4c, 0xe9c86c9d, 0xa85f1a83};
    static constexpr uint32_t kFontSize = 12;

    void SetUp() override {
        ctrltest::ControlFixture::SetUp();
        if (HasFatalFailure()) return;
        cKRAutoRef<cIKRSystemService> made;
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer::Create(), made.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(made));
        ASSERT_TRUE(made->Init());
        bus = made;
        server = KRGetMessageServer();
        ASSERT_NE(server, nullptr);
        timers.Adopt(new ManualTimerService);
        timers->AddRef();
        ASSERT_TRUE(mFrameWork->AddSystemService(timers.Get()));
        font = ctrltest::OpenDejaVuSans(kFontSize);
        ASSERT_TRUE(font);
        for (uint32_t id : kFontIds) controls->SetFont(id, font);
    }
    void TearDown() override {
        if (bus) bus->Shutdown();
        bus.Reset();
        server = nullptr;
        ctrltest::ControlFixture::TearDown();
        timers.Reset();
        font.Reset();
    }

    // Moves the timers' clock and delivers what they posted.
    void RunTimersTo(uint64_t time) {
        timers->thread->AdvanceTo(time);
        server->DispatchPostedMessages();
    }

    cKRAutoRef<cIKRSystemService> bus;
    cIKRMessageServer* server = nullptr;
    cKRAutoRef<ManualTimerService> timers;
    cKRAutoRef<cIKRFont> font;
};

}  // namespace bubbletest

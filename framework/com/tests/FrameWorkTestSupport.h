#pragma once
#include "framework/com/KRApp.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// What the test services and hooks saw, in order.
struct Journal {
    std::vector<std::string> events;
    void Add(std::string event) { events.push_back(std::move(event)); }
    // Only the events that start with the prefix, without it.
    std::vector<std::string> With(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind(prefix, 0) == 0) out.push_back(e.substr(prefix.size()));
        return out;
    }
};

class TestService : public cKRSystemService {
public:
    TestService(uint32_t id, int32_t priority, Journal* journal, std::string name, bool initResult = true)
        : cKRSystemService(id, priority), mJournal(journal), mName(std::move(name)), mInitResult(initResult) {
        ++sLive;
    }
    bool Init() override {
        mJournal->Add("init " + mName);
        return mInitResult;
    }
    bool Shutdown() override {
        mJournal->Add("shutdown " + mName);
        return true;
    }
    bool OnTick(uint32_t n) override {
        mJournal->Add("tick " + mName + " " + std::to_string(n));
        if (onTick) onTick(n);
        return true;
    }
    bool OnIdle(uint32_t n) override {
        mJournal->Add("idle " + mName + " " + std::to_string(n));
        if (onIdle) onIdle(n);
        return true;
    }
    void SetTickPriority(int32_t priority) { SetServiceTickPriority(priority); }

    std::function<void(uint32_t)> onTick, onIdle;
    static inline int sLive = 0;

protected:
    ~TestService() override { --sLive; }

private:
    Journal* mJournal;
    std::string mName;
    bool mInitResult;
};

// The ids of the services a framework has, in its order, gathered by EnumSystemServices.
class ServiceIds final : public cIKRServiceEnumerator {
public:
    bool OnService(cIKRUnknown* identity, uintptr_t, uintptr_t) override {
        cKRAutoRef<cIKRSystemService> service;
        if (identity->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid())) ids.push_back(service->GetServiceID());
        return true;
    }
    std::vector<uint32_t> ids;
};

// A component system that makes objects through one director alone (its children
// included), so a director's test need not link it into the process's root director.
class OneDirectorCOM final : public cIKRCOM {
public:
    OneDirectorCOM(cKRCOMDirector* director, cIKRFrameWork* framework)
        : mDirector(director), mFrameWork(framework) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool CreateInstance(uint32_t classId, uint32_t iid, void** out) override {
        return mDirector->GetClassObject(classId, iid, out);
    }
    cIKRFrameWork* GetFrameWork() override { return mFrameWork; }
    bool AddLibrary(const char*) override { return false; }
    void FreeUnusedLibraries() override {}
    bool GenerateID(uint32_t*) override { return false; }
    bool GenerateIDs(uint32_t*, uint32_t) override { return false; }
    bool Init() override { return true; }
    void Shutdown() override {}
    void SetServiceRunning(bool) override {}
    void EnumLibraries(tKRLibraryCallback, void*) override {}
    uint32_t GetLibraries(cIKRCOMLibrary**, uint32_t* count) override {
        if (count) *count = 0;
        return 0;
    }

private:
    cKRCOMDirector* mDirector;
    cIKRFrameWork* mFrameWork;
};

// Links directors into the process's root director, which outlives every test's framework.
// A director linked again is ignored, so a fixture may link its directors in every SetUp.
inline void LinkDirectors(std::initializer_list<cKRCOMDirector*> directors) {
    for (cKRCOMDirector* director : directors) KRGetCOMDirector()->AddDirector(director);
}

// A fresh process framework while it lives; deleted at the end (the program keeps its one
// until exit, tests must not leak).
class ScopedFrameWork {
public:
    ScopedFrameWork() {
        platform::ClearMessageQueue();
        KRSetExitCode(0);
        mFrameWork = new cKRFrameWork;
        KRSetFrameWork(mFrameWork);
    }
    ~ScopedFrameWork() {
        if (KRGetFrameWork()) KRFrameWorkShutdown();
        KRSetApp(nullptr);
        delete mFrameWork;
        platform::ClearMessageQueue();
        KRSetExitCode(0);
    }
    ScopedFrameWork(const ScopedFrameWork&) = delete;
    ScopedFrameWork& operator=(const ScopedFrameWork&) = delete;
    cKRFrameWork* Get() const { return mFrameWork; }

private:
    cKRFrameWork* mFrameWork = nullptr;
};

// A fresh process framework per test.
class FrameWorkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        mScoped.emplace();
        mFrameWork = mScoped->Get();
    }
    void TearDown() override {
        mScoped.reset();
        mFrameWork = nullptr;
    }
    cKRFrameWork* mFrameWork = nullptr;
    Journal mJournal;

private:
    std::optional<ScopedFrameWork> mScoped;
};

#pragma once
#include "framework/com/KRSystemService.h"
#include "framework/com/KRUnknown.h"

#include <cstdint>
#include <string>

class cIKRFrameWork;

// The application: the framework calls its stage operations at fixed points of start-up
// and shutdown.
class cIKRApp : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x66;

    virtual cIKRSystemService* GetSystemService() = 0;
    virtual bool AddSystemService(cIKRSystemService* service) = 0;
    virtual const char* GetName() = 0;
    // Reads the configuration; false ends start-up with failure.
    virtual bool LoadConfiguration() = 0;
    virtual bool PostInit() = 0;
    // True when the application runs its own loop in place of the framework's.
    virtual bool RunsOwnLoop() = 0;
    virtual bool PreShutdown() = 0;
    virtual cIKRFrameWork* GetFrameWork() = 0;
    virtual void PreInit() = 0;
    // Links the application's module director into the root director and starts it.
    virtual void LinkDirectors() = 0;
    // Creates and adds the early services; false ends start-up with failure.
    virtual bool CreateEarlyServices() = 0;
};

// Base of the application object: a system service of band 2 (priority -2,000,000) whose
// failing Init aborts start-up, plus the application interface.
class cKRApp : public cKRSystemService, public cIKRApp {
public:
    static constexpr int32_t kPriority = -2000000;

    cKRApp(uint32_t serviceId, const char* name);

    // Answers 0x66 with the application interface, the service interface and 1.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    cIKRSystemService* GetSystemService() override { return this; }
    bool AddSystemService(cIKRSystemService* service) override;
    const char* GetName() override { return mName.c_str(); }
    bool LoadConfiguration() override { return true; }
    bool PostInit() override { return true; }
    bool RunsOwnLoop() override { return false; }
    bool PreShutdown() override { return true; }
    cIKRFrameWork* GetFrameWork() override;
    void PreInit() override {}
    void LinkDirectors() override {}
    bool CreateEarlyServices() override { return true; }

protected:
    ~cKRApp() override = default;

private:
    std::string mName;
};

// The process application: KRSetApp stores it with a reference that shutdown releases.
void KRSetApp(cIKRApp* app);
cIKRApp* KRGetApp();

// The life cycle, run by the program's entry on the main thread: start-up (states 0-6),
// the run step (state 7: the message loop) and shutdown (states 8-14). Each answers
// whether the process exit code is 0; a failed start-up sets it to -1.
bool KRFrameWorkInit(const char* commandLine, bool quitByFlag);
bool KRFrameWorkRun();
bool KRFrameWorkShutdown();

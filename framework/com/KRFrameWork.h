#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWorkHook.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/KRUnknown.h"
#include "framework/threads/BQCriticalSection.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class cIKRCOM;
class cKRCOM;
class cIKRApp;
class cIKROStream;
class cIKRIStream;
class cKRCommandLine;

// Walks the registered services (EnumSystemServices): called with each service's
// identity (interface id 1) and the two values given to the walk.
class cIKRServiceEnumerator {
public:
    virtual bool OnService(cIKRUnknown* service, uintptr_t a, uintptr_t b) = 0;

protected:
    ~cIKRServiceEnumerator() = default;
};

// Asks the user whether an exception may be thrown.
class cIBQExceptionPrompt : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa4b30150;
    // True for Yes, and on any failure to ask.
    virtual bool AskThrow(const char* moduleName, int32_t line) = 0;
};

// The framework object: system services by id and priority, stage hooks, the tick and
// idle lists, the command line, the standard streams and the message loop. One per process.
class cIKRFrameWork : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x65;

    // Service registry. Adding a null service, an id already registered, or adding and
    // removing during a walk of the registry answers false.
    virtual bool AddSystemService(cIKRSystemService* service) = 0;
    virtual bool RemoveSystemService(cIKRSystemService* service) = 0;
    // Thread-safe. An unregistered id answers false and leaves out untouched.
    virtual bool GetSystemService(uint32_t serviceId, uint32_t iid, void** out) = 0;
    // Calls the enumerator for every service, highest priority first.
    virtual bool EnumSystemServices(cIKRServiceEnumerator* enumerator, uintptr_t a, uintptr_t b) = 0;

    virtual bool AddHook(cIKRFrameWorkHook* hook) = 0;
    virtual bool RemoveHook(cIKRFrameWorkHook* hook) = 0;

    // Tick list in descending tick priority (equal priorities in order added); idle list
    // in order added. Entries may be added and removed during a pass, from any thread.
    virtual bool AddToTickList(cIKRSystemService* service) = 0;
    virtual bool RemoveFromTickList(cIKRSystemService* service) = 0;
    virtual bool AddToIdleList(cIKRSystemService* service) = 0;
    virtual bool RemoveFromIdleList(cIKRSystemService* service) = 0;

    virtual uint32_t GetIdleInterval() = 0;
    // Ticks per idle pass; values of 0 or below are stored as 1.
    virtual void SetIdleInterval(int32_t ticks) = 0;
    // One pass over the tick list.
    virtual void OnTick(uint32_t tick) = 0;
    // The tick driver: one tick pass and, every idle-interval ticks, one idle pass.
    virtual void Tick() = 0;
    virtual bool IsIdleTickingOn() = 0;
    virtual void SetIdleTicking(bool on) = 0;
    // Ends the message loop with the code (posts WM_QUIT, or sets the quit flag in
    // quit-by-flag mode).
    virtual void Quit(int32_t code) = 0;
    // Runs the AbortiveQuit hooks and ends the process at once; no service is stopped.
    virtual void AbortiveQuit(int32_t code) = 0;

    virtual cKRCommandLine* GetCommandLine() = 0;
    // A flag the framework stores and answers but never sets.
    virtual bool GetUserFlag() = 0;
    virtual cIKRCOM* GetCOM() = 0;
    // Life-cycle state 0-14.
    virtual int32_t GetState() = 0;
    virtual int32_t GetResult() = 0;
    virtual void SetResult(int32_t value) = 0;
    // Also sets the environment variable "KRFRAMEWORK_DEBUG_LEVEL".
    virtual void SetDebugLevel(int32_t level) = 0;
    virtual int32_t GetDebugLevel() = 0;

    // The standard streams (two output, one input), created on first use as null streams;
    // answered without adding a reference.
    virtual cIKROStream* GetStream0() = 0;
    virtual cIKROStream* GetStream1() = 0;
    virtual cIKRIStream* GetStream2() = 0;
    virtual bool QueryStream(int32_t kind, uint32_t iid, void** out) = 0;
    // Replaces stream kind 0, 1 or 2; null drops it.
    virtual bool SetStream(int32_t kind, cIKRUnknown* object) = 0;

    virtual void SetApp(cIKRApp* app) = 0;
    virtual cIKRApp* GetApp() = 0;
    // Shows the text in a message box with idle ticking paused.
    virtual void ReportException(const char* text) = 0;
    virtual cIBQExceptionPrompt* GetExceptionPrompt() = 0;

    // Start-up bands 1-3 and shutdown bands 3-1.
    virtual bool StartServices(int32_t band) = 0;
    virtual bool StopServices(int32_t band) = 0;

    // Runs the loop until WM_QUIT (or the quit flag); answers the exit code.
    virtual int32_t MessageLoop() = 0;

    // Whether frames are worth rendering (the window can be seen and is not being dragged);
    // the device window keeps it, its painting reads it.
    virtual bool IsRenderActive() = 0;
    virtual void SetRenderActive(bool active) = 0;

    // A word of flags others keep on the framework (the render settings' background bits);
    // the framework stores and answers it and gives its bits no meaning. Initially 0.
    virtual uint32_t GetFlags() = 0;
    virtual void SetFlags(uint32_t flags) = 0;
};

// The Windows-side interface of the framework object.
class cIKRFrameWorkW32 : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x23ea70a1;
    virtual cIKRFrameWork* GetFrameWork() = 0;
    virtual uintptr_t GetInstance() = 0;
    virtual uintptr_t GetMainWindow() = 0;
    virtual void SetMainWindow(uintptr_t window) = 0;
};

// The framework object. The program derives its own class from it to replace the loop.
// Its Release never destroys it.
class cKRFrameWork : public cIKRFrameWork, public cIKRFrameWorkW32 {
public:
    cKRFrameWork();
    virtual ~cKRFrameWork();
    cKRFrameWork(const cKRFrameWork&) = delete;
    cKRFrameWork& operator=(const cKRFrameWork&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    bool AddSystemService(cIKRSystemService* service) override;
    bool RemoveSystemService(cIKRSystemService* service) override;
    bool GetSystemService(uint32_t serviceId, uint32_t iid, void** out) override;
    bool EnumSystemServices(cIKRServiceEnumerator* enumerator, uintptr_t a, uintptr_t b) override;
    bool AddHook(cIKRFrameWorkHook* hook) override;
    bool RemoveHook(cIKRFrameWorkHook* hook) override;
    bool AddToTickList(cIKRSystemService* service) override;
    bool RemoveFromTickList(cIKRSystemService* service) override;
    bool AddToIdleList(cIKRSystemService* service) override;
    bool RemoveFromIdleList(cIKRSystemService* service) override;
    uint32_t GetIdleInterval() override;
    void SetIdleInterval(int32_t ticks) override;
    void OnTick(uint32_t tick) override;
    void Tick() override;
    bool IsIdleTickingOn() override;
    void SetIdleTicking(bool on) override;
    void Quit(int32_t code) override;
    void AbortiveQuit(int32_t code) override;
    cKRCommandLine* GetCommandLine() override;
    bool GetUserFlag() override { return mUserFlag; }
    cIKRCOM* GetCOM() override;
    int32_t GetState() override;
    int32_t GetResult() override { return mResult.load(std::memory_order_relaxed); }
    void SetResult(int32_t value) override { mResult.store(value, std::memory_order_relaxed); }
    void SetDebugLevel(int32_t level) override;
    int32_t GetDebugLevel() override { return mDebugLevel.load(std::memory_order_relaxed); }
    cIKROStream* GetStream0() override;
    cIKROStream* GetStream1() override;
    cIKRIStream* GetStream2() override;
    bool QueryStream(int32_t kind, uint32_t iid, void** out) override;
    bool SetStream(int32_t kind, cIKRUnknown* object) override;
    void SetApp(cIKRApp* app) override;
    cIKRApp* GetApp() override;
    void ReportException(const char* text) override;
    cIBQExceptionPrompt* GetExceptionPrompt() override;
    bool StartServices(int32_t band) override;
    bool StopServices(int32_t band) override;
    int32_t MessageLoop() override;
    bool IsRenderActive() override { return mRenderActive.load(std::memory_order_relaxed); }
    void SetRenderActive(bool active) override { mRenderActive.store(active, std::memory_order_relaxed); }
    uint32_t GetFlags() override { return mFlags.load(std::memory_order_relaxed); }
    void SetFlags(uint32_t flags) override { mFlags.store(flags, std::memory_order_relaxed); }

    cIKRFrameWork* GetFrameWork() override { return this; }
    uintptr_t GetInstance() override { return mInstance; }
    uintptr_t GetMainWindow() override { return mMainWindow.load(std::memory_order_acquire); }
    void SetMainWindow(uintptr_t window) override { mMainWindow.store(window, std::memory_order_release); }

    // Used by the start-up and shutdown sequence.
    cKRCOM* GetCOMObject() { return mCOM.get(); }
    void SetState(int32_t state);
    void SetQuitByFlag(bool on);
    // Calls the stage on a copy of the hook list; false when the list is being copied.
    bool RunHooks(eKRHookStage stage);
    // Copies a command-line text into the command-line object (executable path first).
    void SetCommandLineText(const char* commandLine);
    // Empties the lists, the service maps and then the hook list (shutdown step 7).
    void ClearAll();
    uint32_t GetTickCount();
    uint32_t GetIdleCount();
    cBQCriticalSection& Lock() { return mLock; }

protected:
    // One round of the loop's steps: wait when idle ticking is off, drain and dispatch the
    // waiting messages, tick. Answers false with the WM_QUIT code when the loop must end.
    bool PumpOnce(int32_t* exitCode);

private:
    using tServiceRef = cKRAutoRef<cIKRSystemService>;
    std::vector<cIKRSystemService*> CopyServices(bool descending);
    void ReleaseCopies(std::vector<cIKRSystemService*>& copy);
    static std::vector<cIKRSystemService*>& PassArray(std::vector<std::vector<cIKRSystemService*>>& arrays,
                                                      int32_t depth);
    bool RemoveFromList(std::vector<tServiceRef>& list, std::vector<tServiceRef>& releaseList,
                        int32_t passDepth, bool busy, cIKRSystemService* service, tServiceRef* removed);

    std::unique_ptr<cKRCOM> mCOM;
    uint32_t mRefCount = 0;
    std::vector<cKRAutoRef<cIKRFrameWorkHook>> mHooks;
    // Ascending priority; equal priorities keep the order added.
    std::multimap<int32_t, tServiceRef> mServiceOrder;
    std::unordered_map<uint32_t, tServiceRef> mServiceIndex;
    std::vector<tServiceRef> mIdleList, mIdleRelease, mTickList, mTickRelease;
    std::atomic<bool> mIdleTicking{false};
    uint32_t mIdleInterval = 4;
    uint32_t mTickCount = 0;
    uint32_t mIdleCount = 0;
    bool mUserFlag = false;
    int32_t mState = 0;
    bool mOrderBusy = false, mLookupBusy = false, mIdleCopying = false, mTickCopying = false,
         mHooksCopying = false;
    int32_t mIdleDepth = 0, mTickDepth = 0;
    std::vector<std::vector<cIKRSystemService*>> mTickArrays, mIdleArrays;  // one per pass depth
    cBQCriticalSection mLock;
    std::unique_ptr<cKRCommandLine> mCommandLine;
    bool mQuitByFlag = false;
    std::atomic<int32_t> mResult{0};
    cKRAutoRef<cIKRUnknown> mStreams[3];
    std::atomic<int32_t> mDebugLevel{2};  // read by debug messages on any thread
    cKRAutoRef<cIBQExceptionPrompt> mExceptionPrompt;
    bool mQuitRequested = false;
    int32_t mQuitCode = 0;
    uintptr_t mInstance = 0;
    std::atomic<uintptr_t> mMainWindow{0};
    std::atomic<bool> mRenderActive{true};
    std::atomic<uint32_t> mFlags{0};
    cIKRApp* mApp = nullptr;
};

// The process framework: KRSetFrameWork makes the object the process framework and adds
// a reference that shutdown releases. KRGetFrameWork is null before and after.
void KRSetFrameWork(cKRFrameWork* framework);
cIKRFrameWork* KRGetFrameWork();
cKRFrameWork* KRGetFrameWorkObject();
// The framework pointer is cleared by shutdown after releasing its reference.
void KRClearFrameWork();

// The process exit code: 0 at start, -1 after a failed start-up, the quit code after the loop.
int32_t KRGetExitCode();
void KRSetExitCode(int32_t code);

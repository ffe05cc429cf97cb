#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/BQThread.h"
#include "framework/files/KRPersistDirectoryWatcherInterface.h"

#include <memory>

// The directory watcher. Its count is plain: only the thread that owns it references it.
// The worker thread never touches the object itself, only the state the two share, so a
// worker that outlives a stop's time-out still finds everything it uses alive.
class cKRPersistDirectoryWatcher final : public cKRUnknownOfMT<cIKRPersistDirectoryWatcher> {
public:
    static constexpr const char* kThreadName = "cKRPersistDirectoryWatcher";
    // How long Stop waits for the worker to end.
    static constexpr uint32_t kStopWaitMilliseconds = 3000;

    cKRPersistDirectoryWatcher();
    // Class factory: a new stopped watcher, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    uint32_t GetOptions() override;
    bool Init() override { return true; }
    bool Shutdown() override;
    bool Start() override;
    bool Stop() override;
    void SetListener(cIKRUnknown* listener) override;
    void SetUserValue(uint32_t value) override;
    void Configure(const char* path, uint32_t filter, uint32_t options) override;
    bool IsRunning() override;
    void GetPath(cIKRString& out) override;
    uint32_t GetFilter() override;

    // The system's change kinds for a filter: bits 0-4 as they are, bit 5 (security) to
    // 0x100, higher bits dropped.
    static uint32_t SystemFilter(uint32_t filter);

    struct Shared;

private:
    ~cKRPersistDirectoryWatcher() override;

    std::shared_ptr<Shared> mShared;
    cBQThread mThread;
};

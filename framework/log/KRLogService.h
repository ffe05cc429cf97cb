#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "framework/log/KRLog.h"
#include "framework/log/KRLogCPUTimer.h"
#include "framework/log/KRLogClock.h"
#include "framework/log/KRLogFilter.h"
#include "framework/log/KRLogFormatter.h"
#include "framework/log/KRLogPresetTable.h"
#include "framework/log/KRLogRecord.h"
#include "framework/log/KRLogReporter.h"
#include "framework/threads/BQCriticalSection.h"
#include "framework/threads/BQEvent.h"
#include "framework/threads/BQThread.h"

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

// The log service: turns each logging call into a record and hands it to every reporter
// whose filter accepts it. Made by the application before the services start and
// registered with the framework; records are taken while the service runs.
//
// The service starts its output thread when made, and that thread holds a reference until
// Shutdown: Shutdown must run before the last Release.
//
// Logging is safe from any thread. A record nobody would accept costs a look into a small
// per-thread table of group answers, which every configuration change invalidates.
class cKRLogService final : public cKRSystemService, public cIKRLogService {
public:
    static constexpr int32_t kPriority = 8999999;
    static constexpr uint32_t kServiceID = cIKRLogService::kServiceID;
    // The output thread's name.
    static constexpr const char* kOutputThreadName = "cKRLogAsynchOutput";

    explicit cKRLogService(const sKRLogTimeSource& time = sKRLogTimeSource::System());

    // cIKRUnknown, shared by both interfaces.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // cIKRSystemService
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tick) override;
    bool OnIdle(uint32_t idle) override { return true; }

    // cIKRLogService
    const char* GetLevelName(int32_t level) override { return KRLogLevelName(level); }
    int32_t GetLevelFromName(const char* text) override { return KRLogLevelFromName(text); }
    void AddPreset(const char* name, const char* format) override;
    void AddFormatter(const char* name) override;
    void SetFormatterPreset(const char* formatter, int32_t level, const char* preset) override;
    void SetLevel(int32_t level) override;
    bool SetFilterGroupLevel(const char* filterPattern, const char* group, int32_t level) override;
    cIKRLogFilter* AddFilter(const char* name) override;
    bool AddReporter(const char* name, cIKRLogReporter* reporter) override;
    bool GetReporter(const char* name, cIKRLogReporter** out) override;
    bool RemoveReporter(const char* name) override;
    void RemoveAllReporters() override;
    void SetReporterEnabled(const char* name, bool enabled) override;
    void SetReporterFilter(const char* reporter, const char* filter) override;
    void SetReporterFormatter(const char* reporter, const char* formatter) override;
    void SetReporterFlushInterval(const char* name, int32_t interval) override;
    void SetReporterSynch(const char* name, bool synch) override;
    bool SetReporterGroupLevel(const char* reporterPattern, const char* group, int32_t level) override;
    bool AddStreamReporter(const char* name, cIKROStream* stream) override;
    bool AddFileReporter(const char* name, const char* path, bool append,
                         bool openOnFirstEntry) override;
    void MakeTimestampedFileName(cIKRString& name) override;
    void WriteConfig(cIKROStream* stream) override;
    void EnumGroupNames(void* context, tKRLogGroupCallback callback) override;
    void SetFrameNumber(int32_t frame) override;
    bool IsEnabled(const char* group, int32_t level) override;
    void Log(const char* file, int32_t line, const char* group, int32_t level, const char* format,
             va_list* args) override;
    void UpdateReporters() override;

    int32_t GetLevel() const { return mLevel.load(std::memory_order_relaxed); }
    int32_t GetFrameNumber() const { return mFrame.load(std::memory_order_relaxed); }
    cKRLogClock& GetClock() { return *mClock; }
    // Whether the output thread is still running (it ends in Shutdown).
    bool IsOutputThreadRunning() { return mThread.IsRunning(); }
    uint32_t GetOutputThreadId() const { return mOutputThreadId.load(std::memory_order_acquire); }

private:
    ~cKRLogService() override;

    using tReporterRef = cKRAutoRef<cIKRLogReporter>;
    using tFilterRef = cKRAutoRef<cIKRLogFilter>;
    using tFormatterRef = cKRAutoRef<cIKRLogFormatter>;

    // Reporters, filters and formatters by name (without case); callers hold mReporterLock.
    cIKRLogReporter* FindReporter(const char* name);
    cIKRLogFilter* FindFilter(const char* name);
    cIKRLogFormatter* FindFormatter(const char* name);

    void RegisterGroup(const char* group);
    // Whether a record of this group and level would be taken; registers the group.
    bool IsEnabledForLog(const char* group, int32_t level);
    // The highest level any reporter takes for the group, within the service level;
    // false when a reporter's rule is not known (then every record is probed).
    bool ComputeThreshold(const char* group, int32_t* threshold);
    bool ProbeReporters(const char* group, int32_t level);
    // Hands the record to every reporter that accepts it, on a held copy of the list.
    void Deliver(cKRLogRecord& record);
    // Nesting guard: false when the calling thread is already inside this service's Log.
    bool EnterLog();
    void LeaveLog();

    void StartOutput();
    void StopOutput();
    static uint32_t OutputThreadMain(void* service);
    void RunOutput();
    void ServeQueuedRecord(cKRAutoRef<cKRLogRecord> record);

    std::atomic<bool> mTickRegistered{false};
    std::atomic<int32_t> mLevel{kKRLogAll};

    // Hashing of string views lets a lookup use the caller's text without a copy.
    struct GroupHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>()(text);
        }
    };
    cBQCriticalSection mGroupLock;
    std::unordered_set<std::string, GroupHash, std::equal_to<>> mGroups;
    std::vector<std::string> mGroupOrder;  // registered groups in the order first seen

    // Asynchronous output: the queue, its wake event and thread, and the record pool.
    cBQCriticalSection mQueueLock;
    std::deque<cKRAutoRef<cKRLogRecord>> mQueue;
    cBQEvent mWake{1};
    cBQThread mThread;
    std::atomic<bool> mRunning{false};
    std::atomic<uint32_t> mOutputThreadId{0};
    bool mOutputStarted = false;
    cBQCriticalSection mPoolLock;
    std::vector<cKRAutoRef<cKRLogRecord>> mPool;

    // Guards the three lists and every delivery to reporters. Walks that call reporters go
    // over a held copy of the reporter list, which those calls may change.
    cBQCriticalSection mReporterLock;
    std::vector<tReporterRef> mReporters;
    std::vector<tFilterRef> mFilters;
    std::vector<tFormatterRef> mFormatters;
    tFormatterRef mDefaultFormatter;
    tFilterRef mDefaultFilter;

    uint32_t mMainThreadId;
    std::atomic<int32_t> mFrame{0};

    std::shared_ptr<cKRLogPresetTable> mPresets;
    std::shared_ptr<cKRLogClock> mClock;
    cKRLogCPUTimer mCPUTimer;
    std::atomic<int32_t> mRecordCounter{0};
    bool mCollectGroupNames = true;
};

#pragma once
#include "framework/text/KRString.h"
#include "framework/threads/BQCriticalSection.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Called for the report's "Objects" flag with the module whose objects it lists.
class cIKRMemoryObjectsReporter {
public:
    virtual void ReportObjects() = 0;
    virtual ~cIKRMemoryObjectsReporter() = default;
};

// A row of the report's module table given by the caller; its previous bytes move on to
// bytes after each report.
struct sKRMemoryReportRow {
    const char* name;
    int64_t bytes;
    int32_t count;
    int64_t previousBytes;
};

// Report flags: the six site lists per module (low byte), the same over all modules
// (second byte), and the objects lists.
enum : uint32_t {
    kKRMemoryCurrentBytes = 0x1,
    kKRMemoryTotalBytes = 0x2,
    kKRMemoryCurrentByteDeltas = 0x4,
    kKRMemoryTotalByteDeltas = 0x8,
    kKRMemoryCurrentCountDeltas = 0x10,
    kKRMemoryTotalCountDeltas = 0x20,
    kKRMemoryAppListShift = 10,
    kKRMemoryObjects = 0x10000,
};

// The process-wide memory report: allocation domains register once and report every
// allocation and free; reports list the modules, the machine's and process's memory and
// the allocation sites (grouped by call stack) ranked six ways, each compared with the
// previous report. Other modules of the process reach it through the program's exported
// __export__GetMemoryReport.
class cIKRMemoryReport {
public:
    virtual ~cIKRMemoryReport() = default;
    virtual void Register(const char* name, int32_t* index, bool trackSites, bool showSource,
                          uint32_t stackMapSize, cIKRMemoryObjectsReporter* objects) = 0;
    virtual void OnAlloc(int32_t index, int32_t size, int32_t id) = 0;
    virtual void OnFree(int32_t index, int32_t size, int32_t id) = 0;
    virtual uint32_t ParseFlags(const char* text) = 0;
    // Writes "MemoryReport<n>.txt" (and one file per site list) into the path's directory.
    virtual void WriteReport(const char* directoryPath, uint32_t flags, const std::vector<std::string>* frameFilters,
                             int32_t minimumBytes, int32_t minimumCount, int32_t siteLimit, bool withSource,
                             sKRMemoryReportRow* extraRows, uint32_t extraRowCount) = 0;
    virtual bool IsArmed() = 0;
    virtual bool IsBusy() = 0;
    virtual void Disarm() = 0;
    // The caller's call stack, one described frame a line (full paths): at most limit
    // frames captured, the first skip dropped.
    virtual void CallStackText(cIKRString& text, uint32_t skip, uint32_t limit, bool withSource) = 0;
};

extern "C" cIKRMemoryReport* __export__GetMemoryReport();

// The per-site and per-module figures.
struct sKRAllocationBlock {
    int32_t frees = 0;
    int32_t allocations = 0;
    int64_t totalBytes = 0;
    int32_t firstId = 0;
    int32_t highestId = 0;
    int32_t currentBytes = 0;
    int32_t smallest = INT32_MAX;
    int32_t largest = 0;

    int32_t Live() const { return allocations - frees; }
};

struct sKRCallStack {
    static constexpr uint32_t kMaxFrames = 48;
    uint8_t count = 0;
    std::array<uintptr_t, kMaxFrames> addresses{};
    bool operator==(const sKRCallStack& other) const;
    size_t Hash() const;
};

class cKRMemoryTracker;

struct cKRAllocationSite {
    sKRCallStack stack;
    sKRAllocationBlock current;
    sKRAllocationBlock snapshot;
    sKRAllocationBlock delta;
    cKRMemoryTracker* tracker = nullptr;
};

// One registered module.
class cKRMemoryTracker {
public:
    struct Totals {
        int32_t currentBytes = 0;
        int32_t highestId = 0;
        int32_t frees = 0;
        int32_t allocations = 0;
        int64_t totalBytes = 0;
        int32_t Live() const { return allocations - frees; }
    };
    // The bucket of an allocation id among count buckets.
    static uint32_t IdBucket(uint32_t id, uint32_t count);

    int32_t index = 0;
    const char* name = "";
    Totals current;
    Totals snapshot;
    Totals delta;
    int64_t startBytes = 0;
    bool trackSites = false;
    bool showSource = false;
    cIKRMemoryObjectsReporter* objects = nullptr;

    struct IdHash {
        size_t operator()(int32_t id) const;
    };
    struct StackHash {
        size_t operator()(const sKRCallStack& stack) const { return stack.Hash(); }
    };
    std::unordered_map<int32_t, cKRAllocationSite*, IdHash> ids;
    std::vector<cKRAllocationSite*> sites;
    std::unordered_map<sKRCallStack, cKRAllocationSite*, StackHash> stacks;
    struct Recent {
        size_t hash = 0;
        sKRCallStack stack;
        cKRAllocationSite* site = nullptr;
    };
    std::array<Recent, 16> recent;
    uint32_t newestRecent = 0;
    uint32_t recentCount = 0;
    cBQCriticalSection lock;

    ~cKRMemoryTracker();
    cKRAllocationSite* FindOrAddSite(const sKRCallStack& stack, int32_t id);
};

class cKRMemoryReport final : public cIKRMemoryReport {
public:
    cKRMemoryReport();
    ~cKRMemoryReport() override;

    void Register(const char* name, int32_t* index, bool trackSites, bool showSource, uint32_t stackMapSize,
                  cIKRMemoryObjectsReporter* objects) override;
    void OnAlloc(int32_t index, int32_t size, int32_t id) override;
    void OnFree(int32_t index, int32_t size, int32_t id) override;
    uint32_t ParseFlags(const char* text) override;
    void WriteReport(const char* directoryPath, uint32_t flags, const std::vector<std::string>* frameFilters,
                     int32_t minimumBytes, int32_t minimumCount, int32_t siteLimit, bool withSource,
                     sKRMemoryReportRow* extraRows, uint32_t extraRowCount) override;
    bool IsArmed() override { return mArmed; }
    bool IsBusy() override { return mBusy; }
    void Disarm() override { mArmed = false; }
    void CallStackText(cIKRString& text, uint32_t skip, uint32_t limit, bool withSource) override;

    // The trackers, for tests and the report.
    const std::vector<cKRMemoryTracker*>& Trackers() const { return mTrackers; }

private:
    struct ReportSettings;
    void WriteReportFile(const std::string& directory, uint32_t flags, ReportSettings& settings,
                         sKRMemoryReportRow* extraRows, uint32_t extraRowCount);

    bool mBusy = false;
    bool mArmed = true;
    std::vector<std::string> mFrameFilters;
    std::vector<cKRMemoryTracker*> mTrackers;
    uint32_t mReportCounter = 0;
};

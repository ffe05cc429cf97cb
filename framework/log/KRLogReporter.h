#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknown.h"
#include "framework/log/KRLogFilter.h"
#include "framework/log/KRLogFormatter.h"
#include "framework/log/KRLogObject.h"
#include "framework/text/KRString.h"

#include <atomic>
#include <cstdint>

class cIKROStream;
class cIKRLogRecord;

// A target of the log service: asks its filter whether it wants a record, formats it with
// its formatter and writes the text somewhere.
class cIKRLogReporter : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x49b84afb;

    // The same rule as Accepts (the service's IsEnabled probes with it).
    virtual bool AcceptsProbe(const cIKRLogRecord* record) = 0;
    // Enabled, with a formatter, and either no filter or one that accepts the record.
    virtual bool Accepts(const cIKRLogRecord* record) = 0;
    virtual void Write(const cIKRLogRecord* record) = 0;
    // Formatter and filter are answered without adding a reference.
    virtual cIKRLogFormatter* GetFormatter() = 0;
    virtual void SetFormatter(cIKRLogFormatter* formatter) = 0;
    virtual cIKRLogFilter* GetFilter() = 0;
    virtual void SetFilter(cIKRLogFilter* filter) = 0;
    virtual void SetName(const char* name) = 0;
    virtual const char* GetName() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() = 0;
    // A synch reporter is skipped by the asynchronous output.
    virtual void SetSynch(bool synch) = 0;
    virtual bool IsSynch() = 0;
    virtual void SetFlushInterval(int32_t interval) = 0;
    virtual int32_t GetFlushInterval() = 0;
    // With interval n the 1st, (n+1)th, (2n+1)th ... writes answer true.
    virtual bool ShouldFlush() = 0;
    // One "logReporterProp" line.
    virtual void WriteConfig(cIKROStream* stream) = 0;
    // The filter's level for the group; 0 without a filter.
    virtual int32_t GetGroupLevel(const char* group) = 0;
    // Called on the main thread after records and on each tick.
    virtual void Update() = 0;
    // Milliseconds of the previous record written (0: none yet).
    virtual int32_t GetPreviousTime() = 0;
    virtual void SetPreviousTime(int32_t ms) = 0;
};

// The base of every reporter: made disabled and nameless; the service's AddReporter names
// it, gives it a filter and a formatter and enables it.
class cKRLogReporter : public cKRLogObject<cIKRLogReporter> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    // Final: the service remembers answers by the rule these two apply (AcceptBound).
    bool AcceptsProbe(const cIKRLogRecord* record) final { return Accepts(record); }
    bool Accepts(const cIKRLogRecord* record) final;
    cIKRLogFormatter* GetFormatter() override { return mFormatter.Get(); }
    void SetFormatter(cIKRLogFormatter* formatter) override;
    cIKRLogFilter* GetFilter() override { return mFilter.Get(); }
    void SetFilter(cIKRLogFilter* filter) override;
    void SetName(const char* name) override { mName = name ? name : ""; }
    const char* GetName() override { return mName.CStr(); }
    void SetEnabled(bool enabled) override;
    bool IsEnabled() override { return mEnabled.load(std::memory_order_relaxed); }
    void SetSynch(bool synch) override { mSynch = synch; }
    bool IsSynch() override { return mSynch; }
    // Intervals below 1 are taken as 1 (every write flushes).
    void SetFlushInterval(int32_t interval) override { mFlushInterval = interval; }
    int32_t GetFlushInterval() override { return mFlushInterval; }
    bool ShouldFlush() override;
    void WriteConfig(cIKROStream* stream) override;
    int32_t GetGroupLevel(const char* group) override;
    void Update() override {}
    int32_t GetPreviousTime() override { return mPreviousTime; }
    void SetPreviousTime(int32_t ms) override { mPreviousTime = ms; }

    // The highest level this reporter accepts for the group: INT32_MIN when it accepts
    // nothing, INT32_MAX when it accepts everything. False when its filter is not the
    // service's own kind, whose rule is known.
    bool AcceptBound(const char* group, int32_t* bound);

protected:
    cKRLogReporter() = default;
    ~cKRLogReporter() override = default;

private:
    cKRAutoRef<cIKRLogFilter> mFilter;
    cKRAutoRef<cIKRLogFormatter> mFormatter;
    cKRString mName;
    std::atomic<bool> mEnabled{false};
    bool mSynch = false;
    int32_t mFlushInterval = 1;
    std::atomic<int32_t> mWriteCount{0};
    int32_t mPreviousTime = 0;
};

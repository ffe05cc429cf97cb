/*
 * Decides whether a logging call is wanted, builds its record on the caller's stack and serves the
 * accepting reporters before the call returns. A separate output thread serves queued records and
 * puts them into a pool. Reporters, filters and formatters share one lock, while group names,
 * queue and pool have their own. Per-thread caches remember the highest accepted level of a group
 * until the configuration generation moves on. Init joins the framework's tick, which updates the
 * reporters; Shutdown stops the output thread before it empties the lists.
 */
#include "framework/log/KRLogService.h"
#include "platform/AsciiCase.h"

#include "framework/com/KRFrameWork.h"
#include "framework/files/KRPath.h"
#include "framework/files/KRStream.h"
#include "framework/log/KRLogFileReporter.h"
#include "framework/log/KRLogStreamReporter.h"
#include "framework/threads/KRAutoLock.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// Counts the terminator, so an expanded message of up to 1023 bytes needs no allocation.
constexpr size_t kStackMessageSize = 1024;
constexpr size_t kMaxMessageSize = 65536;
constexpr size_t kPoolSize = 100;
// Twice the initial pool, so 100 more records can be put in before the vector has to grow.
constexpr size_t kReservedRecords = 200;

// A null name equals nothing, not even another null, so lookups by a null name find nothing.
bool SameName(const char* left, const char* right) {
    return left && right && platform::EqualsNoCase(left, right);
}

bool IsReservedGroupWord(const char* group) {
    return SameName(group, kKRLogNoGroup) || SameName(group, kKRLogAnyGroup);
}

bool MatchesPattern(const char* name, const char* pattern) {
    if (!name || !pattern) return false;
    return KRWildcardMatchCase(cKRString(name), cKRString(pattern), false);
}

// Remembered answers of IsEnabled per thread: group text -> the highest level any reporter
// takes. An entry holds only while the configuration generation and the service match.
struct GroupCacheEntry {
    const void* service;
    uint64_t generation;
    int32_t threshold;
    uint32_t length;
    // Holds 43 characters and the terminator.
    char text[44];
};
constexpr size_t kGroupCacheSize = 64;
// Being per thread, the entries are read and written without a lock. They start zeroed, so their
// null service matches no real one.
thread_local GroupCacheEntry tGroupCache[kGroupCacheSize];

// A group's slot comes from where its text lives (callers pass literals), so that a
// disabled call makes no pass over the text to find it; the text is still compared, as
// the same buffer may hold another group later.
GroupCacheEntry& SlotFor(const char* group) {
    // The shift brings higher address bits into the slot number. Texts at 0x1000 and 0x1040 would
    // share slot 0 by their low bits alone; with it they get slots 0 and 1. Groups that still
    // collide only replace each other's entry.
    const uintptr_t address = reinterpret_cast<uintptr_t>(group);
    return tGroupCache[(address ^ (address >> 6)) % kGroupCacheSize];
}

// Whether the entry holds exactly the group's text. Stops at the group's end, so a
// shorter group is never read past.
bool HoldsGroup(const GroupCacheEntry& entry, const char* group) {
    // With "Net" remembered, "Ne" fails at its own terminator, while "Network" passes the loop and
    // fails below, where its fourth character is not the end.
    for (uint32_t i = 0; i < entry.length; ++i)
        if (entry.text[i] != group[i]) return false;
    return group[entry.length] == 0;
}

// The group's length when it fits an entry; false when it is too long to be remembered.
bool CacheableLength(const char* group, uint32_t* length) {
    size_t n = 0;
    for (; group[n]; ++n)
        if (n + 1 >= sizeof(GroupCacheEntry::text)) return false;
    *length = static_cast<uint32_t>(n);
    return true;
}

// The calling thread's id, asked of the system once per thread.
uint32_t CurrentThreadId() {
    thread_local const uint32_t id = KRGetCurrentThreadId(nullptr);
    return id;
}

// The services inside whose Log the calling thread is (a reporter that logs while writing
// must not recurse). Nesting across services is shallow; deeper nesting is refused too.
constexpr size_t kMaxNesting = 8;
thread_local const void* tInsideLog[kMaxNesting];
thread_local size_t tInsideLogCount = 0;

// The reporters one walk serves, each held by a reference. A reporter may add or remove
// reporters, itself too, from inside Write or Update (the lock is recursive): the walk
// must not run over the live list then. Small lists are held without allocating.
class ReporterWalk {
public:
    using tRef = cKRAutoRef<cIKRLogReporter>;

    ReporterWalk() = default;
    ReporterWalk(const ReporterWalk&) = delete;
    ReporterWalk& operator=(const ReporterWalk&) = delete;

    // Called with the reporter lock held; the walk outlives the lock, so that the last
    // reference of a reporter removed meanwhile is dropped after it.
    void Take(const std::vector<tRef>& reporters) {
        // The count also selects the storage: 8 reporters stay in the inline array, 9 go to the
        // vector. begin and end rely on the same test.
        mCount = reporters.size();
        if (mCount <= kInline) {
            std::copy(reporters.begin(), reporters.end(), mInline.begin());
        } else {
            mOverflow = reporters;
        }
    }
    tRef* begin() { return mCount <= kInline ? mInline.data() : mOverflow.data(); }
    tRef* end() { return begin() + mCount; }

private:
    static constexpr size_t kInline = 8;
    std::array<tRef, kInline> mInline;
    std::vector<tRef> mOverflow;
    size_t mCount = 0;
};

}  // namespace

// The constructing thread is taken as the main thread, the one whose Log calls update the
// reporters at once, so build the service there.
cKRLogService::cKRLogService(const sKRLogTimeSource& time)
    : cKRSystemService(kServiceID, kPriority),
      mMainThreadId(CurrentThreadId()),
      mPresets(std::make_shared<cKRLogPresetTable>()),
      mClock(std::make_shared<cKRLogClock>(time)) {
    SetServiceTickPriority(kPriority);
    mPool.reserve(kReservedRecords);
    for (size_t i = 0; i < kPoolSize; ++i) mPool.emplace_back(new cKRLogRecord());

    auto* formatter = new cKRLogFormatter("Default", mPresets, mClock);
    mDefaultFormatter = formatter;
    formatter->SetPreset(kKRLogError, "DebugFormat");
    formatter->SetPreset(kKRLogWarning, "DebugFormat");
    formatter->SetPreset(kKRLogAlways, "DebugFormatNoFilename");
    formatter->SetPreset(kKRLogInfo, "DebugFormatNoFilename");
    formatter->SetPreset(kKRLogDebug, "DebugFormatNoFilename");
    // The default is kept twice: in the list, to be found by name, and in its own member, as the
    // model AddReporter clones.
    mFormatters.emplace_back(mDefaultFormatter);
    mDefaultFilter = new cKRLogFilter("Default");
    mFilters.emplace_back(mDefaultFilter);

    // A new service may sit where an old one was: drop every thread's remembered answers.
    KRLogConfigChanged();
    // Comes last because the new thread may run at once and uses the members set up above.
    StartOutput();
}

cKRLogService::~cKRLogService() {
    StopOutput();
    KRLogConfigChanged();
}

bool cKRLogService::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRLogService::kIID) return KRAnswerInterface<cIKRLogService>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

// ---------------------------------------------------------------------------------------
// Service life

bool cKRLogService::Init() {
    // The flag is set only when the framework accepted the registration, so a later Init tries
    // again after a failure. Init succeeds either way.
    if (!mTickRegistered.load()) {
        if (cIKRFrameWork* framework = KRGetFrameWork()) {
            if (framework->AddToTickList(this)) mTickRegistered.store(true);
        }
    }
    return true;
}

bool cKRLogService::OnTick(uint32_t tick) {
    // The frame is set first, so that records logged from a reporter's Update already carry the
    // new number.
    SetFrameNumber(static_cast<int32_t>(tick));
    UpdateReporters();
    return true;
}

bool cKRLogService::Shutdown() {
    // The output thread has to end before the lists are emptied, and no lock may be held here: the
    // thread needs the reporter lock to finish its work, and this call waits for it.
    StopOutput();
    // The exchange makes a repeated Shutdown skip the removal.
    if (mTickRegistered.exchange(false)) {
        if (cIKRFrameWork* framework = KRGetFrameWork()) framework->RemoveFromTickList(this);
    }
    // Release outside the lock: a reporter's destructor may log.
    std::vector<tReporterRef> reporters;
    std::vector<tFilterRef> filters;
    std::vector<tFormatterRef> formatters;
    {
        cKRAutoLock hold(mReporterLock);
        reporters.swap(mReporters);
        filters.swap(mFilters);
        formatters.swap(mFormatters);
    }
    KRLogConfigChanged();
    return true;
}

// ---------------------------------------------------------------------------------------
// Configuration

cIKRLogReporter* cKRLogService::FindReporter(const char* name) {
    // The caller must hold the reporter lock, here and in the two lookups below. The result
    // carries no reference of its own, so it is good only while the lock or another reference
    // keeps the object.
    for (auto& reporter : mReporters) {
        if (SameName(reporter->GetName(), name)) return reporter.Get();
    }
    return nullptr;
}

cIKRLogFilter* cKRLogService::FindFilter(const char* name) {
    for (auto& filter : mFilters) {
        if (SameName(filter->GetName(), name)) return filter.Get();
    }
    return nullptr;
}

cIKRLogFormatter* cKRLogService::FindFormatter(const char* name) {
    for (auto& formatter : mFormatters) {
        if (SameName(formatter->GetName(), name)) return formatter.Get();
    }
    return nullptr;
}

void cKRLogService::AddPreset(const char* name, const char* format) {
    mPresets->Add(name, format);
}

void cKRLogService::AddFormatter(const char* name) {
    if (!name) return;
    cKRAutoLock hold(mReporterLock);
    // An existing formatter of that name is left as it is, with its formats.
    if (FindFormatter(name)) return;
    mFormatters.emplace_back(new cKRLogFormatter(name, mPresets, mClock));
}

void cKRLogService::SetFormatterPreset(const char* formatter, int32_t level, const char* preset) {
    cKRAutoLock hold(mReporterLock);
    if (cIKRLogFormatter* found = FindFormatter(formatter)) found->SetPreset(level, preset);
}

void cKRLogService::SetLevel(int32_t level) {
    // The level is stored before the generation advances. In the other order a thread could
    // compute a threshold from the old level and remember it under the new generation.
    mLevel.store(level, std::memory_order_relaxed);
    KRLogConfigChanged();
}

bool cKRLogService::SetFilterGroupLevel(const char* filterPattern, const char* group,
                                        int32_t level) {
    if (!group) return false;
    // The group becomes known even when no filter matches the pattern. Its lock is released again
    // before the reporter lock is taken.
    RegisterGroup(group);
    bool matched = false;
    cKRAutoLock hold(mReporterLock);
    for (auto& filter : mFilters) {
        if (!MatchesPattern(filter->GetName(), filterPattern)) continue;
        cKRAutoRef<cIKRLogGroupFilter> groups;
        if (KRQueryInterface(filter.Get(), groups.Receive()) && groups) {
            groups->SetGroupLevel(group, level);
            matched = true;
        }
    }
    KRLogConfigChanged();
    return matched;
}

cIKRLogFilter* cKRLogService::AddFilter(const char* name) {
    if (!name) return nullptr;
    cKRAutoLock hold(mReporterLock);
    // Found or new, the filter is returned without an added reference; the list keeps it alive.
    if (cIKRLogFilter* found = FindFilter(name)) return found;
    mFilters.emplace_back(new cKRLogFilter(name));
    return mFilters.back().Get();
}

bool cKRLogService::AddReporter(const char* name, cIKRLogReporter* reporter) {
    if (!name || !reporter) return false;
    // A new reporter starts without references, so this one keeps it alive during the call. If the
    // name is taken, dropping it destroys such a reporter, and as it is declared outside the inner
    // block that happens after the lock is released.
    tReporterRef hold(reporter);
    {
        cKRAutoLock lock(mReporterLock);
        if (FindReporter(name)) return false;

        // The reporter's own filter comes first, then one already listed under its name, then a
        // clone of the default. A first reporter "Console" without a filter thus gets its own
        // filter "Console", and changing its levels leaves "Default" alone. The formatter is
        // chosen the same way below.
        cIKRLogFilter* filter = reporter->GetFilter();
        if (!filter) filter = FindFilter(name);
        if (!filter && mDefaultFilter) {
            mFilters.emplace_back(mDefaultFilter->Clone());
            filter = mFilters.back().Get();
            filter->SetName(name);
        }
        cIKRLogFormatter* formatter = reporter->GetFormatter();
        if (!formatter) formatter = FindFormatter(name);
        if (!formatter && mDefaultFormatter) {
            mFormatters.emplace_back(mDefaultFormatter->Clone());
            formatter = mFormatters.back().Get();
            formatter->SetName(name);
        }
        reporter->SetName(name);
        reporter->SetFormatter(formatter);
        reporter->SetFilter(filter);
        // Enabled only once name, formatter and filter are in place.
        reporter->SetEnabled(true);
        mReporters.push_back(hold);
    }
    KRLogConfigChanged();
    return true;
}

bool cKRLogService::GetReporter(const char* name, cIKRLogReporter** out) {
    if (!out) return false;
    cKRAutoLock hold(mReporterLock);
    cIKRLogReporter* found = FindReporter(name);
    if (!found) return false;
    // This reference belongs to the caller, who must release it. It is added under the lock, so
    // the reporter cannot be removed and destroyed between the lookup and here.
    found->AddRef();
    *out = found;
    return true;
}

bool cKRLogService::RemoveReporter(const char* name) {
    tReporterRef removed;  // released after the lock
    {
        cKRAutoLock hold(mReporterLock);
        for (auto it = mReporters.begin(); it != mReporters.end(); ++it) {
            if (SameName((*it)->GetName(), name)) {
                removed = *it;
                // The erase invalidates the iterator, so the loop must end here.
                mReporters.erase(it);
                break;
            }
        }
    }
    if (!removed) return false;
    KRLogConfigChanged();
    return true;
}

void cKRLogService::RemoveAllReporters() {
    std::vector<tReporterRef> removed;
    {
        cKRAutoLock hold(mReporterLock);
        // Only reporters go. Their filters and formatters stay listed, so a reporter added later
        // under the same name, without its own, picks them up again with their settings.
        removed.swap(mReporters);
    }
    KRLogConfigChanged();
}

void cKRLogService::SetReporterEnabled(const char* name, bool enabled) {
    cKRAutoLock hold(mReporterLock);
    if (cIKRLogReporter* reporter = FindReporter(name)) reporter->SetEnabled(enabled);
}

void cKRLogService::SetReporterFilter(const char* reporter, const char* filter) {
    cKRAutoLock hold(mReporterLock);
    // An unknown filter name passes null, which leaves a reporter based on cKRLogReporter without
    // a filter: it then accepts every level the service lets through.
    if (cIKRLogReporter* found = FindReporter(reporter)) found->SetFilter(FindFilter(filter));
}

void cKRLogService::SetReporterFormatter(const char* reporter, const char* formatter) {
    cKRAutoLock hold(mReporterLock);
    // An unknown formatter name passes null too, but with the opposite effect: a reporter based on
    // cKRLogReporter accepts nothing without a formatter.
    if (cIKRLogReporter* found = FindReporter(reporter)) found->SetFormatter(FindFormatter(formatter));
}

void cKRLogService::SetReporterFlushInterval(const char* name, int32_t interval) {
    cKRAutoLock hold(mReporterLock);
    if (cIKRLogReporter* reporter = FindReporter(name)) reporter->SetFlushInterval(interval);
}

void cKRLogService::SetReporterSynch(const char* name, bool synch) {
    cKRAutoLock hold(mReporterLock);
    if (cIKRLogReporter* reporter = FindReporter(name)) reporter->SetSynch(synch);
}

bool cKRLogService::SetReporterGroupLevel(const char* reporterPattern, const char* group,
                                          int32_t level) {
    if (!group) return false;
    RegisterGroup(group);
    bool matched = false;
    cKRAutoLock hold(mReporterLock);
    for (auto& reporter : mReporters) {
        if (!MatchesPattern(reporter->GetName(), reporterPattern)) continue;
        cKRAutoRef<cIKRLogGroupFilter> groups;
        if (!reporter->GetFilter() || !KRQueryInterface(reporter->GetFilter(), groups.Receive()) || !groups)
            continue;
        // The level goes into the reporter's filter, so another reporter that shares this filter
        // changes with it.
        groups->SetGroupLevel(group, level);
        matched = true;
    }
    KRLogConfigChanged();
    return matched;
}

bool cKRLogService::AddStreamReporter(const char* name, cIKROStream* stream) {
    // The reference held here frees the reporter if AddReporter refuses it.
    cKRAutoRef<cIKRLogReporter> reporter(new cKRLogStreamReporter(name, stream));
    return AddReporter(name, reporter);
}

bool cKRLogService::AddFileReporter(const char* name, const char* path, bool append,
                                    bool openOnFirstEntry) {
    cKRAutoRef<cIKRLogReporter> reporter(new cKRLogFileReporter(name, path, append, openOnFirstEntry));
    return AddReporter(name, reporter);
}

void cKRLogService::EnumGroupNames(void* context, tKRLogGroupCallback callback) {
    if (!callback) return;
    cKRAutoLock hold(mGroupLock);
    // Names come in the order they were first registered. The callback runs under the group lock,
    // so a slow one holds up threads that log a new group.
    for (const std::string& group : mGroupOrder) callback(context, group.c_str());
}

void cKRLogService::SetFrameNumber(int32_t frame) { mFrame.store(frame, std::memory_order_relaxed); }

void cKRLogService::UpdateReporters() {
    ReporterWalk walk;
    cKRAutoLock hold(mReporterLock);
    walk.Take(mReporters);
    for (auto& reporter : walk) {
        // Caught per reporter, so one that throws does not keep the rest from their update.
        try {
            reporter->Update();
        } catch (...) {
        }
    }
}

// ---------------------------------------------------------------------------------------
// Logging

void cKRLogService::RegisterGroup(const char* group) {
    if (!group || !mCollectGroupNames || IsReservedGroupWord(group)) return;
    cKRAutoLock hold(mGroupLock);
    // The set answers quickly whether a group is known and the vector keeps the order of arrival,
    // so both must be added to together.
    if (mGroups.find(std::string_view(group)) != mGroups.end()) return;
    mGroups.emplace(group);
    mGroupOrder.emplace_back(group);
}

// Asks the reporters one by one with a record that carries just level and group. The service's own
// level is not looked at here; callers check it themselves. A reporter that throws counts as not
// accepting.
bool cKRLogService::ProbeReporters(const char* group, int32_t level) {
    cKRLogRecord probe;
    probe.SetLevel(level);
    probe.SetGroup(group);
    cKRAutoLock hold(mReporterLock);
    for (auto& reporter : mReporters) {
        try {
            if (reporter->AcceptsProbe(&probe)) return true;
        } catch (...) {
        }
    }
    return false;
}

// Reduces the reporters to one number: the highest bound among them, capped by the service level.
// With bounds 3 and 5 and service level 4 the result is 4, so level 5 is refused without asking a
// reporter. Without reporters it stays INT32_MIN, which shuts out all named levels. False means
// that some reporter's rule cannot be put as a bound.
bool cKRLogService::ComputeThreshold(const char* group, int32_t* threshold) {
    int32_t highest = INT32_MIN;
    cKRAutoLock hold(mReporterLock);
    for (auto& reporter : mReporters) {
        auto* known = dynamic_cast<cKRLogReporter*>(reporter.Get());
        int32_t bound = INT32_MIN;
        if (!known || !known->AcceptBound(group, &bound)) return false;
        highest = std::max(highest, bound);
    }
    *threshold = std::min(highest, mLevel.load(std::memory_order_relaxed));
    return true;
}

// Uses a remembered threshold but does not store one or register the group; that is left to Log. A
// null group has no slot, so it goes straight to the reporters.
bool cKRLogService::IsEnabled(const char* group, int32_t level) {
    if (level > mLevel.load(std::memory_order_relaxed)) return false;
    if (group) {
        const GroupCacheEntry& entry = SlotFor(group);
        if (entry.service == this && entry.generation == KRLogConfigGeneration() && HoldsGroup(entry, group))
            return level <= entry.threshold;
    }
    return ProbeReporters(group, level);
}

bool cKRLogService::IsEnabledForLog(const char* group, int32_t level) {
    GroupCacheEntry& entry = SlotFor(group);
    // Read before looking, so that a change made meanwhile leaves the answer stale.
    const uint64_t generation = KRLogConfigGeneration();
    if (entry.service == this && entry.generation == generation && HoldsGroup(entry, group)) {
        // A remembered group is registered already.
        return level <= entry.threshold;
    }
    RegisterGroup(group);
    uint32_t length = 0;
    int32_t threshold = 0;
    // A group of 44 or more characters, or a reporter without a known bound, is judged afresh on
    // every call.
    if (!CacheableLength(group, &length) || !ComputeThreshold(group, &threshold)) {
        return level <= mLevel.load(std::memory_order_relaxed) && ProbeReporters(group, level);
    }
    entry.service = this;
    entry.generation = generation;
    entry.threshold = threshold;
    entry.length = length;
    // The terminator is copied too; at the longest length, 43, this fills the 44 bytes exactly.
    std::memcpy(entry.text, group, length + 1);
    return level <= threshold;
}

bool cKRLogService::EnterLog() {
    // A reporter of service A may log to service B, but if B's reporter then logs to A, that call
    // is refused because A is still on this thread's list. Each success must be paired with
    // LeaveLog on the same thread.
    for (size_t i = 0; i < tInsideLogCount; ++i) {
        if (tInsideLog[i] == this) return false;
    }
    if (tInsideLogCount == kMaxNesting) return false;
    tInsideLog[tInsideLogCount++] = this;
    return true;
}

void cKRLogService::LeaveLog() {
    // Entries leave in the reverse order of entering.
    if (tInsideLogCount > 0 && tInsideLog[tInsideLogCount - 1] == this) --tInsideLogCount;
}

void cKRLogService::Deliver(cKRLogRecord& record) {
    const int32_t elapsed = record.GetElapsed();
    ReporterWalk walk;
    // Held through every Write, so records from different threads reach the reporters one at a
    // time.
    cKRAutoLock hold(mReporterLock);
    walk.Take(mReporters);
    for (auto& reporter : walk) {
        try {
            if (!reporter->Accepts(&record)) continue;
            const int32_t previous = reporter->GetPreviousTime();
            // Counted per reporter, from the last record it accepted: after one at 1200 ms, a
            // record at 1450 ms shows 250. A previous time of 0 means none yet and gives 0.
            record.SetSincePrevious(previous == 0 ? 0 : elapsed - previous);
            reporter->SetPreviousTime(elapsed);
            reporter->Write(&record);
        } catch (...) {
            // A failing reporter loses this record only; the others are still served.
        }
    }
}

void cKRLogService::Log(const char* file, int32_t line, const char* group, int32_t level,
                        const char* format, va_list* args) {
    if (!IsServiceRunning() || !group || !format) return;
    if (!IsEnabledForLog(group, level)) return;
    const uint32_t thread = CurrentThreadId();
    // Calls made on the output thread, such as those of a reporter it is serving, are dropped.
    if (thread == mOutputThreadId.load(std::memory_order_acquire)) return;
    if (!EnterLog()) return;

    // Taken after the checks, so refused calls use up no numbers. It is also taken before the
    // reporter lock, so two threads may be written in the other order than their numbers.
    const int32_t number = mRecordCounter.fetch_add(1, std::memory_order_relaxed) + 1;

    char stackBuffer[kStackMessageSize];
    std::unique_ptr<char[]> heapBuffer;
    // Without arguments the format is the message itself, and % signs in it stay as they are.
    const char* message = format;
    if (args) {
        va_list copy;
        // Formatting uses up an argument list, and a long message needs a second pass, so each
        // pass works on a copy.
        va_copy(copy, *args);
        // The result leaves out the terminator: 1023 still fits the stack buffer, while 1024 takes
        // the heap path with 1025 bytes.
        const int needed = std::vsnprintf(stackBuffer, sizeof(stackBuffer), format, copy);
        va_end(copy);
        message = stackBuffer;
        if (needed < 0) {
            // A failed expansion is still logged, with an empty message.
            stackBuffer[0] = 0;
        } else if (static_cast<size_t>(needed) >= sizeof(stackBuffer)) {
            // Longer messages go to the heap, cut at 65,535 bytes.
            const size_t size = std::min(static_cast<size_t>(needed) + 1, kMaxMessageSize);
            heapBuffer.reset(new char[size]);
            va_copy(copy, *args);
            std::vsnprintf(heapBuffer.get(), size, format, copy);
            va_end(copy);
            message = heapBuffer.get();
        }
    }

    // The record only points at the group, file and message texts, and the message may lie in this
    // call's buffers, so a reporter that needs them after Write must copy them.
    cKRLogRecord record;
    record.SetLevel(level);
    record.SetGroup(group);
    record.SetMessage(message);
    record.SetRecordNumber(number);
    record.SetCPUMeter(&mCPUTimer);
    record.SetElapsed(mClock->GetElapsed());
    record.SetCode(0);
    record.SetFrame(mFrame.load(std::memory_order_relaxed));
    record.SetFile(file);
    record.SetLine(line);
    Deliver(record);
    LeaveLog();
    // The title bar follows at once when the main thread logs.
    if (thread == mMainThreadId) UpdateReporters();
}

// ---------------------------------------------------------------------------------------
// Asynchronous output

void cKRLogService::StartOutput() {
    // Set before the thread starts, because RunOutput tests it first and would end at once if it
    // were false.
    mRunning.store(true);
    AddRef();  // the thread's reference, dropped by StopOutput
    mThread.SetName(kOutputThreadName);
    mOutputStarted = mThread.Start(&cKRLogService::OutputThreadMain, this);
    if (!mOutputStarted) {
        // A failed start takes back both the flag and the reference. Log still works then, since
        // it delivers on the calling thread.
        mRunning.store(false);
        Unref();
    }
}

void cKRLogService::StopOutput() {
    // Lets Shutdown and the destructor both call this; the second call does nothing, so the
    // thread's reference is dropped only once.
    if (!mOutputStarted) return;
    mOutputStarted = false;
    // Cleared before the wake-up. In the other order the thread could wake, still see true and go
    // back to waiting, and the wait below would not end.
    mRunning.store(false);
    mWake.Set();
    mThread.WaitForExit(kBQWaitForever);
    UpdateReporters();
    // Unref, not Release: Shutdown runs while the framework still holds the service, and
    // the destructor ends here too.
    Unref();
}

uint32_t cKRLogService::OutputThreadMain(void* service) {
    static_cast<cKRLogService*>(service)->RunOutput();
    return 0;
}

void cKRLogService::RunOutput() {
    // Published before any record is served, so that Log can recognise this thread from the first
    // one on.
    mOutputThreadId.store(CurrentThreadId(), std::memory_order_release);
    bool leftOver = false;
    while (mRunning.load() || leftOver) {
        if (mWake.Wait(kBQWaitForever) != kBQWaitSignaled) continue;
        // Held while the records are served, and serving takes the reporter lock, then the pool
        // lock. Code that holds either of those must not wait for the queue lock.
        cKRAutoLock hold(mQueueLock);
        // The count is fixed at the start, so a pass serves at most the records queued when it
        // began; the rest count as left over and keep the loop going even after a stop.
        for (size_t count = mQueue.size(); count > 0 && !mQueue.empty(); --count) {
            cKRAutoRef<cKRLogRecord> record = std::move(mQueue.front());
            mQueue.pop_front();
            ServeQueuedRecord(std::move(record));
        }
        leftOver = !mQueue.empty();
        if (!leftOver) mWake.Reset();
    }
}

void cKRLogService::ServeQueuedRecord(cKRAutoRef<cKRLogRecord> record) {
    {
        ReporterWalk walk;
        cKRAutoLock hold(mReporterLock);
        walk.Take(mReporters);
        for (auto& reporter : walk) {
            // Unlike Deliver, this path skips synch reporters and leaves the previous times
            // untouched.
            if (reporter->IsSynch()) continue;
            try {
                if (reporter->Accepts(record.Get())) reporter->Write(record.Get());
            } catch (...) {
            }
        }
    }
    // Only now, with the reporters done, does the record go into the pool.
    cKRAutoLock hold(mPoolLock);
    mPool.push_back(std::move(record));
}

// ---------------------------------------------------------------------------------------
// Configuration dump and time-stamped names

void cKRLogService::WriteConfig(cIKROStream* stream) {
    if (!stream) return;
    {
        cKRAutoLock hold(mGroupLock);
        stream->WriteCString("\n# Group Names --------------\n\n");
        for (const std::string& group : mGroupOrder) {
            stream->WriteCString("# ");
            stream->WriteCString(group.c_str());
            stream->WriteCString("\n");
        }
        stream->WriteCString("\n# Presets --------------\n\n");
        for (const auto& [name, format] : mPresets->Entries()) {
            // Line breaks and tabs are written as escapes to keep each preset on one line: the
            // format of MessageOnly appears as "%M\n" with a visible backslash.
            std::string quoted = "\"";
            for (char c : format) {
                if (c == '\n') quoted += "\\n";
                else if (c == '\t') quoted += "\\t";
                else quoted += c;
            }
            quoted += "\"";
            stream->WriteCString("logPreset ");
            stream->WriteCString(name.c_str());
            stream->WriteCString(" ");
            stream->WriteCString(quoted.c_str());
            stream->WriteCString("\n");
        }
    }
    // Walked on copies of the lists: the formatters and filters guard themselves.
    std::vector<tFormatterRef> formatters;
    std::vector<tFilterRef> filters;
    {
        cKRAutoLock hold(mReporterLock);
        formatters = mFormatters;
        filters = mFilters;
    }
    stream->WriteCString("\n# Formatters --------------\n\n");
    for (auto& formatter : formatters) formatter->WriteConfig(stream);
    stream->WriteCString("\n# Filters --------------\n\n");
    for (auto& filter : filters) filter->WriteConfig(stream);
    stream->WriteCString("\n# Reporters --------------\n\n");
    // The stream may itself log (a log stream), and with it a reporter may change the list.
    ReporterWalk walk;
    cKRAutoLock hold(mReporterLock);
    walk.Take(mReporters);
    for (auto& reporter : walk) reporter->WriteConfig(stream);
}

void cKRLogService::MakeTimestampedFileName(cIKRString& name) {
    // The stamp is the clock's start, not the present moment, so names made during one run carry
    // the same one.
    cKRLogClock copy(*mClock);
    std::string date = copy.DateText(copy.GetStartMilliseconds());
    std::string time = copy.TimeText(copy.GetStartMilliseconds());
    // A slash would split the name into directories, and Windows does not allow a colon in file
    // names.
    std::replace(date.begin(), date.end(), '/', '.');
    std::replace(time.begin(), time.end(), ':', '.');

    const std::string text(name.Data(), name.Length());
    // Only the last dot counts: "a.b.log" gives the stem "a.b" and the extension "log", and the
    // stamp goes between them.
    const size_t dot = text.rfind('.');
    const std::string stem = dot == std::string::npos ? text : text.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : text.substr(dot + 1);
    const std::string result = stem + " " + date + " " + time + "." + extension;
    name.AssignChars(result.data(), static_cast<uint32_t>(result.size()));
}

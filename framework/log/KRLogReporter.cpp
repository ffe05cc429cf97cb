/*
 * Holds the state and rules that reporters share: whether a record is wanted, when to flush and
 * how settings are dumped. Setters that can change the acceptance answer also advance the
 * configuration generation, which makes the service's remembered thresholds stale.
 */
#include "framework/log/KRLogReporter.h"

#include "framework/files/KRStream.h"
#include "framework/log/KRLog.h"

#include <climits>

bool cKRLogReporter::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRLogReporter::kIID || iid == cIKRUnknown::kIID)
        return KRAnswerInterface<cIKRLogReporter>(this, out);
    return false;
}

bool cKRLogReporter::Accepts(const cIKRLogRecord* record) {
    if (!IsEnabled() || !mFormatter) return false;
    return !mFilter || mFilter->Accepts(record);
}

// Gives for a whole group what Accepts decides for one record, so the two must change together.
bool cKRLogReporter::AcceptBound(const char* group, int32_t* bound) {
    if (!IsEnabled() || !mFormatter) {
        *bound = INT32_MIN;
        return true;
    }
    if (!mFilter) {
        *bound = INT32_MAX;
        return true;
    }
    // Another kind of filter may judge by more than the level, so no bound is given and the
    // service has to probe.
    auto* filter = dynamic_cast<cKRLogFilter*>(mFilter.Get());
    if (!filter) return false;
    *bound = filter->AcceptBound(group);
    return true;
}

void cKRLogReporter::SetFormatter(cIKRLogFormatter* formatter) {
    // Set before the generation advances; otherwise an answer from the old formatter could be
    // remembered as current.
    mFormatter = formatter;
    KRLogConfigChanged();
}

void cKRLogReporter::SetFilter(cIKRLogFilter* filter) {
    mFilter = filter;
    KRLogConfigChanged();
}

void cKRLogReporter::SetEnabled(bool enabled) {
    mEnabled.store(enabled, std::memory_order_relaxed);
    KRLogConfigChanged();
}

bool cKRLogReporter::ShouldFlush() {
    const int32_t interval = mFlushInterval < 1 ? 1 : mFlushInterval;
    // With interval 3 the counts before each write run 0, 1, 2, 3, so the first and fourth writes
    // flush.
    const int32_t before = mWriteCount.fetch_add(1, std::memory_order_relaxed);
    // Unsigned, so that the count wrapping after 2^31 writes never yields a negative modulo.
    return static_cast<uint32_t>(before) % static_cast<uint32_t>(interval) == 0;
}

int32_t cKRLogReporter::GetGroupLevel(const char* group) {
    cKRAutoRef<cIKRLogGroupFilter> groups;
    // A filter without group levels answers 0, just like no filter.
    if (!mFilter || !KRQueryInterface(mFilter.Get(), groups.Receive()) || !groups) return 0;
    return groups->GetGroupLevel(group);
}

void cKRLogReporter::WriteConfig(cIKROStream* stream) {
    if (!stream) return;
    stream->WriteCString("logReporterProp ");
    stream->WriteString(mName);
    stream->WriteCString(" -formatter ");
    stream->WriteCString(mFormatter ? mFormatter->GetName() : "\"\"");
    stream->WriteCString(" -filter ");
    stream->WriteCString(mFilter ? mFilter->GetName() : "\"\"");
    stream->WriteCString(" -flush ");
    stream->WriteCString(std::to_string(mFlushInterval).c_str());
    stream->WriteCString(" -synch ");
    stream->WriteCString(mSynch ? "true" : "false");
    stream->WriteCString(" -enabled ");
    stream->WriteCString(IsEnabled() ? "true" : "false");
    stream->WriteCString("\n");
}

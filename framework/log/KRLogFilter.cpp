/*
 * Keeps a level per group and tests records against it. Accepts answers for one record and
 * AcceptBound gives the same rule as a single number, both reading the levels under mLock.
 * SetGroupLevel changes them and then advances the configuration number so that cached answers are
 * dropped. WriteConfig writes the state out as commands, in the order the groups were first set.
 */
#include "framework/log/KRLogFilter.h"
#include "platform/AsciiCase.h"

#include "framework/files/KRStream.h"
#include "framework/log/KRLog.h"
#include "framework/log/KRLogRecord.h"
#include "framework/threads/KRAutoLock.h"

#include <algorithm>

namespace {

bool IsGroupWord(const char* group, const char* word) {
    return group && platform::EqualsNoCase(group, word);
}

void WriteLevelLine(cIKROStream* stream, const cKRString& name, const char* group, int32_t level) {
    stream->WriteCString("logFilterLevel ");
    stream->WriteString(name);
    stream->WriteCString(" ");
    stream->WriteCString(group);
    stream->WriteCString(" ");
    stream->WriteCString(KRLogLevelName(level));
    stream->WriteCString("\n");
}

}  // namespace

cKRLogFilter::cKRLogFilter(const char* name) : mName(name) {}

bool cKRLogFilter::QueryInterface(uint32_t iid, void** out) {
    // The interfaces form one inheritance chain, so the most derived one answers for all three
    // ids.
    if (iid == cIKRLogFilter::kIID || iid == cIKRLogGroupFilter::kIID || iid == cIKRUnknown::kIID)
        return KRAnswerInterface<cIKRLogGroupFilter>(this, out);
    return false;
}

// The caller must hold mLock. A null group counts as one without an entry.
int32_t cKRLogFilter::LevelOfGroupLocked(const char* group) const {
    if (!group) return mNoGroupLevel;
    auto found = mGroups.find(std::string_view(group));
    return found == mGroups.end() ? mNoGroupLevel : found->second;
}

bool cKRLogFilter::Accepts(const cIKRLogRecord* record) {
    if (!record) return false;
    cKRAutoLock hold(mLock);
    const int32_t level = record->GetLevel();
    // The ceiling is tested first and no group entry can lift it. With a ceiling of 5 and a group
    // level of 7, a record of level 6 is refused here.
    if (level > mAnyGroupLevel) return false;
    return LevelOfGroupLocked(record->GetGroup()) >= level;
}

int32_t cKRLogFilter::AcceptBound(const char* group) {
    cKRAutoLock hold(mLock);
    // A ceiling of 5 and a group level of 3 give 3: levels up to 3 pass and 4 does not.
    return std::min(mAnyGroupLevel, LevelOfGroupLocked(group));
}

int32_t cKRLogFilter::GetNoGroupLevel() {
    cKRAutoLock hold(mLock);
    return mNoGroupLevel;
}

int32_t cKRLogFilter::GetAnyGroupLevel() {
    cKRAutoLock hold(mLock);
    return mAnyGroupLevel;
}

void cKRLogFilter::SetGroupLevel(const char* group, int32_t level) {
    if (!group) return;
    {
        // The inner block releases the lock before the configuration number advances. The level is
        // stored first, so whoever sees the new number and asks again finds the new level.
        cKRAutoLock hold(mLock);
        if (IsGroupWord(group, kKRLogAnyGroup)) {
            mAnyGroupLevel = level;
        } else if (IsGroupWord(group, kKRLogNoGroup)) {
            mNoGroupLevel = level;
        } else {
            // A name enters mGroupOrder only when its table entry is new; setting it again
            // replaces the level and keeps its place in the dump.
            auto [entry, added] = mGroups.try_emplace(group, level);
            if (added) mGroupOrder.emplace_back(group);
            else entry->second = level;
        }
    }
    KRLogConfigChanged();
}

int32_t cKRLogFilter::GetGroupLevel(const char* group) {
    cKRAutoLock hold(mLock);
    return LevelOfGroupLocked(group);
}

void cKRLogFilter::SetName(const char* name) { mName = name ? name : ""; }

cIKRLogFilter* cKRLogFilter::Clone() {
    // The copy is not yet visible to other threads, so only this filter's lock is taken. Table and
    // order are copied together because WriteConfig needs them to match.
    auto* copy = new cKRLogFilter("");
    cKRAutoLock hold(mLock);
    copy->mNoGroupLevel = mNoGroupLevel;
    copy->mAnyGroupLevel = mAnyGroupLevel;
    copy->mGroups = mGroups;
    copy->mGroupOrder = mGroupOrder;
    return copy;
}

void cKRLogFilter::WriteConfig(cIKROStream* stream) {
    if (!stream) return;
    cKRAutoLock hold(mLock);
    stream->WriteCString("logFilter ");
    stream->WriteString(mName);
    stream->WriteCString("\n");
    WriteLevelLine(stream, mName, kKRLogAnyGroup, mAnyGroupLevel);
    WriteLevelLine(stream, mName, kKRLogNoGroup, mNoGroupLevel);
    for (const std::string& group : mGroupOrder) {
        // The lookup result is used unchecked: each name in mGroupOrder was added together with
        // its table entry, and entries are not removed.
        WriteLevelLine(stream, mName, group.c_str(), mGroups.find(group)->second);
    }
}

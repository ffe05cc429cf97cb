/*
 * Keeps the list of text and graph entries for the debug display and announces changes through the
 * message server. Adding and removing each go through one shared method, Add and Remove, which
 * change the list first and announce afterwards. Entries are identified by kind and by the address
 * of the caller's text or array. The values are read in place, so an array must outlive its entry.
 */
#include "windows/KRWinDebugDisplayData.h"

#include "framework/com/KRServiceLookups.h"
#include "framework/threads/KRMessageServer.h"

#include <algorithm>
#include <cmath>

namespace {

// A stored NaN would make every later comparison false and hide real changes, so it counts as 0.
float Defined(float value) {
    return std::isnan(value) ? 0.0f : value;
}

}  // namespace

// Copies the names, replacing earlier ones. Null leaves the entry without names, whatever the
// count says.
void cKRWinDebugDisplayEntry::SetNames(const cKRString* names, uint32_t count) {
    mNames.clear();
    if (!names) return;
    mNames.assign(names, names + count);
}

// The stored values move only when a change is reported, so slow drift adds up: with steps of half
// the threshold, two steps just reach it and the third passes it.
bool cKRWinDebugDisplayEntry::HasChanged() {
    bool changed = false;
    // The first call with a nonzero count lands here and reports a change without comparing.
    if (mPrevious.size() != mCount) {
        mPrevious.resize(mCount);
        changed = true;
    }
    for (uint32_t i = 0; i < mCount && !changed && mValues; ++i)
        changed = std::fabs(Defined(mValues[i]) - mPrevious[i]) > kChangeThreshold;
    // Stores all values, not just the one that differed, so the next comparison starts from one
    // consistent set.
    if (changed && mValues)
        for (uint32_t i = 0; i < mCount; ++i) mPrevious[i] = Defined(mValues[i]);
    return changed;
}

cKRWinDebugDisplayData::cKRWinDebugDisplayData() : cKRSystemService(kServiceID, kServicePriority) {}

cIKRUnknown* cKRWinDebugDisplayData::Create() {
    return static_cast<cIKRSystemService*>(new cKRWinDebugDisplayData);
}

cKRWinDebugDisplayData::~cKRWinDebugDisplayData() {
    Shutdown();
}

bool cKRWinDebugDisplayData::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinDebugDisplayData::kIID) return KRAnswerInterface<cIKRWinDebugDisplayData>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cKRWinDebugDisplayData::TakeServer() {
    // Asked again on each use until a server is found, so the service may start before it.
    if (!mServer) mServer = KRGetMessageServer();
    return bool(mServer);
}

bool cKRWinDebugDisplayData::Init() {
    TakeServer();
    return true;
}

bool cKRWinDebugDisplayData::Shutdown() {
    mServer.Reset();
    for (cKRWinDebugDisplayEntry* entry : std::exchange(mEntries, {})) entry->Release();
    return true;
}

cKRWinDebugDisplayEntry* cKRWinDebugDisplayData::GetEntry(uint32_t index) {
    return index < mEntries.size() ? mEntries[index] : nullptr;
}

void cKRWinDebugDisplayData::Announce(uint32_t kind, bool post) {
    // Without a server the announcement is lost, but the change to the list stands.
    if (!TakeServer()) return;
    cKRMessage record{kind, 0, 0, 0};
    if (post)
        mServer->PostMessage(&record, false);
    else
        mServer->SendMessage(&record);
}

bool cKRWinDebugDisplayData::Show() {
    mShown = true;
    Announce(kMessageShow, true);
    return true;
}

bool cKRWinDebugDisplayData::Hide() {
    mShown = false;
    Announce(kMessageHide, true);
    return true;
}

bool cKRWinDebugDisplayData::Add(cKRWinDebugDisplayEntry* entry, const cKRString* names, uint32_t nameCount) {
    // This is the list's own reference; Remove or Shutdown releases it.
    entry->AddRef();
    entry->SetNames(names, nameCount);
    mEntries.push_back(entry);
    Announce(kMessageEntriesChanged, true);
    return true;
}

// Removes the first match only, so an array added twice needs two removals. No match returns false
// and announces nothing.
bool cKRWinDebugDisplayData::Remove(uint8_t kind, const void* key) {
    auto it = std::find_if(mEntries.begin(), mEntries.end(), [&](cKRWinDebugDisplayEntry* entry) {
        if (entry->GetKind() != kind) return false;
        return kind == cKRWinDebugDisplayEntry::kKindText ? entry->GetText() == key : entry->GetValues() == key;
    });
    if (it == mEntries.end()) return false;
    cKRWinDebugDisplayEntry* entry = *it;
    mEntries.erase(it);
    entry->Release();
    // Sent, where Add posts, so listeners can drop the entry's window before the caller goes on to
    // free its text or array.
    Announce(kMessageEntriesChanged, false);
    return true;
}

bool cKRWinDebugDisplayData::AddTextEntry(cIKRString* text) {
    return Add(new cKRWinDebugDisplayEntry(cKRWinDebugDisplayEntry::kKindText, text, nullptr, 0), nullptr, 0);
}

bool cKRWinDebugDisplayData::RemoveTextEntry(cIKRString* text) {
    // Matches the string object, not its characters: an equal text in another object is not found.
    return Remove(cKRWinDebugDisplayEntry::kKindText, text);
}

bool cKRWinDebugDisplayData::AddNamedGraph(const float* values, uint32_t count, const cKRString* names,
                                           uint32_t nameCount) {
    return Add(new cKRWinDebugDisplayEntry(cKRWinDebugDisplayEntry::kKindGraph, nullptr, values, count), names,
               nameCount);
}

bool cKRWinDebugDisplayData::AddGraph(const float* values, uint32_t count) {
    return AddNamedGraph(values, count, nullptr, 0);
}

bool cKRWinDebugDisplayData::RemoveGraph(const float* values) {
    return Remove(cKRWinDebugDisplayEntry::kKindGraph, values);
}

bool cKRWinDebugDisplayData::AddNamedGraph2(const float* values, uint32_t count, const cKRString* names,
                                            uint32_t nameCount) {
    return Add(new cKRWinDebugDisplayEntry(cKRWinDebugDisplayEntry::kKindGraph2, nullptr, values, count), names,
               nameCount);
}

bool cKRWinDebugDisplayData::AddGraph2(const float* values, uint32_t count) {
    return AddNamedGraph2(values, count, nullptr, 0);
}

bool cKRWinDebugDisplayData::RemoveGraph2(const float* values) {
    // The kind must match too: an array added by both AddGraph and AddGraph2 keeps its other
    // entry.
    return Remove(cKRWinDebugDisplayEntry::kKindGraph2, values);
}

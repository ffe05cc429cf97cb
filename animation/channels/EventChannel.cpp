/*
 * Keeps event keys in time order and searches them by time, event id or parameter. Loading passes
 * the stored keys through AddEventKey, so the order is rebuilt whatever order the record has. The
 * time searches rely on that order and return the key count when nothing is found, while the id
 * and parameter searches share FindKeyWhere and return -1. Calling SetTime on a key already held
 * does not move it, so a key whose time changes has to be removed and added again.
 */
#include "animation/channels/EventChannel.h"

#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

// The decimal integer at the start of a text; 0 when there is none, clamped to int32.
int64_t ParseDecimal(const char* text) {
    // Text such as "12abc" gives 12, and 99999999999 gives INT32_MAX.
    const long long value = std::strtoll(text, nullptr, 10);
    return std::clamp<long long>(value, INT32_MIN, INT32_MAX);
}

bool SameTextNoCase(const char* a, const char* b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    // The loop stops at the shorter text's end, so "Idle" equals "idle" but not "idle2".
    return *a == *b;
}

}  // namespace

cIKRUnknown* cEventChannel::Create() { return static_cast<cIEventChannel*>(new cEventChannel); }

bool cEventChannel::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIEventKeyList::kIID ||
        iid == cIEventChannel::kIID)
        return KRAnswerInterface<cIEventChannel>(this, out);
    // The persist interface is a separate base, so it needs its own pointer rather than the
    // channel one.
    if (iid == cIKRPersistObject::kIID) return KRAnswerInterface<cIKRPersistObject>(this, out);
    return false;
}

bool cEventChannel::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header)) return false;
    // Keys already in the channel stay and are merged with those read.
    return mStore.Read(serializer, [this](cIEventKey* key) { AddEventKey(key); });
}

void cEventChannel::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cEventChannel::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    return serializer->WriteClassHeader(header) && mStore.Write(serializer);
}

void cEventChannel::AddEventKey(cIEventKey* key) {
    if (!key) return;
    const uint32_t count = mStore.Count();
    const float time = key->GetTime();
    // A key no earlier than the last one is appended without a search. Equal times keep the order
    // of adding: with keys at 0, 100, 100 and 200, another key at 100 goes to index 3.
    if (count == 0 || !(mStore.Get(count - 1)->GetTime() > time)) return AppendEventKey(key);
    uint32_t index = 0;
    while (index < count && !(mStore.Get(index)->GetTime() > time)) ++index;
    InsertEventKeyAt(key, index);
}

int32_t cEventChannel::FindFirstKeyAfter(float time, uint32_t start) {
    const uint32_t count = mStore.Count();
    if (count == 0) return 0;
    // The last key has the latest time, so this settles a miss without a scan. With keys at 0,
    // 100, 100 and 200, time 100 from start 0 gives 3.
    if (mStore.Get(count - 1)->GetTime() <= time) return int32_t(count);
    for (uint32_t i = start; i < count; ++i)
        if (mStore.Get(i)->GetTime() > time) return int32_t(i);
    return int32_t(count);
}

int32_t cEventChannel::FindFirstKeyAtOrAfter(float time, uint32_t start) {
    const uint32_t count = mStore.Count();
    if (count == 0) return 0;
    // Here a key at exactly the given time counts: the same four keys and time 100 give 1.
    if (mStore.Get(count - 1)->GetTime() < time) return int32_t(count);
    for (uint32_t i = start; i < count; ++i)
        if (mStore.Get(i)->GetTime() >= time) return int32_t(i);
    return int32_t(count);
}

int32_t cEventChannel::FindKeyWhere(uint32_t start, bool backward, const std::function<bool(cIEventKey*)>& match) {
    const uint32_t count = mStore.Count();
    // Without this return, count - 1 would wrap around below.
    if (count == 0) return -1;
    if (backward) {
        // The signed 64-bit index can pass below 0 to end the loop.
        for (int64_t i = std::min(start, count - 1); i >= 0; --i)
            if (match(mStore.Get(uint32_t(i)))) return int32_t(i);
        return -1;
    }
    for (uint32_t i = start; i < count; ++i)
        if (match(mStore.Get(i))) return int32_t(i);
    return -1;
}

int32_t cEventChannel::FindKeyById(int32_t id, uint32_t start, bool backward) {
    return FindKeyWhere(start, backward, [id](cIEventKey* key) { return key->GetEventId() == id; });
}

int32_t cEventChannel::FindKeyByParameter(int32_t id, const char* key, const char* text, uint32_t start,
                                          bool backward) {
    return FindKeyWhere(start, backward, [&](cIEventKey* event) {
        // The id is tested first, so parameter text is extracted only from keys with that id.
        if (event->GetEventId() != id) return false;
        cKRString value;
        event->GetParameterValue(key, value);
        return SameTextNoCase(value.CStr(), text ? text : "");
    });
}

int32_t cEventChannel::FindKeyByIntParameter(int32_t id, const char* key, int32_t value, uint32_t start,
                                             bool backward) {
    return FindKeyWhere(start, backward, [&](cIEventKey* event) {
        if (event->GetEventId() != id) return false;
        cKRString text;
        event->GetParameterValue(key, text);
        // A value with no leading number parses as 0 and so matches a search for 0.
        return ParseDecimal(text.CStr()) == value;
    });
}

/*
 * Searches the event keys of a packed animation by time, id or parameter, fetching keys by index
 * from the shared views. Time searches answer the key count when nothing is found, so the result
 * can serve as an end position, while the other searches answer -1. Id and parameter searches
 * share FindKeyWhere, which walks in either direction and leaves the test to a callback.
 */
#include "animation/packed/EventChannelConstProxy.h"

#include "animation/packed/AnimBlobViews.h"
#include "framework/text/KRString.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// The decimal integer at the start of a text; 0 when there is none, clamped to int32.
int64_t EventChannelParseDecimal(const char* text) {
    // Text after the digits is ignored, so "12abc" gives 12. The clamp turns 9999999999 into
    // 2147483647.
    const long long value = std::strtoll(text, nullptr, 10);
    return std::clamp<long long>(value, INT32_MIN, INT32_MAX);
}

}  // namespace

bool cEventChannelConstProxy::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIEventKeyList::kIID ||
        iid == cIEventChannel::kIID)
        return KRAnswerInterface<cIEventChannel>(this, out);
    return false;
}

void cEventChannelConstProxy::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// Unlike a target view, this answers the owner itself and does not ask it for its identity.
cIKRPersistObject* cEventChannelConstProxy::GetIdentity() { return ViewOwner(); }

cIEventKey* cEventChannelConstProxy::GetEventKey(uint32_t index) { return Views().EventKey(index); }

// The key at start is tested too. Keys are matched by address, so a copy made by CloneKey is not
// found.
int32_t cEventChannelConstProxy::FindEventKey(cIEventKey* key, uint32_t start) {
    for (uint32_t i = start; i < GetEventKeyCount(); ++i)
        if (GetEventKey(i) == key) return int32_t(i);
    return -1;
}

uint32_t cEventChannelConstProxy::GetEventKeyCount() { return Views().EventKeyCount(); }

int32_t cEventChannelConstProxy::FindFirstKeyAfter(float time, uint32_t start) {
    const uint32_t count = GetEventKeyCount();
    if (count == 0) return 0;
    // Relies on the keys being in time order: if the last one is not later than time, none is, and
    // the scan is skipped.
    if (GetEventKey(count - 1)->GetTime() <= time) return int32_t(count);
    // With key times 0, 100, 100, 200 and start 0, a time of 100 gives 3 here and 1 in
    // FindFirstKeyAtOrAfter.
    for (uint32_t i = start; i < count; ++i)
        if (GetEventKey(i)->GetTime() > time) return int32_t(i);
    return int32_t(count);
}

int32_t cEventChannelConstProxy::FindFirstKeyAtOrAfter(float time, uint32_t start) {
    const uint32_t count = GetEventKeyCount();
    if (count == 0) return 0;
    // Strictly less, because a last key exactly at time is still a match.
    if (GetEventKey(count - 1)->GetTime() < time) return int32_t(count);
    for (uint32_t i = start; i < count; ++i)
        if (GetEventKey(i)->GetTime() >= time) return int32_t(i);
    return int32_t(count);
}

int32_t cEventChannelConstProxy::FindKeyWhere(uint32_t start, bool backward,
                                              const std::function<bool(cIEventKey*)>& match) {
    const uint32_t count = GetEventKeyCount();
    if (count == 0) return -1;
    if (backward) {
        // A start past the end begins at the last key. The counter is signed and 64 bits wide so
        // that it can step below 0 and end the loop.
        for (int64_t i = std::min(start, count - 1); i >= 0; --i)
            if (match(GetEventKey(uint32_t(i)))) return int32_t(i);
        return -1;
    }
    // In this direction start is not clamped: one past the end finds nothing.
    for (uint32_t i = start; i < count; ++i)
        if (match(GetEventKey(i))) return int32_t(i);
    return -1;
}

int32_t cEventChannelConstProxy::FindKeyById(int32_t id, uint32_t start, bool backward) {
    return FindKeyWhere(start, backward, [id](cIEventKey* key) { return key->GetEventId() == id; });
}

int32_t cEventChannelConstProxy::FindKeyByParameter(int32_t id, const char* key, const char* text, uint32_t start,
                                                    bool backward) {
    return FindKeyWhere(start, backward, [&](cIEventKey* event) {
        // The id is tested first, so the parameter is looked up only in events that have it.
        if (event->GetEventId() != id) return false;
        cKRString value;
        event->GetParameterValue(key, value);
        // A null text is compared as an empty one, since SamePackedNameNoCase would match nothing
        // against null.
        return SamePackedNameNoCase(value.CStr(), text ? text : "");
    });
}

int32_t cEventChannelConstProxy::FindKeyByIntParameter(int32_t id, const char* key, int32_t value, uint32_t start,
                                                       bool backward) {
    return FindKeyWhere(start, backward, [&](cIEventKey* event) {
        if (event->GetEventId() != id) return false;
        cKRString text;
        event->GetParameterValue(key, text);
        // A value with no leading number parses as 0, so it matches a search for 0.
        return EventChannelParseDecimal(text.CStr()) == value;
    });
}

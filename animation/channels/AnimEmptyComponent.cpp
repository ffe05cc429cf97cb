/*
 * Walks an event key list from a start index and reports the last event id it read, as a component
 * reached by interface id.
 */
#include "animation/channels/AnimEmptyComponent.h"

#include "animation/channels/IEventKey.h"
#include "animation/channels/IEventKeyList.h"

cIKRUnknown* cAnimEmptyComponent::Create() { return static_cast<cIAnimEmptyComponent*>(new cAnimEmptyComponent); }

bool cAnimEmptyComponent::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIAnimEmptyComponent::kIID)
        return KRAnswerInterface<cIAnimEmptyComponent>(this, out);
    return false;
}

int32_t cAnimEmptyComponent::ReadEventIds(void*, void*, void*, void*, void*, void*, cIEventKeyList* keys,
                                          uint32_t start, void*) {
    const uint32_t count = keys ? keys->GetEventKeyCount() : 0;
    // A null list counts as empty and returns 0 here; with three keys, a start of 5 returns 3.
    if (start >= count) return int32_t(count);
    int32_t last = 0;
    for (uint32_t i = start; i < count; ++i) last = keys->GetEventKey(i)->GetEventId();
    return last;
}

#pragma once
#include "framework/com/KRAutoRef.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The choreography queue's counted lists: look-ups by index and by item, and the check
// that refuses an index past the count (logged with the operation's name).

template <class tItem>
int32_t ChoreoQueueIndexOf(const std::vector<cKRAutoRef<tItem>>& list, const tItem* item) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Get() == item) return int32_t(i);
    return -1;
}

template <class tItem>
tItem* ChoreoQueueAt(const std::vector<cKRAutoRef<tItem>>& list, uint32_t index) {
    return index < list.size() ? list[index].Get() : nullptr;
}

// True (and logged) when the index is past the count: the call then changes nothing.
bool ChoreoQueueRefused(const char* operation, uint32_t index, size_t count);

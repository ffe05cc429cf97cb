/*
 * Tests a list index against the count before the caller touches the list; on an empty list even
 * index 0 is refused.
 */
#include "animation/choreo/ChoreoQueueLists.h"

#include "animation/common/AnimLog.h"
#include "framework/log/BQDebugMessage.h"

bool ChoreoQueueRefused(const char* operation, uint32_t index, size_t count) {
    if (index < count) return false;
    cBQDebugMessage(kAnimMessageLevel, __FILE__, __LINE__)
        .Log(kAnimLogGroup, kAnimLogLevelError, "choreography queue: %s index %u is past the count %zu\n", operation,
             index, count);
    return true;
}

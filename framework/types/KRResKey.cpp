/*
 * Formats resource keys as text; the string form fills a local buffer through the buffer form,
 * which cuts text that does not fit.
 */
#include "framework/types/KRResKey.h"

#include <cstdio>

char* KRResKeyToText(const cKRResKey& key, char* buffer, size_t bufferSize) {
    if (!buffer || bufferSize == 0) return buffer;
    // The trailing 'u' after each value is part of the message format.
    if (key.mHighInstance == 0) {
        std::snprintf(buffer, bufferSize, "group ID = %xu, instance ID = %xu, type = %xu",
                      unsigned(key.mGroup), unsigned(key.mInstance), unsigned(key.mType));
    } else {
        // Padding the low word keeps its digits in place: high 1 with low 2a gives 10000002a, not
        // 12a.
        std::snprintf(buffer, bufferSize, "group ID = %xu, instance ID = %x%08xu, type = %xu",
                      unsigned(key.mGroup), unsigned(key.mHighInstance), unsigned(key.mInstance),
                      unsigned(key.mType));
    }
    return buffer;
}

std::string KRResKeyText(const cKRResKey& key) {
    char buffer[kKRResKeyTextMax];
    return KRResKeyToText(key, buffer, sizeof buffer);
}

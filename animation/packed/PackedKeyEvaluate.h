#pragma once
#include <cstdint>

// A packed channel component's value at a time, for key arrays of any packed format: no keys
// give 0; before the first key its value and past the last key the last one's (both answer
// false, the time lies outside the keys); inside, the value the format's segment gives (true).
// findKey(hint) is the format's search from a hint; segment(k) the value between keys k and
// k + 1. The hint comes back as the key used.
template <typename tKeys, typename tFindKey, typename tSegment>
bool EvaluatePackedKeys(const tKeys& keys, int32_t* hint, float* value, tFindKey findKey, tSegment segment) {
    const uint32_t count = keys.Count();
    if (count == 0) {
        if (value) *value = 0.0f;
        return false;
    }
    const int32_t k = findKey(hint ? *hint : 0);
    float result = 0.0f;
    int32_t found = k;
    bool inside = false;
    if (k < 0) {
        result = keys.Value(0);
        found = 0;
    } else if (uint32_t(k) >= count - 1) {
        result = keys.Value(count - 1);
        found = int32_t(count - 1);
    } else {
        result = segment(uint32_t(k));
        inside = true;
    }
    if (hint) *hint = found;
    if (value) *value = result;
    return inside;
}

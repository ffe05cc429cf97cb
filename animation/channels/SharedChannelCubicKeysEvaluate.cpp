// The searches and the Hermite evaluation of the cubic-key shared channel.
#include "animation/channels/SharedChannelCubicKeys.h"

#include <algorithm>

// Gives the last key at or before time, or -1 when time lies before the first key or there are no
// keys. The walk starts at the hint, which is clamped and affects only the cost, not the result,
// while the keys are sorted. Of several keys at one time the last is returned: with keys at 0,
// 100, 100, 200, time 100 gives 2.
int32_t cSharedChannelCubicKeys::FindKey(float time, int32_t hint, uint32_t c) {
    const std::vector<sKey>* keys = Keys(c);
    if (!keys || keys->empty()) return -1;
    const int32_t count = int32_t(keys->size());
    int32_t k = std::clamp(hint, 0, count - 1);
    if (time >= (*keys)[k].time) {
        while (k + 1 < count && (*keys)[k + 1].time <= time) ++k;
        return k;
    }
    while (k > 0 && (*keys)[k].time > time) --k;
    return (*keys)[k].time > time ? -1 : k;
}

// Looks up both times, starting the second search where the first ended. Either index can be -1
// even when the result is true, since the result says only that the component has keys.
bool cSharedChannelCubicKeys::FindKeyRange(float time0, float time1, int32_t hint, uint32_t c, int32_t* first,
                                           int32_t* last) {
    int32_t low = FindKey(time0, hint, c);
    int32_t high = GetKeyCount(c) == 0 ? -1 : FindKey(time1, std::max(low, 0), c);
    if (first) *first = low;
    if (last) *last = high;
    return GetKeyCount(c) > 0;
}

// Evaluates the segment from key k to key k + 1, which must exist. Tangents and the derivative are
// value change per whole segment, not per unit of time. Values 0 and 10 with both tangents 10 give
// a straight line: 5 at the middle, derivative 10.
float cSharedChannelCubicKeys::HermiteValue(const std::vector<sKey>& keys, uint32_t k, float time,
                                            float* derivative) {
    const sKey& a = keys[k];
    const sKey& b = keys[k + 1];
    const float span = b.time - a.time;
    // Two keys at the same time have no span to divide by; u stays 0 and the earlier key's value
    // results.
    const float u = a.time < b.time ? (time - a.time) / span : 0.0f;
    const float p0 = a.value, m0 = a.out, p1 = b.value, m1 = b.in;
    if (derivative) {
        const float linear = 6.0f * p1 - 6.0f * p0 - 4.0f * m0 - 2.0f * m1;
        const float square = 6.0f * p0 - 6.0f * p1 + 3.0f * m0 + 3.0f * m1;
        *derivative = m0 + u * linear + u * u * square;
    }
    const float c2 = 3.0f * p1 - 3.0f * p0 - 2.0f * m0 - m1;
    const float c3 = 2.0f * p0 - 2.0f * p1 + m0 + m1;
    return p0 + u * (m0 + u * (c2 + u * c3));
}

// Returns true only from the first key up to, but not including, the last. Outside that the
// nearest end key's value is held, and the slope is that key's own tangent. A single key therefore
// always gives false.
bool cSharedChannelCubicKeys::EvaluateWithDerivative(float time, int32_t* hint, uint32_t c, float* value,
                                                     float* derivative) {
    const std::vector<sKey>* keys = Keys(c);
    float result = 0.0f, slope = 0.0f;
    bool inside = false;
    // A component without keys has nothing to read: 0.
    if (keys && !keys->empty()) {
        const int32_t count = int32_t(keys->size());
        const int32_t k = FindKey(time, hint ? *hint : 0, c);
        int32_t found = 0;
        if (k < 0) {
            result = keys->front().value;
            slope = keys->front().out;
        } else if (k < count - 1) {
            result = HermiteValue(*keys, uint32_t(k), time, &slope);
            found = k;
            inside = true;
        } else {
            result = keys->back().value;
            slope = keys->back().in;
            found = count - 1;
        }
        // Stored as a valid index, never -1, so the next call can start its search there.
        if (hint) *hint = found;
    }
    if (value) *value = result;
    if (derivative) *derivative = slope;
    return inside;
}

bool cSharedChannelCubicKeys::Evaluate(float time, int32_t* hint, uint32_t c, float* value) {
    return EvaluateWithDerivative(time, hint, c, value, nullptr);
}

// Evaluates two times, timeA not after timeB, without letting a step come between them. With keys
// at 0, 100, 100, 200 and times 90 and 110, a reference of 95 moves timeB to 100 and reads key 1,
// before the step; a reference of 105 moves timeA to 100 and reads key 2, after it.
void cSharedChannelCubicKeys::EvaluatePair(float timeA, float timeB, float timeRef, int32_t* hint, uint32_t c,
                                           float* valueA, float* valueB) {
    const std::vector<sKey>* keys = Keys(c);
    float a = 0.0f, b = 0.0f;
    if (keys && !keys->empty()) {
        const int32_t count = int32_t(keys->size());
        int32_t first = -1, last = -1;
        FindKeyRange(timeA, timeB, hint ? *hint : 0, c, &first, &last);
        if (hint) *hint = std::max(first, 0);
        // Both times lie at or past the last key here, and in the next branch both lie before the
        // first, so one held value serves for both.
        if (first >= count - 1) {
            a = b = keys->back().value;
        } else if (last < 0) {
            a = b = keys->front().value;
        } else {
            first = std::max(first, 0);
            for (int32_t p = first; p < last; ++p) {
                const float step = (*keys)[p].time;
                if ((*keys)[p + 1].time != step) continue;
                // A step: stay on the side of it that the reference time is on.
                if (step > timeRef) {
                    timeB = step;
                    last = p;
                    // Later steps lie beyond the new timeB and no longer matter.
                    break;
                }
                timeA = step;
                first = p + 1;
            }
            // A time at or before its key takes the key's value directly. This covers a timeA
            // before the first key and a time just moved onto a step; the last key has no segment
            // to evaluate.
            const bool segmentA = timeA > (*keys)[first].time && first < count - 1;
            a = segmentA ? HermiteValue(*keys, uint32_t(first), timeA, nullptr) : (*keys)[first].value;
            const bool segmentB = timeB > (*keys)[last].time && last < count - 1;
            b = segmentB ? HermiteValue(*keys, uint32_t(last), timeB, nullptr) : (*keys)[last].value;
        }
    }
    if (valueA) *valueA = a;
    if (valueB) *valueB = b;
}

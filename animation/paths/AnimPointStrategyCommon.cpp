/*
 * Turns a key on a path into a position, tangent or heading. The path names the point whose range
 * holds the key, that point's segment converts the remaining distance to a curve parameter through
 * its table, and the strategy evaluates the segment there. Keys at or beyond the ends are answered
 * from the points alone. The tag builder at the end supplies the segments for the linear
 * strategies, so it has to run before their evaluation can use segment data.
 */
#include "animation/paths/AnimPointStrategyCommon.h"

#include "animation/common/AnimLog.h"
#include "animation/paths/AnimPointTag.h"
#include "animation/paths/IAnimKeyedPoint.h"
#include "animation/paths/IAnimKeyedPointList.h"
#include "animation/paths/IAnimSegmentData.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"

#include <cmath>

namespace {

// Keys this close to a path end take the end's direction as tangent.
constexpr float kAnimStrategyEndMargin = 0.0001f;

// The start key of the point's first segment; none for a point without segments.
bool AnimStrategyFirstStartKey(cIAnimKeyedPointList* path, int32_t index, float* out) {
    cIAnimKeyedPoint* point = path->GetPoint(index);
    cIAnimSegmentData* segment = point ? point->GetSegment(0) : nullptr;
    // On false, out keeps its old value; the callers' && chain stops before comparing it.
    if (!segment) return false;
    *out = segment->GetStartKey();
    return true;
}

// The segment holding key, looked for from point index b (the point whose key range holds
// key), and the curve parameter there. A spline's point keys are rescaled chord lengths,
// while the windows a point carries start near the next point: so the point is moved to the
// one whose segments' start keys hold the key (for the linear strategies that is b).
cIAnimSegmentData* AnimStrategySegmentAt(cIAnimKeyedPointList* path, int32_t b, float key, float* parameter) {
    // With first start keys 0, 4 and 9 and key 5, b = 2 steps back to 1, because 9 is above the
    // key and 4 is not. The forward walk then stops at once, as 9 is not below 5. A point without
    // segments ends either walk.
    const int32_t count = path->GetPointCount();
    float start = 0.0f;
    while (b > 0 && AnimStrategyFirstStartKey(path, b, &start) && start > key) --b;
    while (b + 1 < count && AnimStrategyFirstStartKey(path, b + 1, &start) && start < key) ++b;
    cIAnimKeyedPoint* point = path->GetPoint(b);
    if (!point) return nullptr;
    int32_t s = point->FindSegment(key, 0);
    // A key that no segment of the point claims falls back to the first segment.
    if (s < 0) s = 0;
    cIAnimSegmentData* segment = point->GetSegment(s);
    // Tables measure from their segment's own start: start key 4 and key 5.5 look up length 1.5.
    // Without a segment the parameter stays as the caller set it.
    if (segment) *parameter = segment->ParameterAtLength(key - segment->GetStartKey());
    return segment;
}

}  // namespace

Vector3f AnimStrategyPointPosition(cIAnimKeyedPoint* point) {
    Vector3f position;
    if (point) point->GetPosition(&position);
    return position;
}

float AnimStrategyPointDistance(cIAnimKeyedPoint* a, cIAnimKeyedPoint* b) {
    return Vector3fLength(AnimStrategyPointPosition(b) - AnimStrategyPointPosition(a));
}

bool AnimStrategyChordDirection(cIAnimKeyedPointList* path, int32_t i, Vector3f* out) {
    cIAnimKeyedPoint* a = path ? path->GetPoint(i) : nullptr;
    cIAnimKeyedPoint* b = path ? path->GetPoint(i + 1) : nullptr;
    if (!a || !b) return false;
    const Vector3f d = AnimStrategyPointPosition(b) - AnimStrategyPointPosition(a);
    // Coincident points have no direction, so they fail here before a zero vector is normalized.
    if (d == Vector3f{}) return false;
    *out = Vector3fNormalized(d);
    return true;
}

void AnimStrategyGetPosition(cIAnimPointStrategy* strategy, Vector3f* out, cIAnimKeyedPointList* path, float key) {
    if (!out || !path) return;
    const int32_t count = path->GetPointCount();
    *out = Vector3f{};
    if (count == 0) return;
    const int32_t b = path->FindSegment(key, 0);
    if (b < 0) {
        *out = AnimStrategyPointPosition(path->GetPoint(0));
        return;
    }
    // The last point begins no chord, so its key and anything beyond it answer its position
    // without needing segment data.
    if (b >= count - 1) {
        *out = AnimStrategyPointPosition(path->GetPoint(count - 1));
        return;
    }
    float t = 0.0f;
    cIAnimSegmentData* segment = AnimStrategySegmentAt(path, b, key, &t);
    // Without segment data (the path not built) the segment's start point stands in.
    if (!segment || !strategy->EvaluatePosition(segment, t, out)) *out = AnimStrategyPointPosition(path->GetPoint(b));
}

// The result is not always a unit vector: near the ends it is a raw point difference, elsewhere
// whatever the strategy evaluates. A caller that needs unit length has to normalize it.
void AnimStrategyGetTangent(cIAnimPointStrategy* strategy, Vector3f* out, cIAnimKeyedPointList* path, float key) {
    if (!out || !path) return;
    *out = Vector3f{};
    // The start is tested before the end, so on a path shorter than both margins a key near 0
    // takes the start direction. With length 10, keys from about 9.9999 take the end direction.
    if (key <= kAnimStrategyEndMargin) {
        *out = AnimStrategyStartDirection(path);
        return;
    }
    if (key >= path->GetLength() - kAnimStrategyEndMargin) {
        *out = AnimStrategyEndDirection(path);
        return;
    }
    const int32_t b = path->FindSegment(key, 0);
    float t = 0.0f;
    cIAnimSegmentData* segment = AnimStrategySegmentAt(path, b, key, &t);
    if (!segment || !strategy->EvaluateTangent(segment, t, out)) *out = Vector3f{};
}

float AnimStrategyGetHeading(cIAnimPointStrategy* strategy, cIAnimKeyedPointList* path, float key) {
    Vector3f tangent;
    AnimStrategyGetTangent(strategy, &tangent, path, key);
    // The angle is 0 along +y and grows towards -x: tangent (-1, 0, 0) gives half pi. z plays no
    // part, and a zero tangent gives 0.
    return std::atan2(-tangent.x, tangent.y);
}

Vector3f AnimStrategyStartDirection(cIAnimKeyedPointList* path) {
    const int32_t count = path ? path->GetPointCount() : 0;
    if (count < 2) return {};
    const Vector3f first = AnimStrategyPointPosition(path->GetPoint(0));
    for (int32_t i = 1; i < count; ++i) {
        const Vector3f d = AnimStrategyPointPosition(path->GetPoint(i)) - first;
        if (!(d == Vector3f{})) return d;
    }
    return {};
}

Vector3f AnimStrategyEndDirection(cIAnimKeyedPointList* path) {
    const int32_t count = path ? path->GetPointCount() : 0;
    if (count < 2) return {};
    const Vector3f last = AnimStrategyPointPosition(path->GetPoint(count - 1));
    // Scanning backwards picks the nearest distinct point: for x positions 0, 5, 9, 9 the result
    // is 9 - 5 = 4, not 9 - 0.
    for (int32_t i = count - 2; i >= 0; --i) {
        const Vector3f d = last - AnimStrategyPointPosition(path->GetPoint(i));
        if (!(d == Vector3f{})) return d;
    }
    return {};
}

void AnimStrategyBuildTags(cIAnimKeyedPointList* path, bool setKeys) {
    // A path still marked valid keeps its tags, so a changed path must report invalid before this
    // call has any effect.
    if (!path || path->IsValid() || path->GetPointCount() == 0) return;
    const int32_t count = path->GetPointCount();
    // Points at x = 0, 3 and 7 get start keys 0, 3 and 7. The first two tables end at lengths 3
    // and 4; the last holds just {0, 0}, which makes its lookups return 0.
    float running = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        cIAnimKeyedPoint* point = path->GetPoint(i);
        cKRAutoRef<cIAnimSegmentData> tag;
        cIAnimSegmentData* first = point->GetSegment(0);
        if (!first || !first->QueryInterface(cIAnimPointTag::kIID, tag.ReceiveVoid())) {
            while (point->GetSegmentCount() > 0) point->RemoveSegment(point->GetSegmentCount() - 1);
            cKRAutoRef<cIAnimPointTag> made;
            if (!KRCreateInstance(cAnimPointTag::kCLSID, made.Receive()) || !made) {
                cBQDebugMessage(kAnimMessageLevel, __FILE__, __LINE__)
                    .Log(kAnimLogGroup, kAnimLogLevelError, "keyed point path: class 0x%x could not be created\n",
                         unsigned(cAnimPointTag::kCLSID));
                // Stopping here leaves the earlier points with finished tags, this one without
                // segments and the later ones as they were.
                return;
            }
            tag = made.Get();
            point->AddSegment(tag);
        }
        if (setKeys) point->SetKey(running);
        tag->SetStartKey(running);
        // A reused tag still holds the entries of its previous build; appending to them would
        // break the rising order that the lookups need.
        tag->ClearTable();
        tag->AddTableEntry(0.0f, 0.0f);
        if (i + 1 < count) {
            const float d = AnimStrategyPointDistance(point, path->GetPoint(i + 1));
            tag->AddTableEntry(d, 1.0f);
            running += d;
        }
    }
}

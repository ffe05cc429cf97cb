#include "animation/paths/AnimPointSpline.h"

#include "animation/common/AnimLog.h"
#include "animation/paths/AnimSplinePointData.h"
#include "animation/paths/IAnimKeyedPoint.h"
#include "animation/paths/IAnimKeyedPointList.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <cmath>

namespace {

// One walk step per 0.03 units of control polygon, marks every 0.01 units of curve, and a
// step is halved while it covers 0.005 units or more (on windows up to kExactWindowLength;
// longer ones scale all three so that their tables keep the same number of entries).
constexpr float kAnimSplineStepsPerUnit = 33.333336f;
constexpr float kAnimSplineMarkSpacing = 0.01f;
constexpr float kAnimSplineMaxChord = 0.005f;
// Halving stops here (and the step is then taken whole): far from the origin the positions'
// rounding can keep every chord above the limit. The floor keeps t + step above t.
constexpr float kAnimSplineMinStepFraction = 1.0f / 1024.0f;
constexpr float kAnimSplineMinStep = 1e-6f;
constexpr int32_t kAnimSplineEndCopies = 3;
constexpr int32_t kAnimSplineWindowSize = 4;

float AnimSplineCubic(const float c[4], float t) { return ((c[3] * t + c[2]) * t + c[1]) * t + c[0]; }
float AnimSplineSlope(const float c[4], float t) { return (3.0f * c[3] * t + 2.0f * c[2]) * t + c[1]; }

float AnimSplineAxis(const Vector3f& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

cIKRUnknown* cAnimPointSpline::Create() {
    if (!sInstance) sInstance = new cAnimPointSpline;
    return static_cast<cIAnimPointSpline*>(sInstance);
}

cAnimPointSpline::~cAnimPointSpline() { sInstance = nullptr; }

bool cAnimPointSpline::EvaluatePosition(cIAnimSegmentData* segment, float parameter, Vector3f* out) {
    cKRAutoRef<cIAnimSplinePointData> data;
    if (!out || !segment || !segment->QueryInterface(cIAnimSplinePointData::kIID, data.ReceiveVoid())) return false;
    float row[3][4];
    for (int32_t r = 0; r < 3; ++r) data->GetRow(row[r], r);
    *out = {AnimSplineCubic(row[0], parameter), AnimSplineCubic(row[1], parameter), AnimSplineCubic(row[2], parameter)};
    return true;
}

bool cAnimPointSpline::EvaluateTangent(cIAnimSegmentData* segment, float parameter, Vector3f* out) {
    cKRAutoRef<cIAnimSplinePointData> data;
    if (!out || !segment || !segment->QueryInterface(cIAnimSplinePointData::kIID, data.ReceiveVoid())) return false;
    float row[3][4];
    for (int32_t r = 0; r < 3; ++r) data->GetRow(row[r], r);
    *out = {AnimSplineSlope(row[0], parameter), AnimSplineSlope(row[1], parameter), AnimSplineSlope(row[2], parameter)};
    return true;
}

std::vector<Vector3f> cAnimPointSpline::ControlPolygon(cIAnimKeyedPointList* path) {
    const int32_t count = path->GetPointCount();
    std::vector<Vector3f> controls;
    controls.reserve(size_t(count) + 2 * kAnimSplineEndCopies);
    for (int32_t i = 0; i < kAnimSplineEndCopies; ++i) controls.push_back(AnimStrategyPointPosition(path->GetPoint(0)));
    for (int32_t i = 0; i < count; ++i) controls.push_back(AnimStrategyPointPosition(path->GetPoint(i)));
    for (int32_t i = 0; i < kAnimSplineEndCopies; ++i)
        controls.push_back(AnimStrategyPointPosition(path->GetPoint(count - 1)));
    return controls;
}

void cAnimPointSpline::SetWindowRows(cIAnimSplinePointData* data, const Vector3f* c) {
    for (int32_t axis = 0; axis < 3; ++axis) {
        const float c0 = AnimSplineAxis(c[0], axis), c1 = AnimSplineAxis(c[1], axis);
        const float c2 = AnimSplineAxis(c[2], axis), c3 = AnimSplineAxis(c[3], axis);
        const float row[4] = {(c0 + 4.0f * c1 + c2) / 6.0f, (-3.0f * c0 + 3.0f * c2) / 6.0f,
                              (3.0f * c0 - 6.0f * c1 + 3.0f * c2) / 6.0f, (-c0 + 3.0f * c1 - 3.0f * c2 + c3) / 6.0f};
        data->SetRow(axis, row);
    }
}

float cAnimPointSpline::MeasureWindow(cIAnimSplinePointData* data, const Vector3f* c) {
    const float polygon = Vector3fLength(c[1] - c[0]) + Vector3fLength(c[2] - c[1]) + Vector3fLength(c[3] - c[2]);
    // The curve of a window is never longer than its control polygon, so scaling by the
    // polygon bounds the marks of a long window by the count a kExactWindowLength one has.
    const float scale = polygon > kExactWindowLength ? polygon / kExactWindowLength : 1.0f;
    const float spacing = kAnimSplineMarkSpacing * scale;
    const float maxChord = kAnimSplineMaxChord * scale;
    // Divided first: the polygon times the steps per unit may not fit a float.
    const float stepsWanted = std::isfinite(polygon) ? std::trunc(polygon / scale * kAnimSplineStepsPerUnit) : 0.0f;
    const int32_t steps = int32_t(std::min(stepsWanted, kExactWindowLength * kAnimSplineStepsPerUnit));
    Vector3f s;
    EvaluatePosition(data, 0.0f, &s);
    data->AddTableEntry(0.0f, 0.0f);
    float length = 0.0f;
    if (steps > 0) {
        const float h = 1.0f / float(steps);
        const float minStep = std::max(h * kAnimSplineMinStepFraction, kAnimSplineMinStep);
        float e = h, t = 0.0f;
        uint32_t markIndex = 1;
        float mark = spacing;
        while (t < 1.0f) {
            const float next = std::min(t + e, 1.0f);
            Vector3f p;
            EvaluatePosition(data, next, &p);
            const float d = Vector3fLength(p - s);
            if (d >= maxChord && e * 0.5f >= minStep) {
                e *= 0.5f;
                continue;
            }
            const float reached = length + d;
            // A full table takes no more marks (an overflowing curve would pass marks for ever).
            for (; mark <= reached && data->GetTableEntryCount() + 1 < kMaxTableEntries;
                 mark = float(++markIndex) * spacing) {
                const float u = t + e * (mark - length) / d;
                if (u < 1.0f) data->AddTableEntry(mark, u);
            }
            s = p;
            t = next;
            e = h;
            length = reached;
        }
    }
    data->AddTableEntry(length, 1.0f);
    return length;
}

void cAnimPointSpline::Build(cIAnimKeyedPointList* path) {
    if (!path || path->IsValid() || path->GetPointCount() == 0) return;
    const int32_t count = path->GetPointCount();
    const std::vector<Vector3f> controls = ControlPolygon(path);
    for (int32_t i = 0; i < count; ++i) {
        cIAnimKeyedPoint* point = path->GetPoint(i);
        while (point->GetSegmentCount() > 0) point->RemoveSegment(point->GetSegmentCount() - 1);
    }
    const int32_t windows = count + kAnimSplineEndCopies;
    float splineLength = 0.0f, chordLength = 0.0f;
    Vector3f previous = controls[0];
    for (int32_t a = 0; a < windows; ++a) {
        cKRAutoRef<cIAnimSplinePointData> data;
        if (!KRCreateInstance(cAnimSplinePointData::kCLSID, data.Receive()) || !data) {
            cBQDebugMessage(kAnimMessageLevel, __FILE__, __LINE__)
                .Log(kAnimLogGroup, kAnimLogLevelError, "keyed point path: class 0x%x could not be created\n",
                     unsigned(cAnimSplinePointData::kCLSID));
            return;
        }
        const Vector3f* window = &controls[size_t(a)];
        SetWindowRows(data, window);
        data->SetStartKey(splineLength);
        data->ClearTable();
        splineLength += MeasureWindow(data, window);
        cIAnimKeyedPoint* point = path->GetPoint(a > kAnimSplineEndCopies ? a - kAnimSplineEndCopies : 0);
        point->AddSegment(data);
        const Vector3f position = AnimStrategyPointPosition(point);
        chordLength += Vector3fLength(position - previous);
        previous = position;
        point->SetKey(chordLength);
    }
    path->GetPoint(0)->SetKey(0.0f);
    path->GetPoint(count - 1)->SetKey(splineLength);
    // Every point on one spot has no chord to rescale by: the inner keys stay 0.
    if (count <= 2 || !(chordLength > 0.0f)) return;
    for (int32_t i = 1; i < count - 1; ++i) {
        cIAnimKeyedPoint* point = path->GetPoint(i);
        point->SetKey(point->GetKey() / chordLength * splineLength);
    }
}

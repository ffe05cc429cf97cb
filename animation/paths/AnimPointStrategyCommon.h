#pragma once
#include "animation/paths/IAnimPointStrategy.h"
#include "framework/com/KRUnknownCounted.h"
#include "math/Vector3f.h"

#include <cstdint>

class cIAnimKeyedPoint;

// The part the three strategies share: position, tangent and heading at a key, found from
// the segment data that the strategy's Build attached and evaluated by the strategy.
void AnimStrategyGetPosition(cIAnimPointStrategy* strategy, Vector3f* out, cIAnimKeyedPointList* path, float key);
void AnimStrategyGetTangent(cIAnimPointStrategy* strategy, Vector3f* out, cIAnimKeyedPointList* path, float key);
float AnimStrategyGetHeading(cIAnimPointStrategy* strategy, cIAnimKeyedPointList* path, float key);
// The first non-zero difference from point 0 to a later point; zero when none.
Vector3f AnimStrategyStartDirection(cIAnimKeyedPointList* path);
// The first non-zero difference from an earlier point to the last one; zero when none.
Vector3f AnimStrategyEndDirection(cIAnimKeyedPointList* path);
// The straight distance between two points' positions.
float AnimStrategyPointDistance(cIAnimKeyedPoint* a, cIAnimKeyedPoint* b);
// The position of a point (the origin for null).
Vector3f AnimStrategyPointPosition(cIAnimKeyedPoint* point);
// The unit vector from point i to point i + 1 of the path; false when either is missing or
// they coincide.
bool AnimStrategyChordDirection(cIAnimKeyedPointList* path, int32_t i, Vector3f* out);

// The interface answers and the common queries of a strategy class (counted by its base);
// Own is its own interface. Each class keeps one shared instance (see its Create).
template <class Own>
class cAnimPointStrategyCommon : public cKRUnknownOfMT<Own> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out) return false;
        if (iid == cIKRUnknown::kIID || iid == cIAnimPointStrategy::kIID || iid == Own::kIID)
            return KRAnswerInterface<Own>(this, out);
        return false;
    }

    void GetPosition(Vector3f* out, cIAnimKeyedPointList* path, float key) override {
        AnimStrategyGetPosition(this, out, path, key);
    }
    void GetTangent(Vector3f* out, cIAnimKeyedPointList* path, float key) override {
        AnimStrategyGetTangent(this, out, path, key);
    }
    float GetHeading(cIAnimKeyedPointList* path, float key) override { return AnimStrategyGetHeading(this, path, key); }

protected:
    cAnimPointStrategyCommon() = default;
    virtual ~cAnimPointStrategyCommon() = default;
};

// The Build of the two linear strategies: a tag per point (an existing first tag reused,
// other segment data replaced) with the table {0, 0}, {chord, 1} and the running chord
// length as start key; with setKeys the points' keys become the running chord lengths.
void AnimStrategyBuildTags(cIAnimKeyedPointList* path, bool setKeys);

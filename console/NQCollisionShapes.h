#pragma once
#include "framework/com/KRUnknown.h"

#include <atomic>
#include <cstdint>

// The named collision shapes the game set-up service gives the effects component: the
// lot's floor (z from 0 to 3) and its two walls (the planes x = 0 and y = 0), each a rule
// that moves a sphere's centre back inside and reports the contact normal.

// A shape's placement, as the effects component hands it over: the point goes through the
// rotation (when flagged), the uniform scale, then the translation.
struct cNQShapeTransform {
    uint32_t flags = 0;
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // rows in order
    float scale = 1.0f;                                // 1.0 means none
    float translation[3] = {0, 0, 0};
};
static_assert(sizeof(cNQShapeTransform) == 56, "the shape parameter block is 56 bytes");

// Flag bit of cNQShapeTransform: the rotation is applied.
inline constexpr uint32_t kNQShapeRotated = 2;
// Height of a storey: the floor rule keeps a sphere between 0 and this.
inline constexpr float kNQStoreyHeight = 3.0f;

// The two program-wide switches the rules read; the set-up service's tick copies them from
// the properties "floorCollisions" and "wallCollisions". Both start off.
void NQSetFloorCollisions(bool on);
void NQSetWallCollisions(bool on);
bool NQFloorCollisionsOn();
bool NQWallCollisionsOn();

// A rule: moves the point (x, y, z) of a sphere of that radius and writes the contact
// normal; true when it moved the point.
using tNQConstraint = bool (*)(float point[3], float radius, float normal[3]);
bool NQFloorsConstraint(float point[3], float radius, float normal[3]);
bool NQWallsConstraint(float point[3], float radius, float normal[3]);
// The floors rule, and the walls rule when the floors rule moved nothing.
bool NQWallsAndFloorsConstraint(float point[3], float radius, float normal[3]);

// Runs the rule in world space: the point goes through the transform, the rule runs with
// radius * scaleFactor, and on a hit the point and the normal come back into the shape's
// space. Without a hit the point is left as it was. A zero scale cannot be undone, so such
// a shape never reports a hit.
bool cNQShapeCollide(const cNQShapeTransform& transform, tNQConstraint constraint, float point[3], float radius,
                     float scaleFactor, float normal[3]);
// The point brought into world space, set on the floor (z = 0) and brought back.
void NQPinToFloor(const cNQShapeTransform& transform, float point[3]);

// A named shape as the effects component sees it.
class cINQCollisionShape : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4af76d95;
    // The size of the parameter block (56).
    virtual uint32_t GetDataSize() = 0;
    // Takes the caller's 56-byte parameter block as the shape's placement.
    virtual void CopyData(const void* data) = 0;
    // reference is the caller's other point, which no rule reads.
    virtual bool Collide(const float reference[3], float point[3], float radius, float scaleFactor,
                         float normal[3]) = 0;
    virtual uint32_t Reserved() = 0;
    // The rule itself, in world space.
    virtual bool Constrain(float point[3], float radius, float normal[3]) = 0;
};

// The named transformer "pinToFloor".
class cINQPointTransformer : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4af76d94;
    virtual void Transform(const cNQShapeTransform& transform, float point[3]) = 0;
};

// New shapes and the transformer, each with one reference for the caller.
cINQCollisionShape* NQCreateCollisionShape(tNQConstraint constraint);
cINQPointTransformer* NQCreatePinToFloor();

#pragma once
#include "math/KRRigidTransform.h"
#include "math/Vector3f.h"

// The data blocks of the shape volumes: what one volume hands another in a pair test. Each
// starts with the shape in its own frame (what a placed test reads), then its placement.

struct sKRConeShape {
    float radius = 0.0f;
    float halfHeight = 0.0f;  // apex at +halfHeight on local z, base circle at -halfHeight
};

struct sKRSphereData {
    float radius = 0.0f;
    Vector3f centre;
};
struct sKRAxisBoxData {
    Vector3f halfExtents;
    Vector3f centre;
};
struct sKROrientedBoxData {
    Vector3f halfExtents;
    cKRRigidTransform place;
};
struct sKRAxisConeData {
    sKRConeShape shape;
    Vector3f centre;
};
struct sKROrientedConeData {
    sKRConeShape shape;
    cKRRigidTransform place;
};
static_assert(sizeof(sKRSphereData) == 4 * sizeof(float));
static_assert(sizeof(sKRAxisBoxData) == 6 * sizeof(float));
static_assert(sizeof(sKROrientedBoxData) == 10 * sizeof(float));
static_assert(sizeof(sKRAxisConeData) == 5 * sizeof(float));
static_assert(sizeof(sKROrientedConeData) == 9 * sizeof(float));

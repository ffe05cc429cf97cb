/*
 * Keeps points inside simple floor and wall limits and pins points to the floor, for shapes placed
 * by a rotation, scale and translation. A collision takes the local point to world space, lets a
 * constraint function push it out and report a normal, then brings both back to local space. The
 * floor and wall switches are shared by all shapes and read at each test, so a change takes effect
 * at the next one.
 */
#include "console/NQCollisionShapes.h"

#include "framework/com/KRUnknownCounted.h"

#include <bit>
#include <cstring>

namespace {

std::atomic<bool> sFloorCollisions{false};
std::atomic<bool> sWallCollisions{false};

constexpr uint32_t kOneBits = 0x3f800000;  // 1.0f: no scale

// Compares the bits, so only exactly 1.0f skips the division in FromWorld.
bool HasScale(const cNQShapeTransform& t) { return std::bit_cast<uint32_t>(t.scale) != kOneBits; }

// Each output component is the dot product of a matrix row (or, transposed, column) with v.
void Rotate(const float m[9], float v[3], bool transposed) {
    // v is overwritten while the sums are formed, so they read from a copy.
    const float in[3] = {v[0], v[1], v[2]};
    for (int i = 0; i < 3; ++i) {
        float sum = 0;
        for (int j = 0; j < 3; ++j) sum += (transposed ? m[j * 3 + i] : m[i * 3 + j]) * in[j];
        v[i] = sum;
    }
}

void ToWorld(const cNQShapeTransform& t, float p[3]) {
    if (t.flags & kNQShapeRotated) Rotate(t.rotation, p, false);
    for (int i = 0; i < 3; ++i) p[i] = p[i] * t.scale + t.translation[i];
}

// Undoes ToWorld in reverse order: with scale 2, translation 5 and no rotation, 1 goes to 7 and
// comes back through 2 to 1. The transpose inverts the rotation only if the matrix is orthonormal,
// and the scale must not be 0.
void FromWorld(const cNQShapeTransform& t, float p[3]) {
    for (int i = 0; i < 3; ++i) p[i] -= t.translation[i];
    if (HasScale(t))
        for (int i = 0; i < 3; ++i) p[i] /= t.scale;
    if (t.flags & kNQShapeRotated) Rotate(t.rotation, p, true);
}

void SetNormal(float normal[3], float x, float y, float z) {
    normal[0] = x;
    normal[1] = y;
    normal[2] = z;
}

// Reference counting shared by the shape and the transformer.
template <class Interface>
class cCounted : public cKRUnknownOfMT<Interface> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != cIKRUnknown::kIID && iid != Interface::kIID)) return false;
        *out = static_cast<Interface*>(this);
        this->AddRef();
        return true;
    }

protected:
    ~cCounted() override = default;
};

class cShape final : public cCounted<cINQCollisionShape> {
public:
    explicit cShape(tNQConstraint constraint) : mConstraint(constraint) {}
    uint32_t GetDataSize() override { return sizeof(cNQShapeTransform); }
    void CopyData(const void* data) override {
        // data must hold at least GetDataSize() bytes; null keeps the current transform.
        if (data) std::memcpy(&mTransform, data, sizeof mTransform);
    }
    bool Collide(const float*, float point[3], float radius, float scaleFactor, float normal[3]) override {
        return cNQShapeCollide(mTransform, mConstraint, point, radius, scaleFactor, normal);
    }
    uint32_t Reserved() override { return 0; }
    bool Constrain(float point[3], float radius, float normal[3]) override {
        return mConstraint(point, radius, normal);
    }

private:
    tNQConstraint mConstraint;
    cNQShapeTransform mTransform;
};

class cPinToFloor final : public cCounted<cINQPointTransformer> {
public:
    void Transform(const cNQShapeTransform& transform, float point[3]) override { NQPinToFloor(transform, point); }
};

}  // namespace

void NQSetFloorCollisions(bool on) { sFloorCollisions.store(on); }
void NQSetWallCollisions(bool on) { sWallCollisions.store(on); }
bool NQFloorCollisionsOn() { return sFloorCollisions.load(); }
bool NQWallCollisionsOn() { return sWallCollisions.load(); }

bool NQFloorsConstraint(float p[3], float r, float normal[3]) {
    if (!NQFloorCollisionsOn()) return false;
    // With r = 0.5 a point at height 0.2 is raised to 0.5. The floor is tested before the ceiling,
    // so it wins when the storey is too low for both.
    if (p[2] < r) {
        p[2] = r;
        SetNormal(normal, 0, 0, 1);
        return true;
    }
    if (p[2] > kNQStoreyHeight - r) {
        p[2] = kNQStoreyHeight - r;
        SetNormal(normal, 0, 0, -1);
        return true;
    }
    return false;
}

bool NQWallsConstraint(float p[3], float r, float normal[3]) {
    if (!NQWallCollisionsOn()) return false;
    // One wall is handled per call: with r = 0.5 the point (0.1, 0.1) becomes (0.1, 0.5) and x
    // stays as it is.
    if (p[1] < r) {
        p[1] = r;
        SetNormal(normal, 0, 1, 0);
        return true;
    }
    if (p[0] < r) {
        p[0] = r;
        SetNormal(normal, 1, 0, 0);
        return true;
    }
    return false;
}

bool NQWallsAndFloorsConstraint(float p[3], float r, float normal[3]) {
    // A floor or ceiling contact ends the test, so the walls are not tried in that call.
    return NQFloorsConstraint(p, r, normal) || NQWallsConstraint(p, r, normal);
}

bool cNQShapeCollide(const cNQShapeTransform& transform, tNQConstraint constraint, float point[3], float radius,
                     float scaleFactor, float normal[3]) {
    if (!constraint || transform.scale == 0.0f) return false;
    float world[3] = {point[0], point[1], point[2]};
    ToWorld(transform, world);
    float contact[3] = {0, 0, 0};
    if (!constraint(world, radius * scaleFactor, contact)) return false;
    FromWorld(transform, world);
    // Directions turn back with the rotation only.
    if (transform.flags & kNQShapeRotated) Rotate(transform.rotation, contact, true);
    // point and normal are written only on contact; a miss leaves both as they were.
    for (int i = 0; i < 3; ++i) {
        point[i] = world[i];
        normal[i] = contact[i];
    }
    return true;
}

void NQPinToFloor(const cNQShapeTransform& transform, float point[3]) {
    if (transform.scale == 0.0f) return;
    ToWorld(transform, point);
    // With scale 2, height offset 3 and no rotation, local height 4 is 11 in the world, is set to
    // 0 and comes back as -1.5.
    point[2] = 0;
    FromWorld(transform, point);
}

cINQCollisionShape* NQCreateCollisionShape(tNQConstraint constraint) {
    cINQCollisionShape* shape = new cShape(constraint);
    // The new object starts at count 0, so this reference is the caller's to release.
    shape->AddRef();
    return shape;
}

cINQPointTransformer* NQCreatePinToFloor() {
    cINQPointTransformer* pin = new cPinToFloor;
    pin->AddRef();
    return pin;
}

#pragma once
#include "framework/com/KRUnknown.h"
#include "math/KRRigidTransform.h"
#include "math/Vector3f.h"

#include <cstdint>

// The spring of a hair bone as its channel keeps it: the mode (0 and 2 turn the bone, 1
// moves it), the inertia dividing the spring force, the rest transform of the swinging
// point, per-axis swing limits, the point's offset, stiffness and damping, and whether
// wind blows and whether the bone is held still.
class cIHairParameters : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8c1eb8e1;
    // Turns the bone with the widest limits.
    static constexpr int32_t kModeTurn = 0;
    static constexpr int32_t kModeMove = 1;
    // Turns the bone at half the acceleration and speed of mode 0.
    static constexpr int32_t kModeTurnSlow = 2;
    static constexpr int32_t kModeCount = 3;

    // A mode outside 0-2 is refused (false, nothing changes): it indexes three-row tables.
    virtual bool SetMode(int32_t mode) = 0;
    virtual void SetInertia(float inertia) = 0;
    virtual void SetRestTransform(const cKRRigidTransform& rest) = 0;
    virtual void SetMinimumLimit(const Vector3f& limit) = 0;
    virtual void SetMaximumLimit(const Vector3f& limit) = 0;
    virtual void SetOffset(const Vector3f& offset) = 0;
    virtual void SetStiffness(const Vector3f& stiffness) = 0;
    virtual void SetDamping(const Vector3f& damping) = 0;
    virtual void SetWind(bool on) = 0;
    virtual void SetStill(bool on) = 0;
    virtual int32_t GetMode() = 0;
    virtual float GetInertia() = 0;
    virtual const cKRRigidTransform& GetRestTransform() = 0;
    virtual const Vector3f& GetMinimumLimit() = 0;
    virtual const Vector3f& GetMaximumLimit() = 0;
    virtual const Vector3f& GetOffset() = 0;
    virtual const Vector3f& GetStiffness() = 0;
    virtual const Vector3f& GetDamping() = 0;
    virtual bool GetWind() = 0;
    virtual bool GetStill() = 0;
    virtual uint32_t GetControllerClassId() = 0;
};

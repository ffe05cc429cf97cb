/*
 * Declares a shared channel without keys whose state is a set of spring parameters with plain
 * setters and getters. One object serves three interfaces: the channel itself, its hair parameters
 * and the id of its controller class. The key-editing calls do nothing and the sampling calls
 * report no value, so generic channel code can still call them.
 */
#pragma once
#include "animation/channels/IControlledChannel.h"
#include "animation/channels/IHairParameters.h"
#include "animation/channels/ISharedChannel.h"
#include "animation/channels/SharedChannel.h"

#include <cfloat>
#include <cstdint>

// The shared channel of a hair bone: instead of keys it holds the parameters of a damped
// spring, and names the controller class that swings the bone (the hair dynamics
// controller), which writes the channel's value from outside. It never ends and samples
// nothing itself.
class cSharedChannelFunctionHair final : public cSharedChannel<cISharedChannel>,
                                         public cIHairParameters,
                                         public cIControlledChannel {
public:
    static constexpr uint32_t kCLSID = 0x8c1eb8dc;
    static constexpr char kClassName[] = "cSharedChannelFunctionHair";
    // A field added to the record needs a higher version here and a threshold like the one below,
    // so that Read still accepts shorter records.
    static constexpr uint32_t kVersion = 2;
    // Records before this version end before the still flag.
    static constexpr uint32_t kStillFlagVersion = 2;
    static constexpr uint32_t kControllerClassId = 0xcc1e854c;
    // Below 2^31, so converting it to a 32-bit integer does not overflow.
    static constexpr float kNeverEnds = 2147483392.0f;

    cSharedChannelFunctionHair() = default;
    // A channel of the default spring, answered through its shared-channel interface.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    // Both calls lead to the one count in cSharedChannel, so a reference taken through any of the
    // three interfaces keeps the whole object alive.
    uint32_t AddRef() override { return cSharedChannel::AddRef(); }
    uint32_t Release() override { return cSharedChannel::Release(); }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

    bool UpdateConstant() override;
    // With no keys there is nothing to thin out or clear; the spring parameters are left
    // untouched.
    void RemoveRedundantKeys() override {}
    void ClearKeyRange(float, float, float, bool) override {}
    // Neither sampling call writes to its outputs, so a caller must check for false before using
    // them.
    bool SampleCached(float, int32_t*, float*, float*) override { return false; }
    bool Sample(float, int32_t*, cIChannelData*) override { return false; }
    float GetDuration() override { return kNeverEnds; }
    bool GetValueFlag() override { return true; }

    // The only setter that can refuse its argument; the others store it as given.
    bool SetMode(int32_t mode) override;
    // Values given to the float and vector setters should be finite, as Read rejects a record that
    // contains any other.
    void SetInertia(float inertia) override { mInertia = inertia; }
    void SetRestTransform(const cKRRigidTransform& rest) override { mRest = rest; }
    void SetMinimumLimit(const Vector3f& limit) override { mMinimum = limit; }
    void SetMaximumLimit(const Vector3f& limit) override { mMaximum = limit; }
    void SetOffset(const Vector3f& offset) override { mOffset = offset; }
    void SetStiffness(const Vector3f& stiffness) override { mStiffness = stiffness; }
    void SetDamping(const Vector3f& damping) override { mDamping = damping; }
    void SetWind(bool on) override { mWind = on; }
    void SetStill(bool on) override { mStill = on; }
    int32_t GetMode() override { return mMode; }
    float GetInertia() override { return mInertia; }
    // This getter and the vector getters return references to the members: they show later changes
    // and must not outlive the channel.
    const cKRRigidTransform& GetRestTransform() override { return mRest; }
    const Vector3f& GetMinimumLimit() override { return mMinimum; }
    const Vector3f& GetMaximumLimit() override { return mMaximum; }
    const Vector3f& GetOffset() override { return mOffset; }
    const Vector3f& GetStiffness() override { return mStiffness; }
    const Vector3f& GetDamping() override { return mDamping; }
    bool GetWind() override { return mWind; }
    bool GetStill() override { return mStill; }
    uint32_t GetControllerClassId() override { return kControllerClassId; }

private:
    // Private, so outside code can neither delete the channel directly nor place it on the stack;
    // it is given up through Release.
    ~cSharedChannelFunctionHair() override = default;

    int32_t mMode = kModeMove;
    float mInertia = 1.0f;
    cKRRigidTransform mRest;
    // The widest finite limits, so by default no finite value is cut off. Infinities would not do,
    // because Read refuses a record that holds one.
    Vector3f mMinimum{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    Vector3f mMaximum{FLT_MAX, FLT_MAX, FLT_MAX};
    Vector3f mOffset;
    // The default spring is equally stiff and equally damped on all three axes.
    Vector3f mStiffness{35.0f, 35.0f, 35.0f};
    Vector3f mDamping{10.0f, 10.0f, 10.0f};
    bool mWind = false;
    bool mStill = false;
};

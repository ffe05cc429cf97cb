#pragma once
#include "animation/channels/IChannel.h"
#include "animation/channels/IChannelOwner.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "math/KRRigidTransform.h"

#include <cstdint>

class cIAnimNode;
class cIChannelData;
class cIChannelExternalSource;
class cIChannelMotionSource;
class cIChannelScaleSource;
class cIChannelUberOutlet;
class cICompositionTreeNode;
class cISharedChannel;

// What the three channel kinds share: the owner binding, the value source chosen by the
// mode, the weight sources and every post-processing setting. Controllers set the public
// settings directly after creating a channel; the outlet sets its own reference and the
// absolute flag when it connects the channel. Axis settings outside 0-2 mean none.
class cChannelBase : public cKRUnknownOfMT<cIChannel> {
public:
    // Value sources (the same numbers for every kind).
    enum eMode : int32_t {
        kModeConstant = 1,
        kModeAngles = 2,
        kModeKeys = 4,
        kModeConstantKeys = 5,
        kModeKeysFaded = 6,
        kModeRootReference = 7,
        kModeExternal = 9,
    };
    static constexpr int32_t kNoAxis = 3;

    bool QueryInterface(uint32_t iid, void** out) override;

    cChannelQ* AsQ() override { return nullptr; }
    cChannelXYZ* AsXYZ() override { return nullptr; }
    cChannelAttribute* AsAttribute() override { return nullptr; }
    float EvaluateSplit(int32_t time, sChannelConnection* record, float* remainder) override;
    float Evaluate(int32_t time, sChannelConnection* record) override;
    cChannelBase* GetBase() override { return this; }

    // Stores the owner (not counted) and its angle solver, when it has one (not counted
    // either).
    void SetOwner(cIChannelOwner* owner);
    // Tells the old source to forget the channel, then the new one (counted) to write it.
    void SetExternalSource(cIChannelExternalSource* source);
    cIChannelOwner* GetOwner() const { return mOwner; }
    cIChannelAngleSolver* GetAngleProvider() const { return mAngleProvider; }
    cIChannelExternalSource* GetExternalSource() const { return mExternalSource.Get(); }
    // The host animation node: the owner's; null without owner. Inline: a sample asks for
    // it more than once.
    cIAnimNode* GetHost() const { return mOwner ? mOwner->GetChannelHost() : nullptr; }

    // Set by the outlet that connects the channel.
    cKRAutoRef<cIChannelUberOutlet> outlet;
    // True in an outlet's blended list, false in its additive list.
    bool absolute = true;
    int32_t mode = 0;
    cKRAutoRef<cISharedChannel> keySource;
    int32_t headingAxis = kNoAxis;
    cKRAutoRef<cIChannelData> weightData;
    cKRAutoRef<cISharedChannel> weightSource;
    bool weightSplit = false;
    int32_t keyHints[4] = {};
    int32_t weightHint = 0;
    cKRAutoRef<cISharedChannel> secondRotationSource;
    cKRAutoRef<cISharedChannel> fadeSource;
    int32_t secondHints[4] = {};
    int32_t fadeHint = 0;
    cKRAutoRef<cICompositionTreeNode> spaceFrom;
    cKRAutoRef<cICompositionTreeNode> spaceTo;
    cKRRigidTransform spaceOffset;
    cIChannelScaleSource* scaleSource = nullptr;
    bool mirror = false;
    int32_t mirrorAxis = 0;
    int32_t scaleAxis = 1;
    int32_t secondScaleAxis = kNoAxis;
    float scaleBlend = 1.0f;
    float scaleDirection = -1.0f;
    float referenceScale = 1.0f;
    cIChannelMotionSource* motionSource = nullptr;
    bool toWorld = false;
    bool firstHostTransform = false;
    float preRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};

protected:
    cChannelBase();
    virtual ~cChannelBase();

    // Writes the value into the record; false when the mode's source gives none.
    virtual bool Sample(int32_t time, sChannelConnection* record) = 0;

    // Modes 1, 5 and 9 (9 only while an external source is set). Inline: every sample asks.
    bool UsesConstant() const {
        return mode == kModeConstant || mode == kModeConstantKeys || (mode == kModeExternal && mExternalSource);
    }
    // Samples a source at the host's time into data; false when any is missing.
    bool SampleAtHost(cISharedChannel* source, int32_t* hints, cIChannelData* data) const;
    // Component 0 of a one-float source sampled at the host's time, clamped to [0, 1];
    // false when it does not sample.
    bool SampleUnit(cISharedChannel* source, int32_t* hint, float* out);
    // The host's sample offset plus the heading offset of the key source's animation.
    float HeadingAngle() const;
    // C = From^-1 (To (Offset)) of the two space nodes' world transforms; false unless both
    // are set.
    bool SpaceTransform(cKRRigidTransform* out) const;
    // Both space nodes are set (SpaceTransform has a transform to give).
    bool HasSpaceChange() const { return spaceFrom && spaceTo; }
    // The motion source's heading, 0 without one or without a heading axis.
    float MotionAngle() const;
    // The rotation of angle about a valid axis (identity otherwise).
    static void AxisRotation(float* out, int32_t axis, float angle);
    static bool ValidAxis(int32_t axis) { return axis >= 0 && axis < kNoAxis; }

private:
    float Weight(float* remainder);
    float BaseWeight() const;

    cIChannelOwner* mOwner = nullptr;
    cIChannelAngleSolver* mAngleProvider = nullptr;
    cKRAutoRef<cIChannelExternalSource> mExternalSource;
};

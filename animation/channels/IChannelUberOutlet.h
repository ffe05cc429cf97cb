#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIChannel;
class cIChoreoQueue;
class cICompositionTreeNode;
class cIExtension;

// An uber outlet: a node extension that blends the channels connected to it by priority
// band and weight and writes the result into its node. Priorities run from 0 to 8 (8 is
// evaluated first); index arguments past a list answer null or change nothing.
class cIChannelUberOutlet : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0bb901db;
    static constexpr uint32_t kBands = 9;
    static constexpr uint32_t kTopBand = kBands - 1;

    // The outlet as extension object, without a reference.
    virtual cIExtension* GetExtension() = 0;
    // Evaluates and writes into the node at the time in milliseconds.
    virtual void Apply(int32_t time) = 0;
    // The queue that applies the outlet (not counted).
    virtual void SetTag(cIChoreoQueue* queue) = 0;
    // Steps from node up to the stop node or the top; answers the stop node or null.
    virtual cICompositionTreeNode* ComputeDepth(cICompositionTreeNode* node, cICompositionTreeNode* stop) = 0;
    virtual void SetName(const char* text) = 0;
    virtual void ComputeBandFactors(int32_t time) = 0;
    virtual void ComputeBandFactorsWithLead(int32_t time) = 0;
    // The channel of a blended record, without a reference.
    virtual cIChannel* GetChannel(uint32_t index) = 0;
    // Connects the channel to the blended list; true when the mode makes it the lead.
    virtual bool AddChannel(cIChannel* channel, int32_t priority, int32_t mode) = 0;
    virtual void RemoveChannel(uint32_t index) = 0;
    virtual void AddAdditiveChannel(cIChannel* channel, int32_t priority) = 0;
    virtual void RemoveAdditiveChannel(uint32_t index) = 0;
    virtual void SetPostMultiplyAdditive(bool on) = 0;
    // Nine per-band weights reserved for the lead channel, not owned; null for none.
    virtual void SetBandBaseA(const float* bases) = 0;
    virtual void SetBandBaseB(const float* bases) = 0;
    virtual cIChoreoQueue* GetTag() = 0;
    virtual int32_t GetDepth() = 0;
    virtual const char* GetName() = 0;
    virtual int32_t FindChannel(cIChannel* channel) = 0;
    virtual uint32_t GetChannelCount() = 0;
    virtual int32_t FindAdditiveChannel(cIChannel* channel) = 0;
    virtual uint32_t GetAdditiveChannelCount() = 0;
    virtual bool GetPostMultiplyAdditive() = 0;
    virtual float GetTotalWeight() = 0;
    // The nine band sums.
    virtual const float* GetBandSums() = 0;
};

// The attribute outlet's own operations: which attribute of which parts it writes.
class cIChannelUberOutletAttribute : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6ce2f848;

    // Also resolves the parts again.
    virtual void SetNames(const char* attributeName, const char* partName) = 0;
    virtual void SetAttributeId(uint32_t id) = 0;
    // 1 to 4 floats per value.
    virtual void SetCount(int32_t count) = 0;
    // The blended floats (count of them); false when there is nothing to write.
    virtual bool Evaluate(int32_t time, float* out) = 0;
    virtual const char* GetAttributeName() = 0;
    virtual const char* GetPartName() = 0;
    virtual uint32_t GetAttributeId() = 0;
    virtual int32_t GetCount() = 0;
};

// The position outlet's own operation: the blended translation.
class cIChannelUberOutletXYZ : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4bb92fef;

    virtual bool Evaluate(int32_t time, float* outPosition) = 0;
};

// The rotation outlet's own operations: the blended rotation (x, y, z, w).
class cIChannelUberOutletQ : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xebb6bf80;

    // Lets additive rotations apply when no blended channel contributes.
    virtual void SetAdditiveWhenIdle(bool on) = 0;
    virtual bool Evaluate(int32_t time, float* outRotation) = 0;
};

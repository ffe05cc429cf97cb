#pragma once
#include "animation/channels/ChannelConnection.h"
#include "animation/channels/IChannelUberOutlet.h"
#include "scenegraph/extensions/Extension.h"

#include <cstdint>
#include <string>
#include <vector>

class cITransformNode;

// What the three uber outlets share: the blended and additive connection lists, the
// priority-band weighting, the queue tag, depth and name, and the owner node's transform
// interface (not counted, renewed with every owner). The persisted form is the class header
// alone. Priorities are clamped to 0-8 on connection: they index the nine bands.
class cChannelUberOutlet : public cExtension, public cIChannelUberOutlet {
public:
    static constexpr uint32_t kCLSID = 0x0bb901df;
    static constexpr char kClassName[] = "cChannelUberOutlet";
    static constexpr uint32_t kVersion = 1;
    // Effective weights at or below this contribute nothing.
    static constexpr float kMinWeight = 0.00075f;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cExtension::AddRef(); }
    uint32_t Release() override { return cExtension::Release(); }
    bool IsSupportedInterface(uint32_t iid) override;
    void SetOwner(cIObjectGraphNode* owner) override;

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

    cIExtension* GetExtension() override { return this; }
    void SetTag(cIChoreoQueue* queue) override { mTag = queue; }
    cICompositionTreeNode* ComputeDepth(cICompositionTreeNode* node, cICompositionTreeNode* stop) override;
    void SetName(const char* text) override { mName = text ? text : ""; }
    void ComputeBandFactors(int32_t time) override;
    void ComputeBandFactorsWithLead(int32_t time) override;
    cIChannel* GetChannel(uint32_t index) override;
    bool AddChannel(cIChannel* channel, int32_t priority, int32_t mode) override;
    void RemoveChannel(uint32_t index) override;
    void AddAdditiveChannel(cIChannel* channel, int32_t priority) override;
    void RemoveAdditiveChannel(uint32_t index) override;
    void SetPostMultiplyAdditive(bool on) override { mPostMultiplyAdditive = on; }
    void SetBandBaseA(const float* bases) override { mBandBaseA = bases; }
    void SetBandBaseB(const float* bases) override { mBandBaseB = bases; }
    cIChoreoQueue* GetTag() override { return mTag; }
    int32_t GetDepth() override { return mDepth; }
    using cExtension::GetName;
    const char* GetName() override { return mName.c_str(); }
    int32_t FindChannel(cIChannel* channel) override;
    uint32_t GetChannelCount() override { return uint32_t(mBlended.size()); }
    int32_t FindAdditiveChannel(cIChannel* channel) override;
    uint32_t GetAdditiveChannelCount() override { return uint32_t(mAdditive.size()); }
    bool GetPostMultiplyAdditive() override { return mPostMultiplyAdditive; }
    float GetTotalWeight() override { return mTotal; }
    const float* GetBandSums() override { return mBandSums; }

    // The band factor of a priority times the record's weight. Inline: the blend takes one
    // per record and frame.
    float EffectiveWeight(const sChannelConnection& record) const {
        return mBandFactors[record.priority] * record.weight;
    }
    float GetBandFactor(uint32_t band) const { return band < kBands ? mBandFactors[band] : 0.0f; }
    float GetLeadShare() const { return mLeadShare; }
    bool HasLead() const { return mHasLead; }

protected:
    cChannelUberOutlet() = default;
    ~cChannelUberOutlet() override;

    using cRecords = std::vector<sChannelConnection>;
    // The class's own header (name, id); the extension part follows it.
    virtual void GetOwnClassInfo(cKRSerialClassInfo* out) = 0;
    cITransformNode* GetTransformNode() const { return mTransformNode; }
    // Blends count floats of each record (its position, or else its attribute floats): the
    // weighted mean of the blended records plus the weighted additive records; false when
    // no blended record contributes.
    bool BlendFloats(int32_t time, float* out, uint32_t count, bool positions);

    cRecords mBlended;
    cRecords mAdditive;
    bool mHasLead = false;
    bool mPostMultiplyAdditive = true;
    float mTotal = 0.0f;
    float mLeadShare = 0.0f;

private:
    static uint32_t ClampPriority(int32_t priority);
    static void Insert(cRecords& records, cIChannel* channel, uint32_t priority);
    static int32_t Find(const cRecords& records, cIChannel* channel);
    static void DisconnectRecord(sChannelConnection& record);
    void ClearBandsBelow(uint32_t band);
    void ScaleActiveBands();

    cIChoreoQueue* mTag = nullptr;
    int32_t mDepth = 0;
    std::string mName;
    const float* mBandBaseA = nullptr;
    const float* mBandBaseB = nullptr;
    float mBandSums[kBands] = {};
    float mBandFactors[kBands] = {};
    uint32_t mActiveBands[kBands] = {};
    uint32_t mActiveCount = 0;
    cITransformNode* mTransformNode = nullptr;
};

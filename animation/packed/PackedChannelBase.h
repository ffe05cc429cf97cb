#pragma once
#include "animation/channels/ISharedChannelCubicKeys.h"
#include "animation/packed/PackedViewBase.h"
#include "framework/com/KRUnknownOwned.h"

#include <cstdint>

class cIIKChain;

// What the read-only channels of every packed format share: they answer as cubic-key
// shared channels, count nothing, accept and ignore every edit, and evaluate the value
// with its derivative from their own key getters.
class cPackedChannelBase : public cKRUnknownOwned<cISharedChannelCubicKeys>, protected cPackedViewBase {
public:
    using cPackedViewBase::cPackedViewBase;

    bool QueryInterface(uint32_t iid, void** out) override;
    bool Read(cIKRPersistInputSerializer*) override { return true; }
    bool Write(cIKRPersistOutputSerializer*) override { return true; }
    cIKRPersistObject* GetIdentity() override;

    void SetChannelType(cIChannelType*, uint32_t) override {}
    void SetOwner(cIKRPersistObject*) override {}
    cIKRPersistObject* GetOwner() override { return ViewOwner(); }
    void SetName(const char*) override {}
    void SetLinkedChainName(const char*) override {}
    void Unused(uint32_t) override {}
    bool UpdateConstant() override { return false; }
    void RemoveRedundantKeys() override {}
    void ClearKeyRange(float, float, float, bool) override {}
    bool SampleCached(float time, int32_t* hints, float* cache, float* outRotation) override;
    bool Sample(float time, int32_t* hints, cIChannelData* out) override;

    void Reserve(uint32_t, uint32_t) override {}
    void AppendKey(float, float, float, float, uint32_t, bool) override {}
    void InsertKey(float, float, float, float, uint32_t, bool) override {}
    void RemoveKey(uint32_t, uint32_t) override {}
    void ClearComponent(uint32_t) override {}
    void ClearAllKeys() override {}
    void SetKeyTime(float, uint32_t, uint32_t) override {}
    void SetKeyValue(float, uint32_t, uint32_t) override {}
    void SetKeyInTangent(float, uint32_t, uint32_t) override {}
    void SetKeyOutTangent(float, uint32_t, uint32_t) override {}
    void SetValueFlag(bool) override {}
    void MarkModified() override {}
    void CompactKeys(bool, bool, cISharedChannelCubicKeys*) override {}
    uint32_t FixFrameTimes(uint32_t) override { return 0; }
    void FitCubicTangents(uint32_t, uint32_t) override {}
    uint32_t GetKeyCapacity(uint32_t) override { return 0; }
    bool EvaluateWithDerivative(float time, int32_t* hint, uint32_t c, float* value, float* derivative) override;

    // The position of the linked IK chain over all chains of the resource; -1 for none.
    virtual int32_t FindLinkedChainIndex() = 0;
    cIIKChain* FindLinkedChain();
};

// The cubic Hermite segment with end values y0, y1 and end tangents m0, m1 at u in [0, 1].
float PackedHermite(float y0, float y1, float m0, float m1, float u);

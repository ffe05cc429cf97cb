#pragma once
#include "animation/outlets/ChannelUberOutlet.h"

#include <string>
#include <vector>

// The attribute outlet ("outlet_uber_Attribute"): writes the blended one to four floats
// into an attribute of those parts of its node whose attribute group rows match its names
// (part name "*" matches every part; names compare without regard to ASCII case). It
// listens to its owner's "AttributeInfosUpdated" to find the parts again, and stops
// listening as soon as it leaves that owner.
class cChannelUberOutletAttribute final : public cChannelUberOutlet, public cIChannelUberOutletAttribute {
public:
    static constexpr uint32_t kCLSID = 0x6ce2f84c;
    static constexpr char kClassName[] = "cChannelUberOutletAttribute";
    static constexpr int32_t kMaxCount = 4;

    cChannelUberOutletAttribute() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cChannelUberOutlet::AddRef(); }
    uint32_t Release() override { return cChannelUberOutlet::Release(); }
    bool IsSupportedInterface(uint32_t iid) override;
    cIExtension* Clone() override;
    const char* GetTypeName() override { return "outlet_uber_Attribute"; }
    void SetOwner(cIObjectGraphNode* owner) override;
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;

    void Apply(int32_t time) override;
    void SetNames(const char* attributeName, const char* partName) override;
    void SetAttributeId(uint32_t id) override;
    void SetCount(int32_t count) override { mCount = count; }
    bool Evaluate(int32_t time, float* out) override;
    const char* GetAttributeName() override { return mAttributeName.c_str(); }
    const char* GetPartName() override { return mPartName.c_str(); }
    uint32_t GetAttributeId() override { return mAttributeId; }
    int32_t GetCount() override { return mCount; }

    // The matching rows' positions, in row order.
    const std::vector<int32_t>& GetPartIndices() const { return mPartIndices; }

protected:
    void GetOwnClassInfo(cKRSerialClassInfo* out) override;

private:
    ~cChannelUberOutletAttribute() override;
    void ResolveTargets();
    void Listen(cIObjectGraphNode* owner, bool on);
    // Whether the target describes the attribute with a value kind other than kind.
    bool RefusesKind(uint32_t kind);

    uint32_t mAttributeId = 0;
    std::string mAttributeName;
    std::string mPartName;
    int32_t mCount = 0;
    float mBlendedValue[kMaxCount] = {};
    cICompositionTreeNode* mTarget = nullptr;
    std::vector<int32_t> mPartIndices;
};

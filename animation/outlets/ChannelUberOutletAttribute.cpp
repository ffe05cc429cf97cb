/*
 * Blends attribute floats and writes the result to the matching parts of the owner node. A change
 * of owner, names or attribute id, or the owner's update message, runs ResolveTargets, which
 * caches the target and its part indices. Apply works from that cache: it evaluates the blend,
 * checks the value kind and writes one typed value to the cached parts.
 */
#include "animation/outlets/ChannelUberOutletAttribute.h"

#include "framework/com/KREventTypeTable.h"
#include "framework/com/KRTypedValue.h"
#include "platform/AsciiCase.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/SGNodeTypes.h"

namespace {

constexpr char kAnyPart[] = "*";

// Writes value to every part index of the target.
template <class tValue>
void WriteParts(cICompositionTreeNode* target, uint32_t id, const std::vector<int32_t>& parts, const float* floats) {
    const tValue value(floats);
    for (int32_t part : parts) target->SetAttribute(id, uint32_t(part), &value);
}

}  // namespace

cIKRUnknown* cChannelUberOutletAttribute::Create() {
    return static_cast<cIChannelUberOutlet*>(new cChannelUberOutletAttribute);
}

// Disconnects first, so the owner cannot send its message to an outlet that is gone.
cChannelUberOutletAttribute::~cChannelUberOutletAttribute() { Listen(cExtension::GetOwner(), false); }

bool cChannelUberOutletAttribute::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == cIChannelUberOutletAttribute::kIID)
        return KRAnswerInterface<cIChannelUberOutletAttribute>(this, out);
    return cChannelUberOutlet::QueryInterface(iid, out);
}

bool cChannelUberOutletAttribute::IsSupportedInterface(uint32_t iid) {
    return iid == cIChannelUberOutletAttribute::kIID || cChannelUberOutlet::IsSupportedInterface(iid);
}

// Copies the settings straight into the fields, since a clone without an owner has nothing to
// resolve until its SetOwner runs. Connected channels are not copied.
cIExtension* cChannelUberOutletAttribute::Clone() {
    auto* clone = new cChannelUberOutletAttribute;
    clone->SetName(GetName());
    clone->mAttributeId = mAttributeId;
    clone->mAttributeName = mAttributeName;
    clone->mPartName = mPartName;
    clone->mCount = mCount;
    clone->AddRef();
    return clone;
}

void cChannelUberOutletAttribute::GetOwnClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

void cChannelUberOutletAttribute::Listen(cIObjectGraphNode* owner, bool on) {
    if (!owner) return;
    cIKRConnectable* self = static_cast<cIExtension*>(this);
    if (on)
        owner->Connect(kKRMsgAttributeInfosUpdated, self, kKRMsgAttributeInfosUpdated);
    else
        owner->Disconnect(kKRMsgAttributeInfosUpdated, self, kKRMsgAttributeInfosUpdated);
}

void cChannelUberOutletAttribute::SetOwner(cIObjectGraphNode* owner) {
    // Read before the base class replaces it, because the old owner must be disconnected too.
    // Setting the same owner again keeps the existing connection but still resolves the targets.
    cIObjectGraphNode* old = cExtension::GetOwner();
    if (old != owner) Listen(old, false);
    cChannelUberOutlet::SetOwner(owner);
    if (old != owner) Listen(owner, true);
    ResolveTargets();
}

void cChannelUberOutletAttribute::HandleMessage(uint32_t messageId, uintptr_t word, void* data,
                                                 cIKRConnectable* source) {
    if (messageId == kKRMsgAttributeInfosUpdated) ResolveTargets();
    cChannelUberOutlet::HandleMessage(messageId, word, data, source);
}

void cChannelUberOutletAttribute::SetNames(const char* attributeName, const char* partName) {
    mAttributeName = attributeName ? attributeName : "";
    mPartName = partName ? partName : "";
    ResolveTargets();
}

void cChannelUberOutletAttribute::SetAttributeId(uint32_t id) {
    mAttributeId = id;
    ResolveTargets();
}

void cChannelUberOutletAttribute::ResolveTargets() {
    // Cleared before the early return, so an owner that is null or no composition tree node leaves
    // nothing for Apply to write to.
    mPartIndices.clear();
    mTarget = nullptr;
    cIObjectGraphNode* owner = cExtension::GetOwner();
    cICompositionTreeNode* target = nullptr;
    if (!owner || !owner->QueryInterface(cICompositionTreeNode::kIID, reinterpret_cast<void**>(&target)) || !target)
        return;
    // Not counted: the owner holds the outlet on its extension list.
    mTarget = target;
    target->Release();
    sSGAttributeGroupRange range;
    mTarget->GetAttributeGroupRange(&range, mAttributeId);
    const auto* row = static_cast<const sSGAttributeGroupRow*>(range.begin);
    const auto* end = static_cast<const sSGAttributeGroupRow*>(range.end);
    // The star counts as a wildcard only when it is the whole part name, not inside a longer one.
    const bool anyPart = mPartName == kAnyPart;
    // index advances on skipped rows too, because the row's position is what SetAttribute takes as
    // the part. If rows 0 and 2 match, the list is 0, 2.
    for (int32_t index = 0; row && row < end; ++row, ++index) {
        if (!platform::EqualsNoCase(mAttributeName, row->name ? row->name : "")) continue;
        if (!anyPart && !platform::EqualsNoCase(mPartName, row->group)) continue;
        mPartIndices.push_back(index);
    }
}

bool cChannelUberOutletAttribute::Evaluate(int32_t time, float* out) {
    // The upper bound matches the size of mBlendedValue; other callers must give room for mCount
    // floats.
    if (!out || mCount < 1 || mCount > kMaxCount) return false;
    return BlendFloats(time, out, uint32_t(mCount), false);
}

bool cChannelUberOutletAttribute::RefusesKind(uint32_t kind) {
    sKREventType info;
    mTarget->FindAttributeInfo(&info, mAttributeId);
    // An id of 0 is taken as no description, and then no kind is refused.
    return info.id != 0 && info.parameterType != kind;
}

void cChannelUberOutletAttribute::Apply(int32_t time) {
    // RefusesKind uses mTarget without a test of its own and relies on this one.
    if (mPartIndices.empty() || mCount == 0 || mBlended.empty() || !mTarget) return;
    if (mCount > kMaxCount || !Evaluate(time, mBlendedValue)) return;
    switch (mCount) {
        case 1:
            if (!RefusesKind(kKRTypedFloat1)) WriteParts<cKRTypedFloat1>(mTarget, mAttributeId, mPartIndices, mBlendedValue);
            break;
        case 2:
            if (!RefusesKind(kKRTypedFloat2)) WriteParts<cKRTypedFloat2>(mTarget, mAttributeId, mPartIndices, mBlendedValue);
            break;
        case 3:
            if (!RefusesKind(kKRTypedFloat3)) WriteParts<cKRTypedFloat3>(mTarget, mAttributeId, mPartIndices, mBlendedValue);
            break;
        // Reached with a count of 4 alone: Evaluate has refused counts below 1, negative ones
        // included, and the test above those over kMaxCount.
        default:
            if (!RefusesKind(kKRTypedFloat4)) WriteParts<cKRTypedFloat4>(mTarget, mAttributeId, mPartIndices, mBlendedValue);
            break;
    }
}

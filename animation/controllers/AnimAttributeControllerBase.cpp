/*
 * Connects the channels of a playing animation to attribute outlets on scene-graph nodes.
 * BindAttributes finds the host's queue and start node and walks the targets; BindTarget then
 * takes each channel through CollectorFor, FindOrCreateOutlet and CreateAttributeChannel, in that
 * order. Channels with the same attribute id share a collector during one binding, and the
 * collectors are dropped at its end. The scratch values last as long as the controller and carry
 * the sample of a constant channel. A channel that finds no node, row or outlet is passed over,
 * and the rest still bind.
 */
#include "animation/controllers/AnimAttributeControllerBase.h"

#include "animation/channels/ChannelAttribute.h"
#include "animation/channels/ChannelBase.h"
#include "animation/channels/ChannelData.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/ChannelValueAccess.h"
#include "animation/channels/IAnimNode.h"
#include "animation/channels/IChannelData.h"
#include "animation/channels/IChannelUberOutlet.h"
#include "animation/channels/IControlledChannel.h"
#include "animation/channels/ISharedChannel.h"
#include "animation/controllers/ISimpleController.h"
#include "animation/nodes/IChoreoQueue.h"
#include "animation/outlets/ChannelUberOutletAttribute.h"
#include "animation/packed/IAnimTarget.h"
#include "animation/resources/IAnimResource.h"
#include "framework/com/KRCOM.h"
#include "framework/text/KRString.h"
#include "platform/AsciiCase.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/SGNodeCollector.h"
#include "scenegraph/nodes/SGNodeTypes.h"

#include <algorithm>
#include <string>

namespace {

constexpr char kAttributeControllerAnyOwner[] = "*";
// A mirrored host negates the first float of the channel of this name id.
constexpr uint32_t kAttributeControllerMirroredNameId = 0x4485a8db;

// Null reads as "", so a missing name equals an empty one.
bool AttributeControllerSameText(const char* a, const char* b) {
    return platform::EqualsNoCase(a ? a : "", b ? b : "");
}

// The attribute outlet on the node with those names and count, with a reference.
cKRAutoRef<cIChannelUberOutletAttribute> AttributeControllerFindOutlet(cICompositionTreeNode* node,
                                                                       const char* attributeName,
                                                                       const char* partName, int32_t count) {
    for (cIExtension* extension = node->GetFirstExtension(); extension; extension = extension->GetNext()) {
        if (!extension->IsSupportedInterface(cIChannelUberOutletAttribute::kIID)) continue;
        cKRAutoRef<cIChannelUberOutletAttribute> outlet;
        if (!extension->QueryInterface(cIChannelUberOutletAttribute::kIID, outlet.ReceiveVoid()) || !outlet) continue;
        // The count belongs to the match: an outlet of three floats is not reused for a channel of
        // one, even under the same names.
        if (AttributeControllerSameText(outlet->GetAttributeName(), attributeName) &&
            AttributeControllerSameText(outlet->GetPartName(), partName) && outlet->GetCount() == count)
            return outlet;
    }
    return {};
}

}  // namespace

cAnimAttributeControllerBase::cAnimAttributeControllerBase() {
    cIChannelType* types[kScratchCount] = {GetChannelTypeF1(), GetChannelTypeF2(), GetChannelTypeF3(),
                                           GetChannelTypeF4()};
    // Slot i holds values of i + 1 floats, which GetScratchValue relies on when it takes slot
    // count - 1.
    for (int32_t i = 0; i < kScratchCount; ++i) {
        mScratch[i] = static_cast<cIChannelData*>(new cChannelData);
        mScratch[i]->SetType(types[i]);
    }
}

cAnimAttributeControllerBase::~cAnimAttributeControllerBase() {
    // Releases the collectors before the scratch values; member destruction alone would take them
    // the other way round, as mScratch is declared later.
    mCollectors.clear();
    for (cKRAutoRef<cIChannelData>& scratch : mScratch) scratch.Reset();
}

cIChannelData* cAnimAttributeControllerBase::GetScratchValue(int32_t count) const {
    // Three floats take slot 2, while a count of 0 or 7 falls back to slot 0, so the index stays
    // in range.
    return count >= 2 && count <= kScratchCount ? mScratch[count - 1].Get() : mScratch[0].Get();
}

void cAnimAttributeControllerBase::Update(int32_t time) {
    if (cIAnimNode* host = GetHost()) host->Update(time);
}

void cAnimAttributeControllerBase::BindAttributes() {
    cIAnimNode* host = GetHost();
    cIAnimResource* animation = host ? host->GetAnimation() : nullptr;
    if (!animation || animation->GetTargetCount() == 0) return;
    // The queue is asked for its extension side because the node that owns the extension is where
    // the collectors start. If a link of this chain is absent, nothing is bound.
    cIChoreoQueue* queue = host->GetQueue();
    cKRAutoRef<cIExtension> queueExtension;
    cKRAutoRef<cITransformNode> reference;
    if (!queue || !queue->QueryInterface(cIExtension::kIID, queueExtension.ReceiveVoid()) || !queueExtension ||
        !queueExtension->GetOwner() ||
        !queueExtension->GetOwner()->QueryInterface(cITransformNode::kIID, reference.ReceiveVoid()) || !reference)
        return;
    // A derived class that does not apply mirroring binds under plain names, and its channels do
    // not get the mirror flag either.
    const bool mirrored = AppliesMirroring() && host->IsMirrored();
    for (uint32_t t = 0; t < animation->GetTargetCount(); ++t) {
        cIAnimTarget* target = animation->GetTarget(t);
        if (target && BindsTarget(target)) BindTarget(queue, reference, host, target, mirrored);
    }
    // The collectors serve one binding: the nodes below the character change.
    mCollectors.clear();
}

void cAnimAttributeControllerBase::BindTarget(cIChoreoQueue* queue, cITransformNode* reference, cIAnimNode* host,
                                              cIAnimTarget* target, bool mirrored) {
    const char* ownerName = target->GetName();
    for (uint32_t c = 0; c < target->GetChannelCount(); ++c) {
        cISharedChannel* channel = target->GetChannel(c);
        if (!channel) continue;
        // Declared outside the condition because attributeName may point into it until the end of
        // the pass.
        cKRString mirroredName;
        if (mirrored) channel->GetMirroredName(mirroredName);
        const char* attributeName = mirrored ? mirroredName.CStr() : channel->GetName();
        const uint32_t attributeId = channel->GetTypeParam();
        cSGNodeCollector* collector = CollectorFor(queue, reference, attributeId);
        if (!collector) continue;
        cKRAutoRef<cIChannelUberOutletAttribute> outlet =
            FindOrCreateOutlet(queue, collector, ownerName, attributeName, attributeId, channel->GetChannelType());
        if (outlet) CreateAttributeChannel(queue, host, channel, outlet, mirrored);
    }
}

cSGNodeCollector* cAnimAttributeControllerBase::CollectorFor(cIChoreoQueue* queue, cITransformNode* reference,
                                                             uint32_t attributeId) {
    // A kept collector is returned even when it is empty; FindOrCreateOutlet then has no node to
    // try and returns null.
    for (cKRAutoRef<cISGNodeVisitor>& visitor : mCollectors) {
        auto* collector = static_cast<cSGNodeCollector*>(visitor.Get());
        if (collector->GetMessageId() == attributeId) return collector;
    }
    cKRAutoRef<cISGNodeVisitor> visitor;
    if (!KRCreateInstance(cSGNodeCollector::kCLSID, visitor.Receive()) || !visitor) return nullptr;
    // The class's factory makes a cSGNodeCollector.
    auto* collector = static_cast<cSGNodeCollector*>(visitor.Get());
    // Mask and id are set before Visit, since the walk from the reference node decides what the
    // collector holds.
    collector->SetPruneBit(queue->GetRootSearchMask());
    collector->SetMessageId(attributeId);
    collector->Visit(reference);
    // Stored even when it found nothing, so later channels of this id do not repeat the walk. The
    // raw pointer stays good after the move because the list now holds the reference.
    mCollectors.push_back(std::move(visitor));
    return collector->GetCount() > 0 ? collector : nullptr;
}

cKRAutoRef<cIChannelUberOutletAttribute> cAnimAttributeControllerBase::FindOrCreateOutlet(
    cIChoreoQueue* queue, cSGNodeCollector* collector, const char* ownerName, const char* attributeName,
    uint32_t attributeId, cIChannelType* type) {
    if (!queue || !collector || !type) return {};
    const bool anyOwner = AttributeControllerSameText(ownerName, kAttributeControllerAnyOwner);
    const int32_t count = OutletCount(type);
    // The first matching row ends the search, whether an outlet is found, made or fails to be
    // created; later nodes are not tried.
    for (uint32_t n = 0; n < collector->GetCount(); ++n) {
        cICompositionTreeNode* node = collector->GetNode(n);
        sSGAttributeGroupRange range;
        node->GetAttributeGroupRange(&range, attributeId);
        const auto* row = static_cast<const sSGAttributeGroupRow*>(range.begin);
        const auto* end = static_cast<const sSGAttributeGroupRow*>(range.end);
        for (; row && row < end; ++row) {
            if (!AttributeControllerSameText(row->name, attributeName)) continue;
            if (!anyOwner && !AttributeControllerSameText(row->group.c_str(), ownerName)) continue;
            // An outlet already on the node is reused, so channels with the same names and count
            // meet in one outlet.
            cKRAutoRef<cIChannelUberOutletAttribute> found =
                AttributeControllerFindOutlet(node, attributeName, ownerName, count);
            if (found) return found;
            // The row's owner is copied: the outlet's names resolve the node's rows again.
            const std::string rowOwner = row->group;
            cKRAutoRef<cIChannelUberOutlet> made;
            cKRAutoRef<cIChannelUberOutletAttribute> outlet;
            if (!KRCreateInstance(cChannelUberOutletAttribute::kCLSID, made.Receive()) || !made ||
                !made->QueryInterface(cIChannelUberOutletAttribute::kIID, outlet.ReceiveVoid()) || !outlet)
                return {};
            outlet->SetCount(count);
            outlet->SetNames(attributeName, NewOutletPartName(ownerName, rowOwner.c_str()));
            outlet->SetAttributeId(attributeId);
            queue->AddOutlet(made);
            // Being an extension of the node is what lets AttributeControllerFindOutlet come
            // across this outlet for later channels.
            node->AddExtension(made->GetExtension());
            return outlet;
        }
    }
    return {};
}

void cAnimAttributeControllerBase::CreateAttributeChannel(cIChoreoQueue* queue, cIAnimNode* host,
                                                          cISharedChannel* channel,
                                                          cIChannelUberOutletAttribute* outlet, bool mirrored) {
    cKRAutoRef<cIChannelUberOutlet> blender;
    if (!host || !channel || !outlet || !outlet->QueryInterface(cIChannelUberOutlet::kIID, blender.ReceiveVoid()) ||
        !blender)
        return;
    cKRAutoRef<cIChannel> made;
    if (!KRCreateInstance(cChannelAttribute::kCLSID, made.Receive()) || !made || !made->AsAttribute()) return;
    cChannelAttribute* attribute = made->AsAttribute();
    const int32_t count = outlet->GetCount();
    attribute->SetComponentCount(count);
    AddChannel(made);
    attribute->keySource = channel;
    // Keys are the default; a controlled channel changes this to external, and a constant one
    // overrides either.
    int32_t mode = cChannelBase::kModeKeys;
    cKRAutoRef<cISimpleController> driver;
    cKRAutoRef<cIControlledChannel> controlled;
    if (channel->QueryInterface(cIControlledChannel::kIID, controlled.ReceiveVoid()) && controlled) {
        // The driving controller writes the value from outside; one that does not start
        // leaves the channel without a value.
        if (KRCreateInstance(controlled->GetControllerClassId(), driver.Receive()) && driver &&
            !driver->Attach(queue, controlled)) {
            driver->Detach();
            driver.Reset();
        }
        mode = cChannelBase::kModeExternal;
    }
    // A constant channel is sampled once, at time 0, and its floats are kept in the attribute.
    // When the sample fails the constant is left as it was, though the mode still changes.
    if (channel->IsConstant()) {
        cIChannelData* scratch = GetScratchValue(count);
        int32_t hints[4] = {};
        const float* floats = channel->Sample(0.0f, hints, scratch) ? scratch->GetConstData() : nullptr;
        // The copy takes the smallest of the component count, kMaxComponents and the floats the
        // scratch value holds: with three components and a one-float value, one float is copied.
        const int32_t copied = std::clamp(attribute->GetComponentCount(), 0, cChannelAttribute::kMaxComponents);
        if (floats) std::copy_n(floats, std::min<uint32_t>(uint32_t(copied), ChannelValueFloatCount(scratch)),
                                attribute->constant);
        mode = cChannelBase::kModeConstantKeys;
    }
    attribute->mode = mode;
    attribute->SetExternalSource(driver);
    // Compares the id of the channel's own name, not of the mirrored name it was bound under.
    if (mirrored && channel->GetNameId() == kAttributeControllerMirroredNameId) {
        attribute->mirror = true;
        attribute->mirrorAxis = 0;
    }
    const int32_t priority = host->GetPriority();
    // The value flag chooses between a plain and an additive connection. Only the plain one is
    // given the mode, which is why the mode must be settled before this point.
    if (channel->GetValueFlag())
        blender->AddChannel(made, priority, mode);
    else
        blender->AddAdditiveChannel(made, priority);
}

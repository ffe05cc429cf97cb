/*
 * Plays an animation on a skeleton by creating channels that the queue's outlets on the bones
 * evaluate. SetUp gathers the host, player, queue and reference node into one binding, then walks
 * the bone targets, passing each to BindPlainChannels and then to BindChains. Both fill in the
 * fields that depend on the channel and call BindChannel, which finds the bone and picks a mode.
 * BindOnBone then finds or creates the outlet and configures a new channel on it. The host has to
 * be set, with a queue owned by a transform node, before SetUp runs, or nothing is bound.
 */
#include "animation/controllers/AnimBoneController.h"

#include "animation/channels/ChannelBase.h"
#include "animation/channels/ChannelData.h"
#include "animation/channels/ChannelQ.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/ChannelXYZ.h"
#include "animation/channels/IAnimNode.h"
#include "animation/channels/IChannelData.h"
#include "animation/channels/IChannelType.h"
#include "animation/channels/IChannelUberOutlet.h"
#include "animation/channels/IControlledChannel.h"
#include "animation/channels/ISharedChannel.h"
#include "animation/common/RotationFunctions.h"
#include "animation/controllers/ISimpleController.h"
#include "animation/ik/IIKChain.h"
#include "animation/ik/IIKTarget.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/nodes/IAnimPlayerNode.h"
#include "animation/nodes/IChoreoQueue.h"
#include "animation/packed/IAnimTarget.h"
#include "animation/resources/IAnimResource.h"
#include "framework/com/KRCOM.h"
#include "scenegraph/extensions/IBoneDataExtension.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/ITransformNode.h"

#include <algorithm>

namespace {

constexpr uint32_t kBoneControllerRootRotationId = 0x6c918d88;
constexpr uint32_t kBoneControllerRootTranslationId = 0xe6e97a71;
constexpr uint32_t kBoneControllerCineCamId = 0x7af75043;
constexpr uint32_t kBoneControllerSelfId = 0x6e80a11a;
constexpr uint32_t kBoneControllerChainWeight = 0xe9c7f1ad;
constexpr uint32_t kBoneControllerTargetWeight = 0xe9c7f1a6;
constexpr uint32_t kBoneControllerTranslation = 0xfb5b3383;
constexpr uint32_t kBoneControllerOrientation = 0x9b5b3506;
constexpr int32_t kBoneControllerUnscaledTargetKind = 5;
constexpr int32_t kBoneControllerZAxis = 2;
// Rotation outlets of these bones let additive rotations play while no clip drives them:
// the head, the three spine bones and the neck.
constexpr uint32_t kBoneControllerIdleAdditiveBones[] = {0x42cd1793, 0xe446cac7, 0xe087d770, 0xedc4f1a9, 0x1a9f50fd};

bool BoneControllerTypeIs(cISharedChannel* channel, cIChannelType* type) {
    cIChannelType* own = channel->GetChannelType();
    if (!own || !type) return false;
    // Two distinct type objects still match when their float count and value operations agree, so
    // the test does not depend on sharing one type instance. A missing type on either side never
    // matches.
    return own == type || (own->GetFloatCount() == type->GetFloatCount() && own->GetValueOps() == type->GetValueOps());
}

bool BoneControllerIsRotation(cISharedChannel* channel) { return BoneControllerTypeIs(channel, GetChannelTypeQ()); }
bool BoneControllerIsOneFloat(cISharedChannel* channel) { return BoneControllerTypeIs(channel, GetChannelTypeF1()); }

cIBoneDataExtension* BoneControllerBoneData(cIExtension* extension) {
    cIBoneDataExtension* data = nullptr;
    if (!extension || !extension->QueryInterface(cIBoneDataExtension::kIID, reinterpret_cast<void**>(&data)) || !data)
        return nullptr;
    // Not kept: the bone holds it.
    data->Release();
    return data;
}

// The IK chain the channel names as linked, or null.
cIIKChain* BoneControllerLinkedChain(cIAnimTarget* target, cISharedChannel* channel) {
    const char* name = channel->GetLinkedChainName();
    // An empty name counts as no link, the same as a null one.
    return name && *name ? target->FindIKChain(name) : nullptr;
}

// The rotation or position outlet of the queue already on the bone, with a reference.
cKRAutoRef<cIChannelUberOutlet> BoneControllerFindOutlet(cITransformNode* bone, cIChoreoQueue* queue, bool rotation) {
    const uint32_t iid = rotation ? cIChannelUberOutletQ::kIID : cIChannelUberOutletXYZ::kIID;
    for (cIExtension* extension = bone->GetFirstExtension(); extension; extension = extension->GetNext()) {
        // The interface id tells rotation outlets from position outlets, and the tag test below
        // picks the one made for this queue. Outlets of other queues on the same bone are passed
        // over.
        if (!extension->IsSupportedInterface(iid)) continue;
        cKRAutoRef<cIChannelUberOutlet> outlet;
        if (extension->QueryInterface(cIChannelUberOutlet::kIID, outlet.ReceiveVoid()) && outlet &&
            outlet->GetTag() == queue)
            return outlet;
    }
    return {};
}

}  // namespace

// Working values of one BindChannel call. They live across both BindOnBone passes when a root
// channel needs two, so a value set before the first pass can be used by the second.
struct cAnimBoneController::sBindState {
    cITransformNode* bone = nullptr;
    cIBoneDataExtension* boneData = nullptr;
    uint32_t nameId = 0;
    bool rotation = false;
    bool absolute = false;
    // Sum of the animation's heading offset and the host's sample offset; zero means no extra
    // turn.
    float heading = 0.0f;
    bool hasOwner = false;
    int32_t mode = cChannelBase::kModeKeys;
    float scaleDirection = -1.0f;
    cISharedChannel* scaleFade = nullptr;
    bool root = false;
    // Non-null only during the first of two root passes. It remembers the real root bone while
    // bone points at the reference node, and it makes BindOnBone stop early.
    cITransformNode* pendingRoot = nullptr;
    // The controller that writes a controlled channel's value, once it has started.
    cKRAutoRef<cISimpleController> externalSource;
};

cIKRUnknown* cAnimBoneController::Create() { return static_cast<cIAnimController*>(new cAnimBoneController); }

cAnimBoneController::cAnimBoneController() {
    // The scratch values get their types once here, because BindOnBone samples constant channels
    // straight into them.
    mRotationScratch = static_cast<cIChannelData*>(new cChannelData);
    mRotationScratch->SetType(GetChannelTypeQ());
    mPositionScratch = static_cast<cIChannelData*>(new cChannelData);
    mPositionScratch->SetType(GetChannelTypeXYZ());
}

cAnimBoneController::~cAnimBoneController() {
    mRotationScratch.Reset();
    mPositionScratch.Reset();
}

bool cAnimBoneController::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == cIAnimBoneController::kIID) return KRAnswerInterface<cIAnimBoneController>(this, out);
    return cAnimControllerBase::QueryInterface(iid, out);
}

void cAnimBoneController::Update(int32_t time) {
    // Channels are not touched here; without a host the tick does nothing.
    if (cIAnimNode* host = GetHost()) host->Update(time);
}

void cAnimBoneController::SetUp() {
    cIAnimNode* host = GetHost();
    cIAnimResource* animation = host ? host->GetAnimation() : nullptr;
    if (!animation || animation->GetTargetCount() == 0) return;
    cKRAutoRef<cIAnimPlayerNode> player;
    host->QueryInterface(cIAnimPlayerNode::kIID, player.ReceiveVoid());
    cIChoreoQueue* queue = host->GetQueue();
    cKRAutoRef<cIExtension> queueExtension;
    cKRAutoRef<cITransformNode> reference;
    // The reference node is whatever transform node owns the queue's extension. If any link in
    // this chain is missing, set-up ends before a channel is made.
    if (!player || !queue || !queue->QueryInterface(cIExtension::kIID, queueExtension.ReceiveVoid()) ||
        !queueExtension || !queueExtension->GetOwner() ||
        !queueExtension->GetOwner()->QueryInterface(cITransformNode::kIID, reference.ReceiveVoid()))
        return;
    // The fields set here hold for the whole animation. The two bind methods take the binding by
    // value, so what they change for one target, such as the ik flag, does not carry over to the
    // next.
    sBoneChannelBinding binding;
    binding.referenceNode = reference;
    binding.queue = queue;
    binding.host = host;
    binding.player = player;
    binding.animation = animation;
    binding.mirrored = host->IsMirrored();
    for (uint32_t t = 0; t < animation->GetTargetCount(); ++t) {
        cIAnimTarget* target = animation->GetTarget(t);
        if (!target || !target->IsBoneTarget()) continue;
        binding.target = target;
        BindPlainChannels(binding, target);
        BindChains(binding, target);
    }
}

void cAnimBoneController::BindPlainChannels(sBoneChannelBinding binding, cIAnimTarget* target) {
    for (uint32_t c = 0; c < target->GetChannelCount(); ++c) {
        cISharedChannel* channel = target->GetChannel(c);
        // One-float channels are not bound to bones here; weights and fades are looked up by id
        // and attached to other channels as sources. Channels that belong to IK are left to
        // BindChains.
        if (!channel || BoneControllerIsOneFloat(channel) || !target->IsChannelOutsideIK(c)) continue;
        binding.weight = nullptr;
        // A channel linked to a chain needs that chain's weight channel and is skipped without it.
        // A channel with no linked chain is bound with a null weight.
        if (cIIKChain* chain = BoneControllerLinkedChain(target, channel)) {
            const uint32_t id = chain->GetChainChannelId();
            binding.weight = id ? target->FindChannelById(id, kBoneControllerChainWeight) : nullptr;
            if (!binding.weight) continue;
        }
        binding.channel = channel;
        binding.spaceNode = nullptr;
        binding.targetNodeSpace = false;
        // This channel is placed in the space of the player's first target node. With no such node
        // spaceNode stays null, and BindOnBone then ignores targetNodeSpace.
        if (channel->GetNameId() == kBoneControllerCineCamId) {
            cKRAutoRef<cITransformNode> space;
            cIKRUnknown* first = binding.player->GetTargetNodeCount() > 0 ? binding.player->GetTargetNode(0) : nullptr;
            if (first && first->QueryInterface(cITransformNode::kIID, space.ReceiveVoid())) binding.spaceNode = space;
            binding.targetNodeSpace = true;
        }
        BindChannel(binding);
    }
}

void cAnimBoneController::BindChains(sBoneChannelBinding binding, cIAnimTarget* target) {
    binding.ik = true;
    for (uint32_t k = 0; k < target->GetIKChainCount(); ++k) {
        cIIKChain* chain = target->GetIKChain(k);
        if (!chain) continue;
        const uint32_t chainId = chain->GetChainChannelId();
        binding.weight = chainId ? target->FindChannelById(chainId, kBoneControllerChainWeight) : nullptr;
        const uint32_t auxiliary = binding.mirrored ? chain->GetMirroredAuxiliaryId() : chain->GetAuxiliaryId();
        cITransformNode* auxiliaryBone = nullptr;
        cIExtension* auxiliaryData = nullptr;
        // An id of zero means the chain has no auxiliary bone and binding goes on. A non-zero id
        // whose bone is not found drops the whole chain, targets and pole alike.
        if (auxiliary != 0) {
            auxiliaryBone = binding.queue->FindBone(auxiliary, &auxiliaryData);
            if (!auxiliaryBone) continue;
        }
        // Becomes true once one target resolves to a node; the pole at the end is bound only in
        // that case.
        bool resolved = false;
        for (uint32_t g = 0; g < chain->GetTargetCount(); ++g) {
            cIIKTarget* ikTarget = chain->GetTarget(g);
            if (!ikTarget) continue;
            const uint32_t targetId = ikTarget->GetTargetChannelId();
            binding.fade = targetId ? target->FindChannelById(targetId, kBoneControllerTargetWeight) : nullptr;
            uint32_t id = 0;
            cITransformNode* node = nullptr;
            cIExtension* nodeData = nullptr;
            // Cleared for each target, so a second orientation found for the previous target
            // cannot reach this one's position channel.
            binding.secondRotation = nullptr;
            binding.targetNodeSpace = false;
            // A resolved target gives its position and orientation in the space of the node found.
            // Either channel may be absent, and the other is still bound.
            if (ResolveChainNode(binding.referenceNode, binding.host, ikTarget, &id, &node, &nodeData)) {
                resolved = true;
                binding.spaceNode = node;
                binding.spaceBoneData = nodeData;
                binding.selfReference = id == kBoneControllerSelfId;
                const uint32_t position = ikTarget->GetPositionId();
                binding.channel = position ? target->FindChannelById(position, kBoneControllerTranslation) : nullptr;
                if (binding.channel) BindChannel(binding);
                const uint32_t orientation = ikTarget->GetOrientationId();
                binding.channel = orientation ? target->FindChannelById(orientation, kBoneControllerOrientation) : nullptr;
                if (binding.channel) {
                    const uint32_t second = ikTarget->GetSecondOrientationId();
                    // Looked up after the position has been bound, so only the orientation channel
                    // carries the second rotation.
                    binding.secondRotation = second ? target->FindChannelById(second, kBoneControllerOrientation) : nullptr;
                    BindChannel(binding);
                }
                continue;
            }
            // An unresolved target has no node to be placed against, so the space fields are
            // cleared and the channels linked to this chain by name are bound instead.
            binding.spaceNode = nullptr;
            binding.spaceBoneData = nullptr;
            binding.selfReference = false;
            for (uint32_t c = 0; c < target->GetChannelCount(); ++c) {
                cISharedChannel* channel = target->GetChannel(c);
                // The link is compared by chain pointer, so channels of other chains, and channels
                // with no link, are skipped.
                if (!channel || BoneControllerIsOneFloat(channel) || BoneControllerLinkedChain(target, channel) != chain)
                    continue;
                binding.channel = channel;
                BindChannel(binding);
            }
        }
        // The pole is given in the auxiliary bone's space, or in no node's space when the chain
        // has none. The binding still holds the last target's values, so the fields set per target
        // are reset before it is used.
        const uint32_t pole = chain->GetPoleId();
        binding.channel = pole ? target->FindChannelById(pole, kBoneControllerTranslation) : nullptr;
        if (!resolved || !binding.channel) continue;
        binding.secondRotation = nullptr;
        binding.fade = nullptr;
        binding.spaceNode = auxiliaryBone;
        binding.spaceBoneData = auxiliaryData;
        binding.selfReference = false;
        binding.targetNodeSpace = false;
        BindChannel(binding);
    }
}

// Finds the bone for one channel, chooses how its value is produced, and runs BindOnBone once, or
// twice for a root channel split between the reference node and the root bone.
void cAnimBoneController::BindChannel(const sBoneChannelBinding& binding) {
    cISharedChannel* channel = binding.channel;
    if (!channel || !binding.queue || !binding.animation || !binding.host) return;
    sBindState state;
    state.rotation = BoneControllerIsRotation(channel);
    // A mirrored host looks up the bone under the mirrored name. The same id is later compared
    // with the root ids and the idle additive list, so those tests also see the mirrored name.
    state.nameId = binding.mirrored ? channel->GetMirroredNameId() : channel->GetNameId();
    state.heading = binding.animation->GetHeadingOffset() + binding.host->GetSampleOffset();
    state.absolute = channel->GetValueFlag();
    state.hasOwner = binding.player && binding.player->GetOwnerNode();
    cIExtension* boneData = nullptr;
    state.bone = binding.queue->FindBone(state.nameId, &boneData);
    state.boneData = BoneControllerBoneData(boneData);
    if (!state.bone) return;
    // This is the starting choice; a controlled channel or a split root replaces it below.
    state.mode = binding.ik ? cChannelBase::kModeKeysFaded : cChannelBase::kModeKeys;
    cKRAutoRef<cIControlledChannel> controlled;
    const uint32_t rootId = state.rotation ? kBoneControllerRootRotationId : kBoneControllerRootTranslationId;
    // A controlled channel never takes the root branch below, even if it names the root bone.
    if (channel->QueryInterface(cIControlledChannel::kIID, controlled.ReceiveVoid()) && controlled) {
        state.mode = cChannelBase::kModeExternal;
        // The driving controller writes the channel's value from outside; one that does
        // not start leaves the channel without a value.
        cKRAutoRef<cISimpleController> driver;
        if (KRCreateInstance(controlled->GetControllerClassId(), driver.Receive()) && driver) {
            if (driver->Attach(binding.queue, controlled))
                state.externalSource = std::move(driver);
            else
                driver->Detach();
        }
    } else if (state.absolute && binding.queue->HasRootBone() && state.nameId == rootId) {
        // For this target kind the keys play on the root bone in a single pass. For other kinds
        // the first pass goes to the reference node in root reference mode, and the bone is parked
        // in pendingRoot for the second.
        if (binding.target && binding.target->GetKind() == kBoneControllerUnscaledTargetKind) {
            state.root = true;
        } else {
            state.mode = cChannelBase::kModeRootReference;
            state.pendingRoot = state.bone;
            state.bone = binding.referenceNode;
            // Both scale values are set before the first pass but used by the second, since
            // BindOnBone returns before its scale step while pendingRoot is set.
            state.scaleFade = binding.target ? binding.target->FindChannelById(kBoneControllerRootTranslationId,
                                                                                kBoneControllerTargetWeight)
                                             : nullptr;
            state.scaleDirection = binding.animation->GetParamK();
        }
    }
    if (!state.bone) return;
    BindOnBone(state, binding);
    if (!state.pendingRoot) return;
    // The second pass plays the keys on the root bone itself.
    state.bone = state.pendingRoot;
    // Has to be cleared before the second pass, or BindOnBone would again return before setting up
    // space, mirroring and scale.
    state.pendingRoot = nullptr;
    state.mode = cChannelBase::kModeKeys;
    state.root = true;
    BindOnBone(state, binding);
}

// Creates one channel for the bone in state and attaches it to the bone's outlet for this queue.
// The steps after the attachment describe where the value is placed, and the first root pass skips
// them.
void cAnimBoneController::BindOnBone(sBindState& state, const sBoneChannelBinding& binding) {
    cISharedChannel* channel = binding.channel;
    cIChoreoQueue* queue = binding.queue;
    cKRAutoRef<cIChannelUberOutlet> outlet = BoneControllerFindOutlet(state.bone, queue, state.rotation);
    // An outlet already on the bone is reused, so channels from several controllers on the same
    // queue meet in one place. A new one gets its depth before it joins the queue and the bone.
    if (!outlet) {
        const uint32_t classId = state.rotation ? 0x2bb6bfb3u : 0x4bb92ff3u;
        if (!KRCreateInstance(classId, outlet.Receive()) || !outlet) return;
        cKRAutoRef<cIChannelUberOutletQ> rotationOutlet;
        // Set only when the outlet is created, and only for rotations of the listed bones.
        if (state.rotation && std::count(std::begin(kBoneControllerIdleAdditiveBones),
                                         std::end(kBoneControllerIdleAdditiveBones), state.nameId) &&
            outlet->QueryInterface(cIChannelUberOutletQ::kIID, rotationOutlet.ReceiveVoid()))
            rotationOutlet->SetAdditiveWhenIdle(true);
        outlet->ComputeDepth(state.bone, binding.referenceNode);
        queue->AddOutlet(outlet);
        state.bone->AddExtension(outlet->GetExtension());
    }
    cKRAutoRef<cIChannel> made;
    const uint32_t channelClass = state.rotation ? cChannelQ::kCLSID : cChannelXYZ::kCLSID;
    if (!KRCreateInstance(channelClass, made.Receive()) || !made) return;
    // The controller's channel list is what Flush walks to take channels off their outlets, so the
    // channel has to be in it.
    AddChannel(made);
    cChannelBase* base = made->GetBase();
    base->keySource = channel;
    base->weightSource = binding.weight;
    base->weightSplit = binding.ik;
    // Only IK channels in faded mode take the second rotation and the fade; other modes leave both
    // at their defaults here.
    if (state.mode == cChannelBase::kModeKeysFaded) {
        base->secondRotationSource = binding.secondRotation;
        base->fadeSource = binding.fade;
    }
    // Starts as the identity rotation. The bone's rest rotation replaces it only for absolute
    // channels, so additive ones get no rest rotation.
    float rest[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (state.boneData && state.absolute) {
        const Quaternionf& r = state.boneData->GetRotation();
        rest[0] = r.x, rest[1] = r.y, rest[2] = r.z, rest[3] = r.w;
        std::copy_n(rest, 4, base->preRotation);
    }
    // Axes come from the node the value is given in when there is one, otherwise from the driven
    // bone. If that node has no bone data, the defaults below apply.
    cIBoneDataExtension* axes = binding.spaceNode ? BoneControllerBoneData(binding.spaceBoneData) : state.boneData;
    const bool turned = state.heading != 0.0f || state.hasOwner;
    int32_t mirrorAxis = 0, scaleAxis = 1;
    float scaleBlend = 1.0f;
    base->headingAxis = cChannelBase::kNoAxis;
    // A heading axis is chosen only for absolute channels that have a heading or an owner node.
    // Without bone data, IK channels fall back to the Z axis and plain ones get no heading axis.
    if (axes) {
        mirrorAxis = axes->GetAxisM();
        scaleAxis = axes->GetAxisS();
        scaleBlend = axes->GetFactorS();
        if (state.absolute && turned) base->headingAxis = axes->GetAxisH();
    } else if (binding.ik && state.absolute && turned) {
        base->headingAxis = kBoneControllerZAxis;
    }
    int32_t mode = state.mode;
    // A constant channel is sampled once at time 0 and its finished value stored, with heading and
    // rest rotation already included. Controlled, faded and root reference channels keep their
    // mode even when their keys are constant.
    if (mode == cChannelBase::kModeKeys && channel->IsConstant()) {
        float h[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const int32_t axis = base->headingAxis;
        // The range test keeps kNoAxis from being used as an index into unit; h then stays the
        // identity.
        if (state.heading != 0.0f && axis >= 0 && axis < cChannelBase::kNoAxis) {
            float unit[3] = {};
            unit[axis] = 1.0f;
            QuatFromAngleAxis(h, unit, 1, state.heading);
        }
        int32_t hints[4] = {};
        if (state.rotation && channel->Sample(0.0f, hints, mRotationScratch)) {
            const float q[4] = {mRotationScratch->GetComponent(0), mRotationScratch->GetComponent(1),
                                mRotationScratch->GetComponent(2), mRotationScratch->GetComponent(3)};
            float rested[4];
            // The stored rotation is heading times rest times key, in that order, since quaternion
            // products do not commute. With zero heading and an identity rest it is just the
            // sampled key.
            QuatMultiply(rested, rest, q);
            QuatMultiply(made->AsQ()->constant, h, rested);
        } else if (!state.rotation && channel->Sample(0.0f, hints, mPositionScratch)) {
            const float p[3] = {mPositionScratch->GetComponent(0), mPositionScratch->GetComponent(1),
                                mPositionScratch->GetComponent(2)};
            // Positions are turned by the heading only; the rest rotation plays no part.
            QuatRotateVector(made->AsXYZ()->constant, p, h);
        }
        mode = cChannelBase::kModeConstantKeys;
    }
    base->mode = mode;
    base->SetExternalSource(state.externalSource);
    const int32_t priority = binding.host->GetPriority();
    // Absolute and additive channels go into separate lists of the outlet, and removal later has
    // to search the matching one.
    if (state.absolute)
        outlet->AddChannel(made, priority, mode);
    else
        outlet->AddAdditiveChannel(made, priority);
    if (state.pendingRoot) return;
    // Source and destination are the same node for target node space; otherwise the value goes
    // between the reference node and the space node. The offset is copied only if the player has a
    // transform for its first target.
    if (binding.spaceNode) {
        base->spaceTo = binding.spaceNode;
        base->spaceFrom = binding.targetNodeSpace ? binding.spaceNode : binding.referenceNode;
        if (binding.selfReference || binding.targetNodeSpace)
            if (const cKRRigidTransform* offset = binding.player ? binding.player->GetTargetNodeTransform(0) : nullptr)
                base->spaceOffset = *offset;
    }
    // Applies to absolute IK or root channels not tied to another node. An IK position resolved to
    // some other node is excluded, one resolved to the self id is included, and a plain channel on
    // an ordinary bone is not.
    if ((!binding.spaceNode || binding.selfReference) && (binding.ik || state.root) && state.absolute) {
        base->toWorld = true;
        base->firstHostTransform = binding.ik;
        base->motionSource = binding.player ? binding.player->GetOwnerNode() : nullptr;
    }
    if (binding.mirrored) {
        base->mirror = true;
        base->mirrorAxis = mirrorAxis;
    }
    // Scaling is for absolute positions outside IK. Without bone data the axis is 1 and the blend
    // 1.0, so such a bone is still scaled; kNoAxis in the bone data turns it off.
    if (!state.rotation && !binding.ik && scaleAxis != cChannelBase::kNoAxis && state.absolute) {
        base->scaleSource = queue->GetScaleSource();
        base->scaleAxis = scaleAxis;
        base->scaleBlend = scaleBlend;
        base->scaleDirection = state.scaleDirection;
        base->referenceScale = binding.animation->GetParamJ();
        // Plain channels got no fade above, so this is where a split root receives the one found
        // on its target.
        if (state.scaleFade) base->fadeSource = state.scaleFade;
    }
}

/*
 * Turns head IK targets stored in animations into rotations of a character's bones, using one
 * class in two roles. With a host, a controller reads the IK chains of the host's animation, finds
 * or makes a hostless controller for each one and feeds its own key channels into that
 * controller's target, pole and rotation outlets. Without a host, it puts solved channels on the
 * bones of its chain. A solve then samples the outlets, hands the values to the chain's strategy
 * and publishes a lead weight that the bones' outlets read through a pointer. Solves need the
 * chain, the bones and the outlets to be bound first.
 */
#include "animation/controllers/AnimHeadIKController.h"

#include "animation/channels/ChannelBase.h"
#include "animation/channels/ChannelQ.h"
#include "animation/channels/ChannelXYZ.h"
#include "animation/channels/IAnimNode.h"
#include "animation/channels/IChannel.h"
#include "animation/channels/IChannelUberOutlet.h"
#include "animation/channels/ISharedChannel.h"
#include "animation/ik/IIKChain.h"
#include "animation/ik/IIKStrategy.h"
#include "animation/ik/IIKTarget.h"
#include "animation/ik/IKSolveFrame.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/nodes/IAnimPlayerNode.h"
#include "animation/nodes/IChoreoEntry.h"
#include "animation/nodes/IChoreoQueue.h"
#include "animation/packed/IAnimTarget.h"
#include "animation/resources/IAnimResource.h"
#include "framework/com/KRCOM.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/IObjectGraphNode.h"
#include "scenegraph/nodes/ITransformNode.h"

#include <algorithm>
#include <string>

namespace {

constexpr uint32_t kAnimHeadIKRotationOutletCLSID = 0x2bb6bfb3;
constexpr uint32_t kAnimHeadIKPositionOutletCLSID = 0x4bb92ff3;
constexpr uint32_t kAnimHeadIKChainCLSID = 0x7d55b13e;
constexpr uint32_t kAnimHeadIKTargetCLSID = 0xeb2a8e03;
constexpr uint32_t kAnimHeadIKHeadChainId = 0x833d8054;
constexpr uint32_t kAnimHeadIKHeadBoneId = 0x42cd1793;
constexpr uint32_t kAnimHeadIKSpineBoneId = 0xe446cac7;
constexpr uint32_t kAnimHeadIKOrientation = 0x9b5b3506;
constexpr uint32_t kAnimHeadIKTranslation = 0xfb5b3383;
constexpr uint32_t kAnimHeadIKChainWeight = 0xe9c7f1ad;
constexpr uint32_t kAnimHeadIKTargetWeight = 0xe9c7f1a6;
constexpr int32_t kAnimHeadIKSolvePriority = 8;
constexpr char kAnimHeadIKTargetSuffix[] = "_ikctr";
constexpr char kAnimHeadIKPoleSuffix[] = "_ikpole";

// The rotation outlet of the queue already on the bone, with a reference.
cKRAutoRef<cIChannelUberOutlet> AnimHeadIKFindRotationOutlet(cITransformNode* bone, cIChoreoQueue* queue) {
    // A bone can carry outlets of several queues, so supporting the rotation interface is not
    // enough: the tag must also be this queue. An empty result tells BindTargets to create an
    // outlet.
    for (cIExtension* extension = bone->GetFirstExtension(); extension; extension = extension->GetNext()) {
        if (!extension->IsSupportedInterface(cIChannelUberOutletQ::kIID)) continue;
        cKRAutoRef<cIChannelUberOutlet> outlet;
        if (extension->QueryInterface(cIChannelUberOutlet::kIID, outlet.ReceiveVoid()) && outlet &&
            outlet->GetTag() == queue)
            return outlet;
    }
    return {};
}

// Samples a position outlet; false when it gives nothing or carries no weight.
bool AnimHeadIKSamplePosition(cIChannelUberOutlet* outlet, int32_t time, Vector3f* out) {
    // The weight test is written as a negated greater-than, so a NaN weight fails like a zero one.
    // On failure the output keeps its former value.
    cKRAutoRef<cIChannelUberOutletXYZ> position;
    if (!outlet || !outlet->QueryInterface(cIChannelUberOutletXYZ::kIID, position.ReceiveVoid()) || !position)
        return false;
    float value[3] = {};
    if (!position->Evaluate(time, value) || !(outlet->GetTotalWeight() > 0.0f)) return false;
    *out = {value[0], value[1], value[2]};
    return true;
}

// The rotation counterpart of the position sampler, with the same rules for failure. The buffer
// starts as the identity rotation in x, y, z, w order.
bool AnimHeadIKSampleRotation(cIChannelUberOutlet* outlet, int32_t time, Quaternionf* out) {
    cKRAutoRef<cIChannelUberOutletQ> rotation;
    if (!outlet || !outlet->QueryInterface(cIChannelUberOutletQ::kIID, rotation.ReceiveVoid()) || !rotation)
        return false;
    float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (!rotation->Evaluate(time, value) || !(outlet->GetTotalWeight() > 0.0f)) return false;
    *out = {value[0], value[1], value[2], value[3]};
    return true;
}

// The share a solved rotation takes on its bone: the controller's weight times the weight
// its values arrived with, within [0, 1].
float AnimHeadIKLeadWeight(float weight, cIChannelUberOutlet* outlet) {
    // With a controller weight of 1, a total outlet weight of 0.4 gives 0.4 and one of 1.5 is cut
    // to 1. A negative or NaN product gives 0.
    const float share = weight * outlet->GetTotalWeight();
    return share > 0.0f ? std::min(share, 1.0f) : 0.0f;
}

// Normal and additive channels count alike, and a null outlet has none.
int32_t AnimHeadIKConnections(cIChannelUberOutlet* outlet) {
    return outlet ? int32_t(outlet->GetChannelCount() + outlet->GetAdditiveChannelCount()) : 0;
}

// name + suffix.
std::string AnimHeadIKJoined(const char* name, const char* suffix) { return std::string(name) + suffix; }

}  // namespace

cIKRUnknown* cAnimHeadIKController::Create() {
    // The class has two interface bases, so the casts name the path through the controller base.
    // SetUpChains casts back along the same path after creating an instance, and the two have to
    // stay in step.
    return static_cast<cIAnimController*>(static_cast<cAnimControllerBase*>(new cAnimHeadIKController));
}

cAnimHeadIKController::~cAnimHeadIKController() {
    // The bones' outlets point at the lead weights: the channels leave them first.
    cAnimHeadIKController::Flush(false);
    mTargetOutlet.Reset();
    mPoleOutlet.Reset();
    mRotationOutlet.Reset();
    mChain.Reset();
}

bool cAnimHeadIKController::QueryInterface(uint32_t iid, void** out) {
    // Only the head IK interface is answered here; other ids, and a null out pointer, go on to the
    // base.
    if (out && iid == cIAnimHeadIKController::kIID) return KRAnswerInterface<cIAnimHeadIKController>(this, out);
    return cAnimBoneController::QueryInterface(iid, out);
}

void cAnimHeadIKController::ShiftTimes(int32_t delta) {
    // The solve times are cache keys, so they move together with the timeline; otherwise a result
    // could be taken for that of a different moment.
    mLastTargetSolveTime = ShiftAnimTime(mLastTargetSolveTime, delta, kAnimTimeMin);
    mLastRotationSolveTime = ShiftAnimTime(mLastRotationSolveTime, delta, kAnimTimeMin);
}

void cAnimHeadIKController::ResetSolveTimes() {
    // The minimum time stands for "not solved yet". Solved flags and lead weights stay as they are
    // until the next solve replaces them.
    mLastTargetSolveTime = kAnimTimeMin;
    mLastRotationSolveTime = kAnimTimeMin;
}

void cAnimHeadIKController::SetUp() {
    // The host decides the role: with one, the controller supplies channels to other controllers;
    // without one, it drives bones itself.
    if (GetHost())
        SetUpChains();
    else
        BindTargets();
}

void cAnimHeadIKController::Flush(bool final) {
    mChannelSplit = 0;
    cAnimBoneController::Flush(final);
}

void cAnimHeadIKController::SetTargetOutlet(cIChannelUberOutlet* outlet) {
    // Replacing an outlet also refreshes its recorded channel count, so the count never describes
    // the previous outlet. The two setters below work the same way.
    mTargetOutlet = outlet;
    ConnectTargetChannels();
}

void cAnimHeadIKController::SetRotationOutlet(cIChannelUberOutlet* outlet) {
    mRotationOutlet = outlet;
    ConnectRotationChannels();
}

void cAnimHeadIKController::SetPoleOutlet(cIChannelUberOutlet* outlet) {
    mPoleOutlet = outlet;
    ConnectPoleChannels();
}

// The counts are snapshots and do not follow later additions. BindToResource takes them before it
// adds its own channel, so that channel is not included.
void cAnimHeadIKController::ConnectTargetChannels() { mTargetConnections = AnimHeadIKConnections(mTargetOutlet); }
void cAnimHeadIKController::ConnectPoleChannels() { mPoleConnections = AnimHeadIKConnections(mPoleOutlet); }
void cAnimHeadIKController::ConnectRotationChannels() {
    mRotationConnections = AnimHeadIKConnections(mRotationOutlet);
}

bool cAnimHeadIKController::HasSkeleton() {
    // The context is filled only to learn whether it can be; the strategy receives the controller,
    // not this copy.
    sIKSolveContext context;
    return IKSolveContextOf(AsController(), &context);
}

bool cAnimHeadIKController::SolveTarget(int32_t time) {
    // Several bone channels may ask for the same time, and only the first request solves. A
    // failure is remembered as well, so the others get false without another attempt.
    if (time == mLastTargetSolveTime) return mTargetSolved;
    mLastTargetSolveTime = time;
    // Result and lead weight are cleared before the checks, so every early return below leaves the
    // bones' outlets without a reserved share from this solve.
    mTargetSolved = false;
    mTargetLeadBases[cIChannelUberOutlet::kTopBand] = 0.0f;
    cIIKStrategy* strategy = mChain ? mChain->GetStrategy() : nullptr;
    if (!strategy || !mTargetOutlet || !mPoleOutlet || !mFirstBone || !mSecondBone || !HasSkeleton()) return false;
    // Both positions must be there: a target without a weighted pole is not solved. The pole is
    // not sampled when the target already failed.
    if (!AnimHeadIKSamplePosition(mTargetOutlet, time, &mTarget) || !AnimHeadIKSamplePosition(mPoleOutlet, time, &mPole))
        return false;
    mTargetSolved = strategy->SolveTarget(AsController(), mTarget, mPole);
    // The share comes from the target outlet alone; the pole's weight only has to be above zero. A
    // target weight of 0.4 with a controller weight of 1 reserves 0.4 of the top band.
    if (mTargetSolved) mTargetLeadBases[cIChannelUberOutlet::kTopBand] = AnimHeadIKLeadWeight(mWeight, mTargetOutlet);
    return mTargetSolved;
}

// Works like SolveTarget but with its own time, flag and lead weight, so either solve can succeed
// without the other. It needs no pole.
bool cAnimHeadIKController::SolveRotation(int32_t time) {
    if (time == mLastRotationSolveTime) return mRotationSolved;
    mLastRotationSolveTime = time;
    mRotationSolved = false;
    mRotationLeadBases[cIChannelUberOutlet::kTopBand] = 0.0f;
    cIIKStrategy* strategy = mChain ? mChain->GetStrategy() : nullptr;
    if (!strategy || !mRotationOutlet || !mFirstBone || !mSecondBone || !HasSkeleton()) return false;
    if (!AnimHeadIKSampleRotation(mRotationOutlet, time, &mRotation)) return false;
    mRotationSolved = strategy->SolveRotation(AsController(), mRotation);
    if (mRotationSolved)
        mRotationLeadBases[cIChannelUberOutlet::kTopBand] = AnimHeadIKLeadWeight(mWeight, mRotationOutlet);
    return mRotationSolved;
}

void cAnimHeadIKController::BindTargets() {
    cIChoreoEntry* entry = GetOwnerEntry();
    cIChoreoQueue* queue = entry ? entry->GetQueue() : nullptr;
    sIKSolveContext context;
    if (!queue || !mChain || !IKSolveContextOf(AsController(), &context)) return;
    cITransformNode* first = queue->FindBoneNode(mChain->GetFirstBoneId());
    cITransformNode* second = queue->FindBoneNode(mChain->GetSecondBoneId());
    // The bones are stored even when one is missing: a null binding makes both solves refuse,
    // where a binding left from an earlier set-up would not.
    mFirstBone = first;
    mSecondBone = second;
    if (!first || !second) return;
    // The chain's first bone selects the blending. The head bone makes newly created outlets
    // additive when idle, while the spine bone makes the solved channels themselves additive. For
    // other bones neither applies.
    const bool idleAdditive = mChain->GetFirstBoneId() == kAnimHeadIKHeadBoneId;
    const bool additive = mChain->GetFirstBoneId() == kAnimHeadIKSpineBoneId;
    // From the second bone up to the first: a walk to the scene's top would put a solved
    // channel on every ancestor of the chain. Without the first bone among the ancestors
    // the walk ends at the character.
    for (cICompositionTreeNode* node = second; node && node != static_cast<cICompositionTreeNode*>(context.character);
         node = node->GetParent()) {
        cKRAutoRef<cITransformNode> bone;
        // A node that is no transform is stepped over, and the walk goes on with its parent.
        if (!node->QueryInterface(cITransformNode::kIID, bone.ReceiveVoid()) || !bone) continue;
        const char* name = bone->GetName();
        if (name && *name) {
            // An outlet of this queue already on the bone is reused, so that chains crossing the
            // same bone blend in one place. It keeps the idle setting it was made with.
            cKRAutoRef<cIChannelUberOutlet> outlet = AnimHeadIKFindRotationOutlet(bone, queue);
            if (!outlet) {
                if (!KRCreateInstance(kAnimHeadIKRotationOutletCLSID, outlet.Receive()) || !outlet) return;
                outlet->ComputeDepth(bone, context.character);
                cKRAutoRef<cIChannelUberOutletQ> rotation;
                if (idleAdditive && outlet->QueryInterface(cIChannelUberOutletQ::kIID, rotation.ReceiveVoid()))
                    rotation->SetAdditiveWhenIdle(true);
                // The outlet is registered twice: with the queue, and as an extension of the bone,
                // which is the list AnimHeadIKFindRotationOutlet searches.
                queue->AddOutlet(outlet);
                bone->AddExtension(outlet->GetExtension());
            }
            queue->AddLateOutlet(outlet);
            // The outlet gets the arrays themselves, not their values, so a later solve changes
            // the share without binding again. The arrays are members, which is why the destructor
            // has to take the channels off first.
            outlet->SetBandBaseA(mTargetLeadBases);
            outlet->SetBandBaseB(mRotationLeadBases);
            cKRAutoRef<cIChannel> channel;
            if (!KRCreateInstance(cChannelQ::kCLSID, channel.Receive()) || !channel || !channel->AsQ()) return;
            // This mode marks the channel as one whose angles come from the solve, in contrast to
            // the keyed channels made in BindToResource.
            channel->GetBase()->mode = cChannelBase::kModeAngles;
            InsertChannel(channel);
            if (additive)
                outlet->AddAdditiveChannel(channel, kAnimHeadIKSolvePriority);
            else
                outlet->AddChannel(channel, kAnimHeadIKSolvePriority, cChannelBase::kModeAngles);
            channel->AsQ()->bone = bone.Get();
        }
        // The test comes after the channel is added, so the first bone is included. For a chain A,
        // B, C with A first and C second, channels are inserted in the order C, B, A.
        if (node == static_cast<cICompositionTreeNode*>(first)) break;
    }
    // The strategy comes last because it hands out roles to the channels inserted above.
    if (cIIKStrategy* strategy = mChain->GetStrategy()) strategy->SetUp(AsController());
}

void cAnimHeadIKController::SetUpChains() {
    cIAnimNode* host = GetHost();
    cIAnimResource* animation = host ? host->GetAnimation() : nullptr;
    cIChoreoEntry* entry = GetOwnerEntry();
    // Without an animation target or an owner entry there is nothing to bind, and no controller is
    // made.
    if (!animation || animation->GetTargetCount() == 0 || !entry) return;
    cKRAutoRef<cIAnimPlayerNode> player;
    host->QueryInterface(cIAnimPlayerNode::kIID, player.ReceiveVoid());
    const bool mirrored = host->IsMirrored();
    for (uint32_t t = 0; t < animation->GetTargetCount(); ++t) {
        cIAnimTarget* target = animation->GetTarget(t);
        if (!target) continue;
        for (uint32_t k = 0; k < target->GetIKChainCount(); ++k) {
            cIIKChain* chain = target->GetIKChain(k);
            if (!chain) continue;
            // A mirrored host drives the opposite chain, so the controller is looked up by the
            // mirrored name.
            const uint32_t wanted = mirrored ? chain->GetMirroredNameId() : chain->GetNameId();
            cKRAutoRef<cAnimHeadIKController> found;
            for (int32_t c = 0; c < entry->GetControllerCount() && !found; ++c) {
                cIAnimController* other = entry->GetController(uint32_t(c));
                cKRAutoRef<cIAnimHeadIKController> headIK;
                // A candidate must be hostless, which means it drives bones, must already own
                // channels and must hold a chain of the wanted name. The first match ends the
                // search.
                if (!other || other->GetHost() || other->GetChannelCount() == 0 ||
                    !other->QueryInterface(cIAnimHeadIKController::kIID, headIK.ReceiveVoid()) || !headIK ||
                    !headIK->GetChain() || headIK->GetChain()->GetNameId() != wanted)
                    continue;
                // The downcast relies on this class, or one derived from it, being what answers
                // the head IK interface.
                found = static_cast<cAnimHeadIKController*>(headIK.Get());
            }
            if (!found) {
                cKRAutoRef<cIAnimController> made;
                cKRAutoRef<cIIKChain> madeChain;
                // Both objects are needed; if either cannot be made, this chain is skipped and the
                // next one is tried.
                if (!KRCreateInstance(kCLSID, made.Receive()) || !made ||
                    !KRCreateInstance(kAnimHeadIKChainCLSID, madeChain.Receive()) || !madeChain)
                    continue;
                // Mirroring swaps both halves of each pair. A chain named L with mirrored name R
                // becomes one named R with mirrored name L, so its name equals the wanted id and a
                // later search can find it.
                const auto pick = [mirrored](uint32_t plain, uint32_t mirror) { return mirrored ? mirror : plain; };
                madeChain->SetNameId(pick(chain->GetNameId(), chain->GetMirroredNameId()));
                madeChain->SetMirroredNameId(pick(chain->GetMirroredNameId(), chain->GetNameId()));
                madeChain->SetFirstBoneId(pick(chain->GetFirstBoneId(), chain->GetMirroredFirstBoneId()));
                madeChain->SetMirroredFirstBoneId(pick(chain->GetMirroredFirstBoneId(), chain->GetFirstBoneId()));
                madeChain->SetSecondBoneId(pick(chain->GetSecondBoneId(), chain->GetMirroredSecondBoneId()));
                madeChain->SetMirroredSecondBoneId(pick(chain->GetMirroredSecondBoneId(), chain->GetSecondBoneId()));
                madeChain->SetStrategy(chain->GetStrategy());
                // The test uses the resource chain's own name, mirrored or not. Only this chain
                // gets a target and a pole name here, giving "head_ikctr" and "head_ikpole".
                if (chain->GetNameId() == kAnimHeadIKHeadChainId) {
                    cKRAutoRef<cIIKTarget> ikTarget;
                    if (KRCreateInstance(kAnimHeadIKTargetCLSID, ikTarget.Receive()) && ikTarget) {
                        ikTarget->SetIndex(0);
                        ikTarget->SetPositionName(AnimHeadIKJoined("head", kAnimHeadIKTargetSuffix).c_str());
                        madeChain->SetPoleName(AnimHeadIKJoined("head", kAnimHeadIKPoleSuffix).c_str());
                        madeChain->AddTarget(ikTarget);
                    }
                }
                found = static_cast<cAnimHeadIKController*>(static_cast<cAnimControllerBase*>(made.Get()));
                // The chain is set before the entry receives the controller, because BindTargets
                // does nothing without one.
                found->SetChain(madeChain);
                entry->AddController(made, nullptr);
            }
            AddSubController(static_cast<cAnimControllerBase*>(found.Get()));
            // The resource's chain is passed, not the new copy, since the ids of the animation's
            // channels are read from it.
            BindToResource(player, animation, target, chain, found);
        }
    }
}

void cAnimHeadIKController::BindToResource(cIAnimPlayerNode* /*player*/, cIAnimResource* resource, cIAnimTarget* target,
                                           cIIKChain* chain, cAnimHeadIKController* controller) {
    cIAnimNode* host = GetHost();
    cIChoreoQueue* queue = host ? host->GetQueue() : nullptr;
    cKRAutoRef<cIExtension> queueExtension;
    cKRAutoRef<cITransformNode> reference;
    // Everything is checked before the first outlet is touched, including that the queue's owner
    // is a transform node, which is the reference for resolving the target.
    if (!host || !queue || !resource || !target || !chain || !controller ||
        !queue->QueryInterface(cIExtension::kIID, queueExtension.ReceiveVoid()) || !queueExtension ||
        !queueExtension->GetOwner() ||
        !queueExtension->GetOwner()->QueryInterface(cITransformNode::kIID, reference.ReceiveVoid()))
        return;
    cIIKTarget* ikTarget = chain->GetTargetCount() > 0 ? chain->GetTarget(0) : nullptr;
    uint32_t id = 0;
    cITransformNode* node = nullptr;
    cIExtension* nodeData = nullptr;
    // Only the chain's first target is used. Its resolved id and nodes are not needed afterwards;
    // the call serves as a test that the target exists for this host.
    if (!ikTarget || !ResolveChainNode(reference, host, ikTarget, &id, &node, &nodeData)) return;
    enum eBindKind { kRotation, kTarget, kPole };
    // Each pass handles one input independently, so a missing pole channel, for instance, does not
    // keep the target from being bound.
    for (eBindKind kind : {kRotation, kTarget, kPole}) {
        const bool rotation = kind == kRotation;
        uint32_t nameId = 0;
        cKRAutoRef<cIChannelUberOutlet> outlet;
        if (kind == kRotation) {
            nameId = chain->GetNameId();
            outlet = controller->GetRotationOutlet();
        } else if (kind == kTarget) {
            nameId = ikTarget->GetPositionId();
            outlet = controller->GetTargetOutlet();
        } else {
            nameId = chain->GetPoleId();
            outlet = controller->GetPoleOutlet();
        }
        // A missing outlet is created and handed to the controller, whose setter records the
        // count. An existing one is only counted again, as its earlier channels stay connected.
        if (!outlet) {
            const uint32_t classId = rotation ? kAnimHeadIKRotationOutletCLSID : kAnimHeadIKPositionOutletCLSID;
            if (!KRCreateInstance(classId, outlet.Receive()) || !outlet) continue;
            if (kind == kRotation) controller->SetRotationOutlet(outlet);
            if (kind == kTarget) controller->SetTargetOutlet(outlet);
            if (kind == kPole) controller->SetPoleOutlet(outlet);
        } else if (kind == kRotation) {
            controller->ConnectRotationChannels();
        } else if (kind == kTarget) {
            controller->ConnectTargetChannels();
        } else {
            controller->ConnectPoleChannels();
        }
        const uint32_t attribute = rotation ? kAnimHeadIKOrientation : kAnimHeadIKTranslation;
        // An id of 0 means the chain names no such channel. The outlet made above remains, and
        // sampling it fails while it carries no weight.
        cISharedChannel* shared = nameId ? target->FindChannelById(nameId, attribute) : nullptr;
        if (!shared) continue;
        cKRAutoRef<cIChannel> channel;
        const uint32_t channelClass = rotation ? cChannelQ::kCLSID : cChannelXYZ::kCLSID;
        if (!KRCreateInstance(channelClass, channel.Receive()) || !channel) continue;
        cChannelBase* base = channel->GetBase();
        base->mode = cChannelBase::kModeKeysFaded;
        // The channel belongs to this hosted controller although it feeds an outlet of the other
        // one, so one bone-driving controller can blend the channels of several hosts.
        AddChannel(channel);
        // The flag of the shared channel decides between a normal channel and an additive one;
        // both use the host's priority.
        if (shared->GetValueFlag())
            outlet->AddChannel(channel, host->GetPriority(), cChannelBase::kModeKeysFaded);
        else
            outlet->AddAdditiveChannel(channel, host->GetPriority());
        base->keySource = shared;
        const uint32_t second = ikTarget->GetSecondOrientationId();
        // Only the rotation pass can have a second source. The other passes, and an id of 0, set
        // it to null explicitly.
        base->secondRotationSource = rotation && second ? target->FindChannelById(second, attribute) : nullptr;
        const uint32_t weightId = chain->GetChainChannelId();
        base->weightSource = weightId ? target->FindChannelById(weightId, kAnimHeadIKChainWeight) : nullptr;
        const uint32_t fadeId = ikTarget->GetTargetChannelId();
        // The pole pass leaves the fade source untouched, while the chain weight above applies to
        // all three inputs.
        if (kind != kPole) base->fadeSource = fadeId ? target->FindChannelById(fadeId, kAnimHeadIKTargetWeight) : nullptr;
        base->weightSplit = true;
    }
}

// Goes from the owner entry to its queue and on to the node the queue is attached to, giving null
// when a link is missing. The pointer is borrowed: callers must not release it.
cITransformNode* cAnimHeadIKController::GetCharacterNode() {
    cIChoreoEntry* entry = GetOwnerEntry();
    cIChoreoQueue* queue = entry ? entry->GetQueue() : nullptr;
    cKRAutoRef<cIExtension> extension;
    if (!queue || !queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid()) || !extension) return nullptr;
    cIObjectGraphNode* owner = extension->GetOwner();
    cITransformNode* character = nullptr;
    if (!owner || !owner->QueryInterface(cITransformNode::kIID, reinterpret_cast<void**>(&character)) || !character)
        return nullptr;
    // Not kept: the queue's owner holds the node for the solve.
    character->Release();
    return character;
}

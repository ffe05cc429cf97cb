/*
 * Holds two constant lists about the animation classes and hands them out as read-only views. The
 * first pairs each class id with a name, an interface id and a function that makes an object; the
 * second names the classes whose objects are stored inside records. Nothing is created or
 * registered here: the caller walks a list and decides what to do with it. A new class needs its
 * header included and a row in the first list, and its id in the second as well if records are to
 * hold its objects.
 */
#include "animation/system/AnimClassTable.h"

#include "animation/channels/AnimEmptyComponent.h"
#include "animation/channels/ChannelAttribute.h"
#include "animation/channels/ChannelData.h"
#include "animation/channels/ChannelKeysF.h"
#include "animation/channels/ChannelKeysQ.h"
#include "animation/channels/ChannelQ.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/ChannelXYZ.h"
#include "animation/channels/EventChannel.h"
#include "animation/channels/EventKey.h"
#include "animation/channels/EventKeyList.h"
#include "animation/channels/SharedChannelCubicKeys.h"
#include "animation/channels/SharedChannelFunctionHair.h"
#include "animation/channels/SharedChannelUniformFrames.h"
#include "animation/choreo/AnimManager.h"
#include "animation/choreo/ChoreoEntries.h"
#include "animation/choreo/ChoreoQueue.h"
#include "animation/controllers/AnimAttributeBlendController.h"
#include "animation/controllers/AnimAttributeController.h"
#include "animation/controllers/AnimBoneController.h"
#include "animation/controllers/AnimEventController.h"
#include "animation/controllers/AnimHairDynamicsController.h"
#include "animation/controllers/AnimHeadIKController.h"
#include "animation/controllers/AnimLocoClipSelector.h"
#include "animation/controllers/AnimLocoController.h"
#include "animation/controllers/AnimLookAtController.h"
#include "animation/controllers/AnimResourceSampler.h"
#include "animation/ik/IKChain.h"
#include "animation/ik/IKStrategy7DOF.h"
#include "animation/ik/IKStrategyLookAt.h"
#include "animation/ik/IKTarget.h"
#include "animation/outlets/ChannelUberOutletAttribute.h"
#include "animation/outlets/ChannelUberOutletQ.h"
#include "animation/outlets/ChannelUberOutletXYZ.h"
#include "animation/paths/AnimKeyedPoint.h"
#include "animation/paths/AnimKeyedPointList.h"
#include "animation/paths/AnimPointSpline.h"
#include "animation/paths/AnimPointStrategyA.h"
#include "animation/paths/AnimPointStrategyB.h"
#include "animation/paths/AnimPointTag.h"
#include "animation/paths/AnimSplinePointData.h"
#include "animation/resources/AnimResource.h"
#include "animation/resources/AnimResourceConst.h"
#include "animation/resources/AnimScene.h"
#include "animation/resources/AnimTarget.h"
#include "animation/resources/CinematicScene.h"
#include "animation/system/SceneDBAnimSystem_PredictiveMap.h"
#include "animation/nodes/AnimPlayerNode.h"
#include "animation/nodes/AnimResourcePlayerNode.h"
#include "animation/nodes/AnimTimeNode.h"
#include "animation/time/AnimClock.h"
#include "animation/time/AnimPlayback.h"
#include "animation/time/AnimTimeRange.h"

namespace {

// Only the first row uses this id. The animation system is listed under the general system service
// interface, unlike most classes below, which are listed under an interface of the animation code.
constexpr uint32_t kSystemServiceIID = cIKRSystemService::kIID;

// Each row gives the class id, the name, the interface id and the create function, in that order.
// The cCinematicScene row, for instance, pairs 0x4d51f042 with interface 0x2d51f03a, the id its
// QueryInterface answers, and with a Create that returns a new empty scene. An interface id can
// occur in several rows: the six channel types share one, and so do cAnimResource and
// cAnimResourceConst, so it cannot serve to find a single class. Where an id is written as a
// number, it has to stay equal to the constant that other code uses for the same class.
constexpr sAnimClassRow kRows[] = {
    {cSceneDBAnimSystem_PredictiveMap::kCLSID, "cSceneDBAnimSystem_PredictiveMap", kSystemServiceIID,
     cSceneDBAnimSystem_PredictiveMap::Create},
    {0x3c163443, "cChannelTypeF1", 0x5b016a10, CreateChannelTypeF1},
    {0x6d41b703, "cChannelTypeF2", 0x5b016a10, CreateChannelTypeF2},
    {0x9b071a30, "cChannelTypeF3", 0x5b016a10, CreateChannelTypeF3},
    {0x1b115a91, "cChannelTypeF4", 0x5b016a10, CreateChannelTypeF4},
    {0x5b0aff38, "cChannelTypeXYZ", 0x5b016a10, CreateChannelTypeXYZ},
    {0x1b115b24, "cChannelTypeQ", 0x5b016a10, CreateChannelTypeQ},
    {0xdbd60b2f, "cChannelKeysF", 0xdb0170e7, cChannelKeysF::Create},
    {0x3b11af68, "cChannelKeysXYZ", 0xdb0170e7, cChannelKeysXYZ::Create},
    {0x9b11af6f, "cChannelKeysQ", 0xdb0170e7, cChannelKeysQ::Create},
    {0x3b071a5b, "cChannelData", 0xbb017251, cChannelData::Create},
    {0x3b427765, "cEventKey", 0x5b42776d, cEventKey::Create},
    {0x9b427bf9, "cEventKeyList", 0xbb427bfe, cEventKeyList::Create},
    {0xbb426c5d, "cEventChannel", 0xfb426c63, cEventChannel::Create},
    {0xdb4265ec, "cAnimEmptyComponent", 0x3b4265f2, cAnimEmptyComponent::Create},
    {0x5d35d710, "cSharedChannelCubicKeys", 0x7d35d70a, cSharedChannelCubicKeys::Create},
    {0x5b1aa574, "cSharedChannelUniformFrames", 0x5b1aa57c, cSharedChannelUniformFrames::Create},
    {cSharedChannelFunctionHair::kCLSID, "cSharedChannelFunctionHair", cIHairParameters::kIID,
     cSharedChannelFunctionHair::Create},
    {cIKChain::kCLSID, "cIKChain", cIIKChain::kIID, cIKChain::Create},
    {cIKTarget::kCLSID, "cIKTarget", cIIKTarget::kIID, cIKTarget::Create},
    {cIKStrategy7DOF::kCLSID, "cIKStrategy7DOF", cIKStrategy7DOF::kOwnIID, cIKStrategy7DOF::Create},
    {cIKStrategyLookAt::kCLSID, "cIKStrategyLookAt", cIKStrategyLookAt::kOwnIID, cIKStrategyLookAt::Create},
    {cChannelUberOutletQ::kCLSID, "cChannelUberOutletQ", cIChannelUberOutletQ::kIID, cChannelUberOutletQ::Create},
    {cChannelUberOutletXYZ::kCLSID, "cChannelUberOutletXYZ", cIChannelUberOutletXYZ::kIID,
     cChannelUberOutletXYZ::Create},
    {cChannelUberOutletAttribute::kCLSID, "cChannelUberOutletAttribute", cIChannelUberOutletAttribute::kIID,
     cChannelUberOutletAttribute::Create},
    {cChannelQ::kCLSID, "cChannelQ", cChannelQ::kOwnIID, cChannelQ::Create},
    {cChannelXYZ::kCLSID, "cChannelXYZ", cChannelXYZ::kOwnIID, cChannelXYZ::Create},
    {cChannelAttribute::kCLSID, "cChannelAttribute", cChannelAttribute::kOwnIID, cChannelAttribute::Create},
    {cAnimHairDynamicsController::kCLSID, "cAnimHairDynamicsController", cIHairDynamicsController::kIID,
     cAnimHairDynamicsController::Create},
    {cAnimKeyedPoint::kCLSID, "cAnimKeyedPoint", cIAnimKeyedPoint::kIID, cAnimKeyedPoint::Create},
    {cAnimPointStrategyB::kCLSID, "cAnimPointStrategyB", cIAnimPointStrategy::kIID, cAnimPointStrategyB::Create},
    {cAnimPointSpline::kCLSID, "cAnimPointSpline", cIAnimPointSpline::kIID, cAnimPointSpline::Create},
    {cAnimPointStrategyA::kCLSID, "cAnimPointStrategyA", cIAnimPointStrategy::kIID, cAnimPointStrategyA::Create},
    {cAnimKeyedPointList::kCLSID, "cAnimKeyedPointList", cIAnimKeyedPointList::kIID,
     cAnimKeyedPointList::Create},
    {cAnimPointTag::kCLSID, "cAnimPointTag", cIAnimPointTag::kIID, cAnimPointTag::Create},
    {cAnimSplinePointData::kCLSID, "cAnimSplinePointData", cIAnimSplinePointData::kIID,
     cAnimSplinePointData::Create},
    {cAnimAttributeBlendController::kCLSID, "cAnimAttributeBlendController", cIAnimAttributeBlendController::kIID,
     cAnimAttributeBlendController::Create},
    {cAnimBoneController::kCLSID, "cAnimBoneController", 0x5b008a36, cAnimBoneController::Create},
    {cAnimLocoController::kCLSID, "cAnimLocoController", cIAnimLocoController::kIID, cAnimLocoController::Create},
    {cAnimAttributeController::kCLSID, "cAnimAttributeController", cIAnimAttributeController::kIID,
     cAnimAttributeController::Create},
    {cAnimHeadIKController::kCLSID, "cAnimHeadIKController", cIAnimHeadIKController::kIID,
     cAnimHeadIKController::Create},
    {cAnimLookAtController::kCLSID, "cAnimLookAtController", cIAnimLookAtController::kIID,
     cAnimLookAtController::Create},
    {cAnimEventController::kCLSID, "cAnimEventController", cIAnimEventController::kIID,
     cAnimEventController::Create},
    {cAnimResourceSampler::kCLSID, "cAnimResourceSampler", cIAnimResourceSampler::kIID,
     cAnimResourceSampler::Create},
    {cAnimLocoClipSelector::kCLSID, "cAnimLocoClipSelector", cIAnimLocoClipSelector::kIID,
     cAnimLocoClipSelector::Create},
    {cAnimTarget::kCLSID, "cAnimTarget", cIAnimTarget::kIID, cAnimTarget::Create},
    {cAnimResource::kCLSID, "cAnimResource", cIAnimResource::kIID, cAnimResource::Create},
    {cAnimResourceConst::kCLSID, "cAnimResourceConst", cIAnimResource::kIID, cAnimResourceConst::Create},
    {cAnimScene::kCLSID, "cAnimScene", cIAnimScene::kIID, cAnimScene::Create},
    {cCinematicScene::kCLSID, "cCinematicScene", cICinematicScene::kIID, cCinematicScene::Create},
    {cAnimPlayback::kCLSID, "cAnimPlayback", cIAnimPlayback::kIID, cAnimPlayback::Create},
    {cAnimTimeRange::kCLSID, "cAnimTimeRange", cIAnimTimeRange::kIID, cAnimTimeRange::Create},
    {cAnimPlayerNode::kCLSID, "cAnimPlayerNode", cIAnimPlayerNode::kIID, cAnimPlayerNode::Create},
    {cAnimTimeNode::kCLSID, "cAnimTimeNode", cIAnimTimeNode::kIID, cAnimTimeNode::Create},
    {cAnimResourcePlayerNode::kCLSID, "cAnimResourcePlayerNode", cIAnimResourcePlayerNode::kIID,
     cAnimResourcePlayerNode::Create},
    {cChoreoEntryChannels::kCLSID, "cChoreoEntryChannels", cIChoreoEntryChannels::kIID, cChoreoEntryChannels::Create},
    {cChoreoLocoRequest::kCLSID, "cChoreoLocoRequest", cIChoreoLocoRequest::kIID, cChoreoLocoRequest::Create},
    {cChoreoEntryLookAt::kCLSID, "cChoreoEntryLookAt", cIChoreoEntryLookAt::kIID, cChoreoEntryLookAt::Create},
    {cChoreoEntryEvents::kCLSID, "cChoreoEntryEvents", cIChoreoEntryEvents::kIID, cChoreoEntryEvents::Create},
    {cChoreoQueue::kCLSID, "cChoreoQueue", cIChoreoQueue::kIID, cChoreoQueue::Create},
    {cAnimClock::kCLSID, "cAnimClock", cIAnimClock::kIID, cAnimClock::Create},
    {cAnimManager::kCLSID, "cAnimManager", cIAnimManager::kIID, cAnimManager::Create},
};

// The classes records hold: channel types and values, event keys, lists and channels, the
// shared channels, the targets, IK chains, IK targets and strategies of animations, and
// the uber outlets, choreography queues and anim managers that nodes carry as extensions.
constexpr uint32_t kPersistable[] = {kChannelTypeF1,
                                     kChannelTypeF2,
                                     kChannelTypeF3,
                                     kChannelTypeF4,
                                     kChannelTypeXYZ,
                                     kChannelTypeQ,
                                     cChannelData::kCLSID,
                                     cEventKey::kCLSID,
                                     cEventKeyList::kCLSID,
                                     cEventChannel::kCLSID,
                                     cSharedChannelCubicKeys::kCLSID,
                                     cSharedChannelUniformFrames::kCLSID,
                                     cSharedChannelFunctionHair::kCLSID,
                                     cAnimTarget::kCLSID,
                                     cIKChain::kCLSID,
                                     cIKTarget::kCLSID,
                                     cIKStrategy7DOF::kCLSID,
                                     cIKStrategyLookAt::kCLSID,
                                     cChannelUberOutletQ::kCLSID,
                                     cChannelUberOutletXYZ::kCLSID,
                                     cChannelUberOutletAttribute::kCLSID,
                                     cChoreoQueue::kCLSID,
                                     cAnimManager::kCLSID};

}  // namespace

// The view takes its length from the array, so a new row is counted without further edits and
// there is no end marker to look for. The array is a compile-time constant with static lifetime:
// the view stays valid for the whole run, can be kept without copying, and is ready even for code
// that runs while other static objects are being set up. The names are string literals and last as
// long. Calling this creates no objects, as the rows hold only the addresses of the create
// functions.
std::span<const sAnimClassRow> AnimClassTable() { return kRows; }

// These are bare class ids, so the name and create function of an entry must be looked up in the
// rows of AnimClassTable; an id added here without a row there would have neither. The list is
// narrower than the set of classes that can be saved: cCinematicScene reads and writes its own
// record, yet it is absent, as are the two animation resources and cAnimScene. The key classes
// cChannelKeysF, cChannelKeysXYZ and cChannelKeysQ have rows but are not listed either. Like the
// table, the view is valid for the whole run and takes its length from the array.
std::span<const uint32_t> AnimPersistableClasses() { return kPersistable; }

/*
 * Builds one known animation out of small parts and moves it between memory and record bytes.
 * AnimFixture collects the events, a bone target with a rotation channel and an IK chain, and a
 * face target with a position channel. Tests compare its saved bytes with the encoder script's
 * output, so a changed value, name or adding order here needs the same change there.
 * AnimRecordFixture saves and loads such resources through the manager and segment that its base
 * class provides.
 */
#pragma once
// Editable animations and scene resources for the tests and the fuzz target: the fixed
// contents the record encoder writes, built through the interfaces, and a fixture whose
// resource manager routes the three resource types to the scene-graph factory.
#include "animation/channels/ChannelData.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/EventChannel.h"
#include "animation/channels/EventKey.h"
#include "animation/channels/ISharedChannelCubicKeys.h"
#include "animation/channels/IUniformFrames.h"
#include "animation/channels/SharedChannelCubicKeys.h"
#include "animation/channels/SharedChannelUniformFrames.h"
#include "animation/ik/IKChain.h"
#include "animation/ik/IKStrategy7DOF.h"
#include "animation/ik/IKStrategyLookAt.h"
#include "animation/ik/IKTarget.h"
#include "animation/resources/AnimResource.h"
#include "animation/resources/AnimResourceConst.h"
#include "animation/resources/AnimScene.h"
#include "animation/resources/AnimTarget.h"
#include "animation/resources/CinematicScene.h"
#include "animation/tests/ChannelRecordSupport.h"

#include <string>
#include <tuple>
#include <vector>

namespace animtest {

// Set as a bare id with no name behind it, so tests can tell whether a stored id survives reading
// or is computed again from a string.
inline constexpr uint32_t kFirstBoneId = 0x12345678;

// A new object asked for Interface: a creation's count starts at 0, so the query's
// reference is the only one.
template <class Interface>
cKRAutoRef<Interface> Make(cIKRUnknown* (*create)()) {
    // The result of the query is not looked at, so Interface has to be one that the created class
    // answers; otherwise the caller gets null.
    cKRAutoRef<Interface> object;
    create()->QueryInterface(Interface::kIID, object.ReceiveVoid());
    return object;
}

inline cKRAutoRef<cISharedChannel> RotationChannel() {
    cKRAutoRef<cISharedChannelCubicKeys> channel = Make<cISharedChannelCubicKeys>(cSharedChannelCubicKeys::Create);
    channel->SetName("l_Arm");
    channel->SetChannelType(GetChannelTypeQ(), 7);
    channel->SetLinkedChainName("neck");
    channel->AppendKey(0, 10, 1, 2, 0, true);
    channel->AppendKey(100, 20, 0, 0, 0, true);
    channel->AppendKey(0, -5, 0, 0, 1, true);
    channel->MarkModified();
    // The new reference to the base interface is taken before the local one goes, so the object
    // stays alive across the return.
    return cKRAutoRef<cISharedChannel>(channel.Get());
}

inline cKRAutoRef<cISharedChannel> PositionChannel() {
    cKRAutoRef<cISharedChannel> channel = Make<cISharedChannel>(cSharedChannelUniformFrames::Create);
    channel->SetName("root");
    channel->SetChannelType(GetChannelTypeXYZ(), 0);
    cKRAutoRef<cIUniformFrames> frames;
    // A second interface of the same object: frames appended through it end up in the channel that
    // is returned.
    channel->QueryInterface(cIUniformFrames::kIID, frames.ReceiveVoid());
    for (int i = 0; i < 3; ++i) {
        cKRAutoRef<cIChannelData> frame = Make<cIChannelData>(cChannelData::Create);
        frame->SetType(GetChannelTypeXYZ());
        // The components count up across the frames, (0, 1, 2), (3, 4, 5), (6, 7, 8), so a swapped
        // component or frame shows in the saved bytes.
        for (uint32_t c = 0; c < 3; ++c) frame->SetComponent(float(3 * i + c), c);
        frames->AppendFrame(frame);
    }
    return channel;
}

inline cKRAutoRef<cIEventChannel> EventsFixture() {
    cKRAutoRef<cIEventChannel> channel = Make<cIEventChannel>(cEventChannel::Create);
    // The first element spells out its type because the list's type is deduced from it; the others
    // are converted to it. Two keys share id 7 and differ in time and text, so an id alone does
    // not identify a key.
    for (auto [time, id, text] : {std::tuple{0.0f, 3, ""}, {50.0f, 7, "a=1\n"}, {100.0f, 7, "side=L\n"}}) {
        cKRAutoRef<cIEventKey> key;
        key.Adopt(cEventKey::FromPacked(0, id, text));
        key->SetTime(time);
        channel->AddEventKey(key);
    }
    return channel;
}

// The index is a value stored in the target, not its position in a chain: ChainFixture puts index
// 2 at position 1.
inline cKRAutoRef<cIIKTarget> IKTargetFixture(int32_t index, const char* name, const char* orientation,
                                              const char* second, const char* position, const char* channel) {
    cKRAutoRef<cIIKTarget> target = Make<cIIKTarget>(cIKTarget::Create);
    target->SetIndex(index);
    target->SetName(name);
    target->SetOrientationName(orientation);
    target->SetSecondOrientationName(second);
    target->SetPositionName(position);
    target->SetTargetChannelName(channel);
    return target;
}

// strategy: "7dof", "lookat" or "none".
inline cKRAutoRef<cIIKChain> ChainFixture(const std::string& strategy) {
    cKRAutoRef<cIIKChain> chain = Make<cIIKChain>(cIKChain::Create);
    // Besides "none" and "7dof", whatever text is passed gives the look-at strategy, so a misspelt
    // name goes unnoticed here.
    if (strategy != "none")
        chain->SetStrategy(Make<cIIKStrategy>(strategy == "7dof" ? cIKStrategy7DOF::Create : cIKStrategyLookAt::Create));
    chain->SetName("l_leg");
    chain->SetFirstBoneId(kFirstBoneId);
    chain->SetSecondBoneName("l_calf");
    chain->SetPoleName("l_knee_ikpole");
    // A chain with an auxiliary also answers for target index 1, which is why the two targets
    // below carry 0 and 2.
    chain->SetAuxiliaryName("l_foot_aux");
    chain->SetChainChannelName("l_leg_ikchain");
    chain->AddTarget(IKTargetFixture(0, "l_foot", "l_foot_ikctr", "", "l_foot_ikctr", "l_foot_target"));
    chain->AddTarget(IKTargetFixture(2, "l_heel", "l_heel_ikctr", "l_ankle", "", ""));
    return chain;
}

inline cKRAutoRef<cIAnimTarget> TargetFixture(const char* name, int32_t kind) {
    cKRAutoRef<cIAnimTarget> target = Make<cIAnimTarget>(cAnimTarget::Create);
    target->SetName(name);
    target->SetKind(kind);
    return target;
}

// The encoder's "animres" contents.
inline cKRAutoRef<cAnimResource> AnimFixture(const std::string& strategy = "7dof") {
    cKRAutoRef<cIAnimResource> anim = Make<cIAnimResource>(cAnimResource::Create);
    anim->SetLabel("walk");
    // The numeric settings that follow differ from one another, so two fields exchanged in the
    // record cannot cancel out in a comparison.
    anim->SetPropertyText("speed=2\n");
    anim->SetDuration(1000.0f);
    anim->SetHeadingOffset(0.25f);
    anim->SetLocoType(11);
    anim->SetTravelDistance(3.5f);
    anim->SetPhase(0.5f);
    anim->SetMatchSpeed(1.25f);
    anim->SetParamG(0.75f);
    anim->SetTurnAngle(-0.78539819f);
    anim->SetSpeed(0.0035f);
    anim->SetParamL(4);
    anim->SetFlagA(true);
    anim->SetEventChannel(EventsFixture());
    cKRAutoRef<cIAnimTarget> bones = TargetFixture("Bones", 1);
    bones->AddChannel(RotationChannel());
    bones->AddIKChain(ChainFixture(strategy));
    cKRAutoRef<cIAnimTarget> face = TargetFixture("Face", 7);
    face->AddChannel(PositionChannel());
    // The order of adding is the order in the record: tests expect the bones as target 0 and the
    // face as target 1.
    anim->AddTarget(bones);
    anim->AddTarget(face);
    // The cast down is valid because cAnimResource::Create made the object. Callers need the
    // concrete class to hand it over as a cSGResource, which the interface does not offer.
    return cKRAutoRef<cAnimResource>(static_cast<cAnimResource*>(anim.Get()));
}

// A channel holder's fixture whose resource manager also reads and writes the three
// animation resource types.
class AnimRecordFixture : public ChannelRecordFixture {
protected:
    void SetUp() override {
        // The base set-up has to come first, since the registrations below use mManager.
        ChannelRecordFixture::SetUp();
        for (uint32_t type :
             {cAnimResource::kCLSID, cAnimResourceConst::kCLSID, cAnimScene::kCLSID, cCinematicScene::kCLSID})
            mManager->RegisterFactory(cKRSceneGraphResourceFactory::kCLSID, type, nullptr);
    }

    static Bytes Script(std::vector<std::string> arguments) { return FromHex(RunTestScript("sgrecord.py", arguments)); }
    // The default name "x" is the one that tests give to the encoder script. Saving and loading
    // have to agree on the name and the type.
    Bytes SaveResource(cSGResource* resource, uint32_t type, const char* name = "x") {
        return sgtest::SaveToSegment(mManager, mSegment, resource, name, type);
    }
    // The resource the record holds, asked for Interface; null when the read failed.
    template <class Interface>
    cKRAutoRef<Interface> LoadResource(const Bytes& record, uint32_t type, const char* name = "x") {
        // This reference ends with the function; the one that the query puts into answer keeps the
        // object alive. Null comes back as well when the resource was read but does not answer
        // Interface.
        cKRAutoRef<cSGResource> resource =
            sgtest::LoadFromSegment<cSGResource, cISGResource>(mManager, mSegment, name, type, record);
        cKRAutoRef<Interface> answer;
        if (resource) resource->QueryInterface(Interface::kIID, answer.ReceiveVoid());
        return answer;
    }
};

}  // namespace animtest

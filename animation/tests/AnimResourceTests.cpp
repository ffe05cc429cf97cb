/*
 * Tests animation resources, their targets and their IK chains, both as records and as objects in
 * memory. For records an external script encodes the same contents as AnimFixture, so the reader
 * and the writer are each held against bytes that neither of them made; options of the script ask
 * for older versions, another strategy or a damaged spot. The later tests need no record: they
 * build objects through the interfaces and check defaults, phase arithmetic, stripping, property
 * text, name mirroring and channel lookup. Indices out of range are tried along the way.
 */
#include "animation/tests/AnimResourceSupport.h"
#include "animation/channels/IHairParameters.h"
#include "animation/common/NameId.h"
#include "framework/text/KRString.h"

#include <cmath>
#include <limits>

namespace animtest {
namespace {

constexpr uint32_t kAnimType = cAnimResource::kCLSID;
// The attributes that tests pair with a channel name. Lookup, stripping and IK matching depend on
// both the name and the attribute.
constexpr uint32_t kOrientation = 0x9b5b3506;
constexpr uint32_t kTranslation = 0xfb5b3383;
constexpr uint32_t kMorphWeight = 0x69c7eb40;

// The record's version and the chain's version are separate, so an old chain can sit inside a
// current animation. A non-empty bad names the damage the script puts in.
Bytes EncodedAnim(int version, const std::string& strategy = "7dof", int chainVersion = 8,
                  const std::string& bad = "") {
    std::vector<std::string> arguments{"animres", "x", std::to_string(version), "strategy=" + strategy,
                                       "chain=" + std::to_string(chainVersion)};
    if (!bad.empty()) arguments.push_back("bad=" + bad);
    return FromHex(RunTestScript("sgrecord.py", arguments));
}

class AnimResourceTest : public AnimRecordFixture {};

TEST_F(AnimResourceTest, WritesTheEncodersBytesWithEachStrategyAndReadsThemBack) {
    for (const char* strategy : {"7dof", "lookat", "none"}) {
        SCOPED_TRACE(strategy);
        const Bytes encoded = EncodedAnim(28, strategy);
        ASSERT_FALSE(encoded.empty());
        // The writer is compared with the encoder first, then the encoder's bytes are read and
        // written again. A mistake made alike in the reader and the writer would pass a plain
        // round trip but not this.
        EXPECT_EQ(SaveResource(AnimFixture(strategy), kAnimType), encoded);
        cKRAutoRef<cIAnimResource> read = LoadResource<cIAnimResource>(encoded, kAnimType);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->GetTargetCount(), 2u);
        cIIKChain* chain = read->GetTarget(0)->GetIKChain(0);
        ASSERT_NE(chain, nullptr);
        // The strategy is recognised by an interface id of its own class; 0 stands for a chain
        // without a strategy.
        const uint32_t expected = std::string(strategy) == "7dof"     ? cIKStrategy7DOF::kOwnIID
                                  : std::string(strategy) == "lookat" ? cIKStrategyLookAt::kOwnIID
                                                                      : 0;
        cKRAutoRef<cIKRUnknown> own;
        if (expected)
            EXPECT_TRUE(chain->GetStrategy() && chain->GetStrategy()->QueryInterface(expected, own.ReceiveVoid()));
        else
            EXPECT_EQ(chain->GetStrategy(), nullptr);
        // Written again, the read resource gives the same bytes.
        cKRAutoRef<cSGResource> again(static_cast<cAnimResource*>(read.Get()));
        EXPECT_EQ(SaveResource(again, kAnimType), encoded);
    }
}

// An editable animation reads a hair channel among its target's channels, and its record
// written again reads back with it.
TEST_F(AnimResourceTest, ReadsAndWritesAHairChannel) {
    const Bytes encoded = FromHex(RunTestScript("sgrecord.py", {"animres", "x", "28", "hair=1"}));
    ASSERT_FALSE(encoded.empty());
    cKRAutoRef<cIAnimResource> read = LoadResource<cIAnimResource>(encoded, kAnimType);
    ASSERT_TRUE(read);
    const cIAnimTarget* face = read->GetTarget(1);
    // The hair channel follows the position channel, so it is at index 1.
    ASSERT_EQ(face->GetChannelCount(), 2u);
    cKRAutoRef<cIHairParameters> hair;
    ASSERT_TRUE(face->GetChannel(1)->QueryInterface(cIHairParameters::kIID, hair.ReceiveVoid()));
    EXPECT_EQ(hair->GetInertia(), 2.0f);
    EXPECT_STREQ(face->GetChannel(1)->GetName(), "hair_l");
    cKRAutoRef<cSGResource> again(static_cast<cAnimResource*>(read.Get()));
    // The encoder's record is read, saved and read once more. The bytes are not compared here; the
    // check is that the hair channel and its values survive.
    cKRAutoRef<cIAnimResource> reread = LoadResource<cIAnimResource>(SaveResource(again, kAnimType), kAnimType);
    ASSERT_TRUE(reread);
    cKRAutoRef<cIHairParameters> hairAgain;
    ASSERT_TRUE(reread->GetTarget(1)->GetChannel(1)->QueryInterface(cIHairParameters::kIID, hairAgain.ReceiveVoid()));
    EXPECT_TRUE(hairAgain->GetStill());
}

TEST_F(AnimResourceTest, ReadsEveryFieldAndOwnerOfTheRecord) {
    cKRAutoRef<cIAnimResource> read = LoadResource<cIAnimResource>(EncodedAnim(28), kAnimType);
    ASSERT_TRUE(read);
    EXPECT_STREQ(read->GetLabel(), "walk");
    EXPECT_EQ(read->GetTurnAngle(), -0.78539819f) << "the turn angle comes before the speed";
    EXPECT_EQ(read->GetSpeed(), 0.0035f);
    EXPECT_EQ(read->GetParamL(), 4);
    EXPECT_TRUE(read->GetFlagA());
    EXPECT_FALSE(read->GetFlagB());
    ASSERT_TRUE(read->GetEventChannel());
    EXPECT_EQ(read->GetEventChannel()->GetEventKeyCount(), 3u);
    const cIAnimTarget* bones = read->GetTarget(0);
    EXPECT_STREQ(bones->GetName(), "Bones");
    // The search is by kind, so the face is found although it is the second target. It does not
    // count as a bone target, which leaves one bone target at index 0 and none at index 1.
    EXPECT_EQ(read->FindTargetOfKind(7, 0), read->GetTarget(1));
    EXPECT_EQ(read->FindBoneTarget(1), nullptr);
    EXPECT_EQ(read->CountBoneTargets(), 1u);
    cIIKChain* chain = bones->GetIKChain(0);
    // The mirrored names are derived from the left-hand ones, "l_leg" giving "r_leg", and the
    // mirrored ids are the hashes of those names.
    EXPECT_STREQ(chain->GetMirroredName(), "r_leg");
    EXPECT_EQ(chain->GetMirroredNameId(), NameToIdNoCase("r_leg"));
    EXPECT_EQ(chain->GetFirstBoneId(), kFirstBoneId) << "kept though its string hashes otherwise";
    EXPECT_NE(NameToIdNoCase(chain->GetFirstBoneName()), kFirstBoneId);
    EXPECT_EQ(chain->GetMirroredAuxiliaryId(), NameToIdNoCase("r_foot_aux"));
    ASSERT_EQ(chain->GetTargetCount(), 2u);
    EXPECT_EQ(chain->GetTarget(1)->GetIndex(), 2);
    EXPECT_STREQ(chain->GetTarget(0)->GetMirroredName(), "r_foot");
    // Reading has to restore the links upwards too: an IK target knows its chain and a channel
    // knows its target. The casts give both sides of the comparison the same pointer type.
    EXPECT_EQ(chain->GetTarget(0)->GetOwner(), static_cast<cIKRPersistObject*>(chain));
    EXPECT_EQ(bones->GetChannel(0)->GetOwner(), static_cast<const cIKRPersistObject*>(bones));
    // The targets carry indices 0 and 2. Index 1 is answered by the chain's auxiliary, and nothing
    // answers for 3.
    EXPECT_TRUE(read->HasIKTargetIndex(1)) << "the auxiliary";
    EXPECT_TRUE(read->HasIKTargetIndex(2));
    EXPECT_FALSE(read->HasIKTargetIndex(3));
}

// Versions before 26 stored cycle type 11 as 2; 27 added the match speed, 28 parameter G;
// the chain's auxiliary came with chain version 8.
TEST_F(AnimResourceTest, OlderVersionsReadTheirFieldsAndDefaults) {
    // A field that a version does not have reads as 0: the match speed in 25 and 26, parameter G
    // up to 27. The row for 25 expects 11 although the record holds 2.
    const struct {
        int version;
        int32_t locoType;
        float matchSpeed;
        float paramG;
    } cases[] = {{25, 11, 0.0f, 0.0f}, {26, 11, 0.0f, 0.0f}, {27, 11, 1.25f, 0.0f}, {28, 11, 1.25f, 0.75f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        cKRAutoRef<cIAnimResource> read = LoadResource<cIAnimResource>(EncodedAnim(c.version), kAnimType);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetLocoType(), c.locoType);
        EXPECT_EQ(read->GetMatchSpeed(), c.matchSpeed);
        EXPECT_EQ(read->GetParamG(), c.paramG);
        // The speed has to come out the same in each version, whether or not the newer fields are
        // there.
        EXPECT_EQ(read->GetSpeed(), 0.0035f);
    }
    // Version 26 keeps a stored 2 (the encoder writes 2 only below 26: patch it in).
    cKRAutoRef<cAnimResource> anim = AnimFixture();
    // SaveResource writes the current layout, the same bytes as the encoder's version 28. A 2
    // found there is a real 2, so turning it into 11 regardless of the version would fail here.
    anim->SetLocoType(2);
    cKRAutoRef<cIAnimResource> kept = LoadResource<cIAnimResource>(SaveResource(anim, kAnimType), kAnimType);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->GetLocoType(), 2);

    // The record is current and only the chain is of version 7. Its auxiliary is missing while its
    // channel name is still read, and without the auxiliary nothing answers for index 1.
    cKRAutoRef<cIAnimResource> old = LoadResource<cIAnimResource>(EncodedAnim(28, "7dof", 7), kAnimType);
    ASSERT_TRUE(old);
    const cIIKChain* chain = old->GetTarget(0)->GetIKChain(0);
    EXPECT_STREQ(chain->GetAuxiliaryName(), "");
    EXPECT_EQ(chain->GetAuxiliaryId(), 0u);
    EXPECT_EQ(chain->GetMirroredAuxiliaryId(), 0u);
    EXPECT_STREQ(chain->GetChainChannelName(), "l_leg_ikchain");
    EXPECT_FALSE(old->HasIKTargetIndex(1));
}

// Damaged records fail; the resource is not kept.
TEST_F(AnimResourceTest, DamagedRecordsFail) {
    for (const char* bad : {"count", "strategy", "twotargets", "twochannels", "twoiktargets", "chaincount"}) {
        SCOPED_TRACE(bad);
        const Bytes record = EncodedAnim(28, "7dof", 8, bad);
        // An empty record would be refused as well, so without this check a failing script would
        // look like a passed test.
        ASSERT_FALSE(record.empty());
        EXPECT_FALSE(LoadResource<cIAnimResource>(record, kAnimType));
    }
    const Bytes whole = EncodedAnim(28);
    // Starts with the empty record and goes up in steps of 13 bytes. The length stays below the
    // full size, so the undamaged record is not among those expected to fail.
    for (size_t length = 0; length < whole.size(); length += 13) {
        SCOPED_TRACE(length);
        EXPECT_FALSE(LoadResource<cIAnimResource>(Bytes(whole.begin(), whole.begin() + length), kAnimType));
    }
}

TEST(AnimResource, StartsWithItsDefaults) {
    cKRAutoRef<cIAnimResource> anim = Make<cIAnimResource>(cAnimResource::Create);
    EXPECT_EQ(anim->GetParamJ(), 1.0f);
    EXPECT_EQ(anim->GetParamK(), -1.0f);
    EXPECT_EQ(anim->GetMemoryKB(), 50u);
    EXPECT_EQ(anim->GetTarget(0), nullptr);
    // With no targets, a removal by index and the adding of null have no effect, and setting a
    // null event channel leaves none.
    anim->RemoveTarget(3);
    anim->AddTarget(nullptr);
    anim->SetEventChannel(nullptr);
    EXPECT_EQ(anim->GetTargetCount(), 0u);
    EXPECT_EQ(anim->GetEventChannel(), nullptr);
}

TEST(AnimResource, SidePhaseFollowsTheOctantOfTheTurn) {
    const float inf = std::numeric_limits<float>::infinity();
    // A flip adds half a cycle, and so does asking for the true side; results wrap at 1. In the
    // second row 0.5 + 0.5 = 1 becomes 0, and the true side gives 0.5. In the third 0 + 0.5 = 0.5,
    // and the true side wraps to 0. Converting a non-finite or too large float to an integer is
    // undefined in C++, so such turns have to be caught before the octant is computed.
    const struct {
        float phase;
        float turn;
        float sideFalse;
        float sideTrue;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 0.5f},            // octant 0
        {0.5f, -0.78539819f, 0.0f, 0.5f},    // octant 1, flipped at phase 0.5
        {0.0f, -1.5707964f, 0.5f, 0.0f},     // octant 2, flipped at phase 0
        {0.25f, -1.5707964f, 0.25f, 0.75f},  // not flipped away from 0 and 0.5
        {0.0f, inf, 0.0f, 0.5f},             // non-finite: octant 0
        {0.0f, std::nanf(""), 0.0f, 0.5f},
        {0.0f, -3.0e9f, 0.0f, 0.5f},  // beyond int32: octant 0
    };
    cKRAutoRef<cIAnimResource> anim = Make<cIAnimResource>(cAnimResource::Create);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.phase << " " << c.turn);
        anim->SetPhase(c.phase);
        anim->SetTurnAngle(c.turn);
        EXPECT_EQ(anim->GetSidePhase(false), c.sideFalse);
        EXPECT_EQ(anim->GetSidePhase(true), c.sideTrue);
    }
}

// Reuses the rotation channel's keys and replaces its name and attribute. The data type stays Q
// even for translation and morph attributes, which is enough for tests that look at names and
// attributes.
cKRAutoRef<cISharedChannel> NamedChannel(const char* name, uint32_t attribute) {
    cKRAutoRef<cISharedChannel> channel = RotationChannel();
    channel->SetName(name);
    channel->SetChannelType(GetChannelTypeQ(), attribute);
    return channel;
}

// What is stripped depends on the target. The bone target loses the thumb's orientation and the
// toe's translation but keeps the thumb's morph weight and the spine. The face target is the other
// way round: the morph weight of "pinch" goes and its orientation stays.
TEST(AnimResource, StripsDetailChannelsOnce) {
    cKRAutoRef<cIAnimResource> anim = Make<cIAnimResource>(cAnimResource::Create);
    cKRAutoRef<cIAnimTarget> bones = TargetFixture("b", 3);
    cKRAutoRef<cIAnimTarget> face = TargetFixture("f", 7);
    // Held by the test as well, so the channel still exists after its removal and its owner can be
    // checked.
    cKRAutoRef<cISharedChannel> thumb = NamedChannel("L_THUMB0", kOrientation);
    bones->AddChannel(thumb);
    bones->AddChannel(NamedChannel("L_THUMB0", kMorphWeight));
    bones->AddChannel(NamedChannel("spine", kTranslation));
    bones->AddChannel(NamedChannel("r_toe", kTranslation));
    face->AddChannel(NamedChannel("pinch", kMorphWeight));
    face->AddChannel(NamedChannel("pinch", kOrientation));
    anim->AddTarget(bones);
    anim->AddTarget(face);
    anim->StripDetailChannels();
    ASSERT_EQ(bones->GetChannelCount(), 2u);
    EXPECT_EQ(bones->GetChannel(0)->GetTypeParam(), kMorphWeight) << "the morph of that name is kept";
    EXPECT_STREQ(bones->GetChannel(1)->GetName(), "spine");
    EXPECT_EQ(thumb->GetOwner(), nullptr) << "a removed channel loses its owner";
    ASSERT_EQ(face->GetChannelCount(), 1u);
    EXPECT_EQ(face->GetChannel(0)->GetTypeParam(), kOrientation);
    // The resource remembers that it has been stripped, so a detail channel added later stays even
    // when the call is repeated.
    face->AddChannel(NamedChannel("pinch", kMorphWeight));
    anim->StripDetailChannels();
    EXPECT_EQ(face->GetChannelCount(), 2u) << "a second call does nothing";
}

TEST(AnimResource, PropertyLinesAreSetReplacedRemovedAndFoundWithoutCase) {
    cKRAutoRef<cIAnimResource> anim = Make<cIAnimResource>(cAnimResource::Create);
    anim->SetPropertyText("a=1\nSpeed=2\nc=3\n");
    // The line is matched without case and replaced where it stands, and it takes the new spelling
    // of the name: "Speed=2" becomes "speed=5" between its neighbours.
    anim->SetProperty("speed", "5");
    EXPECT_STREQ(anim->GetPropertyText(), "a=1\nspeed=5\nc=3\n");
    // A null value removes the whole line. Setting an unknown name, as with "d" below, appends a
    // line at the end.
    anim->SetProperty("A", nullptr);
    EXPECT_STREQ(anim->GetPropertyText(), "speed=5\nc=3\n");
    anim->SetProperty("d", "4");
    EXPECT_STREQ(anim->GetPropertyText(), "speed=5\nc=3\nd=4\n");
    cKRString value;
    anim->GetProperty("C", value);
    EXPECT_STREQ(value.CStr(), "3");
    // value still holds the "3" of the call before, so this also shows that a missing name
    // overwrites the result.
    anim->GetProperty("e", value);
    EXPECT_STREQ(value.CStr(), "");
    anim->SetPropertyText(nullptr);
    EXPECT_STREQ(anim->GetPropertyText(), "");
}

TEST(IKChain, NamesMirrorAndIdsMatchChannels) {
    cKRAutoRef<cIIKChain> chain = ChainFixture("none");
    EXPECT_STREQ(chain->GetMirroredName(), "r_leg");
    EXPECT_EQ(chain->GetNameId(), NameToIdNoCase("l_leg"));
    // "spine" has no left or right side, so its mirrored name and id are the same as its own.
    chain->SetSecondBoneName("spine");
    EXPECT_EQ(chain->GetSecondBoneId(), chain->GetMirroredSecondBoneId());
    EXPECT_TRUE(chain->MatchesChannel(NameToIdNoCase("l_knee_ikpole"), kTranslation));
    EXPECT_TRUE(chain->MatchesChannel(NameToIdNoCase("l_leg_ikchain"), 0xe9c7f1ad));
    EXPECT_TRUE(chain->MatchesChannel(NameToIdNoCase("l_ankle"), kOrientation)) << "a target's second orientation";
    // The name belongs to target 0, but the morph weight is not an attribute that the target
    // takes, so the name alone does not match.
    EXPECT_FALSE(chain->GetTarget(0)->MatchesChannel(NameToIdNoCase("l_foot_ikctr"), kMorphWeight));
    EXPECT_TRUE(chain->IsPositionChannel(NameToIdNoCase("l_foot_ikctr"))) << "target 0's position";
    // MatchesChannel accepts the pole above, so belonging to the chain and being a position
    // channel are separate questions.
    EXPECT_FALSE(chain->IsPositionChannel(NameToIdNoCase("l_knee_ikpole"))) << "the chain has an auxiliary";
    EXPECT_EQ(chain->GetTarget(5), nullptr);
    chain->RemoveTarget(5);
    EXPECT_EQ(chain->GetTargetCount(), 2u);
}

TEST(IKChain, HasTargetIndexOneWithAnAuxiliaryAndNoTargets) {
    cKRAutoRef<cIIKChain> chain = Make<cIIKChain>(cIKChain::Create);
    // A new chain answers for no index 1. The auxiliary name alone changes that, without a target
    // being added, and index 0 stays unanswered.
    EXPECT_FALSE(chain->HasTargetIndex(1));
    chain->SetAuxiliaryName("aux");
    EXPECT_TRUE(chain->HasTargetIndex(1));
    EXPECT_FALSE(chain->HasTargetIndex(0));
    cKRAutoRef<cIAnimResource> anim = Make<cIAnimResource>(cAnimResource::Create);
    cKRAutoRef<cIAnimTarget> target = TargetFixture("t", 1);
    target->AddIKChain(chain);
    anim->AddTarget(target);
    // The animation passes the question on through its targets to their chains, so it has to find
    // the auxiliary there too.
    EXPECT_TRUE(anim->HasIKTargetIndex(1));
}

TEST(IKChain, IdSettersStoreTheFourBytesOfTheId) {
    cKRAutoRef<cIIKChain> chain = Make<cIIKChain>(cIKChain::Create);
    // The id is stored as the bytes of the name, lowest byte first, and comes back unchanged. The
    // text read from the same bytes ends at the first zero, so it need not show the whole id.
    chain->SetNameId(0x00410042);
    EXPECT_EQ(chain->GetNameId(), 0x00410042u);
    EXPECT_STREQ(chain->GetName(), "B") << "the bytes 42 00 41 00, read as text up to the zero";
    // The bytes 61 62 63 64 contain no zero, so all four show as text and the terminator has to
    // follow them.
    chain->SetMirroredSecondBoneId(0x64636261);
    EXPECT_STREQ(chain->GetMirroredSecondBoneName(), "abcd");
}

TEST(AnimTarget, ChannelsAndChainsAreFoundAndClassifiedByIK) {
    cKRAutoRef<cIAnimTarget> target = TargetFixture("t", 7);
    EXPECT_FALSE(target->IsBoneTarget());
    // The case differs from the chain's "l_knee_ikpole" on purpose of the lookups below, which
    // ignore it both by name and through the chain.
    cKRAutoRef<cISharedChannel> pole = NamedChannel("L_Knee_IKPole", kTranslation);
    cKRAutoRef<cISharedChannel> free = NamedChannel("spine", kOrientation);
    target->AddChannel(pole);
    target->AddChannel(free);
    // The chain comes after both channels and still claims the pole, so channel 0 counts as part
    // of IK while "spine", which the chain does not name, is outside it.
    target->AddIKChain(ChainFixture("none"));
    EXPECT_EQ(target->FindChannel("l_knee_ikpole", kTranslation), pole.Get());
    // The name fits but the attribute does not, so nothing is found.
    EXPECT_EQ(target->FindChannel("l_knee_ikpole", kOrientation), nullptr);
    EXPECT_EQ(target->FindChannelById(NameToIdNoCase("spine"), kOrientation), free.Get());
    EXPECT_FALSE(target->IsChannelOutsideIK(0));
    EXPECT_TRUE(target->IsChannelOutsideIK(1));
    EXPECT_EQ(target->FindIKChain("L_LEG"), target->GetIKChain(0));
    EXPECT_EQ(target->IndexOfChannel(free), 1);
    EXPECT_EQ(target->GetChannel(2), nullptr);
    // Indices past the end are ignored, and the count below shows that both channels are still
    // there.
    target->RemoveChannel(9);
    target->RemoveIKChain(9);
    EXPECT_EQ(target->GetChannelCount(), 2u);
}

}  // namespace
}  // namespace animtest

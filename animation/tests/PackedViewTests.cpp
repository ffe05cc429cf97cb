/*
 * Loads packed animation records of formats 3 to 6 through the fixture and checks what their
 * targets, channels, IK chains and event keys answer. Each test builds a record, takes raw
 * pointers to the objects inside the loaded resource and compares their answers with numbers
 * worked out from the record. Where the formats differ, a loop or table runs the same calls on
 * several of them and holds the expected difference beside the format number. The evaluation calls
 * share one convention: the result is written even when they answer false, so value and return are
 * checked apart.
 */
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/IEventChannel.h"
#include "animation/common/NameId.h"
#include "animation/ik/IIKStrategy.h"
#include "animation/ik/IKAttributeIds.h"
#include "animation/packed/SharedChannelCubicKeysConstProxy.h"
#include "animation/packed/SharedChannelCubicKeysConstProxy2.h"
#include "animation/packed/SharedChannelCubicKeysConstProxy3.h"
#include "animation/packed/SharedChannelCubicKeysConstProxy4.h"
#include "animation/packed/SharedChannelCubicKeysConstProxyOld.h"
#include "animation/tests/PackedAnimSupport.h"
#include "framework/text/KRString.h"

namespace animtest {
namespace {

class PackedViewTest : public AnimRecordFixture {
protected:
    // The caller must keep the returned reference for as long as it uses anything taken from the
    // resource: the targets, channels, chains and keys in these tests are plain pointers that hold
    // no reference.
    cKRAutoRef<cIAnimResourceConst> Load(int format) {
        return LoadResource<cIAnimResourceConst>(PackedRecord(format), cAnimResourceConst::kCLSID);
    }
};

TEST_F(PackedViewTest, TargetsAnswerTheirRecordsAndAreFoundByIdentity) {
    for (int format : {3, 4, 5, 6}) {
        SCOPED_TRACE(format);
        cKRAutoRef<cIAnimResourceConst> anim = Load(format);
        // A failed ASSERT leaves the whole test function, not just this pass, so the formats after
        // a failing one are not run. It also stops the pointer from being used when the load gave
        // nothing.
        ASSERT_TRUE(anim);
        ASSERT_EQ(anim->GetTargetCount(), 2u);
        cIAnimTarget* bone = anim->GetTarget(0);
        cIAnimTarget* face = anim->GetTarget(1);
        ASSERT_TRUE(bone && face);
        // Valid indices are 0 and 1; the index equal to the count already answers null.
        EXPECT_EQ(anim->GetTarget(2), nullptr);
        EXPECT_STREQ(bone->GetName(), "Bone");
        EXPECT_STREQ(face->GetName(), "F");
        EXPECT_EQ(bone->GetKind(), 1);
        EXPECT_EQ(face->GetKind(), 7);
        EXPECT_TRUE(bone->IsBoneTarget());
        EXPECT_FALSE(face->IsBoneTarget());
        EXPECT_EQ(bone->GetChannelCount(), 2u);
        EXPECT_EQ(face->GetChannelCount(), 1u);
        EXPECT_EQ(bone->GetIKChainCount(), 1u);
        // Every query answers the same object, so identity searches hold.
        EXPECT_EQ(anim->IndexOfTarget(face), 1);
        EXPECT_EQ(anim->IndexOfTarget(nullptr), -1);
        EXPECT_EQ(anim->FindTargetOfKind(7, 0), face);
        EXPECT_EQ(anim->FindTargetOfKind(7, 2), nullptr);
        EXPECT_EQ(anim->FindBoneTarget(0), bone);
        EXPECT_EQ(anim->FindBoneTarget(1), nullptr);
        EXPECT_EQ(anim->CountTargetsOfKind(7), 1u);
        EXPECT_EQ(anim->CountBoneTargets(), 1u);
        cISharedChannel* root = bone->GetChannel(1);
        ASSERT_TRUE(root);
        EXPECT_EQ(bone->IndexOfChannel(root), 1);
        EXPECT_EQ(face->IndexOfChannel(root), -1);
        // The name is compared without regard to case, but the attribute must match too: the same
        // name with the orientation attribute finds nothing on the next line.
        EXPECT_EQ(bone->FindChannel("ROOT", kBoneTranslationAttribute), root);
        EXPECT_EQ(bone->FindChannel("root", kBoneOrientationAttribute), nullptr);
        EXPECT_EQ(bone->FindChannelById(NameToIdNoCase("root"), kBoneTranslationAttribute), root);
        EXPECT_EQ(bone->GetChannel(2), nullptr);
        // Packed chains keep no names: found by id only.
        cIIKChain* chain = bone->GetIKChain(0);
        EXPECT_EQ(bone->FindIKChain("l_leg"), nullptr);
        EXPECT_EQ(bone->FindIKChainById(NameToIdNoCase("l_leg")), chain);
        EXPECT_EQ(bone->IndexOfIKChain(chain), 0);
        EXPECT_EQ(root->GetIdentity(), bone->GetIdentity());
        // Without this check the equality above would also hold if both identities were null.
        EXPECT_NE(bone->GetIdentity(), nullptr);
    }
}

TEST_F(PackedViewTest, FormatSixChannelsDecodeTheirWordAndKeys) {
    cKRAutoRef<cIAnimResourceConst> anim = Load(6);
    ASSERT_TRUE(anim);
    cIAnimTarget* bone = anim->GetTarget(0);
    cISharedChannelCubicKeys* arm = CubicKeysOf(bone->GetChannel(0));
    cISharedChannelCubicKeys* root = CubicKeysOf(bone->GetChannel(1));
    ASSERT_TRUE(arm && root);
    EXPECT_STREQ(arm->GetName(), "l_arm");
    cKRString mirrored;
    arm->GetMirroredName(mirrored);
    EXPECT_STREQ(mirrored.CStr(), "r_arm");
    EXPECT_EQ(arm->GetNameId(), NameToIdNoCase("l_arm"));
    EXPECT_EQ(arm->GetMirroredNameId(), NameToIdNoCase("r_arm"));
    EXPECT_EQ(arm->GetTypeParam(), kBoneOrientationAttribute);
    EXPECT_EQ(arm->GetChannelType(), GetChannelTypeQ());
    EXPECT_EQ(root->GetChannelType(), GetChannelTypeXYZ());
    EXPECT_EQ(arm->GetDuration(), 1000.0f);
    EXPECT_TRUE(arm->GetValueFlag());
    EXPECT_FALSE(root->GetValueFlag());
    EXPECT_FALSE(arm->IsConstant());
    EXPECT_TRUE(arm->IsModified());
    EXPECT_EQ(arm->GetLinkedChainName(), nullptr) << "the linked chain keeps no name";
    EXPECT_EQ(root->GetLinkedChainName(), nullptr);
    // Both calls answer 1, so the returned number says nothing about how many holders the channel
    // has.
    EXPECT_EQ(arm->AddRef(), 1u);
    EXPECT_EQ(arm->Release(), 1u);
    // The number of keys belongs to a component, not to the channel: component 0 has three keys,
    // component 1 has one and component 2 has two. A key index is therefore valid only together
    // with its component.
    const uint32_t counts[] = {3, 1, 2};
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(arm->GetKeyCount(c), counts[c]) << c;
    const float values[] = {1.5f, -2.25f, 255.0f};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(arm->GetKeyValue(k, 0), values[k]);
        // The division is done in integers before the conversion, so the expected times are 0, 33
        // and 66, not 33.33 and 66.67.
        EXPECT_EQ(arm->GetKeyTime(k, 0), float(100 * k / 3));
    }
    EXPECT_EQ(arm->GetKeyInTangent(0, 0), 0.0f);
    // The out tangent is the difference to the next key's value: -2.25 - 1.5 = -3.75. The first
    // key has nothing before it and answers 0 for its in tangent.
    EXPECT_EQ(arm->GetKeyOutTangent(0, 0), -3.75f);
    // Type 5: (0 ms, 1.0, slope 1.0) and (500 ms, 3.0, slope -0.5): tangents 500 and -250.
    int32_t hint = 0;
    float value = 0.0f;
    // Halfway through the segment the cubic gives the mean of the values plus an eighth of the
    // tangents' difference: (1 + 3) / 2 + (500 + 250) / 8 = 2 + 93.75 = 95.75.
    EXPECT_TRUE(root->Evaluate(250.0f, &hint, 0, &value));
    EXPECT_FLOAT_EQ(value, 95.75f);
    float derivative = 0.0f;
    // At the start of a segment the derivative equals the out tangent. It is measured over the
    // whole segment, so the slope of 1.0 per ms comes out as 500 for the 500 ms between the keys.
    EXPECT_TRUE(root->EvaluateWithDerivative(0.0f, &hint, 0, &value, &derivative));
    EXPECT_EQ(value, 1.0f);
    EXPECT_EQ(derivative, 500.0f);
    // Type 18 (float, in- and out-codes): -7.5 at 0 ms, 40 at 900 ms.
    EXPECT_EQ(root->GetKeyValue(1, 1), 40.0f);
    EXPECT_EQ(root->GetKeyInTangent(1, 1), 0.0f);
    EXPECT_EQ(root->GetKeyOutTangent(0, 1), 0.0f);
    // 2000 ms lies past the last key at 900 ms. The call answers false because nothing is
    // interpolated, yet it still writes the last key's value and moves the hint to that key, so a
    // caller must not take false to mean that the output is unset.
    EXPECT_FALSE(root->Evaluate(2000.0f, &hint, 1, &value));
    EXPECT_EQ(value, 40.0f);
    EXPECT_EQ(hint, 1);
    // A single key answers its value everywhere.
    EXPECT_FALSE(root->Evaluate(50.0f, &hint, 2, &value));
    EXPECT_EQ(value, 0.5f);
    int32_t first = 7, last = 7;
    // The range runs from the key at or before the start to the key at or before the end: 10 ms
    // falls after key 0 (0 ms) and 70 ms after key 2 (66 ms). Both outputs start at 7 so that an
    // unwritten one would show.
    EXPECT_TRUE(arm->FindKeyRange(10.0f, 70.0f, 0, 0, &first, &last));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);
    float a = 0.0f, b = 0.0f;
    // Each time is the middle of its segment, and these segments are straight: (1.5 - 2.25) / 2 =
    // -0.375 between 0 and 33 ms, and (-2.25 + 255) / 2 = 126.375 between 33 and 66 ms.
    arm->EvaluatePair(16.5f, 49.5f, 16.5f, &hint, 0, &a, &b);
    EXPECT_FLOAT_EQ(a, -0.375f);
    EXPECT_FLOAT_EQ(b, 126.375f);
    // The linked chain index counts the resource's chains.
    cISharedChannel* armChannel = bone->GetChannel(0);
    cIIKChain* chain = bone->GetIKChain(0);
    ASSERT_TRUE(chain);
    // The cast is not checked at run time; it holds because the channel comes from a packed
    // record. The link is kept as an index, which is why the chain is found here although
    // GetLinkedChainName answers null above. A channel without a link answers -1.
    EXPECT_EQ(static_cast<cPackedChannelBase*>(arm)->FindLinkedChainIndex(), 0);
    EXPECT_EQ(static_cast<cPackedChannelBase*>(arm)->FindLinkedChain(), chain);
    EXPECT_EQ(static_cast<cPackedChannelBase*>(root)->FindLinkedChainIndex(), -1);
    EXPECT_EQ(armChannel->GetOwner(), bone->GetOwner());
}

TEST_F(PackedViewTest, LinkedChainsAreCountedOverTheWholeResource) {
    // r_eye of the face target names chain 0, which the bone target holds.
    cKRAutoRef<cIAnimResourceConst> anim =
        LoadResource<cIAnimResourceConst>(PackedRecord(6, {"facelink=1"}), cAnimResourceConst::kCLSID);
    ASSERT_TRUE(anim);
    auto* eye = static_cast<cPackedChannelBase*>(CubicKeysOf(anim->GetTarget(1)->GetChannel(0)));
    // The channel sits in target 1 and the chain in target 0, so a search limited to the channel's
    // own target would not find it.
    EXPECT_EQ(eye->FindLinkedChainIndex(), 0);
    EXPECT_EQ(eye->FindLinkedChain(), anim->GetTarget(0)->GetIKChain(0));
}

template <class tChannel>
bool IsOfClass(cISharedChannelCubicKeys* channel) {
    // The cast gives null for an object of another class and for a null channel. Every instance of
    // the template has the same signature, so the table below can hold them as plain function
    // pointers.
    return dynamic_cast<tChannel*>(channel) != nullptr;
}

TEST_F(PackedViewTest, EachFormatsChannelsAreOfThatFormatsClass) {
    // Formats 5 and 6 report the same class id, 0x5d35d713, so the id alone cannot tell them
    // apart. The class name and the cast do.
    const struct {
        int format;
        bool (*isOfClass)(cISharedChannelCubicKeys*);
        const char* name;
        uint32_t classId;
    } cases[] = {
        {3, IsOfClass<cSharedChannelCubicKeysConstProxy>, "cSharedChannelCubicKeysConstProxy", 0x5d35d711},
        {4, IsOfClass<cSharedChannelCubicKeysConstProxy2>, "cSharedChannelCubicKeysConstProxy2", 0x5d35d712},
        {5, IsOfClass<cSharedChannelCubicKeysConstProxy3>, "cSharedChannelCubicKeysConstProxy3", 0x5d35d713},
        {6, IsOfClass<cSharedChannelCubicKeysConstProxy4>, "cSharedChannelCubicKeysConstProxy4", 0x5d35d713},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        cKRAutoRef<cIAnimResourceConst> anim = Load(c.format);
        ASSERT_TRUE(anim);
        for (uint32_t t = 0; t < anim->GetTargetCount(); ++t) {
            cISharedChannelCubicKeys* channel = CubicKeysOf(anim->GetTarget(t)->GetChannel(0));
            ASSERT_TRUE(channel) << t;
            EXPECT_TRUE(c.isOfClass(channel)) << t;
            cKRSerialClassInfo info;
            channel->GetClassInfo(&info);
            EXPECT_STREQ(info.mName.CStr(), c.name);
            EXPECT_EQ(info.mTag, c.classId);
            EXPECT_EQ(info.mVersion, 2u);
        }
    }
}

TEST_F(PackedViewTest, OlderChannelsAnswerTheirStoredNamesAndCreatedTypes) {
    for (int format : {3, 4, 5}) {
        SCOPED_TRACE(format);
        cKRAutoRef<cIAnimResourceConst> anim = Load(format);
        ASSERT_TRUE(anim);
        cIAnimTarget* bone = anim->GetTarget(0);
        cISharedChannelCubicKeys* arm = CubicKeysOf(bone->GetChannel(0));
        ASSERT_TRUE(arm);
        cKRSerialClassInfo info;
        arm->GetClassInfo(&info);
        // The ids run on by one with the format: 3 gives 0x5d35d711, 4 gives 0x5d35d712 and 5
        // gives 0x5d35d713. The step must not be carried on to format 6, which reuses the id of
        // format 5.
        EXPECT_EQ(info.mTag, uint32_t(0x5d35d711 + format - 3));
        EXPECT_STREQ(arm->GetName(), "l_arm");
        cKRString mirrored;
        arm->GetMirroredName(mirrored);
        EXPECT_STREQ(mirrored.CStr(), "r_arm");
        EXPECT_EQ(arm->GetMirroredNameId(), NameToIdNoCase("r_arm"));
        EXPECT_STREQ(arm->GetLinkedChainName(), "neck");
        EXPECT_EQ(static_cast<cPackedChannelBase*>(arm)->FindLinkedChainIndex(), -1) << "packed chains have no names";
        EXPECT_EQ(arm->GetTypeParam(), kBoneOrientationAttribute);
        EXPECT_EQ(arm->GetChannelType(), GetChannelTypeQ());
        EXPECT_EQ(arm->GetDuration(), 1000.0f);
        EXPECT_TRUE(arm->GetValueFlag());
        EXPECT_FALSE(arm->IsModified());
        EXPECT_EQ(arm->GetKeyCount(0), 3u);
        EXPECT_EQ(arm->GetKeyValue(2, 0), 255.0f);
        int32_t first = 7, last = 7;
        // A search that answers false leaves the output as it was, so first keeps its 7. Callers
        // must look at the return before they use the range.
        EXPECT_FALSE(arm->FindKeyRange(0.0f, 10.0f, 0, 0, &first, &last));
        EXPECT_EQ(first, 7);
        // This cast is not checked at run time either, so the loop may only hold formats whose
        // channel class derives from this type.
        auto* old = static_cast<cSharedChannelCubicKeysConstProxyOld*>(arm);
        EXPECT_EQ(old->GetOwningTarget(), bone);
        // The answer does not mean equal key values: in these same formats this channel goes from
        // 0 to 1 over its first 33 ms.
        EXPECT_TRUE(CubicKeysOf(anim->GetTarget(1)->GetChannel(0))->IsConstant());
    }
}

TEST_F(PackedViewTest, SamplingGoesThroughTheChannelTypesValueOperations) {
    // Formats 4 and 5 refuse an output of another kind; the others hand it on.
    for (auto [format, refusesOtherKinds] : {std::pair{6, false}, {5, true}, {4, true}, {3, false}}) {
        SCOPED_TRACE(format);
        cKRAutoRef<cIAnimResourceConst> anim = Load(format);
        ASSERT_TRUE(anim);
        cISharedChannelCubicKeys* arm = CubicKeysOf(anim->GetTarget(0)->GetChannel(0));
        cKRAutoRef<cIChannelData> rotation = Make<cIChannelData>(cChannelData::Create);
        rotation->SetType(GetChannelTypeQ());
        // One hint for each of the arm's three components, since their keys lie at different
        // places and each search remembers its own position.
        int32_t hints[3] = {};
        EXPECT_TRUE(arm->Sample(16.5f, hints, rotation));
        const float* q = rotation->GetConstData();
        // The sum of the four squares is 1 for a unit quaternion, so this checks that the output
        // is normalised without fixing the rotation itself.
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-5f);
        if (refusesOtherKinds) {
            cKRAutoRef<cIChannelData> scalar = Make<cIChannelData>(cChannelData::Create);
            scalar->SetType(GetChannelTypeF1());
            // The wrong kind and the null output are tried only on the formats that refuse them,
            // because the others pass the output on.
            EXPECT_FALSE(arm->Sample(16.5f, hints, scalar));
            EXPECT_FALSE(arm->Sample(16.5f, hints, nullptr));
        }
    }
}

TEST_F(PackedViewTest, KeySearchesStepBackAsTheirFormatSays) {
    // Keys at 0, 33 and 66 ms; from the last key back to 33 ms formats 3 to 5 pass over
    // the key exactly at the time.
    for (auto [format, found] : {std::pair{6, 1}, {5, 0}, {4, 0}, {3, 0}}) {
        SCOPED_TRACE(format);
        cKRAutoRef<cIAnimResourceConst> anim = Load(format);
        ASSERT_TRUE(anim);
        cISharedChannelCubicKeys* arm = CubicKeysOf(anim->GetTarget(0)->GetChannel(0));
        // In formats 3 to 5 the answer for a time exactly on a key depends on the hint: stepping
        // back from key 2 passes key 1 and stops at 0, while stepping forward from key 0 on the
        // next line stops at 1. Format 6 answers 1 both ways.
        EXPECT_EQ(arm->FindKey(33.0f, 2, 0), found);
        EXPECT_EQ(arm->FindKey(33.0f, 0, 0), 1);
        EXPECT_EQ(arm->FindKey(33.0f, 99, 0), found) << "a hint past the keys starts at the last";
        // A time before the first key answers -1, which must not be used as a key index.
        EXPECT_EQ(arm->FindKey(-1.0f, 2, 0), -1);
    }
}

TEST_F(PackedViewTest, BakedSegmentsFollowTheirFormatsCurves) {
    // r_eye: keys 0 and 1 at 0 and 33 ms. Format 4 eases with slopes of 0.03 per frame,
    // format 3 with its stored zero tangents; formats 5 and 6 draw the line.
    const struct {
        int format;
        // At a quarter of the segment zero tangents give 3/16 - 2/64 = 0.15625. Slopes of 0.03 at
        // both ends add 0.03 * (0.140625 - 0.046875) = 0.0028125, which makes 0.1590625. The line
        // gives 0.25.
        float atQuarter;
    } cases[] = {{6, 0.25f}, {5, 0.25f}, {4, 0.1590625f}, {3, 0.15625f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        cKRAutoRef<cIAnimResourceConst> anim = Load(c.format);
        ASSERT_TRUE(anim);
        cISharedChannelCubicKeys* eye = CubicKeysOf(anim->GetTarget(1)->GetChannel(0));
        ASSERT_TRUE(eye);
        int32_t hint = 0;
        // No expected value is -1, so a call that wrote nothing would fail the first comparison.
        float value = -1.0f;
        EXPECT_TRUE(eye->Evaluate(8.25f, &hint, 0, &value));
        EXPECT_FLOAT_EQ(value, c.atQuarter);
        // At the middle equal end slopes cancel out, so all four formats meet at 0.5; only the
        // quarter point above tells the curves apart.
        EXPECT_TRUE(eye->Evaluate(16.5f, &hint, 0, &value));
        EXPECT_FLOAT_EQ(value, 0.5f);
        // The time of the last key already counts as the end: the answer is false with the last
        // value and hint 1. A time before the first key likewise answers false, with the first
        // value and the hint set back to 0.
        EXPECT_FALSE(eye->Evaluate(33.0f, &hint, 0, &value));
        EXPECT_EQ(value, 1.0f);
        EXPECT_EQ(hint, 1);
        EXPECT_FALSE(eye->Evaluate(-5.0f, &hint, 0, &value));
        EXPECT_EQ(value, 0.0f);
        EXPECT_EQ(hint, 0);
    }
}

TEST_F(PackedViewTest, IKChainsAndTargetsAnswerTheirIdsAndTests) {
    cKRAutoRef<cIAnimResourceConst> anim = Load(6);
    ASSERT_TRUE(anim);
    cIAnimTarget* bone = anim->GetTarget(0);
    cIIKChain* chain = bone->GetIKChain(0);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->GetName(), nullptr);
    EXPECT_EQ(chain->GetNameId(), NameToIdNoCase("l_leg"));
    EXPECT_EQ(chain->GetMirroredNameId(), NameToIdNoCase("r_leg"));
    EXPECT_EQ(chain->GetFirstBoneId(), NameToIdNoCase("l_thigh"));
    EXPECT_EQ(chain->GetMirroredFirstBoneId(), NameToIdNoCase("r_thigh"));
    EXPECT_EQ(chain->GetSecondBoneId(), NameToIdNoCase("l_calf"));
    EXPECT_EQ(chain->GetMirroredSecondBoneId(), NameToIdNoCase("r_calf"));
    EXPECT_EQ(chain->GetPoleId(), NameToIdNoCase("l_pole"));
    EXPECT_EQ(chain->GetAuxiliaryId(), NameToIdNoCase("aux"));
    EXPECT_EQ(chain->GetMirroredAuxiliaryId(), 0xABCDEF01u);
    EXPECT_EQ(chain->GetChainChannelId(), NameToIdNoCase("l_arm"));
    ASSERT_NE(chain->GetStrategy(), nullptr) << "made from its class id";
    EXPECT_EQ(chain->GetOwner(), bone);
    ASSERT_EQ(chain->GetTargetCount(), 2u);
    cIIKTarget* second = chain->GetTarget(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(chain->FindTarget(second), 1);
    EXPECT_EQ(second->GetOwner(), chain);
    // The index is a number stored with the target, not its place in the chain: this target stands
    // at place 1 and carries index 2. HasTargetIndex below asks for the stored number.
    EXPECT_EQ(second->GetIndex(), 2);
    EXPECT_EQ(second->GetName(), nullptr);
    EXPECT_EQ(second->GetNameId(), NameToIdNoCase("foot"));
    EXPECT_EQ(second->GetMirroredNameId(), 0x01020304u);
    EXPECT_EQ(second->GetPositionId(), NameToIdNoCase("pos"));
    // Test 1: the pole's translation, the chain channel, the targets' channels.
    const struct {
        const char* name;
        uint32_t attribute;
        bool matches;
    } cases[] = {{"l_pole", kBoneTranslationAttribute, true}, {"l_arm", kIKChainChannelAttribute, true},
                 {"o2", kBoneOrientationAttribute, true},     {"pos", kBoneTranslationAttribute, true},
                 {"l_arm", kIKTargetChannelAttribute, true},  {"foot", kBoneOrientationAttribute, false},
                 {"l_pole", kBoneOrientationAttribute, false}};
    for (const auto& c : cases) EXPECT_EQ(chain->MatchesChannel(NameToIdNoCase(c.name), c.attribute), c.matches) << c.name;
    // With an auxiliary name the pole is no position channel; the targets are not index 0.
    EXPECT_FALSE(chain->IsPositionChannel(NameToIdNoCase("l_pole")));
    EXPECT_FALSE(chain->IsPositionChannel(NameToIdNoCase("pos")));
    // Test 3: index 1 by the auxiliary name, 2 by a target.
    EXPECT_TRUE(chain->HasTargetIndex(1));
    EXPECT_TRUE(chain->HasTargetIndex(2));
    EXPECT_FALSE(chain->HasTargetIndex(0));
    EXPECT_TRUE(anim->HasIKTargetIndex(2));
    EXPECT_FALSE(anim->HasIKTargetIndex(3));
    // Channel 1 is root with the translation attribute, a pair that the chain does not match.
    EXPECT_TRUE(bone->IsChannelOutsideIK(1));
    EXPECT_FALSE(bone->IsIKPositionChannel(1));
}

TEST_F(PackedViewTest, TheEventChannelSearchesTheEventKeys) {
    cKRAutoRef<cIAnimResourceConst> anim = Load(6);
    ASSERT_TRUE(anim);
    cIEventChannel* events = anim->GetEventChannel();
    ASSERT_TRUE(events);
    ASSERT_EQ(events->GetEventKeyCount(), 2u);
    EXPECT_EQ(events->GetKeyList(), nullptr);
    cIEventKey* key = events->GetEventKey(1);
    ASSERT_TRUE(key);
    EXPECT_EQ(events->GetEventKey(2), nullptr);
    EXPECT_EQ(key->GetTime(), 50.0f);
    EXPECT_EQ(key->GetEventId(), 7);
    EXPECT_STREQ(key->GetParameters(), "a=1\n");
    cKRString value;
    // The key is found without regard to case: A answers the value stored under a. A missing name
    // empties the string, which shows because value still holds 1 when b is asked for.
    key->GetParameterValue("A", value);
    EXPECT_STREQ(value.CStr(), "1");
    key->GetParameterValue("b", value);
    EXPECT_STREQ(value.CStr(), "");
    EXPECT_EQ(events->FindEventKey(key, 0), 1);
    EXPECT_EQ(events->FindFirstKeyAfter(0.0f, 0), 1);
    // The searches by time answer the key count, here 2, when no key is left, while the searches
    // by id and by parameter answer -1. Callers have to test for the one that belongs to the
    // search they use.
    EXPECT_EQ(events->FindFirstKeyAfter(50.0f, 0), 2);
    EXPECT_EQ(events->FindFirstKeyAtOrAfter(50.0f, 0), 1);
    EXPECT_EQ(events->FindKeyById(3, 9, true), 0) << "backward from beyond the last key";
    EXPECT_EQ(events->FindKeyById(3, 1, false), -1);
    EXPECT_EQ(events->FindKeyByParameter(7, "a", "1", 0, false), 1);
    EXPECT_EQ(events->FindKeyByIntParameter(7, "a", 2, 0, false), -1);
    EXPECT_NE(events->GetOwner(), nullptr);
    // Setters change nothing; a clone is an editable key of the same content.
    key->SetTime(5.0f);
    events->ClearEventKeys();
    EXPECT_EQ(events->GetEventKeyCount(), 2u);
    cKRAutoRef<cIEventKey> clone(key->CloneKey());
    // CloneKey hands over a reference and the holder adds its own, so one is given back here.
    // Without this the clone would outlive the holder.
    clone->Release();
    EXPECT_EQ(clone->GetTime(), 50.0f);
    EXPECT_STREQ(clone->GetParameters(), "a=1\n");
    clone->SetTime(60.0f);
    // This check covers both changes: the ignored SetTime on the packed key and the one on the
    // clone, which must not reach back to its source.
    EXPECT_EQ(key->GetTime(), 50.0f);
}

}  // namespace
}  // namespace animtest

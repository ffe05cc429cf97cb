/*
 * Builds small animations in memory, compiles them into packed resources and reads the results
 * back through target, channel and key interfaces like those of the sources. For most of these
 * tests KeyedChannel makes a source channel, AnimOf wraps it in an animation, Compile turns that
 * into a blob, and PackedChannel finds the cubic keys in it again. Uniform frames are also
 * converted to cubic keys on their own, without a blob. The last tests drive cAnimKeyCompiler
 * directly, calling single steps whose encodings, turns and slopes can be worked out by hand.
 */
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/IEventChannel.h"
#include "animation/common/NameId.h"
#include "animation/ik/IKAttributeIds.h"
#include "animation/packed/AnimKeyFormats.h"
#include "animation/resources/AnimDetailChannels.h"
#include "animation/resources/AnimKeyCompiler.h"
#include "animation/resources/AnimUniformFrameKeys.h"
#include "animation/tests/PackedAnimSupport.h"

#include <cmath>
#include <random>
#include <string>

namespace animtest {
namespace {

class CompileMessages final : public cIAnimCompileMessages {
public:
    // The text is copied into a string, so a message can still be compared after the compiler's
    // own buffer is gone.
    void Message(const char* text) override { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

// The resource starts without a blob, and a failed Compile must leave it that way: the refusal
// tests expect a target count of 0 afterwards.
cKRAutoRef<cIAnimResourceConst> NewPacked() { return Make<cIAnimResourceConst>(cAnimResourceConst::Create); }

// A cubic-key channel of one component type with keys (time, value), zero tangents.
cKRAutoRef<cISharedChannelCubicKeys> KeyedChannel(const char* name, uint32_t attribute,
                                                  const std::vector<std::pair<float, float>>& keys) {
    cKRAutoRef<cISharedChannelCubicKeys> channel = Make<cISharedChannelCubicKeys>(cSharedChannelCubicKeys::Create);
    channel->SetName(name);
    channel->SetChannelType(GetChannelTypeF1(), attribute);
    // The values vary in most callers on purpose, because a component whose stored values are all
    // equal may be reduced to a single key and would upset the expected key counts.
    for (auto [time, value] : keys) channel->AppendKey(time, value, 0.0f, 0.0f, 0, false);
    return channel;
}

// An animation of duration ms with one bone target holding the channels.
cKRAutoRef<cIAnimResource> AnimOf(float duration, std::vector<cKRAutoRef<cISharedChannelCubicKeys>> channels) {
    cKRAutoRef<cIAnimResource> anim = Make<cIAnimResource>(cAnimResource::Create);
    anim->SetDuration(duration);
    // The bone target is added even when the channel list is empty, so callers can pass {} and
    // still hang IK chains on GetTarget(0).
    cKRAutoRef<cIAnimTarget> bones = TargetFixture("Bones", 1);
    for (auto& channel : channels) bones->AddChannel(channel.Get());
    anim->AddTarget(bones);
    return anim;
}

// The cast to a const cIAnimResource selects the const GetTarget, and a missing target gives null
// instead of a crash. The returned pointer carries no reference of its own, so callers keep the
// packed resource alive while they use it.
cISharedChannelCubicKeys* PackedChannel(cIAnimResourceConst* packed, uint32_t target, uint32_t channel) {
    const cIAnimTarget* view = static_cast<const cIAnimResource*>(packed)->GetTarget(target);
    return view ? CubicKeysOf(view->GetChannel(channel)) : nullptr;
}

// Adds nothing to the record fixture but a suite name. The cAnimKeyCompiler tests at the end work
// on plain key lists and therefore use TEST without a fixture.
class AnimCompilerTest : public AnimRecordFixture {};

TEST_F(AnimCompilerTest, CompiledAnimationsAnswerTheirSourceAndWriteBackTheSameBytes) {
    cKRAutoRef<cAnimResource> source = AnimFixture();
    cKRAutoRef<cIAnimResourceConst> packed = NewPacked();
    // The second argument keeps detail channels, so no channel is filtered out here. The third
    // takes the receiver of messages and may be null.
    ASSERT_TRUE(packed->Compile(source.Get(), true, nullptr));
    EXPECT_STREQ(packed->GetLabel(), "walk");
    EXPECT_STREQ(packed->GetPropertyText(), "speed=2\n");
    EXPECT_EQ(packed->GetDuration(), 1000.0f);
    EXPECT_EQ(packed->GetTravelDistance(), 3.5f);
    EXPECT_EQ(packed->GetParamJ(), 1.0f);
    EXPECT_EQ(packed->GetLocoType(), 11);
    EXPECT_TRUE(packed->GetFlagA());
    ASSERT_EQ(packed->GetTargetCount(), 2u);
    cIAnimTarget* bones = packed->GetTarget(0);
    EXPECT_STREQ(bones->GetName(), "Bones");
    // Targets and channels read from the blob must be recognised when handed back: the pointer
    // from GetTarget(1) has to lead to index 1 again, and the arm channel below to index 0.
    EXPECT_EQ(packed->IndexOfTarget(packed->GetTarget(1)), 1);
    cISharedChannel* arm = bones->GetChannel(0);
    ASSERT_TRUE(arm);
    EXPECT_EQ(bones->IndexOfChannel(arm), 0);
    EXPECT_STREQ(arm->GetName(), "l_Arm");
    EXPECT_EQ(arm->GetChannelType(), GetChannelTypeQ());
    cIIKChain* chain = bones->GetIKChain(0);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->GetNameId(), NameToIdNoCase("l_leg"));
    EXPECT_EQ(chain->GetPoleId(), NameToIdNoCase("l_knee_ikpole"));
    EXPECT_NE(chain->GetStrategy(), nullptr);
    EXPECT_EQ(chain->GetTarget(1)->GetIndex(), 2);
    cIEventChannel* events = packed->GetEventChannel();
    ASSERT_EQ(events->GetEventKeyCount(), 3u);
    EXPECT_EQ(events->GetEventKey(2)->GetTime(), 100.0f);
    EXPECT_STREQ(events->GetEventKey(2)->GetParameters(), "side=L\n");
    // The uniform frames of the face's position became keys of the same values.
    cISharedChannelCubicKeys* root = PackedChannel(packed, 1, 0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetKeyCount(2), 3u);
    // The tolerance of 1/4096 is half a step of a field with 11 fractional bits.
    EXPECT_NEAR(root->GetKeyValue(2, 2), 8.0f, 1.0f / 4096);
    // Written, read and written again: the same record.
    cKRAutoRef<cSGResource> resource(static_cast<cAnimResourceConst*>(packed.Get()));
    // Saving works on the scene graph resource base, hence the reference of that type. The bytes
    // are kept so that the record made from the loaded copy can be compared with them.
    const Bytes record = SaveResource(resource, cAnimResourceConst::kCLSID);
    ASSERT_FALSE(record.empty());
    cKRAutoRef<cIAnimResourceConst> loaded =
        LoadResource<cIAnimResourceConst>(record, cAnimResourceConst::kCLSID, "y");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetBlobStoredSize(), packed->GetBlobStoredSize());
    cKRAutoRef<cSGResource> again(static_cast<cAnimResourceConst*>(loaded.Get()));
    // Comparing whole records also covers what the getters above don't ask for: a value lost or
    // changed in loading would show up as a different byte.
    EXPECT_EQ(SaveResource(again, cAnimResourceConst::kCLSID), record);
    // A compiled blob stays when read data is released.
    packed->ReleaseData();
    EXPECT_EQ(packed->GetTargetCount(), 2u);
}

TEST_F(AnimCompilerTest, DetailChannelsAreLeftOutUnlessKept) {
    cKRAutoRef<cIAnimResource> source = AnimOf(
        1000.0f, {KeyedChannel("r_thumb0", kBoneTranslationAttribute, {{0, 1}}), KeyedChannel("spine", kBoneTranslationAttribute, {{0, 1}})});
    // Both passes compile the same source, so the source must come out of the first Compile
    // unchanged. Without keep, r_thumb0 is dropped and spine stays, which leaves one channel
    // instead of two.
    for (bool keep : {false, true}) {
        cKRAutoRef<cIAnimResourceConst> packed = NewPacked();
        ASSERT_TRUE(packed->Compile(source, keep, nullptr));
        EXPECT_EQ(packed->GetTarget(0)->GetChannelCount(), keep ? 2u : 1u);
        uint32_t counters[cIAnimResourceConst::kSizeStatisticCount];
        packed->GetSizeStatistics(counters);
        // A channel that was left out must not be counted either, so its share is 0 and not merely
        // smaller.
        EXPECT_EQ(counters[13], keep ? 60u : 0u) << "the detail channel's record share";
    }
}

TEST_F(AnimCompilerTest, DenseKeysAreBakedAtEveryFrameAndSparseOnesKept) {
    // 1000 ms: 31 frames; fewer than 10 keys are kept.
    for (auto [count, baked] : {std::pair{20u, 31u}, {9u, 9u}}) {
        SCOPED_TRACE(count);
        std::vector<std::pair<float, float>> keys;
        // Keys lie 50 ms apart and their values run 0, 1, 2, 0 and so on, so the component is
        // never constant.
        for (uint32_t k = 0; k < count; ++k) keys.emplace_back(float(k * 50), float(k % 3));
        cKRAutoRef<cIAnimResourceConst> packed = NewPacked();
        ASSERT_TRUE(packed->Compile(AnimOf(1000.0f, {KeyedChannel("spine", kBoneTranslationAttribute, keys)}), true,
                                    nullptr));
        cISharedChannelCubicKeys* channel = PackedChannel(packed, 0, 0);
        ASSERT_EQ(channel->GetKeyCount(0), baked);
        // With 20 keys the last source key is at 950 ms, yet the last baked one is at 1000 ms:
        // baking covers the animation's duration and not just the span of the keys. With 9 keys
        // the last stays at 8 x 50 = 400 ms.
        EXPECT_EQ(channel->GetKeyTime(baked - 1, 0), count == 20 ? 1000.0f : 400.0f);
    }
}

TEST_F(AnimCompilerTest, PackedSamplesStayWithinHalfAStepOfTheirSources) {
    // The fixed seed gives the same trials on each run, so the trial number in a failure is enough
    // to find the case again.
    std::mt19937 random(1234);
    // Translations within 30 take 5.10 (baked) or 5.11 (keyed), morph weights within 6
    // 3.12 or 3.13: half a step is at most 2^-11 and 2^-13.
    const struct {
        uint32_t attribute;
        float range;
        float halfStep;
    } kinds[] = {{kBoneTranslationAttribute, 5.0f, 1.0f / 2048}, {kMorphWeightAttribute, 1.0f, 1.0f / 8192}};
    for (int trial = 0; trial < 40; ++trial) {
        SCOPED_TRACE(trial);
        const auto& kind = kinds[trial % 2];
        const float halfStep = kind.halfStep;
        std::uniform_real_distribution<float> value(-kind.range, kind.range);
        // Gives 2 to 31 keys, so trials can fall on either side of the limit of 10.
        const uint32_t count = 2 + random() % 30;
        std::vector<std::pair<float, float>> keys;
        // The integer division gives whole milliseconds and keeps the last key below 990: with 31
        // keys the spacing is 31 ms and the last key is at 930. Whole times are what lets the kept
        // keys be compared for exact equality below.
        for (uint32_t k = 0; k < count; ++k) keys.emplace_back(float(k * (990 / count)), value(random));
        cKRAutoRef<cISharedChannelCubicKeys> source = KeyedChannel("spine", kind.attribute, keys);
        cKRAutoRef<cIAnimResourceConst> packed = NewPacked();
        ASSERT_TRUE(packed->Compile(AnimOf(1000.0f, {source}), true, nullptr));
        cISharedChannelCubicKeys* channel = PackedChannel(packed, 0, 0);
        ASSERT_TRUE(channel);
        const uint32_t packedCount = channel->GetKeyCount(0);
        // 1000 ms has 31 frames: fewer than 10 keys are kept, more are baked.
        if (count < 10) {
            // Kept keys: the same times, values within half a step.
            ASSERT_EQ(packedCount, count);
            for (uint32_t k = 0; k < count; ++k) {
                EXPECT_EQ(channel->GetKeyTime(k, 0), source->GetKeyTime(k, 0));
                EXPECT_NEAR(channel->GetKeyValue(k, 0), source->GetKeyValue(k, 0), halfStep);
            }
        } else {
            // Baked: every frame's value within half a step of the source there.
            ASSERT_EQ(packedCount, 31u);
            // One hint serves the whole sweep, whose times only rise, and starts at 0 for each new
            // source.
            int32_t hint = 0;
            for (uint32_t i = 0; i < packedCount; ++i) {
                float expected = 0.0f;
                // The source is evaluated at the unrounded frame time, as the stored key time may
                // have lost its fraction.
                source->Evaluate(float(i) * kAnimFrameMs, &hint, 0, &expected);
                EXPECT_NEAR(channel->GetKeyValue(i, 0), expected, halfStep) << i;
            }
        }
    }
}

TEST_F(AnimCompilerTest, ChannelsLongerThanTheFieldSendTheirMessageAndLeaveNoBlob) {
    // A short animation with the same two-key layout compiles, which shows that the refusal below
    // comes from the length and not from the shape of the channel.
    ASSERT_TRUE(NewPacked()->Compile(
        AnimOf(1200.0f, {KeyedChannel("spine", kBoneTranslationAttribute, {{0, 1}, {1200, 2}})}), true, nullptr));
    cKRAutoRef<cIAnimResource> source =
        AnimOf(40000.0f, {KeyedChannel("spine", kBoneTranslationAttribute, {{0, 1}, {40000, 2}})});
    cKRAutoRef<cSGResource> named(static_cast<cAnimResource*>(source.Get()));
    // The name has to be set through the resource base, because the message is expected to quote
    // it.
    ASSERT_TRUE(named->SetName("long_walk", mSegment));
    CompileMessages messages;
    cKRAutoRef<cIAnimResourceConst> packed = NewPacked();
    EXPECT_FALSE(packed->Compile(source, true, &messages));
    ASSERT_EQ(messages.lines.size(), 1u);
    // 40000 ms are reported as 1200 frames, about 33.3 ms each, which is above the maximum of 983.
    EXPECT_EQ(messages.lines[0], "animation long_walk is too long (1200 frames) (max = 983)");
    EXPECT_EQ(packed->GetTargetCount(), 0u);
    // Neither targets nor stored bytes may remain, so a caller that ignores the result finds an
    // empty resource and not half of one.
    EXPECT_EQ(packed->GetBlobStoredSize(), 0u);
}

TEST_F(AnimCompilerTest, ValuesBeyondTheirFieldsAreRefusedWithTheirMessage) {
    cKRAutoRef<cIAnimResource> longLabel = AnimOf(100.0f, {});
    // 256 is the first number that doesn't fit in eight bits and 65536 the first that doesn't fit
    // in sixteen, so each counted case sits just one past such a field.
    longLabel->SetLabel(std::string(256, 'a').c_str());
    cKRAutoRef<cIAnimResource> manyChains = AnimOf(100.0f, {});
    for (int i = 0; i < 256; ++i) manyChains->GetTarget(0)->AddIKChain(ChainFixture("7dof"));
    cKRAutoRef<cIAnimResource> noStrategy = AnimOf(100.0f, {});
    noStrategy->GetTarget(0)->AddIKChain(ChainFixture("none"));
    std::vector<std::pair<float, float>> keys;
    // The keys are 0.25 ms apart, so the last is at 16383.75 ms and inside the 20000 ms animation.
    // That length is about 600 frames, below the maximum of 983, so the length message can't come
    // first and hide the one about keys.
    for (uint32_t k = 0; k < 65536; ++k) keys.emplace_back(float(k) * 0.25f, float(k % 7));
    cKRAutoRef<cISharedChannelCubicKeys> dense = KeyedChannel("spine", kBoneTranslationAttribute, keys);
    // Twenty unmarked keys were baked to one per frame in an earlier test. The message expected
    // here counts all 65536 keys, so this case depends on the source keys being counted and not
    // the frames.
    dense->MarkModified();
    cKRAutoRef<cIAnimResource> manyKeys = AnimOf(20000.0f, {dense});
    // The table holds plain pointers, and the references above keep the animations alive while it
    // is used.
    const struct {
        cIAnimResource* source;
        const char* field;
    } cases[] = {{longLabel, "the label's length is 256"},
                 {manyChains, "IK chain count is 256"},
                 {noStrategy, "without a strategy"},
                 {manyKeys, "key count is 65536"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        CompileMessages messages;
        cKRAutoRef<cIAnimResourceConst> packed = NewPacked();
        EXPECT_FALSE(packed->Compile(c.source, true, &messages));
        // One message is expected for each refusal, so the compiler must stop at the first problem
        // and not report follow-up errors.
        ASSERT_EQ(messages.lines.size(), 1u);
        EXPECT_NE(messages.lines[0].find(c.field), std::string::npos) << messages.lines[0];
        EXPECT_EQ(packed->GetTargetCount(), 0u);
    }
}

// A uniform-frame channel of that type and attribute with one frame per row of values.
cKRAutoRef<cISharedChannel> FramesChannel(cIChannelType* type, uint32_t attribute,
                                          const std::vector<std::vector<float>>& rows) {
    cKRAutoRef<cISharedChannel> channel = Make<cISharedChannel>(cSharedChannelUniformFrames::Create);
    channel->SetName("spine");
    channel->SetChannelType(type, attribute);
    cKRAutoRef<cIUniformFrames> frames;
    // The frames are reached through a second interface of the same channel object, and what is
    // appended here becomes part of that channel.
    channel->QueryInterface(cIUniformFrames::kIID, frames.ReceiveVoid());
    for (const std::vector<float>& row : rows) {
        cKRAutoRef<cIChannelData> frame = Make<cIChannelData>(cChannelData::Create);
        frame->SetType(type);
        // A row lists its values in component order; for rotations that is x, y, z, w.
        for (uint32_t c = 0; c < row.size(); ++c) frame->SetComponent(row[c], c);
        frames->AppendFrame(frame);
    }
    return channel;
}

// The conversion takes the channel and its frames interface separately, though both belong to one
// object. Its result can be null, so the tests assert it before reading keys.
cKRAutoRef<cISharedChannelCubicKeys> FramesAsKeys(cISharedChannel* channel) {
    cKRAutoRef<cIUniformFrames> frames;
    channel->QueryInterface(cIUniformFrames::kIID, frames.ReceiveVoid());
    return UniformFramesToCubicKeys(channel, frames);
}

TEST_F(AnimCompilerTest, UniformFramesKeepEveryThirdFrameWithTheOthersAsControlPoints) {
    // Seven frames of i x i: frames 0, 3 and 6 stay; the tangents are three times the
    // neighbour differences.
    std::vector<std::vector<float>> rows;
    // Only x moves, which leaves component 0 as the one worth checking.
    for (int i = 0; i < 7; ++i) rows.push_back({float(i * i), 0.0f, 0.0f});
    cKRAutoRef<cISharedChannelCubicKeys> keys =
        FramesAsKeys(FramesChannel(GetChannelTypeXYZ(), kBoneTranslationAttribute, rows));
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->GetKeyCount(0), 3u);
    // At frame 3 the in tangent is 3 x (9 - 4) = 15 and the out tangent 3 x (16 - 9) = 21. The
    // first key has out 3 x (1 - 0) = 3, the last has in 3 x (36 - 25) = 33, and the outer sides,
    // which have no neighbour, are 0.
    const float values[] = {0, 9, 36}, ins[] = {0, 15, 33}, outs[] = {3, 21, 0};
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // The expectation cuts the time to whole milliseconds with the same float arithmetic,
        // since the comparison is exact.
        EXPECT_EQ(keys->GetKeyTime(k, 0), float(int32_t(float(3 * k) * kAnimFrameMs)));
        EXPECT_EQ(keys->GetKeyValue(k, 0), values[k]);
        EXPECT_EQ(keys->GetKeyInTangent(k, 0), ins[k]);
        EXPECT_EQ(keys->GetKeyOutTangent(k, 0), outs[k]);
    }
}

TEST_F(AnimCompilerTest, UniformRotationFramesBecomeEulerAnglesInDegrees) {
    // A quarter turn about x at frame 1.
    const float half = std::sqrt(0.5f);
    cKRAutoRef<cISharedChannelCubicKeys> keys = FramesAsKeys(
        FramesChannel(GetChannelTypeQ(), kBoneOrientationAttribute, {{0, 0, 0, 1}, {half, 0, 0, half}}));
    ASSERT_TRUE(keys);
    // Both frames become keys. Frame 1 is not turned into a control point as it would be in the
    // translation test.
    ASSERT_EQ(keys->GetKeyCount(0), 2u);
    EXPECT_NEAR(keys->GetKeyValue(1, 0), 90.0f, 1e-3f);
    EXPECT_NEAR(keys->GetKeyValue(1, 1), 0.0f, 1e-3f);
    EXPECT_NEAR(keys->GetKeyValue(1, 2), 0.0f, 1e-3f);
    // One frame lasts about 33.3 ms, and the fraction is dropped.
    EXPECT_EQ(keys->GetKeyTime(1, 0), 33.0f);
}

TEST(AnimKeyCompiler, ChoosesTheEncodingByAttributeAndRange) {
    const uint32_t kOther = 0x12345678;
    const struct {
        uint32_t attribute;
        float largest;
        uint32_t mode;
        // The rows show an order of preference. A morph weight goes from 3 straight to 4 at 7.5,
        // while an attribute without a rule of its own takes 1 at 7 and moves to 4 only at 31.
        // Translations start with 1, and orientations get 0 even at 200.
        uint32_t encoding;
    } cases[] = {{kMorphWeightAttribute, 6.0f, 0, 3},      {kMorphWeightAttribute, -6.0f, 1, 3},
                 {kMorphWeightAttribute, 7.5f, 0, 4},      {kBoneTranslationAttribute, 30.0f, 1, 1},
                 {kBoneTranslationAttribute, -31.0f, 0, 4}, {kOther, 6.0f, 0, 3},
                 {kOther, 7.0f, 1, 1},                      {kOther, 31.0f, 1, 4},
                 {kBoneOrientationAttribute, 200.0f, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.largest);
        // The first key is always small, so the second decides. It counts by magnitude: -6 gets
        // the same encoding as 6.
        cAnimKeyCompiler compiler({{0, 0.5f, 0, 0}, {33, c.largest, 0, 0}}, c.mode, c.attribute);
        compiler.ChooseEncoding();
        EXPECT_EQ(compiler.Encoding(), c.encoding);
        // The mode sits in the two lowest bits below the encoding, so encoding 3 with mode 1 gives
        // 13.
        EXPECT_EQ(compiler.ComponentType(), c.encoding * 4 + c.mode);
    }
}

TEST(AnimKeyCompiler, UnwrapsAnglesIntoTheEncodableRange) {
    const struct {
        std::vector<float> values;
        uint32_t mode;
        std::vector<float> unwrapped;
    } cases[] = {{{170, 200, 230}, 0, {170, 200, 230}},
                 {{300, 330}, 0, {-60, -30}},
                 {{-300, -200}, 0, {60, 160}},
                 {{400, 700}, 1, {40, 340}},
                 {{100, 600}, 1, {-260, 240}},
                 // Too wide for one shift: key by key, a change of turns bridged at the
                 // earlier key's time.
                 {{0, 1100}, 1, {0, -1080, 20}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values[0]);
        std::vector<sAnimCompileKey> keys;
        for (size_t i = 0; i < c.values.size(); ++i) keys.push_back({float(33 * i), c.values[i], 0, 0});
        cAnimKeyCompiler compiler(keys, c.mode, kBoneOrientationAttribute);
        compiler.UnwrapAngles();
        std::vector<float> got;
        for (const sAnimCompileKey& key : compiler.Keys()) got.push_back(key.value);
        // Whole degrees are exact in a float, so the lists can be compared without a tolerance.
        // Their lengths are compared too, which catches a missing or surplus bridge key.
        EXPECT_EQ(got, c.unwrapped);
    }
}

TEST(AnimKeyCompiler, ReducesConstantComponentsAndMergesDuplicateKeys) {
    // 2.00001 differs from 2 by far less than one step of a translation field, so constancy is
    // judged on what would be stored and not on the source floats.
    cAnimKeyCompiler constant({{0, 2.0f, 0, 0}, {33, 2.0f, 0, 0}, {66, 2.00001f, 0, 0}}, 0, kBoneTranslationAttribute);
    constant.Compile(false);
    EXPECT_EQ(constant.Keys().size(), 1u) << "the same stored value";
    cAnimKeyCompiler flagged({{0, 2.0f, 0, 0}, {33, 2.0f, 0, 0}}, 0, kBoneTranslationAttribute);
    flagged.Compile(true);
    EXPECT_EQ(flagged.Keys().size(), 2u) << "a constant channel keeps its keys";
    // Two keys 0.4 ms apart, sides within the tolerance (the mode stays continuous).
    cAnimKeyCompiler duplicates({{0, 1.0f, 0, 0}, {100, 3.0f, 0, 0}, {100.4f, 3.0f, 0, 0.01f}, {300, 1.0f, 0, 0}}, 1,
                                kBoneTranslationAttribute);
    duplicates.Compile(false);
    EXPECT_EQ(duplicates.TangentMode(), 1u);
    ASSERT_EQ(duplicates.Keys().size(), 3u);
    EXPECT_EQ(duplicates.Keys()[1].time, 100.0f);
    // The slope is divided by the interval from the later key's own time, 100.4, and not from 100,
    // the time of the merged key. Slopes must therefore be made before duplicates are merged.
    EXPECT_EQ(duplicates.Keys()[1].out, 0.01f / (300.0f - 100.4f)) << "the later key's out slope";
}

TEST(AnimKeyCompiler, DifferingSidesMakeAKeyDiscontinuous) {
    // In and out tangents over 100 ms intervals: slopes 0.01 and 0.02 differ.
    cAnimKeyCompiler smooth({{0, 0, 0, 1}, {100, 1, 1, 1}, {200, 2, 1, 0}}, 1, kBoneTranslationAttribute);
    smooth.MakeSlopes();
    EXPECT_EQ(smooth.TangentMode(), 1u);
    // The middle key arrives with 1 / 100 = 0.01 and leaves with 2 / 100 = 0.02. One such key is
    // enough to switch the whole component from mode 1 to mode 2.
    cAnimKeyCompiler kinked({{0, 0, 0, 1}, {100, 1, 1, 2}, {200, 3, 2, 0}}, 1, kBoneTranslationAttribute);
    kinked.MakeSlopes();
    EXPECT_EQ(kinked.TangentMode(), 2u);
    // In mode 2 each of the three keys takes eight units of the record.
    EXPECT_EQ(kinked.Records().size(), 3u * 8);
}

}  // namespace
}  // namespace animtest

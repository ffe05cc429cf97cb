/*
 * Serialises an editable animation into one packed run of bytes. Compile writes the header, then
 * the events, then walks the targets, which brings in their channels, components, keys and IK
 * chains. Each kind of record or text is appended to its own buffer in mOut, so nested data can be
 * produced in any order, and Assemble joins the buffers in the order of the blob. A value refused
 * by Fits sets mFailed, which the later steps test, and Compile then returns an empty vector. The
 * buffers are only appended to and mFailed is not reset, so one object serves one Compile call.
 */
#include "animation/resources/AnimCompiler.h"

#include "animation/channels/IChannelType.h"
#include "animation/channels/IEventChannel.h"
#include "animation/channels/IEventKey.h"
#include "animation/channels/ISharedChannelCubicKeys.h"
#include "animation/channels/IUniformFrames.h"
#include "animation/common/NameId.h"
#include "animation/ik/IIKChain.h"
#include "animation/ik/IIKStrategy.h"
#include "animation/ik/IIKTarget.h"
#include "animation/packed/AnimBlobBytes.h"
#include "animation/packed/AnimBlobCodes.h"
#include "animation/packed/AnimBlobLayout.h"
#include "animation/packed/AnimBlobViews.h"
#include "animation/packed/AnimKeyFormats.h"
#include "animation/packed/IAnimTarget.h"
#include "animation/resources/AnimDetailChannels.h"
#include "animation/resources/AnimKeyCompiler.h"
#include "animation/resources/AnimUniformFrameKeys.h"
#include "framework/com/KRAutoRef.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t kCompilerU8Limit = 0xff;
constexpr uint64_t kCompilerU16Limit = 0xffff;
// The largest duration that fits bits 0 to 14 of the channel word; one more would run into the
// value flag at bit 15.
constexpr uint64_t kCompilerLongestChannelMs = 32767;
// Three bits, 29 to 31 of the channel word, hold the component count.
constexpr uint64_t kCompilerMostComponents = 7;
// The link field is four bits wide (25 to 28) and could hold 15; real chain indices stop one below
// that.
constexpr uint64_t kCompilerLastLinkedChain = 14;
// The too-long message reports the animation in frames, against the frames of 32767 ms.
constexpr float kCompilerFramesPerMs = 0.03f;
// 32767 ms * 0.03 frames per ms is 983.01, cut to 983.
constexpr int kCompilerMostFrames = 983;
constexpr uint32_t kCompilerPaddingModulus = 4;
// The zero bytes that end the label and the property text, which their stored lengths leave out.
constexpr uint32_t kCompilerTextPaddingExtra = 2;
// Resampling: frames from 0 to the duration inclusive; keys are kept when they are fewer
// than a third of them.
constexpr float kCompilerFramesPerMsExact = 0.001f * 30.0f;
// Half a frame rounds to the nearest and one more counts the frame at time 0: 1000 ms gives 30 +
// 1.5, truncated to 31 frames, numbered 0 to 30.
constexpr float kCompilerFrameRounding = 1.5f;
constexpr float kCompilerDenseShare = 0.33f;

// Bit positions of the channel word: duration 0-14, value flag 15, constant 16, attribute 17-21,
// type 22-24, linked chain 25-28, component count 29-31. Moving one shift changes the width of the
// field below it, so the limits above must move with it.
constexpr uint32_t kCompilerValueFlagBit = 15;
constexpr uint32_t kCompilerConstantBit = 16;
constexpr uint32_t kCompilerAttributeShift = 17;
constexpr uint32_t kCompilerTypeShift = 22;
constexpr uint32_t kCompilerLinkedShift = 25;
constexpr uint32_t kCompilerComponentShift = 29;
// Bit positions of the component word, above the 16-bit key count: tangent mode from 16, encoding
// from 18, modified flag at 21.
constexpr uint32_t kCompilerTangentShift = 16;
constexpr uint32_t kCompilerEncodingShift = 18;
constexpr uint32_t kCompilerModifiedBit = 21;
constexpr uint8_t kCompilerFlagA = 1, kFlagB = 2, kFlagKeptDetail = 4;
constexpr uint8_t kCompilerCurrentChannelForm = 1;

void CompilerPutFiller(std::vector<uint8_t>& out) { AppendBlobU32(out, kAnimBlobFiller); }

void CompilerPutText(std::vector<uint8_t>& out, const char* text, size_t length) {
    out.insert(out.end(), text, text + length);
    out.push_back(0);
}

// An id field of the IK records followed by its zero byte.
void CompilerPutId(std::vector<uint8_t>& out, uint32_t id) {
    AppendBlobU32(out, id);
    AppendBlobU8(out, 0);
}

// The remainder itself is the number of bytes added, and their values count up from 0: a 7-byte
// section is followed by 0, 1, 2 and an 8-byte one by nothing.
void CompilerPutPadding(std::vector<uint8_t>& out, uint64_t sectionBytes) {
    for (uint32_t i = 0; i < sectionBytes % kCompilerPaddingModulus; ++i) out.push_back(uint8_t(i));
}

// Values beyond the uint16 and 15-bit fields of the records were refused before; negative
// ones become 0.
uint32_t CompilerTruncated(float value) { return value > 0.0f && value < 4294967296.0f ? uint32_t(value) : 0; }

// Lets the callers take strlen or an id of a text that may be null without testing it first.
const char* CompilerTextOrEmpty(const char* text) { return text ? text : ""; }

uint32_t CompilerIdOf(const char* text) { return NameToIdNoCase(CompilerTextOrEmpty(text)); }

}  // namespace

// The source and the message sink are kept as plain pointers without a reference, so both must
// outlive the call to Compile; the sink may be null. The name is copied.
cAnimCompiler::cAnimCompiler(cIAnimResource* source, const char* resourceName, bool keepDetail,
                             cIAnimCompileMessages* messages)
    : mSource(source), mName(CompilerTextOrEmpty(resourceName)), mKeepDetail(keepDetail), mMessages(messages) {}

// The limit itself still fits. Past it, mFailed is set even when there is no sink for the message,
// so callers need only return. The buffer cuts a long message at 255 characters.
bool cAnimCompiler::Fits(const char* field, uint64_t value, uint64_t limit) {
    if (value <= limit) return true;
    char text[256];
    std::snprintf(text, sizeof(text), "animation %s: %s is %llu, more than its field holds (%llu)", mName.c_str(),
                  field, static_cast<unsigned long long>(value), static_cast<unsigned long long>(limit));
    if (mMessages) mMessages->Message(text);
    mFailed = true;
    return false;
}

std::vector<uint8_t> cAnimCompiler::Compile() {
    CompileHeader();
    // The duration bounds the resampling below: nothing more is done past a refused header.
    if (mFailed) return {};
    CompileEvents();
    // A failure in the events leaves mFailed set, so the target loop does not start.
    CompileTargets();
    if (mFailed) return {};
    return Assemble();
}

void cAnimCompiler::CompileHeader() {
    const char* label = CompilerTextOrEmpty(mSource->GetLabel());
    const char* property = CompilerTextOrEmpty(mSource->GetPropertyText());
    const size_t labelLength = std::strlen(label), propertyLength = std::strlen(property);
    const float duration = mSource->GetDuration();
    // All checks come before the first append. The chain stops at the first refusal, so at most
    // one of these fields is reported. The duration is tested after truncation: 65535.9 ms passes
    // as 65535.
    if (!Fits("the label's length", labelLength, kCompilerU8Limit) ||
        !Fits("the property text's length", propertyLength, kCompilerU8Limit) ||
        !Fits("the duration in ms", CompilerTruncated(duration), kCompilerU16Limit) ||
        !Fits("the target count", mSource->GetTargetCount(), kCompilerU16Limit))
        return;
    cIEventChannel* events = const_cast<cIEventChannel*>(mSource->GetEventChannel());
    const uint32_t eventCount = events ? events->GetEventKeyCount() : 0;
    if (!Fits("the event key count", eventCount, kCompilerU16Limit)) return;
    std::vector<uint8_t>& out = mOut.header;
    AppendBlobU16(out, CompilerTruncated(duration));
    AppendBlobU16(out, mSource->GetTargetCount());
    AppendBlobU16(out, eventCount);
    AppendBlobU8(out, uint32_t(propertyLength));
    AppendBlobU8(out, kAnimBlobVersion);
    AppendBlobU8(out, (mSource->GetFlagA() ? kCompilerFlagA : 0) | (mSource->GetFlagB() ? kFlagB : 0) |
                   (mKeepDetail ? kFlagKeptDetail : 0));
    // The locomotion type and parameter L keep their low 8 bits.
    AppendBlobU8(out, uint32_t(mSource->GetParamL()));
    AppendBlobU8(out, uint32_t(mSource->GetLocoType()));
    AppendBlobU8(out, uint32_t(labelLength));
    for (int i = 0; i < 4; ++i) CompilerPutFiller(out);
    // The order of this list is the order of the floats in the header, so it is part of the
    // format.
    for (float value : {mSource->GetHeadingOffset(), mSource->GetTravelDistance(), mSource->GetPhase(),
                        mSource->GetMatchSpeed(), mSource->GetParamG(), mSource->GetSpeed(), mSource->GetTurnAngle(),
                        mSource->GetParamJ(), mSource->GetParamK()})
        AppendBlobF32(out, value);
    CompilerPutText(out, label, labelLength);
    CompilerPutText(out, property, propertyLength);
    // Counts both texts with their zero bytes: a label of 4 and a property text of 3 make 4 + 3 +
    // 2 = 9 bytes, so one padding byte follows.
    CompilerPutPadding(out, labelLength + propertyLength + kCompilerTextPaddingExtra);
}

// Writes one fixed-size record per key and collects the texts in a separate buffer in the same
// order. A null key still gets a record, with zero time, id and length and an empty text, which
// keeps the records in step with the count in the header.
void cAnimCompiler::CompileEvents() {
    cIEventChannel* events = const_cast<cIEventChannel*>(mSource->GetEventChannel());
    const uint32_t count = events ? events->GetEventKeyCount() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        cIEventKey* key = events->GetEventKey(i);
        const char* text = key ? CompilerTextOrEmpty(key->GetParameters()) : "";
        const size_t length = std::strlen(text);
        const float time = key ? key->GetTime() : 0.0f;
        if (!Fits("an event key's time in ms", CompilerTruncated(time), kCompilerU16Limit) ||
            !Fits("an event key's text length", length, kCompilerU16Limit))
            return;
        CompilerPutFiller(mOut.events);
        AppendBlobU16(mOut.events, CompilerTruncated(time));
        AppendBlobU16(mOut.events, uint32_t(key ? key->GetEventId() : 0));
        // The length leaves out the zero byte that CompilerPutText adds, so each text takes length
        // + 1 bytes.
        AppendBlobU16(mOut.events, uint32_t(length));
        CompilerPutFiller(mOut.events);
        CompilerPutText(mOut.eventTexts, text, length);
    }
}

void cAnimCompiler::CompileTargets() {
    for (uint32_t t = 0; t < mSource->GetTargetCount() && !mFailed; ++t) {
        cIAnimTarget* target = const_cast<cIAnimTarget*>(static_cast<const cIAnimResource*>(mSource)->GetTarget(t));
        if (!target) continue;
        const char* name = CompilerTextOrEmpty(target->GetName());
        const size_t nameLength = std::strlen(name);
        uint32_t kept = 0;
        // Channels are compiled before the target's own record because that record stores how many
        // were kept. A refused channel does not end this loop: the remaining ones still run and
        // can send their own messages, and the outer loop stops afterwards.
        for (uint32_t c = 0; c < target->GetChannelCount(); ++c) {
            cISharedChannel* channel = target->GetChannel(c);
            // Dropped channels must not be counted either, or the stored count would exceed the
            // channel records written.
            if (!channel || (!mKeepDetail && IsDetailChannel(channel))) continue;
            CompileChannel(channel);
            ++kept;
        }
        if (!Fits("a target's name length", nameLength, kCompilerU16Limit) || !Fits("a target's channel count", kept, kCompilerU16Limit) ||
            !Fits("a target's IK chain count", target->GetIKChainCount(), kCompilerU8Limit))
            return;
        CompilerPutFiller(mOut.targets);
        CompilerPutFiller(mOut.targets);
        AppendBlobU16(mOut.targets, uint32_t(target->GetKind()));
        AppendBlobU16(mOut.targets, kept);
        AppendBlobU8(mOut.targets, target->GetIKChainCount());
        AppendBlobU8(mOut.targets, kCompilerCurrentChannelForm);
        AppendBlobU16(mOut.targets, uint32_t(nameLength));
        for (int i = 0; i < 3; ++i) CompilerPutFiller(mOut.targets);
        CompilerPutText(mOut.targetNames, name, nameLength);
        CompileChains(target, t);
    }
}

// Finds the chain a channel is linked to by name, case ignored, and returns its index counted
// through the chains of all targets in order. With two chains on the first target, the first chain
// of the second target is 2. The first match wins; no link name, or one that matches no chain,
// gives -1.
int32_t cAnimCompiler::LinkedChainIndex(cISharedChannel* channel) const {
    const char* linked = channel->GetLinkedChainName();
    if (!linked || !*linked) return -1;
    int32_t index = -1;
    for (uint32_t t = 0; t < mSource->GetTargetCount(); ++t) {
        const cIAnimTarget* target = static_cast<const cIAnimResource*>(mSource)->GetTarget(t);
        for (uint32_t i = 0; target && i < target->GetIKChainCount(); ++i) {
            ++index;
            if (SamePackedNameNoCase(target->GetIKChain(i)->GetName(), linked)) return index;
        }
    }
    return -1;
}

void cAnimCompiler::CompileChannel(cISharedChannel* channel) {
    const float duration = channel->GetDuration();
    // Tested before the word is built, since a longer duration would overwrite the flags above bit
    // 14. The message gives the length of the whole animation, not of this channel.
    if (CompilerTruncated(duration) > kCompilerLongestChannelMs) {
        char text[256];
        std::snprintf(text, sizeof(text), "animation %s is too long (%d frames) (max = %d)", mName.c_str(),
                      int(std::trunc(mSource->GetDuration() * kCompilerFramesPerMs)), kCompilerMostFrames);
        if (mMessages) mMessages->Message(text);
        mFailed = true;
        return;
    }
    const int32_t linked = LinkedChainIndex(channel);
    // The -1 of an unlinked channel has to skip the check: converted to unsigned it would be
    // refused as too large.
    if (linked >= 0 && !Fits("a channel's linked IK chain index", uint32_t(linked), kCompilerLastLinkedChain)) return;
    // A uniform-frame channel is compiled from its frames turned into cubic keys.
    cKRAutoRef<cISharedChannelCubicKeys> keys;
    cKRAutoRef<cIUniformFrames> frames;
    // Uniform frames are asked for first, so a channel offering both interfaces is compiled from
    // its frames.
    if (channel->QueryInterface(cIUniformFrames::kIID, frames.ReceiveVoid()) && frames)
        keys = UniformFramesToCubicKeys(channel, frames);
    else
        channel->QueryInterface(cISharedChannelCubicKeys::kIID, keys.ReceiveVoid());
    // A channel that yields no cubic keys still gets its record and name, with a component count
    // of 0 and no component records.
    cIChannelType* type = keys ? keys->GetChannelType() : nullptr;
    const uint32_t components = type ? type->GetComponentCount() : 0;
    if (!Fits("a channel's component count", components, kCompilerMostComponents)) return;
    // The fields are merged with OR, so each must stay within its width. A constant channel of
    // 1000 ms with 3 components contributes 0x3e8, 0x10000 and 0x60000000, together 0x600103e8,
    // before the other fields are merged in.
    const uint32_t word = CompilerTruncated(duration) | uint32_t(channel->GetValueFlag()) << kCompilerValueFlagBit |
                          uint32_t(channel->IsConstant()) << kCompilerConstantBit |
                          AnimAttributeCode(channel->GetTypeParam()) << kCompilerAttributeShift |
                          AnimChannelTypeCode(channel->GetChannelType()) << kCompilerTypeShift |
                          uint32_t(linked < 0 ? kAnimBlobNoLinkedChain : uint32_t(linked)) << kCompilerLinkedShift |
                          components << kCompilerComponentShift;
    CompilerPutFiller(mOut.channels);
    CompilerPutFiller(mOut.channels);
    AppendBlobU32(mOut.channels, channel->GetNameId());
    CompilerPutFiller(mOut.channels);
    AppendBlobU32(mOut.channels, word);
    CompilerPutFiller(mOut.channels);
    const char* name = CompilerTextOrEmpty(channel->GetName());
    // Unlike a target's name, a channel's has no stored length; its zero byte is what ends it.
    CompilerPutText(mOut.channelNames, name, std::strlen(name));
    // This test also protects the call: keys can be null only when the count is 0, and
    // CompileComponents uses it unchecked.
    if (components > 0) CompileComponents(keys);
}

// Writes one word and one run of key records per component. The keys are either copied as they are
// or replaced by samples at every frame, whichever suits their number; the frame count comes from
// the animation's duration, not the channel's.
void cAnimCompiler::CompileComponents(cISharedChannelCubicKeys* channel) {
    const uint32_t components = channel->GetChannelType()->GetComponentCount();
    const float duration = mSource->GetDuration();
    const uint32_t frames = uint32_t(std::max(0.0f, std::trunc(duration * kCompilerFramesPerMsExact + kCompilerFrameRounding)));
    // For 1000 ms, 31 frames * 0.33 is 10.23, cut to 10: a component with 9 keys keeps them, one
    // with 10 is resampled unless another condition below keeps its keys.
    const uint32_t dense = uint32_t(float(frames) * kCompilerDenseShare);
    const bool constant = channel->IsConstant();
    const bool modified = channel->IsModified();
    for (uint32_t m = 0; m < components && !mFailed; ++m) {
        const uint32_t count = channel->GetKeyCount(m);
        std::vector<sAnimCompileKey> keys;
        uint32_t mode = kAnimTangentBaked;
        // Constant and single-key components are copied and stay in the baked mode. Sparse or
        // modified ones, and those of an animation without duration, are copied with their
        // tangents and marked continuous.
        if (constant || count == 1 || duration <= 0.0f || count < dense || modified) {
            if (!(constant || count == 1)) mode = kAnimTangentContinuous;
            keys.reserve(count);
            for (uint32_t k = 0; k < count; ++k) {
                sAnimCompileKey key{};
                key.time = channel->GetKey(k, m, &key.value, &key.in, &key.out);
                keys.push_back(key);
            }
        } else {
            keys.reserve(frames);
            // One hint is carried through the rising frame times of a component and starts again
            // at 0 for the next.
            int32_t hint = 0;
            for (uint32_t i = 0; i < frames; ++i) {
                // Samples carry zero tangents, which goes with the baked mode left in place on
                // this branch.
                sAnimCompileKey key{float(i) * kAnimFrameMs, 0.0f, 0.0f, 0.0f};
                channel->Evaluate(key.time, &hint, m, &key.value);
                keys.push_back(key);
            }
        }
        cAnimKeyCompiler compiler(std::move(keys), mode, channel->GetTypeParam());
        // Has to run before the keys, mode, encoding and records are read below.
        compiler.Compile(constant);
        if (!Fits("a component's key count", compiler.Keys().size(), kCompilerU16Limit)) return;
        // Count, mode and encoding are taken back from the key compiler rather than from the
        // locals above, so that the word describes the records actually written. In the low and
        // top fields, 31 keys on a modified channel give 0x1f and 0x200000.
        AppendBlobU32(mOut.components, uint32_t(compiler.Keys().size()) | compiler.TangentMode() << kCompilerTangentShift |
                                    compiler.Encoding() << kCompilerEncodingShift | uint32_t(modified) << kCompilerModifiedBit);
        CompilerPutFiller(mOut.components);
        const std::vector<uint8_t> records = compiler.Records();
        // Key records follow one another in the order of the component words, and no offset is
        // stored with them.
        mOut.keys.insert(mOut.keys.end(), records.begin(), records.end());
    }
}

void cAnimCompiler::CompileChains(cIAnimTarget* target, uint32_t index) {
    for (uint32_t i = 0; i < target->GetIKChainCount() && !mFailed; ++i)
        if (cIIKChain* chain = target->GetIKChain(i)) CompileChain(chain, index, i);
}

// Writes the chain's record and then one record for each of its IK targets. Names are stored only
// as ids, so their texts cannot be recovered from the blob. The target argument is the target's
// index and index is the chain's place within that target.
void cAnimCompiler::CompileChain(cIIKChain* chain, uint32_t target, uint32_t index) {
    // The strategy is stored by class id; a chain without one could not be loaded again.
    cKRAutoRef<cIKRSerializable> strategy;
    cKRSerialClassInfo info;
    if (chain->GetStrategy() && chain->GetStrategy()->QueryInterface(cIKRSerializable::kIID, strategy.ReceiveVoid()))
        strategy->GetClassInfo(&info);
    if (!Fits("an IK chain's IK target count", chain->GetTargetCount(), kCompilerU16Limit)) return;
    if (info.mTag == 0) {
        // A value of 1 against a limit of 0 cannot pass; the call serves to send the message and
        // set mFailed in the usual way.
        Fits("an IK chain without a strategy: its strategy class id", 1, 0);
        return;
    }
    std::vector<uint8_t>& out = mOut.chains;
    CompilerPutFiller(out);
    CompilerPutFiller(out);
    AppendBlobU16(out, target);
    AppendBlobU16(out, chain->GetTargetCount());
    // Each id takes five bytes with its zero byte, so later fields are not aligned to four and the
    // record comes to 70 bytes. A reader has to follow the same order and sizes.
    CompilerPutId(out, CompilerIdOf(chain->GetName()));
    CompilerPutId(out, CompilerIdOf(chain->GetMirroredName()));
    AppendBlobU32(out, info.mTag);
    for (const char* name : {chain->GetFirstBoneName(), chain->GetMirroredFirstBoneName(), chain->GetSecondBoneName(),
                             chain->GetMirroredSecondBoneName(), chain->GetPoleName(), chain->GetAuxiliaryName()})
        CompilerPutId(out, CompilerIdOf(name));
    CompilerPutId(out, chain->GetMirroredAuxiliaryId());
    CompilerPutId(out, CompilerIdOf(chain->GetChainChannelName()));
    CompilerPutFiller(out);
    for (uint32_t i = 0; i < chain->GetTargetCount(); ++i) {
        const cIIKTarget* ik = static_cast<const cIIKChain*>(chain)->GetTarget(i);
        if (!ik) continue;
        std::vector<uint8_t>& record = mOut.ikTargets;
        CompilerPutFiller(record);
        CompilerPutFiller(record);
        AppendBlobU16(record, target);
        // Together with the target index this names the owning chain. It counts within the target,
        // unlike the running index LinkedChainIndex returns.
        AppendBlobU16(record, index);
        AppendBlobU8(record, uint32_t(ik->GetIndex()));
        CompilerPutId(record, CompilerIdOf(ik->GetName()));
        CompilerPutId(record, ik->GetMirroredNameId());
        for (const char* name : {ik->GetOrientationName(), ik->GetSecondOrientationName(), ik->GetPositionName(),
                                 ik->GetTargetChannelName()})
            CompilerPutId(record, CompilerIdOf(name));
    }
}

// The order of these calls is the blob's layout. Padding is worked out from the size of the name
// section alone, not from the bytes written so far: 6 bytes of names are followed by 2. The header
// has already added its own.
std::vector<uint8_t> cAnimCompiler::Assemble() const {
    std::vector<uint8_t> out;
    auto append = [&out](const std::vector<uint8_t>& section) { out.insert(out.end(), section.begin(), section.end()); };
    append(mOut.header);
    append(mOut.targets);
    append(mOut.targetNames);
    CompilerPutPadding(out, mOut.targetNames.size());
    append(mOut.channels);
    append(mOut.channelNames);
    CompilerPutPadding(out, mOut.channelNames.size());
    append(mOut.components);
    append(mOut.keys);
    append(mOut.chains);
    append(mOut.ikTargets);
    append(mOut.events);
    append(mOut.eventTexts);
    return out;
}

// Reads arbitrary bytes as the record of a resource holding one animation object: a
// channel type, a channel value, a cubic-key or uniform-frame shared channel, an event key,
// list or channel, or an uber outlet. An object that reads is then used as playback and
// editing use it (sampled, evaluated, blended, searched, compacted, cleared; an outlet is
// fed a constant channel, evaluated, applied and flushed) and written again.
#include "animation/channels/ChannelData.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/IChannelType.h"
#include "animation/channels/IChannelValueOps.h"
#include "animation/channels/IEventChannel.h"
#include "animation/channels/IEventKey.h"
#include "animation/channels/ISharedChannelCubicKeys.h"
#include "animation/channels/IUniformFrames.h"
#include "animation/outlets/ChannelUberOutletAttribute.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "animation/tests/ChannelTestSupport.h"
#include "animation/tests/ChannelHolderResource.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/PersistFuzzSupport.h"
#include "math/KRMathCOMDirector.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"

#include <cstdint>
#include <vector>

namespace {

constexpr float kTimes[] = {-50.0f, 0.0f, 33.333332f, 50.0f, 100.0f, 1000.0f, 1.0e9f};

// Gives the reader the classes of the test holder and of the math and animation modules. The entry
// point takes a null reader as nothing to do.
cIKRPersistInputSerializer* Reader() {
    return PersistFuzzReader([] {
        // Static, so the address given to the director stays valid after this setup function
        // returns.
        static cKRCOMDirector module(0x7e570a01);
        module.AddClass(animtest::kHolderType, animtest::HolderResource::Create);
        KRGetCOMDirector()->AddDirector(&module);
        KRGetCOMDirector()->AddDirector(GetKRMathCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRAnimCOMDirector());
    });
}

cIKRPersistOutputSerializer* Writer() { return PersistFuzzWriter(); }

// Makes an empty value of the given type for samples and blends to write into. Callers check first
// that there is a type.
cKRAutoRef<cIChannelData> ValueOf(cIChannelType* type) {
    cKRAutoRef<cIChannelData> value(static_cast<cIChannelData*>(cChannelData::Create()));
    value->SetType(type);
    return value;
}

// Sampling comes before the edits, so it sees the keys as they were read. The edits then work on
// each other's results, and the last state is what gets written again.
void UseCubicKeys(cISharedChannelCubicKeys* channel) {
    cIChannelType* type = channel->GetChannelType();
    if (!type) return;
    cKRAutoRef<cIChannelData> out = ValueOf(type);
    // Hints and cache live across the loop, so what one time leaves in them is handed to the next,
    // up to the jump from 1000 to 1.0e9.
    int32_t hints[4] = {};
    // The same 13 floats twice. These 26 set the least size the cache can have; a larger one would
    // be filled up with zeros.
    float cache[cIChannelValueOps::kRotationCacheFloats] = {0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1,
                                                           0, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1};
    float rotation[4];
    for (float time : kTimes) {
        channel->Sample(time, hints, out);
        channel->SampleCached(time, hints, cache, rotation);
        float a = 0, b = 0;
        // At 1.0e9 neighbouring floats lie 64 apart, so time + 10 rounds back to time and time +
        // 33 rounds up to time + 64.
        channel->EvaluatePair(time, time + 33.0f, time + 10.0f, &hints[0], 0, &a, &b);
    }
    channel->FixFrameTimes(0);
    channel->UpdateConstant();
    channel->CompactKeys(true, true, nullptr);
    channel->ClearKeyRange(10.0f, 60.0f, channel->GetDuration(), false);
    channel->RemoveRedundantKeys();
}

void UseUniformFrames(cISharedChannel* channel, cIUniformFrames* frames) {
    cIChannelType* type = channel->GetChannelType();
    if (!type) return;
    cKRAutoRef<cIChannelData> out = ValueOf(type);
    for (float time : kTimes) channel->Sample(time, nullptr, out);
    channel->ClearKeyRange(10.0f, 200.0f, 0.0f, false);
    channel->UpdateConstant();
    // Counted after the edits, which may have changed the frames; GetFrame(1) needs at least two
    // of them.
    if (frames->GetFrameCount() > 1 && type->GetValueOps()) {
        cIChannelData* values[] = {frames->GetFrame(0), frames->GetFrame(1)};
        const float weights[] = {0.25f, 0.75f};
        type->GetValueOps()->BlendWeighted(out, 2, values, weights);
        type->GetValueOps()->BlendProgressive(out, 2, values, weights, true);
    }
}

// Results are dropped: ids and parameters the record lacks are fine here, since the searches only
// have to get through whatever keys were read.
void UseEvents(cIEventChannel* channel) {
    for (float time : kTimes) {
        channel->FindFirstKeyAfter(time, 0);
        channel->FindFirstKeyAtOrAfter(time, 1);
    }
    channel->FindKeyById(7, 100, true);
    channel->FindKeyByParameter(7, "side", "left", 0, false);
    channel->FindKeyByIntParameter(3, "count", 0, 0, false);
}

// Feeds the outlet one constant channel of each kind, then evaluates, applies and flushes.
void UseOutlet(cIChannelUberOutlet* outlet) {
    cKRAutoRef<cIAnimNode> host = NewHost(0.5f);
    cKRAutoRef<TestController> controller = NewController();
    controller->SetHost(host);
    auto q = NewChannel<cChannelQ>();
    auto xyz = NewChannel<cChannelXYZ>();
    auto attribute = NewChannel<cChannelAttribute>();
    attribute->SetComponentCount(2);
    for (cChannelBase* channel : std::initializer_list<cChannelBase*>{q.Get(), xyz.Get(), attribute.Get()}) {
        // Set before the calls below, which pass the mode on, so that outlet and channel agree on
        // it.
        channel->mode = cChannelBase::kModeConstant;
        controller->AddChannel(channel);
        outlet->AddChannel(channel, 12, channel->mode);
    }
    auto additive = NewChannel<cChannelQ>();
    additive->mode = cChannelBase::kModeConstant;
    controller->AddChannel(additive.Get());
    outlet->AddAdditiveChannel(additive.Get(), -1);
    cKRAutoRef<cIChannelUberOutletAttribute> attributes;
    // An outlet without this interface skips the step. The count matches the two components given
    // to the attribute channel above.
    if (outlet->QueryInterface(cIChannelUberOutletAttribute::kIID, attributes.ReceiveVoid())) attributes->SetCount(2);
    outlet->ComputeDepth(nullptr, nullptr);
    outlet->Apply(0);
    controller->Flush(true);
}

// Asks for each interface in turn without an else, so an object that answers to several gets every
// matching use.
void Use(cIKRSerializable* object) {
    cKRAutoRef<cIChannelUberOutlet> outlet;
    if (object->QueryInterface(cIChannelUberOutlet::kIID, outlet.ReceiveVoid())) UseOutlet(outlet);
    cKRAutoRef<cISharedChannelCubicKeys> cubic;
    if (object->QueryInterface(cISharedChannelCubicKeys::kIID, cubic.ReceiveVoid())) UseCubicKeys(cubic);
    cKRAutoRef<cIUniformFrames> frames;
    cKRAutoRef<cISharedChannel> shared;
    if (object->QueryInterface(cIUniformFrames::kIID, frames.ReceiveVoid()) &&
        object->QueryInterface(cISharedChannel::kIID, shared.ReceiveVoid()))
        UseUniformFrames(shared, frames);
    cKRAutoRef<cIEventChannel> events;
    if (object->QueryInterface(cIEventChannel::kIID, events.ReceiveVoid())) UseEvents(events);
    cKRAutoRef<cIChannelData> value;
    if (object->QueryInterface(cIChannelData::kIID, value.ReceiveVoid()) && value->GetType() &&
        value->GetType()->GetValueOps()) {
        cKRAutoRef<cIChannelData> out = ValueOf(value->GetType());
        // Blending the value with itself, half and half, needs no second value of the same type.
        value->GetType()->GetValueOps()->Blend2(out, value, 0.5f, value, 0.5f, true);
        value->GetType()->GetValueOps()->Invert(out, value);
    }
}

}  // namespace

// Wraps the input as a record, reads it into a holder, uses the object found and writes the holder
// out again. Nothing is compared and the result is always 0, so a fault shows only as a crash, a
// hang or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cIKRPersistInputSerializer* reader = Reader();
    if (!reader) return 0;
    cKRAutoRef<animtest::HolderResource> holder(new animtest::HolderResource);
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    holder->SetKey({animtest::kHolderType, 0x7f000001, 1, 0});
    // A failed read is an ordinary outcome for arbitrary bytes, and a graph may also read without
    // leaving an object; both end the run here.
    if (!reader->ReadGraph(holder.Get(), record->GetIStream(), nullptr) || !holder->object) return 0;
    Use(holder->object);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    // Comes after Use has edited the object, so the writer also meets states that were not in the
    // record.
    if (Writer()) Writer()->WriteGraph(holder.Get(), out->GetOStream(), nullptr);
    return 0;
}

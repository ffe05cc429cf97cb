// Reads arbitrary bytes as the blob of a packed animation: the first byte chooses the
// record's class version (3 to 6), the rest is the blob, framed here as a record so that
// mutations reach the blob's own fields. A resource that reads is queried through its
// read-only interface, counted for memory reports, walked through every view of its
// records (targets, channels and their keys, IK chains and targets, event keys) and
// written again.
#include "animation/channels/IEventChannel.h"
#include "animation/channels/ISharedChannelCubicKeys.h"
#include "animation/ik/IIKChain.h"
#include "animation/ik/IIKTarget.h"
#include "animation/packed/IAnimTarget.h"
#include "animation/resources/AnimResourceConst.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/text/KRString.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/PersistFuzzSupport.h"
#include "math/KRMathCOMDirector.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Blobs of a few targets and channels are a few kilobytes; 64 KB covers long key arrays.
constexpr size_t kMaxLen = 65536;
constexpr uint32_t kOldestVersion = 3;
constexpr uint32_t kVersions = 4;
constexpr uint32_t kGraphMagic = 0xffff0001;
constexpr uint32_t kSGResourceVersion = 2;

cIKRPersistInputSerializer* Reader() {
    return PersistFuzzReader([] {
        KRGetCOMDirector()->AddDirector(GetKRMathCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRAnimCOMDirector());
    });
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutHeader(std::vector<uint8_t>& out, const char* name, uint32_t tag, uint32_t version) {
    const size_t length = std::strlen(name);
    out.push_back(uint8_t(length));
    out.insert(out.end(), name, name + length);
    PutU32(out, tag);
    PutU32(out, version);
}

// The graph record of one resource whose block holds the blob.
std::vector<uint8_t> Record(uint32_t version, const uint8_t* blob, size_t size) {
    std::vector<uint8_t> out;
    for (uint32_t word : {kGraphMagic, 0u, 1u, cAnimResourceConst::kCLSID}) PutU32(out, word);
    PutHeader(out, cAnimResourceConst::kClassName, cAnimResourceConst::kCLSID, version);
    PutHeader(out, "cSGResource", 0, kSGResourceVersion);
    out.push_back(1);
    out.push_back('x');
    PutU32(out, uint32_t(size));
    out.insert(out.end(), blob, blob + size);
    return out;
}

// Sample times over and past an animation of at most 32767 ms.
constexpr float kSampleTimes[] = {-1.0f, 0.0f, 16.5f, 33.0f, 500.0f, 4000.0f, 40000.0f};
// Keys read per component: enough to reach the far end of long arrays without making a
// run cost the square of its length.
constexpr uint32_t kKeysWalked = 64;

void UseChannel(cISharedChannel* shared) {
    shared->GetName();
    cKRString mirrored;
    shared->GetMirroredName(mirrored);
    shared->GetMirroredNameId();
    shared->GetLinkedChainName();
    shared->GetTypeParam();
    shared->GetDuration();
    cISharedChannelCubicKeys* channel = nullptr;
    if (!shared->QueryInterface(cISharedChannelCubicKeys::kIID, reinterpret_cast<void**>(&channel))) return;
    channel->IsModified();
    for (uint32_t c = 0; c < 8; ++c) {
        const uint32_t count = channel->GetKeyCount(c);
        for (uint32_t k = 0; k < count && k < kKeysWalked; ++k) {
            float value, in, out;
            channel->GetKey(k, c, &value, &in, &out);
            channel->GetKey(count - 1 - k, c, &value, &in, &out);
        }
        if (count == 0) continue;
        int32_t hint = 0;
        for (float time : kSampleTimes) {
            float value = 0.0f, derivative = 0.0f, other = 0.0f;
            channel->Evaluate(time, &hint, c, &value);
            channel->EvaluateWithDerivative(time, &hint, c, &value, &derivative);
            channel->EvaluatePair(time, time + 33.0f, time, &hint, c, &value, &other);
            int32_t first = 0, last = 0;
            channel->FindKeyRange(time, time + 100.0f, hint, c, &first, &last);
            channel->FindKey(time, int32_t(count + 5), c);
        }
    }
}

void UseChain(cIIKChain* chain) {
    chain->GetOwner();
    chain->GetStrategy();
    chain->MatchesChannel(chain->GetPoleId(), 0xfb5b3383);
    chain->IsPositionChannel(chain->GetPoleId());
    chain->HasTargetIndex(1);
    for (uint32_t i = 0; i < chain->GetTargetCount(); ++i) {
        cIIKTarget* target = chain->GetTarget(i);
        target->GetOwner();
        target->MatchesChannel(target->GetPositionId(), 0xfb5b3383);
        chain->FindTarget(target);
    }
}

void UseTargets(cIAnimResourceConst* anim) {
    for (uint32_t t = 0; t < anim->GetTargetCount(); ++t) {
        cIAnimTarget* target = anim->GetTarget(t);
        anim->IndexOfTarget(target);
        target->GetName();
        target->IsBoneTarget();
        for (uint32_t i = 0; i < target->GetChannelCount(); ++i) {
            cISharedChannel* channel = target->GetChannel(i);
            UseChannel(channel);
            target->FindChannel(channel->GetName(), channel->GetTypeParam());
            target->IsChannelOutsideIK(i);
            target->IsIKPositionChannel(i);
        }
        for (uint32_t i = 0; i < target->GetIKChainCount(); ++i) UseChain(target->GetIKChain(i));
    }
    anim->HasIKTargetIndex(1);
    anim->CountBoneTargets();
}

void UseEvents(cIAnimResourceConst* anim) {
    cIEventChannel* events = anim->GetEventChannel();
    if (!events) return;
    for (uint32_t i = 0; i < events->GetEventKeyCount(); ++i) {
        cIEventKey* key = events->GetEventKey(i);
        cKRString value;
        key->GetParameterValue("a", value);
        key->GetTime();
    }
    events->FindFirstKeyAfter(50.0f, 0);
    events->FindKeyByIntParameter(7, "a", 1, 0, false);
    events->FindKeyById(3, 0xffffffffu, true);
}

void UseAnim(cIAnimResourceConst* anim) {
    UseTargets(anim);
    UseEvents(anim);
    anim->GetLabel();
    cKRString value;
    anim->GetProperty("speed", value);
    anim->GetSidePhase(true);
    anim->GetDuration();
    uint32_t counters[cIAnimResourceConst::kSizeStatisticCount];
    anim->GetSizeStatistics(counters);
    anim->GetBlobStoredSize();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cIKRPersistInputSerializer* reader = Reader();
    if (!reader || size == 0) return 0;
    const uint32_t version = kOldestVersion + data[0] % kVersions;
    cKRAutoRef<cIKRPersistObject> root;
    if (!KRCreateInstance(cAnimResourceConst::kCLSID, root.Receive()) || !root) return 0;
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, Record(version, data + 1, size - 1)));
    record->Release();  // the record starts with a count of its own
    cKRAutoRef<cISGResource> resource;
    if (!root->QueryInterface(cISGResource::kIID, resource.ReceiveVoid())) return 0;
    static_cast<cSGResource*>(resource.Get())->SetKey({cAnimResourceConst::kCLSID, 0x7f000001, 1, 0});
    if (!reader->ReadGraph(root.Get(), record->GetIStream(), nullptr)) return 0;
    cKRAutoRef<cIAnimResourceConst> anim;
    if (root->QueryInterface(cIAnimResourceConst::kIID, anim.ReceiveVoid())) UseAnim(anim);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (PersistFuzzWriter()) PersistFuzzWriter()->WriteGraph(root.Get(), out->GetOStream(), nullptr);
    return 0;
}

// Reads arbitrary bytes as the stream of a player node (first byte even) or of a playback
// envelope (odd). What reads is then played and queried as the choreography uses it
// (updated across its start and end, shifted, its remaining time predicted) and written
// again.
#include "animation/nodes/AnimPlayerNode.h"
#include "animation/resources/AnimResource.h"
#include "animation/time/AnimPlayback.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/FuzzOptions.h"

#include <cstdint>

namespace {

constexpr size_t kMaxLen = 4096;
// The times ascend, so each run moves forward from the earliest time through zero to the latest
// one. The middle values bracket the 1000 long clip that UseNode builds: before it, at its start,
// inside it, at its end and past it.
constexpr int32_t kTimes[] = {kAnimTimeMin, -100, 0, 33, 500, 1000, 2500, 1000000, kAnimTimeMax};

void UsePlayback(cIAnimPlayback* playback) {
    for (int32_t time : kTimes) {
        const float t = float(time);
        playback->GetValueAt(t);
        playback->Integrate(0.0f, t);
        float reached = 0.0f;
        playback->SolveIntegral(t, 100.0f, &reached);
        playback->FindRangeIndexAt(t, 0);
    }
    playback->GetBlendOutStartTime();
    playback->GetBlendInDuration();
    playback->GetPeakValue();
    playback->GetEndTime();
}

void UseNode(cAnimPlayerNode* node) {
    cKRAutoRef<cIAnimResource> clip;
    cAnimResource::Create()->QueryInterface(cIAnimResource::kIID, clip.ReceiveVoid());
    // The clip is made here, so the node has a known length to play against whatever its stream
    // held.
    clip->SetDuration(1000.0f);
    node->SetAnimation(clip);
    for (int32_t time : kTimes) {
        node->Update(time);
        node->RemainingTime(false);
        node->RemainingTime(true);
        node->PredictEndTime(false);
        node->TimeForAmount(250.0f);
        node->IsFinished();
    }
    node->ShiftTimes(-1000000);
    // No update runs between the two shifts, so together they move the times by 2147483647 -
    // 1000000 = 2146483647.
    node->ShiftTimes(INT32_MAX);
    // A node may have no envelope. One that has is put through the same calls as an envelope read
    // by itself.
    if (node->GetPlayback()) UsePlayback(node->GetPlayback());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without this, data[0] would be read from an empty input and size - 1 would wrap around.
    if (size == 0) return 0;
    cKRAutoRef<cKRMemoryStream> in(new cKRMemoryStream);
    in->GetOStream()->WriteBytes(data + 1, uint32_t(size - 1));
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (data[0] % 2 == 0) {
        cKRAutoRef<cIAnimNode> made(static_cast<cIAnimNode*>(cAnimPlayerNode::Create()));
        cAnimPlayerNode* node = static_cast<cAnimPlayerNode*>(made.Get());
        // A failed read ends the run, so a partly filled node is neither played nor written.
        if (!node->Read(in->GetIStream())) return 0;
        UseNode(node);
        node->Write(out->GetOStream());
        return 0;
    }
    cKRAutoRef<cIAnimPlayback> playback(static_cast<cIAnimPlayback*>(cAnimPlayback::Create()));
    if (!playback->Read(in->GetIStream())) return 0;
    UsePlayback(playback);
    playback->Write(out->GetOStream());
    return 0;
}

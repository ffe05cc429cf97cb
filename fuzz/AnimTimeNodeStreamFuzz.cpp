// Reads arbitrary bytes as a path and the stream of a time node: the first byte gives the
// number of points (up to 15) and the strategy, then 12 bytes per point (three floats,
// any values), then the node's stream. The path is built, the node read and walked along
// it across its start and end, with an event controller firing the keys it passes.
#include "animation/channels/EventChannel.h"
#include "animation/channels/EventKey.h"
#include "animation/controllers/AnimEventController.h"
#include "animation/controllers/IAnimEventHandler.h"
#include "animation/nodes/AnimTimeNode.h"
#include "animation/paths/AnimKeyedPointList.h"
#include "animation/paths/AnimPointSpline.h"
#include "animation/paths/AnimPointStrategyA.h"
#include "animation/paths/AnimPointStrategyB.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRRefCount.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/FuzzOptions.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr size_t kMaxLen = 4096;
constexpr uint32_t kMaxPoints = 15;
constexpr size_t kPointBytes = 12;
constexpr int32_t kTimes[] = {kAnimTimeMin, -100, 0, 33, 500, 1000, 2500, 1000000, kAnimTimeMax};

// Counts what it is handed, reading every key.
class CountingHandler final : public cIAnimEventHandler {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        // Other ids are refused with out left untouched.
        if (iid != cIKRUnknown::kIID && iid != cIAnimEventHandler::kIID) return false;
        return KRAnswerInterface<cIAnimEventHandler>(this, out);
    }
    uint32_t AddRef() override { return mRefCount.Add(); }
    uint32_t Release() override {
        // The count is kept in a local because mRefCount is gone once the object deletes itself.
        const uint32_t left = mRefCount.Drop();
        if (left == 0) delete this;
        return left;
    }
    void HandleAnimEvents(int32_t, int32_t, float, float, float, bool, cIEventKeyList* keys, uint32_t first,
                          cIAnimNode*) override {
        // Keys before first are skipped, and a first at or past the count reads none. The sum is
        // 64 bits wide, which leaves room for many large ids.
        for (uint32_t i = first; i < keys->GetEventKeyCount(); ++i) seen += keys->GetEventKey(i)->GetEventId();
    }
    int64_t seen = 0;

private:
    cKRAtomicRefCount mRefCount;
};

// Choice 0 gives strategy A, 1 gives B and anything else the spline. The caller receives a raw
// pointer with the reference that QueryInterface took, and must adopt it instead of adding
// another.
cIAnimPointStrategy* Strategy(uint8_t choice) {
    cIKRUnknown* made = choice == 0   ? cAnimPointStrategyA::Create()
                        : choice == 1 ? cAnimPointStrategyB::Create()
                                      : cAnimPointSpline::Create();
    cIAnimPointStrategy* strategy = nullptr;
    made->QueryInterface(cIAnimPointStrategy::kIID, reinterpret_cast<void**>(&strategy));
    return strategy;
}

// A framework whose component system creates the animation classes, for the process.
void LinkAnimation() {
    // The static initializer runs on the first call only, so later inputs reuse the same framework
    // and the director is added once. The framework is never deleted.
    static const bool linked = [] {
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetKRAnimCOMDirector());
        return true;
    }();
    (void)linked;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    LinkAnimation();
    // The low four bits give the point count, the high four modulo 3 the strategy. A first byte of
    // 0x25 means 5 points and choice 2, the spline.
    const uint32_t count = data[0] % (kMaxPoints + 1);
    // Five points need 1 + 5 * 12 = 61 bytes. This check keeps the point copies inside the input
    // and size - used below from wrapping.
    if (size < 1 + count * kPointBytes) return 0;
    cKRAutoRef<cIAnimKeyedPointList> path(static_cast<cIAnimKeyedPointList*>(cAnimKeyedPointList::Create()));
    cKRAutoRef<cIAnimPointStrategy> strategy;
    // Adopt takes over the reference Strategy returns, so it is released with this holder.
    strategy.Adopt(Strategy(uint8_t((data[0] >> 4) % 3)));
    path->SetStrategy(strategy);
    for (uint32_t i = 0; i < count; ++i) {
        float xyz[3];
        // The points start at an odd offset, so the floats are copied out instead of read through
        // a cast pointer, which could be misaligned.
        std::memcpy(xyz, data + 1 + i * kPointBytes, sizeof xyz);
        path->AddPoint({xyz[0], xyz[1], xyz[2]}, int32_t(i % 2), 0);
    }
    // Validation follows the last point, so it works on the whole path before the node is given
    // it.
    path->Validate();
    const size_t used = 1 + count * kPointBytes;
    cKRAutoRef<cKRMemoryStream> in(new cKRMemoryStream);
    in->GetOStream()->WriteBytes(data + used, uint32_t(size - used));
    cKRAutoRef<cIAnimNode> node(static_cast<cIAnimNode*>(cAnimTimeNode::Create()));
    if (!node->Read(in->GetIStream())) return 0;
    cKRAutoRef<cIAnimTimeNode> timeNode;
    node->QueryInterface(cIAnimTimeNode::kIID, timeNode.ReceiveVoid());
    // Path and speed are set after the read, so the stream cannot replace them.
    timeNode->SetPath(path);
    timeNode->SetSpeed(0.01f);
    cKRAutoRef<cIEventChannel> channel(static_cast<cIEventChannel*>(cEventChannel::Create()));
    for (float t : {0.0f, 1.0f, 5.0f}) {
        cKRAutoRef<cIEventKey> key(static_cast<cIEventKey*>(cEventKey::Create()));
        key->SetTime(t);
        channel->AddEventKey(key);
    }
    // The keys and the handler are both in place before the controller is set up and first
    // updated.
    timeNode->SetAuxObject(channel);
    cKRAutoRef<CountingHandler> handler(new CountingHandler);
    node->SetEventTarget(handler);
    cKRAutoRef<cIAnimController> controller(static_cast<cIAnimController*>(cAnimEventController::Create()));
    controller->SetHost(node);
    controller->SetUp();
    for (int32_t time : kTimes) {
        // Time is given to the controller alone; the loop never updates the node directly.
        controller->Update(time);
        node->RemainingTime(false);
        node->RemainingTime(true);
        node->PredictEndTime(false);
        node->TimeForAmount(2.5f);
        Vector3f out;
        // The position found here is the starting point of the search on the next line. Both calls
        // also run on a path with no points.
        path->GetChordPosition(&out, node->GetPosition(), true);
        path->FindPointBeyond(out, 1.0f, true);
    }
    controller->ShiftTimes(-1000000);
    controller->Flush(true);
    // The host is cleared last, because the shift and the flush are meant to act on a controller
    // still attached to its node.
    controller->SetHost(nullptr);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    node->Write(out->GetOStream());
    return 0;
}

#include "materials/displaylist/KRDisplayList.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRMessage2.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4System.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "properties/KPPropertyService.h"
#include "scenegraph/geometry/IGeometryParts.h"
#include "scenegraph/nodes/SGViewDrawContext.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"

#include <algorithm>
#include <cstring>

using namespace nKRGraphic4;

namespace {

constexpr char kLogGroup[] = "KRDisplayList";
constexpr int32_t kLogLevelError = 2;
constexpr size_t kEventKindOffset = 4;
constexpr int32_t kDeviceBecameUsable = 1;
constexpr uint32_t kUsages[2] = {kBufferUsageHardware, kBufferUsageSoftware};
// Dynamic buffers hold one frame's changing geometry; a size beyond this is a mistake (it
// would ask the device for gigabytes) and is refused.
constexpr uint64_t kLargestBufferKB = 256 * 1024;

// Whether kb kilobytes may be a buffer's size; logs the refusal.
bool SizeAllowed(uint64_t kb, const char* which) {
    if (kb <= kLargestBufferKB) return true;
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log(kLogGroup, kLogLevelError, "display list: %s buffer of %llu KB refused, at most %llu KB\n", which,
             static_cast<unsigned long long>(kb), static_cast<unsigned long long>(kLargestBufferKB));
    return false;
}

template <class tInterface>
bool MakeObject(uint32_t classId, cKRAutoRef<tInterface>& out) {
    if (out) return true;
    return KRCreateInstance(classId, out.Receive()) && out;
}

}  // namespace

cKRDisplayList::cKRDisplayList() : mPerfListener(this), mDeviceListener(new cDeviceListener(this)) {
    for (uint32_t i = 0; i < kDefaultRenderContexts; ++i) mRenderContexts.push_back(std::make_unique<cKRRenderContext>());
    // Made before any device (the program opens it after the services start): the
    // buffers come with the first device event then.
    RemakeBuffers();
    ListenToDevice();
}

cKRDisplayList::~cKRDisplayList() {
    StopListening();
    mDeviceListener->Forget();
}

cIKRUnknown* cKRDisplayList::Create() { return static_cast<cIDisplayList*>(new cKRDisplayList); }

bool cKRDisplayList::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIDisplayList::kIID) return KRAnswerInterface<cIDisplayList>(this, out);
    *out = nullptr;
    return false;
}

// ---- life ---------------------------------------------------------------------------------

bool cKRDisplayList::Init() {
    mMaterialManager = GetSGMaterialManager();
    if (cKRServiceRef<cIKPPropertyService> properties(kKRApplicationPropertiesServiceID); properties) {
        const AnyBoolean on(true);
        for (const sPerfProperty& p : kPerfProperties) properties->AddListener(&mPerfListener, p.id, p.name, &on);
    }
    return true;
}

bool cKRDisplayList::Shutdown() {
    mMaterialManager = nullptr;
    if (cKRServiceRef<cIKPPropertyService> properties(kKRApplicationPropertiesServiceID); properties) {
        for (const sPerfProperty& p : kPerfProperties) properties->RemoveListener(&mPerfListener, p.id, p.name);
    }
    return true;
}

bool cKRDisplayList::OnPerfChanged(cIKRMessage2* message) {
    if (!message) return false;
    const uint32_t id = message->GetType();
    auto at = std::find_if(kPerfProperties.begin(), kPerfProperties.end(),
                           [id](const sPerfProperty& p) { return p.id == id; });
    if (at == kPerfProperties.end()) return false;
    cKRAutoRef<cIKPPropertyNotice> notice;
    if (!message->QueryInterface(cIKPPropertyNotice::kIID, notice.ReceiveVoid())) return true;
    const AnyValue* value = notice->GetValue();
    if (value && value->GetTypeId() == AnyBoolean::kTypeId)
        mPerf[size_t(at - kPerfProperties.begin())] = static_cast<const AnyBoolean*>(value)->Get();
    return true;
}

// ---- frames and part slots --------------------------------------------------------------

void cKRDisplayList::BeginFrame(float time) {
    ++mFrameNumber;
    mFrameTime = time;
    std::swap(mReleasedNow, mReleasedBefore);
    // The chain now current was released two frames ago: a whole frame has passed.
    for (int32_t slot = mReleasedNow; slot != kChainEnd;) {
        const int32_t next = mSlots[size_t(slot)];
        mSlots[size_t(slot)] = kSlotFree;
        slot = next;
    }
    mReleasedNow = kChainEnd;
}

int32_t cKRDisplayList::AllocatePartSlots(uint32_t count) {
    if (count == 0) return 0;
    size_t run = 0;
    for (size_t i = 0; i < mSlots.size(); ++i) {
        run = mSlots[i] == kSlotFree ? run + 1 : 0;
        if (run == count) {
            const size_t first = i + 1 - count;
            std::fill(mSlots.begin() + int64_t(first), mSlots.begin() + int64_t(i) + 1, kSlotUsed);
            return int32_t(first);
        }
    }
    // No run: grow so that the free slots at the end and the new ones make one. (run is
    // now the number of free slots at the end.)
    mSlots.resize(mSlots.size() + (count - run), kSlotFree);
    const size_t first = mSlots.size() - count;
    std::fill(mSlots.begin() + int64_t(first), mSlots.end(), kSlotUsed);
    return int32_t(first);
}

int32_t cKRDisplayList::ReallocatePartSlots(int32_t first, uint32_t oldCount, uint32_t newCount) {
    if (oldCount != 0) ReleasePartSlots(first, oldCount);
    return newCount != 0 ? AllocatePartSlots(newCount) : 0;
}

void cKRDisplayList::ReleasePartSlots(int32_t first, uint32_t count) {
    if (count == 0 || first < 0 || uint64_t(first) + count > mSlots.size()) return;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t slot = size_t(first) + i;
        // Only a slot in use joins a chain: a second release would link it to itself.
        if (mSlots[slot] != kSlotUsed) continue;
        mSlots[slot] = mReleasedNow;
        mReleasedNow = int32_t(slot);
    }
}

void cKRDisplayList::GetStatistics(uint32_t* out, bool reset) {
    if (out) std::copy(mStatistics.begin(), mStatistics.end(), out);
    if (reset) mStatistics.fill(0);
}

// ---- dynamic buffers --------------------------------------------------------------------

void cKRDisplayList::SetDynamicBufferSizes(uint32_t vertexKB, uint32_t indexKB) {
    const uint32_t vertex = vertexKB & kVertexKBMask;
    if (!SizeAllowed(vertex, "vertex") || !SizeAllowed(indexKB, "index")) return;
    mVertexBytes = vertex * kBytesPerKB;
    mIndexBytes = indexKB * kBytesPerKB;
    RemakeBuffers();
}

void cKRDisplayList::GetDynamicBufferSizes(uint32_t* vertexKB, uint32_t* indexKB) {
    if (vertexKB) *vertexKB = mVertexBytes / kBytesPerKB;
    if (indexKB) *indexKB = mIndexBytes / kBytesPerKB;
}

void cKRDisplayList::RemakeBuffers() {
    mBuffersReady = false;
    cIDevice* device = GetCurrentDevice();
    if (!device) return;
    bool ready = true;
    for (size_t i = 0; i < mVertexBuffers.size(); ++i) {
        if (!MakeObject(cDynamicVertexBuffer::kCLSID, mVertexBuffers[i]) ||
            !MakeObject(cDynamicIndexBuffer::kCLSID, mIndexBuffers[i])) {
            ready = false;
            continue;
        }
        mVertexBuffers[i]->ReleaseDeviceObject();
        mIndexBuffers[i]->ReleaseDeviceObject();
        ready = mVertexBuffers[i]->Create(device, mVertexBytes, kUsages[i]) && ready;
        ready = mIndexBuffers[i]->Create(device, mIndexBytes, kUsages[i]) && ready;
    }
    mBuffersReady = ready;
}

void cKRDisplayList::cDeviceListener::HandleMessage(uint32_t messageId, uintptr_t word, void* data,
                                                    cIKRConnectable* source) {
    cKRConnectable::HandleMessage(messageId, word, data, source);
    if (messageId != kMsgCurrentDeviceEvent || !data || !mOwner) return;
    int32_t kind = 0;
    std::memcpy(&kind, static_cast<const uint8_t*>(data) + kEventKindOffset, sizeof kind);
    if (kind == kDeviceBecameUsable) mOwner->RemakeBuffers();
}

void cKRDisplayList::ListenToDevice() {
    cKRServiceRef<cIKRConnectable> system(kSystemServiceID, cISystem::kIID);
    if (!system) return;
    system->Connect(kMsgCurrentDeviceEvent, mDeviceListener.Get(), kMsgCurrentDeviceEvent);
    mDeviceSource = system.Get();
}

void cKRDisplayList::StopListening() {
    if (!mDeviceSource) return;
    // Only while the same system still runs: a stopped framework took its connections along.
    cKRServiceRef<cIKRConnectable> system(kSystemServiceID, cISystem::kIID);
    if (system.Get() == mDeviceSource)
        mDeviceSource->Disconnect(kMsgCurrentDeviceEvent, mDeviceListener.Get(), kMsgCurrentDeviceEvent);
    mDeviceSource = nullptr;
}

// ---- scenes and views ---------------------------------------------------------------------

void cKRDisplayList::BeginScene() {
    mInScene = true;
    mOpenViews.clear();
}

void cKRDisplayList::EndScene() {
    mOpenViews.clear();
    mInScene = false;
}

cKRRenderContext* cKRDisplayList::BeginView(cIViewerRefNode* viewer, float x, float y, float width, float height,
                                            float minZ, float maxZ, const cKRTransform& camera,
                                            const Matrix4f& projection, const Matrix4f& adjustment) {
    const size_t depth = mOpenViews.size();
    if (depth >= mRenderContexts.size()) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "display list: view not opened: %zu views open, the pool holds %zu\n", depth,
                 mRenderContexts.size());
        return nullptr;
    }
    cKRRenderContext* view = mRenderContexts[depth].get();
    *view = cKRRenderContext{};
    SGOpenViewRecord(view, this, viewer, x, y, width, height, minZ, maxZ, camera, projection, adjustment);
    view->frameNumber = mFrameNumber;
    view->frameTime = mFrameTime;
    view->parent = depth > 0 ? mRenderContexts[depth - 1].get() : nullptr;
    mOpenViews.push_back(view);
    return view;
}

void cKRDisplayList::EndView(uint32_t, const cSGMaterialHandle*, int32_t) {
    if (mOpenViews.empty()) return;
    *mOpenViews.back() = cKRRenderContext{};
    mOpenViews.pop_back();
}

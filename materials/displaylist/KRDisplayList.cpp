#include "materials/displaylist/KRDisplayList.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRFileStream.h"
#include "materials/displaylist/KRDisplayListRenderer.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/drawing/SGClipSpaceQuad.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRMessage2.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4System.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "properties/KPPropertyService.h"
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
// The device state's reset of what a scene set.
constexpr uint32_t kDisplayListResetForScene = 8;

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
    SetDefaultRenderer(nullptr);
    SetRenderContextCount(kDefaultRenderContexts);
    // Made before any device (the program opens it after the services start): the
    // buffers come with the first device event then.
    RemakeBuffers();
    ListenToDevice();
}

cKRDisplayList::~cKRDisplayList() {
    StopListening();
    mDeviceListener->Forget();
}

void cKRDisplayList::SetRenderContextCount(uint32_t count) {
    // Open views keep their contexts: the pool only grows while views are open.
    if (count < mStack.size()) count = uint32_t(mStack.size());
    if (count < mContexts.size()) mContexts.resize(count);
    while (mContexts.size() < count) mContexts.push_back(std::make_unique<cKRRenderContext>());
    for (size_t i = 0; i < mContexts.size(); ++i) mContexts[i]->parent = i == 0 ? nullptr : mContexts[i - 1].get();
}

void cKRDisplayList::SetDefaultRenderer(cIDisplayListRenderer* renderer) {
    if (renderer) {
        mDefaultRenderer = renderer;
        return;
    }
    mDefaultRenderer = cKRAutoRef<cIDisplayListRenderer>(new cKRDisplayListRenderer);
}

uint32_t cKRDisplayList::IdentityOf(const void* object) {
    if (!object) return 0;
    auto [at, added] = mIdentities.try_emplace(object, mNextIdentity);
    if (added) ++mNextIdentity;
    return at->second;
}

uint32_t cKRDisplayList::ShaderIdentity(cIKRSceneGraphShader* shader) {
    return shader ? shader->GetCreationSerial() : 0;
}

void cKRDisplayList::MakeQuad() { mQuad = cKRAutoRef<cIGeometryParts>(new cSGClipSpaceQuad); }

// ---- scenes -------------------------------------------------------------------------------

void cKRDisplayList::BeginScene() {
    if (cIDevice* device = GetCurrentDevice()) device->BeginScene();
    mInScene = true;
    mStack.clear();
    mRefusedViews = 0;
    if (mDump) DumpScene();
}

void cKRDisplayList::EndScene() {
    mStack.clear();
    mRefusedViews = 0;
    mInScene = false;
    if (cIDevice* device = GetCurrentDevice()) {
        if (cIDeviceState* state = device->GetDeviceState()) state->ResetToDefaults(kDisplayListResetForScene);
        device->EndScene();
    }
    if (!mDump) return;
    if (mDumpFrames > 0) --mDumpFrames;
    if (mDumpFrames == 0) {
        mDump->Close();
        mDump.reset();
    }
}

bool cKRDisplayList::StartFrameDump(const char* path, uint32_t frames) {
    mDump.reset();
    mDumpFrames = 0;
    if (!path || frames == 0) return false;
    auto stream = std::make_unique<cKRFileOStream>(path);
    if (!stream->IsOpen()) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "display list: the frame dump '%s' cannot be opened\n", path);
        return false;
    }
    mDump = std::move(stream);
    mDumpFrames = frames;
    return true;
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
    if (kind != kDeviceBecameUsable) return;
    mOwner->RemakeBuffers();
    mOwner->MakeQuad();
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

/*
 * Keeps two pairs of dynamic vertex and index buffers, index 0 for hardware and index 1 for
 * software processing, and binds them to the current device. SetSizes checks and stores new byte
 * sizes, then runs Remake, which can also be called alone to rebuild at the stored sizes. Remake
 * decides the flag that IsReady reports. LendTo hands the buffer pointers to a render context.
 */
#include "materials/displaylist/KRDisplayListBuffers.h"

#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "scenegraph/api/IGeometryParts.h"

using namespace nKRGraphic4;

namespace {

constexpr char kDisplayListBuffersLog[] = "KRDisplayList";
constexpr int32_t kDisplayListBuffersLogError = 2;
constexpr uint32_t kDisplayListBufferUsages[cKRDisplayListBuffers::kKinds] = {kBufferUsageHardware,
                                                                              kBufferUsageSoftware};
// Dynamic buffers hold one frame's changing geometry; a size beyond this is a mistake (it
// would ask the device for gigabytes) and is refused.
constexpr uint64_t kDisplayListLargestBufferKB = 256 * 1024;

// Whether kb kilobytes may be a buffer's size; logs the refusal.
bool DisplayListBufferSizeAllowed(uint64_t kb, const char* which) {
    if (kb <= kDisplayListLargestBufferKB) return true;
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log(kDisplayListBuffersLog, kDisplayListBuffersLogError,
             "display list: %s buffer of %llu KB refused, at most %llu KB\n", which,
             static_cast<unsigned long long>(kb), static_cast<unsigned long long>(kDisplayListLargestBufferKB));
    return false;
}

template <class tInterface>
bool DisplayListMakeBuffer(uint32_t classId, cKRAutoRef<tInterface>& out) {
    // An object made by an earlier Remake is kept; only its device side is released and created
    // again.
    if (out) return true;
    return KRCreateInstance(classId, out.Receive()) && out;
}

}  // namespace

cKRDisplayListBuffers::cKRDisplayListBuffers() = default;

cKRDisplayListBuffers::~cKRDisplayListBuffers() = default;

void cKRDisplayListBuffers::SetSizes(uint32_t vertexKB, uint32_t indexKB) {
    // Only the low 24 bits of the vertex size count: 0x01000258 becomes 0x258, which is 600 KB.
    // The index size is checked whole.
    const uint32_t vertex = vertexKB & kVertexKBMask;
    if (!DisplayListBufferSizeAllowed(vertex, "vertex") || !DisplayListBufferSizeAllowed(indexKB, "index")) return;
    // The size check keeps this product within 32 bits: the largest allowed, 262144 KB, gives
    // 268435456 bytes.
    mVertexBytes = vertex * kBytesPerKB;
    mIndexBytes = indexKB * kBytesPerKB;
    Remake();
}

void cKRDisplayListBuffers::GetSizes(uint32_t* vertexKB, uint32_t* indexKB) const {
    if (vertexKB) *vertexKB = mVertexBytes / kBytesPerKB;
    if (indexKB) *indexKB = mIndexBytes / kBytesPerKB;
}

void cKRDisplayListBuffers::Remake() {
    // Cleared first, so that a missing device leaves the buffers marked not ready.
    mReady = false;
    cIDevice* device = GetCurrentDevice();
    if (!device) return;
    bool ready = true;
    for (size_t i = 0; i < mVertexBuffers.size(); ++i) {
        if (!DisplayListMakeBuffer(cDynamicVertexBuffer::kCLSID, mVertexBuffers[i]) ||
            !DisplayListMakeBuffer(cDynamicIndexBuffer::kCLSID, mIndexBuffers[i])) {
            ready = false;
            continue;
        }
        mVertexBuffers[i]->ReleaseDeviceObject();
        mIndexBuffers[i]->ReleaseDeviceObject();
        // Create stands left of the && so that it still runs after an earlier failure; one failure
        // anywhere keeps mReady false.
        ready = mVertexBuffers[i]->Create(device, mVertexBytes, kDisplayListBufferUsages[i]) && ready;
        ready = mIndexBuffers[i]->Create(device, mIndexBytes, kDisplayListBufferUsages[i]) && ready;
    }
    mReady = ready;
}

void cKRDisplayListBuffers::LendTo(cKRRenderContext* context) const {
    for (size_t i = 0; i < mVertexBuffers.size(); ++i) {
        context->vertexBuffers[i] = mVertexBuffers[i].Get();
        context->indexBuffers[i] = mIndexBuffers[i].Get();
    }
}

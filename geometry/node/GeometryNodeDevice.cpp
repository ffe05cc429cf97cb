// The device side of a geometry node's data: declarations and state blocks, preparation
// for the device's vertex processing, and the draws.
#include "geometry/node/GeometryNodeDevice.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRExceptionBase.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/resources/BQGraphic4VertexBufferOptimizerDX.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"

#include <algorithm>

using namespace nKRGraphic4;

namespace {

// The same state group is reset before recording and captured by the block, so a block holds the
// vertex input alone and applying it leaves other state untouched.
constexpr uint32_t kBlockVertexInput = kStateVertexInput;
// Buffer sizes and base vertices are kept in 32 bits. Placement counts in 64 bits and stops at
// this limit, so the later casts lose nothing.
constexpr uint64_t kMaxHardwareBufferBytes = UINT32_MAX;

// A declaration that exists but is no longer valid counts as missing, which makes the callers
// build it again.
bool DeclarationUsable(cIVertexDeclaration* declaration) { return declaration && declaration->IsValid(); }

// Keeps a usable declaration, so repeated setup is cheap. Otherwise the old one is dropped first,
// and a null format or an empty result answers false.
bool MakePartDeclaration(cIDevice* device, cIVertexFormat* format, cKRAutoRef<cIVertexDeclaration>& out) {
    if (DeclarationUsable(out)) return true;
    out.Reset();
    return format && GetVertexDeclarationTable()->CreateDeclaration(device, format, out.Receive()) && out;
}

// Reduces the format to its stream 0 part and declares that. If the reduction leaves no format,
// the null test in MakePartDeclaration turns it into a failure.
bool MakePartStream0Declaration(cIDevice* device, cIVertexFormat* format, cKRAutoRef<cIVertexDeclaration>& out) {
    if (DeclarationUsable(out)) return true;
    cKRAutoRef<cIVertexFormat> stream0;
    ValidateVertexElement(stream0.Receive(), format, 0, 0);
    return MakePartDeclaration(device, stream0, out);
}

// Records the binding of a declaration, the streams and the indices as one block.
void RecordPartBlock(cIDeviceState* state, const sGeometryNodeData& data, cIVertexDeclaration* declaration,
                 bool withStream1, cKRAutoRef<cIStateBlock>& out) {
    // A valid block is kept with the bindings it was recorded with; buffers replaced later do not
    // reach it until the block is released.
    if (out && out->IsValid()) return;
    out.Reset();
    // Starting from defaults keeps a stream or declaration bound by earlier drawing out of the
    // block.
    state->ResetToDefaults(kBlockVertexInput);
    state->SetVertexDeclaration(declaration);
    // The stream starts at offset 0, not at the part's list; the list is reached through the base
    // vertex given to the draw.
    state->SetStreamSource(0, data.stream0Buffer.Get(), declaration->GetStreamStride(0), 0);
    if (withStream1) state->SetStreamSource(1, data.hardwareStream1Buffer.Get(), declaration->GetStreamStride(1), 0);
    state->SetIndices(data.indexBuffer.Get());
    state->CreateStateBlock(kBlockVertexInput, out.Receive());
}

// Brings one part in line with what the device can do: declarations for a kind of processing it
// lacks are dropped, the others are made or kept. False means a declaration that was asked for
// could not be made.
bool SetupPartDeclarations(sGeometryNodeData& data, sGeometryPart& part, cIDevice* device, bool software, bool hardware,
               bool makeHardware, bool makeStateBlocks) {
    if (software) {
        if (!MakePartDeclaration(device, part.vertexFormat, part.softwareDeclaration) ||
            !MakePartStream0Declaration(device, part.vertexFormat, part.softwareStream0Declaration))
            return false;
    } else {
        part.softwareDeclaration.Reset();
        part.softwareStream0Declaration.Reset();
    }
    if (!hardware) {
        part.hardwareDeclaration.Reset();
        part.hardwareStream0Declaration.Reset();
        part.stateBlock.Reset();
        part.stream0StateBlock.Reset();
        return true;
    }
    cKRAutoRef<cIVertexFormat> adapted;
    // A format the device cannot take is recorded on the part and is no failure here, so setup
    // goes on with the next part. PlaceHardwareLayouts is stricter and fails the whole preparation
    // for such a list.
    part.hardwareFormat = ValidateVertexStreamFormat(adapted.Receive(), device, part.vertexFormat) && adapted;
    if (!part.hardwareFormat) return true;
    if (makeHardware && (!MakePartDeclaration(device, adapted, part.hardwareDeclaration) ||
                         !MakePartStream0Declaration(device, adapted, part.hardwareStream0Declaration)))
        return false;
    // The declarations may come from this call or an earlier one; without both, no block is
    // recorded and the part still succeeds.
    if (makeStateBlocks && part.hardwareDeclaration && part.hardwareStream0Declaration) {
        cIDeviceState* state = device->GetDeviceState();
        // Stream 1 needs both the converted buffer and a format with a second stream, so
        // single-stream parts never bind it.
        const bool stream1 = data.hardwareStream1Buffer && part.vertexFormat->GetStreamCount() > 1;
        RecordPartBlock(state, data, part.hardwareDeclaration, stream1, part.stateBlock);
        RecordPartBlock(state, data, part.hardwareStream0Declaration, false, part.stream0StateBlock);
    }
    return true;
}

// Rounds up to a whole number of vertices: 100 bytes with a stride of 32 gives 131 / 32 = 4, so
// 128. A zero multiple returns the value unchanged.
uint64_t RoundUpToVertex(uint64_t value, uint64_t multiple) {
    return multiple ? (value + multiple - 1) / multiple * multiple : value;
}

// The preparation's placement: every drawn list placed again with its adapted format.
bool PlaceHardwareLayouts(sGeometryNodeData& data, cIDevice* device, uint64_t* total1) {
    uint64_t total0 = 0;
    for (sGeometryStreamLayout& layout : data.description.streamLayouts) {
        if (!layout.vertexFormat) continue;
        cKRAutoRef<cIVertexFormat> adapted;
        if (!ValidateVertexStreamFormat(adapted.Receive(), device, layout.vertexFormat) || !adapted) return false;
        const uint64_t s0 = adapted->GetStreamCount() > 0 ? adapted->GetStreamStride(0) : 0;
        const uint64_t s1 = adapted->GetStreamCount() > 1 ? adapted->GetStreamStride(1) : 0;
        // Every list needs stream 0; refusing a zero stride here also guards the division below.
        if (!s0) return false;
        total0 = RoundUpToVertex(total0, s0);
        if (s1) *total1 = RoundUpToVertex(*total1, s1);
        // The larger of the two starts wins, so neither stream overlaps the list before it; the
        // other stream gets a gap.
        const uint64_t base = std::max(total0 / s0, s1 ? *total1 / s1 : 0);
        total0 = s0 * base + s0 * layout.vertexCount;
        if (s1) *total1 = s1 * base + s1 * layout.vertexCount;
        // The base is at most total0 / s0, so passing this test also makes the cast below exact.
        if (total0 > kMaxHardwareBufferBytes || *total1 > kMaxHardwareBufferBytes) return false;
        layout.hardwareBaseVertex = uint32_t(base);
    }
    return true;
}

// The preparation's copy: stream 1 of every two-stream list, converted into the adapted
// format.
bool CopyHardwareStream1(sGeometryNodeData& data, cIDevice* device) {
    if (!data.hardwareStream1Buffer || !data.stream1Buffer) return true;
    auto* source = static_cast<uint8_t*>(data.stream1Buffer->Lock(false, 0, 0));
    auto* target = static_cast<uint8_t*>(data.hardwareStream1Buffer->Lock(true, 0, 0));
    bool copied = source && target;
    for (const sGeometryStreamLayout& layout : data.description.streamLayouts) {
        // After a failure the remaining lists are skipped without leaving the function, so the
        // unlocks below still run.
        if (!copied || !layout.vertexFormat || layout.vertexFormat->GetStreamCount() < 2) continue;
        cKRAutoRef<cIVertexFormat> adapted;
        copied = ValidateVertexStreamFormat(adapted.Receive(), device, layout.vertexFormat) && adapted &&
                 adapted->GetStreamCount() > 1 &&
                 nBQGraphic4::PackVerticesToStream(source, layout.baseVertex, layout.vertexFormat, 1, target,
                                                   layout.hardwareBaseVertex, adapted, 1, layout.vertexCount) != 0;
    }
    // Each buffer is unlocked only if its own lock gave memory, since one may succeed and the
    // other fail.
    if (source) data.stream1Buffer->Unlock();
    if (target) data.hardwareStream1Buffer->Unlock();
    return copied;
}

}  // namespace

bool SetupGeometryDeclarations(sGeometryNodeData& data, bool makeHardware, bool makeStateBlocks) {
    if (data.failed) return false;
    cIDevice* device = GetCurrentDevice();
    // Without a device nothing is made and the answer is still true, so success does not prove
    // that the declarations exist.
    if (!device) return true;
    cIDeviceCaps* caps = device->GetCaps();
    if (!caps) return false;
    // Fixed function or shaders alone is enough for either kind, and a device may report both, in
    // which case each part gets both sets.
    const bool software = caps->GetFlag(kFlagSWFixedFunction) || caps->GetFlag(kFlagSWVertexShaders);
    const bool hardware = caps->GetFlag(kFlagHWFixedFunction) || caps->GetFlag(kFlagHWVertexShaders);
    for (sGeometryPart& part : data.description.parts)
        if (!SetupPartDeclarations(data, part, device, software, hardware, makeHardware, makeStateBlocks)) return false;
    return true;
}

// Runs in a fixed order: place the lists, create the stream 1 buffer, make declarations and
// blocks, then copy the vertices. Each step needs the ones before it, and the first failure skips
// the rest.
bool PrepareGeometryForDevice(sGeometryNodeData& data, bool makeStateBlocks) {
    if (!makeStateBlocks || data.prepared) return true;
    if (data.failed) return false;
    cIDevice* device = GetCurrentDevice();
    // A missing or unusable device is treated like any other failure and also sets the failed flag
    // below.
    bool ok = device && device->IsUsable();
    try {
        uint64_t total1 = 0;
        ok = ok && PlaceHardwareLayouts(data, device, &total1);
        if (ok)
            for (sGeometryPart& part : data.description.parts)
                if (part.groupIndex >= 0) part.hardwareBaseVertex = part.baseVertex;
        data.hardwareStream1Buffer.Reset();
        // total1 stays zero when no list has a second stream; then no buffer is made and the copy
        // has nothing to do.
        if (ok && total1) {
            ok = KRCreateInstance(cVertexBuffer::kCLSID, data.hardwareStream1Buffer.Receive()) &&
                 data.hardwareStream1Buffer &&
                 data.hardwareStream1Buffer->Create(device, uint32_t(total1), kBufferUsageHardware);
        }
        // Must follow the buffer's creation, because the state blocks record the stream 1 buffer
        // they bind.
        ok = ok && SetupGeometryDeclarations(data, true, true);
        ok = ok && CopyHardwareStream1(data, device);
    } catch (const cIKRExceptionBase& failure) {
        cBQDebugMessage(8, "KRSceneGraphGeometryNode", __LINE__)
            .Log("GeometryNode", 2, "geometry node: device preparation failed: %s\n", failure.GetMessage());
        // An exception joins the ordinary failure path, so the cleanup below runs for both.
        ok = false;
    }
    if (!ok) {
        data.failed = true;
        ReleaseGeometryHardwareObjects(data);
        return false;
    }
    data.prepared = true;
    return true;
}

int32_t ProcessGeometryPartVertices(sGeometryNodeData& data, uint32_t partIndex, cIDevice* device,
                                    cIDeviceState* state, cIDynamicVertexBuffer* output,
                                    cIVertexDeclaration* outputDeclaration) {
    if (partIndex >= data.description.parts.size() || !device || !state || !output || !outputDeclaration) return -1;
    const sGeometryPart& part = data.description.parts[partIndex];
    const uint32_t size = outputDeclaration->GetStreamStride(0);
    // The product is taken in 64 bits so a large span cannot wrap and pass the test. The software
    // declaration is null on devices without software processing, which ends here too.
    if (!size || !part.softwareDeclaration || uint64_t(size) * part.vertexSpan > output->GetCapacity()) return -1;
    state->SetVertexDeclaration(part.softwareDeclaration);
    state->SetStreamSource(0, data.stream0Buffer.Get(), part.stride0, 0);
    if (data.stream1Buffer && part.stride1) state->SetStreamSource(1, data.stream1Buffer.Get(), part.stride1, 0);
    const uint32_t first = output->Reserve(size, part.vertexSpan);
    if (first == cIDynamicBuffer::kReserveFailed) return -1;
    device->ProcessVertices(part.baseVertex, first, part.vertexSpan, output, outputDeclaration);
    // The input bindings have served their purpose; the processed vertices now become stream 0,
    // with the part's own indices.
    state->SetVertexDeclaration(outputDeclaration);
    state->SetStreamSource(0, output, size, 0);
    state->SetIndices(data.indexBuffer.Get());
    // Zero is a valid first vertex, so callers must test for -1 and hand this value to
    // DrawGeometryProcessedPart.
    return int32_t(first);
}

// Relies on the bindings ProcessGeometryPartVertices left. The indices are unchanged and the base
// vertex shifts them: with firstVertex 300, index 5 reads output vertex 305.
HRESULT DrawGeometryProcessedPart(const sGeometryNodeData& data, uint32_t partIndex, cIDevice* device,
                                  uint32_t firstVertex) {
    if (partIndex >= data.description.parts.size() || !device) return E_FAIL;
    const sGeometryPart& part = data.description.parts[partIndex];
    return device->DrawIndexedPrimitive(part.primitiveKind, int32_t(firstVertex), 0, part.vertexSpan,
                                        part.startIndex, part.primitiveCount);
}

int32_t DrawGeometryPart(sGeometryNodeData& data, uint32_t partIndex, cIDevice* device, cIDeviceState* state,
                         bool useStateBlock, bool withStream1) {
    if (partIndex >= data.description.parts.size() || !device || !state || !data.indexBuffer) return -1;
    const sGeometryPart& part = data.description.parts[partIndex];
    uint32_t base = part.baseVertex;
    if (useStateBlock) {
        cIStateBlock* block = withStream1 ? part.stateBlock.Get() : part.stream0StateBlock.Get();
        // The block is null until preparation has made it and again after a failed one, which
        // releases it.
        if (!block) return -1;
        state->ApplyStateBlock(block);
        base = part.hardwareBaseVertex;
    } else {
        if (withStream1) {
            state->SetVertexDeclaration(part.softwareDeclaration);
            if (data.stream1Buffer && part.stride1)
                state->SetStreamSource(1, data.stream1Buffer.Get(), part.stride1, 0);
        } else {
            // This declaration covers stream 0 alone, so a stream 1 left bound by an earlier draw
            // is not read.
            state->SetVertexDeclaration(part.softwareStream0Declaration);
        }
        state->SetStreamSource(0, data.stream0Buffer.Get(), part.stride0, 0);
        state->SetIndices(data.indexBuffer.Get());
    }
    device->DrawIndexedPrimitive(part.primitiveKind, int32_t(base), 0, part.vertexSpan, part.startIndex,
                                 part.primitiveCount);
    return int32_t(base);
}

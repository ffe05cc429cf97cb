// The geometry node's drawable interface: preparation and the three draws, on the device
// and dynamic buffers of the display list's render context.
#include "geometry/node/GeometryNode.h"
#include "geometry/node/GeometryNodeDevice.h"

#include "graphics/device/KRGraphic4Device.h"

// Offers the node itself as the drawable interface and passes its data to the free functions that
// prepare and draw parts. The draws take device, state and buffers from the render context and
// return -1 without one. DrawProcessedPart also refuses a negative first vertex, so a -1 from
// ProcessPartVertices handed on to it draws nothing.
cIGeometryParts* cGeometryNode::GetGeometryParts() { return this; }

bool cGeometryNode::PrepareForDevice(bool makeStateBlocks) { return PrepareGeometryForDevice(mData, makeStateBlocks); }

// The pointer goes into the description's part array; an index at or past its size gives null.
const sGeometryPart* cGeometryNode::GetPart(uint32_t partIndex) {
    return partIndex < mData.description.parts.size() ? &mData.description.parts[partIndex] : nullptr;
}

namespace {

// The context's own state wins over the device's, but without a device the result is null even
// when the context has a state.
nKRGraphic4::cIDeviceState* RenderStateOf(cKRRenderContext* context) {
    if (!context || !context->device) return nullptr;
    return context->deviceState ? context->deviceState : context->device->GetDeviceState();
}

}  // namespace

int32_t cGeometryNode::ProcessPartVertices(uint32_t partIndex, cKRRenderContext* context,
                                           nKRGraphic4::cIVertexDeclaration* outputDeclaration, bool hardwareBuffer) {
    if (!context) return -1;
    const uint32_t pair = hardwareBuffer ? cKRRenderContext::kHardwareBuffers : cKRRenderContext::kSoftwareBuffers;
    return ProcessGeometryPartVertices(mData, partIndex, context->device, RenderStateOf(context),
                                       context->GetDynamicBuffers(pair).vertices, outputDeclaration);
}

int32_t cGeometryNode::DrawProcessedPart(uint32_t partIndex, cKRRenderContext* context, int32_t firstVertex) {
    // The sign is tested before the cast below, which would turn -1 into 4294967295.
    if (!context || firstVertex < 0) return -1;
    return int32_t(DrawGeometryProcessedPart(mData, partIndex, context->device, uint32_t(firstVertex)));
}

int32_t cGeometryNode::DrawPart(uint32_t partIndex, cKRRenderContext* context, bool useStateBlock, bool withStream1) {
    if (!context) return -1;
    return DrawGeometryPart(mData, partIndex, context->device, RenderStateOf(context), useStateBlock, withStream1);
}

/*
 * Copies a part's vertex stream into a dynamic buffer, bends the copy to the height field and
 * draws it, so every draw starts again from the vertices as built. DrawPart picks the declaration,
 * buffer and base vertex, then passes the locked copy to RewriteVertices, which checks the vertex
 * count and chooses the grid or diamond walk. Both walks number vertices in the order the mesh
 * makers add them, so the two orders must change together.
 */
#include "geometry/pool/NQPoolWaterLayerNode.h"

#include "graphics/device/KRGraphic4Device.h"
#include "graphics/resources/KRGraphic4IBuffer.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateBlock.h"

#include <cstring>

using namespace nKRGraphic4;

namespace {

constexpr float kNQPoolWaterSqrt2 = 1.4142135f;

struct sNQPoolWaterVertexSink {
    uint8_t* vertices;
    uint32_t stride;
    int32_t positionOffset;
    int32_t normalOffset;

    // The height is added to the z already there, so a second pass over the same copy would raise
    // it twice. The normal is replaced by (nx, ny, 1), which is not scaled to unit length.
    void Write(uint32_t n, float raise, float nx, float ny) const {
        uint8_t* vertex = vertices + size_t(n) * stride;
        if (positionOffset >= 0) {
            float z;
            std::memcpy(&z, vertex + positionOffset + 2 * sizeof(float), sizeof z);
            z += raise;
            std::memcpy(vertex + positionOffset + 2 * sizeof(float), &z, sizeof z);
        }
        if (normalOffset >= 0) {
            const float normal[3] = {nx, ny, 1.0f};
            std::memcpy(vertex + normalOffset, normal, sizeof normal);
        }
    }
};

void NQPoolWaterRewriteGrid(const sNQPoolWaterVertexSink& sink, const cNQPoolWaterHeightField& h) {
    // Central differences over two cells: with cell size 0.5, g is 1, so a left height of 0.3 and
    // a right one of 0.1 give nx = 0.2. At an edge the clamped read returns the vertex's own
    // height for the missing neighbour.
    const float g = 0.5f * h.GetInverseCellSize();
    uint32_t n = 0;
    for (int32_t y = 0; y < h.GetHeight(); ++y)
        for (int32_t x = 0; x < h.GetWidth(); ++x)
            sink.Write(n++, h.At(x, y), g * (h.At(x - 1, y) - h.At(x + 1, y)), g * (h.At(x, y - 1) - h.At(x, y + 1)));
}

void NQPoolWaterRewriteDiamond(const sNQPoolWaterVertexSink& sink, const cNQPoolWaterHeightField& h) {
    // One over the length of a cell's diagonal, as slopes are first taken along the two diagonals
    // and then turned back to x and y.
    const float q = 0.5f * kNQPoolWaterSqrt2 * h.GetInverseCellSize();
    const int32_t width = h.GetWidth(), height = h.GetHeight();
    uint32_t n = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The six neighbours split across one diagonal, f, and then the other, g. On an
            // interior plane falling by s per unit of x, f is s / sqrt 2 and g is its negative, so
            // nx is 2s, the same as a centre gets.
            const float f = q *
                            (h.At(x - 1, y) + h.At(x, y - 1) + h.At(x - 1, y - 1) - h.At(x + 1, y + 1) - h.At(x, y + 1) -
                             h.At(x + 1, y)) /
                            4;
            const float g = q *
                            (h.At(x, y - 1) + h.At(x + 1, y) + h.At(x + 1, y - 1) - h.At(x - 1, y + 1) - h.At(x, y + 1) -
                             h.At(x - 1, y)) /
                            4;
            sink.Write(n++, h.At(x, y), (f - g) * kNQPoolWaterSqrt2, (f + g) * kNQPoolWaterSqrt2);
            // The last column and row have no cell beyond them and so no centre; skipping n here
            // as well would shift every later vertex.
            if (x == width - 1 || y == height - 1) continue;
            // The centre takes the mean of its four corners, and its slopes come from the two
            // corner pairs facing each other across it.
            const float mean = (h.At(x, y) + h.At(x + 1, y) + h.At(x, y + 1) + h.At(x + 1, y + 1)) / 4;
            const float a = q * (h.At(x, y) - h.At(x + 1, y + 1));
            const float b = q * (h.At(x + 1, y) - h.At(x, y + 1));
            sink.Write(n++, mean, (a - b) * kNQPoolWaterSqrt2, (a + b) * kNQPoolWaterSqrt2);
        }
    }
}

// The element's byte offset in stream 0 when it is three floats there, else -1.
int32_t NQPoolWaterFloat3Offset(cIVertexFormat* format, uint32_t componentId) {
    sVertexElement element;
    format->FindElementInStream(&element, 0, componentId, 0);
    if (element.type != kElementFloat3) return -1;
    return int32_t(format->GetElementOffsetInStream(0, componentId, 0));
}

}  // namespace

// The caller adopts this reference without adding another.
cNQPoolWaterLayerNode* cNQPoolWaterLayerNode::Make(cNQPoolWaterHeightField* heights, int32_t mode) {
    auto* node = new cNQPoolWaterLayerNode(heights, mode);
    node->AddRef();
    return node;
}

cNQPoolWaterLayerNode::cNQPoolWaterLayerNode(cNQPoolWaterHeightField* heights, int32_t mode)
    : mHeights(heights), mMode(mode) {}

bool cNQPoolWaterLayerNode::RewriteVertices(uint8_t* vertices, uint32_t count, uint32_t stride, int32_t positionOffset,
                                            int32_t normalOffset, const cNQPoolWaterHeightField& heights,
                                            int32_t mode) {
    // Widened to 64 bits so the count products below cannot wrap.
    const uint64_t width = uint64_t(heights.GetWidth()), height = uint64_t(heights.GetHeight());
    if (!vertices || width == 0 || height == 0) return false;
    // Each rewritten element must lie within the vertex.
    const int64_t room = int64_t(stride) - int64_t(3 * sizeof(float));
    // With a stride of 32 the room is 20, so a normal at offset 20 is written and one at 21 is
    // left alone. A stride under 12 makes the room negative and rules out both elements.
    if (positionOffset > room) positionOffset = -1;
    if (normalOffset > room) normalOffset = -1;
    const sNQPoolWaterVertexSink sink{vertices, stride, positionOffset, normalOffset};
    if (mode == kGridMode && count == width * height) {
        NQPoolWaterRewriteGrid(sink, heights);
        return true;
    }
    // A field of 5 x 3 has 15 corners and 4 x 2 centres: (2 x 5 - 1) x 3 - 5 + 1 = 23.
    if (mode == kDiamondMode && count == (2 * width - 1) * height - width + 1) {
        NQPoolWaterRewriteDiamond(sink, heights);
        return true;
    }
    return false;
}

// Answers -1 when the part cannot be set up, 0 when the copy cannot be made, and otherwise the
// part's base vertex in its own buffer. A 0 can therefore also follow a successful draw.
int32_t cNQPoolWaterLayerNode::DrawPart(uint32_t partIndex, cKRRenderContext* context, bool useStateBlock, bool) {
    sGeometryNodeData& data = MutableData();
    if (!context || !context->device || partIndex >= data.description.parts.size() || !data.stream0Buffer ||
        !data.indexBuffer)
        return -1;
    cIDeviceState* state = context->deviceState ? context->deviceState : context->device->GetDeviceState();
    if (!state) return -1;
    const sGeometryPart& part = data.description.parts[partIndex];
    cIVertexDeclaration* declaration = nullptr;
    cIDynamicVertexBuffer* output = nullptr;
    int32_t result = 0;
    // The two paths differ in declaration, base vertex and dynamic buffer (slot 0 or 1); the
    // second one also sets the indices itself.
    if (useStateBlock) {
        if (!part.stream0StateBlock || !part.hardwareStream0Declaration) return -1;
        state->ApplyStateBlock(part.stream0StateBlock.Get());
        declaration = part.hardwareStream0Declaration.Get();
        output = context->vertexBuffers[0];
        result = int32_t(part.hardwareBaseVertex);
    } else {
        if (!part.softwareStream0Declaration) return -1;
        state->SetVertexDeclaration(part.softwareStream0Declaration);
        state->SetIndices(data.indexBuffer.Get());
        declaration = part.softwareStream0Declaration.Get();
        output = context->vertexBuffers[1];
        result = int32_t(part.baseVertex);
    }
    cIVertexFormat* format = declaration->GetVertexFormat();
    const uint32_t stride = format ? format->GetStreamStride(0) : 0;
    if (!output || stride == 0) return 0;
    const uint32_t count = data.stream0Buffer->GetSize() / stride;
    // Checked in 64 bits before reserving. The device state has already been changed by now,
    // though nothing is drawn.
    if (count == 0 || uint64_t(count) * stride > output->GetCapacity()) return 0;
    // The copy is written from the start of the locked memory but drawn from first, so Lock has to
    // follow Reserve and point at the reserved range.
    const uint32_t first = output->Reserve(stride, count);
    if (first == cIDynamicBuffer::kReserveFailed) return 0;
    auto* target = static_cast<uint8_t*>(output->Lock(true, 0, 0));
    const auto* source = static_cast<const uint8_t*>(data.stream0Buffer->Lock(false, 0, 0));
    if (target && source) {
        std::memcpy(target, source, size_t(count) * stride);
        if (mHeights)
            RewriteVertices(target, count, stride, NQPoolWaterFloat3Offset(format, kComponentPos),
                            NQPoolWaterFloat3Offset(format, kComponentNorm), *mHeights, mMode);
    }
    // Each buffer is unlocked only if its own lock succeeded, and both before the draw reads them.
    if (source) data.stream0Buffer->Unlock();
    if (target) output->Unlock();
    if (!target || !source) return 0;
    // Set after the state block, so nothing applied with the block can replace the copy as stream
    // 0.
    state->SetStreamSource(0, output, stride, 0);
    // The copy keeps the buffer's layout: the part's vertices sit at its own base past the
    // copy's first vertex.
    const uint32_t base = first + uint32_t(result);
    // With the copy at vertex 100 and a part base of 20, indices count from 120, while the caller
    // still gets 20.
    context->device->DrawIndexedPrimitive(part.primitiveKind, int32_t(base), 0, part.vertexSpan, part.startIndex,
                                          part.primitiveCount);
    return result;
}

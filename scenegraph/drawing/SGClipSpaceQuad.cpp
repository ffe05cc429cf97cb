/*
 * Draws a rectangle, cut into a grid of cells, from vertices and indices written afresh into the
 * render context's dynamic buffers at each draw. The constructor fixes the vertex format and the
 * one part record that geometry callers see; the settings decide position, texture range and grid.
 * DrawPart leads to Draw, which checks the grid, gets the buffers and the declaration, then
 * reserves, locks, fills, unlocks, binds and draws. A refusal on that path is logged and answered
 * as false, which DrawPart turns into -1.
 */
#include "scenegraph/drawing/SGClipSpaceQuad.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/resources/KRGraphic4IBuffer.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "graphics/state/KRGraphic4IDeviceState.h"

#include <cmath>
#include <cstring>

namespace {

constexpr char kQuadLogGroup[] = "KRSceneGraph";
constexpr int32_t kQuadLogError = 2;
constexpr float kDescriptionBoxHalf = 1000.0f;
// The part record's first two words, as the materials code expects them.
constexpr uint32_t kPartVertexSpan = 4;
constexpr uint32_t kPartPrimitiveWord = 1;
constexpr uint32_t kVerticesPerCell = 4;
constexpr uint32_t kIndicesPerCell = 6;
constexpr uint32_t kTrianglesPerCell = 2;
constexpr uint32_t kIndexBytes = 2;
// Primitive kinds of the graphics layer (Direct3D's less one).
constexpr uint32_t kKindTriangleList = 3;
constexpr uint32_t kKindTriangleStrip = 4;
constexpr uint32_t kStripTriangles = 2;

struct sQuadVertex {
    float x, y, z, u, v;
};

// A grid dimension as a whole count, 0 when it is not one (NaN, fraction, below 1, huge).
uint32_t WholeCount(float value) {
    // The first test is written as a negation because NaN fails the comparison and so lands here.
    // 2.5 and 0.5 also give 0, which Draw refuses.
    if (!(value >= 1.0f) || value > float(cSGClipSpaceQuad::kMaxCells) || std::floor(value) != value) return 0;
    return static_cast<uint32_t>(value);
}

void LogRefusal(const char* format, auto... values) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kQuadLogGroup, kQuadLogError, format, values...);
}

}  // namespace

cSGClipSpaceQuad::cSGClipSpaceQuad() {
    nKRGraphic4::cIVertexFormatRegistry* registry = nKRGraphic4::GetVertexFormatRegistry();
    registry->BeginFormat();
    registry->AddElement(0, nKRGraphic4::kElementFloat3, nKRGraphic4::kComponentPos, 0);
    registry->AddElement(0, nKRGraphic4::kElementFloat2, nKRGraphic4::kComponentTc, 0);
    registry->CommitFormat(mFormat.Receive());
    // Stride and offsets are read back from the committed format, so Draw follows the layout the
    // registry chose. Without a format, EnsureDeclaration fails and Draw stops before these values
    // are used.
    if (mFormat) {
        mStride = mFormat->GetStreamStride(0);
        mPositionOffset = mFormat->GetElementOffsetInStream(0, nKRGraphic4::kComponentPos, 0);
        mTexCoordOffset = mFormat->GetElementOffsetInStream(0, nKRGraphic4::kComponentTc, 0);
    }
    // A fixed box of 1000 units either way, not computed from the settings: it stays the same when
    // the rectangle moves.
    const cKRBoundingBox box{{-kDescriptionBoxHalf, -kDescriptionBoxHalf, -kDescriptionBoxHalf},
                             {kDescriptionBoxHalf, kDescriptionBoxHalf, kDescriptionBoxHalf}};
    mDescription.partCount = 1;
    mDescription.box = box;
    mPart.vertexSpan = kPartVertexSpan;
    mPart.primitiveCount = kPartPrimitiveWord;
    mPart.vertexFormat = mFormat.Get();
    mPart.box = box;
    mPart.primitiveKind = sGeometryPart::kPrimitiveTriangleList;
    mPart.stride0 = mStride;
}

bool cSGClipSpaceQuad::QueryInterface(uint32_t iid, void** out) {
    if (out == nullptr) return false;
    if (iid == cIKRUnknown::kIID || iid == cIGeometryParts::kIID) return KRAnswerInterface<cIGeometryParts>(this, out);
    *out = nullptr;
    return false;
}

bool cSGClipSpaceQuad::PrepareForDevice(bool) { return true; }

const sGeometryDescription* cSGClipSpaceQuad::GetDescription() { return &mDescription; }

const sGeometryPart* cSGClipSpaceQuad::GetPart(uint32_t) { return &mPart; }

int32_t cSGClipSpaceQuad::ProcessPartVertices(uint32_t, cKRRenderContext*, nKRGraphic4::cIVertexDeclaration*, bool) {
    return 0;
}

// Two strip triangles take four vertices, firstVertex to firstVertex + 3. Stream and declaration
// are not set here, so the caller has to have bound them.
int32_t cSGClipSpaceQuad::DrawProcessedPart(uint32_t, cKRRenderContext* context, int32_t firstVertex) {
    if (context == nullptr || context->device == nullptr || firstVertex < 0) return -1;
    return context->device->DrawPrimitive(kKindTriangleStrip, static_cast<uint32_t>(firstVertex), kStripTriangles);
}

int32_t cSGClipSpaceQuad::DrawPart(uint32_t, cKRRenderContext* context, bool useStateBlock, bool) {
    // The hardware switch of a pass selects the hardware pair; software processing reads
    // the secondary pair, made for it.
    return Draw(context, !useStateBlock) ? 0 : -1;
}

bool cSGClipSpaceQuad::EnsureDeclaration(nKRGraphic4::cIDevice* device) {
    // A released declaration answers id 0; one the table dropped or replaced is stale too.
    if (mDeclaration) {
        const int32_t id = mDeclaration->GetId();
        nKRGraphic4::cIVertexDeclarationTable* table = nKRGraphic4::GetVertexDeclarationTable();
        if (id != 0 && table->GetDeclaration(static_cast<uint32_t>(id)) == mDeclaration.Get()) return true;
        mDeclaration.Reset();
    }
    if (!mFormat) return false;
    return nKRGraphic4::GetVertexDeclarationTable()->CreateDeclaration(device, mFormat.Get(), mDeclaration.Receive()) &&
           mDeclaration;
}

bool cSGClipSpaceQuad::Draw(cKRRenderContext* context, bool useSecondaryBuffers) {
    const sSettings& s = mSettings;
    const uint32_t columns = WholeCount(s.columns);
    const uint32_t rows = WholeCount(s.rows);
    // The product is taken in 64 bits so that it cannot wrap below the limit. The 16-bit indices
    // reach 65535, which is 16384 cells of four vertices, so kMaxCells must not exceed that.
    if (columns == 0 || rows == 0 || uint64_t(columns) * rows > kMaxCells) {
        LogRefusal("clip-space quad: a grid of %g x %g cells is not 1 to %u whole cells\n", double(s.columns),
                   double(s.rows), kMaxCells);
        return false;
    }
    if (context == nullptr || context->device == nullptr) {
        LogRefusal("clip-space quad: no render context or device to draw with\n");
        return false;
    }
    nKRGraphic4::cIDevice* device = context->device;
    nKRGraphic4::cIDeviceState* state = context->deviceState ? context->deviceState : device->GetDeviceState();
    const cKRRenderContext::sDynamicBufferPair buffers = context->GetDynamicBuffers(
        useSecondaryBuffers ? cKRRenderContext::kSoftwareBuffers : cKRRenderContext::kHardwareBuffers);
    if (state == nullptr || buffers.vertices == nullptr || buffers.indices == nullptr) {
        LogRefusal("clip-space quad: the render context has no device state or %s dynamic buffers\n",
                   useSecondaryBuffers ? "secondary" : "primary");
        return false;
    }
    if (!EnsureDeclaration(device)) {
        LogRefusal("clip-space quad: no vertex declaration for its format on the device\n");
        return false;
    }
    const uint32_t cells = columns * rows;
    const uint32_t vertexCount = kVerticesPerCell * cells;
    const uint32_t indexCount = kIndicesPerCell * cells;
    // Space is reserved before locking: firstVertex and firstIndex go to the draw call, and the
    // fill starts at the locked pointers without adding them, so Lock has to answer the start of
    // the reserved range.
    const uint32_t firstVertex = buffers.vertices->Reserve(mStride, vertexCount);
    if (firstVertex == nKRGraphic4::cIDynamicBuffer::kReserveFailed) {
        LogRefusal("clip-space quad: %u vertices of %u bytes do not fit the dynamic vertex buffer\n", vertexCount,
                   mStride);
        return false;
    }
    const uint32_t firstIndex = buffers.indices->Reserve(kIndexBytes, indexCount);
    if (firstIndex == nKRGraphic4::cIDynamicBuffer::kReserveFailed) {
        LogRefusal("clip-space quad: %u indices do not fit the dynamic index buffer\n", indexCount);
        return false;
    }
    auto* vertexBytes = static_cast<uint8_t*>(buffers.vertices->Lock(true, 0, 0));
    if (vertexBytes == nullptr) {
        LogRefusal("clip-space quad: the dynamic vertex buffer cannot be locked\n");
        return false;
    }
    auto* indices = static_cast<uint16_t*>(buffers.indices->Lock(true, 0, 0));
    if (indices == nullptr) {
        // The vertex buffer is already locked here and must not stay so after the return.
        buffers.vertices->Unlock();
        LogRefusal("clip-space quad: the dynamic index buffer cannot be locked\n");
        return false;
    }

    // WholeCount has shown both counts to be whole, so these are the steps per cell: x from -1 to
    // 1 in 4 columns makes dx 0.5.
    const float dx = (s.x1 - s.x0) / s.columns, dy = (s.y1 - s.y0) / s.rows;
    const float du = (s.u1 - s.u0) / s.columns, dv = (s.v1 - s.v0) / s.rows;
    // The half texel comes from the render target, not from a source texture: a width of 640 gives
    // 0.00078125.
    const cKRRenderContext::sTargetSize target = context->GetRenderTargetSize();
    // A zero target size has no texel to centre on.
    const float halfTexelU = target.width != 0 ? 0.5f / float(target.width) : 0.0f;
    const float halfTexelV = target.height != 0 ? 0.5f / float(target.height) : 0.0f;
    auto writeVertex = [&](uint32_t index, float x, float y, float u, float v) {
        uint8_t* at = vertexBytes + size_t(index) * mStride;
        const float position[3] = {x, y, s.z};
        const float texCoord[2] = {u, v};
        std::memcpy(at + mPositionOffset, position, sizeof position);
        std::memcpy(at + mTexCoordOffset, texCoord, sizeof texCoord);
    };
    // With cellCentre the four corners of a cell share one coordinate, its middle: u from 0 to 1
    // in 2 columns gives 0.25 and then 0.75, before the half texel is added.
    float u = s.u0 + (s.cellCentre ? du / 2 : 0.0f) + halfTexelU;
    for (uint32_t c = 0; c < columns; ++c) {
        const float x = s.x0 + float(c) * dx;
        // v starts at v1 on the y0 edge and falls as y rises. Without cellCentre and the half
        // texel, v 0 to 1 in 2 rows makes row 0 span 1 to 0.5 and row 1 span 0.5 to 0. It restarts
        // for each column.
        float v = s.v1 - (s.cellCentre ? dv / 2 : 0.0f) + halfTexelV;
        for (uint32_t r = 0; r < rows; ++r) {
            const float y = s.y0 + float(r) * dy;
            // Cells are numbered along a column first: with 3 rows, column 1 and row 2 is cell 5,
            // with vertices from 20 and indices from 30.
            const uint32_t b = kVerticesPerCell * (c * rows + r);
            const float uFar = s.cellCentre ? u : u + du;
            const float vFar = s.cellCentre ? v : v - dv;
            writeVertex(b, x, y, u, v);
            writeVertex(b + 1, x + dx, y, uFar, v);
            writeVertex(b + 2, x, y + dy, u, vFar);
            writeVertex(b + 3, x + dx, y + dy, uFar, vFar);
            uint16_t* cellIndices = indices + size_t(kIndicesPerCell) * (c * rows + r);
            const uint16_t base = static_cast<uint16_t>(b);
            // The two triangles share the diagonal between corners 1 and 2 and run the same way
            // round; cell 1 gets 4, 5, 6, 6, 5, 7.
            const uint16_t pattern[kIndicesPerCell] = {base, uint16_t(base + 1), uint16_t(base + 2),
                                                       uint16_t(base + 2), uint16_t(base + 1), uint16_t(base + 3)};
            std::memcpy(cellIndices, pattern, sizeof pattern);
            v -= dv;
        }
        u += du;
    }
    // Direct3D draws from unlocked buffers, so both are released before the draw call.
    buffers.vertices->Unlock();
    buffers.indices->Unlock();

    state->SetStreamSource(0, buffers.vertices, mStride, 0);
    state->SetVertexDeclaration(mDeclaration.Get());
    state->SetIndices(buffers.indices);
    // firstVertex is the base added to each index, which is why the indices count from 0 within
    // this quad; 0 and vertexCount give the range they cover.
    device->DrawIndexedPrimitive(kKindTriangleList, static_cast<int32_t>(firstVertex), 0, vertexCount, firstIndex,
                                 kTrianglesPerCell * cells);
    return true;
}

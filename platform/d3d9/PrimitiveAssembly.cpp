#include "platform/d3d9/PrimitiveAssembly.h"

#include "platform/d3d9/ExactCast.h"
#include "platform/d3d9/SoftwareResources9.h"

#include <cstring>

uint32_t KRD3DVerticesPerPrimitive(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST: return 1;
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP: return 2;
    case D3DPT_TRIANGLELIST:
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return 3;
    default: return 0;
    }
}

uint64_t KRD3DPrimitiveVertexCount(D3DPRIMITIVETYPE type, uint32_t count) {
    switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return uint64_t(count) * 2;
    case D3DPT_LINESTRIP: return uint64_t(count) + 1;
    case D3DPT_TRIANGLELIST: return uint64_t(count) * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return uint64_t(count) + 2;
    default: return 0;
    }
}

namespace {

// The draw's sequence of vertex numbers before unrolling.
bool ReadSequence(const sKRD3DDeviceState& state, const sKRD3DDrawCall& call, uint64_t count,
                  std::vector<uint32_t>* out, std::string* error) {
    out->resize(count);
    if (!call.indexed) {
        for (uint64_t i = 0; i < count; ++i) (*out)[i] = uint32_t(call.startVertex + i);
        return true;
    }
    const uint8_t* bytes;
    uint64_t size;
    uint32_t width;
    int64_t base = call.baseVertex;
    if (call.userIndices) {
        bytes = static_cast<const uint8_t*>(call.userIndices);
        width = call.userIndexFormat == D3DFMT_INDEX32 ? 4 : 2;
        size = (uint64_t(call.startIndex) + count) * width;  // the draw names exactly these
        base = 0;
    } else {
        auto* buffer = KRD3DExactCast<cKRD3DIndexBuffer>(state.indices);
        if (!buffer) {
            *error = "no index buffer is set";
            return false;
        }
        buffer->MakeResident();
        bytes = buffer->Bytes();
        size = buffer->Description().Size;
        width = buffer->Description().Format == D3DFMT_INDEX32 ? 4 : 2;
    }
    const uint64_t first = uint64_t(call.startIndex) * width;
    if (first + count * width > size) {
        *error = "indices " + std::to_string(call.startIndex) + " + " + std::to_string(count) +
                 " reach past the index buffer of " + std::to_string(size) + " bytes";
        return false;
    }
    // Little-endian, as the buffer is; a vertex number out of range reads 0xFFFFFFFF.
    auto vertex = [base](uint32_t index) {
        const int64_t v = base + index;
        return v < 0 || v > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(v);
    };
    const uint8_t* from = bytes + first;
    // The usual case: no index of the width can leave the range, so none is checked.
    const uint64_t largest = width == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    if (base >= 0 && uint64_t(base) + largest <= 0xFFFFFFFFu) {
        const uint32_t offset = uint32_t(base);
        uint32_t* to = out->data();
        if (width == 2) {
            for (uint64_t i = 0; i < count; ++i) {
                uint16_t index;
                std::memcpy(&index, from + i * 2, 2);
                to[i] = offset + index;
            }
        } else {
            for (uint64_t i = 0; i < count; ++i) {
                uint32_t index;
                std::memcpy(&index, from + i * 4, 4);
                to[i] = offset + index;
            }
        }
        return true;
    }
    if (width == 2) {
        for (uint64_t i = 0; i < count; ++i) {
            uint16_t index;
            std::memcpy(&index, from + i * 2, 2);
            (*out)[i] = vertex(index);
        }
    } else {
        for (uint64_t i = 0; i < count; ++i) {
            uint32_t index;
            std::memcpy(&index, from + i * 4, 4);
            (*out)[i] = vertex(index);
        }
    }
    return true;
}

}  // namespace

bool KRD3DAssemblePrimitives(const sKRD3DDeviceState& state, const sKRD3DDrawCall& call,
                             std::vector<uint32_t>* vertices, std::string* error) {
    const uint64_t count = KRD3DPrimitiveVertexCount(call.type, call.primitiveCount);
    if (count == 0) {
        *error = "primitive type " + std::to_string(call.type) + " is unknown";
        return false;
    }
    // Lists are their own sequence: read in place, keeping the caller's storage.
    const bool list = call.type == D3DPT_POINTLIST || call.type == D3DPT_LINELIST || call.type == D3DPT_TRIANGLELIST;
    if (list) return ReadSequence(state, call, count, vertices, error);
    std::vector<uint32_t> sequence;
    if (!ReadSequence(state, call, count, &sequence, error)) return false;
    vertices->clear();
    const uint32_t n = call.primitiveCount;
    switch (call.type) {
    case D3DPT_LINESTRIP:
        for (uint32_t i = 0; i < n; ++i) vertices->insert(vertices->end(), {sequence[i], sequence[i + 1]});
        break;
    case D3DPT_TRIANGLESTRIP:
        for (uint32_t i = 0; i < n; ++i) {
            if (i & 1) vertices->insert(vertices->end(), {sequence[i + 1], sequence[i], sequence[i + 2]});
            else vertices->insert(vertices->end(), {sequence[i], sequence[i + 1], sequence[i + 2]});
        }
        break;
    case D3DPT_TRIANGLEFAN:
        for (uint32_t i = 0; i < n; ++i) vertices->insert(vertices->end(), {sequence[0], sequence[i + 1], sequence[i + 2]});
        break;
    default: break;
    }
    return true;
}

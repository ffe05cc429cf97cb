#pragma once
#include "platform/d3d9/D3D9DeviceState.h"
#include "platform/d3d9/RasterVertex.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// One element of the vertex layout, where its bytes are and what it means.
struct sKRVertexInputElement {
    uint32_t stream = 0;
    uint32_t offset = 0;
    uint8_t type = 0;
    uint8_t usage = 0;
    uint8_t usageIndex = 0;
    bool operator==(const sKRVertexInputElement&) const = default;
};

// Reads the vertices of a draw: the layout comes from the bound declaration or the
// flexible vertex format, the bytes from the bound streams or the draw's own pointer.
// Every read is checked against the bytes really there.
class cKRVertexInput {
public:
    // False with the reason when the layout or a stream is missing or unusable.
    bool Prepare(const sKRD3DDeviceState& state, const sKRD3DDrawCall& call, std::string* error);

    const std::vector<sKRVertexInputElement>& Elements() const { return mElements; }
    // The element of the usage, or -1.
    int Find(uint8_t usage, uint8_t usageIndex) const;
    // Element e of vertex `index` as four floats (missing components 0, w 1); false when
    // the vertex lies outside its stream.
    bool Read(uint32_t index, size_t element, tKRVec4* out) const;
    // Element e of count vertices from first on into out, out + stride, ... (stride in
    // registers), as Read gives them; answers how many were read before the first vertex
    // outside its stream.
    uint32_t ReadMany(uint32_t first, uint32_t count, size_t element, tKRVec4* out, size_t stride) const;
    bool PreTransformed() const { return mPreTransformed; }

private:
    struct sStream {
        const uint8_t* bytes = nullptr;
        uint64_t size = 0;
        uint32_t stride = 0;
    };
    void LayoutFromFVF(uint32_t fvf);
    // The elements from the bound declaration or vertex format, made again only when
    // those differ from the last call's.
    bool PrepareLayout(const sKRD3DDeviceState& state, std::string* error);

    std::vector<sKRVertexInputElement> mElements;
    std::vector<sStream> mStreams = std::vector<sStream>(kD3DStreamCount);
    bool mPreTransformed = false;
    // What mElements were made from: a declaration's elements, or a vertex format (0 when
    // from a declaration or not made); and the streams they read, one bit each.
    std::vector<D3DVERTEXELEMENT9> mDeclared;
    uint32_t mFVF = 0;
    uint32_t mUsedStreams = 0;
};

// Appends the elements of the flexible vertex format (when elements is given) and
// answers the vertex size in bytes.
uint32_t KRLayoutFromFVF(uint32_t fvf, std::vector<sKRVertexInputElement>* elements);
// Bytes of one element of the type, 0 for an unknown type.
uint32_t KRVertexElementSize(uint8_t type);
// Whether two element lists are the same, byte for byte: the test of the layouts kept
// from one call to the next, made inline as the lists are a few elements long.
inline bool KRSameVertexElements(const std::vector<D3DVERTEXELEMENT9>& a, const std::vector<D3DVERTEXELEMENT9>& b) {
    static_assert(sizeof(D3DVERTEXELEMENT9) == sizeof(uint64_t), "an element compares as one word");
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        uint64_t x, y;
        std::memcpy(&x, &a[i], sizeof x);
        std::memcpy(&y, &b[i], sizeof y);
        if (x != y) return false;
    }
    return true;
}

#pragma once
#include "framework/com/KRAutoRef.h"

#include <array>
#include <cstddef>
#include <cstdint>

struct cKRRenderContext;
namespace nKRGraphic4 {
class cIDynamicIndexBuffer;
class cIDynamicVertexBuffer;
}

// The display list's dynamic buffers for one frame's changing geometry: a vertex and an
// index buffer for hardware and for software processing, of the sizes set, made for the
// current device.
class cKRDisplayListBuffers {
public:
    static constexpr uint32_t kDefaultVertexKB = 600;
    static constexpr uint32_t kDefaultIndexKB = 100;
    static constexpr uint32_t kVertexKBMask = 0xFFFFFF;
    static constexpr uint32_t kBytesPerKB = 1024;
    static constexpr size_t kKinds = 2;

    cKRDisplayListBuffers();
    ~cKRDisplayListBuffers();
    cKRDisplayListBuffers(const cKRDisplayListBuffers&) = delete;
    cKRDisplayListBuffers& operator=(const cKRDisplayListBuffers&) = delete;

    // Sizes past the largest allowed are refused (logged) and change nothing; accepted
    // ones remake the buffers.
    void SetSizes(uint32_t vertexKB, uint32_t indexKB);
    void GetSizes(uint32_t* vertexKB, uint32_t* indexKB) const;
    // Makes the four buffer objects (first time) and binds them to the current device.
    void Remake();
    bool IsReady() const { return mReady; }
    nKRGraphic4::cIDynamicVertexBuffer* GetVertexBuffer(uint32_t i) const { return mVertexBuffers[i].Get(); }
    nKRGraphic4::cIDynamicIndexBuffer* GetIndexBuffer(uint32_t i) const { return mIndexBuffers[i].Get(); }
    // The view being opened draws with these buffers.
    void LendTo(cKRRenderContext* context) const;

private:
    uint32_t mVertexBytes = kDefaultVertexKB * kBytesPerKB;
    uint32_t mIndexBytes = kDefaultIndexKB * kBytesPerKB;
    std::array<cKRAutoRef<nKRGraphic4::cIDynamicVertexBuffer>, kKinds> mVertexBuffers;
    std::array<cKRAutoRef<nKRGraphic4::cIDynamicIndexBuffer>, kKinds> mIndexBuffers;
    bool mReady = false;
};

#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/com/KRUnknownOwned.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/base/KRGraphic4PooledObject.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"
#include "platform/d3d9/D3D9Device.h"
#include "platform/d3d9/D3DXMacro.h"

#include <array>
#include <cstdint>
#include <vector>

namespace nKRGraphic4 {

// The Direct3D declaration of a vertex declaration, no reference added.
inline constexpr uint32_t kD3DVertexDeclarationQuery = 0x8b448b4c;
// Streams a declaration records strides for.
inline constexpr uint32_t kMaxVertexStreams = 16;

// A Direct3D vertex declaration made from one vertex format for one device.
class cIVertexDeclaration : public cIDeviceObject {
public:
    static constexpr uint32_t kIID = 0xcb448989;

    // Its index in the declaration table; 0 once released.
    virtual int32_t GetId() = 0;
    // 0 for a stream beyond the format's or at or beyond kMaxVertexStreams.
    virtual uint32_t GetStreamStride(uint32_t stream) = 0;
    virtual cIVertexFormat* GetVertexFormat() = 0;
    virtual IDirect3DVertexDeclaration9* GetD3DDeclaration() = 0;

protected:
    ~cIVertexDeclaration() override = default;
};

// One declaration per (device, format), shared, with a small id; and the rename table
// that maps extended semantic names onto the usages declarations give them. A
// process-wide static object: AddRef and Release do nothing.
class cIVertexDeclarationTable : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xcb8d837a;

    // False for an unusable device, a format Direct3D cannot declare (more than 16
    // streams, a usage index above 255 after the rename offset) and the memory-like
    // results; other Direct3D failures throw nBQGraphic4::cD3DException.
    virtual bool CreateDeclaration(cIDevice* device, cIVertexFormat* format, cIVertexDeclaration** out) = 0;
    virtual uint32_t GetSlotCount() = 0;
    // No reference added; null for an empty entry or an id beyond the slot count.
    virtual cIVertexDeclaration* GetDeclaration(uint32_t id) = 0;
    // Ended by a record of two null pointers; static.
    virtual const D3DXMACRO* GetSemanticRenames() = 0;

protected:
    ~cIVertexDeclarationTable() override = default;
};

class cVertexDeclarationTable;

class cVertexDeclaration final : public cKRUnknownOf<cIVertexDeclaration>, public cPooledObject<cVertexDeclaration> {
public:
    cVertexDeclaration(cVertexDeclarationTable* table, int32_t id, cIDevice* device,
                       IDirect3DVertexDeclaration9* declaration, cIVertexFormat* format);

    bool QueryInterface(uint32_t iid, void** out) override;

    void ReleaseDeviceObject() override;
    cIDevice* GetDevice() override { return mDevice; }
    cIDevice* GetDeviceDX() override { return mDevice; }
    bool IsValid() override { return mDeclaration != nullptr; }
    uint64_t GetMemoryFootprint() override;
    bool SurvivesReset() override { return false; }
    bool MatchesDevice() override { return false; }

    int32_t GetId() override { return mId; }
    uint32_t GetStreamStride(uint32_t stream) override;
    cIVertexFormat* GetVertexFormat() override { return mFormat; }
    IDirect3DVertexDeclaration9* GetD3DDeclaration() override { return mDeclaration; }

private:
    ~cVertexDeclaration() override;

    cVertexDeclarationTable* mTable;
    int32_t mId;
    cIDevice* mDevice;
    IDirect3DVertexDeclaration9* mDeclaration;
    std::array<uint32_t, kMaxVertexStreams> mStrides{};
    cKRAutoRef<cIVertexFormat> mFormat;
};

class cVertexDeclarationTable final : public cKRUnknownOwned<cIVertexDeclarationTable> {
public:
    cVertexDeclarationTable();
    ~cVertexDeclarationTable() override;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool CreateDeclaration(cIDevice* device, cIVertexFormat* format, cIVertexDeclaration** out) override;
    uint32_t GetSlotCount() override { return static_cast<uint32_t>(mDeclarations.size()); }
    cIVertexDeclaration* GetDeclaration(uint32_t id) override;
    const D3DXMACRO* GetSemanticRenames() override;

    // A released declaration leaves its entry.
    void Forget(int32_t id);

private:
    std::vector<cVertexDeclaration*> mDeclarations;  // index = id; entry 0 stays empty
};

// The Direct3D elements of a format, D3DDECL_END included; false when Direct3D cannot
// declare it (more than kMaxVertexStreams streams, a usage index above 255 after the
// rename offset).
bool BuildVertexElements(cIVertexFormat* format, std::vector<D3DVERTEXELEMENT9>* out);

// The process-wide table, built on first request and kept until exit.
cIVertexDeclarationTable* GetVertexDeclarationTable();

}  // namespace nKRGraphic4

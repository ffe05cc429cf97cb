#pragma once
#include "framework/com/KRConnectable.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

class ID3DXMesh;

namespace nKRGraphic4 {

class cIDevice;
class cIPixelFormatRegistry;
class cIVertexFormatRegistry;
class cIVertexDeclarationTable;
class cIShaderProgramsManager;
class cISurfaceConverter;

inline constexpr uint32_t kSystemServiceID = 0x85522803;
inline constexpr int32_t kSystemServicePriority = 1500000;
// Answered with the object itself and no reference added.
inline constexpr uint32_t kSystemObjectQuery = 0xfb859324;

// Device types GetDirect3D and HasDirect3D take.
enum eDirect3DType : int32_t { kDirect3DHAL = 1, kDirect3DReference = 2, kDirect3DSoftware = 3 };

// Events the graphics system sends.
inline constexpr uint32_t kCurrentDeviceEventID = 0xca7ccbbc;
inline constexpr uint32_t kCurrentDeviceRenderSceneEventID = 0x2b5745f8;
inline constexpr uint32_t kDevicesChangedEventID = 0x1bf6e8a1;
inline constexpr uint32_t kDevicesChangedParameterType = 0x7b256782;

// How every other part of the graphics layer finds Direct3D, the devices, the current
// device and the process-wide registries. cISystem and cISystemDX are one table; code
// that needs Direct3D objects, error names or mesh utilities asks for the second id.
class cISystem : public cIKRConnectable {
public:
    static constexpr uint32_t kIID = 0xa55227bb;

    // Indices outside the device list are refused (the current index stays).
    virtual void SetCurrentDeviceIndex(int32_t index) = 0;
    virtual cIPixelFormatRegistry* GetPixelFormatRegistry() = 0;
    virtual cIVertexFormatRegistry* GetVertexFormatRegistry() = 0;
    virtual cIVertexDeclarationTable* GetVertexDeclarationTable() = 0;
    virtual cIShaderProgramsManager* GetShaderProgramsManager() = 0;
    virtual cISurfaceConverter* GetSurfaceConverter() = 0;
    // -1 when none.
    virtual int32_t GetCurrentDeviceIndex() = 0;
    // The device whose monitor holds the device window; -1 when none.
    virtual int32_t FindDeviceForWindow() = 0;
    virtual int32_t GetDeviceCount() = 0;
    // No reference added; null for an index outside the device list.
    virtual cIDevice* GetDevice(int32_t index) = 0;
    // The Direct3D object for the device type, null when HasDirect3D is false.
    virtual IDirect3D9* GetDirect3D(int32_t type) = 0;
    virtual bool HasDirect3D(int32_t type) = 0;
    virtual cIVertexDeclarationTable* GetVertexDeclarationTableDX() = 0;
    // 256 entries.
    virtual const uint32_t* GetAlphaRampPalette() = 0;
    // The null device (a Direct3D device that refuses every call), not counted.
    virtual IDirect3DDevice9* GetNullDevice() = 0;
    // The result's symbolic name; "Unknown" for a code without one.
    virtual const char* GetErrorString(HRESULT result) = 0;
    virtual HRESULT CreateMeshFVF(uint32_t faceCount, uint32_t vertexCount, uint32_t options, uint32_t fvf,
                                  IDirect3DDevice9* device, ID3DXMesh** out) = 0;
    virtual HRESULT OptimizeFaces(const void* indices, uint32_t faceCount, uint32_t vertexCount, bool indices32,
                                  uint32_t* remap) = 0;
    virtual HRESULT OptimizeVertices(const void* indices, uint32_t faceCount, uint32_t vertexCount, bool indices32,
                                     uint32_t* remap) = 0;

protected:
    ~cISystem() override = default;
};

class cISystemDX : public cISystem {
public:
    static constexpr uint32_t kIID = 0xc55289ba;

protected:
    ~cISystemDX() override = default;
};

}  // namespace nKRGraphic4

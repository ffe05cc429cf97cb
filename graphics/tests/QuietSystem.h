/*
 * Gives tests a graphics system service built in two layers. The base joins the reference counting
 * of the service class to the DirectX system interface and answers with null, zero, -1 or a
 * failure code; the derived layer swaps in answers about a single device. A test sets the device
 * pointer by hand, and the index, count and device answers all follow from it at the moment of the
 * call, so they agree with one another.
 */
#pragma once
#include "framework/com/KRSystemService.h"
#include "graphics/device/KRGraphic4System.h"
#include "graphics/tests/QuietConnectable.h"

// A graphics system service that has no devices and answers every question with nothing:
// tests derive from it and answer only what they exercise.
class QuietSystem : public cKRSystemService, public QuietConnectable<nKRGraphic4::cISystemDX> {
public:
    using cISystemDX = nKRGraphic4::cISystemDX;
    QuietSystem() : cKRSystemService(nKRGraphic4::kSystemServiceID, nKRGraphic4::kSystemServicePriority) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        // Only the DirectX interface is matched here; every other id goes on to the service base,
        // which decides it.
        if (iid == cISystemDX::kIID) return KRAnswerInterface<cISystemDX>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    // Both bases bring these two methods, so they are overridden to lead every reference to the
    // counting in cKRSystemService.
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    const char* GetErrorString(HRESULT) override { return nullptr; }
    void SetCurrentDeviceIndex(int32_t) override {}
    nKRGraphic4::cIPixelFormatRegistry* GetPixelFormatRegistry() override { return nullptr; }
    nKRGraphic4::cIVertexFormatRegistry* GetVertexFormatRegistry() override { return nullptr; }
    nKRGraphic4::cIVertexDeclarationTable* GetVertexDeclarationTable() override { return nullptr; }
    nKRGraphic4::cIShaderProgramsManager* GetShaderProgramsManager() override { return nullptr; }
    nKRGraphic4::cISurfaceConverter* GetSurfaceConverter() override { return nullptr; }
    int32_t GetCurrentDeviceIndex() override { return -1; }
    int32_t FindDeviceForWindow() override { return -1; }
    int32_t GetDeviceCount() override { return 0; }
    nKRGraphic4::cIDevice* GetDevice(int32_t) override { return nullptr; }
    IDirect3D9* GetDirect3D(int32_t) override { return nullptr; }
    bool HasDirect3D(int32_t) override { return false; }
    nKRGraphic4::cIVertexDeclarationTable* GetVertexDeclarationTableDX() override { return nullptr; }
    const uint32_t* GetAlphaRampPalette() override { return nullptr; }
    IDirect3DDevice9* GetNullDevice() override { return nullptr; }
    HRESULT CreateMeshFVF(uint32_t, uint32_t, uint32_t, uint32_t, IDirect3DDevice9*, ID3DXMesh**) override {
        // A failure code rather than S_OK, because the mesh pointer is left unwritten.
        return D3DERR_INVALIDCALL;
    }
    HRESULT OptimizeFaces(const void*, uint32_t, uint32_t, bool, uint32_t*) override { return D3DERR_INVALIDCALL; }
    HRESULT OptimizeVertices(const void*, uint32_t, uint32_t, bool, uint32_t*) override { return D3DERR_INVALIDCALL; }

protected:
    ~QuietSystem() override = default;
};

// A graphics system whose one device (once set) is current.
class OneDeviceSystem final : public QuietSystem {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == nKRGraphic4::cISystem::kIID) return KRAnswerInterface<nKRGraphic4::cISystem>(this, out);
        return QuietSystem::QueryInterface(iid, out);
    }
    int32_t GetCurrentDeviceIndex() override { return device ? 0 : -1; }
    int32_t GetDeviceCount() override { return device ? 1 : 0; }
    // The index is ignored: any number, even -1, yields the one device or null.
    nKRGraphic4::cIDevice* GetDevice(int32_t) override { return device; }

    // Borrowed: this class neither adds nor drops a reference, so the test must keep the device
    // alive as long as it is set here.
    nKRGraphic4::cIDevice* device = nullptr;

private:
    ~OneDeviceSystem() override = default;
};

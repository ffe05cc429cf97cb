#include "graphics/KRGraphic4Error.h"
#include "graphics/KRGraphic4System.h"

#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "graphics/tests/QuietConnectable.h"

#include <gtest/gtest.h>

namespace {

using namespace nKRGraphic4;

// A graphics system that answers only result names: the scripted name, or null.
class NamingSystem final : public cKRSystemService, public QuietConnectable<cISystemDX> {
public:
    NamingSystem() : cKRSystemService(kSystemServiceID, kSystemServicePriority) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cISystemDX::kIID) return KRAnswerInterface<cISystemDX>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    const char* GetErrorString(HRESULT result) override { return giveName ? KRD3DResultName(result) : nullptr; }
    bool giveName = true;

    void SetCurrentDeviceIndex(int32_t) override {}
    cIPixelFormatRegistry* GetPixelFormatRegistry() override { return nullptr; }
    cIVertexFormatRegistry* GetVertexFormatRegistry() override { return nullptr; }
    cIVertexDeclarationTable* GetVertexDeclarationTable() override { return nullptr; }
    cIShaderProgramsManager* GetShaderProgramsManager() override { return nullptr; }
    cISurfaceConverter* GetSurfaceConverter() override { return nullptr; }
    int32_t GetCurrentDeviceIndex() override { return -1; }
    int32_t FindDeviceForWindow() override { return -1; }
    int32_t GetDeviceCount() override { return 0; }
    cIDevice* GetDevice(int32_t) override { return nullptr; }
    IDirect3D9* GetDirect3D(int32_t) override { return nullptr; }
    bool HasDirect3D(int32_t) override { return false; }
    cIVertexDeclarationTable* GetVertexDeclarationTableDX() override { return nullptr; }
    const uint32_t* GetAlphaRampPalette() override { return nullptr; }
    cNullDevice* GetNullDevice() override { return nullptr; }
    HRESULT CreateMeshFVF(uint32_t, uint32_t, uint32_t, uint32_t, IDirect3DDevice9*, ID3DXMesh**) override {
        return D3DERR_INVALIDCALL;
    }
    HRESULT OptimizeFaces(const void*, uint32_t, uint32_t, bool, uint32_t*) override { return D3DERR_INVALIDCALL; }
    HRESULT OptimizeVertices(const void*, uint32_t, uint32_t, bool, uint32_t*) override { return D3DERR_INVALIDCALL; }

private:
    ~NamingSystem() override = default;
};

class ErrorServiceTest : public FrameWorkFixture {};

TEST_F(ErrorServiceTest, TheExceptionTextIsTheSystemsNameForTheResult) {
    NamingSystem* system = new NamingSystem;
    ASSERT_TRUE(KRGetFrameWork()->AddSystemService(system));
    const uint32_t before = system->GetRefCount();
    EXPECT_STREQ(nBQGraphic4::cD3DException(D3DERR_DEVICELOST).GetMessage(), "D3DERR_DEVICELOST");
    EXPECT_STREQ(nBQGraphic4::cD3DException(KRD3DError(1)).GetMessage(), "Unknown");
    system->giveName = false;
    EXPECT_STREQ(GetDirect3DErrorText(D3DERR_DEVICELOST), "unknown Direct3D error");
    EXPECT_EQ(system->GetRefCount(), before);  // the lookup's reference is given back
}

}  // namespace

/*
 * Exercises the software IDirect3D9 object through its interface: adapter identity, display modes,
 * format and multisample queries, capabilities, and the naming of result codes. The fixture builds
 * the object from a fixed list of three modes, so the expected counts and sizes come from that
 * list and not from the machine. The last test instead goes through KRDirect3DCreate9, where the
 * modes come from SDL, and can therefore check only lower bounds. No device is created here.
 */
#include "platform/d3d9/SoftwareDirect3D9.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

struct sNameCase {
    HRESULT result;
    const char* name;
};

TEST(D3D9ResultName, NamesKnownCodesAndUnknownOtherwise) {
    // The casts are needed because failure codes have the top bit set and do not fit a signed
    // HRESULT without narrowing. 0x88760001 shares its upper half with the named D3DERR codes, so
    // a lookup that matched less than the whole code would fail here.
    const sNameCase cases[] = {
        {S_OK, "S_OK"},
        {static_cast<HRESULT>(0x88760868u), "D3DERR_DEVICELOST"},
        {static_cast<HRESULT>(0x88760827u), "D3DERR_DRIVERINTERNALERROR"},
        {static_cast<HRESULT>(0x8876017Cu), "D3DERR_OUTOFVIDEOMEMORY"},
        {static_cast<HRESULT>(0x8876086Au), "D3DERR_NOTAVAILABLE"},
        {static_cast<HRESULT>(0x8876086Cu), "D3DERR_INVALIDCALL"},
        {static_cast<HRESULT>(0x8007000Eu), "E_OUTOFMEMORY"},
        {static_cast<HRESULT>(0x88760001u), "Unknown"},
        {-1, "Unknown"},
    };
    for (const sNameCase& c : cases) EXPECT_STREQ(KRD3DResultName(c.result), c.name) << std::hex << c.result;
}

class SoftwareDirect3D9Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the first mode serves as the desktop, and the format counts below
        // (two X8R8G8B8, one R5G6B5) follow from this list.
        d3d = new cKRSoftwareDirect3D9({{1024, 768, 60, D3DFMT_X8R8G8B8},
                                        {800, 600, 60, D3DFMT_X8R8G8B8},
                                        {640, 480, 75, D3DFMT_R5G6B5}});
    }
    // The fixture owns one reference, so a result other than 0 means a test left a reference
    // behind.
    void TearDown() override { EXPECT_EQ(d3d->Release(), 0u); }
    IDirect3D9* d3d = nullptr;
};

TEST_F(SoftwareDirect3D9Test, HasOneAdapterWithAStableIdentity) {
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    // Both start zeroed, so bytes the call leaves alone compare equal in memcmp.
    D3DADAPTER_IDENTIFIER9 first{}, second{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, D3DENUM_WHQL_LEVEL, &first), D3D_OK);
    // The flags differ from the first call on purpose: the identity must not depend on them.
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &second), D3D_OK);
    EXPECT_EQ(std::memcmp(&first, &second, sizeof first), 0);
    EXPECT_STREQ(first.Description, "KR Software Rasterizer");
    EXPECT_NE(first.DeviceIdentifier.Data1, 0u);
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &first), D3DERR_INVALIDCALL);
}

TEST_F(SoftwareDirect3D9Test, ListsModesByFormatAndTheFirstAsDesktop) {
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 2u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 1u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_A8R8G8B8), 0u);
    D3DDISPLAYMODE mode{};
    // The index counts within one format: 0 is 1024 x 768 and 1 is 800 x 600. Index 2 is refused
    // although the list holds a third mode, because that one is R5G6B5.
    ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 1, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, 2, &mode), D3DERR_INVALIDCALL);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1024u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
}

struct sCheckCase {
    uint32_t usage;
    D3DRESOURCETYPE type;
    D3DFORMAT format;
    HRESULT expected;
};

TEST_F(SoftwareDirect3D9Test, AcceptsWhatTheUserInterfaceDrawsWith) {
    // The answer depends on usage, type and format together: A8R8G8B8 passes as a texture and as a
    // render target surface but not as a volume texture or a depth buffer.
    const sCheckCase cases[] = {
        {0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_A8, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3D_OK},
        {0, D3DRTYPE_TEXTURE, D3DFMT_P8, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_VOLUMETEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_RENDERTARGET | D3DUSAGE_QUERY_POSTPIXELSHADER_BLENDING, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {0, D3DRTYPE_TEXTURE, D3DFMT_D16, D3DERR_NOTAVAILABLE},
    };
    for (const sCheckCase& c : cases)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected)
            << c.usage << " " << c.type << " " << c.format;
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 0), D3D_OK);
    // The last argument is the windowed flag. A back buffer unlike the display format is refused
    // full screen (0) and accepted in a window (1).
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, 0), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, 1), D3D_OK);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D16), D3D_OK);
    // Starts at 0 so that the 1 expected below shows the call wrote it.
    uint32_t levels = 0;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 1, D3DMULTISAMPLE_NONE, &levels),
              D3D_OK);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 1, D3DMULTISAMPLE_TYPE(2), &levels),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_NULLREF, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8),
              D3DERR_INVALIDCALL);
}

TEST_F(SoftwareDirect3D9Test, CapabilitiesLeadToSoftwareVertexProcessing) {
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // Without this bit a caller has to ask for software vertex processing. The clear POW2 bit
    // below means texture sizes need not be powers of two.
    EXPECT_EQ(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
    EXPECT_EQ(caps.TextureCaps & D3DPTEXTURECAPS_POW2, 0u);
    EXPECT_GE(caps.MaxTextureBlendStages, 2u);
    EXPECT_GE(caps.MaxSimultaneousTextures, 2u);
    EXPECT_NE(caps.AlphaCmpCaps & D3DPCMPCAPS_GREATER, 0u);
    EXPECT_NE(caps.SrcBlendCaps & D3DPBLENDCAPS_SRCALPHA, 0u);
    EXPECT_NE(caps.DestBlendCaps & D3DPBLENDCAPS_INVSRCALPHA, 0u);
}

// The rasterizer carries out every cull mode, so the caps name them all: the graphics
// layer refuses a state the caps do not list (a shader that draws both faces would fail).
TEST_F(SoftwareDirect3D9Test, CapabilitiesListEveryCullModeTheRasterizerCarriesOut) {
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    for (uint32_t bit : {D3DPMISCCAPS_CULLNONE, D3DPMISCCAPS_CULLCW, D3DPMISCCAPS_CULLCCW})
        EXPECT_NE(caps.PrimitiveMiscCaps & bit, 0u) << bit;
}

TEST(SoftwareDirect3D9Create, TakesModesFromSDLHeadless) {
    // The final 0 keeps a driver already set in the environment. This has to precede the creation
    // below, since SDL reads the variable when video starts.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // A version other than D3D_SDK_VERSION yields null instead of an object.
    EXPECT_EQ(KRDirect3DCreate9(31), nullptr);
    IDirect3D9* d3d = KRDirect3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DDISPLAYMODE desktop{};
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
    EXPECT_GT(desktop.Width, 0u);
    EXPECT_GE(d3d->GetAdapterModeCount(0, desktop.Format), 1u);
    d3d->Release();
}

}  // namespace

// The layer's own software Direct3D object and device over the stand-in Direct3D.
#include "graphics/software/KRGraphic4SoftwareDevice9.h"
#include "graphics/software/KRGraphic4SoftwareDirect3D9.h"
#include "graphics/tests/BackBufferPixels.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/D3D9PresentTarget.h"
#include "platform/d3d9/SoftwareDevice9.h"
#include "platform/d3d9/SoftwareDirect3D9.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace nKRGraphic4 {
namespace {

// Counts the frames shown and answers one client size for every window.
class RecordingTarget final : public cIKRD3DPresentTarget {
public:
    // The frame is only recorded, so the tests need no real window. Returning true reports it as
    // shown.
    bool PresentFrame(HWND, const sKRD3DFrame& frame, const RECT*, const RECT*) override {
        ++presents;
        lastWidth = frame.width;
        return true;
    }
    bool GetClientSize(HWND, uint32_t* width, uint32_t* height) override {
        *width = 200;
        *height = 120;
        return true;
    }
    int presents = 0;
    uint32_t lastWidth = 0;
};

// Describes a windowed device with one X8R8G8B8 back buffer. Fields not set here stay zero, so
// there is no multisampling and no flag unless a test adds one to its copy.
D3DPRESENT_PARAMETERS Parameters(uint32_t width, uint32_t height) {
    D3DPRESENT_PARAMETERS p{};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.BackBufferCount = 1;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.Windowed = 1;
    return p;
}

class SoftwareDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The present target is a process-wide setting, so the earlier one is kept for TearDown to
        // put back.
        previousTarget = KRD3DGetPresentTarget();
        KRD3DSetPresentTarget(&target);
        standIn = new cKRSoftwareDirect3D9({{1024, 768, 60, D3DFMT_X8R8G8B8}});
        d3d = CreateSoftwareDirect3D(D3D_SDK_VERSION, standIn);
        ASSERT_NE(d3d, nullptr);
    }
    // Releases from the top down: the device, the object that made it, then the Direct3D below
    // both. The target is put back last, so the recording target stays installed while the devices
    // go, and it is replaced before the fixture that contains it is destroyed.
    void TearDown() override {
        if (device) device->Release();
        if (d3d) d3d->Release();
        standIn->Release();
        KRD3DSetPresentTarget(previousTarget);
    }

    // The parameters are taken by value because CreateDevice gets a pointer to them and Direct3D
    // may write the final back buffer settings there. The caller's copy stays as it was.
    HRESULT Make(uint32_t flags, D3DPRESENT_PARAMETERS p, IDirect3DDevice9** out) {
        return d3d->CreateDevice(0, D3DDEVTYPE_SW, nullptr, flags, &p, out);
    }
    void MakeDevice(uint32_t width = 16, uint32_t height = 8) {
        ASSERT_EQ(Make(D3DCREATE_SOFTWARE_VERTEXPROCESSING, Parameters(width, height), &device), D3D_OK);
        // This is the same object as device, seen through its concrete class to reach
        // InputProgram, Kit and the counters. It adds no reference, so TearDown releases through
        // device alone.
        software = dynamic_cast<cSoftwareDevice9*>(device);
        ASSERT_NE(software, nullptr);
    }
    cKRSoftwareDirect3DDevice9* Inner() const { return dynamic_cast<cKRSoftwareDirect3DDevice9*>(software->Inner()); }
    // What a scene leaves on a 16 x 8 device of the stand-in Direct3D itself (expected) and
    // on ours over it (drawn).
    void DrawOnBoth(std::vector<uint32_t> (*scene)(IDirect3DDevice9*), std::vector<uint32_t>& expected,
                    std::vector<uint32_t>& drawn) {
        // The device is made here, so a test using this helper must not call MakeDevice itself:
        // the pointer to the first device would be overwritten and its reference lost.
        MakeDevice(16, 8);
        IDirect3DDevice9* reference = nullptr;
        D3DPRESENT_PARAMETERS p = Parameters(16, 8);
        // Direct3D 9 lets a back buffer be locked only if the device was created with this flag,
        // and the scenes read their pixels back.
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        ASSERT_EQ(standIn->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &reference),
                  D3D_OK);
        // Both devices run the very same scene function, so a difference between the two results
        // comes from the devices and not from the calls made.
        expected = scene(reference);
        drawn = scene(device);
        reference->Release();
    }

    RecordingTarget target;
    cIKRD3DPresentTarget* previousTarget = nullptr;
    cKRSoftwareDirect3D9* standIn = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    cSoftwareDevice9* software = nullptr;
};

TEST_F(SoftwareDeviceTest, CreationRefusesWhatTheSoftwareDeviceCannotDo) {
    struct Case {
        const char* what;
        uint32_t flags;
        D3DMULTISAMPLE_TYPE multiSample;
        uint32_t backBuffers;
        HRESULT expected;
    };
    // Each refused row differs from the accepted first one in a single respect, either the flags,
    // the multisampling or the number of back buffers, so the refusal can be put down to that.
    const Case cases[] = {
        {"software processing", D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DMULTISAMPLE_NONE, 1, D3D_OK},
        {"hardware processing", D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DMULTISAMPLE_NONE, 1, D3DERR_NOTAVAILABLE},
        {"mixed processing", D3DCREATE_MIXED_VERTEXPROCESSING, D3DMULTISAMPLE_NONE, 1, D3DERR_NOTAVAILABLE},
        {"pure device", D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, D3DMULTISAMPLE_NONE, 1,
         D3DERR_NOTAVAILABLE},
        {"multithreaded", D3DCREATE_SOFTWARE_VERTEXPROCESSING | 0x4, D3DMULTISAMPLE_NONE, 1, D3DERR_NOTAVAILABLE},
        {"multisampling", D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DMULTISAMPLE_NONMASKABLE, 1, D3DERR_NOTAVAILABLE},
        {"two back buffers", D3DCREATE_SOFTWARE_VERTEXPROCESSING, D3DMULTISAMPLE_NONE, 2, D3DERR_NOTAVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        D3DPRESENT_PARAMETERS p = Parameters(16, 8);
        p.MultiSampleType = c.multiSample;
        p.BackBufferCount = c.backBuffers;
        IDirect3DDevice9* made = nullptr;
        EXPECT_EQ(Make(c.flags, p, &made), c.expected);
        // The pointer must stay null on a refusal, or the Release below would be called on
        // something that was never made.
        EXPECT_EQ(made != nullptr, c.expected == D3D_OK);
        if (made) made->Release();
    }
}

TEST_F(SoftwareDeviceTest, AZeroSizeTakesTheWindowsClientSize) {
    // Each dimension is decided by itself. The zero width becomes the 200 that the recording
    // target answers, while the height stays 50 although the client area is 120 high.
    ASSERT_EQ(Make(D3DCREATE_SOFTWARE_VERTEXPROCESSING, Parameters(0, 50), &device), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    back->Release();
    EXPECT_EQ(desc.Width, 200u);
    EXPECT_EQ(desc.Height, 50u);
}

TEST_F(SoftwareDeviceTest, FormatQuestionsFollowTheSoftwareDevicesRules) {
    struct Case {
        const char* what;
        uint32_t usage;
        D3DRESOURCETYPE type;
        D3DFORMAT format;
        HRESULT expected;
    };
    // The answer depends on usage, resource type and format together. R5G6B5 is accepted for a
    // plain texture and for a render-target surface, but not for a render-target texture, and
    // vertex buffers are accepted only with the software processing usage. D3DOK_NOAUTOGEN is a
    // success code: the texture can be made, but its mipmaps will not be generated.
    const Case cases[] = {
        {"mipmap generation", D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3DOK_NOAUTOGEN},
        {"vertex texture", 0x100000, D3DRTYPE_TEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {"16-bit texture", 0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3D_OK},
        {"compressed texture", 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1, D3DERR_NOTAVAILABLE},
        {"16-bit render-target texture", D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5, D3DERR_NOTAVAILABLE},
        {"16-bit render-target surface", D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE, D3DFMT_R5G6B5, D3D_OK},
        {"depth surface", D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, D3DFMT_D24S8, D3D_OK},
        {"cube texture", 0, D3DRTYPE_CUBETEXTURE, D3DFMT_A8R8G8B8, D3DERR_NOTAVAILABLE},
        {"hardware vertex buffer", 0, D3DRTYPE_VERTEXBUFFER, D3DFMT_UNKNOWN, D3DERR_NOTAVAILABLE},
        {"software vertex buffer", D3DUSAGE_SOFTWAREPROCESSING, D3DRTYPE_VERTEXBUFFER, D3DFMT_UNKNOWN, D3D_OK},
        {"32-bit index buffer", D3DUSAGE_SOFTWAREPROCESSING, D3DRTYPE_INDEXBUFFER, D3DFORMAT(D3DFMT_INDEX32),
         D3DERR_NOTAVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_SW, D3DFMT_X8R8G8B8, c.usage, c.type, c.format), c.expected);
    }
}

TEST_F(SoftwareDeviceTest, CapabilitiesAreTheInnerAdaptersWithTheSoftwareLimits) {
    MakeDevice();
    D3DCAPS9 inner{}, fromObject{}, fromDevice{};
    ASSERT_EQ(standIn->GetDeviceCaps(0, D3DDEVTYPE_HAL, &inner), D3D_OK);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_SW, &fromObject), D3D_OK);
    ASSERT_EQ(device->GetDeviceCaps(&fromDevice), D3D_OK);
    // The whole structure is compared, so what the Direct3D object promises before a device exists
    // must match in every field what the device says later.
    EXPECT_EQ(std::memcmp(&fromObject, &fromDevice, sizeof fromObject), 0);
    EXPECT_EQ(fromDevice.DeviceType, D3DDEVTYPE_SW);
    EXPECT_EQ(fromDevice.MaxSimultaneousTextures, 2u);
    EXPECT_EQ(fromDevice.NumSimultaneousRTs, 1u);
    // Three blend stages but only two textures at a time, so a caller must not take the stage
    // count for the number of textures it may bind.
    EXPECT_EQ(fromDevice.MaxTextureBlendStages, 3u);
    EXPECT_EQ(fromDevice.MaxTextureWidth, 2048u);
    // Version 0 means no pixel shaders, so callers have to use the texture stages on this device.
    EXPECT_EQ(fromDevice.PixelShaderVersion, 0u);
    EXPECT_EQ(fromDevice.Caps2 & 0x40000000u, 0u);  // no mipmap generation
    EXPECT_EQ(fromDevice.Caps2 & 0x30000000u, 0x30000000u);
    // What the software device does not answer for stays the inner adapter's.
    EXPECT_EQ(fromDevice.VertexShaderVersion, inner.VertexShaderVersion);
    EXPECT_EQ(fromDevice.MaxVertexShaderConst, inner.MaxVertexShaderConst);
}

TEST_F(SoftwareDeviceTest, PresentWithoutArgumentsNeverTouchesTheInnerDevice) {
    MakeDevice(16, 8);
    // Only the change in this counter matters, so presents the inner device may have done while
    // being set up do not disturb the test.
    const uint32_t innerBefore = Inner()->GetPresentCount();
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(Inner()->GetPresentCount(), innerBefore);
    EXPECT_EQ(software->InnerPresentCount(), 0u);
    // The frame reached the target although the inner device was not asked to present, so the
    // software device handed it over directly, with its own width of 16.
    EXPECT_EQ(target.presents, 1);
    EXPECT_EQ(target.lastWidth, 16u);
    // A source rectangle goes through the inner device's back buffer.
    const RECT part{0, 0, 8, 8};
    ASSERT_EQ(device->Present(&part, nullptr, nullptr, nullptr), D3D_OK);
    // Both counters move by one: the inner device's own, and the one our device keeps of the
    // presents it passes on.
    EXPECT_EQ(Inner()->GetPresentCount(), innerBefore + 1);
    EXPECT_EQ(software->InnerPresentCount(), 1u);
}

TEST_F(SoftwareDeviceTest, TexturesBeyondTheKitsStagesFailValidation) {
    MakeDevice();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    uint32_t passes = 0;
    EXPECT_EQ(device->ValidateDevice(&passes), D3D_OK);
    // Stages above the device's eight are ignored.
    EXPECT_EQ(device->SetTexture(9, texture), D3D_OK);
    EXPECT_EQ(device->ValidateDevice(&passes), D3D_OK);
    // Binding succeeds even though the stage is too high to draw with, because stages 0 to 7 exist
    // as state. The problem is reported only by ValidateDevice, which looks at what is bound at
    // that moment.
    ASSERT_EQ(device->SetTexture(3, texture), D3D_OK);
    EXPECT_EQ(device->ValidateDevice(&passes), D3DERR_TOOMANYOPERATIONS);
    ASSERT_EQ(device->SetTexture(3, nullptr), D3D_OK);
    // Validation passes again once the stage is empty, so the earlier failure did not stick to the
    // device.
    EXPECT_EQ(device->ValidateDevice(&passes), D3D_OK);
    texture->Release();
}

TEST_F(SoftwareDeviceTest, TextureLevelsRunDownToOneByOne) {
    MakeDevice();
    struct Case {
        uint32_t width, height, levels;
        D3DFORMAT format;
        HRESULT expected;
        uint32_t made;
    };
    // Zero levels asks for the full chain. For 256x64 the width halves through 256, 128, 64, 32,
    // 16, 8, 4, 2 and 1, which is nine levels, with the height staying at 1 once it gets there.
    // Twelve levels exceed that and are refused. The 8x2 texture stops after the three requested,
    // at 2x1.
    const Case cases[] = {
        {256, 64, 0, D3DFMT_A8R8G8B8, D3D_OK, 9}, {1, 1, 0, D3DFMT_A8R8G8B8, D3D_OK, 1},
        {8, 2, 3, D3DFMT_R5G6B5, D3D_OK, 3},      {256, 64, 12, D3DFMT_A8R8G8B8, D3DERR_INVALIDCALL, 0},
        {4, 4, 1, D3DFMT_DXT1, D3DERR_NOTAVAILABLE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " levels " << c.levels);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(c.width, c.height, c.levels, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr),
                  c.expected);
        // A refused texture leaves the pointer null, so there are no levels to look at and nothing
        // to release.
        if (!texture) continue;
        EXPECT_EQ(texture->GetLevelCount(), c.made);
        D3DSURFACE_DESC last{};
        ASSERT_EQ(texture->GetLevelDesc(c.made - 1, &last), D3D_OK);
        if (c.levels == 0) {
            // Neither side can be below 1, so a sum of 2 means exactly 1x1. This holds only for a
            // full chain, hence the condition on the requested levels.
            EXPECT_EQ(last.Width + last.Height, 2u);
        }
        texture->Release();
    }
}

// The texel the kit reads at (0, 0) of stage 0's texture.
uint32_t KitTexel(const cSoftwareDevice9* device) {
    // Looks at the kit's own state, not at the device's copy, so it shows what has really been
    // uploaded. Without a texture or a first level it returns 0, which the test's opaque colours
    // cannot be confused with.
    auto* texture = KRD3DAsTexture(device->Kit()->State().textures[0]);
    if (!texture || !texture->Level(0, 0)) return 0;
    uint32_t texel;
    std::memcpy(&texel, texture->Level(0, 0)->Bits(), 4);
    return texel;
}

TEST_F(SoftwareDeviceTest, AReadOnlyLockLeavesTheKitsTexels) {
    MakeDevice();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // Writes the texel at (0, 0) through a lock with the given flags. The pitch of 4 is two texels
    // of two bytes, so the caller sees the R5G6B5 copy and not the kit's four-byte texels.
    auto write = [&](uint16_t texel, uint32_t flags) {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, flags), D3D_OK);
        EXPECT_EQ(locked.Pitch, 4);  // the 2-byte copy
        std::memcpy(locked.pBits, &texel, 2);
        texture->UnlockRect(0);
    };
    uint32_t passes;
    write(0xF800, 0);  // red
    // Locking alone does not reach the kit. The texture is bound so that the next validation
    // uploads its changed contents, and in that step 0xF800, all five red bits set, becomes
    // 0xFFFF0000 with full alpha.
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    ASSERT_EQ(device->ValidateDevice(&passes), D3D_OK);  // uploads
    EXPECT_EQ(KitTexel(software), 0xFFFF0000u);
    write(0x001F, D3DLOCK_READONLY);  // blue, but the texture stays clean
    ASSERT_EQ(device->ValidateDevice(&passes), D3D_OK);
    // The bytes were written, but a read-only lock does not mark the texture as changed, so
    // validation has nothing to upload and the kit still holds red.
    EXPECT_EQ(KitTexel(software), 0xFFFF0000u);
    // The same value through an ordinary lock is uploaded, which shows that the flag made the
    // difference and not the data.
    write(0x001F, 0);
    ASSERT_EQ(device->ValidateDevice(&passes), D3D_OK);
    EXPECT_EQ(KitTexel(software), 0xFF0000FFu);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(SoftwareDeviceTest, AnOpaqueRenderTargetTextureReadsAlpha255AfterUnlock) {
    MakeDevice();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Fills 4 by 2 texels of four bytes in one go, which relies on the rows following each other
    // without padding. The unused top byte gets 0x12 as well.
    std::memset(locked.pBits, 0x12, 4 * 2 * 4);
    ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (uint32_t i = 0; i < 8; ++i) {
        uint32_t texel;
        std::memcpy(&texel, static_cast<const uint8_t*>(locked.pBits) + i * 4, 4);
        // Only the top byte differs from what was written: 0x12121212 reads back as 0xFF121212.
        // Blending that reads the target's alpha would otherwise work with whatever the caller
        // left in that byte.
        EXPECT_EQ(texel, 0xFF121212u) << i;
    }
    texture->UnlockRect(0);
    texture->Release();
}

TEST_F(SoftwareDeviceTest, DeclarationsBecomeTheKitsInputProgram) {
    MakeDevice();
    struct Case {
        const char* what;
        std::vector<D3DVERTEXELEMENT9> elements;
        uint32_t stride;
        bool builds;
        std::vector<uint32_t> program;
    };
    // An entry holds a kind in its low bits and, where it varies, the number of floats from bit 8
    // up, so 3 << 8 is a three-float position. Colour index 0 is diffuse and index 1 specular. In
    // the second row the elements take 16 + 4 + 8 = 28 of the 32 stride bytes, and the remaining
    // four become a skip of one word. A float colour or blend indices have no translation.
    const Case cases[] = {
        {"position and colour",
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
          D3DDECL_END},
         16, true, {kKitSelectStream, kKitPosition | 3 << 8, kKitDiffuse, kKitProgramEnd}},
        {"padding after the colour",
         {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
          {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 1},
          {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
          D3DDECL_END},
         32, true,
         {kKitSelectStream, kKitPositionT | 4 << 8, kKitSpecular, kKitStage0Coords | 2 << 8, KitSkipWord(1),
          kKitProgramEnd}},
        {"a three-float colour",
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_COLOR, 0},
          D3DDECL_END},
         24, false, {}},
        {"blend indices",
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0},
          D3DDECL_END},
         16, false, {}},
    };
    IDirect3DVertexBuffer9* buffer = nullptr;
    // The buffer's contents are never filled in: the input program depends on the declaration and
    // the stride, and the buffer only has to be there to be bound.
    ASSERT_EQ(device->CreateVertexBuffer(256, 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(device->CreateVertexDeclaration(c.elements.data(), &declaration), D3D_OK);
        // Creating and setting the declaration succeed in every row, even for layouts the kit
        // cannot take. The refusal shows only when the input program is built.
        ASSERT_EQ(device->SetVertexDeclaration(declaration), D3D_OK);
        ASSERT_EQ(device->SetStreamSource(0, buffer, 0, c.stride), D3D_OK);
        EXPECT_EQ(software->BuildInputProgram(true), c.builds);
        if (c.builds) {
            EXPECT_EQ(software->InputProgram(), c.program);
        }
        // Unbound before the release, so the device does not go on using a declaration from the
        // previous row.
        device->SetVertexDeclaration(nullptr);
        declaration->Release();
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

TEST_F(SoftwareDeviceTest, AFlexibleFormatAndItsDeclarationAnswerEachOther) {
    MakeDevice();
    // A position, a diffuse colour and one set of texture coordinates, whose count is stored in
    // the bits from D3DFVF_TEXCOUNT_SHIFT up.
    const uint32_t fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | (1 << D3DFVF_TEXCOUNT_SHIFT);
    ASSERT_EQ(device->SetFVF(fvf), D3D_OK);
    IDirect3DVertexDeclaration9* made = nullptr;
    // The device answers with a declaration although only a flexible format was set. The getter
    // adds a reference, which is why the pointer is released at once.
    ASSERT_EQ(device->GetVertexDeclaration(&made), D3D_OK);
    ASSERT_NE(made, nullptr);
    made->Release();
    uint32_t answer = 0;
    ASSERT_EQ(device->GetFVF(&answer), D3D_OK);
    EXPECT_EQ(answer, fvf);
    struct Case {
        const char* what;
        std::vector<D3DVERTEXELEMENT9> elements;
        uint32_t fvf;
    };
    // A flexible format fixes the order of its fields, with the position first. The second layout
    // starts with the colour, so no format code can describe it and the answer is 0.
    const Case cases[] = {
        {"position and colour",
         {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
          D3DDECL_END},
         D3DFVF_XYZ | D3DFVF_DIFFUSE},
        {"colour before the position",
         {{0, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
          {0, 4, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
          D3DDECL_END},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(device->CreateVertexDeclaration(c.elements.data(), &declaration), D3D_OK);
        ASSERT_EQ(device->SetVertexDeclaration(declaration), D3D_OK);
        ASSERT_EQ(device->GetFVF(&answer), D3D_OK);
        // The variable still holds a nonzero format from the step before, so a 0 in the second row
        // must have been written by GetFVF.
        EXPECT_EQ(answer, c.fvf);
        device->SetVertexDeclaration(nullptr);
        declaration->Release();
    }
}

TEST_F(SoftwareDeviceTest, EndStateBlockPutsBackTheStateFromBeforeRecording) {
    MakeDevice(16, 8);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // Known values are set before recording starts, each different from the one recorded later, so
    // a value that is not put back shows up.
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE), D3D_OK);
    const D3DVIEWPORT9 whole{0, 0, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&whole), D3D_OK);

    // From here to EndStateBlock the calls describe the block. They cover a render state, a
    // texture stage state, a texture and the viewport, which the device may hold in separate
    // places and must each restore.
    ASSERT_EQ(device->BeginStateBlock(), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1), D3D_OK);
    ASSERT_EQ(device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1), D3D_OK);
    ASSERT_EQ(device->SetTexture(0, texture), D3D_OK);
    const D3DVIEWPORT9 corner{2, 2, 4, 4, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&corner), D3D_OK);
    IDirect3DStateBlock9* block = nullptr;
    ASSERT_EQ(device->EndStateBlock(&block), D3D_OK);
    ASSERT_NE(block, nullptr);

    // Checks the device's answers and also the kit's copy of the blend state. If only the device's
    // record were put back, its answers would look right while drawing still used the recorded
    // value.
    auto expectState = [&](uint32_t blend, uint32_t op, IDirect3DBaseTexture9* bound, uint32_t viewportX) {
        uint32_t value = 0;
        ASSERT_EQ(device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value), D3D_OK);
        EXPECT_EQ(value, blend);
        ASSERT_EQ(device->GetTextureStageState(0, D3DTSS_COLOROP, &value), D3D_OK);
        EXPECT_EQ(value, op);
        EXPECT_EQ(software->Kit()->State().renderStates[D3DRS_ALPHABLENDENABLE], blend);
        IDirect3DBaseTexture9* got = nullptr;
        ASSERT_EQ(device->GetTexture(0, &got), D3D_OK);
        EXPECT_EQ(got, bound);
        // GetTexture adds a reference when something is bound, and it has to be returned or the
        // texture would outlive the test.
        if (got) got->Release();
        D3DVIEWPORT9 viewport{};
        device->GetViewport(&viewport);
        EXPECT_EQ(viewport.X, viewportX);
    };
    {
        SCOPED_TRACE("after recording");
        expectState(0, D3DTOP_MODULATE, nullptr, 0);
    }
    ASSERT_EQ(block->Apply(), D3D_OK);
    {
        SCOPED_TRACE("after applying the block");
        // Applying the block brings in all four recorded values at once, including the viewport
        // that starts at x = 2.
        expectState(1, D3DTOP_SELECTARG1, texture, 2);
    }
    block->Release();
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(SoftwareDeviceTest, CopiesOutsideTheirSurfacesAreRefused) {
    MakeDevice();
    IDirect3DSurface9* from = nullptr;
    IDirect3DSurface9* to = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &from, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &to, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(from->LockRect(&locked, nullptr, 0), D3D_OK);
    // Each pixel gets its own index, row times 8 plus column, so a copied pixel tells where it
    // came from. Writing them as one array relies on a pitch of 32 bytes.
    for (uint32_t i = 0; i < 64; ++i) static_cast<uint32_t*>(locked.pBits)[i] = 0xFF000000u | i;
    from->UnlockRect();
    struct Case {
        const char* what;
        RECT source, dest;
        HRESULT expected;
    };
    // The source is 8x8 and the destination 4x4. In the refused rows one rectangle reaches past
    // its surface, to 10 of 8 or 5 of 4, starts below zero, or is empty. They are refused outright
    // instead of being clipped.
    const Case cases[] = {
        {"inside, moved", {4, 4, 6, 6}, {0, 0, 2, 2}, D3D_OK},
        {"source past the right edge", {6, 0, 10, 2}, {0, 0, 4, 2}, D3DERR_INVALIDCALL},
        {"destination past the bottom", {0, 0, 2, 2}, {0, 3, 2, 5}, D3DERR_INVALIDCALL},
        {"negative source", {-2, 0, 2, 2}, {0, 0, 4, 2}, D3DERR_INVALIDCALL},
        {"empty destination", {0, 0, 2, 2}, {2, 2, 2, 2}, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(device->StretchRect(from, &c.source, to, &c.dest, D3DTEXF_NONE), c.expected);
    }
    // The copy at another place took the pixels unscaled.
    ASSERT_EQ(to->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* pixels = static_cast<const uint32_t*>(locked.pBits);
    // The source corner (4, 4) has index 4 * 8 + 4 = 36, its right neighbour 37, and the pixel
    // below it 5 * 8 + 4 = 44. That last one is at index 4 here because the destination is 4 wide.
    // The refused copies ran afterwards, so these values also show that they wrote nothing.
    EXPECT_EQ(pixels[0], 0xFF000000u | 36);
    EXPECT_EQ(pixels[1], 0xFF000000u | 37);
    EXPECT_EQ(pixels[4], 0xFF000000u | 44);
    to->UnlockRect();
    const POINT past{3, 3};
    const RECT two{0, 0, 2, 2};
    // A block of 2x2 placed at (3, 3) would end at (5, 5), outside the 4x4 destination.
    EXPECT_EQ(device->UpdateSurface(from, &two, to, &past), D3DERR_INVALIDCALL);
    from->Release();
    to->Release();
}

TEST_F(SoftwareDeviceTest, AClearRectangleOutsideTheViewportClearsNothing) {
    MakeDevice(16, 8);
    // The whole target is cleared before the viewport is narrowed, because Clear is limited to the
    // viewport and would otherwise miss the right half.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    const D3DVIEWPORT9 left{0, 0, 8, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&left), D3D_OK);
    const RECT outside{10, 0, 16, 8};
    // The rectangle starts at x = 10 and the viewport ends at x = 8, so nothing is left after
    // clipping. That counts as success, not as an error, and must not turn into a clear of the
    // whole viewport.
    EXPECT_EQ(device->Clear(1, &outside, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (uint32_t i = 0; i < 16 * 8; ++i) ASSERT_EQ(static_cast<const uint32_t*>(locked.pBits)[i], 0xFF102030u) << i;
    back->UnlockRect();
    back->Release();
}

TEST_F(SoftwareDeviceTest, AClearRectangleInsideTheViewportClearsExactlyItsPixels) {
    MakeDevice(16, 8);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0), D3D_OK);
    const RECT inside{3, 2, 9, 6};
    ASSERT_EQ(device->Clear(1, &inside, D3DCLEAR_TARGET, 0xFFA0B0C0, 1.0f, 0), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // The right and bottom edges are exclusive, so the rectangle covers x from 3 to 8 and
            // y from 2 to 5, which is 24 pixels.
            const bool in = x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
            uint32_t pixel;
            std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
            ASSERT_EQ(pixel, in ? 0xFFA0B0C0u : 0xFF102030u) << x << ", " << y;
        }
    back->UnlockRect();
    back->Release();
}

TEST_F(SoftwareDeviceTest, MakingTheSoftwareDirect3DLeavesTheFloatModeAlone) {
    // The SSE control register holds the rounding mode, the exception masks and the flags of
    // exceptions that have occurred. Comparing all of it means that creation may neither change
    // the mode nor leave a new flag behind.
    const uint32_t before = _mm_getcsr();
    IDirect3D9* another = CreateSoftwareDirect3D(D3D_SDK_VERSION, standIn);
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(_mm_getcsr(), before);
    another->Release();
}

// The back buffer's colour bits, row after row.
std::vector<uint32_t> ReadBackBufferColours(IDirect3DDevice9* device) {
    std::vector<uint32_t> pixels = ReadBackBufferPixels(device);
    // The top byte of the back buffer's pixels is not a colour, so two devices may differ there
    // without the picture being different.
    for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
}

// A pre-transformed textured and blended strip, drawn through any device, read back.
std::vector<uint32_t> DrawPreTransformedScene(IDirect3DDevice9* device) {
    struct Vertex {
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    };
    // The corners lie off the pixel grid and differ in colour and alpha, so the comparison covers
    // edge rules, interpolation, filtering and blending together. The first two and the last two
    // corners form the strip's ends, and rhw is 1 throughout, so there is no perspective.
    const Vertex quad[] = {{1.5f, 1.0f, 0.5f, 1.0f, 0xFFFF0000u, 0.0f, 0.0f},
                           {14.0f, 2.0f, 0.5f, 1.0f, 0x8000FF00u, 1.0f, 0.0f},
                           {2.0f, 7.0f, 0.5f, 1.0f, 0xFF0000FFu, 0.0f, 1.0f},
                           {13.0f, 6.5f, 0.5f, 1.0f, 0x40FFFFFFu, 1.0f, 1.0f}};
    // The offsets 0, 16 and 20 follow the struct above: four floats, a four-byte colour and two
    // floats, 28 bytes in all. Change both together.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                          {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                          D3DDECL_END};
    // Stays empty when a step fails, which the calling test notices by the number of pixels.
    std::vector<uint32_t> out;
    IDirect3DVertexBuffer9* buffer = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DTexture9* texture = nullptr;
    void* data = nullptr;
    if (KRD3DFailed(device->CreateVertexBuffer(sizeof quad, D3DUSAGE_SOFTWAREPROCESSING, 0, D3DPOOL_SYSTEMMEM, &buffer,
                                               nullptr)) ||
        KRD3DFailed(buffer->Lock(0, 0, &data, 0)))
        return out;
    std::memcpy(data, quad, sizeof quad);
    buffer->Unlock();
    device->CreateVertexDeclaration(elements, &declaration);
    device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    const uint32_t texels[4] = {0xFFFFFFFFu, 0xFF808080u, 0xC0FF8040u, 0xFF20C0E0u};
    // Each row is placed by the pitch the lock returned, since rows may lie further apart than the
    // eight bytes of two texels.
    for (int row = 0; row < 2; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch, texels + row * 2, 8);
    texture->UnlockRect(0);

    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060u, 1.0f, 0);
    device->SetRenderState(D3DRS_ZENABLE, 0);
    device->SetRenderState(D3DRS_CULLMODE, 1);
    // The source is weighted by its alpha and the target by the rest. Half-transparent corners
    // therefore mix with the clear colour, and an error in either factor changes the picture.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetTexture(0, texture);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, buffer, 0, sizeof(Vertex));
    device->BeginScene();
    if (KRD3DSucceeded(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2))) {
        device->EndScene();
        out = ReadBackBufferColours(device);
    }
    // Everything is unbound before the releases below, so the device no longer refers to these
    // objects when they go.
    device->SetTexture(0, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetVertexDeclaration(nullptr);
    texture->Release();
    declaration->Release();
    buffer->Release();
    return out;
}

TEST_F(SoftwareDeviceTest, APreTransformedSceneEqualsTheStandInDevices) {
    std::vector<uint32_t> expected, drawn;
    // A failed ASSERT inside a helper ends only the helper. This wrapper also stops the test, so
    // the vectors are not compared after a failed setup.
    ASSERT_NO_FATAL_FAILURE(DrawOnBoth(DrawPreTransformedScene, expected, drawn));
    // Checked before the comparison, because two scenes that both failed would give two empty
    // vectors, and those are equal.
    ASSERT_EQ(expected.size(), 16u * 8u);
    EXPECT_EQ(drawn, expected);
    // The scene is not just the clear colour.
    EXPECT_NE(std::count(expected.begin(), expected.end(), 0x204060u), std::ptrdiff_t(expected.size()));
}

// Blended draws in turn: untransformed vertices (clip space under identity transforms),
// a pre-transformed rectangle with another layout, then the first buffer rewritten in
// place and drawn again; the back buffer after each draw, one after the other.
std::vector<uint32_t> DrawScenesInTurn(IDirect3DDevice9* device) {
    // A vertex of this kind takes 16 bytes and one of the Screen kind 20, so each change of layout
    // in the sequence also changes the stride.
    struct Clip {
        float x, y, z;
        uint32_t colour;
    };
    struct Screen {
        float x, y, z, rhw;
        uint32_t colour;
    };
    const Clip first[] = {{-0.9f, 0.8f, 0.5f, 0x80FF0000u},
                          {0.7f, 0.9f, 0.5f, 0xFF00FF00u},
                          {-0.8f, -0.7f, 0.5f, 0xC00000FFu},
                          {0.9f, -0.9f, 0.5f, 0x40FFFFFFu}};
    // These corners and colours differ from the first set while the size is the same, so they fit
    // the same buffer and draw a visibly different strip.
    const Clip second[] = {{-0.5f, 0.2f, 0.5f, 0xFFFFFF00u},
                           {0.9f, 0.6f, 0.5f, 0x8000FFFFu},
                           {-0.95f, -0.4f, 0.5f, 0xFFFF00FFu},
                           {0.3f, -0.95f, 0.5f, 0x60808080u}};
    const Screen rectangle[] = {{3.0f, 1.0f, 0.5f, 1.0f, 0xA0102030u},
                                {12.0f, 1.0f, 0.5f, 1.0f, 0xA0102030u},
                                {3.0f, 6.0f, 0.5f, 1.0f, 0xA0102030u},
                                {12.0f, 6.0f, 0.5f, 1.0f, 0xA0102030u}};
    const D3DVERTEXELEMENT9 clipElements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                              {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                              D3DDECL_END};
    const D3DVERTEXELEMENT9 screenElements[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
                                                {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                                D3DDECL_END};
    std::vector<uint32_t> out;
    IDirect3DVertexBuffer9* clipBuffer = nullptr;
    IDirect3DVertexBuffer9* screenBuffer = nullptr;
    IDirect3DVertexDeclaration9* clipDeclaration = nullptr;
    IDirect3DVertexDeclaration9* screenDeclaration = nullptr;
    // Locks the whole buffer, as an offset and size of 0 ask for, and reports failure so that the
    // caller can stop. With flags 0 the existing memory is rewritten, not discarded.
    auto fill = [](IDirect3DVertexBuffer9* buffer, const void* bytes, uint32_t size) {
        void* data = nullptr;
        if (KRD3DFailed(buffer->Lock(0, 0, &data, 0))) return false;
        std::memcpy(data, bytes, size);
        return KRD3DSucceeded(buffer->Unlock());
    };
    // The chain stops at the first failure. Objects that were not reached keep null pointers,
    // which the releases at the end test for, and the result stays empty.
    if (KRD3DSucceeded(device->CreateVertexBuffer(sizeof first, D3DUSAGE_SOFTWAREPROCESSING, 0, D3DPOOL_SYSTEMMEM,
                                                  &clipBuffer, nullptr)) &&
        KRD3DSucceeded(device->CreateVertexBuffer(sizeof rectangle, D3DUSAGE_SOFTWAREPROCESSING, 0,
                                                  D3DPOOL_SYSTEMMEM, &screenBuffer, nullptr)) &&
        KRD3DSucceeded(device->CreateVertexDeclaration(clipElements, &clipDeclaration)) &&
        KRD3DSucceeded(device->CreateVertexDeclaration(screenElements, &screenDeclaration)) &&
        fill(clipBuffer, first, sizeof first) && fill(screenBuffer, rectangle, sizeof rectangle)) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF204060u, 1.0f, 0);
        device->SetRenderState(D3DRS_ZENABLE, 0);
        device->SetRenderState(D3DRS_CULLMODE, 1);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        device->BeginScene();
        // Draws one strip of two triangles and appends the picture so far, 128 pixels on a 16 by 8
        // device. The declaration and stream are set anew each time because the draws alternate
        // between two layouts.
        auto draw = [&](IDirect3DVertexDeclaration9* declaration, IDirect3DVertexBuffer9* buffer, uint32_t stride) {
            device->SetVertexDeclaration(declaration);
            device->SetStreamSource(0, buffer, 0, stride);
            if (KRD3DFailed(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2))) return false;
            const std::vector<uint32_t> pixels = ReadBackBufferColours(device);
            out.insert(out.end(), pixels.begin(), pixels.end());
            return true;
        };
        // The order matters: the first buffer is drawn, another layout follows, and only then is
        // the first buffer overwritten and drawn again. A device that kept the old vertices or the
        // other layout's setup would go wrong in the third picture.
        if (draw(clipDeclaration, clipBuffer, sizeof(Clip)) && draw(screenDeclaration, screenBuffer, sizeof(Screen)) &&
            fill(clipBuffer, second, sizeof second))
            draw(clipDeclaration, clipBuffer, sizeof(Clip));
        device->EndScene();
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetVertexDeclaration(nullptr);
    // The two buffers are cast to a common base so that one loop can release both. By now they are
    // no longer bound to the device.
    for (IDirect3DResource9* r : {static_cast<IDirect3DResource9*>(clipBuffer), static_cast<IDirect3DResource9*>(screenBuffer)})
        if (r) r->Release();
    if (clipDeclaration) clipDeclaration->Release();
    if (screenDeclaration) screenDeclaration->Release();
    return out;
}

TEST_F(SoftwareDeviceTest, DrawsInTurnEqualTheStandInDevicesAfterEachDraw) {
    std::vector<uint32_t> expected, drawn;
    ASSERT_NO_FATAL_FAILURE(DrawOnBoth(DrawScenesInTurn, expected, drawn));
    // Three pictures of 128 pixels. If a draw fails, the scene ends early and fewer pixels arrive,
    // which is caught here before the contents are compared.
    ASSERT_EQ(expected.size(), 3u * 16u * 8u);
    EXPECT_EQ(drawn, expected);
    // Each draw changed the picture.
    for (size_t k = 1; k < 3; ++k)
        EXPECT_FALSE(std::equal(expected.begin() + (k - 1) * 128, expected.begin() + k * 128, expected.begin() + k * 128))
            << "draw " << k;
}

}  // namespace
}  // namespace nKRGraphic4

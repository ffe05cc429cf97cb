/*
 * Tests how a graphics device's capabilities are gathered, trimmed and turned into flags, limits
 * and answers about formats, modes, multisampling and stretch copies. A capabilities object asks
 * its host for Direct3D, and the fake host hands out a scripted one. Tests change the script or
 * the options, then call Initialize again where the value is read only at that point. Without a
 * device the capabilities come from the Direct3D object; with one they come from the device, for
 * the vertex processing modes it was created with. The last test asks the software adapter instead
 * of a script.
 */
#include "graphics/resources/KRGraphic4ClipStretchRects.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/device/KRGraphic4System.h"
#include "platform/d3d9/SoftwareDevice9.h"
#include "platform/d3d9/SoftwareDirect3D9.h"

#include "framework/com/KRAutoRef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

namespace {

using namespace nKRGraphic4;

// A Direct3D object whose answers each test scripts: capabilities, modes, identifier,
// and per-format results of the format checks (D3D_OK unless scripted otherwise).
class FakeDirect3D final : public IDirect3D9 {
public:
    HRESULT QueryInterface(const GUID&, void**) override { return E_NOINTERFACE; }
    // The counts are constant because this object is a plain member of its host and is not freed
    // through Release.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    uint32_t GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(uint32_t, uint32_t, D3DADAPTER_IDENTIFIER9* out) override {
        *out = identifier;
        return D3D_OK;
    }
    uint32_t GetAdapterModeCount(uint32_t, D3DFORMAT format) override {
        uint32_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const D3DDISPLAYMODE& m : modes) n += m.Format == format;
        return n;
    }
    HRESULT EnumAdapterModes(uint32_t, D3DFORMAT format, uint32_t index, D3DDISPLAYMODE* out) override {
        // The index counts only modes of the wanted format, because the format is tested before
        // the decrement. For X8R8G8B8 and index 1, the first mode brings the index to 0 and the
        // second, 800 x 600 at 75 Hz, is returned.
        for (const D3DDISPLAYMODE& m : modes)
            if (m.Format == format && index-- == 0) {
                *out = m;
                return D3D_OK;
            }
        // Reached when the index is at or past the number of modes in that format.
        return D3DERR_INVALIDCALL;
    }
    HRESULT GetAdapterDisplayMode(uint32_t, D3DDISPLAYMODE* out) override {
        *out = desktop;
        return D3D_OK;
    }
    HRESULT CheckDeviceType(uint32_t, D3DDEVTYPE, D3DFORMAT adapter, D3DFORMAT, int32_t) override {
        // Only the adapter format decides; the device type and the back buffer format play no
        // part.
        return refusedDisplayFormats.count(adapter) ? D3DERR_NOTAVAILABLE : D3D_OK;
    }
    HRESULT CheckDeviceFormat(uint32_t, D3DDEVTYPE, D3DFORMAT, uint32_t, D3DRESOURCETYPE, D3DFORMAT format) override {
        auto it = formatResults.find(format);
        // A test lists only the formats it wants refused or failing.
        return it == formatResults.end() ? D3D_OK : it->second;
    }
    // Reports three quality levels for any type asked about. Qualities count from 0, so the
    // highest usable one is 2.
    HRESULT CheckDeviceMultiSampleType(uint32_t, D3DDEVTYPE, D3DFORMAT, int32_t, D3DMULTISAMPLE_TYPE,
                                       uint32_t* levels) override {
        *levels = 3;
        return D3D_OK;
    }
    HRESULT CheckDepthStencilMatch(uint32_t, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT CheckDeviceFormatConversion(uint32_t, D3DDEVTYPE, D3DFORMAT, D3DFORMAT) override { return D3D_OK; }
    HRESULT GetDeviceCaps(uint32_t, D3DDEVTYPE type, D3DCAPS9* out) override {
        *out = caps;
        // The same scripted set serves all device types, so the type asked for is written over the
        // stored one.
        out->DeviceType = type;
        return D3D_OK;
    }
    void* GetAdapterMonitor(uint32_t) override { return nullptr; }
    HRESULT CreateDevice(uint32_t, D3DDEVTYPE, void*, uint32_t, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**) override {
        return D3DERR_NOTAVAILABLE;
    }

    D3DCAPS9 caps = cKRSoftwareDirect3D9::MakeCaps();
    D3DADAPTER_IDENTIFIER9 identifier{};
    D3DDISPLAYMODE desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
    // The order matters to the mode listing test: the largest mode comes first and 75 Hz comes
    // before 60 Hz, so a sorted result cannot come from copying this list.
    std::vector<D3DDISPLAYMODE> modes{{1024, 768, 60, D3DFMT_X8R8G8B8}, {800, 600, 75, D3DFMT_X8R8G8B8},
                                      {800, 600, 60, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_R5G6B5}};
    std::set<D3DFORMAT> refusedDisplayFormats;
    std::map<D3DFORMAT, HRESULT> formatResults;
};

// A Direct3D device created with the scripted behaviour flags; its capabilities are
// the scripted ones in both processing modes. The software device answers the rest.
class FakeDevice final : public cKRSoftwareDirect3DDevice9 {
public:
    FakeDevice() : cKRSoftwareDirect3DDevice9(nullptr, {}, cKRSoftwareDirect3D9::MakeCaps(), {}) {}
    // Public, so that a test can keep the device on the stack.
    ~FakeDevice() override = default;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* out) override {
        *out = {0, D3DDEVTYPE_HAL, nullptr, behavior};
        return D3D_OK;
    }
    // This switch selects which of the two sets GetDeviceCaps returns. Code that wants both has to
    // flip it and then put it back.
    HRESULT SetSoftwareVertexProcessing(int32_t on) override {
        software = on;
        return D3D_OK;
    }
    int32_t GetSoftwareVertexProcessing() override { return software; }
    HRESULT GetDeviceCaps(D3DCAPS9* out) override {
        *out = software ? softwareCaps : caps;
        return D3D_OK;
    }
    HRESULT GetDisplayMode(uint32_t, D3DDISPLAYMODE* out) override {
        *out = {1024, 768, 60, D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    // Tells which processing modes the device was created for, and so which capability sets are
    // worth fetching.
    uint32_t behavior = D3DCREATE_HARDWARE_VERTEXPROCESSING;
    int32_t software = 0;
    D3DCAPS9 caps{};
    D3DCAPS9 softwareCaps{};
};

class FakeHost final : public cIDeviceCapsHost {
public:
    IDirect3D9* GetDirect3D(int32_t type) override { return HasDirect3D(type) ? &d3d : nullptr; }
    // Types 1, 2 and 3 are the hardware, reference and software device types. Only the reference
    // type can be made absent.
    bool HasDirect3D(int32_t type) override { return type >= 1 && type <= 3 && !(type == 2 && !hasReference); }
    cIDevice* GetOwnerDevice() override { return nullptr; }
    void GetDisplaySettings(sDisplaySettings* out) override { *out = settings; }
    float GetMonitorAspect() override { return monitorAspect; }

    FakeDirect3D d3d;
    bool hasReference = true;
    sDisplaySettings settings;
    float monitorAspect = 0.0f;
};

// A set that passes the checks for hardware vertex processing. The stream stride belongs to those
// checks as much as the transform bit does: a test below lowers it to 128 and loses hardware
// processing.
D3DCAPS9 HardwareCaps() {
    D3DCAPS9 caps = cKRSoftwareDirect3D9::MakeCaps();
    caps.DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.VertexShaderVersion = KRD3DVertexShaderVersion(2, 0);
    caps.PixelShaderVersion = KRD3DPixelShaderVersion(2, 0);
    caps.MaxStreamStride = 255;
    caps.MaxVertexIndex = 0xFFFFF;
    return caps;
}

class DeviceCapsTest : public ::testing::Test {
protected:
    cDeviceCaps* Make() {
        // The plain pointer reaches members outside the interface, while ref owns the object and
        // releases it at the end of the test.
        caps = new cDeviceCaps(0, &host);
        ref = caps;
        return caps;
    }
    cIPixelFormat* Format(uint32_t code) { return GetPixelFormatRegistry()->GetPixelFormat(code); }

    // Declared before ref and so destroyed after it: the capabilities object works through this
    // host for as long as it lives.
    FakeHost host;
    cDeviceCaps* caps = nullptr;
    cKRAutoRef<cIDeviceCaps> ref;
};

TEST(CleanCaps, DropsClampsAndClears) {
    D3DCAPS9 caps{};
    caps.VertexShaderVersion = KRD3DVertexShaderVersion(1, 1);
    caps.MaxVertexShaderConst = 96;
    caps.NumSimultaneousRTs = 8;
    caps.MaxTextureBlendStages = 12;
    caps.MaxSimultaneousTextures = 20;
    caps.MaxStreams = 32;
    caps.MaxActiveLights = 0xFFFFFFFF;
    caps.TextureCaps = D3DPTEXTURECAPS_NONPOW2CONDITIONAL | D3DPTEXTURECAPS_PROJECTED;

    D3DCAPS9 software = caps;
    // The conditional bit qualifies the power-of-two bit. Alone it says nothing, so it is removed
    // even with both switches off, while shader version 1.1 and projection stay.
    CleanCaps(software, false, false);
    EXPECT_EQ(software.VertexShaderVersion, KRD3DVertexShaderVersion(1, 1));
    EXPECT_EQ(software.MaxVertexShaderConst, 96u);
    EXPECT_EQ(software.TextureCaps, D3DPTEXTURECAPS_PROJECTED);

    // The first switch drops vertex shader version 1.1 together with its 96 constants, and the
    // second clears the projection bit. Counts above the layer's own limits are cut down, for
    // example 8 render targets to 4 and 12 blend stages to 8.
    CleanCaps(caps, true, true);
    EXPECT_EQ(caps.VertexShaderVersion, 0u);
    EXPECT_EQ(caps.MaxVertexShaderConst, 0u);
    EXPECT_EQ(caps.NumSimultaneousRTs, 4u);
    EXPECT_EQ(caps.MaxTextureBlendStages, 8u);
    EXPECT_EQ(caps.MaxSimultaneousTextures, 16u);
    EXPECT_EQ(caps.MaxStreams, 16u);
    EXPECT_EQ(caps.MaxActiveLights, 16u);
    EXPECT_EQ(caps.TextureCaps, 0u);

    D3DCAPS9 pow2{};
    pow2.TextureCaps = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    // With the power-of-two bit present, the conditional bit keeps its meaning and both survive.
    CleanCaps(pow2, true, false);
    EXPECT_EQ(pow2.TextureCaps, D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
}

TEST(DisplayMemoryText, RoundsToMultiplesOfEightMegabytes) {
    // Values go to the nearest multiple of 8, with halves rounded up: 124 is 15.5 eights and
    // becomes 128, 123 is 15.375 eights and becomes 120. Text without a number and negative values
    // give 0, and a huge number is capped.
    const struct {
        const char* text;
        uint64_t megabytes;
    } cases[] = {{"128.0 MB", 128}, {"124 MB", 128}, {"123", 120}, {"12", 16}, {"3", 0},
                 {"7.9", 8},        {"", 0},         {"n/a", 0},   {"-64", 0}, {"1e300", 1000000000}};
    for (const auto& c : cases)
        EXPECT_EQ(VideoMemoryFromDisplayMemoryText(c.text), c.megabytes << 20) << c.text;
    // Null counts as no text and gives 0.
    EXPECT_EQ(VideoMemoryFromDisplayMemoryText(nullptr), 0u);
}

TEST_F(DeviceCapsTest, ModeFlagsAndOptionsChooseTheDeviceTypeAndItsMemory) {
    Make();
    // 0x18 holds both the reference bit 0x08 and the software bit 0x10, and the reference bit
    // wins.
    EXPECT_EQ(caps->Initialize(nullptr, 0x18), D3DDEVTYPE_REF);
    EXPECT_EQ(caps->GetLimit(kLimitVideoMemory), 0x10000000u);
    EXPECT_EQ(caps->Initialize(nullptr, 0x10), D3DDEVTYPE_SW);
    // 0x2000000 is 32 MB, the software type's size when no option is set.
    EXPECT_EQ(caps->GetLimit(kLimitVideoMemory), 0x2000000u);
    caps->GetOptions()->SetUint("softwareDeviceLocalVideoMemorySize", 0x4000000);
    // Options are read by Initialize, so a changed option has no effect until it runs again.
    caps->Initialize(nullptr, 0x10);
    EXPECT_EQ(caps->GetLimit(kLimitVideoMemory), 0x4000000u);
    EXPECT_EQ(caps->Initialize(nullptr, 0), D3DDEVTYPE_HAL);
    // Nothing here tells how much memory the hardware type has, so the limit is 0 until the option
    // below supplies 128 MB.
    EXPECT_EQ(caps->GetLimit(kLimitVideoMemory), 0u);
    caps->GetOptions()->SetUint("deviceLocalVideoMemorySizeDefault", 0x8000000);
    caps->Initialize(nullptr, 0);
    EXPECT_EQ(caps->GetLimit(kLimitVideoMemory), 0x8000000u);
    caps->GetOptions()->SetBool("forceSoftwareDevice", true);
    EXPECT_EQ(caps->Initialize(nullptr, 0), D3DDEVTYPE_SW);
    host.hasReference = false;
    // Without a reference device the request falls back to hardware. The option forcing software
    // is still set at this point, so bit 0x08 is looked at before it.
    EXPECT_EQ(caps->Initialize(nullptr, 0x8), D3DDEVTYPE_HAL);
}

TEST_F(DeviceCapsTest, WithoutHardwareTransformOnlySoftwareProcessingIsUsable) {
    Make()->Initialize(nullptr, 0);
    EXPECT_FALSE(caps->GetFlag(kFlagHWFixedFunction));
    EXPECT_FALSE(caps->GetFlag(kFlagHWVertexShaders));
    EXPECT_TRUE(caps->GetFlag(kFlagSWFixedFunction));
    EXPECT_TRUE(caps->GetFlag(kFlagSWVertexShaders));
    EXPECT_TRUE(caps->GetFlag(kFlagSoftwareVertexProcessing));
    EXPECT_FALSE(caps->GetFlag(kFlagUByte4));
    EXPECT_TRUE(caps->GetFlag(kFlagNonPow2Textures));
    // Entry i is the expected value of limit number i, so a limit inserted in the middle shifts
    // all entries after it. The message printed on a mismatch gives the number.
    const uint32_t expected[kCapsLimitCount] = {0, 1, 2, 2, 0, 0,    3, 0, 0, 0, 0, 16,  0,   0xFFFFFFFF,
                                                0, 256, 0, 1024, 0, 256, 0, 256, 0, 0, 0, 0, 16};
    for (int32_t i = 0; i < kCapsLimitCount; ++i) EXPECT_EQ(caps->GetLimit(i), expected[i]) << "limit " << i;
    // No device was passed, so neither set is stored, although the flags and limits above are
    // already filled in.
    EXPECT_EQ(caps->GetCaps(true), nullptr);
    EXPECT_EQ(caps->GetCaps(false), nullptr);
}

TEST_F(DeviceCapsTest, HardwareProcessingIsUsedOnlyWhenTheLayerCanFeedIt) {
    host.d3d.caps = HardwareCaps();
    Make()->Initialize(nullptr, 0);
    EXPECT_FALSE(caps->IsSoftwareVertexProcessingForced());
    EXPECT_TRUE(caps->GetFlag(kFlagHWFixedFunction));
    EXPECT_TRUE(caps->GetFlag(kFlagHWVertexShaders));
    EXPECT_EQ(caps->GetLimit(kLimitHWVertexShaderMajor), 2u);
    EXPECT_EQ(caps->GetLimit(kLimitHWVertexShaderIntConstants), 16u);
    EXPECT_EQ(caps->GetLimit(kLimitPixelShaderFloatConstants), 32u);
    // For version 2.0 the vertex shader gets 16 integer constants and the pixel shader none, so
    // the two limits cannot share one rule.
    EXPECT_EQ(caps->GetLimit(kLimitPixelShaderIntConstants), 0u);
    EXPECT_EQ(caps->GetLimit(kLimitHWActiveLights), 8u);

    // Only the stride changes, from 255 to 128. The shader version and the transform bit are still
    // good, yet both hardware paths close and software processing is forced.
    host.d3d.caps.MaxStreamStride = 128;
    caps->Initialize(nullptr, 0);
    EXPECT_TRUE(caps->IsSoftwareVertexProcessingForced());
    EXPECT_FALSE(caps->GetFlag(kFlagHWFixedFunction));
    EXPECT_FALSE(caps->GetFlag(kFlagHWVertexShaders));

    host.d3d.caps = HardwareCaps();
    // This option closes the fixed-function path alone; hardware vertex shaders stay usable.
    caps->GetOptions()->SetBool("fixedFunctionHWVertexProcessingOK", false);
    caps->Initialize(nullptr, 0);
    EXPECT_FALSE(caps->GetFlag(kFlagHWFixedFunction));
    EXPECT_TRUE(caps->GetFlag(kFlagHWVertexShaders));
}

TEST_F(DeviceCapsTest, ADeviceDecidesWhichCapabilitySetsAreFetched) {
    Make()->Initialize(nullptr, 0);
    FakeDevice device;
    device.caps = HardwareCaps();
    // Version 1.1 is below what the layer keeps for hardware, so it shows whether a set was
    // trimmed as hardware or as software.
    device.caps.VertexShaderVersion = KRD3DVertexShaderVersion(1, 1);
    device.caps.PixelShaderVersion = 0;
    device.caps.NumSimultaneousRTs = 8;
    caps->Initialize(&device, 0);
    ASSERT_NE(caps->GetCaps(true), nullptr);
    // The stored set is the trimmed one: version 1.1 became 0 and the 8 render targets became 4.
    EXPECT_EQ(caps->GetCaps(true)->VertexShaderVersion, 0u);
    EXPECT_EQ(caps->GetCaps(true)->NumSimultaneousRTs, 4u);
    // The device was created for hardware processing only, so there is no software set to fetch.
    EXPECT_EQ(caps->GetCaps(false), nullptr);
    EXPECT_EQ(caps->GetCurrentCaps(), caps->GetCaps(true));
    EXPECT_TRUE(caps->GetFlag(kFlagHWFixedFunction));
    // Fixed function and shaders are judged apart: dropping the shader version leaves the flag
    // above true.
    EXPECT_FALSE(caps->GetFlag(kFlagHWVertexShaders));
    EXPECT_FALSE(caps->GetFlag(kFlagSWFixedFunction));

    // A mixed device can run in both modes, so both sets are fetched.
    device.behavior = D3DCREATE_MIXED_VERTEXPROCESSING;
    device.softwareCaps = device.caps;
    caps->Initialize(&device, 0);
    ASSERT_NE(caps->GetCaps(false), nullptr);
    // The same version 1.1 survives in the software set, where vertex shaders run on the
    // processor.
    EXPECT_EQ(caps->GetCaps(false)->VertexShaderVersion, KRD3DVertexShaderVersion(1, 1));
    // Fetching both sets means flipping the device's mode, which must be back at hardware
    // afterwards.
    EXPECT_EQ(device.software, 0);
    EXPECT_TRUE(caps->GetFlag(kFlagSWVertexShaders));

    device.behavior = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    // The hardware set fetched on the previous call must be dropped here, or stale hardware
    // capabilities would still be in use.
    caps->Initialize(&device, 0);
    EXPECT_EQ(caps->GetCaps(true), nullptr);
    EXPECT_EQ(caps->GetCurrentCaps(), caps->GetCaps(false));
    EXPECT_FALSE(caps->GetFlag(kFlagHWFixedFunction));
    EXPECT_TRUE(caps->GetFlag(kFlagSWFixedFunction));
}

TEST_F(DeviceCapsTest, ListsAcceptedModesInOrderWithTheirAspect) {
    // Refusing this format as a display format removes the 640 x 480 mode, which leaves three of
    // the four.
    host.d3d.refusedDisplayFormats = {D3DFMT_R5G6B5};
    host.monitorAspect = 4.0f / 3.0f;
    Make()->Initialize(nullptr, 0);
    std::vector<sDisplayMode> modes = caps->EnumDisplayModes(nullptr);
    ASSERT_EQ(modes.size(), 3u);
    // Sorted by size and then by refresh rate: 800 x 600 at 60, the same at 75, then 1024 x 768.
    EXPECT_EQ(modes[0].width, 800u);
    EXPECT_EQ(modes[0].refreshRate, 60u);
    EXPECT_EQ(modes[1].refreshRate, 75u);
    EXPECT_EQ(modes[2].width, 1024u);
    // Pixel aspect is the monitor's aspect divided by the mode's: 4/3 over 1024/768 is 1.
    EXPECT_FLOAT_EQ(modes[2].pixelAspectRatio, 1.0f);
    EXPECT_EQ(caps->EnumDisplayFormats(), std::vector<cIPixelFormat*>{Format(D3DFMT_X8R8G8B8)});
    // Naming a refused format gives an empty list, not an error.
    EXPECT_TRUE(caps->EnumDisplayModes(Format(D3DFMT_R5G6B5)).empty());
}

TEST_F(DeviceCapsTest, FormatQuestionsFollowDirect3DsAnswers) {
    Make()->Initialize(nullptr, 0);
    cIPixelFormat* desktop = Format(D3DFMT_X8R8G8B8);
    // No format is scripted yet, so Direct3D accepts them all. The refusals of P8, and of A4R4G4B4
    // as a back buffer, come from the layer's own rules.
    EXPECT_FALSE(caps->IsFormatSupported(Format(D3DFMT_P8), kKindTexture, desktop));
    EXPECT_TRUE(caps->IsFormatSupported(Format(D3DFMT_A8R8G8B8), kKindBackBuffer, desktop));
    EXPECT_FALSE(caps->IsFormatSupported(Format(D3DFMT_A4R4G4B4), kKindBackBuffer, desktop));
    // Windowed without format conversion, a back buffer must have the desktop's format.
    host.d3d.caps.DevCaps2 = 0;
    caps->Initialize(nullptr, 0);
    EXPECT_TRUE(caps->IsFormatSupportedForCurrentAdapter(desktop, kKindBackBuffer));
    EXPECT_FALSE(caps->IsFormatSupportedForCurrentAdapter(Format(D3DFMT_R5G6B5), kKindBackBuffer));

    host.d3d.formatResults[D3DFMT_A8] = D3DERR_NOTAVAILABLE;
    EXPECT_FALSE(caps->IsFormatSupported(Format(D3DFMT_A8), kKindTexture, desktop));
    // 0 stands for no usable alpha-only format.
    EXPECT_EQ(caps->GetAlphaTextureFormat(kKindTexture), 0u);
    host.d3d.caps.TextureCaps |= D3DPTEXTURECAPS_ALPHAPALETTE;
    caps->Initialize(nullptr, 0);
    // Direct3D still refuses A8, but a palette with alpha lets P8 carry it. That works for plain
    // textures only, so the render target question below stays false.
    EXPECT_TRUE(caps->IsFormatSupported(Format(D3DFMT_A8), kKindTexture, desktop));
    EXPECT_FALSE(caps->IsFormatSupported(Format(D3DFMT_A8), kKindRenderTargetTexture, desktop));
    EXPECT_EQ(caps->GetAlphaTextureFormat(kKindTexture), uint32_t(D3DFMT_P8));

    host.d3d.formatResults[D3DFMT_L8] = D3DERR_DEVICELOST;
    // Only a plain "not available" counts as no. Other failures, such as a lost device, are
    // thrown, so they cannot pass for an unsupported format.
    EXPECT_THROW(caps->IsFormatSupported(Format(D3DFMT_L8), kKindTexture, desktop), nBQGraphic4::cD3DException);
    host.d3d.formatResults[D3DFMT_D16] = D3DERR_NOTAVAILABLE;
    std::vector<cIPixelFormat*> depth = caps->EnumDepthStencilFormats(kKindDepthStencilSurface, desktop, desktop);
    EXPECT_FALSE(depth.empty());
    // Refusing one depth format removes that one and leaves the others in the list.
    EXPECT_EQ(std::count(depth.begin(), depth.end(), Format(D3DFMT_D16)), 0);
}

TEST_F(DeviceCapsTest, MultisampleQuestionsNeedEnumerationAllowed) {
    Make()->Initialize(nullptr, 0);
    cIPixelFormat* desktop = Format(D3DFMT_X8R8G8B8);
    // Type 0 means no multisampling, so quality 0 is available whether or not enumeration is
    // allowed.
    EXPECT_EQ(caps->GetMultiSampleQuality(0, desktop, desktop), 0);
    EXPECT_EQ(caps->GetMultiSampleQuality(2, desktop, desktop), -1);  // WHQL level 0
    caps->Initialize(nullptr, 0x8);
    // The reference type may enumerate without the option. Three reported levels make 2 the
    // highest quality.
    EXPECT_EQ(caps->GetMultiSampleQuality(2, desktop, desktop), 2);
    caps->GetOptions()->SetBool("enumerateMultisampleLevels", true);
    caps->Initialize(nullptr, 0x10);
    // The option does not help the software type, which still has no multisampling.
    EXPECT_EQ(caps->GetMultiSampleQuality(2, desktop, desktop), -1);
    EXPECT_EQ(caps->GetMultiSampleQuality(0, desktop, desktop), 0);
}

TEST_F(DeviceCapsTest, StretchCopyTables) {
    Make()->Initialize(nullptr, 0);
    cIPixelFormat* f = Format(D3DFMT_X8R8G8B8);
    const cKRRect whole{0, 0, 64, 64}, half{0, 0, 32, 32};
    // Both surfaces are 64 x 64 in the same format, so only the kinds, the destination size and
    // the capability bit decide.
    auto can = [&](int32_t from, int32_t to, const cKRRect& destination) {
        return caps->CanStretchRect(from, 64, 64, whole, f, to, 64, 64, destination, f);
    };
    for (bool capability : {true, false}) {
        // Initialize is not called after this change, so the answers below depend on the bit being
        // read from Direct3D when the question is asked.
        host.d3d.caps.DevCaps2 = capability ? D3DDEVCAPS2_CAN_STRETCHRECT_FROM_TEXTURES : 0;
        for (const cKRRect& destination : {whole, half}) {
            // The source is 64 wide throughout, so the 32 wide destination means shrinking.
            const bool stretching = destination.right != whole.right;
            EXPECT_FALSE(can(kKindRenderTargetSurface, kKindTexture, destination));
            EXPECT_EQ(can(kKindTexture, kKindRenderTargetTexture, destination), capability);
            // Plain surfaces can be copied but not scaled.
            EXPECT_EQ(can(kKindSurface, kKindSurface, destination), !stretching);
            EXPECT_TRUE(can(kKindRenderTargetSurface, kKindRenderTargetSurface, destination));
            EXPECT_FALSE(can(kKindVolumeTexture, kKindRenderTargetSurface, destination));
        }
        // Depth surfaces need the capability bit as well as equal sizes.
        EXPECT_EQ(can(kKindDepthStencilSurface, kKindDepthStencilSurface, whole), capability);
        EXPECT_FALSE(can(kKindDepthStencilSurface, kKindDepthStencilSurface, half));
    }
    cIPixelFormat* dxt = Format(D3DFMT_DXT1);
    // Render target to render target may be scaled in other formats, as the loop shows, so it is
    // the compressed format that is refused here.
    EXPECT_FALSE(caps->CanStretchRect(kKindRenderTargetSurface, 64, 64, whole, dxt, kKindRenderTargetSurface, 64, 64,
                                      half, dxt));
    // Nothing left after clipping: nothing to copy.
    EXPECT_TRUE(caps->CanStretchRect(kKindRenderTargetSurface, 64, 64, {100, 100, 120, 120}, f, kKindTexture, 64, 64,
                                     whole, f));
}

TEST(ClipStretchRects, KeepsTheProportionWhileClipping) {
    // The source is twice as wide as the destination, 40 to 20. Cutting 10 columns off the
    // destination's left therefore moves the source's left edge by 20.
    cKRRect destination{-10, 0, 10, 10}, source{0, 0, 40, 20};
    ASSERT_TRUE(ClipStretchRects(destination, {0, 0, 100, 100}, source, {0, 0, 100, 100}));
    EXPECT_EQ(destination, (cKRRect{0, 0, 10, 10}));
    EXPECT_EQ(source, (cKRRect{20, 0, 40, 20}));
    cKRRect empty{5, 5, 5, 5}, unchanged{0, 0, 8, 8};
    // An empty source leaves nothing to scale from, so the call returns false and the destination
    // keeps its values.
    EXPECT_FALSE(ClipStretchRects(unchanged, {0, 0, 8, 8}, empty, {0, 0, 8, 8}));
    EXPECT_EQ(unchanged, (cKRRect{0, 0, 8, 8}));
}

TEST_F(DeviceCapsTest, IdentifiesTheDriver) {
    D3DADAPTER_IDENTIFIER9& id = host.d3d.identifier;
    std::strcpy(id.Driver, "drv.dll");
    // Filling the whole array means the reader must stop at its size, which gives the length of
    // 512 expected below.
    std::memset(id.Description, 'x', sizeof id.Description);  // no terminator
    // Each half holds two 16-bit numbers, high one first: 6 and 14 here, 10 and 6681 below, which
    // read as 6.14.10.6681.
    id.DriverVersionHighPart = (6u << 16) | 14u;
    id.DriverVersionLowPart = (10u << 16) | 6681u;
    id.VendorId = 0x10de;
    id.DeviceId = 0x0191;
    id.SubSysId = 0x12345678;
    id.Revision = 0xa2;
    id.DeviceIdentifier = {0xd7b71e3e, 0x4a51, 0x11cf, {0x77, 0x4e, 0x08, 0xa0, 0x1b, 0xc2, 0xd2, 0x35}};
    // The date is packed with the year in the upper 16 bits, then a byte for the month and one for
    // the day: 2005-3-15.
    id.WHQLLevel = (2005u << 16) | (3u << 8) | 15u;
    Make()->Initialize(nullptr, 0);
    std::string name, version, file, driverVersion, description, ids;
    caps->GetDriverInfo({&name, &version, &file, &driverVersion, &description, &ids});
    EXPECT_EQ(name, "Graphic4 DX9 Driver");
    EXPECT_EQ(version, "4");
    EXPECT_EQ(file, "drv.dll");
    EXPECT_EQ(driverVersion, "6.14.10.6681, GUID: D7B71E3E-4A51-11CF-774E-08A01BC2D235");
    EXPECT_EQ(description.size(), 512u);
    EXPECT_EQ(ids, "Vendor: 10de, Device: 0191, Board: 12345678, Chipset: 00a2");
    std::string info = caps->FormatInfo();
    EXPECT_NE(info.find("Driver version: 6.14.10.6681\nVendorId: 0x10de\nDeviceId: 0x0191\nSubSysId: 0x12345678\n"
                        "Revision: 0x00a2\nWHQL cert: 2005-3-15\n"),
              std::string::npos)
        << info;
    // 1 means certified without a known date, so the text says yes in place of a date.
    host.d3d.identifier.WHQLLevel = 1;
    cKRAutoRef<cDeviceCaps> second(new cDeviceCaps(0, &host));
    // The new object was never initialized, so the driver text must not depend on that call.
    EXPECT_NE(second->FormatInfo().find("WHQL cert: yes\n"), std::string::npos);
}

TEST_F(DeviceCapsTest, OptionsReachTheirFlags) {
    Make()->Initialize(nullptr, 0);
    // The defaults come first, so the checks after the change prove that the options moved the
    // values.
    EXPECT_TRUE(caps->GetOptionFlag(2));
    EXPECT_FALSE(caps->GetOptionFlag(0));
    EXPECT_EQ(caps->GetOptionValue(0), 64u);
    caps->GetOptions()->SetBool("queriesOK", true);
    caps->GetOptions()->SetBool("enableDriverMemoryManager", false);
    caps->GetOptions()->SetUint("minTextureDimensionForBalance", 128);
    caps->GetOptions()->SetBool("disableTextureProjection", true);
    // The four options above take effect only here.
    caps->Initialize(nullptr, 0);
    EXPECT_TRUE(caps->GetOptionFlag(0));
    EXPECT_FALSE(caps->GetOptionFlag(2));
    EXPECT_EQ(caps->GetOptionValue(0), 128u);
    void* out = nullptr;
    // The second id leads to the same interface pointer. The successful query added a reference,
    // which the Release below gives back.
    EXPECT_TRUE(caps->QueryInterface(cIDeviceCaps::kAlternateIID, &out));
    EXPECT_EQ(out, static_cast<cIDeviceCaps*>(caps));
    caps->Release();
    EXPECT_FALSE(caps->QueryInterface(0x12345678, &out));
}

// The program's own adapter, through the same questions the graphics layer asks.
class SoftwareAdapterHost final : public cIDeviceCapsHost {
public:
    // The adapter is created holding one reference, which the destructor releases.
    SoftwareAdapterHost() : d3d(new cKRSoftwareDirect3D9({{1024, 768, 60, D3DFMT_X8R8G8B8}})) {}
    ~SoftwareAdapterHost() override { d3d->Release(); }
    IDirect3D9* GetDirect3D(int32_t) override { return d3d; }
    bool HasDirect3D(int32_t type) override { return type >= 1 && type <= 3; }
    cIDevice* GetOwnerDevice() override { return nullptr; }
    void GetDisplaySettings(sDisplaySettings* out) override { *out = {}; }
    float GetMonitorAspect() override { return 0.0f; }
    IDirect3D9* d3d;
};

TEST(SoftwareAdapterCaps, TakesTheSoftwareVertexProcessingRoadWithWhatTheInterfaceNeeds) {
    // Declared before caps, so the adapter is released only after the capabilities object that
    // uses it has gone.
    SoftwareAdapterHost host;
    cKRAutoRef<cDeviceCaps> caps(new cDeviceCaps(0, &host));
    EXPECT_EQ(caps->Initialize(nullptr, 0), D3DDEVTYPE_HAL);
    // The type is hardware, but without hardware transform the vertices are processed in software.
    EXPECT_FALSE(caps->GetFlag(kFlagHWFixedFunction));
    EXPECT_TRUE(caps->GetFlag(kFlagSWFixedFunction));
    EXPECT_TRUE(caps->GetFlag(kFlagNonPow2Textures));
    EXPECT_EQ(caps->GetLimit(kLimitTextureBlendStages), 2u);
    // The host gave the adapter a single mode, and it passes all the checks.
    EXPECT_EQ(caps->EnumDisplayModes(nullptr).size(), 1u);
    EXPECT_TRUE(caps->IsFormatSupportedForCurrentAdapter(
        GetPixelFormatRegistry()->GetPixelFormat(D3DFMT_X8R8G8B8), kKindBackBuffer));
    EXPECT_FALSE(caps->EnumDepthStencilFormatsForCurrentAdapter(
                          kKindDepthStencilSurface, GetPixelFormatRegistry()->GetPixelFormat(D3DFMT_X8R8G8B8))
                     .empty());
    // The adapter takes A8 textures directly, so the palette format is not needed in its place.
    EXPECT_EQ(caps->GetAlphaTextureFormat(kKindTexture), uint32_t(D3DFMT_A8));
}

}  // namespace

#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/types/KRRect.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceOptions.h"
#include "platform/d3d9/D3D9Types.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class cIKROStream;

namespace nKRGraphic4 {

class cIPixelFormat;

// Resource kinds of the format questions.
enum eResourceKind : int32_t {
    kKindBackBuffer = 0,
    kKindSurface = 1,
    kKindBlendedRenderTargetSurface = 2,
    kKindRenderTargetSurface = 3,
    kKindTexture = 4,
    kKindVolumeTexture = 5,
    kKindCubeTexture = 6,
    kKindBlendedRenderTargetTexture = 7,
    kKindRenderTargetTexture = 8,
    kKindBlendedRenderTargetCubeTexture = 9,
    kKindRenderTargetCubeTexture = 10,
    kKindDepthStencilSurface = 11,
    kKindDepthStencilTexture = 12,
    kKindDepthStencilCubeTexture = 13,
};

// Capability flags, read by index.
enum eCapsFlag : int32_t {
    kFlagHWFixedFunction = 0,
    kFlagSWFixedFunction = 1,
    kFlagHWVertexShaders = 2,
    kFlagSWVertexShaders = 3,
    kFlagUByte4 = 4,
    kFlagSoftwareVertexProcessing = 5,
    kFlagCubeMap = 6,
    kFlagPureDevice = 7,
    kFlagAlphaPalette = 8,
    kFlagNonPow2Textures = 9,
    kFlagNonPow2Conditional = 10,
    kCapsFlagCount = 11,
};

// Capability limits, read by index. HW and SW are the hardware and software vertex
// processing figures; a figure of processing the device does not offer is 0.
enum eCapsLimit : int32_t {
    kLimitVideoMemory = 0,
    kLimitSimultaneousRenderTargets = 1,
    kLimitTextureBlendStages = 2,
    kLimitSimultaneousTextures = 3,
    kLimitHWVertexShaderMajor = 4,
    kLimitHWVertexShaderMinor = 5,
    kLimitSWVertexShaderMajor = 6,
    kLimitSWVertexShaderMinor = 7,
    kLimitPixelShaderMajor = 8,
    kLimitPixelShaderMinor = 9,
    kLimitHWStreams = 10,
    kLimitSWStreams = 11,
    kLimitHWMaxVertexIndex = 12,
    kLimitSWMaxVertexIndex = 13,
    kLimitHWStreamStride = 14,
    kLimitSWStreamStride = 15,
    kLimitHWVertexShaderFloatConstants = 16,
    kLimitSWVertexShaderFloatConstants = 17,
    kLimitHWVertexShaderIntConstants = 18,
    kLimitSWVertexShaderIntConstants = 19,
    kLimitHWVertexShaderBoolConstants = 20,
    kLimitSWVertexShaderBoolConstants = 21,
    kLimitPixelShaderFloatConstants = 22,
    kLimitPixelShaderIntConstants = 23,
    kLimitPixelShaderBoolConstants = 24,
    kLimitHWActiveLights = 25,
    kLimitSWActiveLights = 26,
    kCapsLimitCount = 27,
};
inline constexpr int32_t kOptionFlagCount = 7;

// What a capabilities object needs of its surroundings: the graphics system's Direct3D
// objects and the owning device's settings and monitor. The graphics device provides it.
class cIDeviceCapsHost {
public:
    // The Direct3D object for the device type (kDirect3DHAL, ...), no reference added.
    virtual IDirect3D9* GetDirect3D(int32_t type) = 0;
    virtual bool HasDirect3D(int32_t type) = 0;
    virtual cIDevice* GetOwnerDevice() = 0;
    virtual void GetDisplaySettings(sDisplaySettings* out) = 0;
    // Width over height of the monitor; 0 when unknown.
    virtual float GetMonitorAspect() = 0;

protected:
    virtual ~cIDeviceCapsHost() = default;
};

// The optional outputs of GetDriverInfo.
struct sDriverInfoOutputs {
    std::string* name = nullptr;
    std::string* version = nullptr;
    std::string* file = nullptr;
    std::string* driverVersion = nullptr;
    std::string* description = nullptr;
    std::string* ids = nullptr;
};

class cIDeviceCaps : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6c02c311;
    static constexpr uint32_t kAlternateIID = 0xc9da7e9f;

    virtual cIDevice* GetDevice() = 0;
    virtual cIDevice* GetDeviceDX() = 0;
    virtual void GetDriverInfo(const sDriverInfoOutputs& out) = 0;
    virtual void GetDisplayMode(sDisplayMode* out) = 0;
    // A copy of the listed modes of the format (null: all), in the mode order.
    virtual std::vector<sDisplayMode> EnumDisplayModes(cIPixelFormat* format) = 0;
    virtual std::vector<cIPixelFormat*> EnumDisplayFormats() = 0;
    virtual std::vector<cIPixelFormat*> EnumFormatsForCurrentAdapter(int32_t kind, uint32_t family) = 0;
    virtual std::vector<cIPixelFormat*> EnumFormats(int32_t kind, cIPixelFormat* adapterFormat, uint32_t family) = 0;
    virtual bool IsFormatSupportedForCurrentAdapter(cIPixelFormat* format, int32_t kind) = 0;
    virtual bool IsFormatSupported(cIPixelFormat* format, int32_t kind, cIPixelFormat* adapterFormat) = 0;
    virtual std::vector<cIPixelFormat*> EnumDepthStencilFormatsForCurrentAdapter(int32_t kind,
                                                                                 cIPixelFormat* renderTarget) = 0;
    virtual std::vector<cIPixelFormat*> EnumDepthStencilFormats(int32_t kind, cIPixelFormat* adapterFormat,
                                                                cIPixelFormat* renderTarget) = 0;
    virtual bool IsDepthStencilSupportedForCurrentAdapter(cIPixelFormat* depth, int32_t kind,
                                                          cIPixelFormat* renderTarget) = 0;
    virtual bool IsDepthStencilSupported(cIPixelFormat* depth, int32_t kind, cIPixelFormat* adapterFormat,
                                         cIPixelFormat* renderTarget) = 0;
    virtual int32_t GetMultiSampleQualityForCurrentAdapter(uint32_t type, cIPixelFormat* surface) = 0;
    // The highest quality level, -1 when unsupported, 0 for type 0.
    virtual int32_t GetMultiSampleQuality(uint32_t type, cIPixelFormat* adapterFormat, cIPixelFormat* surface) = 0;
    virtual bool CanStretchRect(int32_t sourceKind, uint32_t sourceWidth, uint32_t sourceHeight,
                                const cKRRect& sourceRect, cIPixelFormat* sourceFormat, int32_t destinationKind,
                                uint32_t destinationWidth, uint32_t destinationHeight,
                                const cKRRect& destinationRect, cIPixelFormat* destinationFormat) = 0;
    virtual bool GetFlag(int32_t index) = 0;
    virtual uint32_t GetLimit(int32_t index) = 0;
    virtual cDeviceOptions* GetOptions() = 0;
    // Null when that set is not valid.
    virtual const D3DCAPS9* GetCaps(bool hardware) = 0;
    virtual const D3DCAPS9* GetCurrentCaps() = 0;
    virtual bool GetOptionFlag(int32_t index) = 0;
    virtual uint32_t GetOptionValue(int32_t index) = 0;
    virtual void GetIdentifier(D3DADAPTER_IDENTIFIER9* out) = 0;
    // D3DFMT_A8, D3DFMT_P8 or 0.
    virtual uint32_t GetAlphaTextureFormat(int32_t kind) = 0;

protected:
    ~cIDeviceCaps() override = default;
};

// Video memory in bytes from a display-memory text such as "124 MB": its leading
// number of megabytes, brought to the nearest multiple of 8 MB (halfway up); 0 when
// the text has no leading number.
uint64_t VideoMemoryFromDisplayMemoryText(const char* text);

// Cleans capabilities as the layer relies on them: vertex shaders of a hardware device
// without pixel shaders dropped, projection removed on request, counts clamped to what
// the layer tracks, and the conditional non-power-of-two bit only beside POW2.
void CleanCaps(D3DCAPS9& caps, bool hardware, bool disableTextureProjection);

// The one place that asks Direct3D what an adapter can do.
class cDeviceCaps final : public cKRUnknownOfMT<cIDeviceCaps> {
public:
    // Identifies the adapter (a failure throws cD3DException) and measures its memory.
    cDeviceCaps(uint32_t adapter, cIDeviceCapsHost* host);

    bool QueryInterface(uint32_t iid, void** out) override;

    // Chooses the device type, lists the modes, fetches and cleans capabilities and reads
    // the options; answers the device type.
    D3DDEVTYPE Initialize(IDirect3DDevice9* device, uint32_t modeFlags);
    void WriteInfo(cIKROStream* stream);
    // The identification block WriteInfo writes.
    std::string FormatInfo() const;
    D3DDEVTYPE GetDeviceType() const { return mDeviceType; }
    uint64_t GetMeasuredVideoMemory() const { return mVideoMemory; }
    bool IsSoftwareVertexProcessingForced() const { return mForceSoftwareVP; }

    cIDevice* GetDevice() override;
    cIDevice* GetDeviceDX() override;
    void GetDriverInfo(const sDriverInfoOutputs& out) override;
    void GetDisplayMode(sDisplayMode* out) override;
    std::vector<sDisplayMode> EnumDisplayModes(cIPixelFormat* format) override;
    std::vector<cIPixelFormat*> EnumDisplayFormats() override;
    std::vector<cIPixelFormat*> EnumFormatsForCurrentAdapter(int32_t kind, uint32_t family) override;
    std::vector<cIPixelFormat*> EnumFormats(int32_t kind, cIPixelFormat* adapterFormat, uint32_t family) override;
    bool IsFormatSupportedForCurrentAdapter(cIPixelFormat* format, int32_t kind) override;
    bool IsFormatSupported(cIPixelFormat* format, int32_t kind, cIPixelFormat* adapterFormat) override;
    std::vector<cIPixelFormat*> EnumDepthStencilFormatsForCurrentAdapter(int32_t kind,
                                                                         cIPixelFormat* renderTarget) override;
    std::vector<cIPixelFormat*> EnumDepthStencilFormats(int32_t kind, cIPixelFormat* adapterFormat,
                                                        cIPixelFormat* renderTarget) override;
    bool IsDepthStencilSupportedForCurrentAdapter(cIPixelFormat* depth, int32_t kind,
                                                  cIPixelFormat* renderTarget) override;
    bool IsDepthStencilSupported(cIPixelFormat* depth, int32_t kind, cIPixelFormat* adapterFormat,
                                 cIPixelFormat* renderTarget) override;
    int32_t GetMultiSampleQualityForCurrentAdapter(uint32_t type, cIPixelFormat* surface) override;
    int32_t GetMultiSampleQuality(uint32_t type, cIPixelFormat* adapterFormat, cIPixelFormat* surface) override;
    bool CanStretchRect(int32_t sourceKind, uint32_t sourceWidth, uint32_t sourceHeight, const cKRRect& sourceRect,
                        cIPixelFormat* sourceFormat, int32_t destinationKind, uint32_t destinationWidth,
                        uint32_t destinationHeight, const cKRRect& destinationRect,
                        cIPixelFormat* destinationFormat) override;
    bool GetFlag(int32_t index) override;
    uint32_t GetLimit(int32_t index) override;
    cDeviceOptions* GetOptions() override { return &mOptions; }
    const D3DCAPS9* GetCaps(bool hardware) override;
    const D3DCAPS9* GetCurrentCaps() override;
    bool GetOptionFlag(int32_t index) override;
    uint32_t GetOptionValue(int32_t index) override;
    void GetIdentifier(D3DADAPTER_IDENTIFIER9* out) override;
    uint32_t GetAlphaTextureFormat(int32_t kind) override;

private:
    ~cDeviceCaps() override = default;

    IDirect3D9* Direct3D();
    cIPixelFormat* CurrentAdapterFormat();
    // The adapter format a question uses (the display mode's for "UNKNOWN") and whether
    // the device counts as windowed.
    D3DFORMAT ResolveAdapterFormat(cIPixelFormat* adapterFormat, bool* windowed);
    float PixelAspectRatio(uint32_t width, uint32_t height);
    void ListDisplayModes();
    void FetchDeviceCaps(IDirect3DDevice9* device, bool software, bool hardwareFlag, D3DCAPS9& into);
    void DeriveFlagsAndLimits(const D3DCAPS9& caps);
    void ReadOptions();
    HRESULT CheckKind(int32_t kind, D3DFORMAT adapterFormat, D3DFORMAT format);

    uint32_t mAdapter;
    cIDeviceCapsHost* mHost;
    uint64_t mVideoMemory = 0;
    D3DADAPTER_IDENTIFIER9 mIdentifier{};
    D3DDEVTYPE mDeviceType = D3DDEVTYPE_HAL;
    IDirect3DDevice9* mDevice = nullptr;
    D3DCAPS9 mHardwareCaps{};
    D3DCAPS9 mSoftwareCaps{};
    bool mHardwareCapsValid = false;
    bool mSoftwareCapsValid = false;
    cDeviceOptions mOptions;
    std::vector<sDisplayMode> mModes;  // kept in the mode order
    bool mFlags[kCapsFlagCount] = {};
    uint32_t mLimits[kCapsLimitCount] = {};
    bool mOptionFlags[kOptionFlagCount] = {};
    uint32_t mOptionValue = 0;
    bool mForceSoftwareVP = false;
    bool mStreamOffset = false;
    bool mWindowedConversionAllowed = false;
    bool mMultiSampleAllowed = false;
    bool mTextureProjectionDisabled = false;
};

}  // namespace nKRGraphic4

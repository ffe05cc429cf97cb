#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <cstdint>

namespace nKRGraphic4 {
class cIPixelFormat;
}

// The image initializer of 2D and cube textures (class 0x6b81dfe9). Count starts at 0; deleted at 0.
class cKRImageTextureInit final : public cKRUnknownOf<cIKRImageTextureInit> {
public:
    static constexpr uint32_t kCLSID = kKRImageTextureInitCLSID;
    static cIKRUnknown* Create() { return static_cast<cIKRImageTextureInit*>(new cKRImageTextureInit); }

    cKRImageTextureInit() = default;
    cKRImageTextureInit(const cKRImageTextureInit&) = delete;
    cKRImageTextureInit& operator=(const cKRImageTextureInit&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    void InitDeviceResources() override;
    void ReleaseDeviceResources() override;
    int32_t GetKind() override { return mKind; }
    bool HasDeviceResources() override;
    uint32_t GetDeviceTextureCount() override { return 1; }
    nKRGraphic4::cIBaseTexture* GetDeviceTexture(uint32_t index) override;

    void Setup2D(cIKRImageSource* source, uint32_t width, uint32_t height, uint32_t levels,
                 nKRGraphic4::cIPixelFormat* format, float scale) override;
    bool Setup2DByBits(cIKRImageSource* source, uint32_t width, uint32_t height, uint32_t levels, int32_t colourBits,
                       int32_t alphaBits, float scale) override;
    bool SetupCube(cIKRImageSource* source, uint32_t size, uint32_t levels, int32_t colourBits, int32_t alphaBits,
                   float scale) override;
    void FillFromSource() override;
    cIKRImageSource* GetSource() override { return mSource; }

private:
    ~cKRImageTextureInit() override = default;
    // InitDeviceResources without the guard against device failures.
    void MakeDeviceResources();
    // Records the set-up shared by both kinds, releasing the old device texture.
    void Setup(int32_t kind, cIKRImageSource* source, uint32_t width, uint32_t height, uint32_t levels,
               nKRGraphic4::cIPixelFormat* format, float scale);
    // Lets the source fill level 0 of each cube face.
    void FillCubeFaces(nKRGraphic4::cICubeTexture* cube);

    cKRAutoRef<cIKRImageSource> mSource;
    int32_t mKind = kKindNotSetUp;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mLevels = 0;
    float mScale = 1.0f;
    nKRGraphic4::cIPixelFormat* mFormat = nullptr;  // a static descriptor
    cKRAutoRef<nKRGraphic4::cIBaseTexture> mTexture;  // 2D or cube, by the kind
};

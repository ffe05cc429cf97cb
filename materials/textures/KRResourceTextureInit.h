#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"
#include "scenegraph/resources/IImageData.h"

#include <cstdint>

// Uploads every level of the image's current face into the 2D texture through the surface
// converter; false, logged, when a level's bytes do not hold its size in its format.
bool KRUploadImageLevels(cIImageData* image, nKRGraphic4::cITexture* texture);

// The texture of a "_txtr" image: plain (class 0x2a956dad) or cube (class 0x4a956dd2),
// the kind fixed at construction. The device texture is made at the first
// InitDeviceResources on a usable device and the image uploaded into it, fitted to the
// device's formats and sizes. Count starts at 0; deleted at 0.
class cKRResourceTextureInit final : public cKRUnknownOf<cIKRTextureInit, cIKRResourceTextureInit> {
public:
    static cIKRUnknown* CreatePlain() { return static_cast<cIKRTextureInit*>(new cKRResourceTextureInit(kKind2D)); }
    static cIKRUnknown* CreateCube() { return static_cast<cIKRTextureInit*>(new cKRResourceTextureInit(kKindCube)); }

    explicit cKRResourceTextureInit(int32_t kind);
    cKRResourceTextureInit(const cKRResourceTextureInit&) = delete;
    cKRResourceTextureInit& operator=(const cKRResourceTextureInit&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    void InitDeviceResources() override;
    void ReleaseDeviceResources() override;
    int32_t GetKind() override { return mKind; }
    bool HasDeviceResources() override;
    uint32_t GetDeviceTextureCount() override { return 1; }
    nKRGraphic4::cIBaseTexture* GetDeviceTexture(uint32_t index) override { return mTexture.Get(); }

    void SetImageData(cIImageData* image, uint32_t levelCount) override;
    // Takes the image and uploads it into an existing device texture.
    void SetImageResource(cIImageData* image);
    // No reference added.
    cIImageData* GetImageData() { return mImage; }

private:
    ~cKRResourceTextureInit() override = default;
    // InitDeviceResources without the guard against device failures.
    void MakeDeviceResources();
    bool Upload();
    bool Upload2D(nKRGraphic4::cITexture* texture);
    bool UploadCube(nKRGraphic4::cICubeTexture* texture);

    int32_t mKind;
    uint32_t mLevelCount = 0;
    cKRAutoRef<cIImageData> mImage;
    cKRAutoRef<nKRGraphic4::cIBaseTexture> mTexture;
};

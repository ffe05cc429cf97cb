#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <cstdint>

// The smallest image source: it fills a texture's top level with bytes 0xFF (opaque
// white in every 8-bit-per-channel format). The materials code makes its default white
// texture from it. Made with new; count starts at 0; deleted when released to 0.
class cSGWhiteTextureInit final : public cKRUnknownOf<cIKRImageSource> {
public:
    cSGWhiteTextureInit() = default;
    cSGWhiteTextureInit(const cSGWhiteTextureInit&) = delete;
    cSGWhiteTextureInit& operator=(const cSGWhiteTextureInit&) = delete;

    // Answers only id 1.
    bool QueryInterface(uint32_t iid, void** out) override;

    // Leaves the size as it is.
    bool AdjustSize(uint32_t*, uint32_t*, uint32_t*, float*) override { return false; }
    // Each row of level 0, its width in bytes, becomes 0xFF; the bytes between the row's
    // end and the next row (the pitch's padding) are left alone.
    void Initialize(nKRGraphic4::cITexture* texture) override;
    void Done() override {}

private:
    ~cSGWhiteTextureInit() override = default;
};

#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <cstdint>
#include <string>

// The image source of a texture that could not be loaded: it paints the scene graph's
// missing-texture picture with the requested name upper-cased, or "(empty)" for an empty
// name. Made with new; count starts at 0; deleted when released to 0.
class cSGMissingTextureInit final : public cKRUnknownOf<cIKRImageSource> {
public:
    explicit cSGMissingTextureInit(const char* name);
    cSGMissingTextureInit(const cSGMissingTextureInit&) = delete;
    cSGMissingTextureInit& operator=(const cSGMissingTextureInit&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool AdjustSize(uint32_t*, uint32_t*, uint32_t*, float*) override { return false; }
    void Initialize(nKRGraphic4::cITexture* texture) override;
    void Done() override {}

    const std::string& GetText() const { return mText; }

private:
    ~cSGMissingTextureInit() override = default;

    std::string mText;
};

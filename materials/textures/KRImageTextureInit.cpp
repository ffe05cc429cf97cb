#include "materials/textures/KRImageTextureInit.h"

#include "graphics/base/KRGraphic4Error.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4FormatChoosers.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "materials/textures/KRTextureDescription.h"
#include "materials/textures/KRTextureDeviceError.h"

#include <vector>

namespace {

using namespace nKRGraphic4;

cIDevice* UsableDevice() {
    cIDevice* device = GetCurrentDevice();
    return device && device->IsUsable() ? device : nullptr;
}

}  // namespace

bool cKRImageTextureInit::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRTextureInit::kIID || iid == cIKRImageTextureInit::kIID)
        return KRAnswerInterface<cIKRImageTextureInit>(this, out);
    return false;
}

void cKRImageTextureInit::Setup2D(cIKRImageSource* source, uint32_t width, uint32_t height, uint32_t levels,
                                  cIPixelFormat* format, float scale) {
    ReleaseDeviceResources();
    mSource = source;
    mWidth = width;
    mHeight = height;
    mLevels = levels;
    mFormat = format;
    mScale = scale;
    mKind = kKind2D;
    // The texture object exists with or without a device; its device texture comes with
    // the first InitDeviceResources on a usable device.
    mTexture = static_cast<cITexture*>(cTexture::Create());
}

bool cKRImageTextureInit::Setup2DByBits(cIKRImageSource* source, uint32_t width, uint32_t height, uint32_t levels,
                                        int32_t colourBits, int32_t alphaBits, float scale) {
    std::vector<cIPixelFormat*> formats;
    cPixelFormatRange range = GetPixelFormatRegistry()->EnumeratePixelFormats(cIRGBPixelFormat::kIID);
    for (; !range.first->IsSamePosition(range.end.Get()); range.first->Next())
        formats.push_back(range.first->GetCurrent());
    cIPixelFormat* format = FindBestPixelFormat(formats, colourBits, alphaBits);
    if (!format) return false;
    Setup2D(source, width, height, levels, format, scale);
    return true;
}

void cKRImageTextureInit::InitDeviceResources() {
    try {
        MakeDeviceResources();
    } catch (const nBQGraphic4::cD3DException& error) {
        KRLogTextureDeviceError("making an image texture", error);
        ReleaseDeviceResources();
    }
}

void cKRImageTextureInit::MakeDeviceResources() {
    cIDevice* device = UsableDevice();
    if (!device || !mTexture || mKind != kKind2D || mTexture->IsValid()) return;
    uint32_t width = mWidth, height = mHeight, levels = mLevels;
    float scale = mScale;
    if (mSource) mSource->AdjustSize(&width, &height, &levels, &scale);
    sKRTextureDescription description;
    const uint32_t flags = KRCurrentTextureFormatFlags();
    if (!KRChooseTextureDescription(&description, device, flags, width, height, int32_t(levels), mFormat, false,
                                    kKind2D))
        return;
    if (!mTexture->Create(device, description.width, description.height, description.format,
                          uint32_t(description.levels), scale, kTextureManaged))
        return;
    FillFromSource();
    if (mSource) mSource->Done();
}

void cKRImageTextureInit::FillFromSource() {
    if (!mTexture || !mTexture->IsValid() || !mSource) return;
    mSource->Initialize(mTexture);
    if (mTexture->GetLevelCount() > 1) GetSurfaceConverter()->UpdateMipLevels(mTexture);
}

void cKRImageTextureInit::ReleaseDeviceResources() {
    if (mTexture) mTexture->ReleaseDeviceObject();
}

bool cKRImageTextureInit::HasDeviceResources() { return mTexture && mTexture->IsValid(); }

cIBaseTexture* cKRImageTextureInit::GetDeviceTexture(uint32_t) { return mTexture.Get(); }

/*
 * Makes a managed 2D or cube texture and has an image source paint it. A set-up call only records
 * the wanted size, levels, format and scale and creates an empty texture object; the device
 * texture is made by InitDeviceResources once a usable device is current. That step lets the
 * source adjust the size, fits the result to the device, creates the texture and then runs
 * FillFromSource. Because the recorded values survive ReleaseDeviceResources, a release followed
 * by InitDeviceResources builds the texture again from the same source.
 */
#include "materials/textures/KRImageTextureInit.h"

#include "graphics/base/KRGraphic4Error.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4FormatChoosers.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/resources/KRGraphic4MemoryTexture.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "materials/textures/KRTextureDescription.h"
#include "materials/textures/KRTextureDeviceError.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

using namespace nKRGraphic4;

cIDevice* UsableDevice() {
    cIDevice* device = GetCurrentDevice();
    return device && device->IsUsable() ? device : nullptr;
}

// The smallest RGB format of the registry with at least these bits; null when none.
cIPixelFormat* BestRegisteredFormat(int32_t colourBits, int32_t alphaBits) {
    std::vector<cIPixelFormat*> formats;
    cPixelFormatRange range = GetPixelFormatRegistry()->EnumeratePixelFormats(cIRGBPixelFormat::kIID);
    for (; !range.first->IsSamePosition(range.end.Get()); range.first->Next())
        formats.push_back(range.first->GetCurrent());
    return FindBestPixelFormat(formats, colourBits, alphaBits);
}

}  // namespace

bool cKRImageTextureInit::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRTextureInit::kIID || iid == cIKRImageTextureInit::kIID)
        return KRAnswerInterface<cIKRImageTextureInit>(this, out);
    return false;
}

void cKRImageTextureInit::Setup(int32_t kind, cIKRImageSource* source, uint32_t width, uint32_t height,
                                uint32_t levels, cIPixelFormat* format, float scale) {
    // The old texture object gives up its device texture before mTexture is replaced, so another
    // holder of that object does not keep the device memory in use.
    ReleaseDeviceResources();
    mSource = source;
    mWidth = width;
    mHeight = height;
    mLevels = levels;
    mFormat = format;
    mScale = scale;
    mKind = kind;
    // The texture object exists with or without a device; its device texture comes with
    // the first InitDeviceResources on a usable device.
    if (kind == kKindCube)
        mTexture = static_cast<cIBaseTexture*>(static_cast<cICubeTexture*>(cCubeTexture::Create()));
    else
        mTexture = static_cast<cIBaseTexture*>(static_cast<cITexture*>(cTexture::Create()));
}

void cKRImageTextureInit::Setup2D(cIKRImageSource* source, uint32_t width, uint32_t height, uint32_t levels,
                                  cIPixelFormat* format, float scale) {
    Setup(kKind2D, source, width, height, levels, format, scale);
}

bool cKRImageTextureInit::Setup2DByBits(cIKRImageSource* source, uint32_t width, uint32_t height, uint32_t levels,
                                        int32_t colourBits, int32_t alphaBits, float scale) {
    // The format is looked up before Setup runs, so a failed call leaves the previous set-up and
    // its texture as they were.
    cIPixelFormat* format = BestRegisteredFormat(colourBits, alphaBits);
    if (!format) return false;
    Setup2D(source, width, height, levels, format, scale);
    return true;
}

bool cKRImageTextureInit::SetupCube(cIKRImageSource* source, uint32_t size, uint32_t levels, int32_t colourBits,
                                    int32_t alphaBits, float scale) {
    cIPixelFormat* format = BestRegisteredFormat(colourBits, alphaBits);
    if (!format) return false;
    Setup(kKindCube, source, size, size, levels, format, scale);
    return true;
}

void cKRImageTextureInit::InitDeviceResources() {
    try {
        MakeDeviceResources();
    } catch (const nBQGraphic4::cD3DException& error) {
        KRLogTextureDeviceError("making an image texture", error);
        // A failure while filling can leave a valid but unfinished texture; it is released because
        // MakeDeviceResources would otherwise take it as done and return early on the next try.
        ReleaseDeviceResources();
    }
}

void cKRImageTextureInit::MakeDeviceResources() {
    cIDevice* device = UsableDevice();
    if (!device || !mTexture || (mKind != kKind2D && mKind != kKindCube) || mTexture->IsValid()) return;
    // The source adjusts copies, so the members keep the requested values and each remake starts
    // from them.
    uint32_t width = mWidth, height = mHeight, levels = mLevels;
    float scale = mScale;
    if (mSource) mSource->AdjustSize(&width, &height, &levels, &scale);
    sKRTextureDescription description;
    const uint32_t flags = KRCurrentTextureFormatFlags();
    if (!KRChooseTextureDescription(&description, device, flags, width, height, int32_t(levels), mFormat, false,
                                    mKind))
        return;
    const bool made =
        mKind == kKindCube
            ? static_cast<cICubeTexture*>(mTexture.Get())
                  ->Create(device, description.width, description.format, uint32_t(description.levels), scale,
                           kTextureManaged)
            : static_cast<cITexture*>(mTexture.Get())
                  ->Create(device, description.width, description.height, description.format,
                           uint32_t(description.levels), scale, kTextureManaged);
    if (!made) return;
    FillFromSource();
    if (mSource) mSource->Done();
}

void cKRImageTextureInit::FillFromSource() {
    if (!mTexture || !mTexture->IsValid() || !mSource) return;
    if (mKind == kKindCube)
        FillCubeFaces(static_cast<cICubeTexture*>(mTexture.Get()));
    else
        mSource->Initialize(static_cast<cITexture*>(mTexture.Get()));
    // Level 0 has its pixels by now, so the smaller levels can be derived from it; the order
    // cannot be swapped.
    if (mTexture->GetLevelCount() > 1) GetSurfaceConverter()->UpdateMipLevels(mTexture);
}

void cKRImageTextureInit::FillCubeFaces(cICubeTexture* cube) {
    // Sources fill a 2D texture: each face is filled in a memory level of the cube's
    // format and size, then copied into the face (one format, so copied row by row).
    cIPixelFormat* format = cube->GetPixelFormat();
    const uint32_t size = cube->GetLevelWidth(0);
    const uint64_t pitch = format ? format->GetPitch(size) : 0;
    // Block formats store several pixel rows in one row of bytes, so rows are counted in blocks,
    // rounded up: with a block height of 4, a size of 64 needs (64 + 3) / 4 = 16 rows and a size
    // of 2 still needs 1.
    const uint64_t rowsPerBlock = format ? uint64_t(std::max(format->GetBlockHeight(), 1)) : 1;
    // Attach takes the pitch as int32_t, so a larger one is refused instead of being cut by the
    // cast; a null format arrives here as pitch 0.
    if (pitch == 0 || pitch > uint64_t(INT32_MAX)) return;
    std::vector<uint8_t> bytes(pitch * ((uint64_t(size) + rowsPerBlock - 1) / rowsPerBlock));
    cKRAutoRef<cMemoryTexture> face(new cMemoryTexture);
    face->Attach(bytes.data(), format, size, size, int32_t(pitch));
    for (uint32_t index = 0; index < kCubeFaceCount; ++index) {
        // One buffer serves every face in turn, so each face must be copied out before the source
        // writes the next.
        mSource->Initialize(face);
        GetSurfaceConverter()->Copy(face->GetLevelSurface(0), cube->GetLevelSurface(index, 0));
    }
}

void cKRImageTextureInit::ReleaseDeviceResources() {
    // Only the device object goes; mTexture itself stays, so pointers handed out by
    // GetDeviceTexture still refer to the object that the next InitDeviceResources fills.
    if (mTexture) mTexture->ReleaseDeviceObject();
}

bool cKRImageTextureInit::HasDeviceResources() { return mTexture && mTexture->IsValid(); }

cIBaseTexture* cKRImageTextureInit::GetDeviceTexture(uint32_t) { return mTexture.Get(); }

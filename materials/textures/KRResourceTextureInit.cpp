/*
 * Uploads the levels and faces of a loaded image into a managed 2D or cube texture. An image
 * arrives through SetImageData, which rebuilds the device texture, or SetImageResource, which
 * writes into the existing one; both end in Upload. Upload wraps the image's own bytes in memory
 * textures and lets the surface converter copy them, so the device texture may differ from the
 * image in format and size. The image is kept by reference, and InitDeviceResources can therefore
 * make the texture later or again.
 */
#include "materials/textures/KRResourceTextureInit.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/resources/KRGraphic4MemoryTexture.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "materials/textures/KRTextureDescription.h"
#include "materials/textures/KRTextureDeviceError.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <algorithm>
#include <array>

namespace {

using namespace nKRGraphic4;

constexpr char kLogGroup[] = "TextureManager";
constexpr int32_t kLogLevelError = 2;
constexpr int32_t kMessageLevel = 8;
constexpr uint32_t kCubeFaces = 6;
// Height maps are made into RGB textures.
constexpr uint32_t kHeightMapTypes[] = {6, 7};

cIDevice* UsableDevice() {
    cIDevice* device = GetCurrentDevice();
    return device && device->IsUsable() ? device : nullptr;
}

bool IsHeightMap(uint32_t format) { return std::ranges::find(kHeightMapTypes, format) != std::end(kHeightMapTypes); }

// Every level of the image's current face in a memory texture over the image's bytes;
// null, logged, when a level's bytes do not hold its size in its format.
cKRAutoRef<cMemoryTexture> WrapLevels(cIImageData* image) {
    // The memory texture points into the image's bytes, so the image must stay alive until the
    // copy is finished.
    cKRAutoRef<cMemoryTexture> memory(new cMemoryTexture);
    const uint32_t format = image->GetFormat();
    for (uint32_t level = 0; level < image->GetLevelCount(); ++level) {
        const uint32_t width = image->GetLevelWidth(level), height = image->GetLevelHeight(level);
        const uint32_t pitch = image->GetLevelPitch(level);
        const sSGLevelSize size = SGLevelSize(width, height, format);
        uint8_t* pixels = image->GetLevelPixels(level);
        // A single level that fails makes the whole result null, so a partly wrapped image does
        // not reach the converter.
        if (size.byteSize == 0 || pitch < size.pitch || image->GetLevelByteSize(level) < size.byteSize || !pixels) {
            cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
                .Log(kLogGroup, kLogLevelError,
                     "image level %u (%u x %u, format %u, pitch %u) holds %u bytes, not the %llu it needs: "
                     "nothing uploaded\n",
                     level, width, height, format, pitch, image->GetLevelByteSize(level),
                     (unsigned long long)size.byteSize);
            return {};
        }
        // Level 0 sets the format and AddLevel appends after it, so levels have to be taken in
        // rising order.
        if (level == 0)
            memory->Attach(pixels, image->GetPixelFormat(), width, height, int32_t(pitch));
        else
            memory->AddLevel(pixels, width, height, int32_t(pitch));
    }
    return memory;
}

}  // namespace

cKRResourceTextureInit::cKRResourceTextureInit(int32_t kind) : mKind(kind) {
    // The texture object exists with or without a device; its device texture comes with
    // the first InitDeviceResources on a usable device.
    if (kind == kKindCube)
        mTexture = static_cast<cIBaseTexture*>(static_cast<cICubeTexture*>(cCubeTexture::Create()));
    else
        mTexture = static_cast<cIBaseTexture*>(static_cast<cITexture*>(cTexture::Create()));
}

bool cKRResourceTextureInit::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // The class has two interface bases; cIKRUnknown is answered through the first, so every query
    // for it yields the same pointer.
    if (iid == cIKRUnknown::kIID || iid == cIKRTextureInit::kIID) return KRAnswerInterface<cIKRTextureInit>(this, out);
    if (iid == cIKRResourceTextureInit::kIID) return KRAnswerInterface<cIKRResourceTextureInit>(this, out);
    return false;
}

void cKRResourceTextureInit::InitDeviceResources() {
    try {
        MakeDeviceResources();
    } catch (const nBQGraphic4::cD3DException& error) {
        KRLogTextureDeviceError("making a texture of an image", error);
        ReleaseDeviceResources();
    }
}

void cKRResourceTextureInit::MakeDeviceResources() {
    cIDevice* device = UsableDevice();
    if (!device || !mTexture || mTexture->IsValid() || !mImage) return;
    ReleaseDeviceResources();
    // An image without faces or levels has nothing to make a texture of.
    if (mImage->GetFaceCount() == 0 || mImage->GetLevelCount() == 0) return;
    // The level sizes below are read from the current face, which an earlier user of the image may
    // have moved.
    mImage->SetCurrentFace(0);
    sKRTextureDescription description;
    const uint32_t flags = KRCurrentTextureFormatFlags();
    if (!KRChooseTextureDescription(&description, device, flags, mImage->GetLevelWidth(0), mImage->GetLevelHeight(0),
                                    int32_t(mLevelCount), mImage->GetPixelFormat(), IsHeightMap(mImage->GetFormat()),
                                    mKind))
        return;
    bool made = false;
    if (mKind == kKindCube)
        made = static_cast<cICubeTexture*>(mTexture.Get())
                   ->Create(device, description.width, description.format, uint32_t(description.levels),
                            mImage->GetScale(), kTextureManaged);
    else
        made = static_cast<cITexture*>(mTexture.Get())
                   ->Create(device, description.width, description.height, description.format,
                            uint32_t(description.levels), mImage->GetScale(), kTextureManaged);
    // A texture without its image would still count as valid and block the next try, so a failed
    // upload drops it.
    if (made && !Upload()) ReleaseDeviceResources();
}

void cKRResourceTextureInit::ReleaseDeviceResources() {
    if (mTexture) mTexture->ReleaseDeviceObject();
}

bool cKRResourceTextureInit::HasDeviceResources() { return mTexture && mTexture->IsValid(); }

void cKRResourceTextureInit::SetImageData(cIImageData* image, uint32_t levelCount) {
    mImage = image;
    mLevelCount = levelCount;
    // Without a device the image just stays recorded, and a later InitDeviceResources makes the
    // texture.
    if (!UsableDevice()) return;
    // MakeDeviceResources returns at once when the texture is valid, so the old one has to go
    // first for the new image to take effect.
    ReleaseDeviceResources();
    InitDeviceResources();
}

void cKRResourceTextureInit::SetImageResource(cIImageData* image) {
    mImage = image;
    // The device texture keeps its size, format and level count here; only its contents change.
    // With no device texture the image waits for InitDeviceResources.
    if (HasDeviceResources() && !Upload()) ReleaseDeviceResources();
}

bool cKRResourceTextureInit::Upload() {
    // UploadCube subtracts 1 from the face count as an unsigned number, so an image without faces
    // has to be stopped here.
    if (!mImage || mImage->GetFaceCount() == 0 || mImage->GetLevelCount() == 0) return false;
    if (mKind == kKindCube) return UploadCube(static_cast<cICubeTexture*>(mTexture.Get()));
    return Upload2D(static_cast<cITexture*>(mTexture.Get()));
}

bool KRUploadImageLevels(cIImageData* image, cITexture* texture) {
    if (!image || !texture) return false;
    cKRAutoRef<cMemoryTexture> levels = WrapLevels(image);
    return levels && GetSurfaceConverter()->CopyTexture(levels, texture);
}

bool cKRResourceTextureInit::Upload2D(cITexture* texture) {
    mImage->SetCurrentFace(0);
    return KRUploadImageLevels(mImage, texture);
}

bool cKRResourceTextureInit::UploadCube(cICubeTexture* texture) {
    // An image of fewer faces repeats its last face.
    const uint32_t faceCount = mImage->GetFaceCount();
    // This array owns the memory textures while sources holds bare pointers to them, so it has to
    // outlive the copy.
    std::array<cKRAutoRef<cMemoryTexture>, kCubeFaces> faces;
    cITexture* sources[kCubeFaces] = {};
    for (uint32_t face = 0; face < kCubeFaces; ++face) {
        // With 4 faces in the image, the cube takes faces 0, 1, 2, 3, 3, 3.
        mImage->SetCurrentFace(std::min(face, faceCount - 1));
        faces[face] = WrapLevels(mImage);
        if (!faces[face]) return false;
        sources[face] = faces[face].Get();
    }
    // The copy runs after the face has changed, so it depends on level pointers staying valid
    // across SetCurrentFace.
    mImage->SetCurrentFace(0);
    return GetSurfaceConverter()->CopyCubeTexture(sources, texture);
}

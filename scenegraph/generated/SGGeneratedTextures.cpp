/*
 * Turns generated images into resource texture initializers. The Create functions ask an SGMake
 * function for a filled image and pass it to SGWrapImage, which picks the initializer class by
 * face count and gives it the image. SGNewGeneratedImage is the shared first step for makers that
 * need blank image data. Failures travel back as a null image or false, and the image and
 * initializer are held by automatic references, so an early return releases them.
 */
#include "scenegraph/generated/SGGeneratedTextures.h"

#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/generated/SGGeneratedImage.h"

namespace {

constexpr uint32_t kCubeFaces = 6;
// The texture system chooses the level count of images that do not ask for theirs.
constexpr uint32_t kChosenLevels = 0;

// Takes the maker's result directly: the temporary keeps the image alive for the whole call. A
// null image simply gives false, since the maker has already logged why.
bool Wrapped(const cKRAutoRef<cIImageData>& image, uint32_t levelCount, cIKRResourceTextureInit** out) {
    return image && SGWrapImage(image.Get(), levelCount, out);
}

}  // namespace

cKRAutoRef<cIImageData> SGNewGeneratedImage(const char* what, uint32_t width, uint32_t height, uint32_t levelCount,
                                            uint32_t format, uint32_t faceCount) {
    cKRAutoRef<cIImageData> image;
    if (!KRCreateInstance(cImageData::kCLSID, image.Receive())) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kSGGeneratedLogGroup, kSGGeneratedLogError, "%s texture: image data (class 0x%08x) cannot be made\n",
                 what, cImageData::kCLSID);
        return {};
    }
    // Creation by class id gives an object without a size, so Init must succeed before the image
    // is handed out. When it refuses, the automatic reference frees the object.
    if (!image->Init(width, height, levelCount, format, 1.0f, faceCount)) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kSGGeneratedLogGroup, kSGGeneratedLogError, "%s texture: %u x %u with %u faces cannot be made\n", what,
                 width, height, faceCount);
        return {};
    }
    return image;
}

bool SGWrapImage(cIImageData* image, uint32_t levelCount, cIKRResourceTextureInit** out) {
    if (!image || !out) return false;
    // Only the face count decides: six faces take the cube class, any other number the plain one.
    const uint32_t classId = image->GetFaceCount() == kCubeFaces ? cIKRResourceTextureInit::kCubeCLSID
                                                                 : cIKRResourceTextureInit::kPlainCLSID;
    cKRAutoRef<cIKRResourceTextureInit> init;
    if (!KRCreateInstance(classId, init.Receive())) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kSGGeneratedLogGroup, kSGGeneratedLogError,
                 "generated texture: its initializer (class 0x%08x) cannot be made\n", classId);
        return false;
    }
    // The initializer gets its image before it is handed out. *out is written only on success, so
    // after a false answer it keeps what the caller had there.
    init->SetImageData(image, levelCount);
    *out = init.Detach();
    return true;
}

bool CreateNoiseTexture(uint32_t width, uint32_t height, int32_t seed, float xPeriod, float yPeriod,
                        cIKRResourceTextureInit** out) {
    return Wrapped(SGMakeNoiseImage(width, height, seed, xPeriod, yPeriod), kChosenLevels, out);
}

bool CreateMipTestTexture(uint32_t width, uint32_t height, cIKRResourceTextureInit** out) {
    cKRAutoRef<cIImageData> image = SGMakeMipTestImage(width, height);
    // Passes the image's own level count instead of kChosenLevels, because each level was filled
    // with its own hue and the texture should have exactly those levels.
    return image && SGWrapImage(image.Get(), image->GetLevelCount(), out);
}

bool CreateHueStepTexture(uint32_t width, uint32_t height, float startHue, float hueStep,
                          cIKRResourceTextureInit** out) {
    cKRAutoRef<cIImageData> image = SGMakeHueStepImage(width, height, startHue, hueStep);
    // The own count here too, for the same reason: the levels differ in colour by design and are
    // not reductions of level 0.
    return image && SGWrapImage(image.Get(), image->GetLevelCount(), out);
}

bool CreateColourCubeTexture(uint32_t size, cIKRResourceTextureInit** out) {
    // The image is made with a single level, so the choice of level count is left to the texture
    // system.
    return Wrapped(SGMakeColourCubeImage(size), kChosenLevels, out);
}

bool CreateHorizontalRampTexture(uint32_t width, uint32_t height, const float a[3], const float b[3],
                                 cIKRResourceTextureInit** out) {
    return Wrapped(SGMakeHorizontalRampImage(width, height, a, b), kChosenLevels, out);
}

bool CreateVerticalRampTexture(uint32_t width, uint32_t height, const float a[3], const float b[3],
                               cIKRResourceTextureInit** out) {
    return Wrapped(SGMakeVerticalRampImage(width, height, a, b), kChosenLevels, out);
}

bool CreateAlphaFalloffCubeTexture(uint32_t size, const float range[2], const float direction[3], int32_t exponent,
                                   cIKRResourceTextureInit** out) {
    // A size below 2 comes back from the maker as a null image, so this answers false and leaves
    // out unwritten.
    return Wrapped(SGMakeAlphaFalloffCubeImage(size, range, direction, exponent), kChosenLevels, out);
}

/*
 * Loads the layer and mask images of a skin texture by name and runs the composition steps that a
 * derived recipe supplies. AddLayer collects the names, AdjustSize loads the images and settles
 * the size, and Initialize composes into the texture, reusing those images or loading them if none
 * are held. The name lists and image lists run in parallel, so one index means the same layer in
 * all four. The free functions do the loading, format conversion, mask sampling and logging that
 * recipes share.
 */
#include "characters/skin/NQSkinTextureRecipe.h"

#include "characters/builder/NQCharacterServices.h"
#include "characters/skin/NQSkinMipLevels.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/IImageData.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>

namespace nNQSkinTextureRecipe {

constexpr int32_t kMessageLevel = 8;
constexpr uint32_t kImageDataType = 0x1c4a276c;
constexpr char kSourceFile[] = "NQSkinCompositionSupport";
constexpr char kCannotLoad[] = "Could not load texture %s! Cannot composite!\n";

}  // namespace nNQSkinTextureRecipe

// Text beyond 1023 characters is cut off by vsnprintf. The finished text is passed on through
// "%s", so a percent sign in a texture name is not read as a format again.
void NQSkinLog(int32_t line, const char* group, const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    cBQDebugMessage(nNQSkinTextureRecipe::kMessageLevel, nNQSkinTextureRecipe::kSourceFile, line)
        .Log(group, kKRLogError, "%s", text);
}

bool NQLoadSkinTexture(const char* name, cKRAutoRef<cIImageData>& out) {
    out.Reset();
    if (!name || !*name) return false;
    cKRResKey key;
    SGResourceNameToKey(&key, (std::string(name) + "_txtr").c_str(), nNQSkinTextureRecipe::kImageDataType, nullptr);
    out = NQLoadCharacterResource<cIImageData>(key);
    // The second try is made only when the name led to another group; otherwise it would repeat
    // the same lookup.
    if (!out && key.mGroup != kSGDefaultGroup) {
        key.mGroup = kSGDefaultGroup;
        out = NQLoadCharacterResource<cIImageData>(key);
    }
    if (!out) NQSkinLog(__LINE__, kNQSkinLogGroup, "Texture %s could not be loaded!\n", name);
    return bool(out);
}

// Answers by loading the texture, so each call costs a load attempt, and a named texture that is
// missing leaves a log message.
bool NQSkinTextureExists(const char* name) {
    cKRAutoRef<cIImageData> image;
    return NQLoadSkinTexture(name, image);
}

cKRAutoRef<cIImageData> NQConvertSkinLevel(cIImageData* image, uint32_t level, uint32_t format) {
    if (!image || level >= image->GetLevelCount() || !image->GetLevelPixels(level)) return {};
    const uint32_t width = image->GetLevelWidth(level), height = image->GetLevelHeight(level);
    cKRAutoRef<cIImageData> converted = NQNewSkinImage(width, height, format);
    if (!converted) return {};
    cKRAutoRef<nKRGraphic4::cMemorySurface> target(new nKRGraphic4::cMemorySurface(
        converted->GetLevelPixels(0), converted->GetPixelFormat(), width, height, int32_t(converted->GetLevelPitch(0))));
    if (!nKRGraphic4::GetSurfaceConverter()->LoadFromMemory(image->GetLevelPixels(level), image->GetPixelFormat(),
                                                           width, height, image->GetLevelPitch(level), target.Get()))
        return {};
    return converted;
}

// Expects a mask of one byte a texel and target sides above zero. With a mask 256 wide and a
// target 128 wide the step is 2.0 and half of it 1.0, so x = 0 reads texel 1 and x = 127 reads
// texel 255. The clamp keeps the index inside the mask.
uint8_t NQSkinMaskAlpha(cIImageData* alphaMask, uint32_t targetWidth, uint32_t targetHeight, uint32_t x, uint32_t y) {
    const uint64_t maskWidth = alphaMask->GetLevelWidth(0), maskHeight = alphaMask->GetLevelHeight(0);
    const uint64_t stepX = (maskWidth << 16) / targetWidth, stepY = (maskHeight << 16) / targetHeight;
    const uint64_t mx = std::min<uint64_t>((stepX / 2 + x * stepX) >> 16, maskWidth - 1);
    const uint64_t my = std::min<uint64_t>((stepY / 2 + y * stepY) >> 16, maskHeight - 1);
    return alphaMask->GetLevelPixels(0)[my * alphaMask->GetLevelPitch(0) + mx];
}

bool cNQSkinTextureRecipe::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID) return KRAnswerInterface<cIKRImageSource>(this, out);
    return false;
}

void cNQSkinTextureRecipe::AddLayer(const std::string& layer, const std::string& mask) {
    mLayerNames.push_back(layer);
    mMaskNames.push_back(mask);
}

bool cNQSkinTextureRecipe::LoadOne(const std::string& name, cKRAutoRef<cIImageData>& out) {
    if (!NQLoadSkinTexture(name.c_str(), out)) return false;
    // Compose refuses images smaller than the target, so the smallest width and the smallest
    // height win, each taken on its own: 512x256 and 256x512 give 256x256.
    mWidth = std::min(mWidth, out->GetLevelWidth(0));
    mHeight = std::min(mHeight, out->GetLevelHeight(0));
    mScale = std::max(mScale, out->GetScale());
    return true;
}

bool cNQSkinTextureRecipe::LoadInputs() {
    using namespace nNQSkinTextureRecipe;
    ReleaseInputs();
    // Start values for LoadOne's minimum and maximum: the first image loaded replaces the sides,
    // and the scale never drops below 0.0001.
    mWidth = mHeight = std::numeric_limits<int32_t>::max();
    mScale = 0.0001f;
    bool any = false;
    // A failure drops the images loaded so far, so that Compose cannot take a partial set for a
    // complete one.
    auto fail = [&](const std::string& name) {
        NQSkinLog(__LINE__, kNQSkinLogGroup, kCannotLoad, name.c_str());
        ReleaseInputs();
        return false;
    };
    // A layer without a name (one without this kind of texture) stays empty.
    for (const std::string& name : mLayerNames) {
        // The slot is added before the name is tested, so that mLayers keeps the same index as
        // mLayerNames.
        mLayers.emplace_back();
        if (name.empty()) continue;
        if (!LoadOne(name, mLayers.back())) return fail(name);
        any = true;
    }
    for (size_t i = 0; i < mMaskNames.size(); ++i) {
        const std::string& name = mMaskNames[i];
        mMasks.emplace_back();
        // A mask that is its own layer's texture shares the loaded image, whose size is already
        // counted. Any other mask must have a name and load. This holds for the first layer too,
        // although Compose does not use its mask.
        if (!name.empty() && i < mLayers.size() && name == mLayerNames[i] && mLayers[i])
            mMasks.back() = mLayers[i];
        else if (name.empty() || !LoadOne(name, mMasks.back()))
            return fail(name);
        any = true;
    }
    // Reached only when no layer was added, since each mask either loads or ends the call.
    if (!any) mWidth = mHeight = 256;
    return true;
}

void cNQSkinTextureRecipe::ReleaseInputs() {
    mLayers.clear();
    mMasks.clear();
}

bool cNQSkinTextureRecipe::AdjustSize(uint32_t* width, uint32_t* height, uint32_t* levels, float* scale) {
    LoadInputs();
    if (width) *width = mWidth;
    if (height) *height = mHeight;
    if (levels) *levels = 0;
    if (scale) *scale = mScale;
    return true;
}

void cNQSkinTextureRecipe::Initialize(nKRGraphic4::cITexture* texture) {
    if (texture) Compose(texture->GetLevelSurface(0));
}

bool cNQSkinTextureRecipe::Compose(nKRGraphic4::cISurface* output) {
    if (!output) return false;
    // Images still held from AdjustSize are used as they are. When all layers are nameless none is
    // set, so the inputs are loaded again, and the empty slots are then enough to go on.
    const bool loaded = std::any_of(mLayers.begin(), mLayers.end(), [](const auto& layer) { return bool(layer); });
    if (!loaded && (!LoadInputs() || mLayers.empty())) return false;
    // The surface decides the target size, not mWidth and mHeight, so the loaded images are
    // checked against it below.
    const uint32_t width = output->GetWidth(), height = output->GetHeight();
    for (size_t i = 0; i < mLayerNames.size(); ++i) {
        cKRAutoRef<cIImageData> layer = i < mLayers.size() ? mLayers[i] : cKRAutoRef<cIImageData>();
        cIImageData* mask = i < mMasks.size() ? mMasks[i].Get() : nullptr;
        const std::string& name = mLayerNames[i];
        if (layer && (layer->GetLevelWidth(0) < width || layer->GetLevelHeight(0) < height)) {
            NQSkinLog(__LINE__, kNQSkinLogGroup,
                      "All input textures are expected to be at least %dx%d, texture %s is %dx%d! Cannot composite!\n",
                      int(width), int(height), name.c_str(), int(layer->GetLevelWidth(0)), int(layer->GetLevelHeight(0)));
            return false;
        }
        // A nameless layer gets an image made by the derived recipe, so InitTexture and
        // BlendTextures always receive one.
        if (!layer) {
            cKRAutoRef<cIImageData> made;
            cImageData::Create()->QueryInterface(cIImageData::kIID, made.ReceiveVoid());
            if (!made || !CreateDefaultImageData(made.Get(), width, height)) {
                NQSkinLog(__LINE__, kNQSkinLogGroup, "Error occurred in CreateDefaultImageData()! Cannot composite!\n");
                return false;
            }
            layer = made;
        }
        // The first layer is the ground the others are laid on, so its mask plays no part.
        if (i == 0) {
            if (!InitTexture(width, height, layer.Get(), name)) {
                NQSkinLog(__LINE__, kNQSkinLogGroup, "Error occurred in InitTexture()! Cannot composite!\n");
                return false;
            }
            continue;
        }
        if (!mask) {
            NQSkinLog(__LINE__, kNQSkinLogGroup, nNQSkinTextureRecipe::kCannotLoad, name.c_str());
            return false;
        }
        if (mask->GetLevelWidth(0) < width || mask->GetLevelHeight(0) < height) {
            NQSkinLog(__LINE__, kNQSkinLogGroup,
                      "All input textures must be at least %dx%d, texture %s is %dx%d! Cannot composite!\n", int(width),
                      int(height), name.c_str(), int(mask->GetLevelWidth(0)), int(mask->GetLevelHeight(0)));
            return false;
        }
        if (!BlendTextures(layer.Get(), mask, name)) {
            NQSkinLog(__LINE__, kNQSkinLogGroup, "Error occurred in BlendTextures()! Cannot composite!\n");
            return false;
        }
    }
    // The output is handed on only here, so the returns above leave it untouched. They also leave
    // the inputs loaded until Done or the next LoadInputs releases them.
    const bool finished = Finish(output);
    ReleaseInputs();
    return finished;
}

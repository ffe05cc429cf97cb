/*
 * Turns a caller's pixel block into a repeating texture fill. SetImage only checks and copies the
 * pixels; GetStateBlock builds the texture and then the state block on first use, and again once
 * either reports itself invalid. Angle and offset are stored as given, and the factors MapPoint
 * uses are derived from them when a texture exists. GetStateBlock therefore has to succeed before
 * Emit, or the coordinates are not scaled to the texture.
 */
#include "graphics/draw2d/KRGraphic4TextureBrush.h"

#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/device/KRGraphic4FormatChoosers.h"
#include "graphics/resources/KRGraphic4ISurfaceConverter.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "graphics/resources/KRGraphic4TextureFitting.h"

#include <cmath>
#include <cstring>

namespace nKRGraphic4 {
namespace {

constexpr const char* kLogGroup = "Draw2D";
constexpr int32_t kFormatKind2DTexture = 4;
// Copies of the caller's image stay below this size.
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 31;

void LogFailure(const char* what) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "texture brush: %s\n", what);
}

}  // namespace

// The old image goes first, so a refused call leaves the brush empty; angle and offset survive.
// The copy takes pitch x height bytes, so the caller's last row must be readable over its full
// pitch, padding included.
bool cTextureBrush::SetImage(const void* pixels, cIPixelFormat* format, int32_t width, int32_t height, int32_t pitch) {
    ClearImage();
    if (!format || width < 0 || height < 0 || pitch < 0) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "texture brush: image of %d x %d, pitch %d, is refused\n", width, height, pitch);
        return false;
    }
    const uint64_t rowBytes = format->GetPitch(uint32_t(width));
    // Both factors are below 2^31, so the product cannot overflow 64 bits. An image of no rows
    // needs no pixels here; MakeTexture turns it down later.
    const uint64_t bytes = uint64_t(pitch) * uint64_t(height);
    if (uint64_t(pitch) < rowBytes || bytes > kMaxImageBytes || (bytes > 0 && !pixels)) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "texture brush: pitch %d of %d rows does not hold rows of %llu bytes\n", pitch, height,
                 static_cast<unsigned long long>(rowBytes));
        return false;
    }
    mFormat = format;
    mWidth = width, mHeight = height, mPitch = pitch;
    mPixels.assign(static_cast<const uint8_t*>(pixels), static_cast<const uint8_t*>(pixels) + bytes);
    return true;
}

void cTextureBrush::ClearImage() {
    mPixels.clear();
    mFormat = nullptr;
    mWidth = mHeight = mPitch = 0;
    mTexture.Reset();
    mBlock.Reset();
}

// The angle is in radians. Coordinates count in whole textures, so each matrix row is divided by
// the level 0 size: at angle 0 on a 256 x 128 texture the point (64, 64) maps to (0.25, 0.5)
// before the offset.
void cTextureBrush::SetRotation(float angle) {
    mAngle = angle;
    if (!HasTexture()) return;
    const float w = float(mTexture->GetLevelWidth(0)), h = float(mTexture->GetLevelHeight(0));
    const float c = std::cos(angle), s = std::sin(angle);
    mM11 = c / w, mM12 = -s / w;
    mM21 = s / h, mM22 = c / h;
}

void cTextureBrush::SetOffset(int32_t x, int32_t y) {
    mOffsetX = x, mOffsetY = y;
    if (!HasTexture()) return;
    const double w = mTexture->GetLevelWidth(0), h = mTexture->GetLevelHeight(0);
    // Whole repeats are dropped in double, so a large offset keeps its precision as a float: x =
    // 600 on a width of 256 leaves 88 / 256 = 0.34375. fmod keeps the sign, so -64 gives -0.25.
    mOffsetU = float(std::fmod(double(x), w) / w);
    mOffsetV = float(std::fmod(double(y), h) / h);
}

void cTextureBrush::GetOffset(int32_t* x, int32_t* y) {
    *x = mOffsetX;
    *y = mOffsetY;
}

void cTextureBrush::MapPoint(float x, float y, float* u, float* v) const {
    *u = mM11 * x + mM12 * y + mOffsetU;
    *v = mM21 * x + mM22 * y + mOffsetV;
}

bool cTextureBrush::Emit(cIDraw2D* draw2D, uint32_t, uint32_t count, const float* points, const float*) {
    // The vertex colour can be 0 because the stage set in MakeStateBlock takes both colour and
    // alpha from the texture.
    return EmitFan(draw2D, count, points, [this](uint32_t, float x, float y, uint32_t* c, float* u, float* v) {
        *c = 0;
        MapPoint(x, y, u, v);
    });
}

// The pointer is borrowed from mBlock, with no reference added for the caller. MakeTexture drops
// the block too, so a new texture is not paired with the old one's block.
cIStateBlock* cTextureBrush::GetStateBlock(cIDraw2D* draw2D, cIDevice* device) {
    if (!device) return nullptr;
    if (!HasTexture() && !MakeTexture(device)) return nullptr;
    if ((!mBlock || !mBlock->IsValid()) && !MakeStateBlock(draw2D, device)) return nullptr;
    return mBlock.Get();
}

// The image through a staging texture in system memory into a managed one of a format
// and size the device takes.
bool cTextureBrush::MakeTexture(cIDevice* device) {
    mTexture.Reset();
    mBlock.Reset();
    if (!mFormat || mWidth == 0 || mHeight == 0 || mPixels.empty()) {
        LogFailure("no image to make a texture of");
        return false;
    }
    cIDeviceCaps* caps = device->GetCaps();
    if (!caps) return false;
    const std::vector<cIPixelFormat*> formats = caps->EnumFormatsForCurrentAdapter(kFormatKind2DTexture, mFormat->GetKind());
    int32_t alphaBits = 0;
    cKRAutoRef<cIRGBPixelFormat> rgb;
    if (KRQueryInterface(mFormat, rgb.Receive())) alphaBits = rgb->GetAlphaBits();
    cIPixelFormat* textureFormat = FindBestPixelFormat(formats, mFormat->GetBitsPerPixel(), alphaBits);
    if (!textureFormat) {
        LogFailure("the device offers no texture format for the image");
        return false;
    }
    uint32_t width = uint32_t(mWidth), height = uint32_t(mHeight);
    int32_t levels = 1;
    // Fitting may change width and height: both textures use the fitted size, while the converter
    // is still given the image's own size.
    FitTextureSizeToCaps(device, textureFormat, &width, &height, &levels, false);
    cKRAutoRef<cITexture> staging, texture;
    if (!KRCreateInstance(cTexture::kCLSID, staging.Receive()) || !KRCreateInstance(cTexture::kCLSID, texture.Receive())) {
        LogFailure("the texture class is not registered");
        return false;
    }
    if (!staging->Create(device, width, height, textureFormat, 1, 1.0f, kTextureSystemMemory)) {
        LogFailure("the staging texture was not made");
        return false;
    }
    cISurfaceConverter* converter = GetSurfaceConverter();
    if (!converter->LoadFromMemory(mPixels.data(), mFormat, uint32_t(mWidth), uint32_t(mHeight), uint32_t(mPitch),
                                   staging->GetLevelSurface(0))) {
        LogFailure("the image did not load into the staging texture");
        return false;
    }
    if (!texture->Create(device, width, height, textureFormat, 1, 1.0f, kTextureManaged) ||
        !texture->GetLevelSurface(0)->CopyAll(staging->GetLevelSurface(0))) {
        LogFailure("the managed texture was not made");
        return false;
    }
    // Assigned only after every step succeeded, so a failure leaves no texture and the next
    // GetStateBlock tries again. The size is known only now, hence the stored angle and offset are
    // applied once more.
    mTexture = texture;
    SetRotation(mAngle);
    SetOffset(mOffsetX, mOffsetY);
    return true;
}

bool cTextureBrush::MakeStateBlock(cIDraw2D* draw2D, cIDevice* device) {
    cIDeviceState* state = device->GetDeviceState();
    if (!state) return false;
    // The base states come first so that the values below override them, and the block is created
    // last, when all are in place. This method does not put the device's earlier states back.
    draw2D->ApplyBaseStates();
    cTextureFilterState filter;
    filter.sampler = 0, filter.magnification = 1, filter.minification = 1, filter.maxAnisotropy = 1;
    state->ApplyStateValue(filter);
    cTextureMipFilterState mip;
    state->ApplyStateValue(mip);
    cTextureBlendState stage;
    stage.stage = 0;
    stage.colorOperation = stage.alphaOperation = 1;  // select argument 1: the texture
    stage.colorArgument1 = stage.alphaArgument1 = 2;
    state->ApplyStateValue(stage);
    state->SetTexture(0, mTexture.Get());
    state->CreateStateBlock(kStatePixel | kStateVertexInput, mBlock.Receive());
    return mBlock != nullptr;
}

}  // namespace nKRGraphic4

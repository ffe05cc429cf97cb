/*
 * Fills runs of pixels in one locked pixel buffer with a solid colour, a gradient or a texture,
 * and turns anti-aliased polygons into such runs itself. SetTarget comes first: it locks the
 * buffer, picks a filler for its format and caches address and pitch in mSurface, which the fills
 * read. DrawPrimitive either asks for runs, which come back through FillSpans, or counts 8 x 8
 * sub-samples a pixel. Drawing and LockSurface share one target lock, whose level UpdateLock
 * derives from what both want. While no lock is held mSurface.data is null and the fills do
 * nothing.
 */
#include "buffers2d/canvas/TovSpanCanvas.h"

#include "buffers2d/TovBufferFormat.h"
#include "buffers2d/TovFloatSteps.h"
#include "buffers2d/spans/TovMakeSpanFiller.h"
#include "buffers2d/spans/TovSourceMode.h"
#include "buffers2d/spans/TovSpanTable.h"
#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr const char* kLogGroup = "Tov";

// Unlock must be given the same bits as the Lock before it, so both sets are named here and
// mLockLevel records which one is in force.
constexpr uint32_t kReadLockBits = kTovLockBlitSource;
constexpr uint32_t kWriteLockBits = kTovLockWrite | kTovLockBlitSource;
// The bit by which a fill names itself as the texture's locker.
constexpr uint32_t kTextureLockBits = 0x800;

// 255 x 65536: a gradient value of 1.0 in 8.16 fixed point.
constexpr double kGradientUnit = 16711680.0;
// Half of the last fraction bit, so that the fillers' truncation rounds.
constexpr int64_t kGradientHalf = 0x8000;
constexpr double kFixedOne = 65536.0;
// 1.0 in 16.16; a texture whose two rounded scales both equal it takes the unscaled path.
constexpr int32_t kUnscaled = 0x10000;

// The anti-aliased fill samples 8 x 8 points a pixel.
constexpr int kSubShift = 3;
constexpr int32_t kSubSamples = 1 << kSubShift;
constexpr uint8_t kFullCoverage = kSubSamples * kSubSamples;
// The polygon filler's columns and rows are 16-bit: a shape is filled in bands whose
// sub-sample extent stays inside that range.
constexpr int32_t kBandPixels = cKRPolygonFiller::kMaxCoordinate / kSubSamples;
// Bounds on the float steps of geometry, far beyond any target.
constexpr int64_t kGeometryLimit = int64_t(1) << 40;

// Rectangles that do not overlap give the default rectangle, not one whose right lies left of its
// left.
cKRRect Intersect(const cKRRect& a, const cKRRect& b) {
    cKRRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (r.IsEmpty()) return cKRRect{};
    return r;
}

// Division in C++ truncates towards zero, which is wrong for columns left of 0. One is taken off
// when there is a remainder and the signs differ: -7 / 2 gives -3, then -4. CeilDiv(7, 2) negates
// FloorDiv(-7, 2) and gives 4.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// A float scale in 16.16, kept positive and inside 32 bits.
int32_t FixedStep(double value) { return int32_t(std::clamp<int64_t>(TovRoundClamped(value, kTovInt32Limit), 1, kTovInt32Limit)); }

// Appends the part of each run inside the columns [first, end) and rows [top, bottom).
void TrimSpans(const TovSpan* spans, uint32_t count, int64_t first, int64_t end, int64_t top, int64_t bottom,
               std::vector<TovSpan>& out) {
    // The result replaces the old content, and the runs keep their order.
    out.clear();
    for (uint32_t i = 0; i < count; ++i) {
        const TovSpan& s = spans[i];
        const int64_t row = s.Row();
        if (row < top || row >= bottom) continue;
        // Example: a run over columns 5 to 11 cut to [8, 10) becomes a run of 2 pixels starting at
        // 8. A run with nothing left is dropped, so the result may be shorter than the input.
        const int64_t a = std::max<int64_t>(s.FirstColumn(), first);
        const int64_t b = std::min<int64_t>(s.EndColumn(), end);
        if (a < b) out.push_back(TovMakeSpan(uint32_t(row), uint32_t(a), uint32_t(b - a)));
    }
}

}  // namespace

cTovSpanCanvas::~cTovSpanCanvas() {
    // An owner that forgot ReleaseTarget must not leave the buffer locked for good.
    ReleaseTarget();
    ReleaseTexture();
}

bool cTovSpanCanvas::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cITovCanvas::kIID) return KRAnswerInterface<cITovCanvas>(this, out);
    return false;
}

// The old target goes first, so a failure leaves the canvas without one. The reference gained from
// KRQueryInterface is kept only on success; each failing path below gives back what it has taken
// so far, the lock before the reference.
bool cTovSpanCanvas::SetTarget(cIKRUnknown* object) {
    ReleaseTarget();
    cITovBuffer* target = nullptr;
    if (!KRQueryInterface(object, &target)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 3, "span canvas target is not a pixel buffer\n");
        return false;
    }
    const int32_t width = target->GetWidth(), height = target->GetHeight();
    if (width > kMaxTargetSize || height > kMaxTargetSize) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 3, "span canvas target %d x %d exceeds %d pixels a side\n", width, height, kMaxTargetSize);
        target->Release();
        return false;
    }
    if (!target->Lock(kWriteLockBits)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 3, "span canvas target cannot be locked\n");
        target->Release();
        return false;
    }
    cTovBufferFormat format;
    target->GetFormat(&format);
    mFiller = TovMakeSpanFiller(format.format);
    if (!mFiller) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 3, "span canvas has no filler for format %u\n", format.format);
        target->Unlock(kWriteLockBits);
        target->Release();
        return false;
    }
    mTarget = target;
    mTargetWidth = width;
    mTargetHeight = height;
    // This can only shrink the clip. After a change to a larger target, SetClip has to be called
    // to widen it again.
    mClip = Intersect(mClip, cKRRect{0, 0, width, height});
    ReadTargetSurface();
    // The lock was taken above, not through UpdateLock, so level and hold are recorded by hand.
    // The next UpdateLock then sees that nothing has to change.
    mLockLevel = mDrawingHold = kLockWrite;
    mTileOn = false;
    // Needs mTarget set, since SetColors packs through it. Passing each entry's own address is
    // harmless: the word is read before it is written back.
    for (int i = 0; i < 4; ++i) SetColors(uint32_t(i), 1, &mColors[i]);  // packed for the new format
    return true;
}

// May be called repeatedly; without a target only the filler is reset. UpdateLock has to run while
// mTarget is still set, because it returns early without one and the buffer would stay locked.
void cTovSpanCanvas::ReleaseTarget() {
    mFiller.reset();
    if (!mTarget) return;
    mDrawingHold = mSurfaceRequest = kLockNone;
    UpdateLock();
    std::exchange(mTarget, nullptr)->Release();
    mTargetWidth = mTargetHeight = 0;
    mSurface = TovSurfaceDesc{};
}

void cTovSpanCanvas::GetTargetRect(cKRRect* out) {
    if (mTarget)
        mTarget->GetRect(out);
    else
        *out = cKRRect{};
}

// Without a target the width and height are 0, so the clip becomes empty and the answer is false.
// Only the anti-aliased fill consults mClip; FillSpans hands its runs on without cutting them to
// it.
bool cTovSpanCanvas::SetClip(const cKRRect* clip) {
    mClip = Intersect(*clip, cKRRect{0, 0, mTargetWidth, mTargetHeight});
    return !mClip.IsEmpty();
}

void cTovSpanCanvas::SetColors(uint32_t first, uint32_t count, const uint32_t* colors) {
    // The sum is made in 64 bits so that a huge first cannot wrap round to a valid index. Colours
    // beyond the fourth are ignored.
    for (uint32_t i = 0; i < count && uint64_t(first) + i < 4; ++i) {
        const uint32_t word = colors[i];
        mColors[first + i] = word;
        // The word is laid out as 0xAARRGGBB: 0x80FF4020 packs red 255, green 64, blue 32 and
        // alpha 128. Without a target 0 is stored, and SetTarget packs the kept words later.
        mPackedColors[first + i] =
            mTarget ? mTarget->PackRGBA((word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF, word >> 24) : 0;
    }
}

// Reads twelve floats: four channel values at the origin, then their change per column, then their
// change per row. Null turns the gradient off.
void cTovSpanCanvas::SetGradient(const float* gradient, float originX, float originY) {
    if (!gradient) {
        mGradientOn = false;
        return;
    }
    for (int c = 0; c < 4; ++c) {
        const int64_t xStep = TovRoundClamped(double(gradient[4 + c]) * kGradientUnit, kTovInt32Limit);
        const int64_t yStep = TovRoundClamped(double(gradient[8 + c]) * kGradientUnit, kTovInt32Limit);
        // Moves the start value from the origin back to column 0, row 0. With a step of 65536 per
        // column and an origin at x = 10, the shift is 655360; ten steps from the start then give
        // the value at the origin again.
        const double shift = std::trunc(TovClampForStep(double(originX) * double(xStep) + double(originY) * double(yStep),
                                                        kGeometryLimit << 16));
        const int64_t start = TovRoundClamped(double(gradient[c]) * kGradientUnit, kTovInt32Limit) + kGradientHalf -
                              int64_t(shift);
        mGradient.column[c] = int32_t(xStep);
        mGradient.row[c] = int32_t(yStep);
        mGradient.start[c] = int32_t(uint32_t(uint64_t(start)));  // the field wraps in 32 bits
    }
    mGradientOn = true;
}

// The member is nulled before the release, so a second call finds nothing to release.
void cTovSpanCanvas::ReleaseTexture() {
    if (cITovBuffer* texture = std::exchange(mTexture, nullptr)) texture->Release();
}

// The old texture is released before any check, so after a failure FillSpans draws with the
// gradient or the solid colour. The destination is optional and is written only on success. The
// tile setting is left as it was.
bool cTovSpanCanvas::SetTexture(cIKRUnknown* object, float x, float y, float scaleX, float scaleY,
                                cKRRect* destination) {
    ReleaseTexture();
    if (!object) return false;
    if (!(std::isfinite(scaleX) && scaleX > 0 && std::isfinite(scaleY) && scaleY > 0)) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 3, "span canvas texture scale %g x %g is not positive\n", double(scaleX), double(scaleY));
        return false;
    }
    cITovBuffer* texture = nullptr;
    if (!KRQueryInterface(object, &texture)) {
        // Answering true here would turn every textured fill into a solid one unnoticed.
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 3, "span canvas texture is not a pixel buffer\n");
        return false;
    }
    mTexture = texture;
    const int32_t width = texture->GetWidth(), height = texture->GetHeight();
    // The scale is target pixels per texel and the step its inverse, both in 16.16. A scale of 2
    // gives a scale of 0x20000 and a step of 0x8000, half a texel for each target pixel.
    mTextureScaleX = FixedStep(double(scaleX) * kFixedOne);
    mTextureScaleY = FixedStep(double(scaleY) * kFixedOne);
    mTextureStepX = FixedStep(kFixedOne / double(scaleX));
    mTextureStepY = FixedStep(kFixedOne / double(scaleY));
    cKRRect area;
    // Compares the rounded values, so a scale such as 1.000001 still counts as unscaled.
    if (mTextureScaleX == kUnscaled && mTextureScaleY == kUnscaled) {
        mTextureOriginX = TovClampToInt32(TovRoundClamped(x, kTovInt32Limit));
        mTextureOriginY = TovClampToInt32(TovRoundClamped(y, kTovInt32Limit));
        mScaled = false;
        area = cKRRect{mTextureOriginX, mTextureOriginY, TovClampToInt32(int64_t(mTextureOriginX) + width),
                       TovClampToInt32(int64_t(mTextureOriginY) + height)};
    } else {
        // The origin is kept in source units here: x = 10 at scale 2 gives 10 x 32768 = 327680,
        // which is 5 texels in 16.16. The unscaled branch keeps whole target pixels instead, so
        // readers of the origin must know which case holds.
        mTextureOriginX = TovClampToInt32(TovRoundClamped(double(mTextureStepX) * x, kTovInt32Limit));
        mTextureOriginY = TovClampToInt32(TovRoundClamped(double(mTextureStepY) * y, kTovInt32Limit));
        mScaled = true;
        // A half rounds down: the pixel whose centre the edge reaches is inside.
        auto edge = [](double v) { return TovClampToInt32(TovCeilClamped(v - 0.5, kTovInt32Limit)); };
        // Example: x = 10, scale 2 and a width of 8 texels give edges 10 and 26, the same columns
        // that the scaled fill works out for itself.
        area = cKRRect{edge(x), edge(y), edge(double(x) + double(scaleX) * width),
                       edge(double(y) + double(scaleY) * height)};
    }
    mTextureAreaWidth = area.right - area.left;
    mTextureAreaHeight = area.bottom - area.top;
    if (destination) *destination = area;
    return true;
}

// The tile is copied as given and cut to the texture only when a fill uses it. It stays on until
// ClearTextureTile or the next successful SetTarget.
void cTovSpanCanvas::SetTextureTile(const cKRRect* tile) {
    mTextureTile = *tile;
    mTileOn = true;
}

// Gives up only the drawing hold: a surface request still open from LockSurface keeps the target
// locked at its own level.
bool cTovSpanCanvas::Suspend() {
    mDrawingHold = kLockNone;
    UpdateLock();
    return true;
}

void cTovSpanCanvas::Resume() {
    mDrawingHold = mTarget ? kLockWrite : kLockNone;
    UpdateLock();
}

// Requests do not nest: a second call replaces the first, and one UnlockSurface ends both. A
// read-only request during drawing leaves the write lock in place. When locking fails, the
// description is still written, with null data.
bool cTovSpanCanvas::LockSurface(TovSurfaceDesc* out, bool readOnly) {
    if (!mTarget) return false;
    mSurfaceRequest = readOnly ? kLockRead : kLockWrite;
    UpdateLock();
    *out = mSurface;
    return mLockLevel != kLockNone;
}

void cTovSpanCanvas::UnlockSurface() {
    mSurfaceRequest = kLockNone;
    UpdateLock();
}

// Brings the lock to the higher of the two wanted levels. To change level it gives up the old lock
// before taking the new one, so between the two the target is not locked by this canvas.
void cTovSpanCanvas::UpdateLock() {
    const int32_t wanted = std::max(mDrawingHold, mSurfaceRequest);
    if (wanted == mLockLevel || !mTarget) return;
    if (mLockLevel == kLockRead) mTarget->Unlock(kReadLockBits);
    if (mLockLevel == kLockWrite) mTarget->Unlock(kWriteLockBits);
    mLockLevel = kLockNone;
    // The address is valid only under the lock; null makes the fills return early until a new lock
    // has been taken.
    mSurface.data = nullptr;
    if (wanted == kLockNone) return;
    // After a failure the level stays at kLockNone and so differs from the wanted one, which makes
    // the next call try again.
    if (!mTarget->Lock(wanted == kLockRead ? kReadLockBits : kWriteLockBits)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 3, "span canvas cannot lock its target again\n");
        return;
    }
    mLockLevel = wanted;
    ReadTargetSurface();
}

// Call only with a target set and locked, as both callers do, since it fetches the data address.
void cTovSpanCanvas::ReadTargetSurface() {
    cTovBufferFormat format;
    mTarget->GetFormat(&format);
    mSurface.width = uint32_t(mTarget->GetWidth());
    mSurface.height = uint32_t(mTarget->GetHeight());
    mSurface.format = format.format;
    mSurface.data = mTarget->GetData();
    mSurface.pitch = mTarget->GetPitch();
    mSurface.bytesPerPixel = mTarget->GetBytesPerPixel();
}

// The anti-aliased fills use colour 0 alone; texture, gradient and blend mode play no part in
// them. Points are x, y pairs, hence the factor 2. Left-over points are ignored: 7 points of
// triangles fill two triangles.
uint32_t cTovSpanCanvas::DrawPrimitive(uint32_t type, const float* points, uint32_t count) {
    if (!mAntiAlias) return kTovPrimitiveAsSpans;
    switch (type) {
        case kTovPrimitiveTriangles:
            for (uint32_t i = 0; i + 3 <= count; i += 3) FillAntiAliased(points + 2 * i, 3);
            return kTovPrimitiveDrawn;
        case kTovPrimitiveQuads:
            for (uint32_t i = 0; i + 4 <= count; i += 4) FillAntiAliased(points + 2 * i, 4);
            return kTovPrimitiveDrawn;
        case kTovPrimitivePolygon:
            FillAntiAliased(points, count);
            return kTovPrimitiveDrawn;
        default: return kTovPrimitiveSimplify;
    }
}

// A texture takes precedence over a gradient, and a gradient over the solid colour. Without a
// filler or a locked surface the call does nothing.
void cTovSpanCanvas::FillSpans(const TovSpan* spans, uint32_t count) {
    if (!spans || count == 0 || !mFiller || !mSurface.data) return;
    if (mTexture) {
        FillTextured(spans, count);
    } else if (mGradientOn) {
        if (mBlend)
            mFiller->FillGradientBlend(spans, count, mSurface, mGradient);
        else
            mFiller->FillGradient(spans, count, mSurface, mGradient);
    } else if (mBlend) {
        mFiller->FillSolidBlend(spans, count, mSurface, mPackedColors[0], mColors[0]);
    } else {
        mFiller->FillSolid(spans, count, mSurface, mPackedColors[0]);
    }
}

// The texture is locked for this one call. Once the lock is held, every way out has to pass an
// Unlock, which is why the cases below leave with break and not with return.
void cTovSpanCanvas::FillTextured(const TovSpan* spans, uint32_t count) {
    if (!mTexture->Lock(kTextureLockBits)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 3, "span canvas texture cannot be locked\n");
        return;
    }
    cTovBufferFormat format;
    mTexture->GetFormat(&format);
    TovSurfaceDesc source{mTexture->GetData(), mTexture->GetPitch(), uint32_t(mTexture->GetWidth()),
                          uint32_t(mTexture->GetHeight()), format.format, mTexture->GetBytesPerPixel()};
    const int32_t mode = TovSourceModeOf(format.format);
    if (mode < 0 || !source.data) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 3, "span canvas cannot draw from a texture of format %u\n", format.format);
        mTexture->Unlock(kTextureLockBits);
        return;
    }
    TovTextureParams params;
    params.sourceMode = uint32_t(mode);
    params.color = mColors[0];
    uint32_t key = 0;
    // The key is reduced to the bits that the source mode's mask keeps. Textures of the alpha mode
    // are never asked for one.
    if (uint32_t(mode) != kTovSourceAlpha8 && mTexture->GetColorKey(&key)) {
        params.colorKey = key & TovSourceKeyMask(uint32_t(mode));
        params.keyFlag = 1;
    }
    const uint32_t operation = TovChooseSpanOperation(mBlend, mModulate, mPremultiplied);
    const int64_t width = source.width, height = source.height;
    switch (TovChooseAddressKind(mTileOn, mScaled)) {
        case kTovAddressTiled: {
            const cKRRect tile = Intersect(mTextureTile, cKRRect{0, 0, int32_t(width), int32_t(height)});
            if (tile.IsEmpty()) break;
            // Moves the data to the tile's top left corner, so that the tile acts as a small
            // texture of its own. With left 4, top 2, 4 bytes a pixel and a pitch of 256, that is
            // 2 x 256 + 16 = 528 bytes. The phases below need the tile's size, so width and height
            // are replaced first.
            source.data += int64_t(tile.top) * source.pitch + int64_t(tile.left) * source.bytesPerPixel;
            source.width = uint32_t(tile.right - tile.left);
            source.height = uint32_t(tile.bottom - tile.top);
            params.xStart = TovTilePhase(mTextureOriginX, source.width);
            params.yStart = TovTilePhase(mTextureOriginY, source.height);
            const TovTiledSpan* records =
                mFiller->BuildTiledSpans(spans, count, mSurface, source, params, mSurface.bytesPerPixel);
            mFiller->FillTextured(records, count, mSurface, source, params,
                                  TovSpanEntry(kTovAddressTiled, operation));
            break;
        }
        case kTovAddressScaled: {
            // Pixel centres sample the texture; only the pixels whose sample (the last of a
            // run included) lies inside the texture are drawn.
            const int64_t xStart = int64_t(mTextureStepX / 2) - mTextureOriginX;
            const int64_t yStart = int64_t(mTextureStepY / 2) - mTextureOriginY;
            // Column x samples at xStart + x * step, which must lie between 0 and (width << 16) -
            // 1. With scale 2, x = 10 and 8 texels, xStart is 16384 - 327680 = -311296: first is
            // 9.5 rounded up, 10, and end is 25 + 1 = 26.
            const int64_t first = CeilDiv(-xStart, mTextureStepX);
            const int64_t end = FloorDiv((width << 16) - 1 - xStart, mTextureStepX) + 1;
            const int64_t top = CeilDiv(-yStart, mTextureStepY);
            const int64_t bottom = FloorDiv((height << 16) - 1 - yStart, mTextureStepY) + 1;
            TrimSpans(spans, count, first, end, top, bottom, mTrimmed);
            if (mTrimmed.empty()) break;
            // Only the low 32 bits are kept. A start of -311296 becomes 4294656000, and ten steps
            // of 32768 added in 32 bits wrap round to 16384, the middle of the first texel.
            params.xStart = uint32_t(uint64_t(xStart));
            params.yStart = uint32_t(uint64_t(yStart));
            params.xStep = uint32_t(mTextureStepX);
            params.yStep = uint32_t(mTextureStepY);
            const uint32_t n = uint32_t(mTrimmed.size());
            const TovScaledSpan* records =
                mFiller->BuildScaledSpans(mTrimmed.data(), n, mSurface, source, params, mSurface.bytesPerPixel);
            mFiller->FillTextured(records, n, mSurface, source, params, TovSpanEntry(kTovAddressScaled, operation));
            break;
        }
        default: {
            // Each target pixel reads one texel: with the origin at (10, 3), target (12, 5) reads
            // texel (2, 2). Nothing repeats here, so runs must first be cut to the area the
            // texture covers.
            TrimSpans(spans, count, mTextureOriginX, mTextureOriginX + width, mTextureOriginY,
                      mTextureOriginY + height, mTrimmed);
            if (mTrimmed.empty()) break;
            // The source of target (x, y) then lies at the same column and row.
            source.data -= int64_t(mTextureOriginX) * source.bytesPerPixel + int64_t(mTextureOriginY) * source.pitch;
            mFiller->FillTextured(mTrimmed.data(), uint32_t(mTrimmed.size()), mSurface, source, params,
                                  TovSpanEntry(kTovAddressDirect, operation));
            break;
        }
    }
    mTexture->Unlock(kTextureLockBits);
}

// Finds the pixels the polygon can touch inside the clip and fills them band by band.
void cTovSpanCanvas::FillAntiAliased(const float* points, uint32_t count) {
    if (count < 3 || !mTarget || !mSurface.data || mClip.IsEmpty()) return;
    double minX = points[0], maxX = points[0], minY = points[1], maxY = points[1];
    for (uint32_t i = 0; i < count; ++i) {
        const double x = points[2 * i], y = points[2 * i + 1];
        // One coordinate that is not finite drops the whole shape, before anything is turned into
        // an integer.
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    // Sample k has its centre at (k + 0.5) / 8, so the ceiling gives the first sample at or after
    // v, and the shift its pixel. For v = 2.95 that is sample 24, pixel 3: pixel 2 has no sample
    // that far right. endPixel rounds up instead: v = 5.1 gives sample 41 and end 6, so pixel 5 is
    // still included.
    auto firstPixel = [](double v) { return TovCeilClamped(v * kSubSamples - 0.5, kGeometryLimit) >> kSubShift; };
    auto endPixel = [](double v) {
        return (TovCeilClamped(v * kSubSamples - 0.5, kGeometryLimit) + kSubSamples - 1) >> kSubShift;
    };
    const int32_t firstColumn = int32_t(std::max<int64_t>(firstPixel(minX), mClip.left));
    const int32_t endColumn = int32_t(std::min<int64_t>(endPixel(maxX), mClip.right));
    const int32_t firstRow = int32_t(std::max<int64_t>(firstPixel(minY), mClip.top));
    const int32_t endRow = int32_t(std::min<int64_t>(endPixel(maxY), mClip.bottom));
    if (firstColumn >= endColumn || firstRow >= endRow) return;
    // Every band gets the complete polygon and keeps only its own part. The bands do not overlap,
    // so no pixel is blended twice.
    for (int32_t bx = firstColumn; bx < endColumn; bx += kBandPixels)
        for (int32_t by = firstRow; by < endRow; by += kBandPixels)
            FillAntiAliasedBand(points, count, bx, std::min(bx + kBandPixels, endColumn), by,
                                std::min(by + kBandPixels, endRow));
}

void cTovSpanCanvas::FillAntiAliasedBand(const float* points, uint32_t count, int32_t firstColumn,
                                         int32_t endColumn, int32_t firstRow, int32_t endRow) {
    mScaledPoints.resize(size_t(count) * 2);
    for (uint32_t i = 0; i < count; ++i) {
        // Coordinates become sub-samples counted from the band's corner: x = 12.5 in a band
        // starting at column 10 gives 20. The subtraction is done in double, before the narrowing
        // to float, so that distant shapes lose less precision.
        mScaledPoints[2 * i] = float((double(points[2 * i]) - firstColumn) * kSubSamples);
        mScaledPoints[2 * i + 1] = float((double(points[2 * i + 1]) - firstRow) * kSubSamples);
    }
    mPolygonFiller.SetPolygon(mScaledPoints.data(), count);
    const int32_t width = endColumn - firstColumn;
    const int32_t subEnd = width * kSubSamples;
    mCoverage.assign(size_t(width), 0);
    bool pending = false;
    int32_t row = 0;
    // Relies on spans arriving in ascending row order: the loop stops at the first row below the
    // band, and a change of pixel row means the finished row can be written. Up to eight sub-rows
    // add to the same counters before that.
    for (const KRPolygonSpan& span : mPolygonFiller.GetSpans()) {
        const int32_t pixelRow = (span.row >> kSubShift) + firstRow;
        if (pixelRow < firstRow) continue;
        if (pixelRow >= endRow) break;
        if (pending && pixelRow != row) WriteCoverageRow(row, firstColumn);
        row = pixelRow;
        pending = true;
        const int32_t start = std::max<int32_t>(span.first, 0), end = std::min<int32_t>(span.end, subEnd);
        if (start >= end) continue;
        const int32_t first = start >> kSubShift, last = end >> kSubShift;
        // Example: a run from 5 to 22 adds 3 samples to pixel 0, 8 to pixel 1 and 6 to pixel 2,
        // together 17. When both ends lie in one pixel, the plain difference is added.
        if (first == last) {
            mCoverage[size_t(first)] += uint8_t(end - start);
            continue;
        }
        mCoverage[size_t(first)] += uint8_t(kSubSamples - (start & (kSubSamples - 1)));
        for (int32_t c = first + 1; c < last; ++c) mCoverage[size_t(c)] += kSubSamples;
        // An end on a pixel boundary adds nothing to the last pixel. The test is needed for memory
        // too: at the band's right edge last equals the width, one past the end of mCoverage.
        if (end & (kSubSamples - 1)) mCoverage[size_t(last)] += uint8_t(end & (kSubSamples - 1));
    }
    if (pending) WriteCoverageRow(row, firstColumn);
    // The list gathers the full pixels of all rows of the band and is emptied afterwards, so that
    // the next band does not draw them again.
    if (!mFullRuns.empty()) mFiller->FillSolid(mFullRuns.data(), uint32_t(mFullRuns.size()), mSurface, mPackedColors[0]);
    mFullRuns.clear();
}

// Turns one row of sample counts into pixels: full ones are collected as runs, partial ones are
// blended with the target at once.
void cTovSpanCanvas::WriteCoverageRow(int32_t row, int32_t firstColumn) {
    const bool inside = row >= 0 && row < mTargetHeight;
    const uint32_t colour = mColors[0];
    const int32_t target[3] = {int32_t((colour >> 16) & 0xFF), int32_t((colour >> 8) & 0xFF), int32_t(colour & 0xFF)};
    for (size_t i = 0; i < mCoverage.size(); ++i) {
        // Reading also resets the counter for the next row. This must happen for rows outside the
        // target as well, so the loop runs even then.
        const int32_t coverage = std::exchange(mCoverage[i], uint8_t(0));
        if (!inside || coverage == 0) continue;
        const int32_t x = firstColumn + int32_t(i);
        if (coverage >= kFullCoverage) {
            // Runs of whole pixels go to the filler at the end of the shape: they never
            // share a pixel with the blended edges.
            if (!mFullRuns.empty() && mFullRuns.back().Row() == uint32_t(row) &&
                mFullRuns.back().EndColumn() == uint32_t(x))
                ++mFullRuns.back().end;
            else
                mFullRuns.push_back(TovMakeSpan(uint32_t(row), uint32_t(x), 1));
            continue;
        }
        uint8_t rgb[3] = {};
        mTarget->UnpackRGB(mTarget->GetPixel(x, row), &rgb[0], &rgb[1], &rgb[2]);
        // Scales 0 to 64 samples to 0 to 255: 32 gives 127 and 63 gives 251.
        const int32_t a = coverage * 255 >> 6;
        int32_t out[3];
        // Moves each channel towards the colour by a / 256, with 128 added for rounding. From 0
        // towards 200 with a = 127: (25400 + 128) >> 8 = 99.
        for (int c = 0; c < 3; ++c) out[c] = rgb[c] + ((a * (target[c] - rgb[c]) + 128) >> 8);
        mTarget->SetPixel(x, row, mTarget->PackRGB(uint32_t(out[0]), uint32_t(out[1]), uint32_t(out[2])));
    }
}

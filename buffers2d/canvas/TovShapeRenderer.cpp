/*
 * Draws shapes on a canvas made for the current target and breaks down the primitives which that
 * canvas does not take as they are. The setters for blending, line width, clip and the like just
 * record values, while colours, gradient and texture go straight to the canvas. A drawing request
 * sends the recorded changes through SyncState and then enters Dispatch, where the canvas's answer
 * ends the work or leads to Convert, which offers simpler shapes to Dispatch again, or to
 * MakeSpans, which ends in FillSpans. SetTarget has to come before drawing: with no canvas,
 * drawing requests do nothing.
 */
#include "buffers2d/canvas/TovShapeRenderer.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovBufferManager.h"
#include "buffers2d/canvas/TovShapeConversion.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"

#include <cmath>
#include <utility>

namespace {

constexpr const char* kLogGroup = "Tov";

// Points (not floats) that one primitive of a type takes; 0: all points make one.
uint32_t PointsPerPrimitive(uint32_t type) {
    switch (type) {
        case kTovPrimitivePoints: return 1;
        case kTovPrimitiveLines:
        case kTovPrimitiveRectangles:
        case kTovPrimitiveEllipses:
        case kTovPrimitiveFilledEllipses: return 2;
        case kTovPrimitiveTriangles: return 3;
        case kTovPrimitiveBeziers:
        case kTovPrimitiveQuads: return 4;
        default: return 0;
    }
}

// The rectangle's corners as two float points.
void RectPoints(const cKRRect& r, float* out) {
    out[0] = float(r.left), out[1] = float(r.top), out[2] = float(r.right), out[3] = float(r.bottom);
}

}  // namespace

cIKRUnknown* cTovShapeRenderer::Create() { return static_cast<cITovShapeRenderer*>(new cTovShapeRenderer); }

// The canvas gives up the target before the renderer drops its own reference to it.
cTovShapeRenderer::~cTovShapeRenderer() {
    ReleaseCanvas();
    if (mTarget) std::exchange(mTarget, nullptr)->Release();
}

bool cTovShapeRenderer::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cITovShapeRenderer::kIID) return KRAnswerInterface<cITovShapeRenderer>(this, out);
    return false;
}

// Rounds to the nearest whole width from 1 to 65536: 1.4 gives 1, 1.5 gives 2 and 0 gives 1. The
// upper limit is applied before the conversion, since converting a float beyond the range of
// int32_t is undefined.
int32_t cTovShapeRenderer::WholePixelWidth(float width) {
    const float rounded = std::trunc(width + 0.5f);
    // Widths beyond any target are as good as the widest target.
    const int32_t pixels = rounded < 65536.0f ? int32_t(rounded) : 65536;
    return pixels > 0 ? pixels : 1;
}

// --- views and state ---------------------------------------------------------------

void cTovShapeRenderer::SaveView() { mViews.push_back({mOriginX, mOriginY, mClip}); }

void cTovShapeRenderer::ResetClip() {
    mClip = mTargetRect;
    mClipChanged = true;
}

// Narrows the present clip and cannot widen it: with 0..100 in force, 50..150 leaves 50..100, and
// asking for 0..100 afterwards still leaves 50..100. ResetClip or RestoreView gets a larger clip
// back. When nothing is left, the clip becomes the default rectangle and the result is false.
void cTovShapeRenderer::SetClipTo(const cKRRect& rect, bool* result) {
    cKRRect narrowed;
    *result = narrowed.Intersect(mClip, rect) && !narrowed.IsEmpty();
    mClip = *result ? narrowed : cKRRect{};
    mClipChanged = true;
}

// Takes a rectangle relative to the drawing origin and stores it in target coordinates, so moving
// the origin later does not move the clip. The origin's fraction is dropped: at 10.7, a left edge
// of 5 becomes 15.
bool cTovShapeRenderer::SetClip(const cKRRect* rect) {
    int32_t dx = 0, dy = 0;
    GetOrigin(&dx, &dy);
    // Moved in 64 bits and held to 32: a far rectangle stays far instead of wrapping.
    auto moved = [](int32_t edge, int32_t by) {
        const int64_t v = int64_t(edge) + by;
        return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    const cKRRect shifted{moved(rect->left, dx), moved(rect->top, dy), moved(rect->right, dx),
                          moved(rect->bottom, dy)};
    bool result = false;
    SetClipTo(shifted, &result);
    return result;
}

// The rectangle is already in target coordinates, so the origin plays no part.
bool cTovShapeRenderer::SetClipRaw(const cKRRect* rect) {
    bool result = false;
    SetClipTo(*rect, &result);
    return result;
}

void cTovShapeRenderer::Translate(float x, float y) {
    mOriginX += x;
    mOriginY += y;
}

void cTovShapeRenderer::SetOrigin(float x, float y) {
    mOriginX = x;
    mOriginY = y;
}

void cTovShapeRenderer::GetOrigin(int32_t* x, int32_t* y) {
    // Truncated as a float-to-integer conversion does, held inside 32 bits.
    auto whole = [](float v) {
        // The negated tests also catch NaN, which ends up as INT32_MIN. The bounds are tested
        // before the cast because an out-of-range cast is undefined.
        if (!(v > -2147483648.0f)) return INT32_MIN;
        if (!(v < 2147483648.0f)) return INT32_MAX;
        return int32_t(v);
    };
    *x = whole(mOriginX);
    *y = whole(mOriginY);
}

// A call without a saved view is ignored. The clip is marked as changed without comparing it;
// SyncState compares it with the one last sent and skips the canvas call when they are equal.
void cTovShapeRenderer::RestoreView() {
    if (mViews.empty()) return;
    const View view = mViews.back();
    mViews.pop_back();
    mOriginX = view.originX;
    mOriginY = view.originY;
    mClip = view.clip;
    mClipChanged = true;
}

void cTovShapeRenderer::SaveState() { mStates.push_back(mState); }

void cTovShapeRenderer::RestoreState() {
    if (mStates.empty()) return;
    const StateBlock block = mStates.back();
    mStates.pop_back();
    // Goes through the setters instead of copying the block, so that the pixel width is derived
    // again and the change is marked for the next SyncState.
    SetAntiAlias(block.antiAlias);
    SetModulate(block.modulate);
    SetBlendMode(block.blendMode);
    SetPremultiplied(block.premultiplied);
    SetLineWidth(block.lineWidth);
}

// Colours, origin and the stored clip keep their values.
void cTovShapeRenderer::ResetState() {
    SetBlendMode(0);
    SetPremultiplied(false);
    SetModulate(false);
    SetAntiAlias(false);
    SetLineWidth(1.0f);
    ClearTexture();
    ClearTextureTile();
    ClearGradient();
}

// All four colours are sent at once, without waiting for the next drawing request. With no canvas
// they are just remembered, and ConfigureCanvas hands them to the next one.
void cTovShapeRenderer::SetColor(uint32_t index, uint32_t color) {
    if (index >= 4) return;
    mColors[index] = color;
    if (mCanvas) mCanvas->SetColors(0, 4, mColors);
}

// Like the setters below, this reaches the canvas at the next drawing request. A value that is
// changed and put back between two requests costs no canvas call.
void cTovShapeRenderer::SetBlendMode(int32_t mode) {
    mState.blendMode = mode;
    mStateChanged = true;
}

void cTovShapeRenderer::SetPremultiplied(bool on) {
    mState.premultiplied = on;
    mStateChanged = true;
}

void cTovShapeRenderer::SetModulate(bool on) {
    mState.modulate = on;
    mStateChanged = true;
}

void cTovShapeRenderer::SetAntiAlias(bool on) {
    mState.antiAlias = on;
    mStateChanged = true;
}

void cTovShapeRenderer::SetLineWidth(float width) {
    // A width of 0 is kept for the anti-aliased style, while the pixel width derived from it is
    // still 1.
    mState.lineWidth = width > 0 ? width : 0.0f;  // NaN counts as 0 too
    mState.pixelWidth = WholePixelWidth(mState.lineWidth);
    mStateChanged = true;
}

// --- gradient and texture ----------------------------------------------------------

void cTovShapeRenderer::ClearGradient() {
    if (mCanvas) mCanvas->SetGradient(nullptr, 0, 0);
}

void cTovShapeRenderer::SetGradient(const float* gradient, float originX, float originY) {
    if (mCanvas) mCanvas->SetGradient(gradient, originX, originY);
}

void cTovShapeRenderer::ClearTexture() {
    if (mCanvas) {
        cKRRect ignored;
        mCanvas->SetTexture(nullptr, 0, 0, 1.0f, 1.0f, &ignored);
    }
    // SyncState cuts the clip to the area of an untiled texture, so taking the texture away means
    // working the clip out again.
    if (mTextureOn) {
        mTextureOn = false;
        mClipChanged = true;
    }
}

// The drawing origin is added at the time of the call, so a later Translate moves the shapes but
// not the texture. On failure no texture counts as set, even if one was before.
bool cTovShapeRenderer::SetTexture(cIKRUnknown* object, float x, float y, float scaleX, float scaleY) {
    const bool result =
        mCanvas && mCanvas->SetTexture(object, x + mOriginX, y + mOriginY, scaleX, scaleY, &mTextureArea);
    // Replacing one texture by another also counts, because the new one can cover a different
    // area.
    if (result || mTextureOn) mClipChanged = true;
    mTextureOn = result;
    return result;
}

void cTovShapeRenderer::ClearTextureTile() {
    if (mCanvas) mCanvas->ClearTextureTile();
    // A tile lifts the limit to the texture's area. Dropping it brings that limit back, which
    // matters to the clip just while a texture is on.
    if (mTileOn) {
        mTileOn = false;
        if (mTextureOn) mClipChanged = true;
    }
}

void cTovShapeRenderer::SetTextureTile(const cKRRect* tile) {
    if (!tile || tile->IsEmpty()) {
        ClearTextureTile();
        return;
    }
    if (mCanvas) mCanvas->SetTextureTile(tile);
    // Swapping one tile for another leaves the clip alone, since the texture's area is ignored in
    // both cases.
    if (!mTileOn) {
        mTileOn = true;
        if (mTextureOn) mClipChanged = true;
    }
}

// --- drawing requests --------------------------------------------------------------

void cTovShapeRenderer::FillClip() {
    float points[4];
    RectPoints(mClip, points);
    // The clip is in target coordinates, so the raw form is used; the other one would add the
    // origin a second time.
    DrawPrimitivesRaw(kTovPrimitiveRectangles, points, 2);
}

void cTovShapeRenderer::DrawPixel(int32_t x, int32_t y) {
    // Half a pixel is added to reach the pixel's centre, which is what the point conversions
    // expect: (3, 2) is sent as (3.5, 2.5).
    const float point[2] = {float(x) + 0.5f, float(y) + 0.5f};
    DrawPrimitives(kTovPrimitivePoints, point, 1);
}

void cTovShapeRenderer::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Both end pixels belong to the line. From x = 0 to x = 3 the centres are 0.5 and 3.5, and the
    // half-pixel extension of the plain line quad makes it span 0 to 4, four pixels.
    const float points[4] = {float(x0) + 0.5f, float(y0) + 0.5f, float(x1) + 0.5f, float(y1) + 0.5f};
    DrawPrimitives(kTovPrimitiveLines, points, 2);
}

void cTovShapeRenderer::FillRect(const cKRRect* rect) {
    float points[4];
    RectPoints(*rect, points);
    DrawPrimitives(kTovPrimitiveRectangles, points, 2);
}

void cTovShapeRenderer::FillEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const float points[4] = {float(left), float(top), float(right), float(bottom)};
    DrawPrimitives(kTovPrimitiveFilledEllipses, points, 2);
}

void cTovShapeRenderer::FillOval(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    FillEllipse(left, top, right, bottom);
}

bool cTovShapeRenderer::StretchBlit(cIKRUnknown* source, const cKRRect* sourceRect, const cKRRect* destRect) {
    if (sourceRect->IsEmpty() || destRect->IsEmpty()) return false;
    // With source columns 10..20 and destination columns 100..140 the scale is 4 and the texture's
    // origin lies at 100 - 10 * 4 = 60, so source column 10 lands on 60 + 40 = 100.
    const float scaleX = float(double(destRect->Width()) / double(sourceRect->Width()));
    const float scaleY = float(double(destRect->Height()) / double(sourceRect->Height()));
    // The texture's own origin lands where the source corner, scaled, meets the
    // destination corner; placing it at (dest - source) is right only at scale 1.
    SetTexture(source, float(double(destRect->left) - double(sourceRect->left) * scaleX),
               float(double(destRect->top) - double(sourceRect->top) * scaleY), scaleX, scaleY);
    // A tile left from earlier would repeat the texture and lift the limit to its area. Any
    // texture or tile the caller had set is gone after this method.
    ClearTextureTile();
    // The origin is added to the corners here and was added to the texture's position in
    // SetTexture, so the two stay aligned.
    FillRect(destRect);
    ClearTexture();
    return true;
}

bool cTovShapeRenderer::TileBlit(cIKRUnknown* source, const cKRRect* tile, const cKRRect* destRect, int32_t phaseX,
                                 int32_t phaseY) {
    if (tile->IsEmpty() || destRect->IsEmpty()) return false;
    // Summed in 64 bits, because a phase plus a far destination edge can pass the 32-bit range.
    SetTexture(source, float(int64_t(phaseX) + destRect->left), float(int64_t(phaseY) + destRect->top), 1.0f, 1.0f);
    SetTextureTile(tile);
    FillRect(destRect);
    ClearTextureTile();
    ClearTexture();
    return true;
}

void cTovShapeRenderer::Flush() {
    if (mCanvas) mCanvas->Flush();
}

void cTovShapeRenderer::Suspend() {
    ++mSuspendCount;
    if (mCanvas) {
        mCanvas->Flush();
        mCanvas->Suspend();
    }
}

void cTovShapeRenderer::Resume() {
    // Surplus calls are ignored, which keeps the count from going below 0. With nested
    // suspensions, the canvas resumes at the last matching call.
    if (mSuspendCount <= 0) return;
    if (--mSuspendCount == 0 && mCanvas) mCanvas->Resume();
}

bool cTovShapeRenderer::LockSurface(TovSurfaceDesc* out, bool readOnly) {
    return mCanvas && mCanvas->LockSurface(out, readOnly);
}

void cTovShapeRenderer::UnlockSurface() {
    if (mCanvas) mCanvas->UnlockSurface();
}

// --- target and canvas -------------------------------------------------------------

void cTovShapeRenderer::ReleaseCanvas() {
    if (!mCanvas) return;
    // The canvas is told to drop the target explicitly, since Release does not destroy an object
    // that still has other references.
    mCanvas->ReleaseTarget();
    // The member is cleared before the reference is given up, so it does not point at a canvas
    // that may be gone.
    std::exchange(mCanvas, nullptr)->Release();
}

void cTovShapeRenderer::SetTarget(cIKRUnknown* object) {
    // Setting the same target again keeps the canvas, clip, origin and texture as they are.
    if (object == mTarget) return;
    ReleaseCanvas();
    // The new object is referenced before the old one is released, in case the old one held the
    // last reference to it.
    if (object) object->AddRef();
    if (cIKRUnknown* old = std::exchange(mTarget, object)) old->Release();
    mTargetRect = cKRRect{};
    if (!object) return;

    cKRAutoRef<cITovBuffer> buffer;
    const bool isBuffer = KRQueryInterface(object, buffer.Receive());
    mClip = isBuffer ? *buffer->GetBounds() : cKRRect{};
    mOriginX = mOriginY = 0;

    cKRServiceRef<cITovBufferManager> manager(cITovBufferManager::kServiceID);
    if (!manager) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 3, "shape renderer: no buffer manager service, nothing draws\n");
    } else if (!manager->CreateCanvas(object, &mCanvas)) {
        // The other methods test this pointer to tell whether they can draw, so a failed creation
        // has to leave it null.
        mCanvas = nullptr;
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 3, "shape renderer: no canvas accepts the target, nothing draws\n");
    } else {
        ConfigureCanvas(object, isBuffer);
    }
    // ConfigureCanvas has already sent this clip, so the first drawing request has no need to send
    // it again.
    mSentClip = mClip;
    mClipChanged = mTextureOn = mTileOn = false;
    mSuspendCount = 0;
    cKRRect onTarget;
    // Span building gets the part of the clip that lies on the target, as in SyncState. Without a
    // canvas the target rectangle is still the default one set above.
    onTarget.Intersect(mClip, mTargetRect);
    mSpans.SetClip(onTarget);
}

void cTovShapeRenderer::ConfigureCanvas(cIKRUnknown* object, bool isBuffer) {
    // The target goes first, because the rectangles asked for below are those of the canvas's
    // target.
    mCanvas->SetTarget(object);
    // A target that is no pixel buffer has the bounds its canvas reports.
    if (!isBuffer) mCanvas->GetTargetRect(&mClip);
    mCanvas->SetClip(&mClip);
    mCanvas->SetColors(0, 4, mColors);
    // The current block, not the last one sent: state set before the target (a screen
    // buffer's modulate and blend mode, say) must reach the new canvas.
    mSent = mState;
    SendState(mSent);
    mStateChanged = false;
    cKRRect ignored;
    // Clears texture and gradient on the canvas, in step with the texture and tile flags that
    // SetTarget switches off.
    mCanvas->SetTexture(nullptr, 0, 0, 0, 0, &ignored);
    mCanvas->SetGradient(nullptr, 0, 0);
    mCanvas->GetTargetRect(&mTargetRect);
}

// Sends every value without comparing, as a new canvas has received none yet; SyncState sends just
// the differences.
void cTovShapeRenderer::SendState(const StateBlock& block) {
    mCanvas->SetBlendMode(block.blendMode);
    mCanvas->SetPremultiplied(block.premultiplied);
    mCanvas->SetModulate(block.modulate);
    mCanvas->SetAntiAlias(block.antiAlias);
    mCanvas->SetLineWidth(block.lineWidth);
}

void cTovShapeRenderer::SyncState() {
    if (!mCanvas) return;
    if (mStateChanged) {
        mStateChanged = false;
        // The assignment inside the argument records the value as sent while passing it on, so the
        // two blocks agree again after this.
        if (mState.blendMode != mSent.blendMode) mCanvas->SetBlendMode(mSent.blendMode = mState.blendMode);
        if (mState.premultiplied != mSent.premultiplied)
            mCanvas->SetPremultiplied(mSent.premultiplied = mState.premultiplied);
        if (mState.modulate != mSent.modulate) mCanvas->SetModulate(mSent.modulate = mState.modulate);
        if (mState.antiAlias != mSent.antiAlias) mCanvas->SetAntiAlias(mSent.antiAlias = mState.antiAlias);
        if (mState.lineWidth != mSent.lineWidth) {
            mSent.lineWidth = mState.lineWidth;
            mSent.pixelWidth = WholePixelWidth(mSent.lineWidth);
            mCanvas->SetLineWidth(mSent.lineWidth);
        }
    }
    if (mClipChanged) {
        mClipChanged = false;
        // The stored clip stays whole and a copy is cut down. With a clip of 0..100 and an untiled
        // texture over 20..50 the canvas gets 20..50, and clearing the texture brings back 0..100.
        cKRRect effective = mClip;
        if (mTextureOn && !mTileOn) effective.Intersect(mClip, mTextureArea);
        if (effective != mSentClip) {
            mSentClip = effective;
            mCanvas->SetClip(&mSentClip);
            cKRRect onTarget;
            onTarget.Intersect(mSentClip, mTargetRect);
            mSpans.SetClip(onTarget);
        }
    }
}

// --- primitives --------------------------------------------------------------------

void cTovShapeRenderer::DrawPrimitives(uint32_t type, const float* points, uint32_t count) {
    if (!mCanvas || !points) return;
    // Works on a copy because the caller's points are const. The member vector keeps its memory
    // from one request to the next.
    mPoints.assign(points, points + size_t(count) * 2);
    for (size_t i = 0; i < mPoints.size(); i += 2) {
        mPoints[i] += mOriginX;
        mPoints[i + 1] += mOriginY;
    }
    SyncState();
    Dispatch(type, mPoints.data(), count, 0);
}

// For points already in target coordinates; apart from the origin it follows the same path as
// DrawPrimitives.
void cTovShapeRenderer::DrawPrimitivesRaw(uint32_t type, const float* points, uint32_t count) {
    if (!mCanvas || !points) return;
    SyncState();
    Dispatch(type, points, count, 0);
}

void cTovShapeRenderer::Dispatch(uint32_t type, const float* points, uint32_t count, size_t depth) {
    // Each round of conversion goes one level deeper, for example ellipses to curves to quads to
    // triangles. The limit ends the recursion and bounds the index used for mScratch.
    if (type > kTovPrimitivePolygon || depth >= kMaxConversionDepth) return;
    // Points that do not fill a whole primitive are dropped: seven points sent as triangles become
    // six. A polygon has group 0 and keeps them all.
    if (const uint32_t group = PointsPerPrimitive(type)) count -= count % group;
    if (count == 0) return;
    switch (mCanvas->DrawPrimitive(type, points, count)) {
        case kTovPrimitiveSimplify: Convert(type, points, count, depth); break;
        case kTovPrimitiveAsSpans: MakeSpans(type, points, count, depth); break;
        default: break;
    }
}

void cTovShapeRenderer::Convert(uint32_t type, const float* points, uint32_t count, size_t depth) {
    // One buffer per level, because the points being read may lie in the buffer of the level
    // above; sharing one would overwrite the input while it is converted.
    std::vector<float>& out = mScratch[depth];
    out.clear();
    // SyncState has run before Dispatch, so these are the values the canvas itself was given.
    const bool antiAlias = mSent.antiAlias;
    const float width = mSent.lineWidth;
    const int32_t pixels = mSent.pixelWidth;
    // Holds for quads and polygons; the other cases that reach the end choose their own next type.
    uint32_t next = kTovPrimitiveTriangles;
    switch (type) {
        case kTovPrimitivePoints:
            for (uint32_t i = 0; i < count; ++i) TovPointQuad(points[2 * i], points[2 * i + 1], out);
            next = kTovPrimitiveQuads;
            break;
        case kTovPrimitiveLines:
            for (uint32_t i = 0; i < count; i += 2) {
                const float* p = points + 2 * i;
                TovThickLineQuad(p[0], p[1], p[2], p[3], antiAlias, width, pixels, out);
            }
            next = kTovPrimitiveQuads;
            break;
        case kTovPrimitiveBeziers:
            for (uint32_t i = 0; i < count; i += 4) TovFlattenCurve(points + 2 * i, antiAlias, width, pixels, out);
            next = kTovPrimitiveQuads;
            break;
        case kTovPrimitiveRectangles:
            for (uint32_t i = 0; i < count; i += 2) TovRectangleQuad(points + 2 * i, out);
            next = kTovPrimitiveQuads;
            break;
        case kTovPrimitiveEllipses:
            // Anti-aliased outlines go the smooth way, as curves; others as outline quads.
            for (uint32_t i = 0; i < count; i += 2) {
                if (mState.antiAlias)
                    TovEllipseCurves(points + 2 * i, out);
                else
                    TovEllipseOutlineQuads(points + 2 * i, out);
            }
            next = mState.antiAlias ? kTovPrimitiveBeziers : kTovPrimitiveQuads;
            break;
        case kTovPrimitiveFilledEllipses:
            // One polygon each.
            for (uint32_t i = 0; i < count; i += 2) {
                // Emptied for each ellipse, because a polygon takes all points of the buffer as
                // one shape. The nested Dispatch writes to deeper buffers, so this one stays
                // intact until it returns.
                out.clear();
                TovEllipsePolygon(points + 2 * i, out);
                Dispatch(kTovPrimitivePolygon, out.data(), uint32_t(out.size() / 2), depth + 1);
            }
            return;
        // Nothing simpler than a triangle exists here, so a canvas that asks for one gets no
        // drawing.
        case kTovPrimitiveTriangles: return;
        case kTovPrimitiveQuads:
            for (uint32_t i = 0; i < count; i += 4) TovQuadTriangles(points + 2 * i, out);
            break;
        case kTovPrimitivePolygon: TovPolygonTriangles(points, count, out); break;
        default: return;
    }
    Dispatch(next, out.data(), uint32_t(out.size() / 2), depth + 1);
}

void cTovShapeRenderer::MakeSpans(uint32_t type, const float* points, uint32_t count, size_t depth) {
    // Points and outlines become rectangles and curves first, offered to the canvas again.
    if (type == kTovPrimitivePoints || type == kTovPrimitiveEllipses) {
        std::vector<float>& out = mScratch[depth];
        out.clear();
        if (type == kTovPrimitivePoints) {
            for (uint32_t i = 0; i < count; ++i) TovPointRectangle(points[2 * i], points[2 * i + 1], out);
            // The canvas may take the rectangles itself. If it asks for spans again, the nested
            // call reaches the switch below with a type that can be filled.
            Dispatch(kTovPrimitiveRectangles, out.data(), uint32_t(out.size() / 2), depth + 1);
        } else {
            for (uint32_t i = 0; i < count; i += 2) TovEllipseCurves(points + 2 * i, out);
            Dispatch(kTovPrimitiveBeziers, out.data(), uint32_t(out.size() / 2), depth + 1);
        }
        return;
    }
    // The span builder is shared by all requests, so the spans of the previous one have to go
    // first.
    mSpans.Clear();
    switch (type) {
        // Lines and curves use the whole-pixel width, which is at least 1, so a line width of 0
        // still gives a line one pixel wide.
        case kTovPrimitiveLines: mSpans.Lines(points, count, mSent.pixelWidth); break;
        case kTovPrimitiveBeziers: mSpans.Curves(points, count, mSent.pixelWidth); break;
        case kTovPrimitiveRectangles: mSpans.Rectangles(points, count); break;
        case kTovPrimitiveFilledEllipses: mSpans.FilledEllipses(points, count); break;
        case kTovPrimitiveTriangles: mSpans.Triangles(points, count); break;
        case kTovPrimitiveQuads: mSpans.Quads(points, count); break;
        case kTovPrimitivePolygon: mSpans.Polygon(points, count); break;
        default: return;
    }
    const std::vector<TovSpan>& spans = mSpans.GetSpans();
    // The list belongs to mSpans and is emptied by the next request that makes spans. The canvas
    // is not called when no span is left, for instance when the shape lies outside the clip.
    if (!spans.empty()) mCanvas->FillSpans(spans.data(), uint32_t(spans.size()));
}

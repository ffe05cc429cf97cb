/*
 * Queues rectangles and triangles as vertices in target coordinates and hands them to the device
 * operations in batches. DrawPrimitive first brings changed state and viewport into effect, then
 * fills the vertex list; Flush empties it through the draw call that fits the current mode.
 * Anything that queued vertices still depend on (mode, texture, page, viewport, device state) may
 * change only after a flush. A texture arrives as pages cut into pieces: textured rectangles are
 * split per piece while they are queued, textured triangles are repeated per piece at the flush.
 * The two paths therefore treat a new texture placement differently.
 */
#include "buffers2d/canvas/TovCanvas.h"

#include "buffers2d/TovFloatSteps.h"
#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

constexpr const char* kLogGroup = "Tov";

// 255 x 4096: a gradient value of 1.0 in fixed point with 20 fraction bits, before the
// last factor of 256.
constexpr double kGradientUnit = 1044480.0;
// Half of the last fraction bit, so that the colour's truncation rounds.
constexpr int64_t kGradientHalf = 2048;
// The 12 fraction bits of a slope (4096) and the 8 of a position add up to these 20, so shifting a
// sum right by 20 leaves the channel as 0 to 255.
constexpr int kGradientShift = 20;
// Gradient positions carry 8 fraction bits.
constexpr double kGradientPositionScale = 256.0;

// Textures sample 1/32 texel inside the texel they start in when drawn unscaled.
constexpr float kUnscaledTexelBias = 1.0f / 32.0f;
// Differences of the scale from 1 below this count as unscaled.
constexpr float kScaleTolerance = 0.00001f;
// Vertex colour of textured triangles while no gradient is on. Textured rectangles carry the first
// drawing colour instead.
constexpr uint32_t kTexturedTriangleColor = 0xffffffff;
// Pending quads are handed over in batches of at most this many vertices, so a fill of
// many tiles never holds an unbounded list.
constexpr size_t kMaxPendingQuadVertices = 4 * 16384;

// Rectangles that do not overlap give a default rectangle rather than one with crossed edges.
cKRRect Intersect(const cKRRect& a, const cKRRect& b) {
    cKRRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    if (r.IsEmpty()) return cKRRect{};
    return r;
}

// Guards the vertex lists and the conversions to integers: one NaN or infinite coordinate makes
// the draw methods skip that whole rectangle or triangle, while the others of the same call are
// still drawn.
bool AllFinite(const float* values, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// The first pixel column (or row) whose centre lies at or past a screen edge.
int32_t PixelEdge(double edge) { return TovClampToInt32(TovCeilClamped(edge - 0.5, kTovInt32Limit)); }

}  // namespace

cTovCanvas::cTovCanvas() = default;

// Vertices still pending are dropped. A flush here could not work, because the device operations
// belong to the derived class, whose part is already destroyed at this point. Callers that want
// the last batch drawn flush before the final Release.
cTovCanvas::~cTovCanvas() {
    if (cITovBuffer* texture = std::exchange(mTexture, nullptr)) texture->Release();
    if (cITovBuffer* target = std::exchange(mTarget, nullptr)) target->Release();
}

bool cTovCanvas::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cITovCanvas::kIID) return KRAnswerInterface<cITovCanvas>(this, out);
    return false;
}

// The flush comes first so that pending vertices still reach the old target. The old target is
// released before the new object is examined, so a failure leaves the canvas without a target. The
// reference obtained by the query is kept in mTarget. The clip is not recomputed from the new
// size; SetClip does that.
bool cTovCanvas::SetTarget(cIKRUnknown* object) {
    Flush();
    if (cITovBuffer* old = std::exchange(mTarget, nullptr)) old->Release();
    cITovBuffer* target = nullptr;
    if (!KRQueryInterface(object, &target)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 3, "canvas target is not a pixel buffer\n");
        return false;
    }
    mTarget = target;
    mTargetWidth = target->GetWidth();
    mTargetHeight = target->GetHeight();
    // mTarget is already in place here, so a device can call GetTargetRect while it decides.
    if (!OnTargetSet()) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 3, "canvas device refused a %d x %d target\n", mTargetWidth, mTargetHeight);
        std::exchange(mTarget, nullptr)->Release();
        return false;
    }
    mStateDirty = true;
    mDrawingHold = true;
    return true;
}

// Tells the device only. The reference in mTarget stays until the next SetTarget or the
// destructor.
void cTovCanvas::ReleaseTarget() { OnTargetReleased(); }

void cTovCanvas::GetTargetRect(cKRRect* out) {
    if (mTarget)
        mTarget->GetRect(out);
    else
        *out = cKRRect{};
}

// Cuts the clip to the target's size, so the target has to be set first. No flush is needed: the
// viewport changes at the next primitive, and ApplyPendingState draws the pending vertices under
// the old one before that. A false answer means that nothing of the clip lies on the target.
bool cTovCanvas::SetClip(const cKRRect* clip) {
    mClip = Intersect(*clip, cKRRect{0, 0, mTargetWidth, mTargetHeight});
    mViewportDirty = true;
    return !mClip.IsEmpty();
}

// Needs no flush, because each vertex received its colour when it was queued. The sum is formed in
// 64 bits so that a large first plus count cannot wrap past the check, and the loop keeps to the
// four entries even where the assertion is compiled out.
void cTovCanvas::SetColors(uint32_t first, uint32_t count, const uint32_t* colors) {
    KR_ASSERT(uint64_t(first) + count <= 4);
    for (uint32_t i = 0; i < count && uint64_t(first) + i < 4; ++i) mColors[first + i] = colors[i];
}

// Splits the mode into three flags: 0 or below sets none, 1 sets mBlend, 2 sets mBlendMode2 alone,
// and 3 or more sets mBlend together with mBlendModeAbove2. Vertices already queued keep the old
// mode, since ApplyPendingState flushes before it applies the state.
void cTovCanvas::SetBlendMode(int32_t mode) {
    mBlend = mode > 0 && mode != 2;
    mBlendMode2 = mode == 2;
    mBlendModeAbove2 = mode > 2;
    mStateDirty = true;
}

void cTovCanvas::SetPremultiplied(bool on) {
    mPremultiplied = on;
    mStateDirty = true;
}

void cTovCanvas::SetModulate(bool on) {
    mModulate = on;
    mStateDirty = true;
}

// Reads twelve floats: four channel values at the origin, four slopes per pixel in x, then four in
// y. Null turns the gradient off and leaves the stored numbers unused.
void cTovCanvas::SetGradient(const float* gradient, float originX, float originY) {
    if (!gradient) {
        mGradientOn = false;
        return;
    }
    for (int c = 0; c < 4; ++c) {
        const int64_t sx = TovRoundClamped(double(gradient[4 + c]) * kGradientUnit, kTovInt32Limit);
        const int64_t sy = TovRoundClamped(double(gradient[8 + c]) * kGradientUnit, kTovInt32Limit);
        // Moves the value from the gradient's origin to the position (0, 0), so a lookup needs no
        // origin. Using the rounded slopes cancels their rounding error at the origin itself. With
        // a slope of 1/255 per pixel (sx = 4096), a value of 0 and originX 10, this is -40960; a
        // lookup at x = 10 then gives 0 and at x = 11 gives 1.
        const double atOrigin = double(gradient[c]) * kGradientUnit - (double(originY) * sy + double(originX) * sx);
        // The bound of 2^40 leaves room for the factor of 256 in 64 bits. The added half makes 0.5
        // come out as (522240 + 2048) * 256 >> 20 = 128, where 127.5 would otherwise be cut to
        // 127.
        const int64_t start = (TovRoundClamped(atOrigin, int64_t(1) << 40) + kGradientHalf) * 256;
        mGradientSlopeX[c] = int32_t(sx);
        mGradientSlopeY[c] = int32_t(sy);
        // Dropping the high bits does no harm by itself: GradientColorAt also adds in 32 bits, so
        // a start far out of range still gives the right sum wherever the sum itself is in range.
        mGradientStart[c] = int32_t(uint32_t(uint64_t(start)));  // the value wraps in 32 bits
    }
    mGradientOn = true;
}

// Works in unsigned arithmetic because it wraps by definition, where signed overflow would be
// undefined. Negative positions and slopes come out right through the same wrapping. Channel
// values are not clamped: a sum that stands for 258 yields the byte 2.
uint32_t cTovCanvas::GradientColorAt(float x, float y) const {
    const uint32_t gx = uint32_t(TovClampToInt32(TovRoundClamped(double(x) * kGradientPositionScale, kTovInt32Limit)));
    const uint32_t gy = uint32_t(TovClampToInt32(TovRoundClamped(double(y) * kGradientPositionScale, kTovInt32Limit)));
    uint32_t color = 0;
    for (int c = 0; c < 4; ++c) {
        const uint32_t value = gx * uint32_t(mGradientSlopeX[c]) + gy * uint32_t(mGradientSlopeY[c]) + uint32_t(mGradientStart[c]);
        // Each channel keeps its own byte: an out-of-range value must not spill into the next.
        color |= ((value >> kGradientShift) & 0xff) << (8 * c);
    }
    return color;
}

// The flush must run while the texture, pages and pieces are still there, because pending textured
// triangles are built from them. The device is told to let go of the pixels before the reference
// is released. It also serves the failure paths of SetTexture, where mTexture may already be null.
void cTovCanvas::DropTexture() {
    Flush();
    mStateDirty = true;
    if (mViewportOnTexture) {
        mViewportOnTexture = false;
        mViewportDirty = true;
    }
    SetTextureSource(nullptr);
    if (cITovBuffer* texture = std::exchange(mTexture, nullptr)) texture->Release();
    mTextureObject = nullptr;
    mPages.clear();
    mPieces.clear();
}

// Takes over the caller's reference. SetTextureSource must have accepted the texture before, as
// the device fills the lists for its current source. If the lists do not agree, both are emptied:
// the texture stays set, but the loops over the pages find nothing to draw.
void cTovCanvas::StartTexture(cITovBuffer* texture, cIKRUnknown* object) {
    mTexture = texture;
    mPages.clear();
    mPieces.clear();
    GetTexturePages(mPages, mPieces);
    if (!CheckPieceLists()) {
        mPages.clear();
        mPieces.clear();
    }
    mTextureObject = object;
    mStateDirty = true;
    // Page ids may repeat from one texture to the next, so the selection is forgotten to force a
    // new one. The value -1 means no page and cannot serve as a page id.
    mCurrentPage = -1;
}

// The device fills the page and piece lists: every page's pieces must be there, and a
// page must have a size to divide by.
bool cTovCanvas::CheckPieceLists() {
    // Summed in 64 bits so that large counts cannot wrap round to a matching total.
    uint64_t pieces = 0;
    for (const TovTexturePage& page : mPages) {
        if (page.pieceCount < 0 || page.width <= 0 || page.height <= 0) {
            cBQDebugMessage(8, __FILE__, __LINE__)
                .Log(kLogGroup, 2, "texture page %d has %d pieces of %d x %d; the texture is not drawn\n", page.id,
                     page.pieceCount, page.width, page.height);
            return false;
        }
        pieces += uint64_t(page.pieceCount);
    }
    // The drawing loops walk mPieces with one running index and no bounds check, so the counts of
    // the pages must add up to exactly the length of the list.
    if (pieces != mPieces.size()) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "texture pages name %llu pieces but the list holds %zu; the texture is not drawn\n",
                 static_cast<unsigned long long>(pieces), mPieces.size());
        return false;
    }
    return true;
}

// Sets or moves the texture. The same object as before changes the placement alone and keeps the
// pages. The answer is false on success too; whether a texture is in place shows in HasTexture,
// because each failure drops the texture.
bool cTovCanvas::SetTexture(cIKRUnknown* object, float x, float y, float scaleX, float scaleY,
                            cKRRect* destination) {
    if (!object) {
        DropTexture();
        return false;
    }
    const float placement[4] = {x, y, scaleX, scaleY};
    // Drawing divides by both scales, so a scale of zero is turned away together with values that
    // are not finite.
    if (!AllFinite(placement, 4) || scaleX == 0 || scaleY == 0) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 3, "texture at (%g, %g) scaled (%g, %g) cannot be placed\n", x, y, scaleX, scaleY);
        DropTexture();
        return false;
    }
    // Pending textured triangles take their coordinates from the placement at the flush.
    if (!mRectangleMode && mTexture) Flush();
    // Pending quads already hold finished screen and texture coordinates, so a mere move leaves
    // them in the batch. Another object must draw them first, since they sample the old texture.
    if (object != mTextureObject) {
        Flush();
        if (cITovBuffer* old = std::exchange(mTexture, nullptr)) old->Release();
        mTextureObject = nullptr;
        cITovBuffer* texture = nullptr;
        if (!KRQueryInterface(object, &texture)) {
            cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 3, "texture object is not a pixel buffer\n");
            DropTexture();
            return false;
        }
        if (!SetTextureSource(texture)) {
            cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 3, "canvas device refused the texture\n");
            // The texture is not yet in mTexture here, so DropTexture would not release this
            // reference.
            texture->Release();
            DropTexture();
            return false;
        }
        StartTexture(texture, object);
    }
    mOffsetX = x, mOffsetY = y;
    mScaleX = scaleX, mScaleY = scaleY;
    mInverseScaleX = 1.0f / scaleX, mInverseScaleY = 1.0f / scaleY;
    mScaled = std::fabs(scaleY - 1.0f) + std::fabs(scaleX - 1.0f) > kScaleTolerance;

    cKRRect rect;
    mTexture->GetRect(&rect);
    mTextureWidth = float(rect.right), mTextureHeight = float(rect.bottom);
    if (mScaled) {
        // To the nearest integer, halves down.
        auto scaled = [](int32_t edge, float scale) {
            // For example, an edge of 5 at scale 0.5 gives 2.5 and becomes 2, while 2.6 would
            // become 3.
            return TovCeilClamped(double(edge) * scale - 0.5, kTovInt32Limit);
        };
        rect = cKRRect{TovClampToInt32(scaled(rect.left, scaleX)), TovClampToInt32(scaled(rect.top, scaleY)),
                       TovClampToInt32(scaled(rect.right, scaleX)), TovClampToInt32(scaled(rect.bottom, scaleY))};
    }
    // The fraction of the offset is cut towards zero, and the sums are formed in 64 bits before
    // the clamp, so they cannot overflow. A texture 64 wide at scale 2 and x = 10.7 gets the
    // destination 10 to 138.
    const int64_t moveX = int64_t(TovClampForStep(std::trunc(x), kTovInt32Limit));
    const int64_t moveY = int64_t(TovClampForStep(std::trunc(y), kTovInt32Limit));
    mTextureDest = cKRRect{TovClampToInt32(rect.left + moveX), TovClampToInt32(rect.top + moveY),
                           TovClampToInt32(rect.right + moveX), TovClampToInt32(rect.bottom + moveY)};
    if (destination) *destination = mTextureDest;
    return false;
}

// The tile is in texture coordinates and stays in force until ClearTextureTile. It affects
// textured rectangles; triangles do not read it.
void cTovCanvas::SetTextureTile(const cKRRect* tile) {
    mTile = *tile;
    mTiled = true;
}

// Draws with whatever state, viewport and page the device has now; it does not apply pending
// changes. That lets ApplyPendingState finish old vertices before it changes anything. The mode
// and the texture decide how the list is read, so both must still be those under which it was
// filled.
void cTovCanvas::Flush() {
    if (mVertices.empty()) return;
    if (mRectangleMode)
        DrawQuadVertices(mVertices.data(), uint32_t(mVertices.size()));
    else if (mTexture)
        DrawTexturedTriangles();
    else
        DrawTriangleVertices(mVertices.data(), uint32_t(mVertices.size()));
    mVertices.clear();
}

// Draws what is pending, then marks state, viewport and page as unknown, so that the next
// primitive sets them again after others have used the device.
bool cTovCanvas::Suspend() {
    Flush();
    mStateDirty = true;
    mViewportDirty = true;
    mCurrentPage = -1;
    mDrawingHold = false;
    return true;
}

// Takes effect at once, whereas MarkStateDirty waits for the next primitive.
void cTovCanvas::Reset() {
    ApplyState();
    RestoreViewport();
    mStateDirty = false;
    mViewportDirty = false;
    mCurrentPage = -1;
}

// Records the result in mViewport, which tile culling and the flush of textured triangles read
// later. A clip of 0 to 100 with a texture destination of 10 to 138 gives 10 to 100.
void cTovCanvas::RestoreViewport() {
    cKRRect viewport = mClip;
    // The texture's area limits the viewport only while there is a texture: a canvas
    // that never had one draws within its clip.
    if (mViewportOnTexture && mTexture) viewport = Intersect(viewport, mTextureDest);
    mViewportDirty = false;
    mViewport = viewport;
    SetViewportAndProjection(viewport);
}

// Maps target pixels to the range -1 to 1, with y turned over. Vertices stay in target coordinates
// under any viewport, so a smaller viewport cuts the picture and does not move it. For left 100
// and width 200, sx is 0.01 and the shift -2: x = 100 gives -1 and x = 300 gives 1. mViewport is
// left alone, so a caller that wants the change remembered stores it itself.
void cTovCanvas::SetViewportAndProjection(const cKRRect& viewport) {
    Matrix m = {};
    m[3 * 4 + 2] = 0.5f;
    m[3 * 4 + 3] = 1.0f;
    // An empty viewport would mean dividing by zero and is not passed to the device. The x and y
    // factors stay 0 instead, which puts each vertex on the same point, so no shape has an area.
    if (!viewport.IsEmpty()) {
        SetViewport(viewport);
        const double sx = 2.0 / double(viewport.Width());
        const double sy = -2.0 / double(viewport.Height());
        m[0] = float(sx);
        m[1 * 4 + 1] = float(sy);
        m[3 * 4 + 0] = float(-1.0 - viewport.left * sx);
        m[3 * 4 + 1] = float(1.0 - viewport.top * sy);
    }
    SetProjection(m);
}

// Each change is preceded by a flush, because the vertices in the list were queued under the old
// settings.
void cTovCanvas::ApplyPendingState() {
    if (mStateDirty) {
        Flush();
        ApplyState();
        mStateDirty = false;
    }
    if (mViewportDirty) {
        Flush();
        RestoreViewport();
    }
}

// Does not flush, since DrawTexturedTriangles calls it from within Flush, before the list is
// cleared. A flush at this point would call itself without end.
void cTovCanvas::ChangePage(int32_t pageId) {
    if (pageId == mCurrentPage) return;
    SelectTexturePage(pageId, mScaled, 0);
    mCurrentPage = pageId;
}

// Pending quads sample the page selected so far and must be drawn before the change. Staying on
// the same page keeps the batch growing.
void cTovCanvas::SelectPage(int32_t pageId) {
    if (pageId == mCurrentPage) return;
    Flush();
    ChangePage(pageId);
}

// The count is in points of two floats: a rectangle takes two points, a triangle three, and
// leftover points are ignored. Other types are answered before any state is touched.
uint32_t cTovCanvas::DrawPrimitive(uint32_t type, const float* points, uint32_t count) {
    if (type != kTovPrimitiveRectangles && type != kTovPrimitiveTriangles) return kTovPrimitiveSimplify;
    ApplyPendingState();
    if (type == kTovPrimitiveRectangles)
        DrawRectangles(points, count);
    else
        DrawTriangles(points, count);
    return kTovPrimitiveDrawn;
}

// The limit is a multiple of four and is tested before a whole quad is added, so a batch never
// ends inside a quad and never exceeds 65536 vertices.
void cTovCanvas::AddQuad(const FloatRect& screen, const FloatRect& uv, uint32_t color) {
    if (mVertices.size() >= kMaxPendingQuadVertices) Flush();
    // The four corners in one insertion: one capacity check instead of one per corner.
    const TovCanvasVertex corners[4] = {{screen.left, screen.top, 0.5f, color, uv.left, uv.top},
                                        {screen.left, screen.bottom, 0.5f, color, uv.left, uv.bottom},
                                        {screen.right, screen.bottom, 0.5f, color, uv.right, uv.bottom},
                                        {screen.right, screen.top, 0.5f, color, uv.right, uv.top}};
    mVertices.insert(mVertices.end(), std::begin(corners), std::end(corners));
}

// For rectangles without a texture. The gradient is linear in x and y, so its values at the four
// corners describe it completely while the channels stay in range.
void cTovCanvas::AddColoredQuad(const FloatRect& s) {
    if (!mGradientOn) {
        AddQuad(s, FloatRect{}, mColors[0]);
        return;
    }
    if (mVertices.size() >= kMaxPendingQuadVertices) Flush();
    const TovCanvasVertex corners[4] = {{s.left, s.top, 0.5f, GradientColorAt(s.left, s.top), 0, 0},
                                        {s.left, s.bottom, 0.5f, GradientColorAt(s.left, s.bottom), 0, 0},
                                        {s.right, s.bottom, 0.5f, GradientColorAt(s.right, s.bottom), 0, 0},
                                        {s.right, s.top, 0.5f, GradientColorAt(s.right, s.top), 0, 0}};
    mVertices.insert(mVertices.end(), std::begin(corners), std::end(corners));
}

void cTovCanvas::DrawRectangles(const float* points, uint32_t count) {
    // Flush picks the draw call by this mode, so pending triangles must go out before it changes.
    if (!mRectangleMode) {
        Flush();
        mRectangleMode = true;
    }
    const uint32_t rectangles = count / 2;
    if (!mTexture) {
        for (uint32_t i = 0; i < rectangles; ++i) {
            const float* p = points + 4 * size_t(i);
            if (AllFinite(p, 4)) AddColoredQuad(FloatRect{p[0], p[1], p[2], p[3]});
        }
        return;
    }
    // Textured rectangles are cut to the texture by their own coordinates, and tiled ones may
    // reach beyond its area, so they need the whole clip as viewport. mViewport has to follow
    // because DrawPieceTiles leaves out cells beyond it.
    if (mViewportOnTexture) {
        mViewportOnTexture = false;
        Flush();
        mViewport = mClip;
        SetViewportAndProjection(mClip);
    }
    mRects.clear();
    for (uint32_t i = 0; i < rectangles; ++i) {
        const float* p = points + 4 * size_t(i);
        if (!AllFinite(p, 4)) continue;
        // Turns screen positions into texture positions: with offset 10 and scale 2, the screen
        // range 30 to 50 becomes 10 to 20.
        FloatRect r{(p[0] - mOffsetX) / mScaleX, (p[1] - mOffsetY) / mScaleY, (p[2] - mOffsetX) / mScaleX,
                    (p[3] - mOffsetY) / mScaleY};
        // Without a tile, a rectangle beside the texture is clamped to zero width or height and is
        // dropped below. With a tile the pattern repeats, so the range stays open.
        if (!mTiled) {
            r.left = std::clamp(r.left, 0.0f, mTextureWidth), r.right = std::clamp(r.right, 0.0f, mTextureWidth);
            r.top = std::clamp(r.top, 0.0f, mTextureHeight), r.bottom = std::clamp(r.bottom, 0.0f, mTextureHeight);
        }
        if (!r.IsEmpty()) mRects.push_back(r);
    }
    DrawTexturedRectangles();
}

// Goes through the pieces outside and the rectangles inside, so quads of one page follow each
// other and share a batch. The index runs on across pages, because the piece list is one sequence
// in page order.
void cTovCanvas::DrawTexturedRectangles() {
    size_t next = 0;
    for (const TovTexturePage& page : mPages) {
        for (int32_t k = 0; k < page.pieceCount; ++k) {
            const TovTexturePiece& piece = mPieces[next++];
            if (mTiled)
                DrawPieceTiles(page, piece);
            else
                DrawPieceRectangles(page, piece);
        }
    }
}

// Moves an area from the texture to the place where the page holds the piece, then divides by the
// page's size. A piece with source.left 256 stored at page.left 0 of a page 256 wide maps 300 to
// (44 + 1/32) / 256, about 0.172.
cTovCanvas::FloatRect cTovCanvas::PieceTexCoords(const TovTexturePage& page, const TovTexturePiece& piece,
                                                 const FloatRect& area) const {
    const float bias = mScaled ? 0.0f : kUnscaledTexelBias;
    const float width = float(page.width), height = float(page.height);
    return FloatRect{(float(piece.page.left) + (area.left - float(piece.source.left)) + bias) / width,
                     (float(piece.page.top) + (area.top - float(piece.source.top)) + bias) / height,
                     (float(piece.page.left) + (area.right - float(piece.source.left)) + bias) / width,
                     (float(piece.page.top) + (area.bottom - float(piece.source.top)) + bias) / height};
}

// Cuts each rectangle to the piece and converts the rest back to the screen. Pieces that share a
// source edge compute the same screen value for it, so their quads meet without a gap. The page is
// selected only once something of the piece is to be drawn.
void cTovCanvas::DrawPieceRectangles(const TovTexturePage& page, const TovTexturePiece& piece) {
    const cKRRect& source = piece.source;
    for (const FloatRect& r : mRects) {
        const FloatRect a{std::max(r.left, float(source.left)), std::max(r.top, float(source.top)),
                          std::min(r.right, float(source.right)), std::min(r.bottom, float(source.bottom))};
        if (a.IsEmpty()) continue;
        SelectPage(page.id);
        const FloatRect screen{a.left * mScaleX + mOffsetX, a.top * mScaleY + mOffsetY, a.right * mScaleX + mOffsetX,
                               a.bottom * mScaleY + mOffsetY};
        AddQuad(screen, PieceTexCoords(page, piece, a), mColors[0]);
    }
}

namespace {

// One axis of a tile cell: the cells of a rectangle, and where cell i lands on screen.
struct TileAxis {
    // Cell i of the pattern starts i * tileSize texels from the placement origin, wherever the
    // tile itself lies within the texture.
    float tileStart, tileSize;       // the tile within the texture
    float sourceStart, sourceEnd;    // the piece's source rectangle
    float offset, scale;             // texture to screen

    // The cells a texture-space range [lo, hi) covers; a one-texel tile has one cell that
    // spans the whole range.
    std::pair<int64_t, int64_t> Cells(float lo, float hi) const {
        // A tile size of 16 and a range of 10 to 40 give the cells 0, 1 and 2: the floor of 0.625
        // up to, but not including, the ceiling of 2.5.
        if (tileSize == 1.0f) return {0, 1};
        const int64_t limit = int64_t(1) << 40;
        return {TovFloorClamped(double(lo) / tileSize, limit), TovCeilClamped(double(hi) / tileSize, limit)};
    }

    // Cell i of [lo, hi): the texture range it shows (within the tile and the piece) in
    // texLo/texHi and its screen range in screenLo/screenHi. False when it shows nothing.
    bool Cell(int64_t i, float lo, float hi, float* texLo, float* texHi, float* screenLo, float* screenHi) const {
        if (tileSize == 1.0f) {
            // The texel's centre, over the whole range.
            if (tileStart < sourceStart || tileStart >= sourceEnd) return false;
            *texLo = *texHi = tileStart + 0.5f;
            *screenLo = lo * scale + offset, *screenHi = hi * scale + offset;
            return true;
        }
        // The move carries pattern positions to the tile's texels. For tileStart 32, tileSize 16,
        // range 10 to 40, offset 100, scale 1 and a piece that holds the whole tile, cell 0 shows
        // texels 42 to 48 at 110 to 116, cell 1 shows 32 to 48 at 116 to 132, and cell 2 shows 32
        // to 40 at 132 to 140.
        const double move = double(tileStart) - double(i) * tileSize;
        const double a = std::max({double(lo) + move, double(tileStart), double(sourceStart)});
        const double b = std::min({double(hi) + move, double(tileStart) + tileSize, double(sourceEnd)});
        // Empty when the piece does not hold the part of the tile that this cell needs; another
        // piece then draws it.
        if (!(a < b)) return false;
        *texLo = float(a), *texHi = float(b);
        const double cellScreen = double(offset) + double(i) * tileSize * scale;
        *screenLo = float(cellScreen + (a - tileStart) * scale);
        *screenHi = float(cellScreen + (b - tileStart) * scale);
        return true;
    }
};

}  // namespace

// Draws the part of the repeated tile that this piece holds. A tile spread over several pieces is
// completed by the calls for the others.
void cTovCanvas::DrawPieceTiles(const TovTexturePage& page, const TovTexturePiece& piece) {
    const cKRRect& tile = mTile;
    const cKRRect& source = piece.source;
    if (tile.IsEmpty()) return;
    // Leaves before the page is selected, so a piece without any of the tile does not break the
    // batch.
    if (source.right <= tile.left || tile.right <= source.left || source.bottom <= tile.top ||
        tile.bottom <= source.top)
        return;
    SelectPage(page.id);
    const TileAxis ax{float(tile.left), float(tile.Width()), float(source.left), float(source.right), mOffsetX, mScaleX};
    const TileAxis ay{float(tile.top), float(tile.Height()), float(source.top), float(source.bottom), mOffsetY, mScaleY};
    // Cells outside the viewport would only be clipped away; leaving them out bounds the
    // work by the viewport's size.
    const float vx0 = (float(mViewport.left) - mOffsetX) / mScaleX, vx1 = (float(mViewport.right) - mOffsetX) / mScaleX;
    const float vy0 = (float(mViewport.top) - mOffsetY) / mScaleY, vy1 = (float(mViewport.bottom) - mOffsetY) / mScaleY;
    // A negative scale swaps the two edges, hence the minimum and maximum.
    const FloatRect visible{std::min(vx0, vx1), std::min(vy0, vy1), std::max(vx0, vx1), std::max(vy0, vy1)};
    for (const FloatRect& whole : mRects) {
        const FloatRect r{std::max(whole.left, visible.left), std::max(whole.top, visible.top),
                          std::min(whole.right, visible.right), std::min(whole.bottom, visible.bottom)};
        if (r.IsEmpty()) continue;
        const auto [j0, j1] = ay.Cells(r.top, r.bottom);
        const auto [i0, i1] = ax.Cells(r.left, r.right);
        for (int64_t j = j0; j < j1; ++j) {
            FloatRect tex, screen;
            // The vertical half of tex and screen is computed once per row and kept while the
            // inner loop fills in the horizontal half.
            if (!ay.Cell(j, r.top, r.bottom, &tex.top, &tex.bottom, &screen.top, &screen.bottom)) continue;
            for (int64_t i = i0; i < i1; ++i) {
                if (!ax.Cell(i, r.left, r.right, &tex.left, &tex.right, &screen.left, &screen.right)) continue;
                FloatRect uv = PieceTexCoords(page, piece, tex);
                // A one-texel tile samples its texel's centre, without the bias.
                if (ax.tileSize == 1.0f) uv.left = uv.right = (float(piece.page.left) + (tex.left - float(source.left))) / float(page.width);
                if (ay.tileSize == 1.0f) uv.top = uv.bottom = (float(piece.page.top) + (tex.top - float(source.top))) / float(page.height);
                AddQuad(screen, uv, mColors[0]);
            }
        }
    }
}

// Queues positions and colours with empty texture coordinates. These depend on the piece and are
// worked out at the flush, from the placement then in force.
void cTovCanvas::DrawTriangles(const float* points, uint32_t count) {
    if (mRectangleMode) {
        Flush();
        mRectangleMode = false;
    }
    // Triangles are not cut to the texture by geometry as rectangles are, so the viewport has to
    // do it.
    if (mTexture && !mViewportOnTexture) {
        Flush();
        mViewportOnTexture = true;
        RestoreViewport();
    }
    const uint32_t triangles = count / 3;
    for (uint32_t i = 0; i < triangles; ++i) {
        const float* p = points + 6 * size_t(i);
        if (!AllFinite(p, 6)) continue;
        for (int k = 0; k < 3; ++k) {
            const float x = p[2 * k], y = p[2 * k + 1];
            const uint32_t color = mGradientOn ? GradientColorAt(x, y) : mTexture ? kTexturedTriangleColor : mColors[0];
            mVertices.push_back({x, y, 0.5f, color, 0, 0});
        }
    }
}

// The pixels whose centres the piece covers. Neighbouring pieces round a shared edge in the same
// way, so a pixel belongs to one of them, not to both or neither: an edge at 100.5 gives 100, one
// at 100.7 gives 101.
cKRRect cTovCanvas::PieceScreenRect(const TovTexturePiece& piece) const {
    const double x0 = double(piece.source.left) * mScaleX + mOffsetX, x1 = double(piece.source.right) * mScaleX + mOffsetX;
    const double y0 = double(piece.source.top) * mScaleY + mOffsetY, y1 = double(piece.source.bottom) * mScaleY + mOffsetY;
    return cKRRect{PixelEdge(std::min(x0, x1)), PixelEdge(std::min(y0, y1)), PixelEdge(std::max(x0, x1)),
                   PixelEdge(std::max(y0, y1))};
}

// The pending triangles once per texture piece: each pass limits the viewport to the
// pixels the piece covers and maps the vertices into the piece's page. The viewport in
// force when the triangles were added is restored afterwards.
void cTovCanvas::DrawTexturedTriangles() {
    const cKRRect viewport = mViewport;
    const float bias = mScaled ? 0.0f : kUnscaledTexelBias;
    size_t next = 0;
    for (const TovTexturePage& page : mPages) {
        for (int32_t k = 0; k < page.pieceCount; ++k) {
            const TovTexturePiece& piece = mPieces[next++];
            const cKRRect area = Intersect(viewport, PieceScreenRect(piece));
            if (area.IsEmpty()) continue;
            ChangePage(page.id);
            SetViewportAndProjection(area);
            // Source and page positions are joined into one shift per axis. For source.left 256
            // and page.left 0 it is -256, so a vertex at x = 310 with offset 10 and scale 1 lands
            // on texel 44 of the page, plus the bias.
            const float du = float(piece.page.left - piece.source.left) + bias;
            const float dv = float(piece.page.top - piece.source.top) + bias;
            // Works on a copy, because the next piece needs the original vertices again. Vertices
            // outside the piece get coordinates beyond its part of the page; the narrowed viewport
            // hides the pixels concerned.
            mPieceVertices = mVertices;
            for (TovCanvasVertex& v : mPieceVertices) {
                v.u = ((v.x - mOffsetX) * mInverseScaleX + du) / float(page.width);
                v.v = ((v.y - mOffsetY) * mInverseScaleY + dv) / float(page.height);
            }
            DrawTriangleVertices(mPieceVertices.data(), uint32_t(mPieceVertices.size()));
        }
    }
    SetViewportAndProjection(viewport);
}

/*
 * Draws an outline control, either a rectangular frame or a polygon, with light and dark edges and
 * an optional fill. The interface part, mPart, keeps its data in the owning window: SetPolygon
 * stores the points and bounds there, turns on the polygon style, optionally resizes the window
 * and has the crossing table rebuilt. That table lists, for each covered window row, the x
 * positions where the outline crosses it, and DrawPolygon fills between pairs of them before it
 * draws the edges. Because the table is cut to the window height, SetArea rebuilds it too.
 */
#include "controls/KRWinOutline.h"

#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/KRWinColors.h"
#include "controls/KRWinPassToParent.h"
#include "framework/log/BQDebugMessage.h"
#include "windows/IKRWinCtrlMgr.h"

#include <algorithm>
#include <climits>

namespace {

constexpr const char* kLogGroup = "KRWin";
constexpr uint32_t kBlack = 0xff000000;
constexpr uint32_t kWhite = 0xffffffff;

// The prefix keeps pedantic builds from warning about the non-standard 128-bit type.
__extension__ using Int128 = __int128;

// The top byte is dropped: 0xff102030 gives red 0x10, green 0x20 and blue 0x30.
void SplitColor(uint32_t argb, uint8_t* red, uint8_t* green, uint8_t* blue) {
    *red = uint8_t(argb >> 16), *green = uint8_t(argb >> 8), *blue = uint8_t(argb);
}

// Saturates at the 32-bit limits, where a plain cast could turn a far right position into a
// negative one.
int32_t Clamp32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

cKRWinOutline::cKRWinOutline()
    : mDarkColor(KRWinSharedColor(kDarkColorID, kBlack)), mLightColor(KRWinSharedColor(kLightColorID, kWhite)) {
    if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr()) {
        uint32_t rgb = 0;
        // Without a control manager, or when it has no such colour, the fill colour stays as the
        // base class left it.
        if (controls->GetColor(kFillColorID, &rgb)) SetFillColorWord(rgb);
    }
}

cIKRUnknown* cKRWinOutline::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinOutline);
}

cKRWinOutline::~cKRWinOutline() {
    // A virtual call made in a destructor goes no further down than this class, so this can't
    // reach an override in a derived one.
    Shutdown();
}

bool cKRWinOutline::QueryInterface(uint32_t iid, void** out) {
    // The part is a member and not a base class, so its address is handed out directly. The
    // reference is taken on the window, which keeps the part alive with it.
    if (iid == cIKRWinOutline::kIID) {
        *out = static_cast<cIKRWinOutline*>(&mPart);
        AddRef();
        return true;
    }
    return cKRWin::QueryInterface(iid, out);
}

bool cKRWinOutline::DoMessage(cKRMessage* message) {
    return KRWinPassToParent(this, message);
}

bool cKRWinOutline::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const bool result = cKRWin::SetArea(left, top, right, bottom);
    // Must follow the base call, since the table is cut to the height that GetHeight reports. It
    // runs even if that call returned false.
    RebuildCrossings();
    return result;
}

// --- crossing table -----------------------------------------------------------------

void cKRWinOutline::CrossRow(int32_t y, std::vector<int32_t>& out) const {
    // Walks the closed outline, the last point joining back to the first, and appends crossings in
    // edge order; sorting is left to the caller. A single point forms a level edge with itself as
    // both neighbours and adds nothing.
    const size_t n = mPoints.size();
    for (size_t j = 0; j < n; ++j) {
        const cKROutlinePoint& a = mPoints[j];
        const cKROutlinePoint& b = mPoints[(j + 1) % n];
        if (a.y == y && b.y == y) {
            // A level edge counts once where the outline turns back (both neighbours on one
            // side); where it passes through, its neighbours' edges count instead.
            const cKROutlinePoint& before = mPoints[(j + n - 1) % n];
            const cKROutlinePoint& after = mPoints[(j + 2) % n];
            if ((before.y < y && after.y < y) || (before.y > y && after.y > y)) out.push_back(std::min(a.x, b.x));
        } else if (b.y == y) {
            // The corner is counted by the next edge, which starts there.
        } else if (a.y == y) {
            out.push_back(a.x);
        } else if ((a.y < y) != (b.y < y)) {
            // The product of two 32-bit differences needs more than 63 bits at the extremes.
            const Int128 step = Int128(int64_t(y) - a.y) * (int64_t(b.x) - a.x) / (int64_t(b.y) - a.y);
            out.push_back(Clamp32(int64_t(a.x) + int64_t(step)));
        }
    }
}

void cKRWinOutline::RebuildCrossings() {
    // DrawPolygon skips the fill while this is false, so a half-built table is not used.
    mCrossingsReady = false;
    mCrossings.clear();
    mFirstCrossingRow = 0;
    if (!mPoints.empty()) {
        // Only the rows inside both the polygon's bounds and the window.
        const int64_t first = std::max<int64_t>(0, mBounds.top);
        // Worked in 64 bits so that adding the row cap can't overflow. With bounds from -5 to 300
        // and a height of 100, first is 0 and last is 99, unless the cap is lower. A polygon
        // wholly above the window, or a height of 0, gives last below first and leaves the table
        // empty.
        const int64_t last = std::min<int64_t>({int64_t(GetHeight()) - 1, mBounds.bottom, first + kMaxCrossingRows - 1});
        if (first <= last) {
            mFirstCrossingRow = int32_t(first);
            mCrossings.resize(size_t(last - first + 1));
            for (size_t i = 0; i < mCrossings.size(); ++i) {
                std::vector<int32_t>& row = mCrossings[i];
                CrossRow(int32_t(first + int64_t(i)), row);
                // The fill pairs neighbouring entries from left to right, so edge order would not
                // do.
                std::sort(row.begin(), row.end());
            }
        }
    }
    mCrossingsReady = true;
}

// Takes a row in window coordinates and returns a copy, which a later rebuild doesn't touch. Rows
// outside the table give an empty list.
std::vector<int32_t> cKRWinOutline::CrossingsOfRow(int32_t y) const {
    const int64_t index = int64_t(y) - mFirstCrossingRow;
    if (index < 0 || index >= int64_t(mCrossings.size())) return {};
    return mCrossings[size_t(index)];
}

// --- drawing ------------------------------------------------------------------------

uint32_t cKRWinOutline::TopLeftColor() const {
    // Raised gives light here and dark at the bottom right, sunken the reverse. With both bits set
    // sunken wins, and with neither both sides are dark.
    return (mStyle & kKROutlineRaised) && !(mStyle & kKROutlineSunken) ? mLightColor : mDarkColor;
}

uint32_t cKRWinOutline::BottomRightColor() const {
    return (mStyle & kKROutlineSunken) ? mLightColor : mDarkColor;
}

bool cKRWinOutline::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    const cKRRect r = *LocalRect();
    // Having nothing to draw on, or no area to draw, counts as success.
    if (!canvas || r.IsEmpty()) return true;
    if (mStyle & kKROutlinePolygon)
        DrawPolygon(canvas, r);
    else
        DrawFrame(canvas, r);
    return true;
}

void cKRWinOutline::DrawFrame(cITovShapeRenderer* canvas, const cKRRect& r) {
    if (mStyle & kKROutlineFill) {
        canvas->SetColor0(GetColorWordOpaque());
        canvas->FillRect(&r);
    }
    // One-pixel lines with both end points; right and bottom on the last column and row.
    const cKRRect top{r.left, r.top, r.right, r.top + 1}, left{r.left, r.top, r.left + 1, r.bottom};
    const cKRRect right{r.right - 1, r.top, r.right, r.bottom}, bottom{r.left, r.bottom - 1, r.right, r.bottom};
    canvas->SetColor0(TopLeftColor());
    canvas->FillRect(&top);
    canvas->FillRect(&left);
    // Drawn last, so the two corner pixels shared with the other pair, top right and bottom left,
    // end up in this colour.
    canvas->SetColor0(BottomRightColor());
    canvas->FillRect(&right);
    canvas->FillRect(&bottom);
}

void cKRWinOutline::DrawPolygon(cITovShapeRenderer* canvas, const cKRRect& r) {
    const size_t n = mPoints.size();
    if ((mStyle & kKROutlineFill) && n > 2 && mCrossingsReady) {
        canvas->SetColor0(GetColorWordOpaque());
        for (size_t i = 0; i < mCrossings.size(); ++i) {
            const std::vector<int32_t>& row = mCrossings[i];
            // Table index i stands for window row mFirstCrossingRow + i, which is then moved by
            // the target's top.
            const int64_t y = int64_t(r.top) + mFirstCrossingRow + int64_t(i);
            // Crossings in pairs, both ends drawn; an unpaired last one and a = b draw nothing.
            for (size_t k = 0; k + 1 < row.size(); k += 2) {
                if (row[k] == row[k + 1]) continue;
                // The right side of a rectangle is exclusive, hence the extra 1: crossings 2 and 7
                // cover x 2 to 7, six pixels.
                const cKRRect span{Clamp32(int64_t(r.left) + row[k]), Clamp32(y), Clamp32(int64_t(r.left) + row[k + 1] + 1),
                                   Clamp32(y + 1)};
                canvas->FillRect(&span);
            }
        }
    }
    // With none of the three edge styles the polygon is fill only.
    if (!(mStyle & (kKROutlineFlat | kKROutlineSunken | kKROutlineRaised))) return;
    for (size_t i = 0; i < n; ++i) {
        const cKROutlinePoint& a = mPoints[i];
        const cKROutlinePoint& b = mPoints[(i + 1) % n];
        // An edge that runs down, or level to the left, counts as top left, so the direction of
        // the points decides the shading. For (0,0), (0,9), (9,9), (9,0) the left and top edges
        // take the top left colour; listed the other way round, the two colours change places.
        const bool topLeft = a.y < b.y || (a.y == b.y && b.x < a.x);
        canvas->SetColor0(topLeft ? TopLeftColor() : BottomRightColor());
        const int32_t x0 = Clamp32(int64_t(r.left) + a.x), y0 = Clamp32(int64_t(r.top) + a.y);
        const int32_t x1 = Clamp32(int64_t(r.left) + b.x), y1 = Clamp32(int64_t(r.top) + b.y);
        // The canvas leaves out a line's last pixel; an edge includes both its corners.
        canvas->DrawLine(x0, y0, x1, y1);
        canvas->DrawPixel(x1, y1);
    }
}

// --- the interface part -------------------------------------------------------------

bool cKRWinOutline::cPart::SetColorRGB(uint32_t which, uint8_t red, uint8_t green, uint8_t blue) {
    switch (which) {
        case kKROutlineFillColor: return mOwner->SetFillColor(red, green, blue);
        case kKROutlineDarkColor: mOwner->mDarkColor = KRWinOpaqueColor(red, green, blue); return true;
        case kKROutlineLightColor: mOwner->mLightColor = KRWinOpaqueColor(red, green, blue); return true;
        default: return false;
    }
}

bool cKRWinOutline::cPart::GetColorRGB(uint32_t which, uint8_t* red, uint8_t* green, uint8_t* blue) {
    // All three outputs are required; if one is null, or the selector is unknown, nothing is
    // written.
    if (!red || !green || !blue) return false;
    switch (which) {
        case kKROutlineFillColor: return mOwner->GetFillColor(red, green, blue);
        case kKROutlineDarkColor: SplitColor(mOwner->mDarkColor, red, green, blue); return true;
        case kKROutlineLightColor: SplitColor(mOwner->mLightColor, red, green, blue); return true;
        default: return false;
    }
}

bool cKRWinOutline::cPart::SetDarkDeviceColor(uint32_t device) {
    uint8_t red = 0, green = 0, blue = 0;
    // The colour is stored only if the device value could be split; otherwise the old one stays.
    return KRWinSplitDeviceColor(device, &red, &green, &blue) && SetColorRGB(kKROutlineDarkColor, red, green, blue);
}

bool cKRWinOutline::cPart::SetLightDeviceColor(uint32_t device) {
    uint8_t red = 0, green = 0, blue = 0;
    return KRWinSplitDeviceColor(device, &red, &green, &blue) && SetColorRGB(kKROutlineLightColor, red, green, blue);
}

uint32_t cKRWinOutline::cPart::GetDarkDeviceColor() {
    return KRWinPackDeviceColor(mOwner->mDarkColor);
}

uint32_t cKRWinOutline::cPart::GetLightDeviceColor() {
    return KRWinPackDeviceColor(mOwner->mLightColor);
}

bool cKRWinOutline::cPart::SetPolygon(int32_t count, const cKROutlinePoint* points, bool fit, bool shrink) {
    // No polygon without points: refused before anything changes.
    if (count < 1 || !points) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 3, "outline polygon refused: %d points%s\n", count, points ? "" : " (no point array)");
        return false;
    }
    // Starts inside out so that the first point sets all four sides. The finished right and bottom
    // are the largest coordinates themselves, not one past them.
    cKRRect bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    int32_t start = 0;
    for (int32_t i = 0; i < count; ++i) {
        const cKROutlinePoint& p = points[i];
        bounds.left = std::min(bounds.left, p.x), bounds.top = std::min(bounds.top, p.y);
        bounds.right = std::max(bounds.right, p.x), bounds.bottom = std::max(bounds.bottom, p.y);
        const cKROutlinePoint& best = points[start];
        // Strict comparisons keep the earliest of equal corners. For (5,5), (0,2), (3,2) start
        // becomes 1, and the stored order is (0,2), (3,2), (5,5).
        if (p.y < best.y || (p.y == best.y && p.x < best.x)) start = i;
    }
    // Stored from the topmost, then leftmost, corner on in the given order.
    std::vector<cKROutlinePoint> stored;
    stored.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) stored.push_back(points[(start + i) % count]);
    mOwner->mPoints = std::move(stored);
    mOwner->mBounds = bounds;
    mOwner->mStyle |= kKROutlinePolygon;
    // Needs the new bounds, so it comes after they are stored, and before the rebuild, which
    // depends on the final height. A failed resize does not undo the polygon.
    if (fit) FitToPolygon(shrink);
    mOwner->RebuildCrossings();
    mOwner->MarkDirty();
    return true;
}

bool cKRWinOutline::cPart::FitToPolygon(bool shrink) {
    // Measured from the window's origin, not from the polygon's left or top. With right 40 and
    // bottom 30, a 100 by 20 window becomes 100 by 30, or 40 by 30 with shrink. Negative extents
    // count as 0.
    int32_t width = std::max(mOwner->mBounds.right, 0), height = std::max(mOwner->mBounds.bottom, 0);
    if (!shrink) width = std::max(width, mOwner->GetWidth()), height = std::max(height, mOwner->GetHeight());
    return mOwner->SetSize(width, height);
}

bool cKRWinOutline::cPart::GetPolygonBounds(cKRRect* out) {
    if (!out) return false;
    *out = mOwner->mBounds;
    return true;
}

int32_t cKRWinOutline::cPart::GetPointCount() {
    // A plain frame reports its four corners, so callers can size a buffer for GetPoints the same
    // way in both modes.
    return (mOwner->mStyle & kKROutlinePolygon) ? int32_t(mOwner->mPoints.size()) : 4;
}

bool cKRWinOutline::cPart::GetPoints(cKROutlinePoint* out, int32_t capacity) {
    const int32_t count = GetPointCount();
    // A buffer that is too small is refused outright; no partial list is copied.
    if (!out || capacity < count) return false;
    if (mOwner->mStyle & kKROutlinePolygon) {
        std::copy(mOwner->mPoints.begin(), mOwner->mPoints.end(), out);
        return true;
    }
    const cKRRect r{0, 0, mOwner->GetWidth(), mOwner->GetHeight()};
    // Runs down the left side first, the direction DrawPolygon shades as top left. Right and
    // bottom are the full width and height, one past the last column and row that DrawFrame
    // paints.
    const cKROutlinePoint corners[4] = {{r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}};
    std::copy(std::begin(corners), std::end(corners), out);
    return true;
}

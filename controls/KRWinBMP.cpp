/*
 * A window that paints an image, or a rectangle of it, over an optional background fill and
 * reports mouse and key input to its notify target. The image is held by reference from SetImage
 * until it is replaced or the window shuts down, and a change of image also resets the image
 * rectangle. At paint time the style bits choose between the whole image and the rectangle, and
 * between a plain copy and a nine-part frame. Messages pass the hooks first, then the handlers
 * here, and with the notify style on to the parent.
 */
#include "controls/KRWinBMP.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/KRCanvasDraw.h"
#include "controls/KRWinPassToParent.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWin.h"

#include <algorithm>
#include <utility>

namespace {

// A nine-part frame is cut into three equal columns and rows.
constexpr int32_t kFrameCells = 3;

}  // namespace

cKRWinBMP::cKRWinBMP() = default;

cKRWinBMP::~cKRWinBMP() {
    // Covers a window that is destroyed without Shutdown; after Shutdown the pointer is null and
    // nothing is released twice.
    if (mImage) std::exchange(mImage, nullptr)->Release();
}

cIKRUnknown* cKRWinBMP::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinBMP);
}

// The clamp comes before the conversion, so 255 and a layout's -1 (0xffffffff when unsigned) both
// give 1.0, while 51 gives 0.2.
float cKRWinBMP::LayoutAlpha(uint32_t value) {
    return float(std::min(value, kLayoutAlphaMax)) / float(kLayoutAlphaMax);
}

bool cKRWinBMP::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinBMP::kIID) return KRAnswerInterface<cIKRWinBMP>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

// --- the interface ------------------------------------------------------------------------

void cKRWinBMP::SetImage(cITovBuffer* image) {
    // Setting the same image again changes nothing, so a rectangle chosen with SetImageRect
    // survives it.
    if (image == mImage) return;
    if (image) image->AddRef();
    if (mImage) mImage->Release();
    mImage = image;
    // Each new image resets the rectangle, so a caller who wants a part of the image calls
    // SetImageRect after SetImage, not before.
    FitImageRect(*Area());
    Invalidate();
}

bool cKRWinBMP::QueryImage(uint32_t iid, void** out) {
    return mImage && out && mImage->QueryInterface(iid, out);
}

void cKRWinBMP::SetAlpha(bool given, float alpha) {
    mAlphaGiven = given;
    mAlpha = alpha;
    Invalidate();
}

void cKRWinBMP::GetAlpha(bool* given, float* alpha) {
    if (given) *given = mAlphaGiven;
    if (alpha) *alpha = mAlpha;
}

void cKRWinBMP::SetImageRect(const cKRRect* rect) {
    if (!rect) return;
    mImageRect = *rect;
    // With no image there are no bounds to clamp to, so the rectangle is kept as given and
    // SourceRect limits it at paint time.
    if (!mImage) return;
    mImageRect.left = std::max(mImageRect.left, 0);
    mImageRect.top = std::max(mImageRect.top, 0);
    mImageRect.right = std::min(mImageRect.right, mImage->GetWidth());
    mImageRect.bottom = std::min(mImageRect.bottom, mImage->GetHeight());
}

void cKRWinBMP::GetImageRect(cKRRect* out) {
    if (out) *out = mImageRect;
}

void cKRWinBMP::SetStyleBits(uint32_t bits, bool on) {
    mStyle = on ? mStyle | bits : mStyle & ~bits;
}

// Takes the smaller of window and image on each axis: a 200 by 100 window with a 64 by 128 image
// gives {0, 0, 64, 100}. Without an image the window's size is used alone.
void cKRWinBMP::FitImageRect(const cKRRect& rect) {
    int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (mImage) {
        width = std::min(width, mImage->GetWidth());
        height = std::min(height, mImage->GetHeight());
    }
    mImageRect = {0, 0, width, height};
}

// --- life ---------------------------------------------------------------------------------

bool cKRWinBMP::Init() {
    // This replaces a rectangle that was set before Init.
    FitImageRect({0, 0, GetWidth(), GetHeight()});
    return cKRWin::Init();
}

bool cKRWinBMP::Shutdown() {
    if (mImage) std::exchange(mImage, nullptr)->Release();
    return cKRWin::Shutdown();
}

// --- messages -----------------------------------------------------------------------------

bool cKRWinBMP::DoMessage(cKRMessage* message) {
    if (!message) return false;
    // A hook that takes the message ends it here: neither the handlers nor the parent see it.
    if (OfferToHooks(message)) return true;
    switch (message->type) {
        case kKRWinKeyDown:
        case kKRWinKeyUp:
        // The handler's answer is final for keys and ticks; they are not offered to the parent.
        case kKRWinTick: return DispatchMessage(message);
        case kKRWinLeftDown:
        case kKRWinLeftUp:
        case kKRWinMouseMove:
            // Reported to the notify target, and then still offered to the parent.
            DispatchMessage(message);
            // The result of the report is dropped on purpose of the flow below: the parent is
            // offered the mouse message even when the notify target has handled it.
            break;
        default: break;
    }
    // The style governs the parent only; a mouse message has already been reported to the notify
    // target by this point.
    if (!HasStyle(kKRWinBMPNotify)) return false;
    return KRWinPassToParent(this, message);
}

bool cKRWinBMP::ReportMouse(uint32_t kind, int32_t x, int32_t y) {
    // Going through intptr_t keeps the sign of coordinates left of or above the window; a receiver
    // gets -5 back by casting the parameter to a signed type.
    return SendMessage(GetNotifyTarget(), kind, uintptr_t(intptr_t(x)), uintptr_t(intptr_t(y)), GetId());
}

bool cKRWinBMP::OnLeftDown(int32_t x, int32_t y, uint32_t) {
    return ReportMouse(kMessageLeftButtonDown, x, y);
}

bool cKRWinBMP::OnLeftUp(int32_t x, int32_t y, uint32_t) {
    return ReportMouse(kMessageLeftButtonUp, x, y);
}

bool cKRWinBMP::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    return ReportMouse(kMessageMouseMove, x, y);
}

bool cKRWinBMP::OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t) {
    return SendMessage(GetNotifyTarget(), kKRWinKeyDown, key, modifiers, 0);
}

bool cKRWinBMP::OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t) {
    return SendMessage(GetNotifyTarget(), kKRWinKeyUp, key, modifiers, 0);
}

cIKRWin* cKRWinBMP::WindowAtPoint(int32_t x, int32_t y) {
    // The base search is not run at all for a mouse-through window, so the answer is null for
    // every point.
    return HasStyle(kKRWinBMPMouseThrough) ? nullptr : cKRWin::WindowAtPoint(x, y);
}

cIKRWin* cKRWinBMP::MouseWindowAtPoint(int32_t x, int32_t y) {
    return HasStyle(kKRWinBMPMouseThrough) ? nullptr : cKRWin::MouseWindowAtPoint(x, y);
}

// The manager routes the mouse by hit tests, so a window the mouse goes through never hits.
bool cKRWinBMP::HitTest(int32_t x, int32_t y) {
    return !HasStyle(kKRWinBMPMouseThrough) && cKRWin::HitTest(x, y);
}

// --- painting -----------------------------------------------------------------------------

cKRRect cKRWinBMP::SourceRect() {
    // Needs an image; DrawContent returns before calling this when there is none.
    const cKRRect whole{0, 0, mImage->GetWidth(), mImage->GetHeight()};
    // HasStyle is true when at least one bit of the mask is set, so either rectangle style selects
    // the clamped rectangle.
    if (!HasStyle(kKRWinBMPImageRect | kKRWinBMPImageRectPlaced)) return whole;
    // A rectangle set before the image was never clamped to it.
    return {std::max(mImageRect.left, 0), std::max(mImageRect.top, 0), std::min(mImageRect.right, whole.right),
            std::min(mImageRect.bottom, whole.bottom)};
}

bool cKRWinBMP::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    const cKRRect local = *LocalRect();
    if (!canvas || local.IsEmpty()) return true;
    if (!HasStyle(kKRWinBMPTransparentBkg)) KRCanvasFill(canvas, local, GetColorWordOpaque());
    if (!mImage) return true;
    const cKRRect source = SourceRect();
    if (source.IsEmpty()) return true;
    if (HasStyle(kKRWinBMPEdgeImage)) {
        const cKRRect cell{source.left, source.top, source.right / kFrameCells, source.bottom / kFrameCells};
        KRCanvasNinePart(canvas, mImage, cell, source.right - source.left, source.bottom - source.top, local);
        return true;
    }
    int32_t x = local.left, y = local.top;
    // The placed style draws the part where it lies in the image: a source of {10, 20, 40, 50}
    // goes to (10, 20) in the window instead of its top left corner.
    if (HasStyle(kKRWinBMPImageRectPlaced)) x += source.left, y += source.top;
    const cKRRect dest{x, y, x + source.right - source.left, y + source.bottom - source.top};
    // The background fill leaves its own colour set in the canvas; white replaces it before the
    // blit.
    canvas->SetColor0(0xffffffffu);
    // Source and destination have the same size, so this path copies without scaling, and a larger
    // window shows its background around the image.
    canvas->StretchBlit(mImage, &source, &dest);
    return true;
}

/*
 * Turns raw pixel values into opaque colour words and each fill, line or blit into calls on a
 * renderer aimed at the inner buffer. Attach takes a reference to both and copies the inner
 * buffer's bounds, format and key colour, which the other methods then work from. Lock and Unlock
 * count nesting; the outermost pair sets up and releases the renderer's surface and fills
 * mLockRecord in between. The drawing methods save the renderer's view, set a colour, draw, and
 * finish with EndDraw. Without a renderer the fills, lines and blits report success and draw
 * nothing.
 */
#include "buffers2d/canvas/TovCanvasBuffer.h"

#include "buffers2d/TovBufferFormat.h"
#include "buffers2d/TovBufferPool.h"
#include "buffers2d/TovPixelPack.h"
#include "buffers2d/canvas/ITovCanvas.h"
#include "framework/com/KRAutoRef.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Widens a field of the given bits to a byte by repeating its top bits.
uint32_t Widen(uint32_t field, uint32_t bits) {
    // Repeating the top bits keeps both ends exact: zero stays 0 and a full field becomes 255,
    // which a plain shift would not reach.
    switch (bits) {
        // Times 17 puts the four bits in both halves of the byte: 0xa becomes 0xaa.
        case 4: return field * 17;
        // 16 becomes 128 | 4 = 132, and 31 becomes 248 | 7 = 255.
        case 5: return (field << 3) | (field >> 2);
        case 6: return (field << 2) | (field >> 4);
        default: return field;
    }
}

// The channels are not masked, so each must already fit in 8 bits.
uint32_t Word(uint32_t red, uint32_t green, uint32_t blue) { return 0xff000000u | red << 16 | green << 8 | blue; }

}  // namespace

cIKRUnknown* cTovCanvasBuffer::Create() {
    cTovCanvasBuffer* object = cTovBufferFactory::Create<cTovCanvasBuffer>(cTovBufferPool::CanvasBuffers());
    // This is the canvas face, while QueryInterface answers the cIKRUnknown id with the buffer
    // face, so the two pointers may differ for one object.
    return object ? static_cast<cITovBufferCanvas*>(object) : nullptr;
}

cTovCanvasBuffer::~cTovCanvasBuffer() {
    // Each member is cleared before its Release, so anything that reaches back into this object
    // meanwhile finds null. mInnerKey is a reference of its own on the inner buffer, beside
    // mInner.
    if (mInnerKey) std::exchange(mInnerKey, nullptr)->Release();
    if (mInner) std::exchange(mInner, nullptr)->Release();
    if (mRenderer) std::exchange(mRenderer, nullptr)->Release();
}

void cTovCanvasBuffer::EndOfLife() {
    // The memory belongs to the pool, so the destructor is run by hand and the block handed back
    // afterwards. Nothing may touch the object after Free.
    this->~cTovCanvasBuffer();
    cTovBufferPool::CanvasBuffers().Free(this);
}

bool cTovCanvasBuffer::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cITovBuffer::kIID) return KRAnswerInterface<cITovBuffer>(this, out);
    if (iid == cITovBufferColorKey::kIID) return KRAnswerInterface<cITovBufferColorKey>(this, out);
    if (iid == cITovBufferCanvas::kIID) return KRAnswerInterface<cITovBufferCanvas>(this, out);
    // An interface found here belongs to the inner buffer, so queries made on it are answered
    // there and do not lead back to this wrapper.
    return mInner && mInner->QueryInterface(iid, out);
}

// Each field is cut out and widened to 8 bits. In R5G6B5, 0x07e0 has green 63 and gives
// 0xff00ff00; in A4R4G4B4, 0x0f80 gives 0xffff8800. The top bit of the 1-5-5-5 formats is dropped.
uint32_t cTovCanvasBuffer::ToARGB(uint32_t format, uint32_t value) {
    switch (format) {
        case kTovFormatX1R5G5B5:
        case kTovFormatA1R5G5B5:
            return Word(Widen(value >> 10 & 0x1f, 5), Widen(value >> 5 & 0x1f, 5), Widen(value & 0x1f, 5));
        case kTovFormatR5G6B5:
            return Word(Widen(value >> 11 & 0x1f, 5), Widen(value >> 5 & 0x3f, 6), Widen(value & 0x1f, 5));
        case kTovFormatA4R4G4B4:
            // The value's own alpha does not count: drawing through a canvas buffer is opaque.
            return Word(Widen(value >> 8 & 0xf, 4), Widen(value >> 4 & 0xf, 4), Widen(value & 0xf, 4));
        case kTovFormatX8R8G8B8:
        case kTovFormatA8R8G8B8: return value | 0xff000000u;
        default: return 0;
    }
}

// --- locks -------------------------------------------------------------------------

bool cTovCanvasBuffer::Lock(uint32_t lockBits) {
    // Nested locks only raise the count, so the outermost lock decides between reading and
    // writing.
    if (mLockCount == 0 && mRenderer) {
        const bool write = (lockBits & kTovLockWrite) != 0;
        // This must be worked out before SetTarget and Resume change the state it looks at. A read
        // lock stores false, so its Unlock leaves the suspension as it is.
        mResuspend = write && (!mRenderer->HasTarget() || mRenderer->IsSuspended());
        mRenderer->SetTarget(mInner);
        if (write && mRenderer->IsSuspended()) mRenderer->Resume();
        // A canvas that cannot give its pixels (a device's) leaves the record's size and
        // depth as Attach set them.
        TovSurfaceDesc record;
        // The second argument asks for read-only access. On failure only the data pointer is
        // cleared.
        if (mRenderer->LockSurface(&record, !write) && record.data)
            mLockRecord = record;
        else
            mLockRecord.data = nullptr;
    }
    // The lock counts even when there is no renderer or no readable pixels, so callers must test
    // GetData for null and still call Unlock.
    ++mLockCount;
    return true;
}

bool cTovCanvasBuffer::Unlock(uint32_t) {
    // An unlock without a lock has nothing to undo.
    if (mLockCount == 0) return true;
    // Only the unlock matching the first lock releases the surface: after Lock, Lock, Unlock the
    // pixels are still held.
    if (--mLockCount == 0 && mRenderer) {
        mRenderer->UnlockSurface();
        // The pointer is valid only during the lock. Clearing it makes GetPixel take a short lock
        // of its own from now on.
        mLockRecord.data = nullptr;
        // Suspends only a renderer that Lock found suspended or without a target; one that was
        // already active stays active.
        if (mResuspend) mRenderer->Suspend();
    }
    return true;
}

// --- the buffer face ---------------------------------------------------------------

cKRRect* cTovCanvasBuffer::GetRect(cKRRect* out) {
    *out = mRect;
    return out;
}

cTovBufferFormat* cTovCanvasBuffer::GetFormat(cTovBufferFormat* out) {
    *out = cTovBufferFormat(mFormat, cTovBufferFormat::GetBitsPerPixel(mFormat));
    return out;
}

// The caller must have checked mRenderer, and each call needs a matching EndDraw.
void cTovCanvasBuffer::BeginDraw(uint32_t value, const cKRRect* clip) {
    // The buffer's own drawing is in buffer coordinates, whatever origin and clip the last
    // drawing through the canvas left; the saved view is put back afterwards.
    mRenderer->SaveView();
    mRenderer->SetOrigin(0, 0);
    mRenderer->ResetClip();
    if (clip) mRenderer->SetClip(clip);
    mRenderer->SetColor(0, ToARGB(mFormat, value));
}

// Also closes the SaveView that DrawLine and Blit make themselves. The flush pushes the drawing
// out before the buffer method returns.
void cTovCanvasBuffer::EndDraw() {
    mRenderer->RestoreView();
    mRenderer->Flush();
}

bool cTovCanvasBuffer::Clear(uint32_t value, const cKRRect* clip) {
    if (!mRenderer) return true;
    BeginDraw(value, clip);
    // BeginDraw has just reset the clip, so with no clip given this fills all that ResetClip
    // allows.
    mRenderer->FillClip();
    EndDraw();
    return true;
}

bool cTovCanvasBuffer::FillRectXY(uint32_t value, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                  const cKRRect* clip) {
    const cKRRect rect{left, top, right, bottom};
    return FillRect(value, &rect, clip);
}

bool cTovCanvasBuffer::FillRect(uint32_t value, const cKRRect* rect, const cKRRect* clip) {
    if (!mRenderer) return true;
    BeginDraw(value, clip);
    mRenderer->FillRect(rect);
    EndDraw();
    return true;
}

// Bytes are joined lowest first, so 34 12 in memory reads as 0x1234 on any host and at any
// alignment. The coordinates are not checked: the caller must keep them inside the record. The
// offset is computed at pointer width, so a large y times the pitch does not overflow 32 bits.
uint32_t cTovCanvasBuffer::ReadPixel(const TovSurfaceDesc& record, int32_t x, int32_t y) {
    const uint8_t* p = record.data + intptr_t(y) * record.pitch + intptr_t(x) * record.bytesPerPixel;
    switch (record.bytesPerPixel) {
        case 1: return p[0];
        case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
        case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        case 4: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        default: return 0;
    }
}

uint32_t cTovCanvasBuffer::GetPixel(int32_t x, int32_t y) {
    // Inside a lock the lock's own record is read, so that a read-only request does not
    // replace the lock's; outside one, a short read-only lock of the surface.
    if (mLockCount > 0 && mLockRecord.data) return ReadPixel(mLockRecord, x, y);
    if (!mRenderer) return 0;
    TovSurfaceDesc record;
    if (!mRenderer->LockSurface(&record, true) || !record.data) {
        // Under an outer lock the surface must stay locked, since that lock's Unlock will release
        // it; only a lock taken here is undone here.
        if (mLockCount == 0) mRenderer->UnlockSurface();
        return 0;
    }
    const uint32_t value = ReadPixel(record, x, y);
    if (mLockCount == 0) mRenderer->UnlockSurface();
    return value;
}

void cTovCanvasBuffer::SetPixel(int32_t x, int32_t y, uint32_t value) {
    if (!mRenderer) return;
    // No view is saved or reset, unlike in the fills, so the origin and clip now set on the
    // renderer stay in force.
    mRenderer->SetColor(0, ToARGB(mFormat, value));
    mRenderer->DrawPixel(x, y);
    mRenderer->Flush();
}

void cTovCanvasBuffer::SetColorKey(uint32_t key) {
    // The flag answers HasColorKey, while the key value is kept by the inner buffer, where
    // GetColorKey asks for it.
    mKeyFlag = true;
    if (mInner) mInner->SetColorKey(key);
}

void cTovCanvasBuffer::ClearColorKey() {
    mKeyFlag = false;
    if (mInner) mInner->ClearColorKey();
}

bool cTovCanvasBuffer::IsColorKeyPixel(int32_t x, int32_t y) {
    uint32_t key = 0;
    // With no key set no pixel can match.
    if (!mInner || !mRenderer || !mInner->GetColorKey(&key)) return false;
    int32_t ox = 0, oy = 0;
    mRenderer->GetOrigin(&ox, &oy);
    // The position is relative to the renderer's origin. Unsigned sums let one comparison catch
    // both sides: x = -3 with origin 1 becomes 0xfffffffe, which fails the width test.
    const uint32_t px = uint32_t(x) + uint32_t(ox), py = uint32_t(y) + uint32_t(oy);
    if (px >= mLockRecord.width || py >= mLockRecord.height) return false;
    // The inner format's mask: the record's own format is only known inside a lock.
    return ((GetPixel(int32_t(px), int32_t(py)) ^ key) & cTovBufferColorMask(mFormat)) == 0;
}

bool cTovCanvasBuffer::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, int32_t thickness) {
    if (!mRenderer) return true;
    const uint32_t t = uint32_t(thickness);
    // Thick lines along an axis are rectangles from the lower end, whichever end comes first.
    if (t > 1 && x0 == x1) return FillRectXY(value, x0, std::min(y0, y1), int32_t(int64_t(x0) + t), std::max(y0, y1), nullptr);
    // With y0 = y1 = 10, x from 20 to 5 and thickness 3, the rectangle is (5, 10, 20, 13): the
    // thickness grows towards larger coordinates. The sum is made in 64 bits so that it cannot
    // overflow.
    if (t > 1 && y0 == y1) return FillRectXY(value, std::min(x0, x1), y0, std::max(x0, x1), int32_t(int64_t(y0) + t), nullptr);
    mRenderer->SaveView();
    mRenderer->SetColor(0, ToARGB(mFormat, value));
    mRenderer->SetLineWidth(float(t));
    if (t < 2) {
        mRenderer->DrawLine(x0, y0, x1, y1);
    } else {
        float points[4] = {float(x0), float(y0), float(x1), float(y1)};
        // Moves the line by half of its extra thickness, towards the side where the axis
        // rectangles grow: thickness 5 shifts it by 2, thickness 4 by 1.5.
        const float shift = float((double(t) - 1) * 0.5);
        // A steep line is shifted in x, a flat one in y. An exact diagonal counts as flat. The
        // differences are taken in 64 bits because two far ends can exceed 32.
        if (std::abs(int64_t(x1) - x0) < std::abs(int64_t(y1) - y0)) {
            points[0] += shift, points[2] += shift;
        } else {
            points[1] += shift, points[3] += shift;
        }
        mRenderer->DrawPrimitives(kTovPrimitiveLines, points, 2);
    }
    EndDraw();
    return true;
}

bool cTovCanvasBuffer::Blit(cITovBuffer* source, const cKRRect* sourceRect, const cKRRect* destRect,
                            const cKRRect* clip) {
    if (!mRenderer) return true;
    mRenderer->SaveView();
    if (clip) mRenderer->SetClip(clip);
    SetColorFromKey(source);
    // Only the top-left of the source rectangle counts. Taking the size from the destination keeps
    // StretchBlit at 1:1: source corner (8, 8) with a 20 by 10 destination reads (8, 8, 28, 18).
    const cKRRect from{sourceRect->left, sourceRect->top, int32_t(int64_t(sourceRect->left) + destRect->Width()),
                       int32_t(int64_t(sourceRect->top) + destRect->Height())};
    mRenderer->StretchBlit(source, &from, destRect);
    EndDraw();
    return true;
}

uint32_t cTovCanvasBuffer::PackRGB(uint32_t red, uint32_t green, uint32_t blue) {
    return TovPackRGB(mFormat, red, green, blue);
}

bool cTovCanvasBuffer::UnpackRGB(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) {
    // Going through ToARGB gives full 8-bit channels: 0xf800 in R5G6B5 unpacks to 255, 0, 0.
    const uint32_t word = ToARGB(mFormat, value);
    *red = uint8_t(word >> 16), *green = uint8_t(word >> 8), *blue = uint8_t(word);
    return true;
}

bool cTovCanvasBuffer::SetAttachment(cITovBufferAttachment* attachment) {
    return mInner && mInner->SetAttachment(attachment);
}

// --- key colour --------------------------------------------------------------------

bool cTovCanvasBuffer::SetKeyColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t fourth) {
    // The inner buffer is told when it has a key face; the copy below serves GetKeyColor either
    // way.
    if (mInnerKey) mInnerKey->SetKeyColor(red, green, blue, fourth);
    // Red sits in the lowest byte here, unlike in the renderer's colour words: (1, 2, 3, 4) is
    // stored as 0x04030201.
    mKeyColor = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(fourth) << 24;
    return true;
}

bool cTovCanvasBuffer::GetKeyColor(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* fourth) {
    // Four channels of 255 equal the "none" mark, so that key colour also reads as unset.
    // SetColorFromKey falls back to the same white. The outputs are left untouched on false.
    if (mKeyColor == kNoKeyColor) return false;
    *red = uint8_t(mKeyColor), *green = uint8_t(mKeyColor >> 8), *blue = uint8_t(mKeyColor >> 16),
    *fourth = uint8_t(mKeyColor >> 24);
    return true;
}

// --- the canvas face ---------------------------------------------------------------

cITovShapeRenderer* cTovCanvasBuffer::GetRenderer() {
    // Attach leaves the renderer without a target, so the first request aims it at the inner
    // buffer and puts it in the suspended rest state.
    if (mRenderer && !mRenderer->HasTarget()) {
        mRenderer->SetTarget(mInner);
        mRenderer->Suspend();
    }
    return mRenderer;
}

cITovShapeRenderer* cTovCanvasBuffer::BeginCanvas() {
    // The lock is counted even when the returned renderer is null, so EndCanvas must follow in
    // either case.
    Lock(kCanvasLockBits);
    return mRenderer;
}

void cTovCanvasBuffer::EndCanvas() { Unlock(kCanvasLockBits); }

void cTovCanvasBuffer::Attach(cITovShapeRenderer* renderer, cITovBuffer* inner) {
    // New references are taken before the old ones are dropped, so attaching the same pair again
    // cannot destroy it halfway. Call this outside any lock, as the lock count is not reset.
    if (renderer) renderer->AddRef();
    if (inner) inner->AddRef();
    if (cITovShapeRenderer* old = std::exchange(mRenderer, renderer)) old->Release();
    if (cITovBuffer* old = std::exchange(mInner, inner)) old->Release();
    if (mInnerKey) std::exchange(mInnerKey, nullptr)->Release();
    mRect = inner ? *inner->GetBounds() : cKRRect{};
    cTovBufferFormat format;
    if (inner) inner->GetFormat(&format);
    mFormat = inner ? format.format : 0;
    mLockRecord.bytesPerPixel = inner ? inner->GetBytesPerPixel() : 0;
    // The right and bottom edges serve as width and height, which relies on bounds that start at
    // (0, 0).
    mLockRecord.width = uint32_t(mRect.right);
    mLockRecord.height = uint32_t(mRect.bottom);
    // With no target set, the next GetRenderer or Lock aims the renderer at the new inner buffer.
    if (mRenderer) mRenderer->SetTarget(nullptr);
    mKeyColor = kNoKeyColor;
    if (inner && KRQueryInterface(inner, &mInnerKey)) {
        uint8_t r = 0, g = 0, b = 0, fourth = 0;
        if (mInnerKey->GetKeyColor(&r, &g, &b, &fourth))
            mKeyColor = uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(fourth) << 24;
    }
}

void cTovCanvasBuffer::Refresh() {
    if (mInner) mRect = *mInner->GetBounds();
    if (!mRenderer) return;
    // Passing through a null target makes the second SetTarget a real change although the buffer
    // pointer is the same. The renderer ends suspended, so this belongs outside a write lock.
    mRenderer->SetTarget(nullptr);
    mRenderer->SetTarget(mInner);
    mRenderer->Suspend();
}

void cTovCanvasBuffer::SetColorFromKey(cIKRUnknown* source) {
    if (!mRenderer) return;
    // White is the neutral modulation colour, so a source without a key colour keeps its own
    // colours.
    uint32_t color = 0xFFFFFFFF;
    cKRAutoRef<cITovBufferColorKey> keys;
    uint8_t r = 0, g = 0, b = 0, fourth = 0;
    if (KRQueryInterface(source, keys.Receive()) && keys->GetKeyColor(&r, &g, &b, &fourth))
        color = uint32_t(fourth) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    // The fourth channel lands in the alpha byte: (255, 128, 0, 255) becomes 0xffff8000.
    mRenderer->SetColor(0, color);
}

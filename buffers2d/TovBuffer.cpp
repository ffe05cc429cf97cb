/*
 * Holds a pixel buffer in memory: Init settles the format and allocates zeroed rows, drawing and
 * blitting work on them, and Shutdown or the destructor frees them. Fills and blits cut their
 * rectangles with ClipToBuffer before any address is formed, while GetPixel and SetPixel trust
 * their caller. A change stamp rises with new storage, write locks, fills and successful blits.
 * References and interface queries go to an outer object when there is one.
 */
#include "buffers2d/TovBuffer.h"

#include "buffers2d/KRBlitRect.h"
#include "buffers2d/TovBufferPool.h"
#include "buffers2d/TovDisplayFormat.h"
#include "buffers2d/TovLineClip.h"
#include "buffers2d/TovPixelPack.h"
#include "framework/com/KRMemory.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRSystemShims.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr const char* kLogGroup = "Tov";

// A 32-bit edge moved by a 64-bit amount; the result wraps like the stored field does.
int32_t Moved(int32_t edge, int64_t amount) { return static_cast<int32_t>(int64_t(edge) + amount); }

// Whether a depth is one the storage can hold, and matches the code's own depth.
bool CheckDepth(uint32_t format, uint32_t bits) {
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "buffer depth %u bits is not 8, 16, 24 or 32\n", bits);
        return false;
    }
    // A format that reports a depth of 0 has none of its own, so the caller's depth stands.
    const uint32_t own = cTovBufferFormat::GetBitsPerPixel(format);
    if (own != 0 && own != bits) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "buffer depth %u bits does not match format %u (%u bits)\n", bits, format, own);
        return false;
    }
    return true;
}

}  // namespace

// The pool flag must be set here, since DeleteThis chooses by it how the memory is given back. The
// cast takes the same base that InnerQueryInterface answers for cIKRUnknown, so both yield the
// same identity pointer.
cIKRUnknown* cTovBuffer::Create() {
    cTovBuffer* buffer = cTovBufferFactory::Create<cTovBuffer>(cTovBufferPool::Buffers());
    if (!buffer) return nullptr;
    buffer->mFromPool = true;
    return static_cast<cITovBuffer*>(buffer);
}

cTovBuffer::cTovBuffer() = default;

cTovBuffer::~cTovBuffer() {
    FreeStorage();
    mInitialized = false;
    // The member is cleared before the release, so a call back into the buffer during it finds no
    // attachment.
    if (cITovBufferAttachment* attachment = std::exchange(mAttachment, nullptr)) attachment->Release();
}

void cTovBuffer::DeleteThis() {
    if (mFromPool) {
        // A pool slot is destroyed in place and only then returned, since the pool may hand it out
        // again. Nothing may touch a member after either branch.
        this->~cTovBuffer();
        cTovBufferPool::Buffers().Free(this);
    } else {
        delete this;
    }
}

// Answers for the buffer itself without asking the outer object. The public QueryInterface
// forwards to the outer, so an outer that called that one back for an unknown interface would
// loop; the aggregate interface gives it another way in.
bool cTovBuffer::InnerQueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cITovBuffer::kIID) return KRAnswerInterface<cITovBuffer>(this, out);
    if (iid == cITovBufferColorKey::kIID) return KRAnswerInterface<cITovBufferColorKey>(this, out);
    if (iid == cIKRAggregate::kIID) {
        // The inner identity holds the buffer's own count, whoever the outer is.
        *out = static_cast<cIKRAggregate*>(&mAggregate);
        Counted::AddRef();
        return true;
    }
    return false;
}

bool cTovBuffer::QueryInterface(uint32_t iid, void** out) {
    if (mOuter) return mOuter->QueryInterface(iid, out);
    return InnerQueryInterface(iid, out);
}

uint32_t cTovBuffer::AddRef() { return mOuter ? mOuter->AddRef() : Counted::AddRef(); }

uint32_t cTovBuffer::Release() { return mOuter ? mOuter->Release() : Counted::Release(); }

// Works once until Shutdown clears mInitialized. Size and format are stored first because
// CreateStorage reads them from the members; when it returns false the bounds go back to empty and
// Init may be called again.
bool cTovBuffer::Init(int32_t width, int32_t height, uint32_t format, uint32_t bitsPerPixel) {
    if (mInitialized) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 3, "buffer is already initialised\n");
        return false;
    }
    if (width <= 0 || height <= 0) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "buffer size %d x %d is not positive\n", width, height);
        return false;
    }
    mBounds = {0, 0, width, height};
    mFormat = format;
    mBitsPerPixel = bitsPerPixel;
    if (!CreateStorage()) {
        mBounds = {};
        return false;
    }
    mInitialized = true;
    return true;
}

// Only the rows go: bounds, format and colour key keep their values. Lock and FillRect then fail
// on the null mData, and Init is allowed again.
bool cTovBuffer::Shutdown() {
    FreeStorage();
    mInitialized = false;
    return true;
}

bool cTovBuffer::Discard() { return Shutdown(); }

bool cTovBuffer::CreateStorage() {
    if (AllocateStorage()) return true;
    mData = nullptr;
    return false;
}

bool cTovBuffer::AllocateStorage() {
    // Must come before the depth check, because an automatic format gets its real code and depth
    // only here.
    ResolveFormat();
    if (!CheckDepth(mFormat, mBitsPerPixel)) return false;
    const uint32_t bytes = mBitsPerPixel / 8;
    // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes need 15, and (15 + 3) with
    // the low two bits cleared gives 16. In 64 bits even the largest positive width and height
    // cannot overflow the total, so the limit check below sees the true size.
    const uint64_t pitch = (uint64_t(uint32_t(mBounds.right)) * bytes + 3) & ~uint64_t(3);
    const uint64_t total = pitch * uint64_t(uint32_t(mBounds.bottom));
    if (total > kMaxStorageBytes) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "buffer of %d x %d at %u bits needs %llu bytes, above the limit of %llu\n",
                 mBounds.right, mBounds.bottom, mBitsPerPixel, static_cast<unsigned long long>(total),
                 static_cast<unsigned long long>(kMaxStorageBytes));
        return false;
    }
    void* rows = KRMemoryAllocate(size_t(total));
    // Lack of memory is reported by an exception, whereas a bad depth or an excessive size returns
    // false.
    if (!rows) throw std::bad_alloc();
    // Fresh rows start black and transparent rather than with stale heap contents.
    std::memset(rows, 0, size_t(total));
    FreeStorage();
    mData = static_cast<uint8_t*>(rows);
    mPitch = int32_t(pitch);
    mBytesPerPixel = uint8_t(bytes);
    ++mChangeStamp;
    return true;
}

bool cTovBuffer::FreeStorage() {
    // The pointer is cleared as it is handed over, so the destructor after a Shutdown cannot free
    // the same rows twice.
    KRMemoryFree(std::exchange(mData, nullptr));
    return true;
}

// Replaces an automatic format for good, overwriting the caller's depth too; without a display
// format it becomes 16-bit R5G6B5. Other codes keep the depth they came with.
void cTovBuffer::ResolveFormat() {
    if (mFormat != kTovFormatAuto && mFormat != kTovFormatAuto16) return;
    cTovBufferFormat display;
    if (!TovGetDisplayFormat(&display)) display = cTovBufferFormat(kTovFormatR5G6B5, 16);
    mFormat = display.format;
    mBitsPerPixel = display.bitsPerPixel;
}

// Fails only without storage. Locks nest by mLockCount; mLockBits is a plain set, in which two
// locks with the same bits leave one mark. A write lock counts as a change at once, whether or not
// pixels are then written.
bool cTovBuffer::Lock(uint32_t lockBits) {
    if (!mData) return false;
    if (lockBits & kTovLockWrite) ++mChangeStamp;
    ++mLockCount;
    mLockBits |= lockBits;
    return true;
}

// Call it once for each successful Lock, with the same bits.
bool cTovBuffer::Unlock(uint32_t lockBits) {
    --mLockCount;
    mLockBits &= ~lockBits;
    return true;
}

cKRRect* cTovBuffer::GetRect(cKRRect* out) {
    *out = mBounds;
    return out;
}

// Rounds the width to four pixels, not the row to four bytes, so the result can exceed the rows
// held: 5 pixels of 16 bits count as 16 bytes here while mPitch is 12. Step through rows by
// mPitch.
uint32_t cTovBuffer::GetStorageSize() {
    if (!mData) return 0;
    const uint64_t roundedWidth = (uint64_t(uint32_t(mBounds.right)) + 3) & ~uint64_t(3);
    return uint32_t(roundedWidth * (mBitsPerPixel / 8) * uint32_t(mBounds.bottom));
}

cTovBufferFormat* cTovBuffer::GetFormat(cTovBufferFormat* out) {
    *out = cTovBufferFormat(mFormat, mBitsPerPixel);
    return out;
}

cTovBufferFormat* cTovBuffer::GetNativeFormat(cTovBufferFormat* out) { return GetFormat(out); }

bool cTovBuffer::Clear(uint32_t value, const cKRRect* clip) { return FillRect(value, &mBounds, clip); }

bool cTovBuffer::FillRectXY(uint32_t value, int32_t left, int32_t top, int32_t right, int32_t bottom,
                            const cKRRect* clip) {
    const cKRRect rect{left, top, right, bottom};
    return FillRect(value, &rect, clip);
}

// The count is in pixels and nothing is clipped, so the caller must have cut the run to the row.
// Three-byte pixels are stored low byte first, matching GetPixel.
void cTovBuffer::FillPixels(uint8_t* p, uint32_t value, size_t count) {
    switch (mBytesPerPixel) {
        case 1: std::memset(p, int(value & 0xff), count); break;
        case 2: KRMemFill16(p, uint16_t(value), count); break;
        case 3:
            for (size_t i = 0; i < count; ++i, p += 3) {
                p[0] = uint8_t(value), p[1] = uint8_t(value >> 8), p[2] = uint8_t(value >> 16);
            }
            break;
        case 4: KRMemFill32(p, value, count); break;
        default: break;
    }
}

bool cTovBuffer::FillRect(uint32_t value, const cKRRect* rect, const cKRRect* clip) {
    if (!rect) return false;
    cKRRect r = *rect;
    // Needed only as an argument: a fill has no second rectangle, so the moved edges are never
    // read.
    cKRRect companion;
    if (!ClipToBuffer(this, &companion, &r, clip)) return false;
    if (!mData) return false;
    const size_t count = size_t(r.right - r.left);
    for (int32_t y = r.top; y < r.bottom; ++y) FillPixels(RowAddress(y) + size_t(r.left) * mBytesPerPixel, value, count);
    ++mChangeStamp;
    return true;
}

// Checks neither coordinates nor storage; callers do so first, as IsColorKeyPixel does. Building
// the value from bytes, lowest first, works at any address.
uint32_t cTovBuffer::GetPixel(int32_t x, int32_t y) {
    const uint8_t* p = RowAddress(y) + intptr_t(x) * mBytesPerPixel;
    switch (mBytesPerPixel) {
        case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
        case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        case 4: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        default: return p[0];
    }
}

// Has the same preconditions as GetPixel and leaves the change stamp alone, so it takes the
// caller's write lock to record the change.
void cTovBuffer::SetPixel(int32_t x, int32_t y, uint32_t value) {
    uint8_t* p = RowAddress(y) + intptr_t(x) * mBytesPerPixel;
    switch (mBytesPerPixel) {
        case 1: p[0] = uint8_t(value); break;
        case 2: p[0] = uint8_t(value), p[1] = uint8_t(value >> 8); break;
        case 3: p[0] = uint8_t(value), p[1] = uint8_t(value >> 8), p[2] = uint8_t(value >> 16); break;
        case 4: p[0] = uint8_t(value), p[1] = uint8_t(value >> 8), p[2] = uint8_t(value >> 16), p[3] = uint8_t(value >> 24); break;
        default: break;
    }
}

void cTovBuffer::NotifyKeyChanged() {
    if (mAttachment) mAttachment->OnColorKeyChanged();
}

// Key and flag are both set before the attachment is told, so it reads the new state if it asks
// back.
void cTovBuffer::SetColorKey(uint32_t key) {
    mColorKey = key;
    mFlags |= kFlagColorKey;
    NotifyKeyChanged();
}

bool cTovBuffer::IsColorKeyPixel(int32_t x, int32_t y) {
    if (!HasColorKey() || !mData) return false;
    // The unsigned comparison also rejects negative coordinates: -1 becomes 0xffffffff, which is
    // above any width.
    if (uint32_t(x) >= uint32_t(mBounds.right) || uint32_t(y) >= uint32_t(mBounds.bottom)) return false;
    // Bits outside the format's colour mask do not affect the match, in the pixel or in the key.
    const uint32_t mask = cTovBufferColorMask(mFormat);
    return (GetPixel(x, y) & mask) == (mColorKey & mask);
}

bool cTovBuffer::GetColorKey(uint32_t* out) {
    if (!HasColorKey()) return false;
    *out = mColorKey;
    return true;
}

void cTovBuffer::ClearColorKey() {
    // The flag alone decides whether a key exists; the old value stays in mColorKey unread.
    mFlags &= ~kFlagColorKey;
    NotifyKeyChanged();
}

// The square starts at the point and grows the way the line travels: at x = 10 with thickness 3 it
// covers columns 8 to 10 leftwards, otherwise 10 to 12.
void cTovBuffer::FillSquare(int32_t x, int32_t y, int32_t thickness, bool leftwards, bool upwards, uint32_t value) {
    const int64_t left = leftwards ? int64_t(x) - thickness + 1 : x;
    const int64_t top = upwards ? int64_t(y) - thickness + 1 : y;
    const int64_t l = std::max<int64_t>(left, 0), r = std::min<int64_t>(left + thickness, mBounds.right);
    const int64_t t = std::max<int64_t>(top, 0), b = std::min<int64_t>(top + thickness, mBounds.bottom);
    // Columns need this test because a negative width would turn into a huge size_t; for rows the
    // loop simply does not run.
    if (l >= r) return;
    for (int64_t row = t; row < b; ++row)
        FillPixels(RowAddress(int32_t(row)) + size_t(l) * mBytesPerPixel, value, size_t(r - l));
}

bool cTovBuffer::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, int32_t thickness) {
    // The end points are clipped to a smaller area that leaves room for the pen: in a width of 100
    // a pen of 3 may start at column 97 at most and covers 97 to 99.
    const int64_t maxX = int64_t(mBounds.right) - thickness, maxY = int64_t(mBounds.bottom) - thickness;
    if (maxX < 0 || maxY < 0) return true;  // a pen wider than the buffer leaves nothing
    if (!TovClipLine(&x0, &y0, &x1, &y1, int32_t(maxX), int32_t(maxY))) return true;
    // Straight lines become rectangles. The end point belongs to the line, hence the + 1, and the
    // pen widens them downwards or to the right whichever way the line runs.
    if (y0 == y1) {
        FillRectXY(value, std::min(x0, x1), y0, std::max(x0, x1) + 1, Moved(y0, thickness), nullptr);
        return true;
    }
    if (x0 == x1) {
        FillRectXY(value, x0, std::min(y0, y1), Moved(x0, thickness), std::max(y0, y1) + 1, nullptr);
        return true;
    }
    if (!mData || thickness < 1) return true;

    const int32_t stepX = x1 < x0 ? -1 : 1, stepY = y1 < y0 ? -1 : 1;
    const int32_t dx = (x1 - x0) * stepX, dy = (y1 - y0) * stepY;
    const bool xMajor = dx >= dy;
    const int32_t major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    // Whole-number line stepping: the sign of error tells whether the minor axis moves too. From
    // (0,0) to (4,2) major is 4, minor 2 and error starts at 0, giving (0,0), (1,1), (2,1), (3,2),
    // (4,2). The loop draws major + 1 points, so both ends are included.
    int32_t error = 2 * minor - major;
    int32_t x = x0, y = y0;
    for (int32_t i = 0; i <= major; ++i) {
        if (thickness == 1)
            SetPixel(x, y, value);
        else
            FillSquare(x, y, thickness, stepX < 0, stepY < 0, value);
        if (error < 0) {
            (xMajor ? x : y) += xMajor ? stepX : stepY;
            error += 2 * minor;
        } else {
            x += stepX, y += stepY;
            error += 2 * (minor - major);
        }
    }
    return true;
}

// Each edge cut from rect moves the same edge of companion by the same amount, which keeps source
// and destination aligned in a blit. If rect runs from 90 to 110 in a buffer 100 wide, its right
// edge and the companion's both move back by 10. On false both may be left partly cut, so callers
// must drop them.
bool cTovBuffer::ClipToBuffer(cITovBuffer* buffer, cKRRect* companion, cKRRect* rect, const cKRRect* clip) {
    cKRRect& r = *rect;
    cKRRect& c = *companion;
    const cKRRect& bounds = *buffer->GetBounds();
    if (r.right > bounds.right) {
        const int64_t excess = int64_t(r.right) - bounds.right;
        r.right = bounds.right, c.right = Moved(c.right, -excess);
        if (r.right <= r.left) return false;
    }
    if (r.left < 0) {
        // Widened before the negation, since the lowest 32-bit value has no positive counterpart.
        const int64_t excess = -int64_t(r.left);
        r.left = 0, c.left = Moved(c.left, excess);
        if (r.left >= r.right) return false;
    }
    if (r.bottom > bounds.bottom) {
        const int64_t excess = int64_t(r.bottom) - bounds.bottom;
        r.bottom = bounds.bottom, c.bottom = Moved(c.bottom, -excess);
        if (r.bottom <= r.top) return false;
    }
    if (r.top < 0) {
        const int64_t excess = -int64_t(r.top);
        r.top = 0, c.top = Moved(c.top, excess);
        if (r.top >= r.bottom) return false;
    }
    if (clip) {
        if (r.right > clip->right) {
            const int64_t excess = int64_t(r.right) - clip->right;
            r.right = clip->right, c.right = Moved(c.right, -excess);
        }
        if (r.left < clip->left) {
            const int64_t excess = int64_t(clip->left) - r.left;
            r.left = clip->left, c.left = Moved(c.left, excess);
        }
        if (r.bottom > clip->bottom) {
            const int64_t excess = int64_t(r.bottom) - clip->bottom;
            r.bottom = clip->bottom, c.bottom = Moved(c.bottom, -excess);
        }
        if (r.top < clip->top) {
            const int64_t excess = int64_t(clip->top) - r.top;
            r.top = clip->top, c.top = Moved(c.top, excess);
        }
    }
    // Also catches a rectangle that was empty from the start and a clip that misses it or is
    // inside out.
    return r.left < r.right && r.top < r.bottom;
}

bool cTovBuffer::Blit(cITovBuffer* source, const cKRRect* sourceRect, const cKRRect* destPoint,
                      const cKRRect* clip) {
    if (!source || !sourceRect || !destPoint) return false;
    // The source rectangle is cut to the source's own bounds first, moving the destination
    // point with it, so that no caller's rectangle can read outside the source pixels.
    cKRRect from = *sourceRect;
    cKRRect point = *destPoint;
    const cKRRect& sourceBounds = *source->GetBounds();
    // The point moves before the edge is zeroed, because the distance is read from that edge: a
    // source left of -3 shifts a destination of 10 to 13. Cutting right or bottom needs no such
    // move.
    if (from.left < 0) point.left = Moved(point.left, -int64_t(from.left)), from.left = 0;
    if (from.top < 0) point.top = Moved(point.top, -int64_t(from.top)), from.top = 0;
    from.right = std::min(from.right, sourceBounds.right);
    from.bottom = std::min(from.bottom, sourceBounds.bottom);
    if (from.IsEmpty()) return false;

    // Computed in 64 bits so that a point near the top of the range is refused instead of wrapping
    // to a negative edge.
    const int64_t right = int64_t(point.left) + from.Width(), bottom = int64_t(point.top) + from.Height();
    if (right > INT32_MAX || bottom > INT32_MAX) return false;
    cKRRect dest{point.left, point.top, int32_t(right), int32_t(bottom)};
    // Here from is the companion, so cutting the destination's left or top also advances the
    // source start. BlitFrom takes the size from dest alone.
    if (!ClipToBuffer(this, &from, &dest, clip)) return false;
    return BlitFrom(source, &from, &dest);
}

bool cTovBuffer::BlitFrom(cITovBuffer* source, const cKRRect* sourcePoint, const cKRRect* dest) {
    // Only the source is locked; the destination is checked through mData and its stamp raised
    // after a successful copy. Every path from here on must reach the Unlock.
    if (!source->Lock(kTovLockBlitSource)) return false;
    bool copied = false;
    cTovBufferFormat sourceFormat;
    source->GetFormat(&sourceFormat);
    const uint32_t sourceBytes = cTovBufferBytesPerPixel(sourceFormat.format);
    const uint32_t destBytes = cTovBufferBytesPerPixel(mFormat);
    const int64_t width = dest->Width(), height = dest->Height();
    // The rectangle must lie inside both buffers, and each buffer's rows must really hold
    // pixels of its format's size, since the blit addresses them by the format.
    const bool inside = sourcePoint->left >= 0 && sourcePoint->top >= 0 &&
                        sourcePoint->left + width <= source->GetWidth() &&
                        sourcePoint->top + height <= source->GetHeight() && dest->left >= 0 && dest->top >= 0 &&
                        dest->right <= mBounds.right && dest->bottom <= mBounds.bottom;
    const bool depthsMatch = sourceBytes == source->GetBytesPerPixel() && destBytes == mBitsPerPixel / 8;
    if (width > 0 && height > 0 && mData && source->GetData() && inside && depthsMatch) {
        uint8_t* to = RowAddress(dest->top) + intptr_t(dest->left) * destBytes;
        const uint8_t* from =
            source->GetData() + intptr_t(sourcePoint->top) * source->GetPitch() + intptr_t(sourcePoint->left) * sourceBytes;
        uint32_t key = 0;
        // The key comes from the source, in the source's format; a null pointer tells the blit
        // that there is none.
        const bool keyed = source->GetColorKey(&key);
        copied = KRBlitRect(to, mPitch, mFormat, from, source->GetPitch(), sourceFormat.format, uint32_t(width),
                            uint32_t(height), keyed ? &key : nullptr);
        if (copied) ++mChangeStamp;
    }
    source->Unlock(kTovLockBlitSource);
    return copied;
}

// Packs by mFormat, so a buffer asked for in an automatic format must have been through Init
// first.
uint32_t cTovBuffer::PackRGB(uint32_t red, uint32_t green, uint32_t blue) {
    return TovPackRGB(mFormat, red, green, blue);
}

bool cTovBuffer::UnpackRGB(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) {
    return TovUnpackRGB(mFormat, value, red, green, blue);
}

uint32_t cTovBuffer::PackRGBA(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    return TovPackRGBA(mFormat, red, green, blue, alpha);
}

bool cTovBuffer::UnpackRGBA(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) {
    return TovUnpackRGBA(mFormat, value, red, green, blue, alpha);
}

// The old attachment is released first, so a refused new one leaves the buffer with none. Callers
// must hold their own reference, as the one given up may belong to the very object being set
// again. Null just detaches.
bool cTovBuffer::SetAttachment(cITovBufferAttachment* attachment) {
    if (cITovBufferAttachment* old = std::exchange(mAttachment, nullptr)) old->Release();
    if (!attachment) return true;
    if (!attachment->AcceptBuffer(this)) return false;
    attachment->AddRef();
    mAttachment = attachment;
    return true;
}

// Kept apart from the raw mColorKey: setting it neither turns the key on nor tells the attachment.
// Red takes the lowest byte, so 0x12, 0x34, 0x56 and 0 become 0x00563412.
bool cTovBuffer::SetKeyColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t fourth) {
    mKeyColor = uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(fourth) << 24;
    return true;
}

bool cTovBuffer::GetKeyColor(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* fourth) {
    // One packed value stands for "not set", so a colour that packs to it reads back as missing.
    // The outputs are then left untouched.
    if (mKeyColor == kNoKeyColor) return false;
    *red = uint8_t(mKeyColor), *green = uint8_t(mKeyColor >> 8);
    *blue = uint8_t(mKeyColor >> 16), *fourth = uint8_t(mKeyColor >> 24);
    return true;
}

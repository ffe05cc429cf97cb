#pragma once
#include "buffers2d/ITovBuffer.h"
#include "framework/com/KRAggregate.h"
#include "framework/com/KRUnknownSelfEnding.h"

#include <cstddef>
#include <cstdint>

// The library's pixel buffer: own rows allocated from the framework heap, 4-byte aligned
// pitch, pooled objects. Derived classes (buffers over other storage) replace the storage
// operations. Used on one thread at a time: counts and lock bits are plain fields.
class cTovBuffer : public cKRUnknownSelfEndingOf<cITovBuffer, cITovBufferColorKey> {
public:
    static constexpr uint32_t kCLSID = 0xc470d325;
    // Largest pixel storage a buffer accepts; larger requests fail with a logged reason.
    static constexpr uint64_t kMaxStorageBytes = uint64_t(1) << 30;

    // The class factory: a new buffer from the buffer pool with a count of 0; null when
    // the pool gets no page.
    static cIKRUnknown* Create();

    cTovBuffer();
    cTovBuffer(const cTovBuffer&) = delete;
    cTovBuffer& operator=(const cTovBuffer&) = delete;

    // With an outer object set, these three act on the outer object.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    bool Init(int32_t width, int32_t height, uint32_t format, uint32_t bitsPerPixel) override;
    bool Shutdown() override;
    bool Discard() override;
    bool Lock(uint32_t lockBits) override;
    bool Unlock(uint32_t lockBits) override;
    bool IsLocked() override { return mLockCount != 0; }
    int32_t GetWidth() override { return mBounds.right; }
    int32_t GetHeight() override { return mBounds.bottom; }
    cKRRect* GetRect(cKRRect* out) override;
    const cKRRect* GetBounds() override { return &mBounds; }
    uint32_t GetStorageSize() override;
    cTovBufferFormat* GetFormat(cTovBufferFormat* out) override;
    cTovBufferFormat* GetNativeFormat(cTovBufferFormat* out) override;
    uint32_t GetBitsPerPixel() override { return mBitsPerPixel; }
    uint32_t GetBytesPerPixel() override { return mBitsPerPixel / 8; }
    bool Clear(uint32_t value, const cKRRect* clip) override;
    bool FillRectXY(uint32_t value, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    const cKRRect* clip) override;
    bool FillRect(uint32_t value, const cKRRect* rect, const cKRRect* clip) override;
    uint32_t GetPixel(int32_t x, int32_t y) override;
    void SetPixel(int32_t x, int32_t y, uint32_t value) override;
    void SetColorKey(uint32_t key) override;
    bool HasColorKey() override { return (mFlags & kFlagColorKey) != 0; }
    bool IsColorKeyPixel(int32_t x, int32_t y) override;
    bool GetColorKey(uint32_t* out) override;
    void ClearColorKey() override;
    bool DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, int32_t thickness) override;
    bool Blit(cITovBuffer* source, const cKRRect* sourceRect, const cKRRect* destPoint,
              const cKRRect* clip) override;
    uint32_t PackRGB(uint32_t red, uint32_t green, uint32_t blue) override;
    bool UnpackRGB(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) override;
    uint32_t PackRGBA(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) override;
    bool UnpackRGBA(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) override;
    uint8_t* GetData() override { return mData; }
    int32_t GetPitch() override { return mPitch; }
    uint32_t GetChangeStamp() override { return mChangeStamp; }
    cITovBufferAttachment* GetAttachment() override { return mAttachment; }
    bool SetAttachment(cITovBufferAttachment* attachment) override;
    bool IsInitialized() override { return mInitialized; }

    // cITovBufferColorKey
    bool SetKeyColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t fourth) override;
    bool GetKeyColor(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* fourth) override;

    // Clips rect to the buffer's bounds (lower limits 0) and then to clip, moving each edge
    // of companion by the amount the same edge of rect moved. True when rect is not empty.
    static bool ClipToBuffer(cITovBuffer* buffer, cKRRect* companion, cKRRect* rect, const cKRRect* clip);
    // Copies the source rectangle at sourcePoint (left and top) of the size of dest into
    // dest, which the caller has clipped to this buffer. False when the source cannot be
    // locked, the rectangle leaves the source, or the formats cannot be blitted.
    virtual bool BlitFrom(cITovBuffer* source, const cKRRect* sourcePoint, const cKRRect* dest);

protected:
    // Destroyed through Release only.
    ~cTovBuffer() override;

    virtual bool CreateStorage();
    // Resolves an automatic format, then allocates zeroed rows. Refuses (false, logged)
    // a depth that does not match the format code or storage above kMaxStorageBytes;
    // exhausted memory throws std::bad_alloc.
    virtual bool AllocateStorage();
    virtual bool FreeStorage();
    // Replaces the automatic codes 1 and 3 by the display's format, or 5-6-5 without one.
    virtual void ResolveFormat();
    // Gives the object's memory back: to the pool for pooled buffers, else the heap.
    virtual void DeleteThis();

    // The inner (non-delegating) identity used through cIKRAggregate: its count is the
    // buffer's own (Counted's), whatever the outer is, and its last reference gives the
    // memory back through DeleteThis.
    using Counted = cKRUnknownSelfEndingOf<cITovBuffer, cITovBufferColorKey>;
    bool InnerQueryInterface(uint32_t iid, void** out);
    void EndOfLife() override { DeleteThis(); }

    uint8_t* RowAddress(int32_t y) { return mData + intptr_t(y) * mPitch; }
    // Fills count pixels from p at the buffer's depth (1 to 4 bytes).
    void FillPixels(uint8_t* p, uint32_t value, size_t count);
    // Stores the thick-line square of one line point, cut to the buffer.
    void FillSquare(int32_t x, int32_t y, int32_t thickness, bool leftwards, bool upwards, uint32_t value);
    void NotifyKeyChanged();

    static constexpr uint32_t kFlagColorKey = 2;
    static constexpr uint32_t kNoKeyColor = 0xffffffff;

    bool mInitialized = false;
    uint32_t mFormat = kTovFormatAuto16;
    uint32_t mBitsPerPixel = 16;
    cKRRect mBounds;
    uint32_t mColorKey = 0;
    uint32_t mFlags = 0;
    uint32_t mChangeStamp = 0;
    uint32_t mKeyColor = kNoKeyColor;
    uint16_t mLockCount = 0;
    uint8_t mBytesPerPixel = 0;
    uint8_t* mData = nullptr;
    int32_t mPitch = 0;
    uint32_t mLockBits = 0;
    cITovBufferAttachment* mAttachment = nullptr;
    cIKRUnknown* mOuter = nullptr;

private:
    // The aggregate interface: answers for the buffer itself even when an outer is set.
    class cAggregate final : public cIKRAggregate {
    public:
        explicit cAggregate(cTovBuffer* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner->InnerQueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner->Counted::AddRef(); }
        uint32_t Release() override { return mOwner->Counted::Release(); }
        void SetOuter(cIKRUnknown* outer) override { mOwner->mOuter = outer; }
        cIKRUnknown* GetOuter() override { return mOwner->mOuter; }

    private:
        cTovBuffer* mOwner;
    };

    cAggregate mAggregate{this};
    bool mFromPool = false;
};

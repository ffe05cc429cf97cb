#pragma once
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovSurfaceDesc.h"
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "framework/com/KRUnknownSelfEnding.h"

#include <cstdint>

// A pixel buffer whose drawing goes through a shape renderer: it wraps an inner buffer
// (where the pixels live) and a renderer pointed at it, and turns fills, lines, pixels and
// blits into renderer calls, so that the same code draws on a plain buffer (through the
// span canvas) or on a device surface (through the graphics layer's canvas). At rest the
// renderer stays suspended, so the inner buffer is free for others; a write lock gives the
// renderer its drawing hold, a read lock only makes the pixels readable. Drawing calls made
// outside a write lock reach no pixels. Objects live in the canvas-buffer pool.
class cTovCanvasBuffer final
    : public cKRUnknownSelfEndingOf<cITovBuffer, cITovBufferColorKey, cITovBufferCanvas> {
public:
    static constexpr uint32_t kCLSID = 0xab300b20;

    // The class factory: a new canvas buffer (its cITovBufferCanvas face) with a count of
    // 0; null when the pool gets no page.
    static cIKRUnknown* Create();

    cTovCanvasBuffer() = default;
    cTovCanvasBuffer(const cTovCanvasBuffer&) = delete;
    cTovCanvasBuffer& operator=(const cTovCanvasBuffer&) = delete;

    // Ids 1 and cITovBuffer give the buffer face; other ids the inner buffer answers.
    bool QueryInterface(uint32_t iid, void** out) override;

    // cITovBuffer
    bool Init(int32_t, int32_t, uint32_t, uint32_t) override { return false; }  // made by Attach only
    bool Shutdown() override { return true; }
    bool Discard() override { return false; }
    bool Lock(uint32_t lockBits) override;
    bool Unlock(uint32_t lockBits) override;
    bool IsLocked() override { return mLockCount != 0; }
    int32_t GetWidth() override { return mRect.right; }
    int32_t GetHeight() override { return mRect.bottom; }
    cKRRect* GetRect(cKRRect* out) override;
    const cKRRect* GetBounds() override { return &mRect; }
    uint32_t GetStorageSize() override { return 0; }
    cTovBufferFormat* GetFormat(cTovBufferFormat* out) override;
    cTovBufferFormat* GetNativeFormat(cTovBufferFormat* out) override { return GetFormat(out); }
    uint32_t GetBitsPerPixel() override { return mLockRecord.bytesPerPixel * 8; }
    uint32_t GetBytesPerPixel() override { return mLockRecord.bytesPerPixel; }
    bool Clear(uint32_t value, const cKRRect* clip) override;
    bool FillRectXY(uint32_t value, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    const cKRRect* clip) override;
    bool FillRect(uint32_t value, const cKRRect* rect, const cKRRect* clip) override;
    uint32_t GetPixel(int32_t x, int32_t y) override;
    void SetPixel(int32_t x, int32_t y, uint32_t value) override;
    void SetColorKey(uint32_t key) override;
    bool HasColorKey() override { return mKeyFlag; }
    bool IsColorKeyPixel(int32_t x, int32_t y) override;
    bool GetColorKey(uint32_t* out) override { return mInner && mInner->GetColorKey(out); }
    void ClearColorKey() override;
    bool DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value, int32_t thickness) override;
    // Copies the area of the destination rectangle's size from the source rectangle's
    // top-left corner; the source's key colour becomes the modulation colour.
    bool Blit(cITovBuffer* source, const cKRRect* sourceRect, const cKRRect* destRect, const cKRRect* clip) override;
    uint32_t PackRGB(uint32_t red, uint32_t green, uint32_t blue) override;
    bool UnpackRGB(uint32_t value, uint8_t* red, uint8_t* green, uint8_t* blue) override;
    uint32_t PackRGBA(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    bool UnpackRGBA(uint32_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*) override { return false; }
    uint8_t* GetData() override { return mLockRecord.data; }
    int32_t GetPitch() override { return mLockRecord.pitch; }
    uint32_t GetChangeStamp() override { return mInner ? mInner->GetChangeStamp() : 0; }
    cITovBufferAttachment* GetAttachment() override { return mInner ? mInner->GetAttachment() : nullptr; }
    bool SetAttachment(cITovBufferAttachment* attachment) override;
    bool IsInitialized() override { return true; }

    // cITovBufferColorKey
    bool SetKeyColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t fourth) override;
    bool GetKeyColor(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* fourth) override;

    // cITovBufferCanvas
    cITovBuffer* GetBuffer() override { return this; }
    cITovShapeRenderer* GetRenderer() override;
    cITovShapeRenderer* BeginCanvas() override;
    void EndCanvas() override;
    void Attach(cITovShapeRenderer* renderer, cITovBuffer* inner) override;
    void Refresh() override;
    void SetColorFromKey(cIKRUnknown* source) override;

    // The colour word (0xAARRGGBB, opaque) of a raw pixel value of the format; 0 for
    // formats without a layout.
    static uint32_t ToARGB(uint32_t format, uint32_t value);

    static constexpr uint32_t kCanvasLockBits = 0x8010;  // BeginCanvas ... EndCanvas

private:
    static constexpr uint32_t kNoKeyColor = 0xffffffff;

    ~cTovCanvasBuffer() override;
    // The last reference returns the buffer to its pool.
    void EndOfLife() override;

    // SaveView; the clip when given; the colour of the value; then the drawing call.
    void BeginDraw(uint32_t value, const cKRRect* clip);
    void EndDraw();
    // The raw pixel at (x, y) of a locked record; 0 for sizes other than 1 to 4 bytes.
    static uint32_t ReadPixel(const TovSurfaceDesc& record, int32_t x, int32_t y);

    cITovShapeRenderer* mRenderer = nullptr;
    cITovBuffer* mInner = nullptr;
    cITovBufferColorKey* mInnerKey = nullptr;
    cKRRect mRect;
    int32_t mLockCount = 0;
    uint32_t mFormat = 0;
    TovSurfaceDesc mLockRecord{nullptr, 0, 0, 0, 1, 0};
    uint32_t mKeyColor = kNoKeyColor;
    bool mKeyFlag = false;
    bool mResuspend = false;
};

/*
 * Gives buffer classes a complete set of harmless answers, so that a derived class overrides only
 * what it can really do. The answers are independent constants, apart from the native format,
 * which follows GetFormat. A class that overrides one of a related group therefore has to override
 * the others too, or callers see a mixed picture.
 */
#pragma once
#include "buffers2d/ITovBuffer.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>

namespace nKRGraphic4 {

// A 2D pixel buffer with nothing behind it: every operation answers false, 0, nothing,
// an empty rectangle or the format pair {0, 0}. Buffers of the graphics layer whose
// pixels live elsewhere (the window surface) derive from it and answer what they can.
// Count starts at 0; destroyed at the last release.
class cPixelBufferBase : public cKRUnknownOf<cITovBuffer> {
public:
    cPixelBufferBase() = default;
    cPixelBufferBase(const cPixelBufferBase&) = delete;
    cPixelBufferBase& operator=(const cPixelBufferBase&) = delete;

    // Knows only the base interface and cITovBuffer; a derived class with further interfaces
    // answers those itself and passes the rest here.
    bool QueryInterface(uint32_t iid, void** out) override;

    bool Init(int32_t, int32_t, uint32_t, uint32_t) override { return false; }
    bool Shutdown() override { return false; }
    bool Discard() override { return false; }
    bool Lock(uint32_t) override { return false; }
    bool Unlock(uint32_t) override { return false; }
    bool IsLocked() override { return false; }
    // GetRect and GetBounds do not read the width and height: a class that reports 640 x 480 here
    // still answers an empty rectangle until it overrides those as well.
    int32_t GetWidth() override { return 0; }
    int32_t GetHeight() override { return 0; }
    cKRRect* GetRect(cKRRect* out) override;
    const cKRRect* GetBounds() override;
    uint32_t GetStorageSize() override { return 0; }
    cTovBufferFormat* GetFormat(cTovBufferFormat* out) override;
    // The call is virtual, so overriding GetFormat alone changes both answers.
    cTovBufferFormat* GetNativeFormat(cTovBufferFormat* out) override { return GetFormat(out); }
    uint32_t GetBitsPerPixel() override { return 0; }
    uint32_t GetBytesPerPixel() override { return 0; }
    bool Clear(uint32_t, const cKRRect*) override { return false; }
    bool FillRectXY(uint32_t, int32_t, int32_t, int32_t, int32_t, const cKRRect*) override { return false; }
    bool FillRect(uint32_t, const cKRRect*, const cKRRect*) override { return false; }
    uint32_t GetPixel(int32_t, int32_t) override { return 0; }
    void SetPixel(int32_t, int32_t, uint32_t) override {}
    void SetColorKey(uint32_t) override {}
    // With this answer cImageBinding uploads with key 0, that is, without a colour key.
    bool HasColorKey() override { return false; }
    bool IsColorKeyPixel(int32_t, int32_t) override { return false; }
    bool GetColorKey(uint32_t*) override { return false; }
    void ClearColorKey() override {}
    bool DrawLine(int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t) override { return false; }
    bool Blit(cITovBuffer*, const cKRRect*, const cKRRect*, const cKRRect*) override { return false; }
    uint32_t PackRGB(uint32_t, uint32_t, uint32_t) override { return 0; }
    bool UnpackRGB(uint32_t, uint8_t*, uint8_t*, uint8_t*) override { return false; }
    uint32_t PackRGBA(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    // The outputs stay untouched, so callers must test the result before using them.
    bool UnpackRGBA(uint32_t, uint8_t*, uint8_t*, uint8_t*, uint8_t*) override { return false; }
    uint8_t* GetData() override { return nullptr; }
    int32_t GetPitch() override { return 0; }
    // A stamp that never moves reads as unchanged pixels: cImageBinding would not upload again on
    // its account.
    uint32_t GetChangeStamp() override { return 0; }
    cITovBufferAttachment* GetAttachment() override { return nullptr; }
    // Refuses the attachment and keeps nothing, in line with the null from GetAttachment.
    bool SetAttachment(cITovBufferAttachment*) override { return false; }
    bool IsInitialized() override { return false; }

protected:
    // Protected, so outside code cannot delete a buffer directly and has to release its reference
    // instead.
    virtual ~cPixelBufferBase() = default;
};

}  // namespace nKRGraphic4

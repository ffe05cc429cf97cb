#pragma once
#include "buffers2d/ITovBuffer.h"
#include "framework/com/KRAggregate.h"
#include "imagecodecs/KRImageInterfaces.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistResource.h"

// The buffer part of an image-buffer resource.
class cIKRTovImageResource : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x06F1568E;

    // The buffer with a reference added; null without one.
    virtual cITovBuffer* GetBuffer() = 0;
    virtual bool QueryBuffer(uint32_t iid, void** out) = 0;
    // Holds the buffer with a reference in place of the present one.
    virtual bool SetBuffer(cITovBuffer* buffer) = 0;
    // The {format code, bits per pixel} pair new pixels are loaded in.
    virtual cTovBufferFormat GetFormat() = 0;
    virtual void SetFormat(const cTovBufferFormat& format) = 0;
};

// An image-buffer resource (type 0x856DDBAC): a persistent resource that owns a pixel
// buffer, made by class id and aggregated, so that the resource answers the buffer's
// interfaces as its own.
class cKRTovImageResource final : public cKRPersistResource, public cIKRTovImageResource {
public:
    // Pixel buffers are asked for by this class first (a module may supply its own).
    static constexpr uint32_t kPreferredBufferCLSID = 0xC470D326;

    // A resource with its buffer; null when no buffer class answers.
    static cKRTovImageResource* Create(const cTovBufferFormat& format);

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResource::AddRef(); }
    uint32_t Release() override { return cKRPersistResource::Release(); }

    cITovBuffer* GetBuffer() override;
    bool QueryBuffer(uint32_t iid, void** out) override;
    bool SetBuffer(cITovBuffer* buffer) override;
    cTovBufferFormat GetFormat() override { return mFormat; }
    void SetFormat(const cTovBufferFormat& format) override { mFormat = format; }
    // Assigns "cTovBuffer : ".
    void GetDescription(cKRString& out) const;

private:
    explicit cKRTovImageResource(const cTovBufferFormat& format) : mFormat(format) {}
    ~cKRTovImageResource() override;
    bool MakeBuffer();
    void DropBuffer();

    cTovBufferFormat mFormat;
    cIKRAggregate* mInner = nullptr;  // the aggregated buffer's own identity, counted
    cITovBuffer* mBuffer = nullptr;   // counted through this resource when aggregated
    bool mBufferCounted = false;      // a buffer given through SetBuffer holds its own count
};

// The name the user-interface code gives the same resource.
using cKRImageBufferResource = cKRTovImageResource;

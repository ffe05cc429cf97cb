#pragma once
#include "buffers2d/TovBufferFormat.h"
#include "framework/com/KRAutoRef.h"
#include "resdb/persist/KRPersistResource.h"

#include <cstdint>

class cIKRDBRecordStream;
class cITovBuffer;

// Resource type and the write modes of the second image-resource family.
constexpr uint32_t kKRImageResource2Type = 0x62B9DA24;
constexpr uint32_t kKRImageWriteBlock = 2;          // a compressed pixel block
constexpr uint32_t kKRImageWriteBmp = 0x55D4FB53;   // a 24-bit BMP file

// The buffer part of a second-family image resource.
class cIKRTovImageResource2 : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x22B9DA52;

    virtual bool SetBuffer(cITovBuffer* buffer) = 0;
    // No reference added.
    virtual cITovBuffer* GetBuffer() = 0;
    virtual bool QueryBuffer(uint32_t iid, void** out) = 0;
    // A BMP record, a pixel block or a pixel list into the buffer; pixel lists take the
    // default format.
    virtual bool Read(cIKRDBRecordStream* stream, const cTovBufferFormat& defaultFormat) = 0;
    // The buffer in a write mode (kKRImageWriteBlock or kKRImageWriteBmp).
    virtual bool Write(cIKRDBRecordStream* stream, uint32_t mode) = 0;
};

// The record form of the second family, for a buffer the caller provides (it is made
// anew from what is read).
bool KRReadImageRecord2(cIKRDBRecordStream* stream, const cTovBufferFormat& defaultFormat, cITovBuffer* buffer);
bool KRWriteImageRecord2(cIKRDBRecordStream* stream, uint32_t mode, cITovBuffer* buffer);

// A second-family image resource: a persistent resource holding one pixel buffer.
class cKRTovImageResource2 final : public cKRPersistResource, public cIKRTovImageResource2 {
public:
    // A resource with a new empty buffer; null when no buffer class answers.
    static cKRTovImageResource2* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResource::AddRef(); }
    uint32_t Release() override { return cKRPersistResource::Release(); }

    bool SetBuffer(cITovBuffer* buffer) override;
    cITovBuffer* GetBuffer() override { return mBuffer.Get(); }
    bool QueryBuffer(uint32_t iid, void** out) override;
    bool Read(cIKRDBRecordStream* stream, const cTovBufferFormat& defaultFormat) override;
    bool Write(cIKRDBRecordStream* stream, uint32_t mode) override;

private:
    cKRTovImageResource2() = default;
    ~cKRTovImageResource2() override = default;

    cKRAutoRef<cITovBuffer> mBuffer;
};

#pragma once
#include "buffers2d/TovBufferFormat.h"
#include "imagecodecs/KRModuleBitmapRecord.h"
#include "resdb/persist/KRPersistResourceFactory.h"

#include <cstdint>
#include <vector>

class cIKRDBRecordStream;
class cITovBuffer;

// Files, module bitmaps and records of the second image-resource family, and its stack
// of write modes. Holders receive a counted new buffer and stay empty on failure.
class cIKRTovImageFactory2 : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xA2C72982;
    static constexpr uint32_t kCLSID = 0x22B9DA43;

    virtual bool LoadFile(const char* path, cITovBuffer** holder, const cTovBufferFormat& format) = 0;
    // Writes a new file in the current write mode; fails when the file exists.
    virtual bool SaveFile(const char* path, cITovBuffer* buffer) = 0;
    virtual bool LoadModuleBitmap(KRModuleHandle module, uint32_t id, cITovBuffer** holder) = 0;
    virtual bool LoadModuleBitmap(uint32_t id, cITovBuffer** holder, const cTovBufferFormat& format) = 0;
    virtual bool ReadFromStream(cITovBuffer** holder, cIKRDBRecordStream* stream) = 0;
    virtual bool WriteToStream(cITovBuffer* buffer, cIKRDBRecordStream* stream) = 0;
    virtual void SetDefaultFormat(const cTovBufferFormat& format) = 0;
    virtual void PushWriteMode(uint32_t mode) = 0;
    // False when only one mode is left.
    virtual bool PopWriteMode() = 0;
    // The top mode; kKRImageWriteBlock when the stack is empty.
    virtual uint32_t GetWriteMode() = 0;
};

// Factory of the second family (type 0x62B9DA24).
class cKRTovImageFactory2 final : public cKRPersistResourceFactory, public cIKRTovImageFactory2 {
public:
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResourceFactory::AddRef(); }
    uint32_t Release() override { return cKRPersistResourceFactory::Release(); }

    bool LoadFile(const char* path, cITovBuffer** holder, const cTovBufferFormat& format) override;
    bool SaveFile(const char* path, cITovBuffer* buffer) override;
    bool LoadModuleBitmap(KRModuleHandle module, uint32_t id, cITovBuffer** holder) override;
    bool LoadModuleBitmap(uint32_t id, cITovBuffer** holder, const cTovBufferFormat& format) override;
    bool ReadFromStream(cITovBuffer** holder, cIKRDBRecordStream* stream) override;
    bool WriteToStream(cITovBuffer* buffer, cIKRDBRecordStream* stream) override;
    void SetDefaultFormat(const cTovBufferFormat& format) override { mDefaultFormat = format; }
    void PushWriteMode(uint32_t mode) override;
    bool PopWriteMode() override;
    uint32_t GetWriteMode() override;

    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;

private:
    cKRTovImageFactory2();
    ~cKRTovImageFactory2() override = default;
    bool ReadInto(cIKRDBRecordStream* stream, const cTovBufferFormat& format, cITovBuffer** holder);

    cTovBufferFormat mDefaultFormat{kTovFormatAuto16, 16};
    std::vector<uint32_t> mWriteModes;
};

#pragma once
#include "buffers2d/TovBufferFormat.h"
#include "framework/com/KRUnknown.h"
#include "imagecodecs/KRTovImageLoader.h"
#include "resdb/persist/KRPersistResourceFactory.h"

#include <cstdint>
#include <vector>

class cIKRDBRecordStream;
class cITovBuffer;

// The loading side of the first image-resource family: pictures from files, from the
// program's bitmaps and from records, and the stored pixel-buffer blocks.
class cIKRTovImageFactory : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x656DDC26;
    static constexpr uint32_t kCLSID = 0x656DDC30;

    // A BMP (else Targa) file into a new buffer of the pair; the holder gets it counted.
    virtual bool LoadFile(const char* path, cITovBuffer** holder, const cTovBufferFormat& format) = 0;
    virtual bool Unsupported() = 0;
    // A 24-bit bitmap of the program into a new 16-bit buffer.
    virtual bool LoadModuleBitmap(uint32_t id, cITovBuffer** holder, const cTovBufferFormat& format) = 0;
    virtual bool ReadBlock(cITovBuffer** holder, cIKRDBRecordStream* stream) = 0;
    virtual bool WriteBlock(cITovBuffer* buffer, cIKRDBRecordStream* stream, bool compress) = 0;
    virtual void SetDefaultFormat(const cTovBufferFormat& format) = 0;
};

// Factory of the first family (type 0x856DDBAC): makes image resources, reads a record's
// BMP or Targa picture into a resource, never writes (the codecs' image factory does).
// Its scratch rows serve every call: calls run under the factory's lock.
class cKRTovImageFactory final : public cKRPersistResourceFactory, public cIKRTovImageFactory {
public:
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResourceFactory::AddRef(); }
    uint32_t Release() override { return cKRPersistResourceFactory::Release(); }

    bool LoadFile(const char* path, cITovBuffer** holder, const cTovBufferFormat& format) override;
    bool Unsupported() override { return false; }
    bool LoadModuleBitmap(uint32_t id, cITovBuffer** holder, const cTovBufferFormat& format) override;
    bool ReadBlock(cITovBuffer** holder, cIKRDBRecordStream* stream) override;
    bool WriteBlock(cITovBuffer* buffer, cIKRDBRecordStream* stream, bool compress) override;
    void SetDefaultFormat(const cTovBufferFormat& format) override { mDefaultFormat = format; }

    // The low 16 bits of value1 are the format code (0: the default pair).
    bool CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t value1, uint32_t value2) override;
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    bool DoWriteResource(cIKRPersistResource*, cIKRDBRecordStream*) override { return false; }

    // What the family's loaders read: 8-bit run lengths, Targa, 8 bits into 32, dither.
    static const sKRImageLoadRules& LoadRules();

private:
    cKRTovImageFactory() = default;
    ~cKRTovImageFactory() override = default;
    bool MakeResource(uint32_t type, uint32_t iid, void** out, const cTovBufferFormat& format);

    cTovBufferFormat mDefaultFormat{kTovFormatAuto, 0};
    std::vector<uint8_t> mScratch;
};

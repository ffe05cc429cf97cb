#pragma once
#include "framework/com/KRUnknown.h"
#include "imagecodecs/ImageCodec.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

class cIKRDBRecordStream;
class cIKRDBSegment;
class cITovBuffer;
class cIKRString;
struct cKRRect;

// Resource type of image-buffer resources.
constexpr uint32_t kKRImageResourceType = 0x856DDBAC;

// One decoding run: a source (stream or record), a codec chosen by extension, content or
// row, and the codec's operations under the codec-table lock.
class cIKRImageReader : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xca316beb;
    static constexpr uint32_t kCLSID = 0x2a316c02;

    virtual bool AttachRecord(cIKRDBRecordStream* record) = 0;
    // Keeps an open stream that can be read; the previous one is released either way.
    virtual bool SetStream(cIKRFile* stream) = 0;
    virtual bool OpenByExtension(const char* extension, int32_t* imageCount) = 0;
    // mode: a codec row, or kCodecChooseByContent / ...ByExtension / ...ByExtensionThenContent.
    virtual bool OpenByMode(int32_t mode, int32_t* imageCount) = 0;
    virtual ImageInfo* GetInfo(int32_t index) = 0;
    virtual bool Read(ImageInfo* info, uint8_t* pixels, int32_t pitch) = 0;
    virtual bool FreeInfo(ImageInfo* info) = 0;
    virtual bool Close() = 0;
};

// One encoding run; the codec comes from a row or the target path's extension.
class cIKRImageWriter : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2a316c43;
    static constexpr uint32_t kCLSID = 0xca316c55;

    virtual bool AttachRecord(cIKRDBRecordStream* record) = 0;
    // Keeps an open stream that can be written; the previous one is released either way.
    virtual bool SetStream(cIKRFile* stream) = 0;
    virtual bool OpenByExtension(const char* extension, uint32_t mode) = 0;
    virtual bool OpenByMode(int32_t codec, uint32_t mode) = 0;
    virtual bool Write(ImageInfo* info, const uint8_t* pixels, int32_t pitch) = 0;
    virtual bool Close() = 0;
};

// Loads images into pixel buffers and saves them, from and to streams, files and records.
// A holder receives a counted reference to a new buffer and is left empty on failure.
class cIKRImageFactory : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x02ffbb60;
    static constexpr uint32_t kCLSID = 0xa2ffb5d3;

    virtual bool LoadFromStream(cIKRFile* stream, int32_t mode, cITovBuffer* buffer, uint32_t format) = 0;
    virtual bool LoadFileIntoHolder(const char* path, cITovBuffer** holder, uint32_t format) = 0;
    virtual bool LoadFromFile(const char* path, cITovBuffer* buffer, uint32_t format) = 0;
    virtual bool SaveToStream(cIKRFile* stream, int32_t codec, cITovBuffer* buffer, uint32_t quality) = 0;
    virtual bool SaveRectToStream(cIKRFile* stream, int32_t codec, cITovBuffer* buffer, const cKRRect* rect,
                                  uint32_t quality) = 0;
    virtual bool SaveToFile(const char* path, cITovBuffer* buffer, uint32_t quality) = 0;
    virtual bool SaveRectToFile(const char* path, cITovBuffer* buffer, const cKRRect* rect, uint32_t quality) = 0;
    virtual bool LoadStreamIntoHolder(cIKRFile* stream, int32_t mode, cITovBuffer** holder, uint32_t format) = 0;
    virtual bool LoadFromKey(const cKRResKey& key, int32_t mode, cITovBuffer* buffer, uint32_t format) = 0;
    virtual bool LoadKeyIntoHolder(const cKRResKey& key, int32_t mode, cITovBuffer** holder, uint32_t format) = 0;
    virtual bool LoadFromRecord(cIKRDBRecordStream* record, int32_t mode, cITovBuffer* buffer, uint32_t format) = 0;
    virtual bool LoadRecordIntoHolder(cIKRDBRecordStream* record, int32_t mode, cITovBuffer** holder,
                                      uint32_t format) = 0;
    virtual bool SaveToKey(const cKRResKey& key, cIKRDBSegment* segment, int32_t codec, cITovBuffer* buffer,
                           uint32_t quality) = 0;
    virtual bool SaveRectToKey(const cKRResKey& key, cIKRDBSegment* segment, int32_t codec, cITovBuffer* buffer,
                               const cKRRect* rect, uint32_t quality) = 0;
    virtual bool SaveToRecord(cIKRDBRecordStream* record, int32_t codec, cITovBuffer* buffer, uint32_t quality) = 0;
    virtual bool SaveRectToRecord(cIKRDBRecordStream* record, int32_t codec, cITovBuffer* buffer,
                                  const cKRRect* rect, uint32_t quality) = 0;
};

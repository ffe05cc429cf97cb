#pragma once
#include "imagecodecs/ImagePixelConvert.h"
#include "imagecodecs/KRImageInterfaces.h"
#include "resdb/persist/KRPersistResourceFactory.h"

#include <vector>

class cIKRImageReader;
class cIKRImageWriter;

// Loads and saves pixel buffers through readers and writers, and is the resource factory
// of image-buffer resources: they read with the codec chosen by content and are stored
// as PNG. Its work buffer and dither rows serve every call: calls on one factory must not
// overlap (the resource manager runs them under the factory's lock).
class cKRImageFactory final : public cKRPersistResourceFactory, public cIKRImageFactory {
public:
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResourceFactory::AddRef(); }
    uint32_t Release() override { return cKRPersistResourceFactory::Release(); }

    // cIKRImageFactory
    bool LoadFromStream(cIKRFile* stream, int32_t mode, cITovBuffer* buffer, uint32_t format) override;
    bool LoadFileIntoHolder(const char* path, cITovBuffer** holder, uint32_t format) override;
    bool LoadFromFile(const char* path, cITovBuffer* buffer, uint32_t format) override;
    bool SaveToStream(cIKRFile* stream, int32_t codec, cITovBuffer* buffer, uint32_t quality) override;
    bool SaveRectToStream(cIKRFile* stream, int32_t codec, cITovBuffer* buffer, const cKRRect* rect,
                          uint32_t quality) override;
    bool SaveToFile(const char* path, cITovBuffer* buffer, uint32_t quality) override;
    bool SaveRectToFile(const char* path, cITovBuffer* buffer, const cKRRect* rect, uint32_t quality) override;
    bool LoadStreamIntoHolder(cIKRFile* stream, int32_t mode, cITovBuffer** holder, uint32_t format) override;
    bool LoadFromKey(const cKRResKey& key, int32_t mode, cITovBuffer* buffer, uint32_t format) override;
    bool LoadKeyIntoHolder(const cKRResKey& key, int32_t mode, cITovBuffer** holder, uint32_t format) override;
    bool LoadFromRecord(cIKRDBRecordStream* record, int32_t mode, cITovBuffer* buffer, uint32_t format) override;
    bool LoadRecordIntoHolder(cIKRDBRecordStream* record, int32_t mode, cITovBuffer** holder,
                              uint32_t format) override;
    bool SaveToKey(const cKRResKey& key, cIKRDBSegment* segment, int32_t codec, cITovBuffer* buffer,
                   uint32_t quality) override;
    bool SaveRectToKey(const cKRResKey& key, cIKRDBSegment* segment, int32_t codec, cITovBuffer* buffer,
                       const cKRRect* rect, uint32_t quality) override;
    bool SaveToRecord(cIKRDBRecordStream* record, int32_t codec, cITovBuffer* buffer, uint32_t quality) override;
    bool SaveRectToRecord(cIKRDBRecordStream* record, int32_t codec, cITovBuffer* buffer, const cKRRect* rect,
                          uint32_t quality) override;

    // cIKRPersistResourceFactory: the low 16 bits of value1 are the format code.
    bool CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t value1, uint32_t value2) override;
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;

    void SetDither(bool on) { mDither.enabled = on; }

private:
    cKRImageFactory() = default;
    ~cKRImageFactory() override = default;

    bool Decode(cIKRImageReader* reader, int32_t mode, cITovBuffer* buffer, uint32_t format);
    bool Encode(cIKRImageWriter* writer, int32_t codec, cITovBuffer* buffer, const cKRRect* rect, uint32_t quality);
    bool CreateImageResource(uint32_t type, uint32_t iid, void** out, uint32_t format);
    // A new pixel buffer made by class id into the holder; false (holder empty) without one.
    static bool NewBufferInto(cITovBuffer** holder);

    std::vector<uint8_t> mWork;
    ImageDitherState mDither;
};

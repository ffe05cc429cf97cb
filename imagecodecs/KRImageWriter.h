/*
 * Encodes images behind the counted cIKRImageWriter interface. The run's state and stream handling
 * come from a privately inherited base, so callers reach them through the interface methods alone.
 */
#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "imagecodecs/KRImageInterfaces.h"
#include "imagecodecs/KRImageRun.h"

// An encoding run through the codec table. Count starts at 0.
class cKRImageWriter final : public cKRUnknownOf<cIKRImageWriter>, private cKRImageRun {
public:
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool AttachRecord(cIKRDBRecordStream* record) override { return cKRImageRun::AttachRecord(record); }
    bool SetStream(cIKRFile* stream) override;
    bool OpenByExtension(const char* extension, uint32_t mode) override;
    bool OpenByMode(int32_t codec, uint32_t mode) override;
    bool Write(ImageInfo* info, const uint8_t* pixels, int32_t pitch) override;
    bool Close() override;

private:
    // Private, so outside code ends the object by releasing it, not with delete.
    ~cKRImageWriter();
    bool OpenRow(int32_t row, uint32_t mode);

};

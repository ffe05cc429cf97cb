/*
 * Joins the counted reader interface with the run state of cKRImageRun, which is inherited
 * privately so that callers holding the class cannot reach the source or handle.
 */
#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "imagecodecs/KRImageInterfaces.h"
#include "imagecodecs/KRImageRun.h"

// A decoding run through the codec table. Count starts at 0.
class cKRImageReader final : public cKRUnknownOf<cIKRImageReader>, private cKRImageRun {
public:
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    // The forward is needed because a method of the private base does not override the interface's
    // method of the same name.
    bool AttachRecord(cIKRDBRecordStream* record) override { return cKRImageRun::AttachRecord(record); }
    bool SetStream(cIKRFile* stream) override;
    bool OpenByExtension(const char* extension, int32_t* imageCount) override;
    bool OpenByMode(int32_t mode, int32_t* imageCount) override;
    ImageInfo* GetInfo(int32_t index) override;
    bool Read(ImageInfo* info, uint8_t* pixels, int32_t pitch) override;
    bool FreeInfo(ImageInfo* info) override { return CodecFree(info); }
    bool Close() override;

private:
    // Private, so a reader ends through Release and cannot be placed on the stack or deleted from
    // outside.
    ~cKRImageReader();
    bool OpenRow(int32_t row, int32_t* imageCount);

};

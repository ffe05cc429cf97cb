#pragma once
#include "resdb/segments/KRDBPackedFileRecordBase.h"

// A read-only view of a plain stored record, read from the file through a 4 KiB window:
// small sequential reads touch the file once per window, large reads go straight to the
// caller's buffer.
class cKRDBSegmentPackedFileWindowRecord final : public cKRDBPackedFileRecordBase {
public:
    static constexpr uint32_t kWindowSize = 4096;

    cKRDBSegmentPackedFileWindowRecord(uint32_t storedOffset, uint32_t size, const cKRResKey& key,
                                       cIKRDBSegment* segment, cIKRDBSegmentPackedFile* packed);

    bool ReadBytes(void* buffer, uint32_t length) override;
    bool WriteBytes(const void*, uint32_t) override { return false; }
    uint32_t GetSize() override { return GetAccessMode() ? mSize : 0; }
    bool SetSize(uint32_t) override { return false; }
    uint32_t GetPosition() override { return GetAccessMode() ? mPosition : 0; }
    bool SeekAbsolute(uint32_t position) override;
    bool SeekRelative(int32_t offset) override;
    void Detach() override;

    uint32_t GetStoredOffset() const { return mStoredOffset; }
    // Bytes of the window from the position on (0 when the position lies outside it).
    uint32_t GetWindowRemainder() const;
    bool IsWindowEmpty() const { return mWindowStart == kEmpty; }

private:
    static constexpr uint32_t kEmpty = 0xFFFFFFFF;
    bool ReadFromFile(void* buffer, uint32_t offset, uint32_t count);
    bool ReadThroughWindow(uint8_t* buffer, uint32_t count);

    uint32_t mStoredOffset;
    uint32_t mPosition = 0;
    uint32_t mSize;
    uint32_t mWindowStart = kEmpty;
    uint32_t mWindowLength = 0;
    uint8_t mWindow[kWindowSize];
};

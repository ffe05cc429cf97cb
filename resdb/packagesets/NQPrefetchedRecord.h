#pragma once
#include "resdb/segments/KRDBSegmentRecord.h"

#include <cstdint>
#include <vector>

// A read-only record held in memory: the bytes of a record read ahead of need, either as
// stored (still compressed) or ready to read.
class cNQPrefetchedRecord final : public cKRDBSegmentRecord {
public:
    static constexpr uint32_t kIID = 0xcdb88c9a;

    // Holds bytes for key; compressed records also carry their uncompressed size.
    cNQPrefetchedRecord(const cKRResKey& key, std::vector<uint8_t> bytes, uint32_t uncompressedSize, bool compressed);

    // Answers its own id, the rest through the record base.
    bool QueryInterface(uint32_t iid, void** out) override;

    // Fails (and marks the record failed) when fewer bytes remain.
    bool ReadBytes(void* buffer, uint32_t length) override;
    // Read-only: fails and marks the record failed.
    bool WriteBytes(const void* data, uint32_t length) override;
    uint32_t GetSize() override { return static_cast<uint32_t>(mBytes.size()); }
    bool SetSize(uint32_t) override { return false; }
    uint32_t GetPosition() override { return mPosition; }
    // Clamped to [0, size]; always true.
    bool SeekAbsolute(uint32_t position) override;
    bool SeekRelative(int32_t offset) override;
    // Nothing to hand back: a prefetched record belongs to no segment.
    bool Close() override { return true; }

    const std::vector<uint8_t>& Bytes() const { return mBytes; }
    uint32_t GetUncompressedSize() const { return mUncompressedSize; }
    bool IsCompressed() const { return mCompressed; }

private:
    ~cNQPrefetchedRecord() override = default;

    uint32_t mPosition = 0;
    std::vector<uint8_t> mBytes;
    uint32_t mUncompressedSize;
    bool mCompressed;
};

// A record over a memory buffer, as the record cache hands out a cached copy: the
// prefetched record's reads, clamped seeks and size are those it needs.
using cNQBufferRecord = cNQPrefetchedRecord;

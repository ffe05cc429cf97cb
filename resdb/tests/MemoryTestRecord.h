/*
 * Implements a record over a byte vector and a position, so that the typed reads and writes of the
 * base class end in plain memory copies. With access mode 0 the record is closed to use: reads,
 * writes and seeks fail, and size and position read as 0.
 */
#pragma once
#include "resdb/segments/KRDBSegmentRecord.h"

#include <cstring>
#include <vector>

// A record kind over a plain byte vector, for testing the typed layer alone.
class cMemoryTestRecord final : public cKRDBSegmentRecord {
public:
    explicit cMemoryTestRecord(uint8_t littleEndian, std::vector<uint8_t> bytes = {})
        : cKRDBSegmentRecord(nullptr, littleEndian), mBytes(std::move(bytes)) {
        SetAccessMode(3);
        // This first reference belongs to the creator, who takes it over with Adopt or passes it
        // on.
        AddRef();
    }

    bool ReadBytes(void* buffer, uint32_t length) override {
        // Added in 64 bits: position 4 plus length 0xffffffff would wrap to 3 in 32 bits and pass
        // the check.
        if (!GetAccessMode() || uint64_t(mPosition) + length > mBytes.size()) return false;
        if (length) std::memcpy(buffer, mBytes.data() + mPosition, length);
        mPosition += length;
        return true;
    }
    bool WriteBytes(const void* data, uint32_t length) override {
        if (!GetAccessMode()) return false;
        // Grows the vector when needed but never shrinks it, so overwriting the start keeps the
        // tail.
        if (mPosition + length > mBytes.size()) mBytes.resize(mPosition + length);
        if (length) std::memcpy(mBytes.data() + mPosition, data, length);
        mPosition += length;
        return true;
    }
    uint32_t GetSize() override { return GetAccessMode() ? uint32_t(mBytes.size()) : 0; }
    bool SetSize(uint32_t size) override {
        mBytes.resize(size);
        return true;
    }
    uint32_t GetPosition() override { return GetAccessMode() ? mPosition : 0; }
    bool SeekAbsolute(uint32_t position) override {
        // A position equal to the size is allowed; it is where appending starts.
        if (!GetAccessMode() || position > mBytes.size()) return false;
        mPosition = position;
        return true;
    }
    bool SeekRelative(int32_t offset) override {
        const int64_t target = int64_t(mPosition) + offset;
        return target >= 0 && SeekAbsolute(uint32_t(target));
    }

    const std::vector<uint8_t>& Bytes() const { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
    uint32_t mPosition = 0;
};

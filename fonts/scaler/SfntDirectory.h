#pragma once
// The table directory at the start of an sfnt font (or of one face of a collection).
#include "fonts/scaler/ScalerStream.h"

#include <cstdint>

namespace nKRScaler {

constexpr uint32_t MakeTag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

inline constexpr size_t kTableDirectoryHeaderSize = 12;
inline constexpr size_t kTableRecordSize = 16;

struct TableRecord {
    uint32_t tag;
    uint32_t checksum;
    uint32_t offset;
    uint32_t length;
};
static_assert(sizeof(TableRecord) == kTableRecordSize);

struct TableDirectory {
    uint32_t sfntVersion;
    uint16_t tableCount;
    uint16_t searchRange;
    uint16_t entrySelector;
    uint16_t rangeShift;
    TableRecord* tables;
};

// Reads the directory at the stream's position; a count that does not fit the stream
// raises 10025.
TableDirectory* ReadTableDirectory(MemoryHandler* handler, InputStream* stream);
void ReleaseTableDirectory(MemoryHandler* handler, TableDirectory* directory);
// The first record with the tag, or null.
const TableRecord* FindTableRecord(const TableDirectory* directory, uint32_t tag);

}  // namespace nKRScaler

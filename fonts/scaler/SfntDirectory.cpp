/*
 * Loads an sfnt table directory into memory from the handler and looks tables up in it by tag.
 * Reading starts wherever the stream stands, so the caller positions it first, at the start of the
 * font or at one face of a collection. The directory owns its record array, and
 * ReleaseTableDirectory frees both.
 */
#include "fonts/scaler/SfntDirectory.h"

namespace nKRScaler {

TableDirectory* ReadTableDirectory(MemoryHandler* handler, InputStream* stream) {
    auto* directory = static_cast<TableDirectory*>(ScalerAlloc(handler, sizeof(TableDirectory)));
    *directory = {};
    directory->sfntVersion = ReadU32(stream);
    directory->tableCount = ReadU16(stream);
    directory->searchRange = ReadU16(stream);
    directory->entrySelector = ReadU16(stream);
    directory->rangeShift = ReadU16(stream);
    // The product is taken in 64 bits and compared with what is left before the array is
    // allocated, so a false count fails here: 100 tables need 1600 bytes.
    const int64_t needed = int64_t(directory->tableCount) * int64_t(kTableRecordSize);
    const int64_t remaining = int64_t(stream->end) - stream->position;
    if (needed > remaining) {
        // Copied out because the message needs the count after the directory is freed.
        const unsigned count = directory->tableCount;
        ScalerFree(handler, directory);
        RaiseScalerError(handler, kErrBadFontData,
                         "table directory count %u needs %lld bytes, %lld remain", count,
                         static_cast<long long>(needed), static_cast<long long>(remaining));
    }
    directory->tables = static_cast<TableRecord*>(ScalerAlloc(handler, needed));
    for (uint16_t i = 0; i < directory->tableCount; ++i) {
        TableRecord& record = directory->tables[i];
        record.tag = ReadU32(stream);
        record.checksum = ReadU32(stream);
        record.offset = ReadU32(stream);
        record.length = ReadU32(stream);
    }
    return directory;
}

void ReleaseTableDirectory(MemoryHandler* handler, TableDirectory* directory) {
    if (!directory) return;
    ScalerFree(handler, directory->tables);
    ScalerFree(handler, directory);
}

const TableRecord* FindTableRecord(const TableDirectory* directory, uint32_t tag) {
    if (!directory) return nullptr;
    for (uint16_t i = 0; i < directory->tableCount; ++i)
        if (directory->tables[i].tag == tag) return &directory->tables[i];
    return nullptr;
}

}  // namespace nKRScaler

#pragma once
#include "framework/types/KRResKey.h"
#include "framework/files/KRByteOrder.h"

#include <array>
#include <cstddef>
#include <cstdint>

// The on-disk layout of a packed resource file: a 96-byte header, record blocks, an
// index block, a hole table and free ranges. Every integer is an unsigned 32-bit
// little-endian value; offsets count from the header offset.

inline constexpr uint32_t kKRPackedMagic = 0x46504244;      // "DBPF"
inline constexpr uint32_t kKRPackedBusyMagic = 0x59535542;  // "BUSY"
inline constexpr uint32_t kKRPackedHeaderSize = 96;
inline constexpr uint32_t kKRPackedCountLimit = 0x7FFFFFF;  // counts must stay below
inline constexpr uint32_t kKRPackedHoleEntrySize = 8;
inline constexpr uint32_t kKRPackedIndexMajor = 7;
// A compressed record's stored size and its decompressed size never exceed this.
inline constexpr uint32_t kKRPackedMaxDecompressedSize = 0x1000000;
// Bit 31 of an index size word: the stored index holds the entry.
inline constexpr uint32_t kKRPackedCommittedBit = 0x80000000u;
inline constexpr uint32_t kKRPackedSizeMask = 0x7FFFFFFFu;

// A header moved behind other bytes may be found again by the 16 bytes just before it.
// Only searched for, never written.
inline constexpr uint32_t kKRPackedRecoveryMarkerSize = 16;
inline constexpr std::array<uint8_t, kKRPackedRecoveryMarkerSize> kKRPackedRecoveryMarker{
    0x8B, 'K', 'R', 'D', 'B', 0x0D, 0x0A, 0x1A, 0x0A, 'R', 'E', 'C', 'O', 'V', 0x00, 0xE7};

// The compressed-record directory lives in the file under this key.
inline constexpr uint32_t kKRPackedDirectoryType = 0xE86B1EEF;
inline constexpr cKRResKey kKRPackedDirectoryKey{0xE86B1EEF, 0xE86B1EEF, 0x286B1F03, 0};

// The key of an index entry (as stored) when its type is the directory's must be the
// directory's key: one whose group or instance differs is a directory whose key was damaged,
// and without its directory every compressed record would read as its compressed bytes.
// Only the type tells the directory apart, so a changed type cannot be told from a record.
// False, with the problem naming both keys, for such an entry; true for every other entry.
struct cKRDBPackedProblem;
bool KRCheckDirectoryTypeKey(const cKRResKey& storedKey, cKRDBPackedProblem* problem);

// Entry widths by index minor version.
inline constexpr uint32_t KRPackedIndexEntrySize(uint32_t indexMinor) { return indexMinor == 2 ? 24 : 20; }
inline constexpr uint32_t KRPackedIndexEntryWords(uint32_t indexMinor) { return indexMinor == 2 ? 6 : 5; }
inline constexpr uint32_t KRPackedDirectoryEntryWords(uint32_t indexMinor) { return indexMinor == 2 ? 5 : 4; }

struct cKRDBPackedHeader {
    uint32_t mMagic = kKRPackedMagic;
    uint32_t mMajorVersion = 1;
    uint32_t mMinorVersion = 1;
    uint32_t mUserValue1 = 0;
    uint32_t mUserValue2 = 0;
    uint32_t mReserved20 = 0;
    uint32_t mDate1 = 0;
    uint32_t mDate2 = 0;
    uint32_t mIndexMajorVersion = kKRPackedIndexMajor;
    uint32_t mIndexCount = 0;
    uint32_t mIndexOffset = 0;
    uint32_t mIndexSize = 0;
    uint32_t mHoleCount = 0;
    uint32_t mHoleOffset = 0;
    uint32_t mHoleSize = 0;
    uint32_t mIndexMinorVersion = 1;
    uint32_t mReserved64[8] = {};

    // The fields in their on-disk order, reserved words excepted (they follow).
    static const std::array<uint32_t cKRDBPackedHeader::*, 16> kFields;

    // The header of a new file (user values as given, everything else the written values).
    static cKRDBPackedHeader MakeNew(uint32_t userValue1, uint32_t userValue2);

    // Reads the fields from 96 little-endian bytes; no checks.
    void Parse(const uint8_t bytes[kKRPackedHeaderSize]);
    void Serialize(uint8_t bytes[kKRPackedHeaderSize]) const;
    // Major 0, or major 1 with minor 0, predate the index minor version: take it as 1.
    void ApplyVersionRule();
};

static_assert(sizeof(cKRDBPackedHeader) == kKRPackedHeaderSize, "the header is 24 words on disk");

// The bytes a reader takes for the hole table: count x entry size, or the stored size when
// that is larger (a table whose size and count disagree is never cut short).
inline uint64_t KRPackedHoleTableExtent(const cKRDBPackedHeader& header) {
    const uint64_t entries = uint64_t(header.mHoleCount) * kKRPackedHoleEntrySize;
    return entries > header.mHoleSize ? entries : header.mHoleSize;
}

// Why a header was refused: a short message naming the field and values.
struct cKRDBPackedProblem {
    char mText[160] = {};
    void Set(const char* format, ...) __attribute__((format(printf, 2, 3)));
};

// Checks a header (after ApplyVersionRule) against the length of the whole file.
// All arithmetic is 64-bit: the index size must equal count x entry size, every block
// must lie inside the file behind the header, counts stay below the format's limit.
// With acceptInconsistentHoles, a hole table whose size is not 8 x its count passes as
// long as count x 8 bytes lie inside the file.
bool KRValidatePackedHeader(const cKRDBPackedHeader& header, uint64_t headerOffset,
                            uint64_t fileLength, bool acceptInconsistentHoles,
                            cKRDBPackedProblem* problem);


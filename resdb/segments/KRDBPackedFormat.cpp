/*
 * Converts a packed file's header between its 96 bytes and its fields, and checks it against the
 * file's length. A reader calls Parse, then ApplyVersionRule, then KRValidatePackedHeader; the
 * middle step settles the index minor version, on which the entry size in the check depends.
 * Refusals return false and, when the caller passes a problem object, leave a message in it.
 */
#include "resdb/segments/KRDBPackedFormat.h"

#include <cstdarg>
#include <iterator>
#include <cstdio>

cKRDBPackedHeader cKRDBPackedHeader::MakeNew(uint32_t userValue1, uint32_t userValue2) {
    cKRDBPackedHeader header;
    header.mUserValue1 = userValue1;
    header.mUserValue2 = userValue2;
    return header;
}

// The position in this list is the position on disk: mIndexCount is number 9 and so lies at byte
// 36, mIndexMinorVersion is number 15 and lies at byte 60. Parse and Serialize both go by this
// list, so reordering it changes the file format.
const std::array<uint32_t cKRDBPackedHeader::*, 16> cKRDBPackedHeader::kFields = {
    &cKRDBPackedHeader::mMagic,       &cKRDBPackedHeader::mMajorVersion,      &cKRDBPackedHeader::mMinorVersion,
    &cKRDBPackedHeader::mUserValue1,  &cKRDBPackedHeader::mUserValue2,        &cKRDBPackedHeader::mReserved20,
    &cKRDBPackedHeader::mDate1,       &cKRDBPackedHeader::mDate2,             &cKRDBPackedHeader::mIndexMajorVersion,
    &cKRDBPackedHeader::mIndexCount,  &cKRDBPackedHeader::mIndexOffset,       &cKRDBPackedHeader::mIndexSize,
    &cKRDBPackedHeader::mHoleCount,   &cKRDBPackedHeader::mHoleOffset,        &cKRDBPackedHeader::mHoleSize,
    &cKRDBPackedHeader::mIndexMinorVersion};

// Takes the key as it stands in the file, before any conversion, because it is compared with the
// directory's stored key.
bool KRCheckDirectoryTypeKey(const cKRResKey& storedKey, cKRDBPackedProblem* problem) {
    if (storedKey.mType != kKRPackedDirectoryType || storedKey == kKRPackedDirectoryKey) return true;
    const cKRResKey& d = kKRPackedDirectoryKey;
    if (problem) {
        problem->Set("the compressed-record directory's index entry has the key %08x-%08x-%08x-%08x, "
                     "not %08x-%08x-%08x-%08x",
                     unsigned(storedKey.mType), unsigned(storedKey.mGroup), unsigned(storedKey.mInstance),
                     unsigned(storedKey.mHighInstance), unsigned(d.mType), unsigned(d.mGroup), unsigned(d.mInstance),
                     unsigned(d.mHighInstance));
    }
    return false;
}

namespace {
constexpr size_t kReservedAt = 4 * 16;
// 64 bytes of fields and 8 reserved words make 96; a field added to the list without moving the
// reserved words would break this layout.
static_assert(kReservedAt + sizeof(cKRDBPackedHeader::mReserved64) == kKRPackedHeaderSize);
}  // namespace

void cKRDBPackedHeader::Parse(const uint8_t bytes[kKRPackedHeaderSize]) {
    for (size_t i = 0; i < kFields.size(); ++i) this->*kFields[i] = KRReadLE32(bytes + 4 * i);
    for (size_t i = 0; i < std::size(mReserved64); ++i) mReserved64[i] = KRReadLE32(bytes + kReservedAt + 4 * i);
}

void cKRDBPackedHeader::Serialize(uint8_t bytes[kKRPackedHeaderSize]) const {
    for (size_t i = 0; i < kFields.size(); ++i) KRWriteLE32(bytes + 4 * i, this->*kFields[i]);
    for (size_t i = 0; i < std::size(mReserved64); ++i) KRWriteLE32(bytes + kReservedAt + 4 * i, mReserved64[i]);
}

void cKRDBPackedHeader::ApplyVersionRule() {
    // The stored word is overwritten whatever it held: a version 1.0 header with 0 there would
    // otherwise be refused by the validation, and one with 2 would be read with 24-byte entries
    // instead of 20.
    if (mMajorVersion == 0 || (mMajorVersion == 1 && mMinorVersion == 0)) mIndexMinorVersion = 1;
}

void cKRDBPackedProblem::Set(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // A longer message is cut to 159 characters and still ends with a zero.
    std::vsnprintf(mText, sizeof mText, format, args);
    va_end(args);
}

namespace {

// A block [offset, offset + size) relative to the header must lie behind the header and
// inside the file. An empty block passes when its offset is 0 or inside the file.
bool BlockInsideFile(const char* name, uint64_t offset, uint64_t size, uint64_t headerOffset,
                     uint64_t fileLength, cKRDBPackedProblem* problem) {
    // Offset 0 with size 0 is how a header without the block looks, so it passes even though it
    // points at the header.
    if (offset >= fileLength && !(offset == 0 && size == 0)) {
        if (problem) problem->Set("%s offset %llu is not below the file length %llu", name,
                                  (unsigned long long)offset, (unsigned long long)fileLength);
        return false;
    }
    if (size == 0) return true;
    if (offset < kKRPackedHeaderSize) {
        if (problem) problem->Set("%s offset %llu lies inside the header", name, (unsigned long long)offset);
        return false;
    }
    // The offset counts from the header, so the header's own position is added: with the header at
    // 1000, a block of 40 bytes at offset 96 needs a file of at least 1136 bytes.
    if (headerOffset + offset + size > fileLength) {
        if (problem) problem->Set("%s block [%llu, +%llu) ends past the file length %llu", name,
                                  (unsigned long long)offset, (unsigned long long)size,
                                  (unsigned long long)fileLength);
        return false;
    }
    return true;
}

}  // namespace

bool KRValidatePackedHeader(const cKRDBPackedHeader& h, uint64_t headerOffset, uint64_t fileLength,
                            bool acceptInconsistentHoles, cKRDBPackedProblem* problem) {
    // Any other magic is refused, the busy one included.
    if (h.mMagic != kKRPackedMagic) {
        if (problem) problem->Set("magic 0x%08x is not \"DBPF\"", unsigned(h.mMagic));
        return false;
    }
    if (h.mMajorVersion >= 2) {
        if (problem) problem->Set("major version %u is not 0 or 1", unsigned(h.mMajorVersion));
        return false;
    }
    // Only the two entry layouts are defined; any other minor version has no entry size.
    if (h.mIndexMinorVersion != 1 && h.mIndexMinorVersion != 2) {
        // Checked before the entry size is asked for, because KRPackedIndexEntrySize answers 20
        // for every value other than 2.
        if (problem) problem->Set("index minor version %u is not 1 or 2", unsigned(h.mIndexMinorVersion));
        return false;
    }
    if (headerOffset + kKRPackedHeaderSize > fileLength) {
        if (problem) problem->Set("file length %llu cannot hold a header at %llu",
                                  (unsigned long long)fileLength, (unsigned long long)headerOffset);
        return false;
    }
    if (h.mIndexCount >= kKRPackedCountLimit) {
        if (problem) problem->Set("index count %u is too large", unsigned(h.mIndexCount));
        return false;
    }
    const uint64_t entrySize = KRPackedIndexEntrySize(h.mIndexMinorVersion);
    // Ten entries must take exactly 200 bytes at index minor version 1 and 240 at version 2, so a
    // wrong minor version shows up here unless the index is empty.
    if (uint64_t(h.mIndexCount) * entrySize != h.mIndexSize) {
        if (problem) problem->Set("index size %u is not %u entries of %u bytes", unsigned(h.mIndexSize),
                                  unsigned(h.mIndexCount), unsigned(entrySize));
        return false;
    }
    if (!BlockInsideFile("index", h.mIndexOffset, h.mIndexSize, headerOffset, fileLength, problem)) return false;

    if (h.mHoleCount >= kKRPackedCountLimit) {
        if (problem) problem->Set("hole count %u is too large", unsigned(h.mHoleCount));
        return false;
    }
    const uint64_t holeBytes = uint64_t(h.mHoleCount) * kKRPackedHoleEntrySize;
    // When the mismatch is accepted, the larger of the two sizes must still fit in the file: 3
    // holes with a stored size of 40 are checked as 40 bytes, with a stored size of 16 as 24.
    if (holeBytes != h.mHoleSize && !acceptInconsistentHoles) {
        if (problem) problem->Set("hole table size %u is not %u entries of %u bytes", unsigned(h.mHoleSize),
                                  unsigned(h.mHoleCount), unsigned(kKRPackedHoleEntrySize));
        return false;
    }
    // What is read is count x entry size bytes, so that is what must lie inside the file.
    if (!BlockInsideFile("hole table", h.mHoleOffset, KRPackedHoleTableExtent(h), headerOffset, fileLength, problem))
        return false;
    return true;
}

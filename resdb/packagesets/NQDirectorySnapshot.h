#pragma once
#include "framework/text/KRString.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <vector>

class cIKRDBSegment;
class cIKRPersistResourceManager;

// The listing of one folder, kept in the owner's cache segment so that a later start
// reads one record instead of listing the folder again, for as long as the folder's
// change stamp is the one stored with the listing. Built once at construction, then
// only iterated.
//
// Listing format (also the cached record's body after the 32-bit little-endian stamp):
// the folder path with its trailing separator and a zero byte; per entry one kind byte
// (the listing's entry kind with bit 7 set, so never zero), the name and a zero byte; one
// zero byte ends the list.
class cNQDirectorySnapshot {
public:
    // Type of the cached listing records; the instance is the CRC-32 of the path.
    static constexpr uint32_t kRecordType = 0x8cf2e796;
    static constexpr uint8_t kKindBit = 0x80;

    // owner may be null: then the folder is always listed and nothing is cached.
    cNQDirectorySnapshot(const cKRString& directory, cIKRPersistResourceManager* owner);
    cNQDirectorySnapshot(const cNQDirectorySnapshot&) = delete;
    cNQDirectorySnapshot& operator=(const cNQDirectorySnapshot&) = delete;

    // The cursor on the first entry; false when there is none.
    bool First();
    // The cursor on the next entry; false past the last.
    bool Next();
    // The folder path followed by the current entry's name.
    void GetEntryPath(cKRString& out) const;
    // The current entry's kind (kKRDirEntry...).
    uint8_t GetEntryKind() const;
    uint32_t GetEntryCount() const { return uint32_t(mEntries.size()); }
    const cKRString& GetDirectory() const { return mDirectory; }
    // Whether the listing came from the cache segment rather than from the folder.
    bool IsFromCache() const { return mFromCache; }

    static cKRResKey KeyFor(const cKRString& directory);

private:
    bool ReadCached(cIKRDBSegment* segment, const cKRResKey& key, uint32_t stamp);
    void ListDirectory();
    void WriteCached(cIKRDBSegment* segment, const cKRResKey& key, uint32_t stamp);
    void IndexEntries();

    std::vector<uint8_t> mListing;
    std::vector<uint32_t> mEntries;  // offsets of each entry's kind byte in mListing
    size_t mCursor = 0;
    cKRString mDirectory;  // always ends in a separator
    bool mFromCache = false;
};

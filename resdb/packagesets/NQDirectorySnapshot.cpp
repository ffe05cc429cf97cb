/*
 * Lists a folder once, from a cached record while that is still valid, and then walks over the
 * result. The constructor does all the work: it tries the cached listing, lists the folder when
 * that fails, indexes the entries and stores a fresh listing for a later start. Both sources fill
 * the same byte buffer, mListing; mEntries holds offsets into it and the cursor is an index into
 * mEntries. A failure of the cache costs a listing and is not reported to the caller.
 */
#include "resdb/packagesets/NQDirectorySnapshot.h"

#include "framework/com/KRAutoRef.h"
#include "framework/files/KRByteOrder.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRStringHash.h"
#include "framework/log/BQDebugMessage.h"
#include "platform/AsciiCase.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRDirectoryChangeStamp.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"

#include <cstring>
#include <string_view>

namespace {

constexpr uint32_t kStampBytes = 4;

bool EndsInSeparator(const cKRString& path) {
    const uint32_t length = path.Length();
    return length > 0 && (path.CStr()[length - 1] == '\\' || path.CStr()[length - 1] == '/');
}

// A name read back from a cache record must name an entry of the folder, nothing else.
bool IsPlainName(std::string_view name) {
    // Two searches for one character each: a search for either character of a set looks
    // up the set for every character of the name.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos;
}

}  // namespace

cKRResKey cNQDirectorySnapshot::KeyFor(const cKRString& directory) {
    return {kRecordType, 0, KRHashString32(directory.CStr(), true), 0};
}

cNQDirectorySnapshot::cNQDirectorySnapshot(const cKRString& directory, cIKRPersistResourceManager* owner)
    : mDirectory(directory) {
    if (!EndsInSeparator(mDirectory)) mDirectory += "\\";
    cIKRDBSegment* segment = owner ? owner->GetCacheSegment() : nullptr;
    // The key is made after the separator was added, so "C:\a" and "C:\a\" share one record.
    const cKRResKey key = KeyFor(mDirectory);
    // The stamp is taken before the folder is listed. If the folder changes meanwhile, the listing
    // is stored under the older stamp, and a later start that reads a newer one lists again.
    const uint32_t stamp = KRGetDirectoryChangeStamp(mDirectory);
    // A stamp of 0 cannot vouch for a listing, so the cache is then neither read nor written.
    const bool cacheable = segment && stamp != 0;
    mFromCache = cacheable && ReadCached(segment, key, stamp);
    if (!mFromCache) ListDirectory();
    IndexEntries();
    if (cacheable && !mFromCache) WriteCached(segment, key, stamp);
}

bool cNQDirectorySnapshot::ReadCached(cIKRDBSegment* segment, const cKRResKey& key, uint32_t stamp) {
    cKRAutoRef<cIKRDBRecord> record;
    if (!segment->OpenRecord(key, record.Receive(), kKRDBAccessRead)) {
        if (record) segment->AbortRecord(record);
        return false;
    }
    bool accepted = false;
    uint8_t stored[kStampBytes];
    const uint32_t size = record->GetSize();
    // A record shorter than its stamp and the path's terminator is no listing.
    if (size > kStampBytes && record->Read(stored, kStampBytes) && KRReadLE32(stored) == stamp) {
        // The body and two zero bytes: every text in it ends inside the buffer.
        std::vector<uint8_t> listing(size_t(size - kStampBytes) + 2, 0);
        if (record->Read(listing.data(), size - kStampBytes)) {
            const char* storedPath = reinterpret_cast<const char*>(listing.data());
            // The key's instance is a 32-bit hash, so two folders can share a key; the stored path
            // tells them apart.
            if (platform::EqualsNoCase(storedPath, mDirectory.CStr())) {
                mListing = std::move(listing);
                accepted = true;
            }
        }
    }
    segment->CloseRecord(record);
    return accepted;
}

// For the folder "C:\a\" with one entry "b.package" of type 1 this builds 18 bytes: the path at 0
// to 4, a zero, 0x81 at 6, the name at 7 to 15, its zero at 16 and the closing zero at 17.
void cNQDirectorySnapshot::ListDirectory() {
    mListing.assign(mDirectory.CStr(), mDirectory.CStr() + mDirectory.Length());
    mListing.push_back(0);
    cKRDirectoryList list(mDirectory, true);
    for (uint32_t i = 0; i < list.GetEntryCount(); ++i) {
        const sKRDirectoryEntry* entry = list.GetEntry(i);
        if (!entry || entry->name.IsEmpty()) continue;
        mListing.push_back(uint8_t(entry->type | kKindBit));
        mListing.insert(mListing.end(), entry->name.CStr(), entry->name.CStr() + entry->name.Length());
        mListing.push_back(0);
    }
    mListing.push_back(0);
}

void cNQDirectorySnapshot::IndexEntries() {
    mEntries.clear();
    const size_t size = mListing.size();
    const uint8_t* data = mListing.data();
    size_t at = 0;
    // Skip the path; the buffer always ends in a zero byte.
    while (at < size && data[at] != 0) ++at;
    ++at;
    while (at < size && data[at] != 0) {
        const size_t start = at;
        while (at < size && data[at] != 0) ++at;
        // The name lies between the kind byte and the zero: with start 6 and at 16 it begins at 7
        // and has 9 characters.
        const std::string_view name(reinterpret_cast<const char*>(data + start + 1), at - start - 1);
        if (IsPlainName(name)) mEntries.push_back(uint32_t(start));
        ++at;
    }
}

void cNQDirectorySnapshot::WriteCached(cIKRDBSegment* segment, const cKRResKey& key, uint32_t stamp) {
    cKRAutoRef<cIKRDBRecord> record;
    // An old record is cut to zero bytes first, so that a shorter listing leaves no tail of the
    // longer one behind it.
    const bool opened = segment->HasRecord(key)
                            ? segment->OpenRecord(key, record.Receive(), kKRDBAccessWrite) && record->SetSize(0)
                            : segment->CreateRecord(key, record.Receive());
    if (!opened) {
        if (record) segment->AbortRecord(record);
        return;
    }
    uint8_t stored[kStampBytes];
    KRWriteLE32(stored, stamp);
    if (record->Write(stored, kStampBytes) && record->Write(mListing.data(), uint32_t(mListing.size())))
        segment->CloseRecord(record);
    else
        segment->AbortRecord(record);
}

bool cNQDirectorySnapshot::First() {
    mCursor = 0;
    return !mEntries.empty();
}

bool cNQDirectorySnapshot::Next() {
    if (mCursor < mEntries.size()) ++mCursor;
    // The cursor stops at the end, so further calls keep answering false until First resets it.
    return mCursor < mEntries.size();
}

void cNQDirectorySnapshot::GetEntryPath(cKRString& out) const {
    KR_ASSERT(mCursor < mEntries.size());
    // The path comes from mDirectory and not from the buffer, whose cached path may differ in
    // case.
    out = mDirectory;
    out += reinterpret_cast<const char*>(mListing.data() + mEntries[mCursor] + 1);
}

uint8_t cNQDirectorySnapshot::GetEntryKind() const {
    KR_ASSERT(mCursor < mEntries.size());
    return uint8_t(mListing[mEntries[mCursor]] & ~kKindBit);
}

/*
 * Keeps lists that tie content checksums to stored paths, one list per registry file, and searches
 * across all of them. Load fills the registries in the order given, so a registry's position is
 * the index that the other calls take. Lookups, Register and Unregister then work in memory, and
 * Save writes a registry that is marked changed. Stored texts carry folder tokens: NQTokenisePath
 * puts them in and NQExpandPath takes them out, while the registry class stores whatever text it
 * is handed. Reading and writing both go through sRecord, which aborts a record that was not
 * closed.
 */
#include "content/NQContentRegistry.h"

#include "framework/com/KRAutoRef.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "platform/AsciiCase.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kLogGroup = "NQContentRegistry";
constexpr const char* kUserDataToken = "%UserDataDir%";
// Doubled percent signs print as one, so index 1 gives "%GameDataDir001%". Registry files hold
// these texts, so with other tokens their existing entries would no longer expand.
constexpr const char* kGameDataTokenFormat = "%%GameDataDir%03d%%";
// The two records share type and instance and differ in group: 1 for the version, 2 for the
// checksum map.
constexpr cKRResKey kVersionKey{kNQRegistryRecordType, 1, 1, 0};
constexpr cKRResKey kChecksumMapKey{kNQRegistryRecordType, 2, 1, 0};
// Four checksum words and a string's byte count: the least one stored item takes.
constexpr uint32_t kMinItemBytes = 4 * 4 + 4;

std::string GameDataToken(int i) {
    char token[32];
    std::snprintf(token, sizeof token, kGameDataTokenFormat, i);
    return token;
}

// An open record with its typed stream; closed (or aborted) when it goes.
struct sRecord {
    cKRAutoRef<cIKRDBRecord> record;
    cKRAutoRef<cIKRDBRecordStream> stream;

    // When the stream interface is refused the record is already open, so it is aborted and
    // dropped here, which leaves the destructor nothing to abort again.
    bool Open(cIKRDBSegment* segment, const cKRResKey& key, uint32_t access) {
        if (!segment->OpenRecord(key, record.Receive(), access)) return false;
        if (record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid())) return true;
        record->Abort();
        record.Reset();
        return false;
    }
    // Lets go of the stream before its record, then empties the record reference so that the
    // destructor cannot abort what was just closed. Gives false when no record is open.
    bool Close() {
        stream.Reset();
        const bool closed = record && record->Close();
        record.Reset();
        return closed;
    }
    ~sRecord() {
        stream.Reset();
        if (record) record->Abort();
    }
};

// Reads into a local first, so a missing or short record leaves the caller's version as it was
// instead of half filled.
void ReadVersion(cIKRDBSegment* segment, sNQRegistryVersion& version) {
    sRecord r;
    if (!r.Open(segment, kVersionKey, kKRDBAccessRead)) return;
    uint32_t format = 0;
    sNQRegistryVersion read;
    if (r.stream->ReadUint32(format) && r.stream->ReadUint32(read.first) && r.stream->ReadUint16(read.second) &&
        r.stream->ReadUint16(read.third))
        version = read;
    r.Close();
}

// Writes the order that ReadVersion and LoadOne read back: format, u32, u16, u16 for the version;
// format, item count, then four words and a string per item for the map. A change on one side
// needs the same change on the other. A failed write returns before Close, so the record is
// aborted.
bool WriteRegistryRecords(cIKRDBSegment* segment, const sNQContentRegistry& registry) {
    sRecord version;
    if (!version.Open(segment, kVersionKey, kKRDBAccessRead | kKRDBAccessWrite)) return false;
    bool ok = version.stream->SetSize(0) && version.stream->WriteUint32(kNQRegistryFormat) &&
              version.stream->WriteUint32(registry.version.first) &&
              version.stream->WriteUint16(registry.version.second) && version.stream->WriteUint16(registry.version.third);
    if (!ok || !version.Close()) return false;

    sRecord items;
    if (!items.Open(segment, kChecksumMapKey, kKRDBAccessRead | kKRDBAccessWrite)) return false;
    ok = items.stream->SetSize(0) && items.stream->WriteUint32(kNQRegistryFormat) &&
         items.stream->WriteUint32(uint32_t(registry.map.size()));
    for (const auto& [checksum, stored] : registry.map) {
        if (!ok) break;
        ok = items.stream->WriteUint32Array(checksum.data(), 4) && items.stream->WriteString(cKRString(stored));
    }
    return ok && items.Close();
}

}  // namespace

// Folding both sides makes "A.pkg" and "a.pkg" equal keys, since neither is less than the other.
bool sNQPathLess::operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return platform::FoldAscii(x) < platform::FoldAscii(y); });
}

std::string NQNormaliseRegistryPath(std::string_view path) {
    std::string out = platform::FoldedAscii(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    if (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

std::string NQTokenisePath(std::string_view path, const sNQRegistryFolders& folders) {
    const std::string normal = NQNormaliseRegistryPath(path);
    // A plain leading-text test: a sibling folder whose name starts with the folder's name
    // is tokenised too, and expands back to the same path.
    auto replaceLeading = [&](const std::string& folder, const std::string& token, std::string& out) {
        if (folder.empty()) return false;
        const std::string prefix = NQNormaliseRegistryPath(folder);
        // A folder of just "/" normalises to nothing, and an empty prefix would match every path,
        // so it is refused.
        if (prefix.empty() || normal.compare(0, prefix.size(), prefix) != 0) return false;
        out = token + normal.substr(prefix.size());
        return true;
    };
    std::string stored;
    if (replaceLeading(folders.userData, kUserDataToken, stored)) return stored;
    for (int i = 0; i < 2; ++i)
        if (replaceLeading(folders.gameData[i], GameDataToken(i), stored)) return stored;
    return normal;
}

// Tokens are matched with exact case. substr stops at the end of a short text, so one shorter than
// a token simply compares unequal.
std::string NQExpandPath(std::string_view stored, const sNQRegistryFolders& folders) {
    const std::string_view user = kUserDataToken;
    if (stored.substr(0, user.size()) == user)
        return NQNormaliseRegistryPath(folders.userData) + std::string(stored.substr(user.size()));
    for (int i = 0; i < 2; ++i) {
        const std::string token = GameDataToken(i);
        if (stored.substr(0, token.size()) != token) continue;
        if (folders.gameData[i].empty()) break;
        return NQNormaliseRegistryPath(folders.gameData[i]) + std::string(stored.substr(token.size()));
    }
    return std::string(stored);
}

void cNQContentRegistries::Clear() {
    mRegistries.clear();
    mPaths.clear();
}

// Growing the vector can move the registries, so a pointer from At must be fetched again after
// Add. Starting as changed makes Save write the file even if nothing is registered.
uint16_t cNQContentRegistries::Add(const cKRString& path, const sNQRegistryVersion& version) {
    sNQContentRegistry& registry = mRegistries.emplace_back();
    registry.path = path;
    registry.version = version;
    registry.changed = true;
    return uint16_t(mRegistries.size() - 1);
}

void cNQContentRegistries::Load(const std::vector<cKRString>& paths) {
    Clear();
    for (const cKRString& path : paths) {
        sNQContentRegistry& registry = mRegistries.emplace_back();
        registry.path = path;
        LoadOne(registry);
        registry.changed = false;
    }
}

void cNQContentRegistries::LoadOne(sNQContentRegistry& registry) {
    if (!KRFileExists(registry.path)) return;
    cKRDBSegmentPackedFile* segment = KRDBSegmentPackedFileOpen(registry.path, true, false);
    if (!segment) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 3, "registry \"%s\" does not open; it starts empty\n", registry.path.CStr());
        return;
    }
    ReadVersion(segment, registry.version);
    sRecord r;
    if (r.Open(segment, kChecksumMapKey, kKRDBAccessRead)) {
        uint32_t format = 0, count = 0;
        if (r.stream->ReadUint32(format) && r.stream->ReadUint32(count)) {
            const uint32_t remaining = r.stream->GetSize() - r.stream->GetPosition();
            // The product is taken in 64 bits because it can wrap in 32: 214748365 items times 20
            // bytes would come out as 4 and pass the test. With 100 bytes left, a count of 9 needs
            // 180 and is cut to 5.
            if (uint64_t(count) * kMinItemBytes > remaining) {
                cBQDebugMessage(8, __FILE__, __LINE__)
                    .Log(kLogGroup, 3, "registry \"%s\": item count %u exceeds what %u bytes can hold\n",
                         registry.path.CStr(), count, remaining);
                count = remaining / kMinItemBytes;
            }
            cKRString stored;
            for (uint32_t i = 0; i < count; ++i) {
                tNQChecksum checksum{};
                // A failed read ends the loop but keeps the items already taken in.
                if (!r.stream->ReadUint32Array(checksum.data(), 4) || !r.stream->ReadString(stored)) break;
                std::string text(stored.View());
                // emplace keeps an existing entry, so a path listed twice keeps the checksum
                // loaded first, across registries too; the assignment below lets the last path win
                // for a repeated checksum. The copy into mPaths must come before text is moved
                // away.
                mPaths.emplace(text, checksum);
                registry.map[checksum] = std::move(text);
            }
        }
        r.Close();
    }
    KRDBSegmentPackedFileClose(segment);
}

bool cNQContentRegistries::Save(uint16_t index) {
    sNQContentRegistry* registry = At(index);
    if (!registry) return false;
    if (!registry->changed) return true;

    // The new file is complete before it replaces the old one, so a failed save keeps the
    // registry that was there.
    cKRString directory, temporary("ContentRegistry_");
    KRGetDirectoryPart(registry->path, directory);
    // Only the name is kept: the file under it is deleted before the segment is opened there.
    // Using the registry's own directory keeps the final replace within one folder.
    if (!KRMakeTempFileNameIn(directory, temporary, ".tmp") || !KRDeleteFile(temporary)) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "registry \"%s\": no temporary file can be made in \"%s\"\n", registry->path.CStr(),
                 directory.CStr());
        return false;
    }
    cKRDBSegmentPackedFile* segment = KRDBSegmentPackedFileOpen(temporary, true, true);
    bool ok = segment && WriteRegistryRecords(segment, *registry);
    // The close stands on the left of && so that it also runs after a failed write; the segment
    // has to be closed before its file is moved or deleted below.
    if (segment) ok = KRDBSegmentPackedFileClose(segment) && ok;
    if (ok) {
        // The read-only mark is cleared first so that it does not stop the old file from being
        // replaced.
        if (KRFileExists(registry->path)) KRSetFileAttributes(registry->path, kKRFileAttrReadOnly, false);
        ok = KRReplaceFile(temporary, registry->path);
    }
    if (!ok) {
        KRDeleteFile(temporary);
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "registry \"%s\" could not be written; the old file is kept\n", registry->path.CStr());
    }
    return ok;
}

// Costs one hash lookup per registry; index is left untouched when nothing is found.
bool cNQContentRegistries::FindChecksum(const tNQChecksum& checksum, uint16_t& index) const {
    for (size_t i = 0; i < mRegistries.size(); ++i) {
        if (mRegistries[i].map.count(checksum)) {
            index = uint16_t(i);
            return true;
        }
    }
    return false;
}

// The keys are stored texts, so a caller with a real path has to tokenise it first. ASCII case
// does not matter.
bool cNQContentRegistries::FindPath(const std::string& stored, tNQChecksum& checksum) const {
    const auto it = mPaths.find(stored);
    if (it == mPaths.end()) return false;
    checksum = it->second;
    return true;
}

void cNQContentRegistries::Register(uint16_t index, const tNQChecksum& checksum, const std::string& stored) {
    sNQContentRegistry* registry = At(index);
    if (!registry) return;
    registry->map[checksum] = stored;
    registry->changed = true;
    mPaths.emplace(stored, checksum);
}

void cNQContentRegistries::Unregister(uint16_t index, const tNQChecksum& checksum) {
    sNQContentRegistry* registry = At(index);
    if (!registry) return;
    const auto it = registry->map.find(checksum);
    if (it == registry->map.end()) return;
    // The path is read from the map entry, so this must come before that entry is erased.
    mPaths.erase(it->second);
    registry->map.erase(it);
    registry->changed = true;
}

// "Groups.cache": the group lists of the last run, so an unchanged package is indexed
// without reading its index.
#include "resdb/packagesets/NQDirectoryIds.h"
#include "framework/files/KRFile.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/packagesets/NQGameFolders.h"
#include "resdb/packagesets/NQPersistSystem.h"

#include <algorithm>

namespace {

constexpr uint32_t kGroupsCacheFile = 0xcd93cb0d;
constexpr char kGroupsCacheName[] = "Groups.cache";
constexpr cKRResKey kGroupsCacheKey{0x54535053, 1, 1, 0};  // 'SPST'
constexpr uint32_t kGroupsCacheVersion = 5;
// Smallest stored entry: path length, time, set value and group count.
constexpr uint64_t kMinEntryBytes = 16;
constexpr uint32_t kLocalSetFirst = 0x6f000000;
constexpr uint32_t kLocalSetLast = 0x6fffffff;

constexpr int32_t kProblemMessageLevel = 8;
constexpr char kLogGroup[] = "Persist";

// A damaged cache says why (field, value, limit) before it is rebuilt.
void Damaged(const char* field, uint64_t value, uint64_t limit) {
    cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
        .Log(kLogGroup, kKRLogWarning, "Groups.cache: %s %llu exceeds %llu; rebuilding\n", field,
             static_cast<unsigned long long>(value), static_cast<unsigned long long>(limit));
}

bool IsLocalSetId(uint32_t id) { return id >= kLocalSetFirst && id <= kLocalSetLast; }

cKRString GroupsCachePath() {
    cKRString path;
    if (NQFolderPath(kGroupsCacheFile, path) && !path.IsEmpty()) return path;
    if (!NQFolderPath(kNQDirUserData, path) || path.IsEmpty()) return {};
    const char last = path[path.Length() - 1];
    if (last != '/' && last != '\\') path += "\\";
    path += kGroupsCacheName;
    return path;
}

cKRAutoRef<cKRDBSegmentPackedFile> OpenCacheFile(const cKRString& path, bool write) {
    cKRAutoRef<cKRDBSegmentPackedFile> segment(new cKRDBSegmentPackedFile);
    if (!segment->Init() || !segment->SetPath(path) || !segment->Open(true, write)) return {};
    return segment;
}

// The set name a macro path's file stands for: its base name, up to a zero byte as the
// name's C string ends.
std::string_view SetNameOf(const cKRString& macroPath) {
    std::string_view name;
    KRSplitPathNameViews(macroPath.View(), &name, nullptr);
    return name.substr(0, name.find('\0'));
}

}  // namespace

void cNQPersistSystem::ReadGroupsCache() {
    mGroupsCache.clear();
    mGroupsCacheAsRead.reset();
    const cKRString path = GroupsCachePath();
    if (path.IsEmpty() || !KRFileExists(path)) return;
    cKRAutoRef<cKRDBSegmentPackedFile> segment = OpenCacheFile(path, false);
    if (!segment) return;
    cKRAutoRef<cIKRDBRecord> record;
    cKRAutoRef<cIKRDBRecordStream> stream;
    if (!segment->OpenRecord(kGroupsCacheKey, record.Receive(), kKRDBAccessRead) ||
        !record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid())) {
        segment->Close();
        return;
    }
    const uint64_t size = record->GetSize();
    uint32_t version = 0, count = 0;
    bool good = stream->ReadUint32(version) && version == kGroupsCacheVersion && stream->ReadUint32(count);
    if (good && uint64_t(count) * kMinEntryBytes > size - record->GetPosition()) {
        Damaged("entry count", count, (size - record->GetPosition()) / kMinEntryBytes);
        good = false;
    }
    // The count was held to what the record's bytes can hold.
    if (good) mGroupsCache.reserve(count);
    for (uint32_t i = 0; good && i < count; ++i) {
        cKRString macroPath;
        uint32_t time = 0, setValue = 0, n = 0;
        good = stream->ReadString(macroPath) && stream->ReadUint32(time) && stream->ReadUint32(setValue) &&
               stream->ReadUint32(n);
        if (good && uint64_t(n) * 4 > size - record->GetPosition()) {
            Damaged("group count", n, (size - record->GetPosition()) / 4);
            good = false;
        }
        if (!good) break;
        std::vector<uint32_t> groups(n);
        if (n != 0 && !stream->ReadUint32Array(groups.data(), n)) {
            good = false;
            break;
        }
        // Ids valid for one run only name the set of the file under this run's id.
        const uint32_t id = SetIdOf(SetNameOf(macroPath));
        if (IsLocalSetId(setValue)) setValue = id;
        for (uint32_t& group : groups)
            if (IsLocalSetId(group)) group = id;
        std::sort(groups.begin(), groups.end());
        groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
        sGroupsCacheEntry& entry = mGroupsCache[macroPath.ToStdString()];
        entry.time = time;
        entry.setValue = setValue;
        entry.groups = std::make_shared<std::vector<uint32_t>>(std::move(groups));
    }
    // A damaged file is never trusted in part: every list is computed again.
    if (!good && version == kGroupsCacheVersion) mGroupsCache.clear();
    record->Close();
    segment->Close();
    if (!good) return;
    sGroupsCacheAsRead& asRead = mGroupsCacheAsRead.emplace();
    asRead.path = path.ToStdString();
    asRead.entries.reserve(mGroupsCache.size());
    for (const auto& [macroPath, entry] : mGroupsCache)
        asRead.entries.emplace(macroPath, std::make_tuple(entry.time, entry.setValue, *entry.groups));
}

bool cNQPersistSystem::GroupsCacheUnchanged(const cKRString& path) const {
    if (!mGroupsCacheAsRead || mGroupsCacheAsRead->path != path.View() ||
        mGroupsCacheAsRead->entries.size() != mGroupsCache.size())
        return false;
    for (const auto& [macroPath, entry] : mGroupsCache) {
        auto read = mGroupsCacheAsRead->entries.find(macroPath);
        if (read == mGroupsCacheAsRead->entries.end() ||
            read->second != std::tie(entry.time, entry.setValue, *entry.groups))
            return false;
    }
    return true;
}

void cNQPersistSystem::WriteGroupsCache() {
    const cKRString path = GroupsCachePath();
    if (path.IsEmpty()) return;
    // The same entries (in any order, which carries no meaning) are already in the file:
    // writing them again would only cost a file made, compressed and synced per scan.
    if (GroupsCacheUnchanged(path)) return;
    // Written whole beside the old file and moved over it: a failed write leaves the old one.
    cKRFile replacement;
    if (!KRCreateReplacementFile(path, replacement)) return;
    cKRString temporary;
    replacement.GetPathCopy(temporary);
    replacement.Close();
    cKRAutoRef<cKRDBSegmentPackedFile> segment = OpenCacheFile(temporary, true);
    bool good = false;
    // Stored as it is: compressing thousands of entries cost more than the whole scan of
    // an unchanged folder, for a file of a few hundred kilobytes read once per start.
    if (segment) segment->SetCompressAll(false);
    if (segment) {
        cKRAutoRef<cIKRDBRecord> record;
        cKRAutoRef<cIKRDBRecordStream> stream;
        good = segment->CreateRecord(kGroupsCacheKey, record.Receive()) &&
               record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid()) &&
               stream->WriteUint32(kGroupsCacheVersion) && stream->WriteUint32(uint32_t(mGroupsCache.size()));
        for (const auto& [macroPath, entry] : mGroupsCache) {
            if (!good) break;
            const std::vector<uint32_t>& groups = *entry.groups;
            good = stream->WriteString(cKRString(macroPath)) && stream->WriteUint32(entry.time) &&
                   stream->WriteUint32(entry.setValue) && stream->WriteUint32(uint32_t(groups.size())) &&
                   (groups.empty() || stream->WriteUint32Array(groups.data(), uint32_t(groups.size())));
        }
        if (record) good = good ? segment->CloseRecord(record) : (segment->AbortRecord(record), false);
        good = segment->Close() && good;
        segment->Shutdown();
    }
    if (!good || !KRReplaceFile(temporary, path)) KRDeleteFile(temporary);
}

// The group index: which segments hold keys of which group, so that a lookup asks only
// the segments that can answer.
#include "framework/files/KRFileSystem.h"
#include "framework/threads/KRAutoLock.h"
#include "resdb/segments/KRDBSegmentPackedFileInterface.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/packagesets/NQPersistSystem.h"

#include <algorithm>
#include <utility>

namespace {

// The order of a group's segments: a segment that is not a packed file (a folder) comes
// before one that is; each with whether it is a packed file.
struct cNQSegmentOrderLess {
    bool operator()(const std::pair<cIKRDBSegment*, bool>& a, const std::pair<cIKRDBSegment*, bool>& b) const {
        // Two folders, or two packed files, compare as equal, so the stable sort in
        // BuildGroupIndex keeps them in segment order.
        return !a.second && b.second;
    }
};

// A segment without a key mapper yields 0, which AddKeyGroups takes as no set value to add.
uint32_t SetValueOf(cIKRDBSegment* segment) {
    cKRAutoRef<cIKRResKeyMapper> mapper;
    return segment->QueryInterface(cIKRResKeyMapper::kIID, mapper.ReceiveVoid()) ? mapper->GetGroup() : 0;
}

bool IsPackedFile(cIKRDBSegment* segment) {
    cKRAutoRef<cIKRUnknown> packed;
    return segment->QueryInterface(cIKRDBSegmentPackedFile::kIID, packed.ReceiveVoid());
}

cKRString PathOf(cIKRDBSegment* segment) {
    cKRString path;
    segment->GetPath(path);
    return path;
}

void SortUnique(std::vector<uint32_t>& groups) {
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
}

}  // namespace

// A file time of 0 is returned as 1, because 0 in a cache entry means that its time is still to be
// filled in by LookupGroupsCache.
uint32_t cNQPersistSystem::GetPathTime(const cKRString& path) {
    const int64_t time = KRGetFileTime(path, kKRFileTimeModification);
    return time == 0 ? 1u : uint32_t(time);
}

// Adds to what the list already holds, so a list passed in again becomes the union. A key in the
// resource folder group also counts under its type, because GroupListFor searches such keys by
// type: with type 7, both the folder group and 7 are added.
void cNQPersistSystem::AddKeyGroups(const cKRResKeyList& keys, uint32_t setValue, std::vector<uint32_t>& groups) {
    for (const cKRResKey& key : keys) {
        groups.push_back(key.mGroup);
        if (key.mGroup == kNQResourceFolderGroup) groups.push_back(key.mType);
    }
    if (setValue != 0) groups.push_back(setValue);
    SortUnique(groups);
}

// Null tells the caller to compute the list. The set value must match too, since it is itself one
// of the listed groups.
cNQPersistSystem::tGroupList cNQPersistSystem::LookupGroupsCache(const cKRString& path, uint32_t setValue) {
    if (path.IsEmpty()) return nullptr;
    auto it = mGroupsCache.find(MacroPath(path));
    if (it == mGroupsCache.end()) return nullptr;
    sGroupsCacheEntry& entry = it->second;
    const uint32_t time = GetPathTime(path);
    if (entry.time != time) {
        // An entry with time 0 takes on the file's present time and stays usable; any other
        // difference means the file has changed.
        if (entry.time != 0) return nullptr;
        entry.time = time;
    }
    return entry.setValue == setValue ? entry.groups : nullptr;
}

// The list comes back empty but is already shared with the cache entry, so whatever the caller
// adds afterwards is in the cache as well.
cNQPersistSystem::tGroupList cNQPersistSystem::NewGroupsCacheEntry(const cKRString& path, uint32_t setValue) {
    auto groups = std::make_shared<std::vector<uint32_t>>();
    // A segment without a path has nothing to be remembered under.
    if (path.IsEmpty()) return groups;
    sGroupsCacheEntry& entry = mGroupsCache[MacroPath(path)];
    entry.time = GetPathTime(path);
    entry.setValue = setValue;
    entry.groups = groups;
    return groups;
}

// Tries the cached list first and lists the segment's keys only when that misses. A segment that
// ends up without a list makes SegmentHasGroup answer false.
void cNQPersistSystem::IndexSegmentGroups(cIKRDBSegment* segment) {
    cKRAutoLock hold(SegmentListLock());
    const uint32_t setValue = SetValueOf(segment);
    const cKRString path = PathOf(segment);
    if (tGroupList cached = LookupGroupsCache(path, setValue)) {
        mSegmentGroups[segment->GetSegmentID()] = cached;
        ++mGroupListsReused;
        return;
    }
    // A segment marked unreadable is tried again only when its file time differs from the marked
    // one or the mark has been erased.
    if (auto unreadable = mUnreadableSegments.find(segment->GetSegmentID());
        unreadable != mUnreadableSegments.end() && unreadable->second == GetPathTime(path))
        return;
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    // A closed segment that listed nothing could not be read: it gets no list. Opening and
    // reading a damaged file again for every group looked up would only fail again.
    if (keys.empty() && !segment->IsOpen()) {
        mUnreadableSegments[segment->GetSegmentID()] = GetPathTime(path);
        ++mGroupListsFailed;
        return;
    }
    mUnreadableSegments.erase(segment->GetSegmentID());
    tGroupList groups = NewGroupsCacheEntry(path, setValue);
    AddKeyGroups(keys, setValue, *groups);
    mSegmentGroups[segment->GetSegmentID()] = groups;
    ++mGroupListsComputed;
}

// Drops the index lists of the groups the segment held before and of those it holds now, so the
// next lookup rebuilds them. Old groups stay in the segment's list: a group too many costs a
// needless HasRecord, while one too few would hide a record.
void cNQPersistSystem::InvalidateSegmentGroups(cIKRDBSegment* segment) {
    cKRAutoLock hold(SegmentListLock());
    if (mScanning) return;
    const uint32_t setValue = SetValueOf(segment);
    auto held = mSegmentGroups.find(segment->GetSegmentID());
    tGroupList groups = held != mSegmentGroups.end() ? held->second : NewGroupsCacheEntry(PathOf(segment), setValue);
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    AddKeyGroups(keys, setValue, *groups);
    // This destroys lists that GroupListFor returned by reference, so no caller may be walking one
    // of them across this call.
    for (uint32_t group : *groups) mGroupIndex.erase(group);
    mSegmentGroups.erase(segment->GetSegmentID());
    mUnreadableSegments.erase(segment->GetSegmentID());
}

// The index holds plain pointers, so a segment has to leave every list before it is freed.
void cNQPersistSystem::RemoveFromGroupIndex(cIKRDBSegment* segment) {
    cKRAutoLock hold(SegmentListLock());
    for (auto it = mGroupIndex.begin(); it != mGroupIndex.end();) {
        auto& list = it->second;
        list.erase(std::remove(list.begin(), list.end(), segment), list.end());
        it = list.empty() ? mGroupIndex.erase(it) : std::next(it);
    }
    mSegmentGroups.erase(segment->GetSegmentID());
    mUnreadableSegments.erase(segment->GetSegmentID());
}

// The list is kept even when empty, so a group that no segment holds is not searched for again
// until its list is erased.
std::vector<cIKRDBSegment*>& cNQPersistSystem::BuildGroupIndex(uint32_t group) {
    cKRAutoLock hold(SegmentListLock());
    std::vector<std::pair<cIKRDBSegment*, bool>> found;
    const uint32_t count = GetSegmentCount();
    for (uint32_t i = 0; i < count; ++i) {
        cIKRDBSegment* segment = GetSegmentByIndex(i);
        if (segment && SegmentHasGroup(segment, group)) found.emplace_back(segment, IsPackedFile(segment));
    }
    // Loose files override packed records of the same key: folders come first.
    std::stable_sort(found.begin(), found.end(), cNQSegmentOrderLess());
    std::vector<cIKRDBSegment*>& list = mGroupIndex[group];
    list.clear();
    for (const auto& entry : found) list.push_back(entry.first);
    return list;
}

// The reference points into mGroupIndex and no lock is taken here, so callers hold the segment
// list lock for as long as they use it.
std::vector<cIKRDBSegment*>& cNQPersistSystem::GroupListFor(const cKRResKey& key) {
    const uint32_t group = key.mGroup == kNQResourceFolderGroup ? key.mType : key.mGroup;
    auto it = mGroupIndex.find(group);
    return it != mGroupIndex.end() ? it->second : BuildGroupIndex(group);
}

// True means that the group was listed for the segment, not that a certain record exists. The lock
// is taken again inside IndexSegmentGroups, so it must allow nesting on one thread.
bool cNQPersistSystem::SegmentHasGroup(cIKRDBSegment* segment, uint32_t group) {
    if (!segment) return false;
    cKRAutoLock hold(SegmentListLock());
    auto it = mSegmentGroups.find(segment->GetSegmentID());
    if (it == mSegmentGroups.end()) {
        IndexSegmentGroups(segment);
        it = mSegmentGroups.find(segment->GetSegmentID());
        if (it == mSegmentGroups.end()) return false;
    }
    return std::find(it->second->begin(), it->second->end(), group) != it->second->end();
}

void cNQPersistSystem::GetGroupSegments(uint32_t group, tNQSegmentList& out) {
    cKRAutoLock hold(SegmentListLock());
    auto it = mGroupIndex.find(group);
    const std::vector<cIKRDBSegment*>& list = it != mGroupIndex.end() ? it->second : BuildGroupIndex(group);
    for (cIKRDBSegment* segment : list) out.emplace_back(segment);
}

bool cNQPersistSystem::RefreshSegment(cIKRDBSegment* segment) {
    if (!segment) return false;
    cKRAutoLock hold(SegmentListLock());
    const uint32_t id = segment->GetSegmentID();
    for (cIKRDBSegment* registered : mSegments) {
        // Segments are matched by ID, so another object with the same ID refreshes the registered
        // segment instead of being added beside it.
        if (registered->GetSegmentID() != id) continue;
        InvalidateSegmentGroups(registered);
        return true;
    }
    return AddSegment(segment);
}

bool cNQPersistSystem::EnsureSegmentIndexed(cIKRDBSegment* segment, const cKRResKey& key, bool trustIndex) {
    if (trustIndex && SegmentHasGroup(segment, key.mGroup)) return true;
    return RefreshSegment(segment);
}

// The index only narrows the search; HasRecord decides. The first match wins, so a folder's record
// hides a packed one. The caller receives a reference that it must release.
bool cNQPersistSystem::FindSegmentForKey(const cKRResKey& key, cIKRDBSegment** out) {
    cKRAutoLock hold(SegmentListLock());
    for (cIKRDBSegment* segment : GroupListFor(key)) {
        if (!segment->HasRecord(key)) continue;
        *out = segment;
        segment->AddRef();
        return true;
    }
    return false;
}

bool cNQPersistSystem::HasRecord(const cKRResKey& key) {
    cKRAutoLock hold(SegmentListLock());
    const auto& list = GroupListFor(key);
    return std::any_of(list.begin(), list.end(), [&](cIKRDBSegment* segment) { return segment->HasRecord(key); });
}

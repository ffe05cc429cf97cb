/*
 * Presents the records of one group id as a single file whose records can be opened, found by
 * name, written and deleted. Open or OpenPath selects the group; later calls ask the persist
 * system for its segments anew, so packages added in between are seen. Records are handed out as
 * memory records whose data begins behind a name header of kNameSize bytes. Lookups by name go
 * through an index shared by all objects of this class, and code that changes a group's records
 * must erase the group's entry, or lookups keep answering from the old names.
 */
#include "resdb/persist/KRGroupResourceFile.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRResKeyFilters.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "resdb/segments/KRDBMemoryRecord.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRSegmentWriteAccess.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/managers/KRResKeyMapping.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// Types whose records of 16-bit instance carry names worth indexing.
constexpr uint32_t kNamedTypes[] = {0x42434f4e /*BCON*/, 0x42484156 /*BHAV*/, 0x4f424a44 /*OBJD*/,
                                    0x53545223 /*STR#*/, 0x54544142 /*TTAB*/};
// Records of any type at or above this instance are indexed as well.
constexpr uint32_t kHighNamedInstance = 0xffff0000;

// The two directions of one type's names. When records of different 16-bit instances share a name,
// byInstance has an entry for each, while byName leads to the one indexed last.
struct sTypeNames {
    std::map<uint16_t, std::string> byInstance;
    std::map<std::string, uint16_t> byName;
};
using tGroupNames = std::unordered_map<uint32_t, sTypeNames>;

// Group id -> name index, built on the first lookup after a change of the group.
class cNameIndexRegistry {
public:
    // The shared pointer keeps an index alive for a lookup that is still using it while another
    // thread erases or replaces the entry. An index is not changed once it has been put here, so
    // it is read without the lock.
    std::shared_ptr<tGroupNames> Find(uint32_t group) {
        std::lock_guard hold(mLock);
        auto it = mIndexes.find(group);
        return it == mIndexes.end() ? nullptr : it->second;
    }
    void Put(uint32_t group, std::shared_ptr<tGroupNames> index) {
        std::lock_guard hold(mLock);
        mIndexes[group] = std::move(index);
    }
    void Erase(uint32_t group) {
        std::lock_guard hold(mLock);
        mIndexes.erase(group);
    }
    void Clear() {
        std::lock_guard hold(mLock);
        mIndexes.clear();
    }

private:
    std::mutex mLock;
    std::unordered_map<uint32_t, std::shared_ptr<tGroupNames>> mIndexes;
};

cNameIndexRegistry& Registry() {
    static cNameIndexRegistry registry;
    return registry;
}

// The result may be null, so callers have to test it before use.
cKRAutoRef<cINQPersistSystem> Manager() {
    cKRAutoRef<cINQPersistSystem> manager;
    NQGetPersistSystem(manager.Receive());
    return manager;
}

// A BHAV at 0x1000 is indexed and one at 0x12345 is not; at 0xffff0001 a record is indexed
// whatever its type.
bool IsIndexed(const cKRResKey& key) {
    if (key.mInstance >= kHighNamedInstance) return true;
    return key.mInstance < 0x10000 && std::find(std::begin(kNamedTypes), std::end(kNamedTypes), key.mType) !=
                                          std::end(kNamedTypes);
}

std::string TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The file name without folder and extension.
cKRString BaseName(const cKRString& path) {
    cKRString name;
    KRSplitPath(path, nullptr, nullptr, &name, nullptr);
    return name;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Cuts the instance to 16 bits, so a record at 0xffff0001 cannot be reached with a key made here;
// that takes OpenKey with the full key.
cKRResKey RecordKey(uint32_t type, uint32_t group, uint32_t instance) { return {type, group, instance & 0xffff, 0}; }

}  // namespace

cIKRUnknown* cKRGroupResourceFile::Create() { return static_cast<cIKRGroupResourceFile*>(new cKRGroupResourceFile); }

void cKRGroupResourceFile::ClearNameIndexes() { Registry().Clear(); }

bool cKRGroupResourceFile::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == 1 || iid == kIID) return KRAnswerInterface<cIKRGroupResourceFile>(this, out);
    *out = nullptr;
    return false;
}

void cKRGroupResourceFile::SetOpen(bool open) {
    mFlags = open ? uint16_t(mFlags | kOpenFlag) : uint16_t(mFlags & ~kOpenFlag);
}

// Returns the number of segments found, 0 also without a manager. The group and mode are stored
// even then, so a failed Open has already moved the object to the new group.
size_t cKRGroupResourceFile::SelectGroup(uint32_t group, uint32_t mode) {
    mGroup = group;
    // The mode is kept one bit up: mode 3 becomes 6 before the mask is applied. Bits outside
    // kModeMask are left alone, the open flag among the values that SetOpen handles separately.
    mFlags = uint16_t((mFlags & ~kModeMask) | ((mode << 1) & kModeMask));
    tNQSegmentList segments;
    if (auto manager = Manager()) manager->GetGroupSegments(group, segments);
    for (cIKRDBSegment* segment : segments) {
        cKRAutoRef<cIKRResKeyMapper> mapper;
        if (!segment->QueryInterface(cIKRResKeyMapper::kIID, mapper.ReceiveVoid())) continue;
        // The two origin bits are overwritten for each segment that has a mapper, so the last such
        // segment decides; without one they keep their former value.
        mFlags = uint16_t((mFlags & ~(3u << kOriginShift)) | ((mapper->GetMode() & 3u) << kOriginShift));
    }
    return segments.size();
}

int32_t cKRGroupResourceFile::Open(uint32_t group, uint32_t mode) {
    if (SelectGroup(group, mode) == 0) return kNQStatusNotFound;
    SetOpen(true);
    return kNQStatusOk;
}

int32_t cKRGroupResourceFile::OpenPath(const cKRString& path, uint32_t mode) {
    auto manager = Manager();
    if (!manager) return kNQStatusNotFound;
    const uint32_t group = manager->GetSetId(BaseName(path).CStr());
    size_t found = SelectGroup(group, mode);
    if (found == 0 && (mode & 1) != 0) {
        Create(path);
        // The first selection ran before the package was registered, so the group's segments have
        // to be looked up again.
        found = SelectGroup(group, mode);
    }
    // With no segments, mode 0 fails here, mode 2 opens the empty group without creating a file,
    // and mode 1 has tried to create one and opens whatever came of it.
    if ((mode & 3) == 0 && found == 0) return kNQStatusNotFound;
    SetOpen(true);
    return kNQStatusOk;
}

// Returns 0 only when a new file was made. A file that already exists gives -1 but is registered
// with the manager all the same, which is what OpenPath relies on when it ignores the result. The
// group may have gained records, so its name index is dropped.
int32_t cKRGroupResourceFile::Create(const cKRString& path) {
    auto manager = Manager();
    const bool created = !KRFileExists(path) && KRCreateEmptyFile(path, false);
    if (manager) {
        manager->AddPackageFile(path);
        Registry().Erase(manager->GetSetId(BaseName(path).CStr()));
    }
    return created ? 0 : -1;
}

int32_t cKRGroupResourceFile::Delete(const cKRString& path) {
    if (!KRFileExists(path)) return kNQStatusNotFound;
    auto manager = Manager();
    if (!manager) return kNQStatusNotFound;
    manager->AddPackageFile(path);
    const cKRString base = BaseName(path);
    const uint32_t group = manager->GetSetId(base.CStr());
    cKRResKeyList cached;
    cKRAutoRef<cIKRResKeyFilter> filter(new cKRResKeyFilterGroup(group));
    // The keys are collected first because removing resources changes the cache being listed. This
    // is done before the set and its file go, so that loaded resources do not outlast the records
    // they came from.
    manager->GetBase()->GetCachedKeys(&cached, filter);
    for (const cKRResKey& key : cached) manager->GetBase()->RemoveResource(key);
    manager->DeleteSet(base, false);
    // Tested again because the file may already be gone after DeleteSet.
    if (KRFileExists(path)) KRDeleteFile(path);
    Registry().Erase(group);
    return kNQStatusOk;
}

int32_t cKRGroupResourceFile::Close(bool release) {
    SetOpen(false);
    auto manager = Manager();
    if (!manager) return 0;
    tNQSegmentList segments;
    manager->GetGroupSegments(mGroup, segments);
    for (cIKRDBSegment* segment : segments) {
        // Without release the segments are only flushed and stay open, and the loaded resources
        // stay with the manager.
        if (!release) {
            segment->Flush();
            continue;
        }
        // Loaded resources of these records are taken from the manager as well, so the next
        // request has to go back to the record.
        cKRResKeyList keys;
        segment->GetRecordKeys(&keys, nullptr);
        for (const cKRResKey& key : keys) manager->GetBase()->RemoveResource(key);
        // Reopened at its next use as it was: a package that was only read stays so.
        const bool writing = segment->IsOpenForWrite();
        segment->Close();
        segment->SetOpenOptions(1, writing);
    }
    return 0;
}

bool cKRGroupResourceFile::IsWritable() {
    auto manager = Manager();
    if (!manager) return false;
    tNQSegmentList segments;
    manager->GetGroupSegments(mGroup, segments);
    // One writable segment is enough, and a group without segments is not writable. The segment
    // finally chosen for a record may be another one, so WriteRecord and DeleteRecord test theirs
    // again.
    return std::any_of(segments.begin(), segments.end(),
                       [&](cIKRDBSegment* segment) { return manager->CanWriteSegment(segment); });
}

// Gives the location of the first segment that has one, with a '+' in front. GetBasePath and
// GetName count on that mark and cut off the first character; on failure out is empty.
int32_t cKRGroupResourceFile::GetPath(cKRString& out) {
    out.Clear();
    auto manager = Manager();
    if (!manager) return kNQStatusNotFound;
    tNQSegmentList segments;
    manager->GetGroupSegments(mGroup, segments);
    for (cIKRDBSegment* segment : segments) {
        cKRString location;
        if (!manager->GetSegmentLocation(segment, location) || location.IsEmpty()) continue;
        out = "+";
        out += location;
        return kNQStatusOk;
    }
    return kNQStatusNotFound;
}

void cKRGroupResourceFile::GetBasePath(cKRString& out) {
    GetPath(out);
    if (!out.StartsWith("+")) return;
    cKRString path = out.Substring(1);
    const uint32_t length = path.Length();
    if (length > 0 && IsSeparator(path[length - 1]))
        path.Resize(length - 1);
    else if (length >= 2 && path[length - 1] == '*')
        path.Resize(length - 2);
    const std::string_view view = path.View();
    const size_t dot = view.rfind('.');
    const size_t separator = view.find_last_of("/\\");
    if (dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator)) path.Resize(uint32_t(dot));
    out = path;
}

int32_t cKRGroupResourceFile::GetName(cKRString& out) {
    if (mHasName) {
        out = mName;
        return kNQStatusOk;
    }
    cKRString path;
    if (GetPath(path) != kNQStatusOk) return kNQStatusNotFound;
    std::string_view view = path.View().substr(1);
    if (!view.empty() && (IsSeparator(view.back()) || view.back() == '*')) view.remove_suffix(1);
    const size_t separator = view.find_last_of("/\\");
    if (separator != std::string_view::npos) view.remove_prefix(separator + 1);
    // Cuts at the first dot, where GetBasePath cuts at the last: for 'a.b.package' the name is 'a'
    // and the base path ends in 'a.b'. Without a dot, find gives npos and the whole name is taken.
    out = view.substr(0, view.find('.'));
    return kNQStatusOk;
}

// Changes only what GetName answers; no file or record is renamed. The separate flag lets an empty
// name count as set.
void cKRGroupResourceFile::SetName(const cKRString& name) {
    mName = name;
    mHasName = true;
}

bool cKRGroupResourceFile::OpenRecord(uint32_t type, uint32_t instance, cIKRDBMemoryRecord** out) {
    return OpenKey(RecordKey(type, mGroup, instance), out);
}

// Answers a memory record placed behind its name header. A record that already is a memory record
// is handed on as it is; another kind is copied whole into a new one and closed, so the caller's
// changes reach the segment only through WriteRecord.
bool cKRGroupResourceFile::OpenKey(const cKRResKey& key, cIKRDBMemoryRecord** out) {
    auto manager = Manager();
    if (!manager || !out) return false;
    cKRAutoRef<cIKRDBRecord> found;
    if (!manager->GetBase()->OpenRecordForKey(key, found.Receive(), false)) return false;
    cKRAutoRef<cIKRDBMemoryRecord> memory;
    if (!found->QueryInterface(cIKRDBMemoryRecord::kIID, memory.ReceiveVoid())) {
        cKRAutoRef<cIKRDBRecordStream> stream;
        // The stream interface only serves as a test that the record can be read this way; the
        // bytes are read through the record itself.
        if (!found->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid())) {
            found->Close();
            return false;
        }
        const uint32_t size = found->GetSize();
        cKRAutoRef<cIKRUnknown> made(cKRDBMemoryRecord::Create());
        made->QueryInterface(cIKRDBMemoryRecord::kIID, memory.ReceiveVoid());
        const bool copied = memory->SetDataSize(size) && (size == 0 || (found->SeekAbsolute(0) &&
                                                                         found->Read(memory->GetBuffer(), size)));
        found->Close();
        if (!copied) return false;
        memory->SetKey(key);
    }
    // A memory record may already stand behind its header from an earlier open. Adding the present
    // offset gives the full size in either case, so the header is not skipped twice. A record
    // shorter than kNameSize gets its offset at its end and has no data.
    const uint32_t whole = memory->GetBaseOffset() + memory->GetDataSize();
    memory->SetBaseOffset(std::min(whole, kNameSize));
    memory->SetPosition(0);
    *out = memory.Detach();
    return true;
}

// Reads the names of the group's records into a new index. Records are opened by their
// own key: one at a high instance (0xffff0000 and up) is not the record of its low 16 bits.
class cKRGroupNameIndexBuilder {
public:
    static std::shared_ptr<tGroupNames> Build(cKRGroupResourceFile* file, uint32_t group);
};

std::shared_ptr<tGroupNames> cKRGroupNameIndexBuilder::Build(cKRGroupResourceFile* file, uint32_t group) {
    auto index = std::make_shared<tGroupNames>();
    auto manager = Manager();
    if (!manager) return index;
    tNQSegmentList segments;
    manager->GetGroupSegments(group, segments);
    cKRResKeyList keys;
    cKRAutoRef<cIKRResKeyFilter> filter(new cKRResKeyFilterGroup(group));
    for (cIKRDBSegment* segment : segments) segment->GetRecordKeys(&keys, filter);
    for (const cKRResKey& key : keys) {
        if (!IsIndexed(key)) continue;
        cKRAutoRef<cIKRDBMemoryRecord> record;
        // Opens through the manager rather than the listing segment, so when several segments hold
        // the key, the name comes from the record that OpenKey would give a caller. Records that
        // cannot be opened or have no name are left out.
        if (!file->OpenKey(key, record.Receive())) continue;
        cKRString raw;
        if (!file->GetRecordName(record, raw)) continue;
        const std::string name = TrimBlanks(raw.View());
        if (name.empty()) continue;
        // The type's entry is made only once there is a name to store, so a type without names has
        // none and lookups for it fail at once.
        sTypeNames& names = (*index)[key.mType];
        const uint16_t instance = uint16_t(key.mInstance);
        names.byInstance[instance] = name;
        names.byName[name] = instance;
    }
    return index;
}

// The group's index, built when missing.
static std::shared_ptr<tGroupNames> IndexOf(cKRGroupResourceFile* file, uint32_t group) {
    if (auto index = Registry().Find(group)) return index;
    // Building opens the group's records and runs outside the registry's lock; two threads may
    // both build, and the later Put stays.
    auto index = cKRGroupNameIndexBuilder::Build(file, group);
    Registry().Put(group, index);
    return index;
}

bool cKRGroupResourceFile::GetNameOfInstance(uint32_t type, uint32_t instance, cKRString& out) {
    auto index = IndexOf(this, mGroup);
    auto names = index->find(type);
    if (names == index->end()) return false;
    auto it = names->second.byInstance.find(uint16_t(instance));
    if (it == names->second.byInstance.end()) return false;
    out = std::string_view(it->second);
    return true;
}

// The comparison is exact and case-sensitive. Indexed names have lost their outer blanks, so a
// name passed with such blanks is not found. out is left alone on failure.
bool cKRGroupResourceFile::GetInstanceOfName(uint32_t type, const cKRString& name, uint16_t& out) {
    auto index = IndexOf(this, mGroup);
    auto names = index->find(type);
    if (names == index->end()) return false;
    auto it = names->second.byName.find(name.ToStdString());
    if (it == names->second.byName.end()) return false;
    out = it->second;
    return true;
}

bool cKRGroupResourceFile::OpenRecordByName(uint32_t type, const cKRString& name, cIKRDBMemoryRecord** out) {
    uint16_t instance = 0;
    return GetInstanceOfName(type, name, instance) && OpenRecord(type, instance, out);
}

bool cKRGroupResourceFile::GetRecordName(cIKRDBMemoryRecord* record, cKRString& out) {
    if (record && record->GetName(out)) return true;
    out.Clear();
    return false;
}

void cKRGroupResourceFile::GetRecordInstance(cIKRDBMemoryRecord* record, uint16_t& out) {
    // Keeps the low 16 bits: 0xffff0005 is answered as 5.
    out = uint16_t(record->GetKeyAddress()->mInstance);
}

void cKRGroupResourceFile::GetRecordType(cIKRDBMemoryRecord* record, uint32_t& out) {
    out = record->GetKeyAddress()->mType;
}

// If 'door' and 'door1' are taken, the result is 'door2'; the number is put behind the original
// name, not the last candidate. Only names of the same type in this group count. Nothing is
// reserved, so the name stays free for others until a record is written with it.
void cKRGroupResourceFile::MakeNameUnique(uint32_t type, cKRString& name) {
    uint16_t unused = 0;
    if (!GetInstanceOfName(type, name, unused)) return;
    for (uint32_t number = 1;; ++number) {
        cKRString candidate;
        candidate.Sprintf("%s%u", name.CStr(), unsigned(number));
        if (GetInstanceOfName(type, candidate, unused)) continue;
        name = candidate;
        return;
    }
}

// Changes the record in memory only, and tests for a writable group before touching it. The record
// moves to this object's group whatever group it came from. If a later step of the write fails,
// the new key and name remain on it.
bool cKRGroupResourceFile::StampRecord(cIKRDBMemoryRecord* record, uint32_t type, uint32_t instance,
                                       const cKRString& name) {
    if (!record || !IsWritable()) return false;
    const cKRResKey old = *record->GetKeyAddress();
    record->SetKey({type != 0 ? type : old.mType, mGroup, instance & 0xffff, old.mHighInstance});
    record->SetName(name);
    return true;
}

int32_t cKRGroupResourceFile::SetRecordIdentity(cIKRDBMemoryRecord* record, uint32_t type, uint32_t instance,
                                                const cKRString& name, uint32_t) {
    if (!StampRecord(record, type, instance, name)) return kNQStatusNotWritable;
    // The copy takes its type from the key just stamped, so a type of 0 here means the record's
    // own type. A record stored under the former key stays where it is.
    return WriteRecordCopy(record);
}

int32_t cKRGroupResourceFile::WriteRecordCopy(cIKRDBMemoryRecord* record) {
    if (!record) return kNQStatusNotWritable;
    const cKRResKey key = *record->GetKeyAddress();
    cKRString name;
    record->GetName(name);
    return WriteRecord(record, key.mType, key.mInstance, name, 1);
}

// Replaces the record under the key: the old one and its loaded resource go first, then the name
// header and the data are written as one new record. The segment is chosen and made writable
// before anything is deleted.
int32_t cKRGroupResourceFile::WriteRecord(cIKRDBMemoryRecord* record, uint32_t type, uint32_t instance,
                                          const cKRString& name, uint32_t) {
    if (!StampRecord(record, type, instance, name)) return kNQStatusNotWritable;
    auto manager = Manager();
    const cKRResKey key = RecordKey(type, mGroup, instance);
    cKRAutoRef<cIKRDBSegment> segment;
    if (!manager->OpenInBestGroupSegment(key, cIKRDBSegment::kIID, segment.ReceiveVoid()) ||
        !manager->CanWriteSegment(segment) || !KRReopenForWrite(segment))
        return kNQStatusNoWritableSegment;
    segment->DeleteRecord(key);
    manager->GetBase()->RemoveResource(key);
    cIKRDBRecord* created = nullptr;
    if (!segment->CreateRecord(key, &created)) return kNQStatusNotWritable;
    // The name fills a fixed block padded with zeros. A longer name is cut at kNameSize, and one
    // of exactly that length has no zero behind it.
    uint8_t header[kNameSize] = {};
    std::memcpy(header, name.Data(), std::min<uint32_t>(name.Length(), kNameSize));
    const uint32_t size = record->GetDataSize();
    const bool written = created->Write(header, kNameSize) && (size == 0 || created->Write(record->GetData(), size));
    // A record that could not be stored whole is dropped rather than left half written.
    const bool stored = written ? segment->CloseRecord(created) : (segment->AbortRecord(created), false);
    // CreateRecord's reference is held in a plain pointer, so it must be given back on both paths,
    // after the segment has closed or aborted the record.
    created->Release();
    // Dropped even when the new record was not stored, since the old one was deleted above and its
    // name must not be found any more.
    Registry().Erase(mGroup);
    if (!stored) return kNQStatusNotWritable;
    segment->Flush();
    return kNQStatusOk;
}

int32_t cKRGroupResourceFile::DeleteRecord(cIKRDBMemoryRecord* record) {
    if (!record || !IsWritable()) return kNQStatusNotWritable;
    auto manager = Manager();
    // The record's full key is used here, not one cut to 16 bits, so a record at a high instance
    // is deleted under its own key.
    const cKRResKey key = *record->GetKeyAddress();
    cKRAutoRef<cIKRDBSegment> segment;
    if (!manager->OpenInBestGroupSegment(key, cIKRDBSegment::kIID, segment.ReceiveVoid()))
        return kNQStatusNotFound;
    if (!manager->CanWriteSegment(segment) || !KRReopenForWrite(segment)) return kNQStatusNotWritable;
    segment->DeleteRecord(key);
    manager->GetBase()->RemoveResource(key);
    // The next lookup by name rebuilds the index without this record.
    Registry().Erase(mGroup);
    segment->Flush();
    return kNQStatusOk;
}

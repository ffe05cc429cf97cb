/*
 * Serves the files of one directory as records, through an in-memory map from resource key to file
 * name. Init and SetPath come before Open, which reads the type configuration and fills the map
 * from a cached key list or a directory scan; Close commits the records still open and empties the
 * map. Names turn into keys through a name mapper if one is set, otherwise through the naming
 * rules and the extension map. Each map entry also tracks its open record objects, which decides
 * who may open, read or delete it. A timer can run Refresh to bring the map back in line with the
 * directory.
 */
#include "resdb/segments/KRDBSegmentDirectoryFiles.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRNameMap.h"
#include "framework/com/KRResKeyFilter.h"
#include "framework/files/KRByteOrder.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFile.h"
#include "framework/files/KRPath.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRStringHash.h"
#include "framework/text/KRNumberText.h"
#include "framework/threads/KRAutoLock.h"
#include "platform/AsciiCase.h"
#include "resdb/segments/KRDBFileNameMapper.h"
#include "resdb/segments/KRDBPackedIndex.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegmentDirectoryFilesRecord.h"
#include "resdb/segments/KRDirectoryChangeStamp.h"
#include "resdb/segments/KRDirectoryFileName.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/managers/KRResTypeExtensionMap.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

namespace {

// Bits of mOpenState: 0 is closed, 3 is open for reading and writing.
constexpr uint32_t kOpenRead = 1;
constexpr uint32_t kOpenWrite = 2;
// The type, group, instance and name length of one cached entry.
constexpr uint32_t kCacheEntryHeaderSize = 16;
// The directory stamp and the entry count, four bytes each.
constexpr uint32_t kCacheHeaderSize = 8;
constexpr uint32_t kMillisPerSecond = 1000;

bool IsWriterRecord(const cKRDBSegmentDirectoryFilesRecord* record) { return record->IsWriter(); }

cKRString Lowered(const cIKRString& text) {
    cKRString out(text);
    out.MakeLower();
    return out;
}

// Orders names without case first, so the listing (and which of two names for one key is
// reported as the duplicate) does not depend on the file system's order.
bool StableNameLess(const cKRString& a, const cKRString& b) {
    // Names that differ in case alone, such as "A.x" and "a.x", compare equal here, so the
    // case-sensitive comparison has to settle their order.
    const int32_t folded = a.CompareString(b, false);
    if (folded != 0) return folded < 0;
    return a.CompareString(b, true) < 0;
}

}  // namespace

// The map object lives as long as the segment. Close and Shutdown clear it but never replace it,
// so the pointer from GetTypeExtensionMap stays good while the segment exists.
cKRDBSegmentDirectoryFiles::cKRDBSegmentDirectoryFiles() : mTypeMap(new cKRResTypeExtensionMap) {
    mTypeMap->AddRef();
    // The timer holds a plain pointer to this object and no reference, which is why the destructor
    // has to stop it.
    mTimer.SetCallback(OnRefreshTimer, reinterpret_cast<uintptr_t>(this));
}

cKRDBSegmentDirectoryFiles::~cKRDBSegmentDirectoryFiles() {
    // Stopped before anything is torn down, because the callback works on the entries and the
    // directory name.
    mTimer.Stop();
    DropAllRecords();
    if (mMapper) mMapper->Release();
    mTypeMap->Release();
}

cIKRUnknown* cKRDBSegmentDirectoryFiles::Create() {
    return static_cast<cIKRDBSegment*>(new cKRDBSegmentDirectoryFiles);
}

void cKRDBSegmentDirectoryFiles::Destroy() {
    // Shutdown has to run before delete: it relies on virtual calls, which no longer reach this
    // class once the base destructor is running.
    if (mInitialized) Shutdown();
    delete this;
}

bool cKRDBSegmentDirectoryFiles::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRPersistDBSegment::kIID) return KRAnswerInterface<cIKRPersistDBSegment>(this, out);
    return cKRDBSegment::QueryInterface(iid, out);
}

void cKRDBSegmentDirectoryFiles::ReportFormat(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters and the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Report(text);
}

// ---- life cycle ----

bool cKRDBSegmentDirectoryFiles::Init() {
    cKRAutoLock hold(SegmentLock());
    mInitialized = true;
    return true;
}

bool cKRDBSegmentDirectoryFiles::Shutdown() {
    cKRAutoLock hold(SegmentLock());
    if (mInitialized) {
        // Cleared first, so that once the segment is closed below, Open refuses and EnsureOpen
        // cannot bring it back in the middle of the shutdown.
        mInitialized = false;
        StopRefreshTimer();
        if (IsOpen()) Close();
        mNextInstance = 1;
        mDirectory.Clear();
        mGroupId = 0;
        mSegmentId = 0;
        mHexPrefixNames = true;
        mHexSuffixNames = false;
        mTypeMap->Clear();
        mEntries.clear();
        SetNameMapper(nullptr);
    }
    // Runs even when Init was never called, so the key converter and the cache segment are dropped
    // in either case.
    return cKRDBSegment::Shutdown();
}

bool cKRDBSegmentDirectoryFiles::Open(bool read, bool write) {
    cKRAutoLock hold(SegmentLock());
    // An open segment keeps its modes whatever is asked for: Open(true, true) on one that is open
    // for reading returns true and leaves it read-only. Close it first to change modes.
    if (IsOpen()) return true;
    if (!mInitialized || mDirectory.IsEmpty() || (!read && !write)) {
        Report("cKRDBSegmentDirectoryFiles::Open: Unable to open for one of various reasons.\n");
        return false;
    }
    if (write && mRequireWriteDirectory && !KRDirectoryExists(mDirectory)) {
        Report("cKRDBSegmentDirectoryFiles::Open: Directory open for write access doesn't exist.\n");
        return false;
    }
    // Set before the key list is built, so a mapper that calls back into the segment finds it open
    // and EnsureOpen does not start a second Open. The failure path below sets it back to 0.
    mOpenState = (read ? kOpenRead : 0) | (write ? kOpenWrite : 0);
    // The order matters: the configuration supplies the extensions by which BuildKeyList
    // recognises files.
    if (!ApplyConfiguration() || !BuildKeyList()) {
        mOpenState = 0;
        mEntries.clear();
        return false;
    }
    if (mAutoRefresh) StartRefreshTimer(false);
    return true;
}

bool cKRDBSegmentDirectoryFiles::Close() {
    cKRAutoLock hold(SegmentLock());
    // Open records are committed, not aborted, so closing the segment stores writes that their
    // users have not finished.
    DropAllRecords();
    mOpenState = 0;
    // Extensions added through AddTypeExtension go too. The next Open reloads just the configured
    // ones, so callers have to add theirs again before it.
    mTypeMap->Clear();
    mEntries.clear();
    return true;
}

bool cKRDBSegmentDirectoryFiles::SetOpenOptions(uint8_t autoRead, uint8_t autoWrite) {
    cKRAutoLock hold(SegmentLock());
    // These two modes are used by EnsureOpen when an operation finds the segment closed. With both
    // off, nothing is opened on demand.
    mAutoOpenRead = autoRead != 0;
    mAutoOpenWrite = autoWrite != 0;
    return true;
}

bool cKRDBSegmentDirectoryFiles::IsOpen() {
    cKRAutoLock hold(SegmentLock());
    return (mOpenState & (kOpenRead | kOpenWrite)) != 0;
}

bool cKRDBSegmentDirectoryFiles::IsOpenForWrite() {
    cKRAutoLock hold(SegmentLock());
    return (mOpenState & kOpenWrite) != 0;
}

bool cKRDBSegmentDirectoryFiles::GetPath(cKRString& path) {
    cKRAutoLock hold(SegmentLock());
    path = mDirectory;
    return true;
}

bool cKRDBSegmentDirectoryFiles::SetPath(const cKRString& path) {
    cKRAutoLock hold(SegmentLock());
    // The entries hold bare file names that are joined to mDirectory at each use, so changing the
    // directory under them would point them at other files.
    if (IsOpen()) return false;
    mDirectory = path;
    // Paths are built by plain appending, so the directory must end in a separator: "data" becomes
    // "data\", while "data/" stays as it is.
    if (!mDirectory.IsEmpty() && !mDirectory.EndsWith("\\") && !mDirectory.EndsWith("/")) mDirectory += "\\";
    return true;
}

uint32_t cKRDBSegmentDirectoryFiles::GetSegmentID() {
    cKRAutoLock hold(SegmentLock());
    return mSegmentId;
}

bool cKRDBSegmentDirectoryFiles::SetSegmentID(const uint32_t& id) {
    cKRAutoLock hold(SegmentLock());
    mSegmentId = id;
    // The first non-zero ID doubles as the group if none was set. With group 0, ID 5 makes the
    // group 5, and a later ID 7 leaves it at 5.
    if (mGroupId == 0) mGroupId = id;
    return true;
}

void cKRDBSegmentDirectoryFiles::EnsureOpen() {
    if (IsOpen() || (!mAutoOpenRead && !mAutoOpenWrite)) return;
    // If opening for both modes fails, reading alone is tried, so the records of a directory that
    // cannot be opened for writing may still be read. The result is not reported, so callers check
    // mInitialized or find no entry.
    if (!Open(mAutoOpenRead, mAutoOpenWrite) && mAutoOpenRead && mAutoOpenWrite) Open(true, false);
}

// ---- configuration ----

void cKRDBSegmentDirectoryFiles::SetGroup(uint32_t group) {
    cKRAutoLock hold(SegmentLock());
    mGroupId = group;
}

uint32_t cKRDBSegmentDirectoryFiles::GetGroup() {
    cKRAutoLock hold(SegmentLock());
    return mGroupId;
}

cIKRResTypeExtensionMap* cKRDBSegmentDirectoryFiles::GetTypeExtensionMap() { return mTypeMap; }

bool cKRDBSegmentDirectoryFiles::CloneTypeExtensionMap(cIKRResTypeExtensionMap** out) {
    if (!out) return false;
    cKRAutoLock hold(SegmentLock());
    auto* copy = new cKRResTypeExtensionMap;
    // The copy leaves with one reference, which the caller releases. Later changes to the
    // segment's own map do not reach it.
    copy->AddRef();
    copy->CopyFrom(mTypeMap);
    *out = copy;
    return true;
}

bool cKRDBSegmentDirectoryFiles::AddTypeExtension(uint32_t type, const cIKRString& extension) {
    cKRAutoLock hold(SegmentLock());
    return mTypeMap->Add(type, extension);
}

void cKRDBSegmentDirectoryFiles::SetNameParsing(bool hexPrefixNames, bool hexSuffixNames) {
    cKRAutoLock hold(SegmentLock());
    // The rules apply to names parsed from now on. Entries already in the map keep the keys they
    // were given, so set these before Open.
    mHexPrefixNames = hexPrefixNames;
    mHexSuffixNames = hexSuffixNames;
}

void cKRDBSegmentDirectoryFiles::SetFileNameAsInstanceId(bool on) {
    cKRAutoLock hold(SegmentLock());
    mFileNameAsInstanceId = on;
}

void cKRDBSegmentDirectoryFiles::SetNameMapper(cIKRDBFileNameMapper* mapper) {
    cKRAutoLock hold(SegmentLock());
    if (mapper == mMapper) return;
    // Referenced before the old mapper is released, in case the old one holds the last other
    // reference to the new one.
    if (mapper) mapper->AddRef();
    if (mMapper) mMapper->Release();
    mMapper = mapper;
}

cIKRDBFileNameMapper* cKRDBSegmentDirectoryFiles::GetNameMapper() {
    cKRAutoLock hold(SegmentLock());
    // No reference is added: the pointer is good only while this mapper stays set, and Shutdown
    // removes it.
    return mMapper;
}

void cKRDBSegmentDirectoryFiles::SetMatchAnyHighInstance(bool on) {
    cKRAutoLock hold(SegmentLock());
    mMatchAnyHighInstance = on;
}

void cKRDBSegmentDirectoryFiles::SetHighInstanceFallsBackToZero(bool on) {
    cKRAutoLock hold(SegmentLock());
    mHighInstanceFallsBackToZero = on;
}

bool cKRDBSegmentDirectoryFiles::ApplyConfiguration() {
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRAutoRef<cIKRNameMap> names;
    // A missing framework or name map service is not an error. The segment then works with the
    // extensions added by AddTypeExtension.
    if (!framework ||
        !framework->GetSystemService(cKRNameMapService::kServiceID, cIKRNameMap::kIID, names.ReceiveVoid()) || !names)
        return true;
    // The lambda captures nothing, so the segment travels through the user pointer.
    return names->EnumConnections(kConfigClassName, [](cIKRString* first, const char* second, void* user) {
        auto* self = static_cast<cKRDBSegmentDirectoryFiles*>(user);
        // The first text of a connection is a group in hexadecimal. Connections for other groups
        // are skipped, so the group must be set before Open.
        if (!first || KRHexToUint32(first->CStr()) != self->mGroupId) return;
        bool asInstance = false;
        KRParseTypeExtensionList(second ? second : "", *self->mTypeMap, asInstance);
        // Configuration can switch this option on but never off, so a setting made through
        // SetFileNameAsInstanceId survives.
        if (asInstance) self->mFileNameAsInstanceId = true;
    }, this);
}

// ---- names and keys ----

void cKRDBSegmentDirectoryFiles::SplitFileName(const cIKRString& fileName, cKRString& stem, cKRString& extension) {
    const std::string_view name(fileName.Data(), fileName.Length());
    // The last dot splits the name: "a.b.txt" gives stem "a.b" and extension "txt". Without a dot
    // the whole name is the stem and the extension is empty.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        stem = cKRString(name);
        extension.Clear();
        return;
    }
    stem = cKRString(name.substr(0, dot));
    extension = cKRString(name.substr(dot + 1));
}

bool cKRDBSegmentDirectoryFiles::GetKeyFromFileName(const cIKRString& name, const cIKRString& extension,
                                                    cKRResKey& key) {
    cKRAutoLock hold(SegmentLock());
    // A mapper replaces the naming rules and the extension map altogether. It works on whole file
    // names, so the split parts are joined again for it.
    if (mMapper) {
        cKRString fileName(name);
        if (extension.Length()) {
            fileName += ".";
            fileName += extension;
        }
        cKRResKey stored;
        if (!mMapper->KeyFromFileName(fileName, stored, this)) return false;
        // File names carry the stored form of a key. The converter turns it into the form callers
        // use, and GetFileNameFromKey goes the opposite way.
        key = KRFromStoredKey(KeyConverter(), stored);
        return true;
    }
    sKRDirectoryNameRules rules;
    rules.group = mGroupId;
    rules.hexPrefixNames = mHexPrefixNames;
    rules.hexSuffixNames = mHexSuffixNames;
    rules.fileNameAsInstanceId = mFileNameAsInstanceId;
    uint32_t group = 0, instance = 0;
    if (!KRKeyPartsFromFileStem(std::string_view(name.Data(), name.Length()), rules, group, instance)) return false;
    uint32_t type = 0;
    // An extension the map does not know means that the file is no resource, and the directory
    // scan passes over it.
    if (!mTypeMap->TypeOfExtension(extension, type)) return false;
    key = KRFromStoredKey(KeyConverter(), cKRResKey(type, group, instance, 0));
    return true;
}

bool cKRDBSegmentDirectoryFiles::KeyOfFileName(const cIKRString& fileName, cKRResKey& key) {
    cKRString stem, extension;
    SplitFileName(fileName, stem, extension);
    return GetKeyFromFileName(stem, extension, key);
}

bool cKRDBSegmentDirectoryFiles::IsResourceFile(const cIKRString& path) {
    cKRAutoLock hold(SegmentLock());
    // A mapper judges the whole path. Without one, a file counts as a resource exactly when a key
    // can be made from its name.
    if (mMapper) return mMapper->AcceptsPath(path, this);
    cKRString fileName;
    KRGetFileName(path, fileName, true);
    cKRResKey key;
    return KeyOfFileName(fileName, key);
}

bool cKRDBSegmentDirectoryFiles::GetFileNameFromKey(const cKRResKey& key, cIKRString& name, cIKRString& extension) {
    cKRAutoLock hold(SegmentLock());
    // Everything below needs the stored key: both the extension lookup and the file stem are in
    // terms of what is on disk.
    const cKRResKey stored = KRToStoredKey(KeyConverter(), key);
    if (mMapper) return mMapper->FileNameFromKey(stored, name, extension, this);
    if (!mTypeMap->ExtensionOfType(stored.mType, extension)) {
        Report("cKRDBSegmentDirectoryFiles::GetFileNameFromKey: Unrecognized resource type.\n");
        return false;
    }
    name.AssignCString(KRFileStemOfKey(stored, mGroupId).c_str());
    return true;
}

bool cKRDBSegmentDirectoryFiles::GetFileNameForNewKey(const cKRResKey& key, cIKRString& name, cIKRString& extension) {
    return GetFileNameFromKey(key, name, extension);
}

// ---- key entries ----

cKRDBSegmentDirectoryFiles::sEntry* cKRDBSegmentDirectoryFiles::FindEntry(const cKRResKey& key) {
    auto exact = [this](const cKRResKey& k) -> sEntry* {
        auto found = mEntries.find(k);
        return found == mEntries.end() ? nullptr : &found->second;
    };
    // An exact match always wins, and the two looser modes come into play only after it fails. The
    // returned pointer refers into mEntries and must not be used once that entry is erased.
    if (sEntry* entry = exact(key)) return entry;
    // With this mode on, a key with high instance 7 that has no entry is looked up again with high
    // instance 0, and that answer is final.
    if (mHighInstanceFallsBackToZero && key.mHighInstance != 0)
        return exact(cKRResKey(key.mType, key.mGroup, key.mInstance, 0));
    // The opposite looseness: just a key with high instance 0 may match an entry with some other
    // high instance.
    if (!mMatchAnyHighInstance || key.mHighInstance != 0) return nullptr;
    // Both hits and misses are remembered, which spares a walk through all entries on the next
    // lookup. Code that adds or removes an entry therefore calls ForgetHighInstance; otherwise a
    // remembered miss could hide a new file.
    auto cached = mHighInstances.find(key.mInstance);
    if (cached != mHighInstances.end()) {
        if (!cached->second.found) return nullptr;
        return exact(cKRResKey(key.mType, key.mGroup, key.mInstance, cached->second.highInstance));
    }
    for (auto& [entryKey, entry] : mEntries) {
        if (entryKey.mType == key.mType && entryKey.mGroup == key.mGroup && entryKey.mInstance == key.mInstance) {
            mHighInstances[key.mInstance] = {true, entryKey.mHighInstance};
            return &entry;
        }
    }
    mHighInstances[key.mInstance] = {false, 0};
    return nullptr;
}

bool cKRDBSegmentDirectoryFiles::GetStoredFileName(const cKRResKey& key, cIKRString& out) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    sEntry* entry = FindEntry(key);
    if (!entry) return false;
    out.Copy(entry->fileName);
    return true;
}

bool cKRDBSegmentDirectoryFiles::GetFullPath(const cKRResKey& key, cIKRString& out) {
    cKRAutoLock hold(SegmentLock());
    cKRString name;
    if (!GetStoredFileName(key, name)) return false;
    cKRString path(mDirectory);
    path += name;
    out.Copy(path);
    return true;
}

bool cKRDBSegmentDirectoryFiles::MakeUniqueKey(uint32_t type, cKRResKey& key) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    if (!mInitialized) return false;
    key.mType = type;
    key.mGroup = mGroupId;
    // mNextInstance only moves forward, so a key handed out is not offered again before Shutdown
    // resets the counter, even if no record was created for it. The largest value is never handed
    // out: reaching it ends the search with false. The caller's high instance is left alone and
    // takes part in the lookup.
    while (mNextInstance != std::numeric_limits<uint32_t>::max()) {
        key.mInstance = mNextInstance++;
        if (mEntries.find(key) == mEntries.end()) return true;
    }
    return false;
}

uint32_t cKRDBSegmentDirectoryFiles::GetFileNames(cKRString* names, uint32_t capacity) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    // A null array asks for the number of names, so a caller can size its array first.
    if (!names) return uint32_t(mEntries.size());
    uint32_t written = 0;
    for (const auto& [key, entry] : mEntries) {
        if (written == capacity) break;
        names[written++] = entry.fileName;
    }
    return written;
}

bool cKRDBSegmentDirectoryFiles::ListFiles(std::vector<cKRString>& names) {
    names.clear();
    // False means that the directory is missing, while an empty one gives true and no names.
    // Refresh depends on the difference: it removes entries for an empty directory but leaves them
    // all when the directory is gone.
    if (!KRDirectoryExists(mDirectory)) return false;
    cKRDirectoryList list(mDirectory);
    list.GetFiles(names);  // false only when the directory has no files
    std::sort(names.begin(), names.end(), StableNameLess);
    return true;
}

bool cKRDBSegmentDirectoryFiles::BuildKeyList() {
    cKRAutoLock hold(SegmentLock());
    if (!KRDirectoryExists(mDirectory)) {
        ReportFormat("cKRDBSegmentDirectoryFiles::BuildKeyList: Directory doesn't exist: \"%s\"\n", mDirectory.CStr());
        return false;
    }
    // Read before the files are listed. If the directory changes during the scan, the list is
    // cached under the older stamp, and a later Open that sees a newer stamp scans again.
    const uint32_t stamp = KRGetDirectoryChangeStamp(mDirectory);
    // Stamp 0 gives nothing to compare a cached list with, so the cache is neither read nor
    // written.
    const bool cached = CacheSegment() && stamp != 0;
    if (cached && ReadKeyListCache(stamp)) return true;
    std::vector<cKRString> files;
    ListFiles(files);
    for (const cKRString& file : files) {
        cKRResKey key;
        if (!KeyOfFileName(file, key)) continue;
        // The first name in sorted order keeps the key. Later files with the same key are reported
        // and left out of the map.
        auto found = mEntries.find(key);
        if (found != mEntries.end()) {
            ReportFormat(
                "cKRDBSegmentDirectoryFiles::BuildKeyList: Duplicate resource key encountered: \"%s%s\" conflicts with "
                "existing \"%s\"\n",
                mDirectory.CStr(), file.CStr(), found->second.fileName.CStr());
            continue;
        }
        sEntry& entry = mEntries[key];
        entry.key = key;
        entry.fileName = file;
    }
    if (cached) WriteKeyListCache(stamp);
    return true;
}

bool cKRDBSegmentDirectoryFiles::UpdateFileEntry(const cIKRString& fileName, bool add) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    if (add) {
        cKRResKey key;
        // A name that gives no key, or whose key is already taken, is refused, so an existing
        // entry is never overwritten here.
        if (!KeyOfFileName(fileName, key) || mEntries.count(key)) return false;
        sEntry& entry = mEntries[key];
        entry.key = key;
        entry.fileName = fileName;
        // A lookup may have remembered that this instance has no match, which is no longer true.
        ForgetHighInstance(key.mInstance);
        return true;
    }
    const cKRString wanted = Lowered(fileName);
    for (auto it = mEntries.begin(); it != mEntries.end(); ++it) {
        // An entry with open records is kept even if its file has vanished, since the entry is
        // what lets those records be found and finished.
        if (!it->second.open.empty() || !Lowered(it->second.fileName).IsEqual(wanted)) continue;
        // Done before the erase, which makes the iterator and its key unusable.
        ForgetHighInstance(it->first.mInstance);
        mEntries.erase(it);
        return true;
    }
    return false;
}

bool cKRDBSegmentDirectoryFiles::Refresh() {
    cKRAutoLock hold(SegmentLock());
    if (!mInitialized) return false;
    bool changed = false;
    std::vector<cKRString> files;
    if (ListFiles(files)) {
        // Files and entries whose names match without case cancel out; the rest of the
        // entries go and the rest of the files come. Files keep their own spelling.
        std::multimap<std::string, cKRString> kept;
        for (const cKRString& file : files) {
            cKRString path(mDirectory);
            path += file;
            // Two files may share a lowered name on a case-sensitive file system, hence the
            // multimap: each file cancels out one entry only.
            if (IsResourceFile(path)) kept.emplace(Lowered(file).ToStdString(), file);
        }
        // The names are collected first because UpdateFileEntry erases from mEntries, which must
        // not happen while this loop walks it.
        std::vector<cKRString> gone;
        for (const auto& [key, entry] : mEntries) {
            auto match = kept.find(Lowered(entry.fileName).ToStdString());
            if (match != kept.end()) kept.erase(match);
            else gone.push_back(entry.fileName);
        }
        // Removals come before additions: a file that replaces another under the same key would be
        // refused while the old entry still held that key.
        for (const cKRString& name : gone) changed |= UpdateFileEntry(name, false);
        for (const auto& [lowered, file] : kept) changed |= UpdateFileEntry(file, true);
    }
    // The timer fires once per start, so each Refresh has to arm the next round. One called by
    // hand also starts a full new wait.
    if (mAutoRefresh) StartRefreshTimer(true);
    return changed;
}

// ---- key-list cache ----

cKRResKey cKRDBSegmentDirectoryFiles::CacheKey() const {
    // Lowered so that the same directory spelled in another case finds the same cache record.
    const cKRString lowered = Lowered(mDirectory);
    return cKRResKey(kCacheRecordType, 0, KRHashString32(lowered.CStr(), false), 0);
}

bool cKRDBSegmentDirectoryFiles::ReadKeyListCache(uint32_t stamp) {
    cKRAutoRef<cIKRDBRecord> record;
    if (!CacheSegment()->OpenRecord(CacheKey(), record.Receive(), kKRDBAccessRead) || !record) return false;
    // Closes the record on each way out and passes the result through.
    auto finish = [&](bool whole) {
        record->Close();
        return whole;
    };
    uint8_t header[kCacheHeaderSize];
    // Another stamp means that the directory has changed since the list was written, so the caller
    // scans it instead.
    if (!record->Read(header, sizeof header) || KRReadLE32(header) != stamp) return finish(false);
    // Held in 64 bits so that the multiplication by the entry size below cannot wrap around.
    const uint64_t count = KRReadLE32(header + 4);
    // The bytes after the header, held at 0 for a record shorter than the header.
    const uint64_t left = record->GetSize() - uint64_t(std::min<uint32_t>(record->GetSize(), kCacheHeaderSize));
    // Each entry takes at least 16 bytes, so a count of 3 needs 48 bytes after the header. An
    // impossible count is turned away before the loop starts.
    if (count * kCacheEntryHeaderSize > left) return finish(false);
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t fields[kCacheEntryHeaderSize];
        if (!record->Read(fields, sizeof fields)) return finish(false);
        const uint32_t length = KRReadLE32(fields + 12);
        // Checked before the string is allocated, because the length comes straight from the
        // record.
        if (length > kMaxCachedNameLength) return finish(false);
        std::string name(length, '\0');
        if (length && !record->Read(name.data(), length)) return finish(false);
        // The name becomes part of paths that are rewritten and deleted.
        if (!KRIsPlainFileName(name)) return finish(false);
        const cKRResKey key(KRReadLE32(fields), KRReadLE32(fields + 4), KRReadLE32(fields + 8), 0);
        sEntry& entry = mEntries[key];
        entry.key = key;
        entry.fileName = cKRString(name);
    }
    return finish(true);
}

void cKRDBSegmentDirectoryFiles::WriteKeyListCache(uint32_t stamp) {
    // The layout is the one ReadKeyListCache expects: the header, then for each entry four 32-bit
    // fields and the name without a terminator. One entry named "a.txt" makes 8 + 16 + 5 = 29
    // bytes.
    std::vector<uint8_t> bytes(kCacheHeaderSize);
    KRWriteLE32(bytes.data(), stamp);
    KRWriteLE32(bytes.data() + 4, uint32_t(mEntries.size()));
    for (const auto& [key, entry] : mEntries) {
        // An offset and not a pointer, since resize may move the buffer.
        const size_t at = bytes.size();
        bytes.resize(at + kCacheEntryHeaderSize + entry.fileName.Length());
        KRWriteLE32(bytes.data() + at, key.mType);
        KRWriteLE32(bytes.data() + at + 4, key.mGroup);
        KRWriteLE32(bytes.data() + at + 8, key.mInstance);
        KRWriteLE32(bytes.data() + at + 12, entry.fileName.Length());
        std::copy(entry.fileName.Data(), entry.fileName.Data() + entry.fileName.Length(),
                  bytes.begin() + std::ptrdiff_t(at + kCacheEntryHeaderSize));
    }
    cIKRDBSegment* cache = CacheSegment();
    cKRAutoRef<cIKRDBRecord> record;
    // An existing cache record is rewritten, and one is created only if that fails. When neither
    // works, the segment simply goes on without a cached list.
    if (!cache->OpenRecord(CacheKey(), record.Receive(), kKRDBAccessWrite) &&
        !cache->CreateRecord(CacheKey(), record.Receive()))
        return;
    if (!record) return;
    // Cutting the record to 0 first keeps the tail of a longer old list from staying behind the
    // new one. If either step fails, the record is aborted so that a partial list is not stored.
    if (record->SetSize(0) && record->Write(bytes.data(), uint32_t(bytes.size()))) record->Close();
    else record->Abort();
}

// ---- records ----

bool cKRDBSegmentDirectoryFiles::OpenRecordForWrite(const cKRResKey& key, cIKRDBRecord** record) {
    return OpenRecordInternal(key, record, kKRDBFileAccessRewrite);
}

bool cKRDBSegmentDirectoryFiles::OpenRecordInternal(const cKRResKey& key, cIKRDBRecord** out, uint32_t access) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    if (!mInitialized || access == kKRDBFileAccessNone || !out) {
        Report("cKRDBSegmentDirectoryFiles::OpenRecordInternal: Segment not intialized or the record access type is "
               "0.\n");
        return false;
    }
    sEntry* entry = FindEntry(key);
    // Only reading is refused here. Creating needs no entry, and rewriting without one ends at the
    // check for an empty file name.
    if (!entry && access == kKRDBFileAccessRead) {
        Report("cKRDBSegmentDirectoryFiles::OpenRecordInternal: Trying to open a record for read access when it "
               "doesn't exist.\n");
        return false;
    }
    // A record has either several readers or a single writer: writing needs an empty list, and
    // reading joins only other readers.
    if (entry && !entry->open.empty()) {
        if (access != kKRDBFileAccessRead) {
            Report("cKRDBSegmentDirectoryFiles::OpenRecordInternal: Trying to open a record for write access when it "
                   "is already open.\n");
            return false;
        }
        // Looking at the last one is enough, because a writer is never in the list together with
        // others.
        if (entry->open.back()->GetAccessType() != kKRDBFileAccessRead) {
            Report("cKRDBSegmentDirectoryFiles::OpenRecordInternal: Trying to open a record for read access when it "
                   "is already open for write access.\n");
            return false;
        }
    }
    cKRString fileName;
    if (access == kKRDBFileAccessCreate) {
        cKRString name, extension;
        if (!GetFileNameForNewKey(key, name, extension)) return false;
        fileName = name;
        fileName += ".";
        fileName += extension;
        // A mapper's name comes from resource data: it must stay inside the directory.
        if (!KRIsPlainFileName(fileName.View())) {
            ReportFormat("cKRDBSegmentDirectoryFiles::OpenRecordInternal: Refusing the file name \"%s\": it is not a "
                         "plain name inside the directory.\n",
                         fileName.CStr());
            return false;
        }
    } else if (entry) {
        fileName = entry->fileName;
    }
    // Rewriting needs a file to rewrite.
    if (fileName.IsEmpty()) return false;
    cKRString path(mDirectory);
    path += fileName;
    auto* record = new cKRDBSegmentDirectoryFilesRecord(static_cast<cIKRDBSegment*>(this));
    // This reference belongs to the entry's open list and is released when the record is finished.
    // The caller's own comes from QueryInterface below.
    record->AddRef();
    if (!record->OpenFile(key, path, access)) {
        record->Release();
        return false;
    }
    // The entry is added only after the file has opened, so a failed create leaves no key without
    // a file.
    if (!entry) {
        entry = &mEntries[key];
        entry->key = key;
        entry->fileName = fileName;
    } else if (access == kKRDBFileAccessCreate) {
        // Creating over a known key may produce another file name, and the entry has to follow it.
        entry->fileName = fileName;
    }
    entry->open.push_back(record);
    if (!record->QueryInterface(cIKRDBRecord::kIID, reinterpret_cast<void**>(out))) {
        entry->open.pop_back();
        record->AbortFile();
        record->Release();
        return false;
    }
    return true;
}

bool cKRDBSegmentDirectoryFiles::FinishRecord(cIKRDBRecord* record, bool commit) {
    if (!record) return false;
    sEntry* entry = FindEntry(*record->GetKey());
    if (!entry) return false;
    // The record must be in this entry's open list, so one that was already finished is answered
    // with false. Pointers are compared as cIKRDBRecord because that is the form callers hold, and
    // its address may differ from the object's.
    auto it = std::find_if(entry->open.begin(), entry->open.end(), [record](cKRDBSegmentDirectoryFilesRecord* open) {
        return static_cast<cIKRDBRecord*>(open) == record;
    });
    if (it == entry->open.end()) return false;
    cKRDBSegmentDirectoryFilesRecord* found = *it;
    // Taken off the list before the file is finished, so that closing the same record again finds
    // nothing.
    entry->open.erase(it);
    // Read while the record surely exists, as the Release below may destroy it.
    const bool created = found->GetAccessType() == kKRDBFileAccessCreate;
    const bool ok = commit ? found->CommitFile() : (found->AbortFile(), true);
    found->Release();
    // A created file that never reached its place leaves no entry behind.
    if (created && (!commit || !ok) && entry->open.empty()) {
        ForgetHighInstance(entry->key.mInstance);
        mEntries.erase(entry->key);
    }
    return ok;
}

void cKRDBSegmentDirectoryFiles::DropAllRecords() {
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        bool created = false;
        bool ok = true;
        for (cKRDBSegmentDirectoryFilesRecord* record : it->second.open) {
            created |= record->GetAccessType() == kKRDBFileAccessCreate;
            // The compound assignment does not short-circuit, so each record is committed and
            // released even after an earlier one has failed.
            ok &= record->CommitFile();
            record->Release();
        }
        it->second.open.clear();
        // As in FinishRecord, an entry whose created file failed to commit is removed. Stepping on
        // with the iterator that erase returns keeps the loop valid.
        it = (created && !ok) ? mEntries.erase(it) : std::next(it);
    }
}

bool cKRDBSegmentDirectoryFiles::DoOpenRecord(const cKRResKey& key, cIKRDBRecord** record, uint32_t access) {
    // The write bit is tested first, so read and write together (3) opens for rewriting. An access
    // of 0 opens nothing.
    if (access & kKRDBAccessWrite) return OpenRecordInternal(key, record, kKRDBFileAccessRewrite);
    if (access & kKRDBAccessRead) return OpenRecordInternal(key, record, kKRDBFileAccessRead);
    return false;
}

bool cKRDBSegmentDirectoryFiles::DoCreateRecord(const cKRResKey& key, cIKRDBRecord** record) {
    if (!OpenRecordInternal(key, record, kKRDBFileAccessCreate)) return false;
    // Lookups that remembered a miss for this instance must now be able to find the new record.
    ForgetHighInstance(key.mInstance);
    return true;
}

bool cKRDBSegmentDirectoryFiles::DoCloseRecord(cIKRDBRecord* record) { return FinishRecord(record, true); }

bool cKRDBSegmentDirectoryFiles::DoAbortRecord(cIKRDBRecord* record) { return FinishRecord(record, false); }

bool cKRDBSegmentDirectoryFiles::DoHasRecord(const cKRResKey& key) {
    EnsureOpen();
    return FindEntry(key) != nullptr;
}

int32_t cKRDBSegmentDirectoryFiles::DoGetRecordSize(const cKRResKey& key) {
    EnsureOpen();
    if (!mInitialized) return -1;
    sEntry* entry = FindEntry(key);
    if (!entry) {
        Report("cKRDBSegmentDirectoryFiles::DoGetRecordSize: Record is unknown.\n");
        return -1;
    }
    int64_t size = -1;
    // While a record is being written, its size comes from the writer and not from the file under
    // the stored name. There is at most one writer.
    for (cKRDBSegmentDirectoryFilesRecord* record : entry->open)
        if (IsWriterRecord(record)) size = record->GetFileSize();
    if (size < 0) {
        cKRString path(mDirectory);
        path += entry->fileName;
        size = KRGetFileSize(path);
    }
    // The result is 32 bits wide, so a 3 GB file is reported as 2147483647 bytes and not as a
    // negative number.
    return size > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(size);
}

int32_t cKRDBSegmentDirectoryFiles::DoReadRecord(const cKRResKey& key, void* buffer, uint32_t& size) {
    EnsureOpen();
    // Saved before size is cleared. Clearing it at once means that each failing return below
    // leaves size 0.
    const uint32_t capacity = size;
    size = 0;
    if (!mInitialized) return -1;
    sEntry* entry = FindEntry(key);
    if (!entry) {
        Report("cKRDBSegmentDirectoryFiles::DoReadRecord: Record is unknown.\n");
        return -1;
    }
    // A writer is always alone in the list, so a list of one is the only case to look at. Other
    // readers do not stand in the way.
    if (entry->open.size() == 1 && IsWriterRecord(entry->open.front())) {
        Report("cKRDBSegmentDirectoryFiles::DoReadRecord: Trying to read a record that is already open for "
               "writing.\n");
        return -1;
    }
    cKRString path(mDirectory);
    path += entry->fileName;
    if (!buffer) {
        const int64_t length = KRGetFileSize(path);
        return length > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int32_t(length);
    }
    cKRFile file(path);
    if (!file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) return -1;
    const int64_t length = file.Length();
    // Cut to the smaller of file and buffer: a 100-byte file and a 40-byte buffer give 40. A
    // negative length counts as 0.
    uint32_t count = uint32_t(std::min<int64_t>(std::max<int64_t>(length, 0), capacity));
    // The count is also the return value, which is signed, so it must not pass the largest
    // int32_t.
    count = std::min<uint32_t>(count, uint32_t(std::numeric_limits<int32_t>::max()));
    if (!file.ReadWithCount(buffer, count)) return -1;
    size = count;
    return int32_t(count);
}

bool cKRDBSegmentDirectoryFiles::DoDeleteRecord(const cKRResKey& key) {
    EnsureOpen();
    if (!mInitialized) return false;
    sEntry* entry = FindEntry(key);
    if (!entry) {
        Report("cKRDBSegmentDirectoryFiles::DoDeleteRecord: Attempting to delete an unknown record.\n");
        return false;
    }
    if (!entry->open.empty()) {
        Report("cKRDBSegmentDirectoryFiles::DoDeleteRecord: Attempting to delete a record that is already open.\n");
        return false;
    }
    cKRString path(mDirectory);
    path += entry->fileName;
    // Copied, as the path was above, because erasing the entry destroys the key and the name it
    // holds.
    const cKRResKey entryKey = entry->key;
    mEntries.erase(entryKey);
    KRDeleteFile(path);
    ForgetHighInstance(entryKey.mInstance);
    return true;
}

// Counting is listing without a list, so the two answers cannot drift apart.
uint32_t cKRDBSegmentDirectoryFiles::DoGetRecordCount(cIKRResKeyFilter* filter) { return DoGetRecordKeys(nullptr, filter); }

uint32_t cKRDBSegmentDirectoryFiles::DoGetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) {
    EnsureOpen();
    uint32_t count = 0;
    for (const auto& [key, entry] : mEntries) {
        if (!KRResKeyFilterAccepts(filter, key)) continue;
        ++count;
        if (list) list->push_back(key);
    }
    return count;
}

bool cKRDBSegmentDirectoryFiles::DoGetRecordStamp(const cKRResKey& key, uint32_t& stamp) {
    if (!mInitialized) return false;
    sEntry* entry = FindEntry(key);
    if (!entry) return false;
    // From here on the record is known and the answer is true. The stamp stays 0, meaning unknown,
    // while a writer is open or when the file's size or time cannot be read.
    stamp = 0;
    for (cKRDBSegmentDirectoryFilesRecord* record : entry->open)
        if (IsWriterRecord(record)) return true;
    cKRString path(mDirectory);
    path += entry->fileName;
    const int64_t size = KRGetFileSize(path);
    const int64_t time = KRGetFileTime(path, kKRFileTimeModification);
    // Mixes the low 32 bits of both values, so a change of either alone gives another stamp: size
    // 16 and time 4096 give 4112, size 17 gives 4113.
    if (size != -1 && time != 0) stamp = uint32_t(size) ^ uint32_t(time);
    return true;
}

// ---- refresh timer ----

bool cKRDBSegmentDirectoryFiles::GetAutoRefresh() {
    cKRAutoLock hold(SegmentLock());
    return mAutoRefresh;
}

bool cKRDBSegmentDirectoryFiles::SetAutoRefresh(bool on, uint32_t seconds) {
    cKRAutoLock hold(SegmentLock());
    mAutoRefresh = on;
    // Shorter intervals are raised to the minimum. A timer already running keeps its old wait, and
    // the new interval counts from the next start.
    mRefreshInterval = std::max(seconds, kMinimumRefreshSeconds);
    if (!on) StopRefreshTimer();
    else if (mInitialized) StartRefreshTimer(false);
    return true;
}

void cKRDBSegmentDirectoryFiles::StartRefreshTimer(bool restart) {
    // Without restart a running timer is left alone, so repeated calls cannot keep pushing the
    // refresh back.
    if (!restart && mTimer.IsRunning()) return;
    mTimer.Stop();
    // Spread over [N, 2N) seconds so that many segments do not rescan together.
    const uint64_t seconds = uint64_t(mRefreshInterval) + mRandom.NextBelow(mRefreshInterval);
    // An interval of 60 gives 60000 up to 119000 milliseconds. The timer takes 32 bits, so
    // anything above 4294967 seconds is cut to the largest value instead of wrapping to a short
    // wait.
    const uint64_t millis = std::min<uint64_t>(seconds * kMillisPerSecond, std::numeric_limits<uint32_t>::max());
    mTimer.StartOnce(uint32_t(millis), static_cast<cIKRDBSegment*>(this));
}

void cKRDBSegmentDirectoryFiles::StopRefreshTimer() { mTimer.Stop(); }

void cKRDBSegmentDirectoryFiles::OnRefreshTimer(uintptr_t segment) {
    // Refresh takes the segment's lock: the timer thread never changes entries that a
    // record operation is using.
    reinterpret_cast<cKRDBSegmentDirectoryFiles*>(segment)->Refresh();
}

// Discovery: the scan of the game's and the user's folders for packages.
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/threads/KRAutoLock.h"
#include "platform/AsciiCase.h"
#include "platform/FolderWalkGuard.h"
#include "resdb/packagesets/NQDirectoryIds.h"
#include "resdb/packagesets/NQDirectorySnapshot.h"
#include "resdb/packagesets/NQGameFolders.h"
#include "resdb/packagesets/NQPersistSystem.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRDBSegmentPackedFileInterface.h"

#include <algorithm>
#include <iterator>

namespace {

// Folder ids of the categories of OpenResources, in scan order.
constexpr uint32_t kTerrainFolder = 0xee5c0210;
constexpr uint32_t kEffectsFolder = 0xec9f78aa;
constexpr uint32_t kLightingFolder = 0x2e5c023e;

struct sCategory {
    uint32_t mask;
    std::vector<uint32_t> folders;
    uint32_t mode;
    bool recursive;
    // The category's primary folders are scanned first when its id is overridden.
    bool primaryFirst;
    // One path instead of a list.
    bool singlePath;
};

const std::vector<sCategory>& Categories() {
    static const std::vector<sCategory> categories = {
        {kNQCategoryObjects, {0x2bd0234d, 0x2bd051f9, 0x8c4f2dba, 0xcbe2f142, 0xac4f3639, 0x2c891701}, kNQOriginGame,
         true, true, false},
        {kNQCategoryMaterials, {0xcdd17ed5, kTerrainFolder, kEffectsFolder, kLightingFolder, kNQDir3D}, kNQOriginGame,
         false, true, false},
        {kNQCategoryUserData, {kNQDirUserData}, kNQOriginUserData, true, false, true},
        {kNQCategoryText, {0xcc9f6e91, 0x6cbe1ca3}, kNQOriginGame, true, true, false},
        {kNQCategorySound, {0xccbe1c05}, kNQOriginGame, true, true, false},
        {kNQCategoryDownloads, {kNQDirDownloadsAbsolute}, kNQOriginGame, true, false, true},
    };
    return categories;
}

constexpr int32_t kProblemMessageLevel = 8;
constexpr char kLogGroup[] = "Persist";

// Folders that are resource folders by name in a scan that does not descend.
constexpr std::string_view kResourceFolderNames[] = {"zolface", "lightrigs", "objects", "zums", "textures"};

// A listed path with '/' separators and no trailing one (the listing marks folders so),
// made in place: the path names the entry itself.
void ToEntryPath(cKRString& path) {
    char* text = path.Buffer();
    uint32_t length = path.Length();
    for (uint32_t i = 0; i < length; ++i)
        if (KRIsPathSeparator(text[i])) text[i] = '/';
    while (length > 0 && text[length - 1] == '/') --length;
    path.Resize(length);
}

}  // namespace

void cNQPersistSystem::AddFolderFilter(uint32_t mask, const char* name) {
    if (!name) return;
    cKRAutoLock hold(SegmentListLock());
    mFolderFilters[mask].push_back(platform::FoldedAscii(name));
}

// A package found by a scan came from someone else: when it is damaged it stays where it
// is, unread, instead of being moved aside and replaced by an empty package.
void cNQPersistSystem::KeepDamagedFile(cIKRDBSegment* segment) {
    cKRAutoRef<cIKRDBSegmentPackedFile> packed;
    if (segment->QueryInterface(cIKRDBSegmentPackedFile::kIID, packed.ReceiveVoid())) packed->SetResetDamagedFile(0);
}

void cNQPersistSystem::AddScannedEntry(uint32_t mode, const cKRString& path, const cKRString& name, int32_t kind,
                                       bool writable, tNQSegmentList* out) {
    const std::string macro = MacroPath(path);
    if (auto carried = mCarriedOver.find(macro); carried != mCarriedOver.end()) {
        cIKRDBSegment* segment = carried->second;
        if (!HoldsSegment(segment)) {
            HoldSegment(segment, path);
        }
        segment->SetOpenOptions(1, writable);
        InvalidateSegmentGroups(segment);
        IndexSegmentGroups(segment);
        return;
    }
    if (mCreatedThisScan.count(macro) != 0) return;
    cKRAutoRef<cIKRDBSegment> registered;
    if (!mScanning && FindSegmentByPath(path, registered.Receive())) {
        // Outside a scan a registered package is handed out, not opened twice.
        if (out) out->push_back(registered);
        return;
    }
    cKRAutoRef<cIKRDBSegment> segment = MakeSegment(path, name, mode, kind);
    if (!segment) return;
    KeepDamagedFile(segment);
    if (!AddScannedSegment(segment, writable)) return;
    mCreatedThisScan.emplace(macro, segment.Get());
    if (out) out->push_back(segment);
}

bool cNQPersistSystem::AddFolder(uint32_t mode, const cKRString& start, bool recursive,
                                 const std::vector<std::string>* filters, tNQSegmentList* out) {
    platform::FolderWalkGuard guard([](const std::string& path, const std::string& why) {
        cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogWarning, "package scan: %s: %s\n", path.c_str(), why.c_str());
    });
    // One folder, depth folders below the start. A missing folder lists as empty, as it
    // always has; a link back into the tree is not followed.
    auto walk = [&](auto& self, const cKRString& folder, uint32_t depth) -> void {
        const platform::FolderWalkStep step = guard.Enter(folder.View(), depth);
        if (step != platform::FolderWalkStep::Enter && step != platform::FolderWalkStep::Unreadable) return;
        cNQDirectorySnapshot snapshot(folder, this);
        for (bool more = snapshot.First(); more; more = snapshot.Next()) {
            cKRString path;
            snapshot.GetEntryPath(path);
            ToEntryPath(path);
            std::string_view name, extension;
            KRSplitPathNameViews(path.View(), &name, &extension);
            const uint8_t kind = snapshot.GetEntryKind();
            if (kind == kKRDirEntryDirectory) {
                const std::string lower = platform::FoldedAscii(name);
                int32_t segmentKind = 0;
                if (platform::EqualsNoCase(extension, ".files"))
                    segmentKind = kNQKindFilesFolder;
                else if (!recursive && extension.empty() &&
                         std::find(std::begin(kResourceFolderNames), std::end(kResourceFolderNames), lower) !=
                             std::end(kResourceFolderNames))
                    segmentKind = kNQKindResourceFolder;
                else if (lower == "thumbnails")
                    segmentKind = kNQKindResourceFolder;
                if (segmentKind != 0) {
                    ++mEntryCounts[size_t(segmentKind)];
                    const cKRString folderName(name);
                    path += "/";
                    AddScannedEntry(mode, path, folderName, segmentKind, true, out);
                    continue;
                }
                const bool filtered =
                    filters && std::find(filters->begin(), filters->end(), lower) != filters->end();
                if (recursive && !filtered) self(self, path, depth + 1);
                continue;
            }
            if (kind != kKRDirEntryFile || !platform::EqualsNoCase(extension, ".package")) continue;
            ++mEntryCounts[kNQKindPackage];
            // A package found by a scan is someone's content: it is only read (and an empty
            // file is never given a header) until the program saves into it.
            AddScannedEntry(mode, path, cKRString(name), kNQKindPackage, false, out);
        }
    };
    walk(walk, start, 0);
    return true;
}

void cNQPersistSystem::ScanCategory(uint32_t mask, uint32_t index) {
    const sCategory& category = Categories()[index];
    const auto filters = mFolderFilters.find(mask);
    const std::vector<std::string>* filterList = filters != mFolderFilters.end() ? &filters->second : nullptr;
    for (uint32_t id : category.folders) {
        if (category.singlePath) {
            cKRString path;
            if (NQFolderPath(id, path)) AddFolder(category.mode, path, category.recursive, filterList, nullptr);
            continue;
        }
        const bool primaryFirst =
            category.primaryFirst && id != kTerrainFolder && id != kEffectsFolder && id != kLightingFolder;
        tNQPathList lists[2];
        if (primaryFirst && NQFolderHasOverride(id)) NQFolderList(id, lists[0], true);
        NQFolderList(id, lists[1], false);
        // From the last path to the first: each registration goes to the front, so the
        // first path of a list answers first.
        for (const tNQPathList& list : lists)
            for (auto it = list.rbegin(); it != list.rend(); ++it)
                AddFolder(category.mode, *it, category.recursive, filterList, nullptr);
    }
}

bool cNQPersistSystem::OpenResources(uint32_t mask) {
    cKRAutoLock hold(SegmentListLock());
    mScanning = true;
    ForgetScanFolders();
    if (std::this_thread::get_id() == mMainThreadId) FlushCaches();
    for (cIKRDBSegment* segment : mSegments) {
        cKRString path;
        segment->GetPath(path);
        mCarriedOver.emplace(MacroPath(path), segment);
    }
    ClearHeldSegments();
    mGroupIndex.clear();
    mSegmentGroups.clear();
    mUnreadableSegments.clear();
    ReadGroupsCache();
    mEntryCounts = {};
    const auto& categories = Categories();
    for (uint32_t index = 0; index < categories.size(); ++index)
        if ((mask & categories[index].mask) != 0) ScanCategory(categories[index].mask, index);
    // Segments of the last scan that this one did not find stay registered.
    for (auto& carried : mCarriedOver) {
        cKRAutoRef<cIKRDBSegment>& segment = carried.second;
        if (HoldsSegment(segment)) continue;
        cKRString path;
        segment->GetPath(path);
        HoldSegment(segment, path);
        InvalidateSegmentGroups(segment);
        IndexSegmentGroups(segment);
    }
    mCarriedOver.clear();
    mCreatedThisScan.clear();
    WriteGroupsCache();
    mScanning = false;
    ForgetScanFolders();
    return true;
}

bool cNQPersistSystem::AddPackageFolder(const cKRString& folder, std::set<uint32_t>* groups) {
    if (!KRDirectoryExists(folder)) return false;
    if (std::this_thread::get_id() == mMainThreadId) FlushCaches();
    cKRAutoLock hold(SegmentListLock());
    tNQSegmentList found;
    AddFolder(kNQOriginGame, folder, true, nullptr, &found);
    if (!groups) return true;
    for (cIKRDBSegment* segment : found) {
        cKRResKeyList keys;
        segment->GetRecordKeys(&keys, nullptr);
        for (const cKRResKey& key : keys) groups->insert(key.mGroup);
    }
    return true;
}

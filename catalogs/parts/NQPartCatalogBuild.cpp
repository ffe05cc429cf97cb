#include "catalogs/parts/NQPartCatalog.h"

#include "catalogs/parts/NQPartItemFactory.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/text/KRCommandLine.h"
#include "platform/FileIO.h"
#include "resdb/managers/KRPersistDBSegment.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/packagesets/INQDirectoryManager.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "resdb/packagesets/NQDirectoryIds.h"
#include "resdb/persist/KRStringSetResource.h"
#include "resdb/segments/KRDBSegment.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr const char* kLogGroup = "PartCatalog";
constexpr int32_t kMessageLevel = 8;
constexpr uint32_t kDirectorySegmentCLSID = 0xa079ce1b;
constexpr const char* kSkinsPackageName = "Skins";
constexpr const char* kPackageExtension = ".package";
constexpr std::string_view kSkinsFolderSuffix = "Skins/";
// Key-mapper modes of the opened packages: the game's own, and downloaded content.
constexpr uint32_t kGameMode = 1;
constexpr uint32_t kDownloadMode = 2;

// The catalog folder's record files: extension and resource type.
constexpr std::pair<const char*, uint32_t> kFolderExtensions[] = {
    {"stone", 0x4c158081}, {"htone", 0x8c1580b5}, {"tover", 0x2c1fd8a1}, {"mover", 0x0c1fe246},
    {"skine", 0xebcf3e27}, {"facen", 0x6c93b566}, {"facer", 0x8c93bf6c}, {"facea", 0x8c93e35c},
    {"facem", 0x0c93e3de}, {"reskeys", 0xac506764}};

void LogSource(const char* what, const cKRString& path, const char* reason) {
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
        .Log(kLogGroup, kKRLogWarning, "%s \"%s\" not gathered: %s\n", what, path.CStr(), reason);
}

// The text with '/' separators and one at its end.
cKRString FolderForm(const cKRString& path) {
    cKRString folder(path);
    KRSetPathSeparators(folder, '/');
    return folder;
}

bool Orders(const cKRString& a, const cKRString& b) { return std::strcmp(a.CStr(), b.CStr()) < 0; }

// Whether the file name ends in ".package", letters of either case.
bool IsPackageName(const cKRString& name) {
    const size_t length = std::strlen(kPackageExtension);
    const std::string text = name.CStr();
    if (text.size() <= length) return false;
    return cKRString(text.substr(text.size() - length)).IsEqualCString(kPackageExtension, false);
}

// Whether an existing file, not a folder, lies at the path: one look at the file system.
bool IsExistingFile(const cKRString& path) {
    platform::FileInfo info;
    return platform::QueryFileInfo(path.View(), info) && !info.isDirectory;
}

// The resource manager's segment at the path, or null.
cIKRDBSegment* ManagerSegmentAt(const cKRString& path) {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return nullptr;
    for (uint32_t i = 0, count = manager->GetSegmentCount(); i < count; ++i) {
        cIKRDBSegment* segment = manager->GetSegmentByIndex(i);
        cKRString listed;
        if (segment && segment->GetPath(listed) && KRComparePathText(listed, path) == 0) return segment;
    }
    return nullptr;
}

}  // namespace

void cNQPartCatalog::BuildIndex() {
    if (mIndexBuilt) return;
    // Set first: the Reindex at the end must find the index built.
    mIndexBuilt = true;
    if (!mIds || !mIds(&mNextInstance)) mNextInstance = 0;
    mCategories.Build();
    mSegments.clear();
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    cKRString folder;
    // A catalog folder that cannot be used is logged; the other sources are still gathered.
    if (line && line->GetSwitchValue(kCatalogFolderSwitch, folder, true) && !folder.IsEmpty())
        AddCatalogFolder(folder);
    AddGameSkinPackages();
    AddDownloadSkinFolders();
    AddLooseSkinPackages();
    Reindex();
}

bool cNQPartCatalog::AddCatalogFolder(const cKRString& path) {
    cKRString folder(path);
    if (!folder.EndsWith("/") && !folder.EndsWith("\\")) folder += "/";
    if (!KRDirectoryExists(folder)) {
        LogSource("catalog folder", folder, "no such folder");
        return false;
    }
    cKRAutoRef<cIKRPersistDBSegment> files;
    if (!KRCreateInstance(kDirectorySegmentCLSID, files.Receive()) || !files) {
        LogSource("catalog folder", folder, "no folder segment class");
        return false;
    }
    files->SetNameParsing(true, true);
    files->SetFileNameAsInstanceId(true);
    files->SetHighInstanceFallsBackToZero(true);
    files->SetMatchAnyHighInstance(true);
    for (const auto& [extension, type] : kFolderExtensions) files->AddTypeExtension(type, cKRString(extension));
    files->Init();
    files->SetGroup(kDefaultGroup);
    files->SetPath(folder);
    cIKRDBSegment* segment = files->GetSegment();
    if (!segment || !segment->SetOpenOptions(1, 1)) {
        LogSource("catalog folder", folder, "the folder segment does not open");
        return false;
    }
    AddSegment(segment, false);
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (KRGetResourceManager(manager.Receive())) manager->AddSegment(segment);
    // Records written from now on are text property sets, which a person can edit.
    if (mFactory) mFactory->SetTextForm(true);
    return true;
}

bool cNQPartCatalog::AddPackage(const cKRString& folderPath, const cKRString& name, uint32_t mode) {
    const cKRString folder = FolderForm(folderPath);
    cKRString path(folder);
    path += name.CStr();
    path += kPackageExtension;
    // Only existing packages: gathering never makes files.
    if (!IsExistingFile(path)) return false;
    // A package the manager has open already is taken as it is, its mode unchanged.
    if (cIKRDBSegment* open = ManagerSegmentAt(path)) return AddSegment(open, false);
    cINQPersistSystem* game = nullptr;
    if (!NQGetPersistSystem(&game)) return false;
    cKRAutoRef<cINQPersistSystem> hold;
    hold.Adopt(game);
    cKRAutoRef<cIKRResKeyMapper> mapper;
    if (!game->OpenPackage(cIKRResKeyMapper::kIID, mapper.ReceiveVoid(), mode, folder, name, kNQKindPackage, true) ||
        !mapper || !mapper->GetSegment()) {
        LogSource("package", path, "the resource manager does not open it");
        return false;
    }
    cIKRDBSegment* segment = mapper->GetSegment();
    // The package is only read until an item is saved into it.
    if (segment->IsOpenForWrite()) segment->Close();
    segment->SetOpenOptions(1, 0);
    // The manager registers a package read only, and only an open for writing moves a damaged
    // file aside: one that does not read leaves the manager again, unread and where it lay.
    if (!segment->IsOpen() && !segment->Open(true, false)) {
        LogSource("package", path, "the file does not read as a package");
        cKRAutoRef<cIKRPersistResourceManager> manager;
        if (KRGetResourceManager(manager.Receive())) manager->RemoveSegment(segment);
        return false;
    }
    return AddSegment(segment, false);
}

void cNQPartCatalog::AddGameSkinPackages() {
    tNQPathList folders;
    NQGetDirectoryPathList(kSkinsDirectory, &folders, true, true, kNQAllProducts);
    int32_t current = int32_t(mSegments.size()) - 1;
    bool first = true;
    for (const cKRString& folder : folders) {
        const size_t before = mSegments.size();
        if (!AddPackage(folder, cKRString(kSkinsPackageName), kGameMode)) continue;
        if (first && mSegments.size() > before) {
            current = int32_t(mSegments.size()) - 1;
            first = false;
        }
    }
    // The first game skin package, else the catalog folder, receives new items.
    if (current >= 0) SelectSegment(current, true);
}

std::set<std::string> cNQPartCatalog::CollectSkinsFolders(const cKRString& directory) {
    std::set<std::string> folders;
    tKRNameList files;
    cKRDirectoryList list;
    list.CollectFiles(directory, files, true);
    for (const auto& file : files) {
        cKRString folder;
        KRGetDirectoryPart(cKRString(file), folder);
        folder = FolderForm(folder);
        if (folder.EndsWith(kSkinsFolderSuffix)) folders.insert(folder.CStr());
    }
    return folders;
}

void cNQPartCatalog::AddSegmentsIn(const cKRString& folder, const std::vector<cKRAutoRef<cIKRDBSegment>>& opened) {
    const cKRString wanted = FolderForm(folder);
    std::vector<std::pair<cKRString, cIKRDBSegment*>> lying;
    for (const auto& segment : opened) {
        cKRString path, location;
        if (!segment->GetPath(path) || !KRGetDirectoryPart(path, location)) continue;
        if (KRComparePathText(FolderForm(location), wanted) == 0) lying.emplace_back(path, segment.Get());
    }
    // By path, so that the same package wins on every machine.
    std::sort(lying.begin(), lying.end(), [](const auto& a, const auto& b) { return Orders(a.first, b.first); });
    for (const auto& [path, segment] : lying) AddSegment(segment, false);
}

void cNQPartCatalog::AddDownloadSkinFolders() {
    std::vector<cKRAutoRef<cIKRDBSegment>> opened;
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (KRGetResourceManager(manager.Receive()))
        for (uint32_t i = 0, count = manager->GetSegmentCount(); i < count; ++i)
            if (cIKRDBSegment* segment = manager->GetSegmentByIndex(i)) opened.emplace_back(segment);
    cKRString downloads;
    if (NQGetDirectoryPath(kNQDirDownloadsAbsolute, &downloads) && !downloads.IsEmpty() &&
        KRDirectoryExists(downloads)) {
        for (const std::string& folder : CollectSkinsFolders(downloads))
            AddPackage(cKRString(folder), cKRString(kSkinsPackageName), kDownloadMode);
        AddSegmentsIn(downloads, opened);
    }
    for (uint32_t id : {kNQDirDownloads, kNQDirSavedZums}) {
        cKRString folder;
        if (NQGetDirectoryPath(id, &folder) && !folder.IsEmpty() && KRDirectoryExists(folder))
            AddSegmentsIn(folder, opened);
    }
}

bool cNQPartCatalog::ListsPackage(const cKRString& folder, const cKRString& name) {
    cKRString path = FolderForm(folder);
    path += name.CStr();
    path += kPackageExtension;
    for (const auto& segment : mSegments) {
        cKRString listed;
        if (segment->GetPath(listed) && KRComparePathText(listed, path) == 0) return true;
    }
    return false;
}

void cNQPartCatalog::AddLooseSkinPackages() {
    tNQPathList folders;
    if (!NQGetDirectoryPathList(kSkinsDirectory, &folders, true, false, kNQAllProducts)) return;
    for (const cKRString& folder : folders) {
        // GetFiles lists the folder itself: no refresh beforehand.
        cKRDirectoryList list(folder);
        tKRNameList names;
        list.GetFiles(names);
        std::vector<cKRString> packages;
        for (const auto& name : names) {
            cKRString file(name);
            // Only existing packages; any other file is left alone.
            if (!IsPackageName(file)) continue;
            cKRString base;
            KRGetFileName(file, base, false);
            packages.push_back(base);
        }
        std::sort(packages.begin(), packages.end(), Orders);
        for (auto name = packages.rbegin(); name != packages.rend(); ++name)
            if (!ListsPackage(folder, *name)) AddPackage(folder, *name, kGameMode);
    }
}

/*
 * Prepares the user-data and all-users folders and registers them, with the template folders, in
 * the directory manager. KPSetUpUserData takes one of two paths through a cSetUp: develop mode
 * points the ids at folders in place and copies no template, while install mode fills the
 * user-data folder from the template under "Res/". The steps share one result, and later ones read
 * the folders that earlier ones wrote there, so their order matters. A failed file operation does
 * not stop the run; it is added to the problem list and the next step goes on with what is there.
 */
#include "app/start/KPUserDataSetUp.h"

#include "app/start/KPStartFolders.h"
#include "app/start/NQGameRegistry.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/text/KRCommandLine.h"
#include "framework/text/KRTextEncoding.h"
#include "platform/AsciiCase.h"
#include "platform/FolderWalkGuard.h"
#include "resdb/packagesets/INQDirectoryManager.h"
#include "resdb/packagesets/NQDirectoryIds.h"

namespace {

// name ends with '/' because it is appended directly to folder texts and doubles as the registered
// relative path.
struct sTemplateFolder {
    uint32_t templateId;
    const char* name;
    const char* forceSwitch;
};

// The template's subfolders, in the order the user-data folder receives them; Config/ is
// handled last and on its own terms.
constexpr sTemplateFolder kInstalledFolders[] = {
    {0x8ce453ed, "Neighborhoods/", "forceNeighborhoodReInstall"},
    {0x6d93abe7, "Thumbnails/", "forceGlobalThumbnailReInstall"},
    {0xad62b375, "Storytelling/", "forceStorytellingReInstall"},
    {0x2d4852ce, "Collections/", "forceCollectionsReInstall"},
    {0x4dbdda90, "TarvoTerrains/", "forceTarvoTerrainsReInstall"},
    {0x8dd48787, "Cameras/", "forceCamerasInstall"},
};
constexpr sTemplateFolder kConfigFolder = {0xcde2e39b, "Config/", "forceConfigInstall"};
constexpr const char* kGroupsCache = "Groups.cache";
constexpr const char* kGroupsCacheSwitch = "forceGroupsCacheReInstall";
constexpr const char* kLogsFolder = "Logs/";

// Only switches listed here are read from the command line, so a new forceSwitch in the tables
// above has no effect until it is added here too.
constexpr const char* kForceSwitches[] = {
    "forceNeighborhoodReInstall", "forceGroupsCacheReInstall", "forceGlobalThumbnailReInstall",
    "forceStorytellingReInstall", "forceCollectionsReInstall", "forceTarvoTerrainsReInstall",
    "forceCamerasInstall",        "forceConfigInstall",
};

cKRString Text(const std::string& text) { return cKRString(std::string_view(text)); }

bool FolderExists(const std::string& path) { return KRDirectoryExists(Text(path)); }
bool PathExists(const std::string& path) { return KRFileExists(Text(path)); }

// MoveAside adds a suffix to the name, which after a '/' would name something inside the folder. A
// lone "/" is kept.
std::string WithoutSeparator(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Replaces whatever the id was registered as (the game's table names some of these ids
// differently), so that lookups find this registration first.
void Replace(cINQDirectoryManager* directories, uint32_t id, uint32_t parentId, const std::string& path) {
    directories->RegisterDirectory(id, 0, nullptr, false, kNQAllProducts);
    directories->RegisterDirectory(id, parentId, path.c_str(), false, kNQAllProducts);
}

std::string Resolve(cINQDirectoryManager* directories, uint32_t id) {
    cKRString path;
    if (!directories->GetDirectoryPath(id, &path, true, false, kNQAllProducts)) return {};
    return path.ToStdString();
}

class cSetUp {
public:
    cSetUp(cINQDirectoryManager* directories, const sKPUserDataSwitches& switches, const std::string& stamp,
           sKPUserDataResult& result)
        : mDirectories(directories), mSwitches(switches), mStamp(stamp), mResult(result) {}

    // A failure is only noted, so callers cannot assume that the folder exists afterwards.
    void Ensure(const std::string& folder) {
        if (!FolderExists(folder) && !KRCreateDirectoryRecursive(Text(folder)))
            mResult.problems.push_back("cannot create " + folder);
    }

    bool Forced(const char* name) const { return mSwitches.force.count(name) != 0; }

    // Moves the folder or file aside under a dated name that is not taken yet.
    void MoveAside(const std::string& path) {
        const std::string plain = WithoutSeparator(path);
        if (!PathExists(plain)) return;
        std::string target = plain + ".old-" + mStamp;
        // With stamp "S", "Cameras" becomes "Cameras.old-S", or "Cameras.old-S-2" if that is
        // taken, then "-3", so an earlier backup keeps its name.
        for (int n = 2; PathExists(target); ++n) target = plain + ".old-" + mStamp + "-" + std::to_string(n);
        if (KRMoveFile(Text(plain), Text(target)))
            mResult.movedAside.push_back(plain + " -> " + target);
        else
            mResult.problems.push_back("cannot move " + plain + " aside");
    }

    // Copies one file, its read-only attribute cleared, unless it exists and overwrite is
    // off.
    void CopyFile(const std::string& from, const std::string& to, bool overwrite) {
        if (!overwrite && PathExists(to)) return;
        if (!KRCopyFile(Text(from), Text(to), overwrite)) {
            mResult.problems.push_back("cannot copy " + from + " to " + to);
            return;
        }
        KRSetFileAttributes(Text(to), kKRFileAttrReadOnly, false);
        mResult.installed.push_back(to);
    }

    // Copies a template tree (folder forms); symbolic links are neither followed nor copied,
    // and each folder is copied once, no deeper than the walk bound.
    void CopyTree(const std::string& from, const std::string& to, bool overwrite, platform::FolderWalkGuard& guard,
                  uint32_t depth) {
        const platform::FolderWalkStep step = guard.Enter(from, depth);
        // An unreadable folder still gets its counterpart created below; other refusals of the
        // guard leave no trace in the target.
        if (step != platform::FolderWalkStep::Enter && step != platform::FolderWalkStep::Unreadable) return;
        Ensure(to);
        sKRFindData* find = KRFindFirst(Text(from + "*"));
        if (!find) return;
        do {
            const std::string name = find->name.ToStdString();
            // Following these would lead back into the same folder or up to its parent. continue
            // goes to the loop condition, so KRFindNext still advances.
            if (name == "." || name == "..") continue;
            // Tested before isDirectory, so a link to a folder is not walked into.
            if (find->isLink) {
                mResult.problems.push_back("left out the link " + from + name);
                continue;
            }
            if (find->isDirectory)
                CopyTree(from + name + "/", to + name + "/", overwrite, guard, depth + 1);
            else
                CopyFile(from + name, to + name, overwrite);
        } while (KRFindNext(find));
        KRFindClose(find);
    }

    void CopyTemplate(const std::string& from, const std::string& to, bool overwrite) {
        // A new guard for each template, shared by the whole recursion below it, so folders seen
        // while copying one template do not count against the next.
        platform::FolderWalkGuard guard([this](const std::string& path, const std::string& why) {
            mResult.problems.push_back("left out " + path + ": " + why);
        });
        CopyTree(from, to, overwrite, guard, 0);
    }

    // A folder of the user-data folder from its template subfolder: a forced re-install
    // first moves the old folder aside, but only when there is a template to replace it.
    void InstallFolder(const std::string& templateFolder, const char* name, const char* forceSwitch) {
        const std::string source = templateFolder + name;
        const std::string target = mResult.userData + name;
        const bool haveTemplate = FolderExists(source);
        if (Forced(forceSwitch) && haveTemplate) MoveAside(target);
        // An existing folder, whether nothing was forced or MoveAside failed, is left whole, with
        // no template files mixed in.
        if (!FolderExists(target) && haveTemplate) CopyTemplate(source, target, true);
    }

    void InstallGroupsCache(const std::string& templateFolder) {
        const std::string source = templateFolder + kGroupsCache;
        const std::string target = mResult.userData + kGroupsCache;
        // A folder of that name does not count as a template, since CopyFile handles single files.
        const bool haveTemplate = PathExists(source) && !FolderExists(source);
        if (Forced(kGroupsCacheSwitch) && haveTemplate) MoveAside(target);
        if (!PathExists(target) && haveTemplate) CopyFile(source, target, true);
    }

    // Config/ keeps the user's files: missing template files are added, none replaced.
    void InstallConfig(const std::string& templateFolder) {
        const std::string source = templateFolder + kConfigFolder.name;
        const std::string target = mResult.userData + kConfigFolder.name;
        const bool haveTemplate = FolderExists(source);
        if (Forced(kConfigFolder.forceSwitch) && haveTemplate) MoveAside(target);
        // Comes after MoveAside, which may just have taken the folder away; Config/ is created
        // even without a template.
        Ensure(target);
        // overwrite is off, so files already there win; after a successful forced move the folder
        // is empty and receives the full template.
        if (haveTemplate) CopyTemplate(source, target, false);
        KRSetAttributesRecursive(Text(target), kKRFileAttrReadOnly, false);
    }

    // The subfolders are registered relative to kKPDirTemplate, so the two modes differ only in
    // where that one id points.
    void RegisterTemplate(uint32_t parentId, const std::string& relative) {
        Replace(mDirectories, kKPDirTemplate, parentId, relative);
        for (const sTemplateFolder& folder : kInstalledFolders)
            Replace(mDirectories, folder.templateId, kKPDirTemplate, folder.name);
        Replace(mDirectories, kConfigFolder.templateId, kKPDirTemplate, kConfigFolder.name);
        mResult.templateFolder = Resolve(mDirectories, kKPDirTemplate);
    }

    // Develop mode: a folder under "Res/" when it exists, else the default one.
    std::string DevelopFolder(uint32_t id, const char* relative, const std::string& fallback) {
        // Registered first as a trial, so that the manager works out the path below "Res/"; if no
        // such folder exists, the id is registered again with the fallback and parent id 0.
        Replace(mDirectories, id, kNQDirRes, relative);
        const std::string below = Resolve(mDirectories, id);
        if (!below.empty() && FolderExists(below)) return below;
        Replace(mDirectories, id, 0, fallback);
        Ensure(fallback);
        return fallback;
    }

    void Develop(const sKPUserDataDefaults& defaults) {
        RegisterTemplate(kNQDirUserData, "");
        mResult.userData = DevelopFolder(kNQDirUserData, "UserData/", defaults.userData);
        mResult.allUsers = DevelopFolder(kKPDirAllUsersData, "AllUsersData/", defaults.allUsers);
        // Replaces what RegisterTemplate resolved before the user-data folder was settled; here
        // the template and the user data are the same folder.
        mResult.templateFolder = mResult.userData;
        Ensure(mResult.userData + kConfigFolder.name);
    }

    // A missing or empty switch, a path that cannot be completed and the refused folder all lead
    // to the default.
    std::string ChosenFolder(const std::optional<std::string>& given, const std::string& fallback,
                             const std::string* refused) {
        if (!given || given->empty()) return fallback;
        cKRString full;
        if (!KRMakeFullPath(full, Text(*given))) {
            mResult.problems.push_back("cannot make a full path of " + *given);
            return fallback;
        }
        const std::string folder = KPFolderForm(full.View());
        // Using the template as user data would make source and target the same, and a forced
        // re-install would move the template itself aside.
        if (refused && platform::EqualsNoCase(folder, *refused)) return fallback;
        return folder;
    }

    void Install(const sKPUserDataDefaults& defaults) {
        // Must precede the first ChosenFolder call, which needs the resolved template path to
        // refuse it.
        RegisterTemplate(kNQDirRes, "UserData/");
        mDirectories->RegisterDirectory(kKPDirSound, kNQDirRes, "Sound/", false, kNQAllProducts);
        const std::string templateFolder = mResult.templateFolder;
        // The install steps below build their targets from mResult.userData, so it must be set
        // before them.
        mResult.userData = ChosenFolder(mSwitches.activeUserDataDir, defaults.userData, &templateFolder);
        Ensure(mResult.userData);
        Replace(mDirectories, kNQDirUserData, 0, mResult.userData);
        mResult.allUsers = ChosenFolder(mSwitches.activeAllUsersDataDir, defaults.allUsers, nullptr);
        Ensure(mResult.allUsers);
        Replace(mDirectories, kKPDirAllUsersData, 0, mResult.allUsers);

        bool first = true;
        for (const sTemplateFolder& folder : kInstalledFolders) {
            InstallFolder(templateFolder, folder.name, folder.forceSwitch);
            // Groups.cache is handled right after the first table row, so reordering
            // kInstalledFolders changes which folder it follows.
            if (first) InstallGroupsCache(templateFolder);
            first = false;
        }
        InstallConfig(templateFolder);
    }

private:
    cINQDirectoryManager* mDirectories;
    // References to the caller's objects, which must outlive the cSetUp.
    const sKPUserDataSwitches& mSwitches;
    const std::string& mStamp;
    sKPUserDataResult& mResult;
};

}  // namespace

// Switches not given leave their defaults. A mode other than "develop", in whatever case, is
// ignored.
sKPUserDataSwitches KPReadUserDataSwitches(cKRCommandLine* line) {
    sKPUserDataSwitches switches;
    if (!line) return switches;
    cKRString value;
    if (line->GetSwitchValue("userDataMode", value, true) && platform::EqualsNoCase(value.View(), "develop"))
        switches.mode = eKPUserDataMode::kDevelop;
    if (line->GetSwitchValue("activeUserDataDir", value, true)) switches.activeUserDataDir = value.ToStdString();
    if (line->GetSwitchValue("activeAllUsersDataDir", value, true)) switches.activeAllUsersDataDir = value.ToStdString();
    for (const char* name : kForceSwitches)
        if (line->HasSwitch(name)) switches.force.insert(name);
    return switches;
}

// The default name steps in when the registry has no value, an empty one, or one made of
// separators only. The stored text is taken as ANSI and converted to UTF-8 before the separators
// are trimmed.
std::string KPGameFolderName() {
    cKRString stored;
    if (!NQReadGameRegistryString("DisplayName", stored, nullptr) || stored.IsEmpty()) return kKPDefaultGameName;
    cKRString name;
    KRConvertBufferToUTF8String(stored.CStr(), stored.Length(), kKREncodingAnsi, name);
    std::string text = name.ToStdString();
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
    return text.empty() ? std::string(kKPDefaultGameName) : text;
}

sKPUserDataDefaults KPDefaultUserDataFolders(const std::string& gameName) {
    auto documents = [](int32_t first) {
        cKRString folder;
        // Empty rather than "/", so the result does not start at the root when the system names no
        // folder.
        if (!KRGetSpecialFolder(first, folder, true)) return std::string();
        return KPFolderForm(folder.View());
    };
    const std::string game = std::string(kKPPublisherFolder) + gameName + "/";
    sKPUserDataDefaults defaults;
    defaults.userData = documents(kKRFolderDocuments) + game;
    defaults.allUsers = documents(kKRFolderCommonDocuments) + game;
    return defaults;
}

sKPUserDataResult KPSetUpUserData(cINQDirectoryManager* directories, const sKPUserDataSwitches& switches,
                                  const sKPUserDataDefaults& defaults, const std::string& stamp) {
    sKPUserDataResult result;
    if (!directories) return result;
    result.mode = switches.mode;
    Replace(directories, kKPDirToolConfig, kNQDirRes, "KPConfig/");
    Replace(directories, kKPDirResourcesIni, kNQDirSys, "KPResources.ini");
    Replace(directories, kKPDirReleaseResourcesIni, kNQDirSys, "KPReleaseResources.ini");
    cSetUp setUp(directories, switches, stamp, result);
    if (switches.mode == eKPUserDataMode::kDevelop)
        setUp.Develop(defaults);
    else
        setUp.Install(defaults);
    // Comes last because result.userData is filled in by the mode step above.
    setUp.Ensure(result.userData + kLogsFolder);
    return result;
}

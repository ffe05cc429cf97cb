/*
 * Keeps two maps from a directory id to a parent id and a list of path texts, each text with a
 * mask of products, and builds a full path by resolving the parent first and appending the text to
 * it. RegisterDefaultDirectories fills the maps: the roots come first, then the downloads folder
 * derived from them, then the default table. Lookups take the override map before the general one
 * unless asked for general entries only. Texts are joined without a separator being added, so a
 * parent's text has to end in one. The order of registration matters, as the first entry that
 * resolves wins.
 */
#include "console/NQDirectoryManager.h"

#include "resdb/packagesets/NQDirectoryIds.h"
#include "console/NQContextIniFile.h"
#include "console/NQDirectoryTable.h"
#include "console/NQGameInstall.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/files/KRAppDirectories.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/text/KRCommandLine.h"
#include "framework/text/KRTextEncoding.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kProductCount = 10;  // products the "ep" switch can name
constexpr uint32_t kProductsWithRoots = 2;  // products whose data roots are registered

cKRCommandLine* CommandLine() {
    cIKRFrameWork* framework = KRGetFrameWork();
    return framework ? framework->GetCommandLine() : nullptr;
}

// False without a command line too, so callers fall back to their defaults in both cases.
bool SwitchValue(const char* name, cKRString& value) {
    cKRCommandLine* line = CommandLine();
    return line && line->GetSwitchValue(name, value, true);
}

// The products the "ep" switch names ("ep:0,1"), or every product without it; the base
// game is always one of them.
std::vector<bool> ProductFlags() {
    std::vector<bool> flags(kProductCount, true);
    cKRCommandLine* line = CommandLine();
    if (!line || !line->HasSwitch("ep")) return flags;
    // Starts at 1, so the base game's flag stays set whatever the switch names.
    for (uint32_t i = 1; i < kProductCount; ++i) flags[i] = false;
    cKRString value;
    line->GetSwitchValue("ep", value, true);
    std::string_view rest = value.View();
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string field(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (field.empty()) continue;
        char* end = nullptr;
        long number = std::strtol(field.c_str(), &end, 10);
        // The range is checked before the number becomes an index. "0,,3x,12" sets 0 and 3: the
        // empty field is skipped, "3x" is read up to its digits and 12 is out of range.
        if (end != field.c_str() && number >= 0 && number < long(kProductCount)) flags[size_t(number)] = true;
    }
    return flags;
}

// Stops at one character, so a path that is just "/" survives.
void WithoutTrailingSeparator(cKRString& path) {
    while (path.Length() > 1 && KRIsPathSeparator(path[path.Length() - 1])) path.Resize(path.Length() - 1);
}

// The "Path" of the base game's App Paths entry, as UTF-8.
cKRString BaseGameInstallFolder() {
    char path[kNQSlotBytes] = {};
    uint32_t size = kNQSlotBytes;
    // The result can be ignored: the buffer is an empty string when the entry or its value cannot
    // be read, and the function then returns an empty folder.
    NQReadGameAppPaths(kNQBaseGameExecutable, nullptr, nullptr, path, &size, nullptr, nullptr, nullptr);
    cKRString utf8;
    KRConvertBufferToUTF8String(path, uint32_t(std::strlen(path)), kKREncodingAnsi, utf8);
    return utf8;
}

}  // namespace

bool NQFolderAboveBuildOutput(const cIKRString& folder, cIKRString& out) {
    std::string_view text(folder.Data(), folder.Length());
    // The last component that is exactly "out": a name that merely contains it ("layout")
    // is no build tree.
    size_t at = text.rfind("out");
    // Searches from the end backwards. In "D:/out/layout/Release" the match inside "layout" fails
    // because a letter stands before it; the next one, at 3, has separators on both sides and
    // gives "D:".
    while (at != std::string_view::npos) {
        bool starts = at > 0 && KRIsPathSeparator(text[at - 1]);
        bool ends = at + 3 == text.size() || KRIsPathSeparator(text[at + 3]);
        if (starts && ends) {
            out.AssignChars(text.data(), uint32_t(at - 1));
            return true;
        }
        // Without this stop, at - 1 would wrap round to npos and the search would begin again from
        // the end of the text.
        if (at == 0) break;
        at = text.rfind("out", at - 1);
    }
    return false;
}

// A successful query adds a reference that the caller has to release; for another interface id,
// out is not written.
bool cNQDirectoryManager::QueryInterface(uint32_t iid, void** out) {
    if (iid != kIID) return false;
    *out = static_cast<cINQDirectoryManager*>(this);
    AddRef();
    return true;
}

void cNQDirectoryManager::RegisterDirectory(uint32_t id, uint32_t parentId, const char* path, bool override,
                                            uint32_t productMask) {
    tMap& map = override ? mOverrides : mGeneral;
    // A null path removes the id from the chosen map with the entries of all its products; the
    // mask plays no part.
    if (!path) {
        map.erase(id);
        return;
    }
    auto [it, made] = map.try_emplace(id);
    sRecord& record = it->second;
    // The first registration fixes the parent. Later ones for the same id add entries below that
    // parent, whatever parentId they bring.
    if (made) record.parentId = parentId;
    // Registering the same text and mask again changes nothing; the same text under another mask
    // becomes an entry of its own.
    for (const sEntry& entry : record.entries)
        if (entry.mask == productMask && entry.text.IsEqualCString(path)) return;
    record.entries.push_back({cKRString(path), productMask});
}

// An override record hides the general one completely: when none of its entries suits the mask,
// the lookup fails and does not go on to the general record.
const cNQDirectoryManager::sRecord* cNQDirectoryManager::FindRecord(uint32_t id, bool generalOnly) const {
    if (!generalOnly) {
        auto it = mOverrides.find(id);
        if (it != mOverrides.end()) return &it->second;
    }
    auto it = mGeneral.find(id);
    return it == mGeneral.end() ? nullptr : &it->second;
}

bool cNQDirectoryManager::GetDirectoryPath(uint32_t id, cIKRString* out, bool passThrough, bool generalOnly,
                                           uint32_t productMask) {
    if (!out) return false;
    out->Erase(0);
    return ResolvePath(id, *out, passThrough, generalOnly, productMask);
}

bool cNQDirectoryManager::GetDirectoryPathList(uint32_t id, tNQPathList* out, bool passThrough, bool generalOnly,
                                               uint32_t productMask) {
    if (!out) return false;
    out->clear();
    return ResolvePathList(id, *out, passThrough, generalOnly, productMask);
}

// Appends the path to out and leaves out as it was on failure. The parent is asked only for the
// products the entry and the request share: with an entry mask of 3 and a request for 2, it is
// resolved for 2 alone. A chain of parents has to end at an id whose parent is 0, as that ends the
// recursion.
bool cNQDirectoryManager::ResolvePath(uint32_t id, cIKRString& out, bool passThrough, bool generalOnly,
                                      uint32_t mask) {
    const sRecord* record = FindRecord(id, generalOnly);
    if (!record) return false;
    uint32_t start = out.Length();
    for (const sEntry& entry : record->entries) {
        if (!(entry.mask & mask)) continue;
        // The entry whose parent resolved gives the text, so a product's folder is never
        // spelled as another product's.
        if (record->parentId && !ResolvePath(record->parentId, out, passThrough, generalOnly, entry.mask & mask)) {
            out.Erase(start);
            continue;
        }
        out.AppendString(entry.text);
        return true;
    }
    return false;
}

// Collects each matching entry joined to each path of its parent. With parent roots for masks 1
// and 2, an entry of mask 3 and a request for 3 give two paths.
bool cNQDirectoryManager::ResolvePathList(uint32_t id, tNQPathList& out, bool passThrough, bool generalOnly,
                                          uint32_t mask) {
    const sRecord* record = FindRecord(id, generalOnly);
    if (!record) return false;
    size_t before = out.size();
    for (const sEntry& entry : record->entries) {
        if (!(entry.mask & mask)) continue;
        if (!record->parentId) {
            out.push_back(entry.text);
            continue;
        }
        // A fresh list for each entry, so its text is appended to its own parents' paths and not
        // to results already in out. An unresolved parent leaves it empty and the entry adds
        // nothing.
        tNQPathList parents;
        ResolvePathList(record->parentId, parents, passThrough, generalOnly, entry.mask & mask);
        for (cKRString& parent : parents) {
            parent.AppendString(entry.text);
            out.push_back(std::move(parent));
        }
    }
    return out.size() > before;
}

bool cNQDirectoryManager::HasOverride(uint32_t id) { return mOverrides.count(id) != 0; }

bool cNQDirectoryManager::IsPathOutsideOverrides(const cIKRString& path) {
    cKRString own(path);
    KRSetPathSeparators(own, '/');
    for (const auto& [id, record] : mOverrides) {
        cKRString resolved;
        if (GetDirectoryPath(id, &resolved, true, false, kNQAllProducts) && KRPathHasPrefix(own.CStr(), resolved.CStr()))
            return false;
    }
    return true;
}

// Tests the general location, since the override of the same id would lie inside itself. An id
// with no general path counts as outside.
bool cNQDirectoryManager::IsDirectoryOutsideOverrides(uint32_t id) {
    cKRString resolved;
    if (!GetDirectoryPath(id, &resolved, true, true, kNQAllProducts)) return true;
    return IsPathOutsideOverrides(resolved);
}

cKRString cNQDirectoryManager::ProductFolder(uint32_t product, const cKRString& applicationFolder,
                                             const cKRString& installFolder) {
    char switchName[16];
    // Product 1 gives "ep1dir", used both as the switch and as the key in the ini file. The
    // longest number has ten digits, which fills the 16 bytes exactly with the terminating zero.
    std::snprintf(switchName, sizeof switchName, "ep%udir", product);
    cKRString folder;
    if (SwitchValue(switchName, folder)) return folder;

    cKRString iniPath;
    // This step counts only if the ini file's id and its parents are already registered; otherwise
    // the choice falls through to the folders below.
    if (GetDirectoryPath(kNQDirDirectoriesIni, &iniPath, true, false, kNQAllProducts) && KRFileExists(iniPath)) {
        cNQContextIniFile ini(iniPath.CStr());
        if (ini.GetString(cKRString("Directories"), cKRString(switchName), folder)) {
            KRSetPathSeparators(folder, '/');
            return folder;
        }
    }
    if (product == 0) return installFolder;
    // A pack's own program runs from its installation: from a build tree, the folder above
    // it; otherwise the folder above the program's.
    if (NQFolderAboveBuildOutput(applicationFolder, folder)) return folder;
    // "../" is appended directly, so the application folder has to end in a separator. If the
    // folder above cannot be found, the application folder itself is the answer.
    cKRString above(applicationFolder);
    above += "../";
    cKRString full;
    if (KRMakeFullPath(full, above)) {
        KRSetPathSeparators(full, '/');
        if (KRDirectoryExists(full)) {
            WithoutTrailingSeparator(full);
            return full;
        }
    }
    return applicationFolder;
}

bool cNQDirectoryManager::RegisterGameRoots() {
    cKRString applicationFolder;
    if (cIKRDirectories* directories = KRGetDirectories()) applicationFolder = directories->GetModuleDirectory();
    KRSetPathSeparators(applicationFolder, '/');
    RegisterDirectory(kNQDirApplication, 0, applicationFolder.CStr(), false, kNQAllProducts);

    cKRString installFolder = BaseGameInstallFolder();
    std::vector<bool> flags = ProductFlags();
    for (uint32_t product = 0; product < kProductsWithRoots; ++product) {
        if (!flags[product]) continue;
        cKRString folder = ProductFolder(product, applicationFolder, installFolder);
        // The empty test comes first because the index of the last character would otherwise wrap.
        // "C:/Game" becomes "C:/Game/NQData/".
        if (folder.IsEmpty() || !KRIsPathSeparator(folder[folder.Length() - 1])) folder += "/";
        folder += "NQData/";
        KRSetPathSeparators(folder, '/');
        // The products share one id and differ by mask, 1 for product 0 and 2 for product 1. As
        // product 0 is registered first, a lookup for all products finds the base game's folder
        // before the pack's.
        RegisterDirectory(kNQDirGameData, 0, folder.CStr(), false, 1u << product);
        if (product == 1)
            if (cIKRDirectories* directories = KRGetDirectories()) directories->SetDataDirectory(folder);
    }
    return true;
}

bool cNQDirectoryManager::RegisterDefaultDirectories() {
    // Has to come first: the default downloads folder is worked out from the game data root.
    if (!RegisterRoots()) return false;

    cKRString downloads;
    if (!SwitchValue("NQ2DownloadsDir", downloads)) {
        cKRString root;
        GetDirectoryPath(kNQDirGameData, &root, true, false, kNQAllProducts);
        // Without its trailing separator the root's last component counts as a file name and is
        // dropped by the split, so "C:/Game/NQData/" leads to "C:/Game/NQ2Downloads", beside the
        // data folder.
        WithoutTrailingSeparator(root);
        cKRString drive, directory, name("NQ2Downloads");
        KRSplitPath(root, &drive, &directory, nullptr, nullptr);
        KRMakePath(downloads, &drive, &directory, &name, nullptr);
    }
    KRSetPathSeparators(downloads, '/');
    RegisterDirectory(kNQDirDownloadsAbsolute, 0, downloads.CStr(), false, kNQAllProducts);

    cKRString logs;
    bool logsGiven = SwitchValue("logDir", logs);
    if (logsGiven) KRSetPathSeparators(logs, '/');
    for (const sNQDirectoryRow& row : NQDefaultDirectoryTable()) {
        // The switch's folder is registered with parent 0, as it is a complete path and must not
        // be put below the user data folder.
        if (row.id == kNQDirLogs && row.parentId == kNQDirUserData && logsGiven) {
            RegisterDirectory(kNQDirLogs, 0, logs.CStr(), false, kNQAllProducts);
            continue;
        }
        RegisterDirectory(row.id, row.parentId, row.path, row.override, row.productMask);
    }
    return true;
}

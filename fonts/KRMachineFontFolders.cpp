/*
 * Finds the machine's font folders from its fontconfig files and registers them with the font
 * system. The configuration is read first, following includes, which yields a list of root folders
 * in document order; each existing root is then expanded into its whole folder tree, and each
 * folder found is registered. Paths stay host paths while the configuration is interpreted and are
 * converted to program paths for file access and for the tree walk.
 */
#include "fonts/KRMachineFontFolders.h"

#include "fonts/IKRFontSystem.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFile.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/readers/KRXMLReader.h"
#include "platform/Drives.h"
#include "platform/Environment.h"
#include "platform/FolderWalkGuard.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace {

constexpr const char* kLogGroup = "KRFont";
constexpr const char* kFontConfigFolder = "/etc/fonts";
constexpr const char* kDefaultFontFolder = "/usr/share/fonts";
// Configuration files are a few kilobytes; a larger one is not a configuration.
constexpr int64_t kMaxConfigBytes = 1 << 20;
// Includes nest a level or two; deeper chains are loops or not configurations.
constexpr int32_t kMaxIncludeDepth = 8;
// Bounds of the walk below the configured folders, so that a strange tree cannot stall
// the start.
constexpr uint32_t kMaxFolderDepth = 16;
constexpr size_t kMaxFolders = 4096;

// One <dir> or <include> of a configuration file.
struct sConfigItem {
    bool isInclude = false;
    std::string prefix;  // the prefix attribute
    std::string path;    // the element's text
};

// Collects the <dir> and <include> elements of one document.
class cFontConfigHandler final : public cKRXMLHandlerBase {
public:
    std::vector<sConfigItem> items;

    bool StartElement(const char* name, const char** attributes, int32_t, int32_t) override {
        // Counts elements nested inside an open item, so that EndElement can tell their end tags
        // from the item's own. In <dir>a<b>c</b></dir> the count goes to 1 at <b> and back to 0 at
        // </b>, and </dir> then closes the item.
        mDepthInItem += mInItem ? 1 : 0;
        if (mInItem || (std::strcmp(name, "dir") != 0 && std::strcmp(name, "include") != 0)) return true;
        mInItem = true;
        mDepthInItem = 0;
        mItem = sConfigItem{};
        mItem.isInclude = std::strcmp(name, "include") == 0;
        // Attributes come as alternating names and values, ended by a null; a null array is
        // accepted as well.
        for (const char** at = attributes; at && at[0] && at[1]; at += 2)
            if (std::strcmp(at[0], "prefix") == 0) mItem.prefix = at[1];
        return true;
    }
    bool EndElement(const char*) override {
        if (!mInItem) return true;
        if (mDepthInItem > 0) {
            --mDepthInItem;
            return true;
        }
        mInItem = false;
        // An item is stored only at its end tag, so one cut off by a parse error never enters the
        // list.
        items.push_back(mItem);
        return true;
    }
    bool Characters(const char* text, int32_t length) override {
        // Appended, not assigned: a nested element splits the text over several calls.
        if (mInItem && length > 0) mItem.path.append(text, static_cast<size_t>(length));
        return true;
    }

private:
    bool mInItem = false;
    int32_t mDepthInItem = 0;
    sConfigItem mItem;
};

std::string Environment(const char* name) { return platform::GetEnvironmentValue(name).value_or(std::string()); }

std::string HomeFolder() { return Environment("HOME"); }

// $variable when it is an absolute path, else the fallback below HOME.
std::string XdgFolder(const char* variable, const char* fallbackUnderHome) {
    std::string value = Environment(variable);
    if (!value.empty() && value[0] == '/') return value;
    std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + fallbackUnderHome;
}

std::string ParentFolder(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    // "/etc/fonts/fonts.conf" gives "/etc/fonts", "/fonts.conf" gives "/", and a bare file name
    // gives ".".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    // A non-blank character is known to exist here, so the backward search cannot fail. For " a b"
    // followed by a newline, first is 1 and last is 3, which keeps the 3 characters "a b".
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The host path an item names, or empty when it depends on the working folder or its
// base is unknown.
std::string ItemHostPath(const sConfigItem& item, const std::string& configFolder) {
    std::string path = Trimmed(item.path);
    if (path.empty()) return path;
    if (path[0] == '~') {
        std::string home = HomeFolder();
        // Only the user's own home is resolved: "~" and "~/x" work, while "~name/x" is dropped.
        if (home.empty() || (path.size() > 1 && path[1] != '/')) return std::string();
        return home + path.substr(1);
    }
    // An absolute path wins over whatever prefix the element carries.
    if (path[0] == '/') return path;
    if (item.prefix == "xdg") {
        // Includes look below the configuration base, folders below the data base. With
        // HOME=/home/u and XDG_DATA_HOME unset, a <dir> "fonts" becomes
        // /home/u/.local/share/fonts.
        std::string base = item.isInclude ? XdgFolder("XDG_CONFIG_HOME", ".config")
                                          : XdgFolder("XDG_DATA_HOME", ".local/share");
        return base.empty() ? base : base + "/" + path;
    }
    // Includes are relative to the configuration's folder by fontconfig's own rule.
    if (item.prefix == "relative" || item.isInclude) return configFolder + "/" + path;
    return std::string();
}

bool ReadWholeFile(const std::string& hostPath, std::string& out) {
    cKRFile file(cKRString(platform::ProgramPathFromHostPath(hostPath)));
    if (!file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) return false;
    const int64_t length = file.Length();
    // The upper bound also keeps the length within the 32 bits that Read is given.
    if (length < 0 || length > kMaxConfigBytes) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 6, "font configuration %s skipped: length %lld is not 0 to %lld bytes\n",
                 hostPath.c_str(), static_cast<long long>(length), static_cast<long long>(kMaxConfigBytes));
        return false;
    }
    out.resize(static_cast<size_t>(length));
    // An empty file counts as read; ReadFile then finds no text and stops there.
    return length == 0 || file.Read(out.data(), static_cast<uint32_t>(length));
}

bool IsDirectory(const std::string& hostPath) {
    return KRDirectoryExists(cKRString(platform::ProgramPathFromHostPath(hostPath)));
}

// The configuration files of an included folder: names starting with a digit and ending
// in ".conf", in name order.
std::vector<std::string> IncludedFolderFiles(const std::string& hostFolder) {
    tKRNameList names;
    cKRDirectoryList listing(cKRString(platform::ProgramPathFromHostPath(hostFolder)));
    listing.SetFilter(cKRString("*.conf"), true);
    listing.GetFiles(names);
    std::vector<std::string> files;
    for (const cKRString& name : names) {
        // The listing matches without case; fontconfig takes ".conf" as written.
        std::string text = name.ToStdString();
        if (!text.empty() && text[0] >= '0' && text[0] <= '9' && text.ends_with(".conf"))
            files.push_back(hostFolder + "/" + text);
    }
    // Full paths sort like names here, as they share one folder. The order is by character, so
    // "10-a.conf" comes before "9-b.conf".
    std::sort(files.begin(), files.end());
    return files;
}

class cConfigWalk {
public:
    std::vector<std::string> folders;

    void ReadFile(const std::string& hostPath, int32_t depth) {
        // The path is marked before its includes are followed, so a file that includes itself ends
        // here. The depth test comes first, so a file refused for depth is not marked and can
        // still be read through a shorter chain.
        if (depth > kMaxIncludeDepth || !mVisited.insert(hostPath).second) return;
        std::string text;
        if (!ReadWholeFile(hostPath, text) || text.empty()) return;
        cKRAutoRef<cIKRXMLReader> reader;
        cKRAutoRef<cIKRUnknown> made(cKRXMLReader::Create());
        if (!made->QueryInterface(cIKRXMLReader::kIID, reader.ReceiveVoid())) return;
        cKRAutoRef<cFontConfigHandler> handler(new cFontConfigHandler);
        reader->SetPlainNames(true);
        reader->SetContentHandler(handler);
        if (!reader->Parse(text.data(), static_cast<uint32_t>(text.size()), true)) {
            cBQDebugMessage(8, __FILE__, __LINE__)
                .Log(kLogGroup, 6, "font configuration %s: not well-formed at line %u; its folders before that are kept\n",
                     hostPath.c_str(), reader->GetLineNumber());
        }
        const std::string configFolder = ParentFolder(hostPath);
        // Includes are expanded where they stand, so their folders land between those named before
        // and after them.
        for (const sConfigItem& item : handler->items) {
            std::string path = ItemHostPath(item, configFolder);
            if (path.empty()) continue;
            if (!item.isInclude) {
                // Neither existence nor repeats are checked here; KRSystemFontFolders deals with
                // both.
                folders.push_back(path);
            } else if (IsDirectory(path)) {
                for (const std::string& file : IncludedFolderFiles(path)) ReadFile(file, depth + 1);
            } else {
                ReadFile(path, depth + 1);
            }
        }
    }

private:
    std::set<std::string> mVisited;
};

// Adds the folder and every folder below it (not through symbolic links), each once.
void CollectFolderTree(const std::string& programFolder, uint32_t depth, platform::FolderWalkGuard& guard,
                       std::vector<std::string>& out) {
    // The limit is tested on each entry, so once 4096 folders are collected the remaining
    // recursion adds nothing.
    if (out.size() >= kMaxFolders || guard.Enter(programFolder, depth) != platform::FolderWalkStep::Enter) return;
    out.push_back(programFolder);
    cKRDirectoryList listing(cKRString(programFolder), true);
    for (uint32_t i = 0; i < listing.GetEntryCount(); ++i) {
        const sKRDirectoryEntry* entry = listing.GetEntry(i);
        if (!entry || entry->type != kKRDirEntryDirectory || entry->isLink) continue;
        const std::string name = entry->name.ToStdString();
        // Following "." or ".." would lead back into this folder or out above it.
        if (name == "." || name == "..") continue;
        CollectFolderTree(programFolder + "\\" + name, depth + 1, guard, out);
    }
}

}  // namespace

std::vector<std::string> KRReadFontConfigFolders(const std::string& configHostPath) {
    cConfigWalk walk;
    walk.ReadFile(configHostPath, 0);
    return walk.folders;
}

std::string KRFontConfigFile() {
    std::string named = Environment("FONTCONFIG_FILE");
    if (named.empty()) return std::string(kFontConfigFolder) + "/fonts.conf";
    // A relative name is taken below /etc/fonts: "my.conf" becomes "/etc/fonts/my.conf".
    return named[0] == '/' ? named : std::string(kFontConfigFolder) + "/" + named;
}

std::vector<std::string> KRSystemFontFolders() {
    std::vector<std::string> roots = KRReadFontConfigFolders(KRFontConfigFile());
    // The default applies only when the configuration names no folder at all, not when the named
    // ones are absent.
    if (roots.empty()) roots.push_back(kDefaultFontFolder);
    // One walk over all roots: a folder named twice, or reached through a link, counts once.
    platform::FolderWalkGuard guard(
        [](const std::string& path, const std::string& why) {
            cBQDebugMessage(8, __FILE__, __LINE__)
                .Log(kLogGroup, 6, "font folder %s skipped: %s\n", path.c_str(), why.c_str());
        },
        kMaxFolderDepth);
    std::vector<std::string> folders;
    for (const std::string& root : roots) {
        // The test takes the host path, while the walk below needs the converted one.
        if (!IsDirectory(root)) continue;
        CollectFolderTree(platform::ProgramPathFromHostPath(root), 0, guard, folders);
    }
    return folders;
}

// Returns the sum of what the single registrations report, or 0 without reading any configuration
// when there is no font system.
uint32_t KRRegisterMachineFonts(cIKRFontSystem* fontSystem) {
    if (!fontSystem) return 0;
    uint32_t count = fontSystem->RegisterFontFolder("");
    for (const std::string& folder : KRSystemFontFolders()) count += fontSystem->RegisterFontFolder(folder.c_str());
    return count;
}

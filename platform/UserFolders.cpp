#include "platform/UserFolders.h"
#include "platform/AsciiCase.h"

#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/Registry.h"
#include "platform/RegistryFile.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// stat follows symbolic links, so a link to a directory counts as one. A failing stat, for
// whatever reason, reads as "not there".
bool HostDirectoryExists(const std::string& host) {
    struct stat st{};
    return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A program path that has no host path counts as missing, just like one whose directory is absent.
bool ProgramDirectoryExists(const std::string& programPath) {
    std::string host;
    return HostPathFromProgramPath(programPath, host) && HostDirectoryExists(host);
}

std::string HomeFolder() {
    // An empty or relative HOME is passed over, because callers append to the result and need an
    // absolute path.
    if (const char* home = getenv("HOME"); home && *home == '/') return home;
    // The password database entry of the real user id comes next; "/" is the last resort when
    // there is no entry.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// An empty USER is treated as unset. The final "user" keeps the profile path built from this name
// from ending in a bare separator when both sources fail.
std::string UserName() {
    if (const char* user = getenv("USER"); user && *user) return user;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
    return "user";
}


// The prefix's profile folder of this user: "C:\users\<name>", else the one profile that
// is not a shared one.
std::string PrefixProfile() {
    std::string own = "C:\\users\\" + UserName();
    if (ProgramDirectoryExists(own)) return own;
    std::string usersHost;
    if (HostPathFromProgramPath("C:\\users", usersHost)) {
        if (DIR* dir = opendir(usersHost.c_str())) {
            std::string found;
            // Entries come in the file system's own order, so with several personal profiles the
            // first one met is taken.
            while (dirent* e = readdir(dir)) {
                std::string_view name = e->d_name;
                // "." and ".." have to be skipped by name, since both would pass the directory
                // test below.
                if (name == "." || name == ".." || EqualsNoCase(name, "Public") || EqualsNoCase(name, "Default") ||
                    EqualsNoCase(name, "All Users") || EqualsNoCase(name, "Default User"))
                    continue;
                if (HostDirectoryExists(usersHost + "/" + std::string(name))) {
                    found = "C:\\users\\" + std::string(name);
                    break;
                }
            }
            // The loop leaves by break and not by return, so the directory is closed whether or
            // not a profile was found.
            closedir(dir);
            if (!found.empty()) return found;
        }
    }
    // Nothing suitable exists, so the path for the user's own name is returned as the place where
    // a profile would go.
    return own;
}

// The first candidate that exists, else the first one (so that it can be made).
std::string FirstExisting(const std::vector<std::string>& candidates) {
    // The list must hold at least one candidate, since front() on an empty vector is undefined.
    // Order is preference: the first is also the answer when none exists.
    for (const auto& c : candidates)
        if (ProgramDirectoryExists(c)) return c;
    return candidates.front();
}

// The folder the prefix's "Shell Folders" key names for the id (in UTF-8), when it has one.
bool ShellFolderValue(int32_t id, std::string& out) {
    // Ties a folder id to a registry value name and to the hive that holds it: the current user's
    // for personal folders, the local machine's for common ones.
    struct Entry {
        int32_t id;
        RegistryHandle hive;
        const char* name;
    };
    // Both desktop ids share one value. Ids without a row, such as kFolderFonts and
    // kFolderWindows, fall through to false and get their fixed path in PrefixFolder.
    static constexpr Entry kEntries[] = {
        {kFolderDesktop, kRegistryCurrentUser, "Desktop"},
        {kFolderDesktopDirectory, kRegistryCurrentUser, "Desktop"},
        {kFolderDocuments, kRegistryCurrentUser, "Personal"},
        {kFolderMusic, kRegistryCurrentUser, "My Music"},
        {kFolderAppData, kRegistryCurrentUser, "AppData"},
        {kFolderLocalAppData, kRegistryCurrentUser, "Local AppData"},
        {kFolderPrograms, kRegistryCurrentUser, "Programs"},
        {kFolderCommonDesktop, kRegistryLocalMachine, "Common Desktop"},
        {kFolderCommonDocuments, kRegistryLocalMachine, "Common Documents"},
        {kFolderCommonMusic, kRegistryLocalMachine, "CommonMusic"},
        {kFolderCommonAppData, kRegistryLocalMachine, "Common AppData"},
        {kFolderCommonPrograms, kRegistryLocalMachine, "Common Programs"},
    };
    for (const Entry& e : kEntries) {
        if (e.id != id) continue;
        RegistryHandle key = 0;
        // Once a row matches, a failure ends the search; the caller then falls back to the folder
        // layout on disk.
        if (RegistryOpenKey(e.hive, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            kRegistryRead, key) != kRegistrySuccess)
            return false;
        char ansi[1024];
        uint32_t size = sizeof ansi;
        uint32_t type = 0;
        uint32_t result = RegistryQueryValue(key, e.name, &type, reinterpret_cast<uint8_t*>(ansi), &size);
        // Closed before the result is looked at, so that no early return below leaves the key
        // open.
        RegistryCloseKey(key);
        // The size is taken to include the closing zero: below 2 there is no text at all, and the
        // conversion below is given size - 1 bytes.
        if (result != kRegistrySuccess || (type != kRegTypeString && type != kRegTypeExpandString) || size < 2)
            return false;
        // The registry answers in the ANSI code page; program paths are UTF-8.
        std::u16string units(size, u'\0');
        int32_t n = CodePageToUTF16(AnsiCodePage(), ansi, size - 1, units.data(), units.size());
        if (n <= 0) return false;
        // Three bytes per UTF-16 unit is the worst case in UTF-8: a single unit needs at most 3,
        // and a surrogate pair needs 4 for its two units. Ten units thus reserve 30 bytes. Code
        // page 65001 below is UTF-8.
        std::string utf8(size_t(n) * 3, '\0');
        int32_t m = UTF16ToCodePage(65001, units.data(), size_t(n), utf8.data(), utf8.size(), '?');
        if (m <= 0) return false;
        // Cut to the bytes really written before trailing separators are dropped. The loop stops
        // at three characters, so "C:\Docs\" becomes "C:\Docs" while the root "C:\" keeps its
        // separator.
        utf8.resize(size_t(m));
        while (utf8.size() > 3 && (utf8.back() == '\\' || utf8.back() == '/')) utf8.pop_back();
        // Written only on success, so a false return leaves the caller's string as it was.
        out = utf8;
        return true;
    }
    return false;
}

bool PrefixFolder(int32_t id, std::string& out) {
    if (ShellFolderValue(id, out)) return true;
    std::string profile = PrefixProfile();
    // Tries each name under the profile in turn. For {"Documents", "My Documents"}, a profile
    // holding only "My Documents" gives that one, and a profile with neither gives "Documents".
    auto user = [&](std::initializer_list<const char*> names) {
        std::vector<std::string> c;
        for (const char* n : names) c.push_back(profile + "\\" + n);
        return FirstExisting(c);
    };
    switch (id) {
    case kFolderDesktop:
    case kFolderDesktopDirectory: out = user({"Desktop"}); return true;
    case kFolderDocuments: out = user({"Documents", "My Documents"}); return true;
    case kFolderMusic: out = user({"Music", "My Music"}); return true;
    case kFolderAppData: out = user({"AppData\\Roaming", "Application Data"}); return true;
    case kFolderLocalAppData: out = user({"AppData\\Local", "Local Settings\\Application Data"}); return true;
    case kFolderPrograms:
        out = user({"AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs", "Start Menu\\Programs"});
        return true;
    // The shared and system folders from here on are fixed paths, returned without looking at the
    // disk.
    case kFolderCommonDesktop: out = "C:\\users\\Public\\Desktop"; return true;
    case kFolderCommonDocuments: out = "C:\\users\\Public\\Documents"; return true;
    case kFolderCommonMusic: out = "C:\\users\\Public\\Music"; return true;
    case kFolderCommonAppData: out = "C:\\ProgramData"; return true;
    case kFolderCommonPrograms: out = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"; return true;
    case kFolderFonts: out = "C:\\windows\\Fonts"; return true;
    case kFolderWindows: out = "C:\\windows"; return true;
    // Ids that are no real folder, such as kFolderRecycleBin, end here.
    default: return false;
    }
}

// A relative or empty value is ignored in favour of the default under the home folder. The value
// is returned as written and may end in a slash, which is why the public functions trim the
// result.
std::string XdgBase(const char* variable, const char* fallbackUnderHome) {
    if (const char* v = getenv(variable); v && *v == '/') return v;
    return HomeFolder() + "/" + fallbackUnderHome;
}

// A folder named in user-dirs.dirs (XDG_DOCUMENTS_DIR="$HOME/Documents"), else the default.
std::string XdgUserDir(std::string_view key, const char* fallbackUnderHome) {
    // When the file can't be opened the loop reads no line, and the default at the end applies.
    std::ifstream file(XdgBase("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
    std::string line;
    while (std::getline(file, line)) {
        std::string_view l = line;
        // The '=' must follow the key directly, so XDG_MUSIC_DIR does not match a line beginning
        // XDG_MUSIC_DIR2=. Lines that start with '#' or a blank fail the first test.
        if (!l.starts_with(key) || l.size() <= key.size() || l[key.size()] != '=') continue;
        l.remove_prefix(key.size() + 1);
        if (l.size() >= 2 && l.front() == '"' && l.back() == '"') l = l.substr(1, l.size() - 2);
        std::string value;
        // Only a leading $HOME is expanded. With a home of /home/u, the line
        // XDG_MUSIC_DIR="$HOME/Audio" has been cut to $HOME/Audio by now; dropping its 5
        // characters leaves /Audio, giving /home/u/Audio.
        if (l.starts_with("$HOME")) {
            value = HomeFolder() + std::string(l.substr(5));
        } else if (l.starts_with("/")) {
            value = std::string(l);
        } else {
            // A value of any other form is passed over and the search goes on, so the first usable
            // line decides.
            continue;
        }
        return value;
    }
    return HomeFolder() + "/" + fallbackUnderHome;
}

bool XdgFolder(int32_t id, std::string& host) {
    std::string data = XdgBase("XDG_DATA_HOME", ".local/share");
    switch (id) {
    case kFolderDesktop:
    case kFolderDesktopDirectory:
    case kFolderCommonDesktop: host = XdgUserDir("XDG_DESKTOP_DIR", "Desktop"); return true;
    case kFolderDocuments:
    case kFolderCommonDocuments: host = XdgUserDir("XDG_DOCUMENTS_DIR", "Documents"); return true;
    case kFolderMusic:
    case kFolderCommonMusic: host = XdgUserDir("XDG_MUSIC_DIR", "Music"); return true;
    // Without a prefix everything is the user's own: shared folders are not writable.
    case kFolderAppData:
    // Roaming, local and common data all share one directory here, so callers must not rely on
    // these ids being different places.
    case kFolderLocalAppData:
    case kFolderCommonAppData: host = data; return true;
    case kFolderPrograms:
    case kFolderCommonPrograms: host = data + "/applications"; return true;
    case kFolderFonts: host = data + "/fonts"; return true;
    default: return false;
    }
}

}  // namespace

bool SpecialFolderPath(int32_t id, std::string& out) {
    if (!WindowsPrefixFolder().empty()) return PrefixFolder(id, out);
    std::string host;
    if (!XdgFolder(id, host)) return false;
    // Trimmed while still a host path, because an environment variable or a user-dirs.dirs line
    // may end in a slash and the result must not: "/home/u/Music/" becomes "/home/u/Music".
    DropTrailingSlashes(host);
    out = ProgramPathFromHostPath(host);
    return true;
}

bool WindowsFolder(std::string& out) {
    if (WindowsPrefixFolder().empty()) return false;
    out = "C:\\windows";
    return true;
}

}  // namespace platform

namespace platform {

bool ProgramConfigurationFolder(std::string& out) {
    // The prefix is not consulted, so the folder is the host's own one even when the program runs
    // inside a prefix.
    std::string host = XdgBase("XDG_CONFIG_HOME", ".config");
    DropTrailingSlashes(host);
    // Only an absolute base can be translated to drive form; otherwise the call fails and leaves
    // out as it was.
    if (host.empty() || host.front() != '/') return false;
    out = ProgramPathFromHostPath(host + "/nq2keepall");
    return true;
}

}  // namespace platform

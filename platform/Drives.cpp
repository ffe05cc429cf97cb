#include "platform/Drives.h"
#include "platform/AsciiCase.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>

namespace platform {
namespace {

bool IsDirectory(const std::string& hostPath) {
    struct stat st{};
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An empty folder stands for the working folder: the name stays relative.
std::string JoinHost(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

// Resolves a link target relative to the folder holding the link, as a prefix's
// "dosdevices/c:" -> "../drive_c" does.
std::string ResolveLinkTarget(const std::string& folder, const std::string& target) {
    std::string joined = target.starts_with('/') ? target : JoinHost(folder, target);
    char buf[PATH_MAX];
    if (realpath(joined.c_str(), buf)) return buf;
    return joined;
}

class DriveTable {
public:
    std::vector<DriveMapping> drives;
    std::string prefix;

    void Load() {
        drives.clear();
        prefix = FindPrefix();
        if (!prefix.empty()) LoadDosDevices(prefix + "/dosdevices");
        bool haveZ = false;
        for (auto& d : drives) haveZ |= (d.letter == 'Z');
        if (!haveZ) drives.push_back({'Z', "/"});
    }

    const DriveMapping* Find(char letter) const {
        letter = UpperAscii(letter);
        for (auto& d : drives)
            if (d.letter == letter) return &d;
        return nullptr;
    }

private:
    static std::string FindPrefix() {
        if (const char* env = getenv("WINEPREFIX"); env && *env) {
            return IsDirectory(env) ? std::string(env) : std::string();
        }
        const char* home = getenv("HOME");
        if (!home || !*home) return {};
        std::string candidate = JoinHost(home, ".wine");
        return IsDirectory(candidate) ? candidate : std::string();
    }

    void LoadDosDevices(const std::string& folder) {
        DIR* dir = opendir(folder.c_str());
        if (!dir) return;
        while (dirent* e = readdir(dir)) {
            std::string_view name = e->d_name;
            // "c:" is a drive; "c::" is the raw device, which the program never opens.
            if (name.size() != 2 || name[1] != ':') continue;
            char letter = name[0];
            letter = UpperAscii(letter);
            if (letter < 'A' || letter > 'Z') continue;
            char target[PATH_MAX];
            std::string link = JoinHost(folder, name);
            ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = 0;
            std::string root = ResolveLinkTarget(folder, target);
            DropTrailingSlashes(root);
            drives.push_back({letter, root});
        }
        closedir(dir);
    }
};

struct CachedListing {
    timespec modified{};
    std::vector<std::string> names;
};

// The lock guards the drive table and the listing cache only: no disk access happens
// while it is held, so one thread's slow folder never holds up another's conversion.
std::mutex gLock;
std::optional<DriveTable> gDrives;
std::map<std::string, CachedListing> gListings;

DriveTable& Drives() {
    if (!gDrives) {
        gDrives.emplace();
        gDrives->Load();
    }
    return *gDrives;
}

std::vector<std::string> ReadNames(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) names.emplace_back(e->d_name);
        closedir(dir);
    }
    return names;
}

std::optional<std::string> MatchWithoutCase(const std::vector<std::string>& names, std::string_view name) {
    for (auto& n : names)
        if (EqualsNoCase(n, name)) return n;
    return std::nullopt;
}

// Looks the name up in the cached listing of folder when it is still current (its time
// unchanged); nullopt when there is no current listing, else the match (or "" for none).
std::optional<std::string> LookUpCached(const std::string& folder, const timespec& modified, std::string_view name) {
    std::lock_guard lock(gLock);
    auto it = gListings.find(folder);
    if (it == gListings.end() || it->second.names.empty() || it->second.modified.tv_sec != modified.tv_sec ||
        it->second.modified.tv_nsec != modified.tv_nsec)
        return std::nullopt;
    return MatchWithoutCase(it->second.names, name).value_or(std::string());
}

void StoreListing(const std::string& folder, const timespec& modified, std::vector<std::string> names) {
    std::lock_guard lock(gLock);
    CachedListing& cached = gListings[folder];
    cached.modified = modified;
    cached.names = std::move(names);
}

// Finds the name in the folder that matches without case. The listing is cached per
// folder and reread when the folder's time changes; since that time is coarse, a miss
// always rereads, so a name made just after a listing is still found.
std::optional<std::string> FindWithoutCase(const std::string& folder, std::string_view name) {
    struct stat st{};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    if (auto cached = LookUpCached(folder, st.st_mtim, name); cached && !cached->empty()) return cached;
    std::vector<std::string> names = ReadNames(folder);
    std::optional<std::string> match = MatchWithoutCase(names, name);
    StoreListing(folder, st.st_mtim, std::move(names));
    return match;
}

std::vector<std::string_view> SplitComponents(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\' || path[i] == '/') {
            if (i > start) parts.push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Lexical "." and ".." handling. Under a root ".." never climbs above it; a relative path
// keeps its leading ".." components, which climb from the working folder.
std::vector<std::string_view> Normalise(const std::vector<std::string_view>& parts, bool rooted) {
    std::vector<std::string_view> out;
    for (auto p : parts) {
        if (p == ".") continue;
        if (p == "..") {
            if (!out.empty() && out.back() != "..") {
                out.pop_back();
            } else if (!rooted) {
                out.push_back(p);
            }
            continue;
        }
        out.push_back(p);
    }
    return out;
}

// The components joined below base as spelled.
std::string JoinComponents(std::string base, const std::vector<std::string_view>& parts) {
    for (auto part : parts) base = JoinHost(base, part);
    return base;
}

std::string ResolveComponents(std::string base, const std::vector<std::string_view>& parts, struct stat& wholeStat,
                              bool& wholeFound) {
    // A path that exists as spelled needs no component searched without case: one look-up
    // of the whole path answers for every folder on the way.
    std::string whole = JoinComponents(base, parts);
    wholeFound = !parts.empty() && lstat(whole.c_str(), &wholeStat) == 0;
    if (wholeFound) return whole;
    bool searching = true;  // once a component is missing, nothing below it exists
    for (auto part : parts) {
        std::string exact = JoinHost(base, part);
        if (searching) {
            struct stat st{};
            if (lstat(exact.c_str(), &st) == 0) {
                base = std::move(exact);
                continue;
            }
            if (auto found = FindWithoutCase(base.empty() ? "." : base, part)) {
                base = JoinHost(base, *found);
                continue;
            }
            searching = false;
        }
        base = std::move(exact);
    }
    return base;
}

}  // namespace

std::vector<DriveMapping> MappedDrives() {
    std::lock_guard lock(gLock);
    return Drives().drives;
}

void ReloadDriveMappings() {
    std::lock_guard lock(gLock);
    gDrives.reset();
    gListings.clear();
}

std::string WindowsPrefixFolder() {
    std::lock_guard lock(gLock);
    return Drives().prefix;
}

void ForgetCachedListings() {
    std::lock_guard lock(gLock);
    gListings.clear();
}

bool HostPathFromProgramPath(std::string_view path, std::string& hostPath) {
    struct stat wholeStat{};
    bool wholeFound = false;
    return HostPathFromProgramPath(path, hostPath, wholeStat, wholeFound);
}

namespace {

// The drive's host root and the rest of the path below it; false for unmapped drives and
// UNC paths.
bool SplitProgramRoot(std::string_view path, std::string& root, std::string_view& rest) {
    if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'))
        return false;  // UNC and device paths have no host form
    rest = path;
    std::lock_guard lock(gLock);
    if (path.size() >= 2 && path[1] == ':') {
        const DriveMapping* drive = Drives().Find(path[0]);
        if (!drive) return false;
        root = drive->hostRoot;
        rest = path.substr(2);
    } else if (!path.empty() && (path[0] == '\\' || path[0] == '/')) {
        root = Drives().Find('Z')->hostRoot;
    }
    return true;
}

// The drive's host root and the path's components below it, "." and ".." applied.
bool SplitProgramPath(std::string_view path, std::string& root, std::vector<std::string_view>& parts) {
    std::string_view rest;
    if (!SplitProgramRoot(path, root, rest)) return false;
    parts = Normalise(SplitComponents(rest), !root.empty());
    return true;
}

// The components of rest joined onto out (which holds the root, rootSize bytes) as
// JoinComponents joins what Normalise keeps of them, written in place: a ".." takes back
// the last kept name, which starts after the last separator (names hold none).
void AppendSpelled(std::string_view rest, size_t rootSize, std::string& out) {
    const bool rooted = rootSize != 0;
    size_t names = 0;  // kept names after any leading ".."
    size_t start = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != '\\' && rest[i] != '/') continue;
        const std::string_view part = rest.substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == ".") continue;
        if (part == ".." && names > 0) {
            const size_t slash = out.rfind('/');
            const size_t nameStart = slash == std::string::npos ? rootSize : std::max(rootSize, slash + 1);
            // A root ending in '/' (or none) took the name without a separator of its own.
            out.resize(nameStart == rootSize ? rootSize : nameStart - 1);
            --names;
            continue;
        }
        if (part == ".." && rooted) continue;  // never above the root
        if (part != "..") ++names;
        if (!out.empty() && out.back() != '/') out += '/';
        out += part;
    }
}

std::string FinishHostPath(std::string_view path, const std::string& root, std::string resolved) {
    if (resolved.empty()) resolved = root.empty() ? "." : root;
    // Keep a trailing separator: callers use it to mean "this is a folder".
    if (!path.empty() && (path.back() == '\\' || path.back() == '/') && resolved.back() != '/')
        resolved += '/';
    return resolved;
}

}  // namespace

bool HostPathFromProgramPath(std::string_view path, std::string& hostPath, struct stat& wholeStat,
                             bool& wholeFound) {
    wholeFound = false;
    std::string root;
    std::vector<std::string_view> parts;
    if (!SplitProgramPath(path, root, parts)) return false;
    hostPath = FinishHostPath(path, root, ResolveComponents(root, parts, wholeStat, wholeFound));
    return true;
}

// Every file opened for reading comes here first: the path is written straight into
// hostPath, with no string or list of its own per component.
void DropTrailingSlashes(std::string& hostPath) {
    while (hostPath.size() > 1 && hostPath.back() == '/') hostPath.pop_back();
}

bool HostPathAsSpelled(std::string_view path, std::string& hostPath) {
    hostPath.clear();
    std::string_view rest;
    if (!SplitProgramRoot(path, hostPath, rest)) return false;
    const size_t rootSize = hostPath.size();
    // Room for every name with a separator, one more before the first and one after the
    // last: the string grows once.
    hostPath.reserve(rootSize + rest.size() + 2);
    AppendSpelled(rest, rootSize, hostPath);
    if (hostPath.empty()) hostPath = ".";
    // Keep a trailing separator, as FinishHostPath does.
    if (!path.empty() && (path.back() == '\\' || path.back() == '/') && hostPath.back() != '/') hostPath += '/';
    return true;
}

std::string ProgramPathFromHostPath(std::string_view hostPath) {
    std::string out;
    if (!hostPath.starts_with('/')) {
        out.assign(hostPath);
        for (char& c : out)
            if (c == '/') c = '\\';
        return out;
    }
    std::vector<DriveMapping> drives = MappedDrives();
    const DriveMapping* best = nullptr;
    for (auto& d : drives) {
        const std::string& r = d.hostRoot;
        bool matches = r == "/" || (hostPath.starts_with(r) &&
                                    (hostPath.size() == r.size() || hostPath[r.size()] == '/'));
        if (matches && (!best || r.size() > best->hostRoot.size() ||
                        (r.size() == best->hostRoot.size() && d.letter == 'Z')))
            best = &d;
    }
    std::string_view rest = hostPath;
    if (best && best->hostRoot != "/") rest = hostPath.substr(best->hostRoot.size());
    out += best ? best->letter : 'Z';
    out += ':';
    if (rest.empty()) rest = "/";
    for (char c : rest) out += (c == '/') ? '\\' : c;
    return out;
}

}  // namespace platform

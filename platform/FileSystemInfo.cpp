/*
 * Answers questions about the host's volumes, folders, file times and drives for callers that
 * speak drive-form paths. A query translates its path to a host path first, then asks the system
 * through stat, statvfs or a directory read, and answers false when either step fails. Questions
 * about a volume climb to the nearest existing ancestor, so the path itself may still be missing.
 * The drive functions build on each other: the current letter and the folder of a drive are both
 * derived from WorkingFolder. This code keeps no state between calls.
 */
#include "platform/FileSystemInfo.h"

#include "platform/Drives.h"
#include "platform/FileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace platform {
namespace {

char UpperLetter(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// The nearest existing folder at or above a host path, so that paths of files still to
// be made can be asked about their volume.
std::string ExistingAncestor(std::string host) {
    struct stat st{};
    while (!host.empty()) {
        // With only /data present, /data/new/a.txt is tried, then /data/new, then /data is
        // returned. An existing file is returned as itself, which serves as well, since its volume
        // is the one asked for. A dangling link counts as missing because stat follows it.
        if (stat(host.c_str(), &st) == 0) return host;
        size_t slash = host.rfind('/');
        // A relative name with no slash left lies in the working folder.
        if (slash == std::string::npos) return ".";
        host = slash == 0 ? "/" : host.substr(0, slash);
        // The root ends the climb: cutting it again would give the root once more.
        if (host == "/") return host;
    }
    return ".";
}

}  // namespace

bool FreeDiskSpace(std::string_view programPath, uint64_t& freeBytes, uint32_t* error) {
    // Cleared first, so a failed call leaves 0 and not the caller's old value.
    freeBytes = 0;
    std::string host;
    if (!HostPathFromProgramPath(programPath, host)) {
        if (error) *error = kErrorPathNotFound;
        return false;
    }
    struct statvfs vfs{};
    if (statvfs(ExistingAncestor(host).c_str(), &vfs) != 0) {
        if (error) *error = ErrorFromErrno(errno);
        return false;
    }
    // f_bavail counts blocks in units of f_frsize, so that is the factor to use and not f_bsize.
    // Both are widened before the multiplication: 2,000,000 blocks of 4096 bytes give
    // 8,192,000,000, more than 32 bits hold.
    freeBytes = uint64_t(vfs.f_bavail) * uint64_t(vfs.f_frsize);
    return true;
}

std::string TemporaryFolder() {
    const char* env = getenv("TMPDIR");
    // An unset, empty or relative TMPDIR falls back to /tmp; a relative one would change its
    // meaning with the working folder.
    std::string host = (env && *env == '/') ? env : "/tmp";
    DropTrailingSlashes(host);
    std::string out = ProgramPathFromHostPath(host);
    if (out.back() != '\\') out += '\\';
    return out;
}

bool WorkingFolder(std::string& out) {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return false;
    out = ProgramPathFromHostPath(buf);
    // A bare "Z:" names the drive's current folder on Windows, so the root needs its backslash.
    if (out.size() == 2 && out[1] == ':') out += '\\';
    return true;
}

char CurrentDriveLetter() {
    std::string cwd;
    if (!WorkingFolder(cwd) || cwd.size() < 2 || cwd[1] != ':') return 'C';
    return UpperLetter(cwd[0]);
}

bool WorkingFolderOfDrive(char letter, std::string& out) {
    letter = UpperLetter(letter);
    std::vector<DriveMapping> drives = MappedDrives();
    // The letter is compared in upper case; an unmapped one leaves out untouched.
    if (std::none_of(drives.begin(), drives.end(), [&](const DriveMapping& d) { return d.letter == letter; }))
        return false;
    std::string cwd;
    // With Z:\home\me as working folder, 'z' answers that folder, while a mapped 'd' answers
    // "D:\".
    if (WorkingFolder(cwd) && cwd.size() >= 2 && UpperLetter(cwd[0]) == letter) {
        out = cwd;
        return true;
    }
    out = std::string(1, letter) + ":\\";
    return true;
}

namespace {

// Keeps whole seconds only; the nanosecond parts are dropped, so two changes within one second can
// look equal.
void SetTimes(const struct stat& st, FileTimes& times) {
    times.created = int64_t(st.st_ctim.tv_sec);
    times.modified = int64_t(st.st_mtim.tv_sec);
    times.accessed = int64_t(st.st_atim.tv_sec);
}

// A path that exists as spelled is answered by one stat, without the path's look-up
// (the package scan asks for thousands of them); any failure leaves the ordinary way.
bool QueryFileTimesAsSpelled(std::string_view programPath, FileTimes& times) {
    std::string host;
    if (programPath.empty() || !HostPathAsSpelled(programPath, host)) return false;
    // A slash after a file's name would make stat fail with ENOTDIR.
    DropTrailingSlashes(host);
    struct stat st{};
    if (stat(host.c_str(), &st) != 0) return false;
    SetTimes(st, times);
    return true;
}

}  // namespace

bool QueryFileTimes(std::string_view programPath, FileTimes& times) {
    // Zeroed before either attempt, so a false answer comes with all times at 0.
    times = FileTimes{};
    if (QueryFileTimesAsSpelled(programPath, times)) return true;
    std::string host;
    struct stat st{};
    bool found = false;
    if (!HostPathFromProgramPath(programPath, host, st, found)) return false;
    DropTrailingSlashes(host);
    // The translation's lstat answers unless the entry is a link, which stat follows.
    if ((!found || S_ISLNK(st.st_mode)) && stat(host.c_str(), &st) != 0) return false;
    SetTimes(st, times);
    return true;
}

bool OnSameVolume(std::string_view programPathA, std::string_view programPathB) {
    std::string a, b;
    if (!HostPathFromProgramPath(programPathA, a) || !HostPathFromProgramPath(programPathB, b)) return false;
    struct stat sa{}, sb{};
    // Each side climbs on its own, so neither path has to exist. A failed translation or stat
    // answers false, which callers cannot tell from different volumes.
    if (stat(ExistingAncestor(a).c_str(), &sa) != 0 || stat(ExistingAncestor(b).c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev;
}

bool QueryFolderIdentity(std::string_view programPath, FolderIdentity& identity, uint32_t* error) {
    std::string host;
    if (programPath.empty() || !HostPathFromProgramPath(programPath, host)) {
        // An empty path is reported as not found, while one that does not translate is an invalid
        // name.
        if (error) *error = programPath.empty() ? kErrorPathNotFound : kErrorInvalidName;
        return false;
    }
    struct stat st{};
    if (stat(host.c_str(), &st) != 0) {
        if (error) *error = errno == ENOENT ? kErrorPathNotFound : ErrorFromErrno(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        if (error) *error = kErrorPathNotFound;
        return false;
    }
    // Node numbers are unique only within one device, so the pair is needed to identify a folder.
    identity.device = uint64_t(st.st_dev);
    identity.node = uint64_t(st.st_ino);
    return true;
}

bool ListFolderKinds(std::string_view programPath, std::vector<FolderName>& entries, uint32_t* error) {
    entries.clear();
    std::string host;
    if (programPath.empty() || !HostPathFromProgramPath(programPath, host)) {
        if (error) *error = programPath.empty() ? kErrorPathNotFound : kErrorInvalidName;
        return false;
    }
    DIR* dir = opendir(host.c_str());
    if (!dir) {
        if (error) *error = errno == ENOENT ? kErrorPathNotFound : ErrorFromErrno(errno);
        return false;
    }
    // The descriptor belongs to dir and is closed with it by closedir.
    int dfd = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        FolderName entry;
        entry.name.assign(name);
        unsigned char type = e->d_type;
        // Some file systems leave the kind out of the directory record. The status call must not
        // follow links here, or a link would pass for its target; an entry that vanished meanwhile
        // is skipped.
        if (type == DT_UNKNOWN) {
            struct stat st{};
            if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // Sockets, pipes and devices fall in with files, since only links and folders are told
            // apart below.
            type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_LNK) {
            entry.isSymlink = true;
            struct stat target{};
            // Flags of 0 follow the link.
            entry.isDirectory = fstatat(dfd, e->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        } else {
            entry.isDirectory = type == DT_DIR;
        }
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return true;
}

std::vector<LogicalDrive> LogicalDrives() {
    std::vector<LogicalDrive> out;
    for (const DriveMapping& d : MappedDrives()) out.push_back({d.letter, kDriveFixed});
    std::sort(out.begin(), out.end(), [](const LogicalDrive& x, const LogicalDrive& y) { return x.letter < y.letter; });
    return out;
}

bool VolumeLabel(std::string_view, std::string& label) {
    label.clear();
    return false;
}

}  // namespace platform

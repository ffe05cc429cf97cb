#include "platform/FileMove.h"

#include "platform/Drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {
namespace {

// renameat2's flag: fail with EEXIST instead of replacing the target.
constexpr unsigned kRenameNoReplace = 1;
constexpr size_t kCopyChunkBytes = size_t(1) << 20;

std::atomic<FileMoveFault> gFault{nullptr};

// The injected error of a step, or 0.
int Injected(FileMoveStep step) {
    const FileMoveFault fault = gFault.load();
    return fault ? fault(step) : 0;
}

bool Fail(int* error, int value) {
    if (error) *error = value;
    return false;
}

bool ToHost(std::string_view path, std::string& host) {
    if (path.empty() || !HostPathFromProgramPath(path, host)) return false;
    DropTrailingSlashes(host);
    return true;
}

std::string FolderOf(const std::string& host) {
    const size_t slash = host.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : host.substr(0, slash);
}

std::string LeafOf(const std::string& host) {
    const size_t slash = host.rfind('/');
    return slash == std::string::npos ? host : host.substr(slash + 1);
}

// Best effort: the new and removed names reach the disk with the folder.
void SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// A hard link to the new name (never replacing), then the old name removed; when the old
// name cannot go, the new one goes again so the file keeps exactly one name.
int LinkThenUnlink(const std::string& from, const std::string& to) {
    if (const int err = Injected(FileMoveStep::kLink)) return err;
    if (link(from.c_str(), to.c_str()) != 0) return errno;
    if (unlink(from.c_str()) != 0) {
        const int err = errno;
        unlink(to.c_str());
        return err;
    }
    return 0;
}

int WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        if (const int err = Injected(FileMoveStep::kCopyWrite)) return err;
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        size -= size_t(written);
    }
    return 0;
}

// Copies the open source into the open copy and flushes the copy to the disk.
int CopyContents(int source, int copy, const struct stat& info) {
    std::vector<char> chunk(kCopyChunkBytes);
    for (;;) {
        const ssize_t got = read(source, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (got == 0) break;
        if (const int err = WriteAll(copy, chunk.data(), size_t(got))) return err;
    }
    if (fchmod(copy, info.st_mode & 07777) != 0) return errno;
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    futimens(copy, times);
    if (const int err = Injected(FileMoveStep::kSync)) return err;
    return fsync(copy) == 0 ? 0 : errno;
}

// A private name beside to holding a copy of the regular file or link at from; *made is
// that name once it exists.
int MakeCopy(const std::string& from, const std::string& to, const struct stat& info, std::string* made) {
    std::string pattern = FolderOf(to) + "/." + LeafOf(to) + ".moving-XXXXXX";
    if (S_ISLNK(info.st_mode)) {
        std::vector<char> target(size_t(info.st_size) + 1);
        const ssize_t length = readlink(from.c_str(), target.data(), target.size());
        if (length < 0) return errno;
        if (size_t(length) >= target.size()) return ENAMETOOLONG;  // the link changed meanwhile
        // A temporary name for the link: mkstemp's file is replaced by nothing, the
        // symlink takes a fresh unique name the same way.
        const int placeholder = mkostemp(pattern.data(), O_CLOEXEC);
        if (placeholder < 0) return errno;
        close(placeholder);
        unlink(pattern.c_str());
        if (symlink(std::string(target.data(), size_t(length)).c_str(), pattern.c_str()) != 0) return errno;
        *made = pattern;
        return 0;
    }
    if (!S_ISREG(info.st_mode)) return EINVAL;
    const int source = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (source < 0) return errno;
    const int copy = mkostemp(pattern.data(), O_CLOEXEC);
    if (copy < 0) {
        const int err = errno;
        close(source);
        return err;
    }
    *made = pattern;
    const int err = CopyContents(source, copy, info);
    close(source);
    if (close(copy) != 0 && err == 0) return errno;
    return err;
}

// The move across devices: copy, sync, link into place without replacing, then remove the
// old name. Every failure leaves only the original.
int MoveAcross(const std::string& from, const std::string& to) {
    struct stat info{};
    if (lstat(from.c_str(), &info) != 0) return errno;
    std::string copy;
    int err = MakeCopy(from, to, info, &copy);
    if (err == 0) err = Injected(FileMoveStep::kLink);
    if (err == 0 && link(copy.c_str(), to.c_str()) != 0) err = errno;
    if (!copy.empty()) unlink(copy.c_str());
    if (err != 0) return err;
    SyncFolder(FolderOf(to));
    if (unlink(from.c_str()) != 0) {
        err = errno;
        unlink(to.c_str());
        return err;
    }
    SyncFolder(FolderOf(from));
    return 0;
}

}  // namespace

void SetFileMoveFault(FileMoveFault fault) { gFault.store(fault); }

int RenameHostNoReplace(const std::string& from, const std::string& to) {
    int err = Injected(FileMoveStep::kRename);
    if (err == 0) {
        if (syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kRenameNoReplace) == 0) return 0;
        err = errno;
    }
    // File systems without the no-replace rename refuse the flag.
    if (err != EINVAL && err != ENOSYS) return err;
    struct stat info{};
    if (lstat(from.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        if (access(to.c_str(), F_OK) == 0) return EEXIST;
        return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    return LinkThenUnlink(from, to);
}

bool MoveFileNoReplace(std::string_view from, std::string_view to, int* error) {
    std::string hostFrom, hostTo;
    if (!ToHost(from, hostFrom) || !ToHost(to, hostTo)) return Fail(error, ENOENT);
    int err = RenameHostNoReplace(hostFrom, hostTo);
    if (err == EXDEV) err = MoveAcross(hostFrom, hostTo);
    return err == 0 || Fail(error, err);
}

bool RemoveOnePath(std::string_view path, int* error) {
    std::string host;
    if (!ToHost(path, host)) return Fail(error, ENOENT);
    return unlink(host.c_str()) == 0 || Fail(error, errno);
}

}  // namespace platform

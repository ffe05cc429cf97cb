/*
 * Carries out Windows-style file operations with POSIX calls. A path is first turned into a host
 * path, then one or more system calls do the work, and a failing errno is turned into a Windows
 * error code, with extra checks where one errno covers two Windows errors. FileHandle owns one
 * descriptor: Open fills it through Adopt, and the other methods need it open. Path functions
 * report errors through an optional pointer, while the reading, writing and seeking methods keep
 * theirs in lastError_. The call counter and the change hook are shared by all handles and
 * threads.
 */
#include "platform/FileIO.h"
#include "platform/FileMove.h"

#include "platform/Drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

std::atomic<uint64_t> gCallCount{0};

// Relaxed order is enough because the counter is only a tally; no other data is published through
// it.
void CountCall() { gCallCount.fetch_add(1, std::memory_order_relaxed); }

std::atomic<FileChangeHook> gFileChangeHook{nullptr};

void FileChanged() {
    // The hook is loaded once, so a SetFileChangeHook(nullptr) on another thread cannot fall
    // between the test and the call.
    if (const auto hook = gFileChangeHook.load()) hook();
}

void SetError(uint32_t* error, uint32_t value) {
    if (error) *error = value;
}

// A program path as a host path for the file calls; the translation's lstat of the whole
// path goes to wholeStat when it made one (wholeFound).
bool ToHost(std::string_view path, std::string& host, uint32_t* error, struct stat& wholeStat, bool& wholeFound) {
    if (path.empty() || !HostPathFromProgramPath(path, host, wholeStat, wholeFound)) {
        SetError(error, path.empty() ? kErrorPathNotFound : kErrorInvalidName);
        return false;
    }
    DropTrailingSlashes(host);
    return true;
}

bool ToHost(std::string_view path, std::string& host, uint32_t* error) {
    struct stat wholeStat{};
    bool wholeFound = false;
    return ToHost(path, host, error, wholeStat, wholeFound);
}

// Tells a missing file from a missing folder, which ENOENT alone does not: "/a/b" looks at "/a",
// and "/a" looks at "/". A name without a slash counts as having its parent.
bool ParentExists(const std::string& host) {
    size_t slash = host.rfind('/');
    if (slash == std::string::npos) return true;
    std::string parent = slash == 0 ? "/" : host.substr(0, slash);
    struct stat st{};
    return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only the owner's write bit decides read-only. Archive is the fallback for a file with no other
// bit: "notes" with mode 0644 gives 0x20, while ".cfg" with mode 0444 gives 0x1 | 0x2 = 0x3
// without archive.
uint32_t AttributesFrom(const struct stat& st, std::string_view name, bool isLink) {
    uint32_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= kAttributeDirectory;
    if (!(st.st_mode & S_IWUSR)) a |= kAttributeReadOnly;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") a |= kAttributeHidden;
    if (isLink) a |= kAttributeReparsePoint;
    if (a == 0) a = S_ISDIR(st.st_mode) ? kAttributeDirectory : kAttributeArchive;
    return a;
}

std::string_view LeafName(const std::string& host) {
    size_t slash = host.rfind('/');
    return slash == std::string::npos ? std::string_view(host) : std::string_view(host).substr(slash + 1);
}

// Takes the advisory lock that stands for the Windows share mode of this opener.
bool TakeShareLock(int fd, uint32_t access, uint32_t share) {
    // A reader sharing only reading takes LOCK_SH, so a second such reader gets in, while a writer
    // that does not share writing asks for LOCK_EX and is refused. An opener that shares writing
    // takes no lock. LOCK_NB turns a conflict into an immediate refusal instead of a wait, and
    // since flock belongs to the open file, two opens in one process conflict as well.
    int op = 0;
    if (share == 0 || ((access & kAccessWrite) && !(share & kShareWrite)))
        op = LOCK_EX;
    else if (!(share & kShareWrite))
        op = LOCK_SH;
    if (op == 0) return true;
    return flock(fd, op | LOCK_NB) == 0;
}

// Whether the opened descriptor is a plain file, its status in opened. A plain file
// ignores the non-blocking flag, so only other kinds need it cleared. The open sets no
// other status flag that F_SETFL changes, so clearing needs no read.
bool IsOpenedRegular(int fd, int flags, struct stat& opened) {
    const bool regular = fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
    if (!regular) fcntl(fd, F_SETFL, flags);
    return regular;
}

}  // namespace

uint32_t ErrorFromErrno(int err) {
    switch (err) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return kErrorAccessDenied;
    // RenamePath and CreateFolder handle EEXIST themselves, because they report
    // kErrorAlreadyExists instead.
    case EEXIST: return kErrorFileExists;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case ENOMEM: return kErrorNotEnoughMemory;
    case ENAMETOOLONG: return kErrorFilenameTooLong;
    case EWOULDBLOCK: return kErrorSharingViolation;
    case EBADF: return kErrorInvalidHandle;
    case EINVAL: return kErrorInvalidParameter;
    case EIO: return kErrorWriteFault;
    default: return kErrorAccessDenied;
    }
}

uint64_t FileSystemCallCount() { return gCallCount.load(std::memory_order_relaxed); }

void SetFileChangeHook(FileChangeHook hook) { gFileChangeHook.store(hook); }

FileHandle::~FileHandle() { Close(); }

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(other.fd_), lastError_(other.lastError_), regular_(other.regular_), openedSize_(other.openedSize_) {
    // The source must give up the descriptor, or its destructor would close the file under the new
    // owner.
    other.fd_ = -1;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed first, or it would leak together with its share
        // lock. The self-assignment test above keeps this from closing the very file being kept.
        Close();
        fd_ = other.fd_;
        lastError_ = other.lastError_;
        regular_ = other.regular_;
        openedSize_ = other.openedSize_;
        other.fd_ = -1;
    }
    return *this;
}

void FileHandle::Adopt(int fd, bool regular, const struct stat& opened) {
    fd_ = fd;
    regular_ = regular;
    openedSize_ = regular ? int64_t(opened.st_size) : 0;
}

bool FileHandle::Open(std::string_view path, uint32_t access, uint32_t share, uint32_t creation,
                      uint32_t& error) {
    // A handle that is reused lets go of its old file first, even when the new open then fails.
    Close();
    error = kErrorSuccess;
    if (creation == kOpenExisting && access == kAccessRead && OpenReadingAsSpelled(path, share)) return true;
    std::string host;
    struct stat st{};
    bool wholeFound = false;
    if (!ToHost(path, host, &error, st, wholeFound)) return false;
    if (creation < kCreateNew || creation > kTruncateExisting || (access & (kAccessRead | kAccessWrite)) == 0) {
        error = kErrorInvalidParameter;
        return false;
    }
    if (creation == kTruncateExisting && !(access & kAccessWrite)) {
        error = kErrorInvalidParameter;
        return false;
    }
    int flags = O_CLOEXEC;
    flags |= (access & kAccessWrite) ? ((access & kAccessRead) ? O_RDWR : O_WRONLY) : O_RDONLY;

    // The path translation's lstat answers unless the entry is a link, which stat follows.
    const bool existed = (wholeFound && !S_ISLNK(st.st_mode)) || stat(host.c_str(), &st) == 0;
    // open would accept a folder for reading, so folders have to be refused explicitly.
    if (existed && S_ISDIR(st.st_mode)) {
        error = kErrorAccessDenied;
        return false;
    }
    switch (creation) {
    // O_EXCL makes the check and the creation one step in the kernel, so of two openers creating
    // the same file only one succeeds; the other gets EEXIST, reported as kErrorFileExists.
    case kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case kCreateAlways: flags |= O_CREAT; break;
    case kOpenAlways: flags |= O_CREAT; break;
    default: break;
    }
    if (!existed && (creation == kOpenExisting || creation == kTruncateExisting)) {
        error = ParentExists(host) ? kErrorFileNotFound : kErrorPathNotFound;
        return false;
    }
    // Opening never waits: a FIFO without a peer would block the open forever. The file
    // then reads and writes in the ordinary, blocking way.
    int fd = open(host.c_str(), flags | O_NONBLOCK, 0666);
    if (fd < 0) {
        int err = errno;
        // With O_CREAT a missing file is no error, so ENOENT here usually points at the folder:
        // creating "/a/b/c" without "/a/b" gives kErrorPathNotFound.
        error = (err == ENOENT && !ParentExists(host)) ? kErrorPathNotFound : ErrorFromErrno(err);
        return false;
    }
    struct stat opened{};
    const bool regular = IsOpenedRegular(fd, flags, opened);
    if (!TakeShareLock(fd, access, share)) {
        // Until Adopt runs the descriptor belongs to this function alone, so each failing exit
        // must close it.
        close(fd);
        error = kErrorSharingViolation;
        return false;
    }
    // Truncation comes after the share check, so a refused opener never cuts the file.
    if (existed && (creation == kCreateAlways || creation == kTruncateExisting)) {
        if (ftruncate(fd, 0) != 0) {
            error = ErrorFromErrno(errno);
            close(fd);
            return false;
        }
        FileChanged();
    }
    Adopt(fd, regular, opened);
    if (existed && (creation == kCreateAlways || creation == kOpenAlways)) error = kErrorAlreadyExists;
    return true;
}

// A file only read, whose path exists as spelled, opens without the path's look-up and
// existence check (open answers both). Any failure leaves the ordinary way to find the
// path without case and to give the error its meaning.
bool FileHandle::OpenReadingAsSpelled(std::string_view path, uint32_t share) {
    std::string host;
    if (path.empty() || !HostPathAsSpelled(path, host)) return false;
    DropTrailingSlashes(host);
    const int flags = O_CLOEXEC | O_RDONLY;
    const int fd = open(host.c_str(), flags | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat opened{};
    const bool regular = IsOpenedRegular(fd, flags, opened);
    // A folder, or a file another holder keeps from readers, goes the ordinary way, which
    // refuses it with its error.
    if (S_ISDIR(opened.st_mode) || !TakeShareLock(fd, kAccessRead, share)) {
        close(fd);
        return false;
    }
    Adopt(fd, regular, opened);
    return true;
}

void FileHandle::Close() {
    if (fd_ >= 0) {
        close(fd_);  // also drops the share lock
        fd_ = -1;
    }
}

bool FileHandle::IsRegularFile() const { return fd_ >= 0 && regular_; }

// Reads until size bytes, the end or an error; readSome(at, count, done) is one call of
// read or pread. An error after some bytes answers those bytes.
template <class ReadSome>
int64_t FileHandle::ReadFully(void* buffer, uint64_t size, ReadSome readSome) {
    // A short read does not end the loop: a request for 100 bytes answered with 60 and then 40
    // returns 100, and one answered with 60 and then 0 returns 60. An interrupted call is repeated
    // without moving on, and counts as a call again. An error after 60 bytes returns 60 but still
    // sets lastError_.
    uint64_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < size) {
        CountCall();
        ssize_t n = readSome(out + done, size - done, done);
        if (n < 0) {
            if (errno == EINTR) continue;
            lastError_ = ErrorFromErrno(errno);
            return done ? int64_t(done) : -1;
        }
        if (n == 0) break;
        done += uint64_t(n);
    }
    return int64_t(done);
}

int64_t FileHandle::Read(void* buffer, uint64_t size) {
    // read moves the file position itself, so the count done so far is not needed.
    return ReadFully(buffer, size, [this](char* at, uint64_t count, uint64_t) { return read(fd_, at, count); });
}

int64_t FileHandle::ReadAt(void* buffer, uint64_t size, int64_t offset) {
    return ReadFully(buffer, size, [this, offset](char* at, uint64_t count, uint64_t done) {
        // pread does not move the position, so the progress is added by hand: from offset 1000,
        // after 60 bytes, the next call reads at 1060.
        return pread(fd_, at, count, off_t(offset + int64_t(done)));
    });
}

int64_t FileHandle::Write(const void* buffer, uint64_t size) {
    uint64_t done = 0;
    auto* in = static_cast<const char*>(buffer);
    while (done < size) {
        CountCall();
        ssize_t n = write(fd_, in + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            lastError_ = ErrorFromErrno(errno);
            // Unlike ReadFully, an error after some bytes returns -1, although those bytes are
            // already written and the position has moved past them.
            return -1;
        }
        done += uint64_t(n);
        // Called for each write that succeeds, not once per request, so the hook also sees a
        // partly written state.
        FileChanged();
    }
    return int64_t(done);
}

int64_t FileHandle::Seek(int64_t offset, SeekFrom from) {
    CountCall();
    int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
    off_t r = lseek(fd_, off_t(offset), whence);
    if (r < 0) {
        lastError_ = ErrorFromErrno(errno);
        return -1;
    }
    return int64_t(r);
}

int64_t FileHandle::Size() const {
    struct stat st{};
    if (fstat(fd_, &st) != 0) return -1;
    return int64_t(st.st_size);
}

bool FileHandle::SetEndOfFile() {
    // A seek by zero from the current place only asks for the position. After Seek to 4096 in a
    // 100-byte file, the ftruncate extends it to 4096 with zero bytes; after Seek to 40 it cuts it
    // to 40.
    off_t pos = lseek(fd_, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(fd_, pos) != 0) {
        lastError_ = ErrorFromErrno(errno);
        return false;
    }
    FileChanged();
    return true;
}

bool FileHandle::Flush() {
    // fsync answers EINVAL for descriptors that cannot be synced, such as a pipe; there is nothing
    // to flush, so that counts as success.
    if (fsync(fd_) != 0 && errno != EINVAL) {
        lastError_ = ErrorFromErrno(errno);
        return false;
    }
    return true;
}

bool QueryFileInfo(std::string_view path, FileInfo& info, uint32_t* error) {
    // Clearing first means a failure leaves exists false and no facts from an earlier query.
    info = FileInfo{};
    std::string host;
    struct stat lst{};
    bool known = false;
    if (!ToHost(path, host, error, lst, known)) return false;
    // The lstat is made only when the path translation has not already supplied one.
    if (!known && lstat(host.c_str(), &lst) != 0) {
        SetError(error, ParentExists(host) ? kErrorFileNotFound : kErrorPathNotFound);
        return false;
    }
    struct stat st = lst;
    bool isLink = S_ISLNK(lst.st_mode);
    if (isLink && stat(host.c_str(), &st) != 0) st = lst;  // dangling link: describe the link
    info.exists = true;
    info.isSymlink = isLink;
    info.isDirectory = S_ISDIR(st.st_mode);
    // Only plain files report a size, so a folder or a dangling link gives 0.
    info.size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
    info.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.attributes = AttributesFrom(st, LeafName(host), isLink);
    return true;
}

bool SetFileAttributes(std::string_view path, uint32_t attributes, uint32_t* error) {
    std::string host;
    if (!ToHost(path, host, error)) return false;
    struct stat st{};
    if (stat(host.c_str(), &st) != 0) {
        SetError(error, ErrorFromErrno(errno));
        return false;
    }
    // The mask drops the file type bits. Setting read-only removes write permission for everyone,
    // but clearing it gives it back to the owner alone: 0666 becomes 0444, then 0644.
    mode_t mode = st.st_mode & 07777;
    mode = (attributes & kAttributeReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (chmod(host.c_str(), mode) != 0) {
        SetError(error, ErrorFromErrno(errno));
        return false;
    }
    return true;
}

bool RenamePath(std::string_view from, std::string_view to, uint32_t* error) {
    std::string hostFrom, hostTo;
    if (!ToHost(from, hostFrom, error) || !ToHost(to, hostTo, error)) return false;
    const int err = RenameHostNoReplace(hostFrom, hostTo);
    if (err == 0) {
        FileChanged();
        return true;
    }
    // ENOENT can mean a missing source or a missing target folder. If the source can still be
    // found, the target's folder is at fault, hence kErrorPathNotFound.
    SetError(error, err == EEXIST ? kErrorAlreadyExists
                    : err == ENOENT ? (access(hostFrom.c_str(), F_OK) == 0 ? kErrorPathNotFound : kErrorFileNotFound)
                                    : ErrorFromErrno(err));
    return false;
}

bool ReplaceFile(std::string_view from, std::string_view to, uint32_t* error) {
    std::string hostFrom, hostTo;
    if (!ToHost(from, hostFrom, error) || !ToHost(to, hostTo, error)) return false;
    // rename replaces the target in one step but cannot cross file systems; the resulting EXDEV
    // falls to the default of ErrorFromErrno, kErrorAccessDenied.
    if (rename(hostFrom.c_str(), hostTo.c_str()) != 0) {
        SetError(error, ErrorFromErrno(errno));
        return false;
    }
    FileChanged();
    return true;
}

bool DeleteFile(std::string_view path, uint32_t* error) {
    std::string host;
    if (!ToHost(path, host, error)) return false;
    // unlink does not remove folders; whether it fails with EISDIR or EPERM, the caller sees
    // kErrorAccessDenied.
    if (unlink(host.c_str()) != 0) {
        SetError(error, ErrorFromErrno(errno));
        return false;
    }
    FileChanged();
    return true;
}

bool CreateFolder(std::string_view path, uint32_t* error) {
    std::string host;
    if (!ToHost(path, host, error)) return false;
    if (mkdir(host.c_str(), 0777) != 0) {
        int err = errno;
        // mkdir makes only the last folder of the path, so ENOENT means that a folder above it is
        // missing.
        SetError(error, err == EEXIST ? kErrorAlreadyExists : err == ENOENT ? kErrorPathNotFound : ErrorFromErrno(err));
        return false;
    }
    return true;
}

bool RemoveFolder(std::string_view path, uint32_t* error) {
    std::string host;
    if (!ToHost(path, host, error)) return false;
    // rmdir takes only an empty folder; otherwise ENOTEMPTY becomes kErrorDirNotEmpty.
    if (rmdir(host.c_str()) != 0) {
        SetError(error, ErrorFromErrno(errno));
        return false;
    }
    return true;
}

bool ListFolder(std::string_view path, std::vector<FolderEntry>& entries, uint32_t* error) {
    entries.clear();
    std::string host;
    if (!ToHost(path, host, error)) return false;
    DIR* dir = opendir(host.c_str());
    if (!dir) {
        SetError(error, errno == ENOENT ? kErrorPathNotFound : ErrorFromErrno(errno));
        return false;
    }
    // This descriptor belongs to dir and is closed by closedir, so it must not be closed
    // separately. Looking names up relative to it avoids building a full path for each entry.
    int dfd = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat lst{};
        // An entry that cannot be examined, for instance because it was deleted since readdir
        // returned it, is left out instead of failing the whole listing.
        if (fstatat(dfd, e->d_name, &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;
        struct stat st = lst;
        bool isLink = S_ISLNK(lst.st_mode);
        // Flag 0 follows the link; when its target is missing, the entry falls back to the link's
        // own status.
        if (isLink && fstatat(dfd, e->d_name, &st, 0) != 0) st = lst;
        FolderEntry entry;
        entry.name = e->d_name;
        entry.isSymlink = isLink;
        entry.isDirectory = S_ISDIR(st.st_mode);
        entry.size = S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
        entry.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        entry.attributes = AttributesFrom(st, name, isLink);
        entries.push_back(std::move(entry));
    }
    closedir(dir);
    return true;
}

}  // namespace platform

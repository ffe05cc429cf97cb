#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct stat;

// File primitives with the Windows access, share and creation modes the program's file
// layer uses. Every path here is a program path (see Drives.h).
namespace platform {

// Error codes, numbered as the Windows ones that the file layer reports.
enum : uint32_t {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorTooManyOpenFiles = 4,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorWriteFault = 29,
    kErrorReadFault = 30,
    kErrorSharingViolation = 32,
    kErrorLockViolation = 33,
    kErrorHandleEof = 38,
    kErrorFileExists = 80,
    kErrorInvalidParameter = 87,
    kErrorDiskFull = 112,
    kErrorInvalidName = 123,
    kErrorDirNotEmpty = 145,
    kErrorAlreadyExists = 183,
    kErrorFilenameTooLong = 206,
};

// Access rights.
enum : uint32_t { kAccessRead = 1, kAccessWrite = 2 };
// Share modes: what other openers of the same file may do meanwhile.
enum : uint32_t { kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };
// Creation dispositions.
enum : uint32_t {
    kCreateNew = 1,         // fails with kErrorFileExists when the file exists
    kCreateAlways = 2,      // creates or truncates; kErrorAlreadyExists when it existed
    kOpenExisting = 3,      // fails with kErrorFileNotFound when missing
    kOpenAlways = 4,        // opens or creates; kErrorAlreadyExists when it existed
    kTruncateExisting = 5,  // needs write access; fails when missing
};
// File attribute bits.
enum : uint32_t {
    kAttributeReadOnly = 0x1,
    kAttributeHidden = 0x2,
    kAttributeDirectory = 0x10,
    kAttributeArchive = 0x20,
    kAttributeNormal = 0x80,
    kAttributeReparsePoint = 0x400,
};
enum class SeekFrom { Begin = 0, Current = 1, End = 2 };

// Maps an errno value to the nearest Windows error code.
uint32_t ErrorFromErrno(int err);

// The number of read, write and seek system calls made through FileHandle so far
// (all threads); tests use it to show that buffering saves calls.
uint64_t FileSystemCallCount();

// Called after each change that reached the file system: a write, a length change, a
// rename or a deletion. Tests stop the process there, one change after another, to show
// that a file stays whole whenever its writer dies. Null (the default) calls nothing.
using FileChangeHook = void (*)();
void SetFileChangeHook(FileChangeHook hook);

// An open file. Share modes are kept with advisory locks that every FileHandle honours:
// a writer that shares no writing holds the file exclusively, a reader that shares no
// writing holds it shared, and an opener that shares nothing holds it exclusively.
class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;

    // Opens or creates; on failure returns false and sets error. On success error is
    // kErrorAlreadyExists when kCreateAlways or kOpenAlways found the file, else 0.
    bool Open(std::string_view path, uint32_t access, uint32_t share, uint32_t creation,
              uint32_t& error);
    bool IsOpen() const { return fd_ >= 0; }
    // Whether the open file is a plain file (not a FIFO, device or socket).
    bool IsRegularFile() const;
    void Close();

    // Reads up to size bytes; returns the count read (0 at the end), or -1 on error.
    int64_t Read(void* buffer, uint64_t size);
    // The same at a file offset, leaving the handle's position where it was (one call
    // instead of a seek and a read). Plain files only.
    int64_t ReadAt(void* buffer, uint64_t size, int64_t offset);
    // Writes all bytes; returns the count written, or -1 on error.
    int64_t Write(const void* buffer, uint64_t size);
    // Returns the new position, or -1 on error.
    int64_t Seek(int64_t offset, SeekFrom from);
    int64_t Size() const;
    // The size the open call saw (it looked at the file then anyway).
    int64_t SizeWhenOpened() const { return openedSize_; }
    // Cuts or extends the file to the current position.
    bool SetEndOfFile();
    bool Flush();
    int Descriptor() const { return fd_; }
    uint32_t LastError() const { return lastError_; }

private:
    // Opens an existing file for reading by its path as spelled; false, with nothing
    // open, when that does not succeed.
    bool OpenReadingAsSpelled(std::string_view path, uint32_t share);
    // Takes an opened descriptor, its kind and length from its status at open.
    void Adopt(int fd, bool regular, const struct stat& opened);
    template <class ReadSome>
    int64_t ReadFully(void* buffer, uint64_t size, ReadSome readSome);

    int fd_ = -1;
    uint32_t lastError_ = 0;
    // Taken from the descriptor when it was opened: its kind never changes while open.
    bool regular_ = false;
    int64_t openedSize_ = 0;
};

struct FileInfo {
    bool exists = false;
    bool isDirectory = false;
    bool isSymlink = false;  // the path itself is a symbolic link
    uint64_t size = 0;
    int64_t modifiedNs = 0;  // host time, nanoseconds since 1970
    uint32_t attributes = 0;
};

// Reads the facts of a path without following a final symbolic link for isSymlink, but
// reporting the target's kind and size. Returns false (exists = false) when missing.
bool QueryFileInfo(std::string_view path, FileInfo& info, uint32_t* error = nullptr);

// Only the read-only bit can be changed on the host.
bool SetFileAttributes(std::string_view path, uint32_t attributes, uint32_t* error = nullptr);

// Renames a file or folder; never replaces an existing target (kErrorAlreadyExists).
bool RenamePath(std::string_view from, std::string_view to, uint32_t* error = nullptr);

// Renames a file over an existing one in one step: the old contents stay until the new
// are in place.
bool ReplaceFile(std::string_view from, std::string_view to, uint32_t* error = nullptr);

bool DeleteFile(std::string_view path, uint32_t* error = nullptr);
bool CreateFolder(std::string_view path, uint32_t* error = nullptr);
bool RemoveFolder(std::string_view path, uint32_t* error = nullptr);

struct FolderEntry {
    std::string name;  // as stored on the host
    bool isDirectory = false;
    bool isSymlink = false;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    uint32_t attributes = 0;
};

// Lists a folder without "." and ".."; symbolic links are reported as such and described
// by their targets (a dangling link is a plain entry of size 0).
bool ListFolder(std::string_view path, std::vector<FolderEntry>& entries, uint32_t* error = nullptr);

}  // namespace platform

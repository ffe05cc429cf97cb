#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"
#include "platform/FileIO.h"

#include <cstdint>

// Open arguments of cIKRFile::Open. Callers combine them as (read, open existing, share
// read) to read, (write, create always, share read) to write a new file, (write or read
// and write, open always, share read) to update, and (read and write, create new, share
// nothing) to create a file exclusively.
enum : uint32_t {
    kKRFileAccessRead = 1,
    kKRFileAccessWrite = 2,
    kKRFileAccessReadWrite = 3,
};
enum : uint32_t {
    kKRFileCreateNew = 0,          // fails when the file exists
    kKRFileCreateAlways = 1,       // creates or empties
    kKRFileOpenExisting = 2,       // fails when the file is missing
    kKRFileOpenAlways = 3,         // opens, creating a missing file
    kKRFileTruncateExisting = 4,   // empties an existing file; fails when missing
};
enum : uint32_t {
    kKRFileShareNone = 0,
    kKRFileShareRead = 1,          // others may read meanwhile
    kKRFileShareReadWrite = 2,     // others may read and write meanwhile
};
// Seek origins.
enum : int32_t { kKRSeekBegin = 0, kKRSeekCurrent = 1, kKRSeekEnd = 2 };

// Values of the last-error field besides the system's own error codes.
enum : uint32_t {
    kKRFileErrorNone = 0x20000000,           // nothing recorded yet
    kKRFileErrorAlreadyExists = 0x20000001,  // Open with creation 1 or 3 found the file
    kKRFileErrorAccessDenied = 0x20000002,
};

// Largest read or write buffer a file object keeps.
inline constexpr uint32_t kKRFileMaxBufferSize = 2048000;

// The framework's file: a system file handle with optional read and write buffers, a
// logical position kept apart from the handle's, and the last system error. Positions
// and lengths are 64-bit, so files beyond 4 GiB are addressed correctly.
class cIKRFile : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xe0203645;

    // Opens the object's path; true at once when already open (nothing is reopened).
    // An unknown creation value fails without touching the error field.
    virtual bool Open(uint32_t access, uint32_t creation, uint32_t share) = 0;
    virtual bool IsOpen() = 0;
    // Flushes, closes and resets; false when it was not open.
    virtual bool Close() = 0;
    // The logical position; -1 when closed.
    virtual int64_t GetPosition() = 0;
    // The length; for a closed file that of its path. -1 when it cannot be read.
    virtual int64_t Length() = 0;
    // Ends the file at length; the position moves there.
    virtual bool SetLength(int64_t length) = 0;
    virtual int64_t SeekToBegin() = 0;
    virtual int64_t SeekToEnd() = 0;
    virtual int64_t SeekRelative(int64_t offset) = 0;
    virtual int64_t SeekToPosition(int64_t offset) = 0;
    // Returns the new logical position, -1 when closed or on failure.
    virtual int64_t Seek(int64_t offset, int32_t origin) = 0;
    // True only when all count bytes arrived.
    virtual bool Read(void* buffer, uint32_t count) = 0;
    // count becomes the bytes delivered; the end of the file gives true with a short count.
    virtual bool ReadWithCount(void* buffer, uint32_t& count) = 0;
    // True only when all bytes were accepted.
    virtual bool Write(const void* buffer, uint32_t count) = 0;
    virtual bool WriteWithCount(const void* buffer, uint32_t& count) = 0;
    // Writes the waiting bytes of the write buffer.
    virtual bool Flush() = 0;
    // Asks the system to put its own buffers for the file on disk.
    virtual bool Commit() = 0;
    // Closes if open, then deletes the file.
    virtual bool Remove() = 0;
    // Closes if open and moves the file; the path becomes newPath whether or not the move
    // succeeded.
    virtual bool Rename(const cIKRString& newPath) = 0;
    virtual bool Exists() = 0;
    virtual bool CopyFromFile(cIKRFile* other, bool overwrite) = 0;
    virtual bool CopyFromPath(const cIKRString& sourcePath, bool overwrite) = 0;
    virtual cIKRString* GetPath() = 0;
    virtual void GetPathCopy(cIKRString& out) = 0;
    virtual const char* GetPathChars() = 0;
    // Ignored for a null pointer.
    virtual void SetPathChars(const char* path) = 0;
    virtual void SetPath(const cIKRString& path) = 0;
    // The three Open arguments; false when closed.
    virtual bool GetOpenModes(uint32_t& access, uint32_t& creation, uint32_t& share) = 0;
    virtual void GetBufferSizes(uint32_t& readSize, uint32_t& writeSize) = 0;
    // -1 counts as 0, odd sizes are made even, sizes of 2 become 4, and both are capped
    // at kKRFileMaxBufferSize. Always true.
    virtual bool SetBufferSizes(int32_t readSize, int32_t writeSize) = 0;
    // The last-error field: kKRFileError... or a system error code.
    virtual uint32_t GetLastError() = 0;

protected:
    ~cIKRFile() override = default;
};

class cKRFile : public cKRUnknownOf<cIKRFile> {
public:
    static constexpr uint32_t kCLSID = 0xeb0abb55;

    cKRFile();
    explicit cKRFile(const cIKRString& path);
    explicit cKRFile(const char* path);  // null leaves the path empty
    ~cKRFile() override;
    cKRFile(const cKRFile&) = delete;
    cKRFile& operator=(const cKRFile&) = delete;

    // Class factory of the component system (class id kCLSID): a new closed file object
    // without a path, count 0.
    static cIKRUnknown* Create();

    // cIKRUnknown: a plain count that starts at 0; the last Release destroys the object.
    bool QueryInterface(uint32_t iid, void** out) override;

    // cIKRFile
    bool Open(uint32_t access, uint32_t creation, uint32_t share) override;
    bool IsOpen() override { return mOpen; }
    bool Close() override;
    // False for a folder, a pipe or a device opened by its path (and when not open).
    bool IsRegularFile() const { return mOpen && mHandle.IsRegularFile(); }
    int64_t GetPosition() override;
    int64_t Length() override;
    bool SetLength(int64_t length) override;
    int64_t SeekToBegin() override { return Seek(0, kKRSeekBegin); }
    int64_t SeekToEnd() override { return Seek(0, kKRSeekEnd); }
    int64_t SeekRelative(int64_t offset) override { return Seek(offset, kKRSeekCurrent); }
    int64_t SeekToPosition(int64_t offset) override { return Seek(offset, kKRSeekBegin); }
    int64_t Seek(int64_t offset, int32_t origin) override;
    bool Read(void* buffer, uint32_t count) override;
    bool ReadWithCount(void* buffer, uint32_t& count) override;
    bool Write(const void* buffer, uint32_t count) override;
    bool WriteWithCount(const void* buffer, uint32_t& count) override;
    bool Flush() override;
    bool Commit() override;
    bool Remove() override;
    bool Rename(const cIKRString& newPath) override;
    bool Exists() override;
    bool CopyFromFile(cIKRFile* other, bool overwrite) override;
    bool CopyFromPath(const cIKRString& sourcePath, bool overwrite) override;
    cIKRString* GetPath() override { return &mPath; }
    void GetPathCopy(cIKRString& out) override { out.Copy(mPath); }
    const char* GetPathChars() override { return mPath.CStr(); }
    void SetPathChars(const char* path) override;
    void SetPath(const cIKRString& path) override { mPath.Copy(path); }
    bool GetOpenModes(uint32_t& access, uint32_t& creation, uint32_t& share) override;
    void GetBufferSizes(uint32_t& readSize, uint32_t& writeSize) override;
    bool SetBufferSizes(int32_t readSize, int32_t writeSize) override;
    uint32_t GetLastError() override { return mLastError; }

protected:
    // Records a system error code, turning the two the callers test for into the
    // framework's own values.
    void RecordError(uint32_t systemError);

private:
    struct Buffer {
        uint32_t capacity = 0;
        uint8_t* bytes = nullptr;   // allocated on first use, capacity bytes
        int64_t filePosition = 0;   // file position of bytes[0]
        uint32_t used = 0;          // valid (read) or waiting (write) bytes
    };

    bool EnsureBytes(Buffer& buffer);
    static void FreeBytes(Buffer& buffer);
    bool ResizeBytes(Buffer& buffer, uint32_t capacity);
    void DiscardReadBuffer() { mRead.used = 0; }
    bool MoveHandleTo(int64_t position);
    void RereadHandlePosition();
    // Reads at mPosition (which the caller then advances); -1 with the error recorded.
    int64_t ReadFromHandle(void* buffer, uint32_t count);
    bool ReadUnbuffered(void* buffer, uint32_t& count);
    bool ReadBuffered(uint8_t* out, uint32_t& count);
    bool WriteRaw(const void* buffer, uint32_t count);
    bool WriteBuffered(const uint8_t* in, uint32_t count);
    void ResetState();

    cKRString mPath;
    bool mOpen = false;
    bool mLengthCached = false;
    platform::FileHandle mHandle;
    uint32_t mAccess = 0;
    uint32_t mCreation = 0;
    uint32_t mShare = 0;
    uint32_t mLastError = kKRFileErrorNone;
    int64_t mCachedLength = 0;
    int64_t mPosition = 0;        // what the caller sees
    int64_t mHandlePosition = 0;  // where the system handle stands
    Buffer mRead;
    Buffer mWrite;
};

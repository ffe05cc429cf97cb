/*
 * Answers questions about files and volumes and creates, copies, moves and replaces files on top
 * of the platform layer. New contents are built in a temporary file in the target's own directory:
 * MakeTempFileIn reserves a name, KRCreateReplacementFile opens it, and KRReplaceFile or a rename
 * puts it in place after it is closed. KRCopyFile follows that path, and KRMoveFile falls back on
 * KRCopyFile between volumes. Functions with an error argument accept null for it.
 */
#include "framework/files/KRFileSystem.h"

#include "framework/files/KRFile.h"
#include "framework/files/KRPath.h"
#include "platform/FileIO.h"
#include "platform/FileSystemInfo.h"

#include <cstdio>
#include <ctime>

namespace {

void StoreError(uint32_t* error, uint32_t value) {
    if (error) *error = value;
}

std::string_view ViewOf(const cIKRString& text) { return std::string_view(text.Data(), text.Length()); }

// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
std::string_view CutUtf8(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    // A byte of the form 10xxxxxx continues a character, so the cut moves back to a lead byte.
    // With limit 244 and a two-byte character at 243 and 244, end goes to 243 and the whole
    // character is dropped.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Copies an open source into a new target file, every write checked.
bool CopyContents(platform::FileHandle& source, cKRFile& target, uint32_t* error) {
    constexpr uint32_t kChunk = 1 << 16;
    std::string chunk(kChunk, '\0');
    for (;;) {
        int64_t n = source.Read(chunk.data(), kChunk);
        if (n < 0) {
            StoreError(error, source.LastError());
            return false;
        }
        // Zero is the end of the source. A short read needs no special care, as exactly the n
        // bytes received are written.
        if (n == 0) return true;
        if (!target.Write(chunk.data(), static_cast<uint32_t>(n))) {
            StoreError(error, target.GetLastError());
            return false;
        }
    }
}

// The system's error code from a file object's error field.
uint32_t SystemErrorOf(uint32_t fileError) {
    if (fileError == kKRFileErrorAccessDenied) return platform::kErrorAccessDenied;
    if (fileError == kKRFileErrorAlreadyExists) return platform::kErrorAlreadyExists;
    // The caller has already seen a failure, so a file object without an error must not be
    // reported as success. This happens when no temporary name could be made and the object was
    // never opened.
    if (fileError == kKRFileErrorNone) return platform::kErrorWriteFault;
    return fileError;
}

// On entry name holds the wanted prefix, on success the full path of an empty file that now exists
// and belongs to the caller. On failure name is unchanged. The directory is joined without a
// separator, so it must already end in one.
bool MakeTempFileIn(std::string_view directory, cIKRString& name, const char* extension) {
    std::string prefix(CutUtf8(ViewOf(name), 244));
    if (prefix.empty()) prefix = "BQ_";
    std::string ext = extension ? extension : ".tmp";
    // The clock gives a starting number that differs between runs; counting down from it finds a
    // free name when several are made within one second.
    int32_t counter = static_cast<int32_t>(static_cast<uint32_t>(time(nullptr)));
    for (int attempt = 0; attempt < 10000; ++attempt, --counter) {
        std::string candidate(directory);
        candidate += prefix;
        candidate += std::to_string(counter);
        candidate += ext;
        cKRFile file(candidate.c_str());
        // Create-new fails if the name is taken, so the test and the claim are one step and two
        // processes cannot both get the same name.
        if (file.Open(kKRFileAccessReadWrite, kKRFileCreateNew, kKRFileShareNone)) {
            file.Close();
            name.AssignChars(candidate.data(), static_cast<uint32_t>(candidate.size()));
            return true;
        }
        // A folder that is missing or refuses files will not take the next name either.
        uint32_t error = file.GetLastError();
        // These errors mean that this one name is in use, so the next number is worth trying.
        if (error != platform::kErrorFileExists && error != kKRFileErrorAlreadyExists &&
            error != platform::kErrorSharingViolation)
            return false;
    }
    return false;
}

}  // namespace

bool KRIsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True for directories as well; callers that need a plain file must check further.
bool KRFileExists(const cIKRString& path, uint32_t* error) {
    platform::FileInfo info;
    return platform::QueryFileInfo(ViewOf(path), info, error);
}

// Every attribute named in mask must hold, and an empty mask just tests that the path exists.
// Asking for writable and read-only together can never succeed.
bool KRCheckFileAttributes(const cIKRString& path, uint32_t mask) {
    platform::FileInfo info;
    if (!platform::QueryFileInfo(ViewOf(path), info)) return false;
    uint32_t a = info.attributes;
    bool readOnly = (a & platform::kAttributeReadOnly) != 0;
    if ((mask & kKRFileAttrWritable) && readOnly) return false;
    if ((mask & kKRFileAttrDirectory) && !info.isDirectory) return false;
    if ((mask & kKRFileAttrShortcut) && !(mask & kKRFileAttrNoShortcutTest)) {
        char target[kKRFileShortcutTargetSize];
        if (KRResolveShortcut(path.CStr(), target, sizeof target) == 0) return false;
    }
    if ((mask & kKRFileAttrArchive) && !(a & platform::kAttributeArchive)) return false;
    if ((mask & kKRFileAttrHidden) && !(a & platform::kAttributeHidden)) return false;
    if (mask & kKRFileAttrSystem) return false;  // the host has no system files
    if ((mask & kKRFileAttrReadOnly) && !readOnly) return false;
    return true;
}

// Works out the wanted attributes first and touches the file last, so a refused request changes
// nothing, not even its read-only part.
bool KRSetFileAttributes(const cIKRString& path, uint32_t mask, bool set) {
    platform::FileInfo info;
    if (!platform::QueryFileInfo(ViewOf(path), info)) return false;
    if (mask & (kKRFileAttrDirectory | kKRFileAttrShortcut)) return false;
    uint32_t before = info.attributes & (platform::kAttributeReadOnly | platform::kAttributeHidden |
                                         platform::kAttributeArchive);
    uint32_t after = before;
    auto apply = [&](uint32_t bit, bool on) { after = on ? (after | bit) : (after & ~bit); };
    constexpr uint32_t kSystem = 0x4;
    if (mask & kKRFileAttrWritable) apply(platform::kAttributeReadOnly, !set);
    if (mask & kKRFileAttrArchive) apply(platform::kAttributeArchive, set);
    if (mask & kKRFileAttrHidden) apply(platform::kAttributeHidden, set);
    if (mask & kKRFileAttrSystem) apply(kSystem, set);
    // Runs after the writable step on the same bit, so with both in the mask this one wins: set =
    // true clears read-only, then sets it again.
    if (mask & kKRFileAttrReadOnly) apply(platform::kAttributeReadOnly, set);
    if (after == before) return true;
    // Only the read-only attribute can be kept by the host; the archive bit means nothing
    // there and is dropped silently, but hidden and system changes would be lost.
    uint32_t lost = (after ^ before) & (platform::kAttributeHidden | kSystem);
    if (lost) return false;
    // Reached with a change when the archive bit alone differs; that counts as success without a
    // call to the host.
    if (((after ^ before) & platform::kAttributeReadOnly) == 0) return true;
    return platform::SetFileAttributes(ViewOf(path), after & platform::kAttributeReadOnly);
}

bool KRDeleteFile(const cIKRString& path, uint32_t* error) {
    return platform::DeleteFile(ViewOf(path), error);
}

bool KRMoveFile(const cIKRString& from, const cIKRString& to, uint32_t* error) {
    uint32_t renameError = 0;
    if (platform::RenamePath(ViewOf(from), ViewOf(to), &renameError)) return true;
    // Across volumes a file is copied and the original deleted once the copy is safe.
    platform::FileInfo info;
    // The copy is tried only for a plain file going to another volume. A target that already
    // exists, or a failure within one volume, is reported with the rename's own error.
    if (renameError != platform::kErrorAlreadyExists && platform::QueryFileInfo(ViewOf(from), info) &&
        !info.isDirectory && !platform::OnSameVolume(ViewOf(from), ViewOf(to))) {
        // No overwriting, so that a move between volumes refuses an existing target just as the
        // rename does.
        if (!KRCopyFile(from, to, false, error)) return false;
        // If this fails the move returns false although the copy is complete, and both files
        // exist.
        return platform::DeleteFile(ViewOf(from), error);
    }
    StoreError(error, renameError);
    return false;
}

// On success the caller owns an open, empty file: it must close it, then pass its path to
// KRReplaceFile or delete it. Staying in the target's directory keeps that last step on one
// volume.
bool KRCreateReplacementFile(const cIKRString& target, cKRFile& file) {
    cKRString directory;
    KRGetDirectoryPart(target, directory);
    cKRString leaf;
    KRGetFileName(target, leaf, true);
    cKRString name(leaf);
    name += ".~";
    cKRString path(name);
    // path goes in as the prefix and comes back as the full path. A leaf of "save.txt" gives a
    // name such as "save.txt.~1700000000.new".
    if (!KRMakeTempFileNameIn(directory, path, ".new")) return false;
    file.SetPath(path);
    if (file.Open(kKRFileAccessReadWrite, kKRFileOpenExisting, kKRFileShareNone)) return true;
    // The name was reserved by creating the file, so it has to be deleted or an empty file would
    // stay behind.
    platform::DeleteFile(path.View());
    return false;
}

bool KRReplaceFile(const cIKRString& source, const cIKRString& target, uint32_t* error) {
    return platform::ReplaceFile(ViewOf(source), ViewOf(target), error);
}

bool KRCopyFile(const cIKRString& from, const cIKRString& to, bool overwrite, uint32_t* error) {
    platform::FileHandle source;
    uint32_t openError = 0;
    if (!source.Open(ViewOf(from), platform::kAccessRead, platform::kShareRead, platform::kOpenExisting, openError)) {
        StoreError(error, openError);
        return false;
    }
    // An early refusal that saves the copying. It is not the final word, as the target may appear
    // meanwhile; the rename below catches that case.
    if (!overwrite && KRFileExists(to)) {
        StoreError(error, platform::kErrorFileExists);
        return false;
    }
    cKRFile target;
    target.SetBufferSizes(0, 1 << 16);
    if (!KRCreateReplacementFile(to, target)) {
        StoreError(error, SystemErrorOf(target.GetLastError()));
        return false;
    }
    cKRString tempPath(*target.GetPath());
    bool ok = CopyContents(source, target, error);
    // Close stands before ok so that it runs even after a failed copy, and its result matters
    // because buffered data may be written there. An earlier error is kept rather than replaced by
    // this one.
    if (!target.Close() && ok) {
        ok = false;
        StoreError(error, SystemErrorOf(target.GetLastError()));
    }
    if (ok) {
        // The temporary file must be closed by now, since it was opened without sharing.
        ok = overwrite ? platform::ReplaceFile(tempPath.View(), ViewOf(to), error)
                       : platform::RenamePath(tempPath.View(), ViewOf(to), error);
        // Gives callers the same code for an existing target whether the early test or the rename
        // found it.
        if (!ok && error && *error == platform::kErrorAlreadyExists) *error = platform::kErrorFileExists;
    }
    if (!ok) platform::DeleteFile(tempPath.View());
    return ok;
}

// Returns -1 on failure, so that an empty file's 0 stays distinct.
int64_t KRGetFileSize(const cIKRString& path) {
    platform::FileInfo info;
    if (!platform::QueryFileInfo(ViewOf(path), info)) return -1;
    return static_cast<int64_t>(info.size);
}

int64_t KRGetFileTime(const cIKRString& path, int32_t kind) {
    platform::FileTimes times;
    // Rejecting other kinds here lets the default case below stand for the access time. 0 means
    // failure.
    if (kind < kKRFileTimeCreation || kind > kKRFileTimeAccess) return 0;
    if (!platform::QueryFileTimes(ViewOf(path), times)) return 0;
    switch (kind) {
    case kKRFileTimeCreation: return times.created;
    case kKRFileTimeModification: return times.modified;
    default: return times.accessed;
    }
}

// Without truncate an existing file keeps its contents and the call still succeeds, so true does
// not mean that the file is new or empty.
bool KRCreateEmptyFile(const cIKRString& path, bool truncate) {
    cKRFile file(path);
    bool ok = truncate ? file.Open(kKRFileAccessWrite, kKRFileCreateAlways, kKRFileShareReadWrite)
                       : file.Open(kKRFileAccessRead, kKRFileOpenAlways, kKRFileShareReadWrite);
    if (ok) file.Close();
    return ok;
}

// Tries it out instead of reading attributes. An existing file is opened for writing without being
// emptied; a missing one is created and deleted again, so the call briefly touches the disk. The
// answer holds for that moment only.
bool KRCanWriteFile(const cIKRString& path) {
    if (KRFileExists(path)) {
        cKRFile file(path);
        if (!file.Open(kKRFileAccessWrite, kKRFileOpenExisting, kKRFileShareRead)) return false;
        file.Close();
        return true;
    }
    if (!KRCreateEmptyFile(path, false)) return false;
    KRDeleteFile(path);
    return true;
}

bool KRGetTempDirectory(cIKRString& out) {
    std::string folder = platform::TemporaryFolder();
    if (folder.empty()) return false;
    out.AssignChars(folder.data(), static_cast<uint32_t>(folder.size()));
    return true;
}

bool KRMakeTempFileName(cIKRString& name, const char* extension) {
    cKRString directory;
    if (!KRGetTempDirectory(directory)) return false;
    return MakeTempFileIn(directory.View(), name, extension);
}

bool KRMakeTempFileNameIn(const cIKRString& directory, cIKRString& name, const char* extension) {
    return MakeTempFileIn(ViewOf(directory), name, extension);
}

uint64_t KRGetDiskFreeSpace(const cIKRString& path) {
    cKRString root;
    // A path without a drive is measured on the current drive, with a root such as "C:\".
    if (!KRGetDriveRoot(path, root)) {
        root.AssignChars(nullptr, 0);
        root += platform::CurrentDriveLetter();
        root += ":\\";
    }
    uint64_t freeBytes = 0;
    // A failed query also gives 0, so callers cannot tell it from a full disk.
    if (!platform::FreeDiskSpace(root.View(), freeBytes)) return 0;
    return freeBytes;
}

bool KRGetVolumeName(const cIKRString& path, cIKRString& out) {
    cKRString root;
    // Unlike the free space query this has no fallback to the current drive: a path without a root
    // fails and out is left as it was.
    if (!KRGetDriveRoot(path, root)) return false;
    std::string label;
    if (!platform::VolumeLabel(root.View(), label)) return false;
    out.AssignChars(label.data(), static_cast<uint32_t>(label.size()));
    return true;
}

#pragma once
#include "framework/text/KRString.h"

#include <cstdint>
#include <string>
#include <string_view>

class cKRFile;

// Whole-file utilities of the framework. Paths are framework strings in Windows form
// (UTF-8). Functions with an error argument store the system error code there on failure.

// Attribute request mask of KRCheckFileAttributes and KRSetFileAttributes.
enum : uint32_t {
    kKRFileAttrWritable = 0x2,          // the read-only attribute is absent
    kKRFileAttrDirectory = 0x8,
    kKRFileAttrShortcut = 0x10,         // a ".lnk" file that names a target
    kKRFileAttrArchive = 0x20,
    kKRFileAttrHidden = 0x40,
    kKRFileAttrSystem = 0x80,
    kKRFileAttrNoShortcutTest = 0x400,  // switches the shortcut test off
    kKRFileAttrReadOnly = 0x1000,
};

// Room for a shortcut's target in KRResolveShortcut's buffer.
inline constexpr uint32_t kKRFileShortcutTargetSize = 1024;

// Kinds of KRGetFileTime.
enum : int32_t {
    kKRFileTimeCreation = 1,
    kKRFileTimeModification = 2,
    kKRFileTimeAccess = 3,
};

// True when the path names a file or a directory.
bool KRFileExists(const cIKRString& path, uint32_t* error = nullptr);
// True when every requested property holds. A path whose attributes cannot be read has
// none of them.
bool KRCheckFileAttributes(const cIKRString& path, uint32_t mask);
// Sets (or clears) the requested attributes. Directory and shortcut cannot be set. The
// host keeps only the read-only attribute: a request that would change hidden, system or
// archive fails.
bool KRSetFileAttributes(const cIKRString& path, uint32_t mask, bool set);
bool KRDeleteFile(const cIKRString& path, uint32_t* error = nullptr);
// Moves a file or directory; never replaces an existing target. A file moved to another
// volume is copied and the original deleted.
bool KRMoveFile(const cIKRString& from, const cIKRString& to, uint32_t* error = nullptr);
// Copies a file; fails when the target exists unless overwrite. The copy is written beside
// the target and moved into place when complete, so a failed copy never damages the target.
bool KRCopyFile(const cIKRString& from, const cIKRString& to, bool overwrite, uint32_t* error = nullptr);
// The size of a file (0 for a directory); -1 when nothing is found.
int64_t KRGetFileSize(const cIKRString& path);
// Seconds since 1970 of the kind asked (kKRFileTime...); 0 for another kind or when the
// status cannot be read.
int64_t KRGetFileTime(const cIKRString& path, int32_t kind);
// Opens the path so that it exists (created empty when missing) and closes it again;
// truncate also empties an existing file.
bool KRCreateEmptyFile(const cIKRString& path, bool truncate);
// An existing file that opens for writing; or a missing one that can be created (it is
// deleted again).
bool KRCanWriteFile(const cIKRString& path);
// The temporary directory, ending in a backslash.
bool KRGetTempDirectory(cIKRString& out);
// Reserves a new empty file in the temporary directory named prefix + number + extension
// (prefix taken from name, "BQ_" when empty; extension ".tmp" when null) and stores its
// path into name.
bool KRMakeTempFileName(cIKRString& name, const char* extension = nullptr);
// The same in the given directory, used unchanged: no separator is added, so a directory
// that should hold the file ends in one.
bool KRMakeTempFileNameIn(const cIKRString& directory, cIKRString& name, const char* extension = nullptr);
// Free bytes available to the caller on the volume of the path's drive; 0 on failure.
uint64_t KRGetDiskFreeSpace(const cIKRString& path);
// The label of the volume of the path's drive. Host volumes carry none: always false.
bool KRGetVolumeName(const cIKRString& path, cIKRString& out);
// Resolves a shell shortcut (".lnk") file: 0 when the path does not end in ".lnk", -1
// when it is not a regular file, cannot be read or names no target, otherwise the
// target's length plus one. The target goes into buffer (terminator included) when it
// fits in size bytes; otherwise buffer receives an empty string, never a cut-short path.
int32_t KRResolveShortcut(const char* path, char* buffer, uint32_t size);
// The same with the whole target, however long.
int32_t KRResolveShortcutTarget(const char* path, std::string& target);
// The same for a UTF-16 path; true when a target was obtained.
bool KRResolveShortcutWide(std::u16string_view path, std::u16string& out);
bool KRIsAsciiLetter(char c);

// Creates and opens (read and write, shared with nobody) a new empty file in the directory
// of target, for data that replaces target once complete (see KRReplaceFile). The file
// object receives the new file's path.
bool KRCreateReplacementFile(const cIKRString& target, cKRFile& file);
// Moves source over target in one step: target keeps its old contents until then.
bool KRReplaceFile(const cIKRString& source, const cIKRString& target, uint32_t* error = nullptr);

// Reads a shortcut file's target from its bytes (the file format, without the system).
// relativeBase is the shortcut's own directory, used for targets stored relative to it.
bool KRParseShortcut(const uint8_t* data, size_t size, std::string_view relativeBase, std::string& target);

#pragma once
#include <string>
#include <string_view>

// Moving and removing one file without ever losing or overwriting one. Paths are program
// paths (see Drives.h); failures answer the system's error number (errno).
namespace platform {

// The steps of a move a test can make fail.
enum class FileMoveStep {
    kRename,     // the no-replace rename
    kLink,       // a hard link to the new name (after a rename the file system refuses)
    kCopyWrite,  // one write of the copy made across devices
    kSync,       // flushing that copy to the disk
};
// Answers 0 to let the step run, or the error number it fails with instead.
using FileMoveFault = int (*)(FileMoveStep step);
// Null (the default) injects nothing. Tests only.
void SetFileMoveFault(FileMoveFault fault);

// Gives the file at from the name to; an existing to is never replaced (EEXIST) and the
// file is never lost. Within one file system a no-replace rename (a hard link and an
// unlink where the file system has no such rename); across devices the file is copied
// to a private name in the target folder, synced, linked to its name without replacing,
// and only then is the old name removed. Any failure removes the partial copy and leaves
// the original as it was. A symbolic link moves as a link to the same target.
bool MoveFileNoReplace(std::string_view from, std::string_view to, int* error);

// The no-replace rename of a host path within one file system, the one rule for it in
// platform/: renameat2 with RENAME_NOREPLACE; where the file system lacks it, a file is
// hard-linked to its new name and its old name removed (the new name goes again when the
// old cannot), and a folder is renamed only while the new name is free. Answers 0 or the
// error number (EEXIST for an existing new name, EXDEV across devices).
int RenameHostNoReplace(const std::string& from, const std::string& to);

// Removes the one path: a symbolic link itself, never what it points to; never a folder.
bool RemoveOnePath(std::string_view path, int* error);

}  // namespace platform

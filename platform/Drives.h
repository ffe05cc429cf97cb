#pragma once
#include <string>
#include <string_view>
#include <vector>

struct stat;

// Paths inside the program keep their Windows form ("C:\dir\file"); this maps their
// drive letters to host folders the way a Windows prefix on Linux does. Z: is the host
// root; a prefix's "dosdevices/" links add further drives.
namespace platform {

struct DriveMapping {
    char letter;           // upper case, 'A'..'Z'
    std::string hostRoot;  // absolute host folder, no trailing slash except for "/"
};

// The drive table, read once from the environment (WINEPREFIX, else ~/.wine when it exists).
std::vector<DriveMapping> MappedDrives();

// Rereads the drive table; tests call it after changing WINEPREFIX or HOME.
void ReloadDriveMappings();

// The Windows prefix folder in use, or empty when there is none.
std::string WindowsPrefixFolder();

// Turns a program path into a host path. Accepts "X:\..." and "X:/..." on a mapped drive,
// "\..." on the Z: drive, and relative paths (resolved by the host against the working
// folder). "." and ".." components are resolved lexically in every form; ".." never climbs
// above a drive's root, and a relative path keeps its leading "..". Each component that does not
// exist with its exact name is looked up without case; one that is not found at all is
// kept as written (so new files can be created). Fails on unmapped drives and UNC paths.
bool HostPathFromProgramPath(std::string_view programPath, std::string& hostPath);
// The same; when the whole path exists as spelled, its lstat (the one look-up that proved
// it) goes to wholeStat and wholeFound is set, so a caller about to look at the file
// need not ask again. wholeFound is cleared otherwise.
bool HostPathFromProgramPath(std::string_view programPath, std::string& hostPath, struct stat& wholeStat,
                             bool& wholeFound);
// The host path the program path names when every component exists as spelled (what the
// look-up above answers for such a path), found without touching the file system: for a
// caller that tries the path as spelled first and looks up the rest only when it fails.
bool HostPathAsSpelled(std::string_view programPath, std::string& hostPath);
// Drops a host path's trailing '/' separators, keeping a lone "/": a trailing separator
// names a folder, and the system's file calls take the bare name.
void DropTrailingSlashes(std::string& hostPath);

// Turns an absolute host path into its drive form: the mapped drive with the longest
// matching root, Z: otherwise ("/home/a" -> "Z:\home\a"). Relative host paths only
// have their separators turned.
std::string ProgramPathFromHostPath(std::string_view hostPath);

// Drops the cached folder listings used for lookups without case.
void ForgetCachedListings();

}  // namespace platform

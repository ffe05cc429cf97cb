#pragma once
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Facts about the host's file systems in the program's drive form (see Drives.h): free
// space, the temporary and working folders, file times, drives and volumes.
namespace platform {

// Free bytes available to this user on the volume that holds the path (statvfs). The
// product is taken in 64 bits, so volumes beyond 4 GiB report their true size.
bool FreeDiskSpace(std::string_view programPath, uint64_t& freeBytes, uint32_t* error = nullptr);

// The temporary folder ($TMPDIR, else /tmp) in drive form, ending in a backslash.
std::string TemporaryFolder();

// The working folder in drive form ("Z:\home\me"), without a trailing separator except
// after a drive's colon. False when the host cannot tell it.
bool WorkingFolder(std::string& out);

// The drive letter (upper case) of the working folder; 'C' when it cannot be told.
char CurrentDriveLetter();

// The working folder of one drive, as Windows keeps one per drive: the working folder
// when it lies on that drive, else the drive's root ("D:\"). False for unmapped drives.
bool WorkingFolderOfDrive(char letter, std::string& out);

// Creation, modification and access times in seconds since 1970. The host has no
// creation time; the time of the last status change stands in for it.
struct FileTimes {
    int64_t created = 0;
    int64_t modified = 0;
    int64_t accessed = 0;
};
bool QueryFileTimes(std::string_view programPath, FileTimes& times);

// True when both paths lie on the same host volume; the second may name a file that does
// not exist yet, then its folder decides.
bool OnSameVolume(std::string_view programPathA, std::string_view programPathB);

// One entry of a folder: its name and kind. A symbolic link reports its target's kind (a
// dangling one counts as a file).
struct FolderName {
    std::string name;
    bool isDirectory = false;
    bool isSymlink = false;
};

// Lists a folder without "." and ".." telling only each entry's kind. Cheaper than
// ListFolder: the host's directory records tell most kinds without a status call.
bool ListFolderKinds(std::string_view programPath, std::vector<FolderName>& entries, uint32_t* error = nullptr);

// The identity of the folder a path leads to (links followed): its volume and its node.
// Two paths of one folder, through links or not, answer the same identity.
struct FolderIdentity {
    uint64_t device = 0;
    uint64_t node = 0;
    friend auto operator<=>(const FolderIdentity&, const FolderIdentity&) = default;
};
bool QueryFolderIdentity(std::string_view programPath, FolderIdentity& identity, uint32_t* error = nullptr);

// Drive kinds, numbered as the Windows ones.
enum : uint32_t {
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdRom = 5,
    kDriveRamDisk = 6,
};

struct LogicalDrive {
    char letter;    // upper case
    uint32_t kind;  // kDrive...
};

// The mapped drives in letter order. Every mapped drive is a folder of the host, so all
// are fixed drives: the host's removable media are never offered as drives.
std::vector<LogicalDrive> LogicalDrives();

// Host volumes carry no Windows volume label: always false.
bool VolumeLabel(std::string_view driveRoot, std::string& label);

}  // namespace platform

#pragma once
#include "framework/text/KRString.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

// Directory work of the framework. Paths are framework strings in Windows form. Search
// patterns ("*.package") match names without case, as the Windows file system does.
// Recursive operations never follow symbolic links: a link is handled as an entry of its
// own (removed, not descended into), so they neither loop nor reach outside the tree.

using tKRNameList = std::vector<cKRString>;

// Entry types.
enum : uint32_t { kKRDirEntryDirectory = 4, kKRDirEntryFile = 8 };

// Listing flags of ListNames.
enum : uint32_t {
    kKRListDot = 1,          // include "."
    kKRListDotDot = 2,       // include ".."
    kKRListDirectories = 4,
    kKRListFiles = 8,
};

// Special-folder kinds of KRGetSpecialFolder.
enum : int32_t {
    kKRFolderWindows = 0,
    kKRFolderRecycleBin = 1,
    kKRFolderFonts = 2,
    kKRFolderModule = 3,
    kKRFolderDesktop = 4,
    kKRFolderCommonDesktop = 5,
    kKRFolderAppData = 6,
    kKRFolderCommonAppData = 7,
    kKRFolderDocuments = 8,
    kKRFolderCommonDocuments = 9,
    kKRFolderMusic = 10,
    kKRFolderCommonMusic = 11,
    kKRFolderProgramMenu = 12,
    kKRFolderCommonProgramMenu = 13,
};

// Drive types of KRGetDriveList.
enum : uint32_t {
    kKRDriveUnknown = 0,
    kKRDriveFixed = 1,
    kKRDriveRemovable = 2,
    kKRDriveCdRom = 3,
    kKRDriveRamDisk = 4,
    kKRDriveRemote = 5,
};

class cKRDirectoryList;

struct sKRDirectoryEntry {
    cKRDirectoryList* owner = nullptr;
    cKRString name;  // UTF-8
    uint32_t type = kKRDirEntryFile;
    bool isLink = false;  // a symbolic link on the host (never descended into)
};

// An open search of KRFindFirst.
struct sKRFindData {
    cKRString name;         // the found name
    bool isDirectory = false;
    bool isLink = false;
    cKRString searchPath;
    struct State;
    std::unique_ptr<State> state;
    sKRFindData();
    ~sKRFindData();
};

// A search on a path whose last component is a pattern; null when nothing matches. For a
// directory other than a drive's root the names "." and ".." come first when the pattern
// takes them.
sKRFindData* KRFindFirst(const cIKRString& searchPath);
bool KRFindNext(sKRFindData* find);
void KRFindClose(sKRFindData* find);

bool KRDirectoryExists(const cIKRString& path);
// True when a search on the pattern finds anything.
bool KRFindAny(const cIKRString& searchPath);
// Creates the directory with every missing parent; on failure the directories made so far
// are removed again (innermost first).
bool KRCreateDirectoryRecursive(const cIKRString& path);
bool KREnsureDirectory(const cIKRString& path);
// Removes a directory; with recursive also everything in it, stopping at the first failure.
bool KRRemoveDirectory(const cIKRString& path, bool recursive);
// Copies a tree; every entry is tried, true when all succeeded. Links to directories are
// not followed (and make the result false, since the tree was not copied whole).
bool KRCopyDirectory(const cIKRString& from, const cIKRString& to, bool overwrite);
// KRSetFileAttributes on every file below the directory (links are left alone).
bool KRSetAttributesRecursive(const cIKRString& directory, uint32_t mask, bool set);
// Drive roots ("c:\") and their types (kKRDrive...).
bool KRGetDriveList(tKRNameList& names, std::vector<uint32_t>& types);
// The folder of a kind (kKRFolder...), ending in a separator; with create it is made when
// missing.
bool KRGetSpecialFolder(int32_t kind, cIKRString& out, bool create);

// A listing of one directory with a name filter.
class cKRDirectoryList {
public:
    explicit cKRDirectoryList(const cIKRString& directory, bool refreshNow = false, bool includeDotDot = false,
                              bool includeDot = false);
    cKRDirectoryList() : cKRDirectoryList(cKRString()) {}
    ~cKRDirectoryList();
    cKRDirectoryList(const cKRDirectoryList&) = delete;
    cKRDirectoryList& operator=(const cKRDirectoryList&) = delete;

    bool SetDirectory(const cIKRString& directory, bool refresh);
    void SetFilter(const cIKRString& filter, bool refresh);
    const cKRString& GetDirectory() const { return mDirectory; }
    const cKRString& GetFilter() const { return mFilter; }
    // Lists the directory again; false when nothing matches.
    bool Refresh();
    uint32_t GetEntryCount() const { return mEntryCount; }
    // Null for an index out of range; walking in order costs one step per call.
    sKRDirectoryEntry* GetEntry(uint32_t index);
    void GetEntryPath(const sKRDirectoryEntry* entry, cIKRString& out) const;
    bool GetFiles(tKRNameList& names);
    // dots: kKRListDot and kKRListDotDot.
    bool GetDirectories(tKRNameList& names, uint32_t dots);
    // A fresh search with the listing flags (kKRList...).
    bool ListNames(tKRNameList& names, uint32_t flags);
    // Every file matching the filter below directory (and in it when includeTopLevel), as
    // full paths; sub-directories are searched whatever the filter.
    bool CollectFiles(const cIKRString& directory, tKRNameList& paths, bool includeTopLevel);
    bool Contains(const cIKRString& name) const;

private:
    std::list<sKRDirectoryEntry> mEntries;
    uint32_t mEntryCount = 0;
    cKRString mDirectory;  // always ends in a separator
    cKRString mFilter;     // "*" by default
    bool mIncludeDotDot;
    bool mIncludeDot;
    int32_t mDepth = 0;
    int32_t mCursorIndex = -1;
    std::list<sKRDirectoryEntry>::iterator mCursor;
};

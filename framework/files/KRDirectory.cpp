/*
 * Lists, creates, removes and copies folders, sets file attributes through a tree, and finds
 * drives and special folders. Folder listings go through Search, which reads a folder in one go,
 * adds the dot names itself and sorts the result, so callers work on a snapshot. The recursive
 * walks share one guard from their top call downwards and do not enter linked folders. Names are
 * appended directly to folder paths, so a folder has to end in a separator before it is searched
 * or extended. cKRDirectoryList keeps one such result with a cursor, while its name-listing
 * methods search afresh.
 */
#include "framework/files/KRDirectory.h"
#include "platform/AsciiCase.h"

#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/text/KRSystemShims.h"
#include "platform/FileIO.h"
#include "platform/FileSystemInfo.h"
#include "platform/FolderWalkGuard.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

// The view borrows the characters of text, so it must not outlive the string or a change to it.
std::string_view ViewOf(const cIKRString& text) { return std::string_view(text.Data(), text.Length()); }

using platform::FoldAscii;

constexpr int32_t kProblemMessageLevel = 8;
constexpr char kLogGroup[] = "Files";

std::string Folded(std::string_view text) { return platform::FoldedAscii(text); }

// Wildcards match without case, as on the Windows file system; "*.*" takes every name.
bool PatternMatches(std::string_view name, const std::string& foldedPattern) {
    // Settled before the matcher runs, so "*.*" also takes a name without a dot, such as "README".
    if (foldedPattern == "*" || foldedPattern == "*.*") return true;
    thread_local std::string folded;  // reused: listings match thousands of names
    folded.assign(name);
    for (char& c : folded) c = FoldAscii(c);
    return KRWildcardMatch(folded.c_str(), foldedPattern.c_str());
}

// A strict order for std::sort. A name that is the beginning of another comes first, and names
// that differ only in case fall back to their raw bytes, so "README" is placed before "readme" on
// each run.
bool LessNoCase(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = FoldAscii(a[i]), y = FoldAscii(b[i]);
        // Compared as unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// An empty path becomes "\", the root, so callers that must not touch the root have to reject
// empty text first. A closing '/' is kept as it is.
std::string WithSeparator(std::string_view path) {
    std::string out(path);
    if (out.empty() || !KRIsPathSeparator(out.back())) out += '\\';
    return out;
}

// "X:\", "X:/", "\" and "/" are roots: their searches yield no dot names.
bool IsRootFolder(std::string_view folder) {
    if (folder.size() == 1 && KRIsPathSeparator(folder[0])) return true;
    return folder.size() == 3 && folder[1] == ':' && KRIsPathSeparator(folder[2]);
}

struct FoundEntry {
    std::string name;
    bool isDirectory = false;
    bool isLink = false;
};

// Everything a search on folder + pattern yields, in the order of the search (names
// sorted without case, the dot names first).
bool Search(std::string_view searchPath, std::vector<FoundEntry>& found) {
    found.clear();
    // Splits at the last separator of either kind. "C:\data\*.txt" gives folder "C:\data\" and
    // pattern "*.txt". Without a separator, "C:*.txt" searches "C:.", the current folder of that
    // drive, and "*.txt" searches ".".
    size_t sep = searchPath.find_last_of("\\/");
    std::string folder;
    std::string_view pattern;
    if (sep == std::string_view::npos) {
        bool drive = searchPath.size() >= 2 && searchPath[1] == ':';
        folder = drive ? std::string(searchPath.substr(0, 2)) + "." : ".";
        pattern = drive ? searchPath.substr(2) : searchPath;
    } else {
        folder = std::string(searchPath.substr(0, sep + 1));
        pattern = searchPath.substr(sep + 1);
    }
    // A path that ends in a separator names no pattern and fails; callers append "*" to see a
    // whole folder.
    if (pattern.empty()) return false;
    std::string foldedPattern = Folded(pattern);
    bool everything = foldedPattern == "*" || foldedPattern == "*.*";

    std::vector<platform::FolderName> entries;
    if (!platform::ListFolderKinds(folder, entries)) return false;
    // The dot names are made here and must pass the pattern too: "*" yields both, "*.txt" neither.
    // A search for "*" in an empty folder that is not a root therefore still succeeds.
    if (!IsRootFolder(folder)) {
        for (const char* dots : {".", ".."})
            if (PatternMatches(dots, foldedPattern)) found.push_back({dots, true, false});
    }
    size_t dotCount = found.size();
    for (auto& e : entries)
        if (everything || PatternMatches(e.name, foldedPattern))
            found.push_back({std::move(e.name), e.isDirectory, e.isSymlink});
    // Sorting starts behind the dot names, which keeps them in front even of names such as "!a"
    // that would sort before them.
    std::sort(found.begin() + std::ptrdiff_t(dotCount), found.end(),
              [](const FoundEntry& a, const FoundEntry& b) { return LessNoCase(a.name, b.name); });
    // No match and a folder that cannot be listed give the same false result.
    return !found.empty();
}

// Recursive work never follows links, but a folder mounted inside itself still loops: each
// walk enters every folder once and stops at the depth bound, saying why in the log.
void ReportWalkProblem(const std::string& path, const std::string& why) {
    cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
        .Log(kLogGroup, kKRLogWarning, "folder walk: %s: %s\n", path.c_str(), why.c_str());
}

// Asked before a folder is listed. A refusal makes removing, copying and attribute setting report
// failure, while CollectFiles just passes over the folder.
bool EntersFolder(platform::FolderWalkGuard& guard, const std::string& directory, uint32_t depth) {
    const platform::FolderWalkStep step = guard.Enter(directory, depth);
    // An unreadable folder is left to the listing, which fails on it as it always has.
    return step == platform::FolderWalkStep::Enter || step == platform::FolderWalkStep::Unreadable;
}

bool RemoveTree(const std::string& directory, bool recursive, platform::FolderWalkGuard& guard, uint32_t depth);

}  // namespace

// The complete result of the search and the index of the entry to hand out next.
struct sKRFindData::State {
    std::vector<FoundEntry> found;
    size_t next = 0;
};

// Defined here, after State is complete, because destroying the find data destroys the state it
// owns.
sKRFindData::sKRFindData() = default;
sKRFindData::~sKRFindData() = default;

namespace {
// Needs next to be below the number of found entries; the callers make sure of that.
void TakeEntry(sKRFindData* find) {
    const FoundEntry& e = find->state->found[find->state->next++];
    find->name = std::string_view(e.name);
    find->isDirectory = e.isDirectory;
    find->isLink = e.isLink;
}
}  // namespace

// The whole listing is taken now, so later changes in the folder do not show up in KRFindNext.
// Returns null when nothing matches; otherwise the caller owns the result and gives it to
// KRFindClose.
sKRFindData* KRFindFirst(const cIKRString& searchPath) {
    auto find = std::make_unique<sKRFindData>();
    find->state = std::make_unique<sKRFindData::State>();
    if (!Search(ViewOf(searchPath), find->state->found)) return nullptr;
    find->searchPath.Copy(searchPath);
    // A true result from Search means at least one entry, so the first can be taken unchecked.
    TakeEntry(find.get());
    return find.release();
}

bool KRFindNext(sKRFindData* find) {
    // At the end the name and flags of the last entry stay in place.
    if (!find || find->state->next >= find->state->found.size()) return false;
    TakeEntry(find);
    return true;
}

void KRFindClose(sKRFindData* find) { delete find; }

bool KRDirectoryExists(const cIKRString& path) {
    std::string_view p = ViewOf(path);
    // Empty text stands for the root, so it is reported as existing wherever the root can be
    // queried.
    if (p.empty()) p = "\\";
    platform::FileInfo info;
    return platform::QueryFileInfo(p, info) && info.isDirectory;
}

// The dot names count as matches: "C:\data\*" is found even when that folder is empty, so this
// does not tell whether a folder has contents.
bool KRFindAny(const cIKRString& searchPath) {
    std::vector<FoundEntry> found;
    return Search(ViewOf(searchPath), found);
}

// Tries each prefix that ends at a separator, outermost first. "C:\a\b" becomes "C:\a\b\" and is
// tested as "C:\", "C:\a\" and "C:\a\b\"; only those that do not exist are created.
bool KRCreateDirectoryRecursive(const cIKRString& path) {
    if (path.Length() == 0) return false;
    std::string full = WithSeparator(ViewOf(path));
    size_t start = 0;
    // The server and share of a UNC path are never created.
    if (full.size() > 2 && full[0] == '\\' && full[1] == '\\' && full[2] != '\\') {
        size_t third = full.find('\\', 2);
        start = third == std::string::npos ? full.size() : third + 1;
    }
    // Holds only the folders made by this call, so undoing a failure leaves alone those that were
    // there before.
    std::vector<std::string> created;
    for (size_t i = start; i < full.size(); ++i) {
        // A separator at index 0 is the root itself, which is not something to create.
        if (!KRIsPathSeparator(full[i]) || i == 0) continue;
        std::string prefix = full.substr(0, i + 1);
        if (KRDirectoryExists(cKRString(std::string_view(prefix)))) continue;
        if (!platform::CreateFolder(prefix)) {
            // Innermost first, so that every removal finds its directory empty.
            for (auto it = created.rbegin(); it != created.rend(); ++it) platform::RemoveFolder(*it);
            return false;
        }
        created.push_back(prefix);
    }
    return true;
}

bool KREnsureDirectory(const cIKRString& path) {
    return KRDirectoryExists(path) || KRCreateDirectoryRecursive(path);
}

namespace {

// Expects directory to end in a separator, since child names are appended to it. An empty folder
// goes with the first attempt; the contents are looked at only when that fails and recursive is
// set. Nothing is restored after a failure, so a false result can leave the tree partly removed.
bool RemoveTree(const std::string& directory, bool recursive, platform::FolderWalkGuard& guard, uint32_t depth) {
    uint32_t error = 0;
    if (platform::RemoveFolder(directory, &error)) return true;
    if (!recursive) return false;
    // A folder that does not exist is a failure, not a removal already done.
    if (error == platform::kErrorFileNotFound || error == platform::kErrorPathNotFound) return false;
    platform::FileInfo info;
    if (!platform::QueryFileInfo(directory, info) || !info.isDirectory) return false;
    // A link to a directory is never entered: its target lies outside this tree.
    if (info.isSymlink) return false;
    if (error == 19) return false;  // write-protected
    if (!EntersFolder(guard, directory, depth)) return false;

    std::vector<FoundEntry> found;
    if (!Search(directory + "*", found)) return false;
    // Sub-folders go before files. If one cannot be removed, the walk stops here and the files of
    // this folder are still in place.
    for (const FoundEntry& e : found) {
        if (e.name == "." || e.name == ".." || !e.isDirectory || e.isLink) continue;
        if (!RemoveTree(directory + e.name + "\\", true, guard, depth + 1)) return false;
    }
    for (const FoundEntry& e : found) {
        // A linked folder is passed to DeleteFile like a file, because the loop above did not
        // enter it.
        if (e.isDirectory && !e.isLink) continue;
        if (!platform::DeleteFile(directory + e.name)) return false;
    }
    // The folder is empty by now, so the removal that failed at the start is tried again.
    return platform::RemoveFolder(directory);
}

}  // namespace

bool KRRemoveDirectory(const cIKRString& path, bool recursive) {
    platform::FolderWalkGuard guard(ReportWalkProblem);
    return RemoveTree(WithSeparator(ViewOf(path)), recursive, guard, 0);
}

namespace {

// Goes on after a failed file or sub-folder, copying as much as it can; true means that nothing
// failed.
bool CopyTree(const cIKRString& from, const cIKRString& to, bool overwrite, platform::FolderWalkGuard& guard,
              uint32_t depth) {
    cKRString source(from), target(to);
    // Names and "*" are appended directly to source and target below, so both must end in a
    // separator after this step.
    KRSetPathSeparators(source, '\\');
    KRSetPathSeparators(target, '\\');
    // A copy into its own tree would go on copying what it has just made.
    if (KRPathHasPrefix(source.CStr(), target.CStr())) return false;
    if (!EntersFolder(guard, source.ToStdString(), depth)) return false;
    std::vector<FoundEntry> found;
    if (!Search(source.ToStdString() + "*", found)) return KRDirectoryExists(source);
    // Without this the recursion would go into the folder itself and its parent, and found would
    // not be empty for an empty folder.
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const FoundEntry& e) { return e.name == "." || e.name == ".."; }),
                found.end());
    bool ok = true;
    // The target is made only when there is something to put in it: an empty source folder counts
    // as copied but leaves no folder behind.
    if (!found.empty() && !KREnsureDirectory(target)) return false;
    for (const FoundEntry& e : found) {
        cKRString childFrom(source), childTo(target);
        childFrom += std::string_view(e.name);
        childTo += std::string_view(e.name);
        if (e.isDirectory) {
            if (e.isLink)
                ok = false;  // not followed, so the tree is not copied whole
            else if (!CopyTree(childFrom, childTo, overwrite, guard, depth + 1))
                ok = false;
        } else if (!KRCopyFile(childFrom, childTo, overwrite)) {
            ok = false;
        }
    }
    return ok;
}

// Changes files only; folders are walked but keep their own attributes. Links are skipped without
// counting as a failure, unlike in CopyTree, and one failed file does not stop the rest.
bool SetAttributesTree(const cIKRString& directory, uint32_t mask, bool set, platform::FolderWalkGuard& guard,
                       uint32_t depth) {
    std::string dir = WithSeparator(ViewOf(directory));
    if (!EntersFolder(guard, dir, depth)) return false;
    std::vector<FoundEntry> found;
    // A folder that yields nothing has nothing to change and counts as success.
    if (!Search(dir + "*", found)) return true;
    bool ok = true;
    for (const FoundEntry& e : found) {
        if (e.name == "." || e.name == ".." || e.isLink) continue;
        cKRString child(std::string_view(dir + e.name));
        if (e.isDirectory) {
            if (!SetAttributesTree(child, mask, set, guard, depth + 1)) ok = false;
        } else if (!KRSetFileAttributes(child, mask, set)) {
            ok = false;
        }
    }
    return ok;
}

}  // namespace

bool KRCopyDirectory(const cIKRString& from, const cIKRString& to, bool overwrite) {
    // One guard serves the whole walk, since it has to remember the folders already entered at
    // every depth.
    platform::FolderWalkGuard guard(ReportWalkProblem);
    return CopyTree(from, to, overwrite, guard, 0);
}

bool KRSetAttributesRecursive(const cIKRString& directory, uint32_t mask, bool set) {
    platform::FolderWalkGuard guard(ReportWalkProblem);
    return SetAttributesTree(directory, mask, set, guard, 0);
}

// names and types run in parallel: types[i] belongs to names[i]. Both are emptied first, and false
// means that no drive was found.
bool KRGetDriveList(tKRNameList& names, std::vector<uint32_t>& types) {
    names.clear();
    types.clear();
    for (const platform::LogicalDrive& d : platform::LogicalDrives()) {
        // Turns an upper-case letter into a lower-case root: 'C' becomes "c:\".
        char root[4] = {char(d.letter - 'A' + 'a'), ':', '\\', 0};
        names.emplace_back(root);
        // Stays in force for a kind the switch does not list, so each drive still gets a type and
        // the two lists keep the same length.
        uint32_t type = kKRDriveUnknown;
        switch (d.kind) {
        case platform::kDriveRemovable: type = kKRDriveRemovable; break;
        case platform::kDriveFixed: type = kKRDriveFixed; break;
        case platform::kDriveRemote: type = kKRDriveRemote; break;
        case platform::kDriveCdRom: type = kKRDriveCdRom; break;
        case platform::kDriveRamDisk: type = kKRDriveRamDisk; break;
        default: break;
        }
        types.push_back(type);
    }
    return !names.empty();
}

bool KRGetSpecialFolder(int32_t kind, cIKRString& out, bool create) {
    struct Row {
        int32_t first, second;
    };
    // Indexed by kind, so rows must keep their places; the {0, 0} rows fill the places of kinds
    // handled by the branches below. The first number is tried, then the second. From kind 4 on,
    // rows come in mirrored pairs: kind 4 asks for 16 and then 25, kind 5 for 25 and then 16.
    static const Row kTable[] = {
        {0, 0},      // 0: the Windows directory (asked separately)
        {10, 0},     // 1: recycle bin
        {20, 0},     // 2: fonts
        {0, 0},      // 3: the program's directory (asked separately)
        {16, 25}, {25, 16}, {26, 35}, {35, 26}, {5, 46}, {46, 5}, {13, 53}, {53, 13}, {2, 23}, {23, 2},
    };
    std::string folder;
    if (kind == kKRFolderWindows) {
        if (!platform::WindowsFolder(folder)) return false;
    } else if (kind == kKRFolderModule) {
        cKRString module;
        if (KRGetModuleFileName(module) == 0) return false;
        cKRString directory;
        KRGetDirectoryPart(module, directory);
        folder = directory.ToStdString();
    } else if (kind > 0 && kind < int32_t(std::size(kTable))) {
        // An empty path counts as a failed lookup, so it too leads to the second number.
        if ((!platform::SpecialFolderPath(kTable[kind].first, folder) || folder.empty()) &&
            (!platform::SpecialFolderPath(kTable[kind].second, folder) || folder.empty()))
            return false;
    } else {
        return false;
    }
    // Must come before WithSeparator, which would turn an empty path into the root.
    if (folder.empty()) return false;
    folder = WithSeparator(folder);
    out.AssignChars(folder.data(), static_cast<uint32_t>(folder.size()));
    // out already holds the path here, so it is set even when creating the folder fails and the
    // result is false.
    return !create || KREnsureDirectory(out);
}

// ---- cKRDirectoryList ----

cKRDirectoryList::cKRDirectoryList(const cIKRString& directory, bool refreshNow, bool includeDotDot, bool includeDot)
    : mFilter("*"), mIncludeDotDot(includeDotDot), mIncludeDot(includeDot) {
    mDirectory = WithSeparator(ViewOf(directory));
    mCursor = mEntries.end();
    if (refreshNow) Refresh();
}

cKRDirectoryList::~cKRDirectoryList() = default;

// Without refresh the entries are still those of the old directory, while GetEntryPath already
// joins them to the new one. The result is then true whether or not the directory exists.
bool cKRDirectoryList::SetDirectory(const cIKRString& directory, bool refresh) {
    mDirectory = WithSeparator(ViewOf(directory));
    return refresh ? Refresh() : true;
}

void cKRDirectoryList::SetFilter(const cIKRString& filter, bool refresh) {
    // An empty filter would leave Search without a pattern and make each search fail.
    if (filter.Length() == 0)
        mFilter = "*";
    else
        mFilter.Copy(filter);
    if (refresh) Refresh();
}

bool cKRDirectoryList::Refresh() {
    // Emptied and reset before the search, so a failed refresh leaves an empty list, and the
    // cursor never points at a destroyed entry.
    mEntries.clear();
    mEntryCount = 0;
    mCursorIndex = -1;
    mCursor = mEntries.end();
    std::vector<FoundEntry> found;
    if (!Search(mDirectory.ToStdString() + mFilter.ToStdString(), found)) return false;
    bool seenDot = false, seenDotDot = false;
    for (FoundEntry& e : found) {
        // A dot name is marked as seen even when it is left out, so the step after the loop adds
        // only names the search did not yield.
        if (e.name == "." && !seenDot) {
            seenDot = true;
            if (!mIncludeDot) continue;
        } else if (e.name == ".." && !seenDotDot) {
            seenDotDot = true;
            if (!mIncludeDotDot) continue;
        }
        mEntries.push_back({this, cKRString(std::string_view(e.name)),
                            e.isDirectory ? kKRDirEntryDirectory : kKRDirEntryFile, e.isLink});
    }
    // A root yields no dot names, so the requested ones are added here, but only for the filter
    // "*" exactly; "*.*" does not qualify. ".." goes to the front first and "." after it, which
    // leaves "." leading.
    bool starFilter = mFilter == "*";
    if (mIncludeDotDot && !seenDotDot && starFilter && !Contains(cKRString("..")))
        mEntries.push_front({this, cKRString(".."), kKRDirEntryDirectory, false});
    if (mIncludeDot && !seenDot && starFilter && !Contains(cKRString(".")))
        mEntries.push_front({this, cKRString("."), kKRDirEntryDirectory, false});
    mEntryCount = static_cast<uint32_t>(mEntries.size());
    return true;
}

// The cursor remembers the last entry given out, so walking in either direction costs one step per
// call. After index 4, index 5 steps forward, 3 steps back, 4 stays, and 9 walks from the
// beginning. The pointer is good until the next Refresh, which destroys the entries.
sKRDirectoryEntry* cKRDirectoryList::GetEntry(uint32_t index) {
    // A bad index gives null and leaves the cursor where it was.
    if (index >= mEntryCount) return nullptr;
    if (mCursorIndex >= 0 && index == uint32_t(mCursorIndex) + 1) {
        ++mCursor;
    } else if (mCursorIndex >= 0 && index + 1 == uint32_t(mCursorIndex)) {
        --mCursor;
    } else if (mCursorIndex < 0 || index != uint32_t(mCursorIndex)) {
        mCursor = mEntries.begin();
        std::advance(mCursor, index);
    }
    mCursorIndex = int32_t(index);
    return &*mCursor;
}

void cKRDirectoryList::GetEntryPath(const sKRDirectoryEntry* entry, cIKRString& out) const {
    cKRString path(mDirectory);
    // A null entry gives the path of the directory itself.
    if (entry) path += entry->name;
    out.Copy(path);
}

bool cKRDirectoryList::GetFiles(tKRNameList& names) { return ListNames(names, kKRListFiles); }

bool cKRDirectoryList::GetDirectories(tKRNameList& names, uint32_t dots) {
    // The mask lets only the two dot flags through, so a caller cannot switch on file names here.
    return ListNames(names, kKRListDirectories | (dots & (kKRListDot | kKRListDotDot)));
}

// Searches anew with the current directory and filter and leaves the stored entries and the cursor
// alone. Names are added to what the caller's list already holds. The filter applies to folders as
// well as files.
bool cKRDirectoryList::ListNames(tKRNameList& names, uint32_t flags) {
    std::vector<FoundEntry> found;
    if (!Search(mDirectory.ToStdString() + mFilter.ToStdString(), found)) return false;
    bool seenDot = false, seenDotDot = false;
    for (const FoundEntry& e : found) {
        if (!e.isDirectory) {
            if (flags & kKRListFiles) names.emplace_back(std::string_view(e.name));
            continue;
        }
        if (e.name == ".") {
            seenDot = true;
            if (flags & kKRListDot) names.emplace_back(".");
        } else if (e.name == "..") {
            seenDotDot = true;
            if (flags & kKRListDotDot) names.emplace_back("..");
        } else if (flags & kKRListDirectories) {
            names.emplace_back(std::string_view(e.name));
        }
    }
    bool starFilter = mFilter == "*";
    // As in Refresh, ".." is inserted before "." so that "." ends up first; both go ahead of names
    // the list held before the call.
    if ((flags & kKRListDotDot) && !seenDotDot && starFilter) names.insert(names.begin(), cKRString(".."));
    if ((flags & kKRListDot) && !seenDot && starFilter) names.insert(names.begin(), cKRString("."));
    return true;
}

// Adds full paths, the files of a folder before those of its sub-folders. The result is true even
// if a folder could not be listed; such a folder adds nothing. The stored entries are not
// refreshed.
bool cKRDirectoryList::CollectFiles(const cIKRString& directory, tKRNameList& paths, bool includeTopLevel) {
    platform::FolderWalkGuard guard(ReportWalkProblem);
    const std::string foldedFilter = Folded(mFilter.View());
    // One search per directory: files are matched against the filter here, while
    // sub-directories are searched whatever it is.
    auto collect = [&](auto& self, const std::string& dir) -> void {
        // mDepth counts the folders now open, so it must go up and down in step. Counted from 0,
        // the top folder has depth 1 here and 0 for the guard.
        ++mDepth;
        mDirectory = dir;
        std::vector<FoundEntry> found;
        if (EntersFolder(guard, dir, uint32_t(mDepth - 1)) && Search(dir + "*", found)) {
            // With includeTopLevel false, files directly in the starting folder are left out, but
            // its sub-folders are still searched.
            if (includeTopLevel || mDepth > 1) {
                for (const FoundEntry& e : found)
                    if (!e.isDirectory && PatternMatches(e.name, foldedFilter))
                        paths.emplace_back(std::string_view(dir + e.name));
            }
            for (const FoundEntry& e : found) {
                if (!e.isDirectory || e.isLink || e.name == "." || e.name == "..") continue;
                self(self, dir + e.name + "\\");
            }
        }
        // The sub-folders have set mDirectory to their own paths, so it is put back. After the
        // call it names the starting folder given here, not the one the list had before.
        mDirectory = dir;
        --mDepth;
    };
    collect(collect, WithSeparator(ViewOf(directory)));
    return true;
}

// Looks through the stored entries one by one; Refresh uses it to avoid adding a dot name twice.
bool cKRDirectoryList::Contains(const cIKRString& name) const {
    for (const auto& e : mEntries)
        if (e.name.IsEqualString(name)) return true;
    return false;
}

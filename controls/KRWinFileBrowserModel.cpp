/*
 * Carries the browser's state and logic: the current folder, sorting, filters, columns, the
 * entries listed and the Look-in nodes. The free functions do the work that needs no window, and
 * the class methods apply them to its members and child controls. Moving to a folder sets mCurrent
 * and calls Refresh, which notifies the target, rebuilds the Look-in nodes, then collects, sorts
 * and shows the entries. Most setters merely store a value and mark the browser for relayout. A
 * grid row number is also an index into mEntries, and names are joined straight onto mCurrent, so
 * that path must end in a separator.
 */
#include "controls/KRWinFileBrowser.h"

#include "controls/IKRWinCombo.h"
#include "controls/IKRWinTextEdit.h"
#include "controls/KRFontUTF8Scope.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "platform/AsciiCase.h"
#include "platform/FileIO.h"
#include "windows/IKRWinCtrlMgr.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <string>
#include <string_view>

namespace {

constexpr const char kLogGroup[] = "KRWinFileBrowser";
constexpr const char kDefaultEllipsis[] = "...";
constexpr uint32_t kMaxPathComponents = 48;
// Rows searched for a new folder's name when the list reports no used range.
constexpr int32_t kNewFolderSearchRows = 1024;

// The view borrows the string's storage, so it must not outlive the string or be used after the
// string changes.
std::string_view ViewOf(const cIKRString& text) { return std::string_view(text.Data(), text.Length()); }

std::string Lowered(std::string_view text) { return platform::FoldedAscii(text); }

// Compares just the low four bits of a kind, so kinds that differ in higher bits still share a
// group.
uint32_t SortGroup(uint32_t kind) { return kind & 0xf; }

// The lower-cased name (without extension) and extension of one entry, as both
// comparisons read them.
struct sSortKey {
    uint32_t kind;
    std::string name;
    std::string extension;
};

sSortKey KeyOf(const sKRFileBrowserEntry& entry) {
    cKRString name, extension;
    // Only files are split. A folder called "src.old" keeps its whole name as the name key and has
    // an empty extension key.
    if (entry.kind == cIKRWinFileBrowser::kEntryFile) {
        KRGetFileName(entry.name, name, false);
        KRGetFileExtension(entry.name, extension);
    } else {
        name = entry.name;
    }
    return {entry.kind, Lowered(ViewOf(name)), Lowered(ViewOf(extension))};
}

// Ascending means a byte-wise comparison below zero, descending above zero.
bool KeyOrders(int32_t key, const sSortKey& a, const sSortKey& b) {
    switch (key) {
    case cIKRWinFileBrowser::kSortNameAscending: return a.name.compare(b.name) < 0;
    case cIKRWinFileBrowser::kSortNameDescending: return a.name.compare(b.name) > 0;
    case cIKRWinFileBrowser::kSortExtensionAscending: return a.extension.compare(b.extension) < 0;
    case cIKRWinFileBrowser::kSortExtensionDescending: return a.extension.compare(b.extension) > 0;
    // An unknown sort key orders nothing, so the stable sort leaves such entries in the order they
    // were listed.
    default: return false;
    }
}

// Whether the key tells the two apart: a name key when the names differ, an extension key
// when the extensions do.
bool KeySeparates(int32_t key, const sSortKey& a, const sSortKey& b) {
    switch (key) {
    case cIKRWinFileBrowser::kSortNameAscending:
    case cIKRWinFileBrowser::kSortNameDescending: return a.name != b.name;
    case cIKRWinFileBrowser::kSortExtensionAscending:
    case cIKRWinFileBrowser::kSortExtensionDescending: return a.extension != b.extension;
    default: return false;
    }
}

// The one ordering rule of the browser.
bool KeysOrder(const sSortKey& a, const sSortKey& b, int32_t primary, int32_t secondary, int32_t directorySort) {
    // The back directory goes ahead of everything, whatever the sort settings are, so this test
    // precedes the group and name rules.
    if (a.kind == cIKRWinFileBrowser::kEntryBackDir) return true;
    if (b.kind == cIKRWinFileBrowser::kEntryBackDir) return false;
    const uint32_t ga = SortGroup(a.kind), gb = SortGroup(b.kind);
    // Entries of different groups are placed by group alone; the Top settings put the lower group
    // number first and the Bottom settings the higher. Names matter only within a group.
    if (ga != gb) {
        switch (directorySort) {
        case cIKRWinFileBrowser::kDirectoriesTopAscending:
        case cIKRWinFileBrowser::kDirectoriesTopDescending: return ga < gb;
        case cIKRWinFileBrowser::kDirectoriesBottomAscending:
        case cIKRWinFileBrowser::kDirectoriesBottomDescending: return ga > gb;
        default: return false;
        }
    }
    // Folders are ordered by name in the direction of the directory setting; the two file keys
    // have no effect on them.
    if (a.kind == cIKRWinFileBrowser::kEntryDirectory) {
        switch (directorySort) {
        case cIKRWinFileBrowser::kDirectoriesTopAscending:
        case cIKRWinFileBrowser::kDirectoriesBottomAscending: return a.name.compare(b.name) < 0;
        case cIKRWinFileBrowser::kDirectoriesTopDescending:
        case cIKRWinFileBrowser::kDirectoriesBottomDescending: return a.name.compare(b.name) > 0;
        default: return false;
        }
    }
    if (a.kind != cIKRWinFileBrowser::kEntryFile) return false;
    // The secondary key is used only when the primary cannot tell the files apart. With extension
    // then name, both ascending, b.cpp, a.h and a.cpp become a.cpp, b.cpp, a.h: the two .cpp files
    // tie on extension and the name decides.
    return KeySeparates(primary, a, b) ? KeyOrders(primary, a, b) : KeyOrders(secondary, a, b);
}

bool IsRootDirectory(std::string_view path) {
    // Accepts "c:" and "c:\" but not "c:a", whose third character is no separator.
    return path.size() <= 3 && path.size() >= 2 && path[1] == ':' &&
           (path.size() == 2 || KRIsPathSeparator(path[2]));
}

// Every component of the text between separators.
std::vector<std::string_view> Components(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The index runs one past the end so that the last component is closed without a trailing
    // separator. Empty pieces are dropped: "\a\\b\" gives "a" and "b". The views point into the
    // caller's text.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !KRIsPathSeparator(path[i])) continue;
        if (i > start) parts.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    return parts;
}

cKRString Text(std::string_view text) { return cKRString(text); }

}  // namespace

// --- free functions ---------------------------------------------------------------------------------

bool KRFileBrowserCompareEntries(const sKRFileBrowserEntry& a, const sKRFileBrowserEntry& b, int32_t filePrimary,
                                 int32_t fileSecondary, int32_t directorySort) {
    // Builds both keys on every call, which suits a single comparison; KRFileBrowserSortEntries
    // prepares its keys once instead.
    return KeysOrder(KeyOf(a), KeyOf(b), filePrimary, fileSecondary, directorySort);
}

void KRFileBrowserSortEntries(std::vector<sKRFileBrowserEntry>& entries, int32_t filePrimary, int32_t fileSecondary,
                              int32_t directorySort) {
    std::vector<sSortKey> keys;
    keys.reserve(entries.size());
    // Keys are made once per entry because making one splits and lower-cases the name, and a sort
    // compares each entry many times.
    for (const sKRFileBrowserEntry& entry : entries) keys.push_back(KeyOf(entry));
    std::vector<uint32_t> order(entries.size());
    // Row numbers are sorted instead of the entries, so keys[x] and entries[x] keep belonging
    // together while the sort runs.
    std::iota(order.begin(), order.end(), 0u);
    // The back-directory rule alone says "before" both ways for two back-directory entries;
    // the browser makes at most one, and they keep their order here.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        if (keys[x].kind == cIKRWinFileBrowser::kEntryBackDir && keys[y].kind == keys[x].kind) return false;
        return KeysOrder(keys[x], keys[y], filePrimary, fileSecondary, directorySort);
    });
    std::vector<sKRFileBrowserEntry> sorted;
    sorted.reserve(entries.size());
    // The order holds each index exactly once, so no entry is moved from twice. With order {2, 0,
    // 1} the third entry comes first.
    for (uint32_t index : order) sorted.push_back(std::move(entries[index]));
    entries.swap(sorted);
}

bool KRFileBrowserParentPath(const cKRString& directory, cKRString& parent) {
    std::string_view path = ViewOf(directory);
    while (!path.empty() && KRIsPathSeparator(path.back())) path.remove_suffix(1);
    // Trailing separators are gone by now, so the cut falls before the last component:
    // "c:\games\maps\" gives "c:\games\", and "c:\games\" gives "c:\". From "c:\" only "c:"
    // remains, which has no separator and so no parent. The output is left alone on failure.
    const size_t separator = path.find_last_of("\\/");
    if (path.empty() || separator == std::string_view::npos || IsRootDirectory(path)) return false;
    parent = Text(path.substr(0, separator + 1));
    return true;
}

// Turns a path into the full, backslashed form in which mCurrent is kept. The text is built in a
// local, so the output changes only on success; null and empty paths fail. Whether the folder
// exists is for the caller to check.
bool KRFileBrowserDirectoryForm(const char* path, cKRString& out) {
    if (!path || !*path) return false;
    cKRString full;
    if (!KRMakeFullPath(full, cKRString(path))) return false;
    KRSetPathSeparators(full, '\\');
    out = full;
    return true;
}

// An empty result means the deletion may go ahead; otherwise the text is the reason for the log.
// The canonical path is the one that was checked, so the caller must delete that and not the path
// it was given.
cKRString KRFileBrowserDeleteRefusal(const cKRString& current, const char* path, cKRString& canonical) {
    if (!path || !*path) return cKRString("no path given");
    // ".." and "." are refused as written: the text must name the folder itself.
    for (std::string_view part : Components(path))
        if (part == "." || part == "..") return Text(std::string("the path holds a dot component: ") + path);
    if (!KRFileBrowserDirectoryForm(path, canonical)) return Text(std::string("the path cannot be made full: ") + path);
    const std::string_view base = ViewOf(current), target = ViewOf(canonical);
    // The target must be strictly longer than the current folder, so the current folder itself is
    // refused as well as anything outside it.
    if (base.empty() || !KRPathHasPrefix(current.CStr(), canonical.CStr()) || target.size() <= base.size())
        return Text(std::string("not below the current folder ") + current.CStr() + ": " + canonical.CStr());
    // Each step below the current folder must be a real folder: a link leads elsewhere.
    std::string walk(base);
    // Tests every level, not just the last. With current folder "c:\games\" and target
    // "c:\games\old\maps", it checks "c:\games\old" and then "c:\games\old\maps"; the first level
    // that fails ends the walk.
    for (std::string_view part : Components(target.substr(base.size()))) {
        walk.append(part);
        platform::FileInfo info;
        if (!platform::QueryFileInfo(walk, info)) return Text("no such folder: " + walk);
        // Tested ahead of the folder flag, so a link is refused as a link even if it is also
        // reported as a folder.
        if (info.isSymlink) return Text("a symbolic link, not a folder of its own: " + walk);
        if (!info.isDirectory) return Text("not a folder: " + walk);
        walk += '\\';
    }
    return cKRString();
}

bool KRFileBrowserCollectEntries(const cKRString& directory, const sKRFileBrowserListing& listing,
                                 std::vector<sKRFileBrowserEntry>& out) {
    // Earlier contents are always dropped, and the list is filled before the existence check at
    // the end, so a false result can still come with a back-directory entry.
    out.clear();
    cKRDirectoryList list(directory, true);
    cKRString parent;
    const bool directories = (listing.style & cIKRWinFileBrowser::kStyleDirectories) != 0;
    const bool files = (listing.style & cIKRWinFileBrowser::kStyleFiles) != 0;
    // The back entry needs both the directory and the back-directory style, and a folder that has
    // a parent; at a drive root there is none.
    if (directories && (listing.style & cIKRWinFileBrowser::kStyleBackDir) &&
        KRFileBrowserParentPath(directory, parent))
        out.push_back({cIKRWinFileBrowser::kEntryBackDir, 0, nullptr, listing.backDirText});
    const uint32_t count = list.GetEntryCount();
    out.reserve(out.size() + count);
    for (uint32_t i = 0; i < count; ++i) {
        const sKRDirectoryEntry* entry = list.GetEntry(i);
        if (!entry) break;
        if (entry->type == kKRDirEntryDirectory) {
            if (directories) out.push_back({cIKRWinFileBrowser::kEntryDirectory, 0, nullptr, entry->name});
            continue;
        }
        if (!files) continue;
        // Patterns apply to files only; folders have been handled above. An empty pattern list
        // admits every file, and one match is enough. A file that matches several patterns is
        // still added once.
        bool listed = listing.patterns.empty();
        for (const cKRString& pattern : listing.patterns)
            if (!listed && KRWildcardMatchCase(entry->name, pattern, false)) listed = true;
        if (listed) out.push_back({cIKRWinFileBrowser::kEntryFile, 0, nullptr, entry->name});
    }
    // The listing sorts directories and files in one run; the browser lists its directories
    // first, so keep them ahead of the files in listing order.
    std::stable_partition(out.begin(), out.end(),
                          [](const sKRFileBrowserEntry& e) { return e.kind != cIKRWinFileBrowser::kEntryFile; });
    return KRDirectoryExists(directory);
}

// Shortens text to a pixel width and leaves it untouched if it fits or there is no font. With 8
// pixels per character and a width of 50, ten characters do not fit; "..." takes 24, the remaining
// 26 hold three characters, and the result is those three plus the dots.
void KRFileBrowserFitText(cKRString& text, int32_t width, cIKRFont* font) {
    if (!font || text.Length() == 0) return;
    // This object lives to the end of the function, so every measurement below is made under the
    // same setting.
    cKRFontUTF8Scope utf8(font);
    const uint32_t fit = font->FitChars(text.CStr(), text.Length(), width, nullptr);
    if (fit >= text.Length()) return;
    if (fit == 0) {
        text = "";
        return;
    }
    cKRString ellipsis(kDefaultEllipsis);
    // A shared ellipsis replaces the default before it is measured, as its width decides how much
    // text is kept.
    if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr())
        if (cIKRString* shared = controls->GetString(cIKRWinCtrlMgr::kEllipsisStringID)) ellipsis = shared->CStr();
    cKRRect extent{0, 0, 0, 0};
    font->GetTextExtent(ellipsis.CStr(), ellipsis.Length(), &extent);
    const int32_t ellipsisWidth = extent.right - extent.left;
    // When the ellipsis alone would fill the width, nothing is shown, which also keeps the width
    // passed to the next measurement above zero.
    if (ellipsisWidth >= width) {
        text = "";
        return;
    }
    const uint32_t keep = font->FitChars(text.CStr(), text.Length(), width - ellipsisWidth, nullptr);
    // The length is capped so the view cannot run past the text. The cut is a separate string
    // because the view still points into text, which is overwritten last.
    cKRString cut(std::string_view(text.CStr(), std::min(keep, text.Length())));
    cut += ViewOf(ellipsis);
    text = cut;
}

// --- settings ---------------------------------------------------------------------------------------

void cKRWinFileBrowser::MarkForRelayout() {
    // Setters call this instead of listing at once, so several changes in a row do not each read
    // the folder again.
    mRelayout = true;
    Invalidate();
}

bool cKRWinFileBrowser::StoreAndRelayout(int32_t& field, int32_t value) {
    field = value;
    MarkForRelayout();
    return true;
}

bool cKRWinFileBrowser::GetDefaultPath(cIKRString* out) {
    if (!out) return false;
    out->Copy(mCurrent);
    return true;
}

// Stores the folder without listing it. On failure mCurrent does not keep its old value but goes
// back to mStartPath, and the result is false.
bool cKRWinFileBrowser::SetDefaultPath(const char* path) {
    cKRString directory;
    if (KRFileBrowserDirectoryForm(path, directory) && KRDirectoryExists(directory)) {
        mCurrent = directory;
        return true;
    }
    mCurrent = mStartPath;
    return false;
}

bool cKRWinFileBrowser::ChangePath(const char* path) {
    const bool found = SetDefaultPath(path);
    // Done even when the path was not found, because SetDefaultPath has then moved the browser to
    // the start path.
    MarkForRelayout();
    return found;
}

// Unlike ChangePath, a bad path leaves the current folder as it is, and a good one is listed
// before the call returns.
bool cKRWinFileBrowser::GoToPath(const char* path) {
    cKRString directory;
    if (!KRFileBrowserDirectoryForm(path, directory) || !KRDirectoryExists(directory)) return false;
    mCurrent = directory;
    Refresh();
    return true;
}

bool cKRWinFileBrowser::GoUp() {
    cKRString parent;
    // At a drive root there is no parent, so nothing changes and no message is sent.
    if (!KRFileBrowserParentPath(mCurrent, parent)) return false;
    return GoToPath(parent.CStr());
}

// Only the folder has to exist; the file may be a new name. For "c:\games\a.map" the current
// folder becomes "c:\games\" and the selection's name "a.map". No selection message is sent from
// here.
bool cKRWinFileBrowser::SelectFile(const char* fullPath) {
    if (!fullPath || !*fullPath) return false;
    cKRString drive, directory, name, extension;
    KRSplitPath(cKRString(fullPath), &drive, &directory, &name, &extension);
    cKRString folder(drive);
    folder += ViewOf(directory);
    cKRString canonical;
    if (!KRFileBrowserDirectoryForm(folder.CStr(), canonical) || !KRDirectoryExists(canonical)) return false;
    mSelection.type = cKRFileBrowserSelection::kFile;
    mSelection.word = 0;
    // Directory and full path both start from the canonical folder, so they agree with mCurrent
    // however the caller wrote the path.
    mSelection.directory = canonical;
    mSelection.name = name;
    mSelection.name += ViewOf(extension);
    mSelection.fullPath = canonical;
    mSelection.fullPath += ViewOf(mSelection.name);
    mCurrent = canonical;
    MarkForRelayout();
    return true;
}

bool cKRWinFileBrowser::DeleteDirectory(const char* path) {
    cKRString canonical;
    const cKRString refusal = KRFileBrowserDeleteRefusal(mCurrent, path, canonical);
    // A non-empty text is a refusal, and it is logged before anything on disk is touched.
    if (refusal.Length() != 0) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "DeleteDirectory refused: %s\n", refusal.CStr());
        return false;
    }
    // Removes the canonical path, which is the one the checks walked.
    if (!KRRemoveDirectory(canonical, true)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "DeleteDirectory failed: %s\n", canonical.CStr());
        return false;
    }
    Refresh();
    return true;
}

// Makes a folder below the current one and selects its row. If mNewFolderName is "maps" and both
// "maps" and "maps (2)" exist, the loop settles on "maps (3)". Numbers stop at
// kMaxNewFolderNumber.
bool cKRWinFileBrowser::CreateNewFolder() {
    cKRString name(mNewFolderName);
    cKRString candidate(mCurrent);
    candidate += ViewOf(name);
    candidate += "\\";
    for (int32_t n = 2; KRDirectoryExists(candidate) && n <= kMaxNewFolderNumber; ++n) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, " (%d)", n);
        // Each try starts again from the plain name; otherwise suffixes would pile up as "maps (2)
        // (3)".
        name = mNewFolderName;
        name += suffix;
        candidate = mCurrent;
        candidate += ViewOf(name);
        candidate += "\\";
    }
    // Also when the last number is taken: the creation then fails and says so.
    if (KRDirectoryExists(candidate) || !KRCreateDirectoryRecursive(candidate)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "New folder not made: %s\n", candidate.CStr());
        return false;
    }
    // The current folder has not changed, so the two rebuild steps are called directly and no
    // directory-changed message goes out, as it would from Refresh.
    RebuildLookInList();
    ListDirectory();
    if (cIKRWinGrid* list = Grid(kElementFileList)) {
        const int32_t nameColumn = mColumns[kColumnName].position;
        cKRRect used;
        const int32_t last = list->GetUsedRange(&used) ? used.bottom : kNewFolderSearchRows;
        // Stays 0 when no cell matches, or when there is no name column to search, and the first
        // row is then selected.
        int32_t found = 0;
        char text[512];
        for (int32_t row = 0; row <= last && nameColumn >= 0; ++row)
            if (list->GetCellText(nameColumn, row, text, sizeof text) && name == text) {
                found = row;
                break;
            }
        list->SetFirstVisibleRow(found);
        // Setting the selection is skipped if the row already has it, which ListDirectory may have
        // brought about.
        if (!list->IsSelected(0, found)) list->SetSelection(0, found);
    }
    return true;
}

bool cKRWinFileBrowser::GetSelectionInfo(cKRFileBrowserSelection* out) {
    if (!out) return false;
    *out = mSelection;
    return true;
}

// Starts from the stored selection and lets the file name field override it. In "c:\games\",
// typing "maps" where that folder exists gives a directory with the full path "c:\games\maps\";
// typing "new.map" gives a file, whether or not it exists.
bool cKRWinFileBrowser::GetSelection(cKRFileBrowserSelection* out) {
    if (!GetSelectionInfo(out)) return false;
    cKRAutoRef<cIKRWinTextEdit> field;
    if (!FindChildAs(kElementFileName, cIKRWinTextEdit::kIID, field.ReceiveVoid()) || !field) return true;
    cKRString typed;
    field->GetText(&typed);
    // With a folder or back entry selected, an empty field means nothing was typed and the
    // selection stands. With a file selected, an empty field does replace the name.
    if (mSelection.type != cKRFileBrowserSelection::kFile && typed.Length() == 0) return true;
    // A typed name that names a folder of the directory is that folder, never a file.
    cKRString asFolder(out->directory);
    asFolder += ViewOf(typed);
    const bool folder = typed.Length() != 0 && KRDirectoryExists(asFolder);
    out->name = typed;
    // Reading the last character is valid here because folder can only be true for a non-empty
    // name.
    if (folder && !KRIsPathSeparator(typed.CStr()[typed.Length() - 1])) out->name += "\\";
    out->fullPath = out->directory;
    out->fullPath += ViewOf(out->name);
    out->type = folder ? cKRFileBrowserSelection::kDirectory : cKRFileBrowserSelection::kFile;
    return true;
}

// The third argument is left unwritten: SetDefaultSelection joins the extension onto the name, so
// it comes back as part of that.
bool cKRWinFileBrowser::GetDefaultSelection(int32_t* type, cIKRString* name, cIKRString*) {
    if (type) *type = mDefaultType;
    if (name) name->Copy(mDefaultName);
    return true;
}

bool cKRWinFileBrowser::SetDefaultSelection(int32_t type, const char* name, const char* extension) {
    mDefaultType = type;
    mDefaultName = name ? name : "";
    // Appended as given, with no dot added: "level" needs ".map" to become "level.map".
    // ListDirectory later looks for this name through FindDefaultRow.
    if (extension) mDefaultName += extension;
    MarkForRelayout();
    return true;
}

bool cKRWinFileBrowser::SetNewFolderName(const char* name) {
    mNewFolderName = name ? name : "";
    return true;
}

bool cKRWinFileBrowser::GetBackDirText(cIKRString* out) {
    if (!out) return false;
    out->Copy(mBackDirText);
    return true;
}

bool cKRWinFileBrowser::SetBackDirText(const char* text) {
    mBackDirText = text ? text : "";
    MarkForRelayout();
    return true;
}

bool cKRWinFileBrowser::GetFileSort(int32_t* primary, int32_t* secondary) {
    if (primary) *primary = mFilePrimary;
    if (secondary) *secondary = mFileSecondary;
    return true;
}

bool cKRWinFileBrowser::SetFileSort(int32_t primary, int32_t secondary) {
    mFilePrimary = primary;
    mFileSecondary = secondary;
    MarkForRelayout();
    return true;
}

bool cKRWinFileBrowser::GetDirectorySort(int32_t* order) {
    if (order) *order = mDirectorySort;
    return true;
}

bool cKRWinFileBrowser::SetDirectorySort(int32_t order) { return StoreAndRelayout(mDirectorySort, order); }

bool cKRWinFileBrowser::GetColumns(int32_t* kinds, int32_t* count) {
    if (!kinds || !count) return false;
    // On entry the count is the capacity of the array, on return the number of columns. All slots
    // are first set to empty: with room for five and two columns in use, five slots are written
    // and the count becomes 2.
    std::fill_n(kinds, std::max(*count, 0), kColumnEmpty);
    *count = std::min(*count, mColumnCount);
    for (int32_t kind = 0; kind < kColumnKindCount; ++kind)
        if (mColumns[kind].used && mColumns[kind].position >= 0 && mColumns[kind].position < *count)
            kinds[mColumns[kind].position] = kind;
    return true;
}

bool cKRWinFileBrowser::GetColumns3(int32_t* first, int32_t* second, int32_t* third) {
    int32_t kinds[3];
    // The array has exactly three slots, and those past the last column come back as kColumnEmpty.
    int32_t count = 3;
    GetColumns(kinds, &count);
    if (first) *first = kinds[0];
    if (second) *second = kinds[1];
    if (third) *third = kinds[2];
    return true;
}

// The position in the array becomes the grid column. Each kind has one slot, so a kind given twice
// keeps its later position, and an unknown kind is skipped while its place still counts. Null is
// treated as an empty list.
bool cKRWinFileBrowser::SetColumns(const int32_t* kinds, int32_t count) {
    for (sColumn& column : mColumns) column.used = false, column.position = -1;
    count = kinds ? std::max(count, 0) : 0;
    for (int32_t i = 0; i < count; ++i)
        if (kinds[i] >= 0 && kinds[i] < kColumnKindCount) mColumns[kinds[i]].used = true, mColumns[kinds[i]].position = i;
    mColumnCount = count;
    bool complete = true;
    // A name column is required. Without one the icon goes to position 0 and the name to position
    // 1, and false tells the caller that the request was not taken as given.
    if (count == 0 || !mColumns[kColumnName].used) {
        mColumns[kColumnIcon].used = true, mColumns[kColumnIcon].position = 0;
        mColumns[kColumnName].used = true, mColumns[kColumnName].position = 1;
        mColumnCount = 2;
        complete = false;
    }
    MarkForRelayout();
    return complete;
}

bool cKRWinFileBrowser::SetColumns3(int32_t first, int32_t second, int32_t third) {
    const int32_t kinds[3] = {first, second, third};
    return SetColumns(kinds, 3);
}

bool cKRWinFileBrowser::GetSpacing(int32_t* a, int32_t* b, int32_t* c) {
    if (a) *a = mSpacing[0];
    if (b) *b = mSpacing[1];
    if (c) *c = mSpacing[2];
    return true;
}

bool cKRWinFileBrowser::SetSpacing(int32_t a, int32_t b, int32_t c) {
    mSpacing[0] = a, mSpacing[1] = b, mSpacing[2] = c;
    return true;
}

bool cKRWinFileBrowser::SetDriveListSize(int32_t rows) {
    // Smaller requests, negative ones included, are raised to the minimum.
    mDropDownSize = std::max(rows, kMinimumDropDownSize);
    return true;
}

// --- filters ----------------------------------------------------------------------------------------

cKRWinFileBrowser::sFilterGroup* cKRWinFileBrowser::Group(int32_t group) {
    // Resolves -1 to the active group and gives null for one that does not exist. The pointer goes
    // into mFilterGroups, so it must not be kept across a call that adds or clears groups.
    if (group == -1) group = mFilterGroup;
    if (group < 0 || group >= int32_t(mFilterGroups.size())) return nullptr;
    return &mFilterGroups[size_t(group)];
}

void cKRWinFileBrowser::GrowGroups(int32_t group) {
    // Only ever enlarges the list. Asking for group 3 when one group exists makes four, with
    // groups 1 and 2 empty and unnamed.
    if (group >= 0 && group >= int32_t(mFilterGroups.size())) mFilterGroups.resize(size_t(group) + 1);
}

int32_t cKRWinFileBrowser::GetFilterItemCount(int32_t group) {
    const sFilterGroup* g = Group(group);
    return g ? int32_t(g->items.size()) : 0;
}

bool cKRWinFileBrowser::GetFilterItem(int32_t item, cIKRString* pattern, cITovBuffer** icon, int32_t* value,
                                      int32_t group) {
    const sFilterGroup* g = Group(group);
    if (!g || item < 0 || item >= int32_t(g->items.size())) return false;
    const sFilterItem& entry = g->items[size_t(item)];
    if (pattern) pattern->Copy(entry.pattern);
    // Hands out the stored pointer without adding a reference, so a caller that wants to keep the
    // icon must take its own.
    if (icon) *icon = entry.icon.Get();
    if (value) *value = entry.value;
    return true;
}

bool cKRWinFileBrowser::AddFilterItem(const char* pattern, cITovBuffer* icon, int32_t value, int32_t group) {
    // Group() is not used here because it returns null for a missing group, whereas adding creates
    // it. With no groups yet, -1 resolves to the active index 0 and makes group 0.
    if (group == -1) group = mFilterGroup;
    if (group < 0) return false;
    GrowGroups(group);
    sFilterItem item;
    item.value = value;
    item.icon = icon;
    item.pattern = pattern ? pattern : "";
    mFilterGroups[size_t(group)].items.push_back(std::move(item));
    MarkForRelayout();
    return true;
}

bool cKRWinFileBrowser::SetFilterName(const char* name, int32_t group) {
    if (group == -1) group = mFilterGroup;
    if (group < 0) return false;
    GrowGroups(group);
    mFilterGroups[size_t(group)].name = name ? name : "";
    cKRAutoRef<cIKRWinCombo> box;
    if (FindChildAs(kElementFileType, cIKRWinCombo::kIID, box.ReceiveVoid()) && box) {
        int32_t count = 0;
        box->GetItemCount(&count);
        // The combo's row number must equal the group number, so missing rows are filled with
        // blanks first. With one row and group 3, rows 1 to 3 are added; then row 3 is removed and
        // put back with the name.
        for (; count <= group; ++count) box->InsertItem("", cIKRWinCombo::kAtEnd, 0);
        box->RemoveItem(group);
        box->InsertItem(name ? name : "", group, 0);
    }
    return true;
}

bool cKRWinFileBrowser::RemoveFilterItemByName(const char* pattern, int32_t group) {
    sFilterGroup* g = Group(group);
    if (!g || !pattern) return false;
    // Removes the first item with exactly this pattern; later duplicates stay and need another
    // call.
    auto it = std::find_if(g->items.begin(), g->items.end(), [&](const sFilterItem& i) { return i.pattern == pattern; });
    if (it == g->items.end()) return false;
    g->items.erase(it);
    MarkForRelayout();
    return true;
}

bool cKRWinFileBrowser::RemoveFilterItemByValue(int32_t value, int32_t group) {
    sFilterGroup* g = Group(group);
    if (!g) return false;
    // As with patterns, the first item holding the value goes and any others remain.
    auto it = std::find_if(g->items.begin(), g->items.end(), [&](const sFilterItem& i) { return i.value == value; });
    if (it == g->items.end()) return false;
    g->items.erase(it);
    MarkForRelayout();
    return true;
}

bool cKRWinFileBrowser::RemoveFilterItems(int32_t first, int32_t count, int32_t group) {
    sFilterGroup* g = Group(group);
    if (!g) return false;
    const int64_t size = int64_t(g->items.size());
    // The range is clamped in 64 bits so that first plus count cannot overflow. With five items,
    // first 3 and a huge count remove items 3 and 4; first -2 and count 3 start at 0 and remove
    // items 0 to 2. An empty range succeeds.
    const int64_t begin = std::clamp<int64_t>(first, 0, size);
    const int64_t end = std::clamp<int64_t>(begin + std::max<int64_t>(count, 0), begin, size);
    g->items.erase(g->items.begin() + begin, g->items.begin() + end);
    MarkForRelayout();
    return true;
}

bool cKRWinFileBrowser::RemoveAllFilters() {
    ClearFilters();
    return true;
}

void cKRWinFileBrowser::ClearFilters() {
    mFilterGroups.clear();
    // The active index returns to 0, so the next item added with -1 creates group 0 again.
    mFilterGroup = 0;
}

bool cKRWinFileBrowser::SetFilterGroup(int32_t group) {
    // A group must already exist to be made active; unlike adding an item or naming a group, this
    // creates none.
    if (group < 0 || group >= int32_t(mFilterGroups.size())) return false;
    mFilterGroup = group;
    cKRAutoRef<cIKRWinCombo> box;
    if (FindChildAs(kElementFileType, cIKRWinCombo::kIID, box.ReceiveVoid()) && box) box->SetSelection(group, false);
    MarkForRelayout();
    return true;
}

// --- listing ----------------------------------------------------------------------------------------

bool cKRWinFileBrowser::Refresh() {
    // The folder may have vanished since it was set, so this is checked before anyone is told of
    // it or it is listed.
    if (!KRDirectoryExists(mCurrent)) mCurrent = mStartPath;
    // The message carries the address of this local copy, so a receiver can use it during the call
    // but must not keep it. The message goes out before the nodes and entries are rebuilt.
    cKRString current(mCurrent);
    SendMessage(GetNotifyTarget(), kKRWinCommand, kMessageDirectoryChanged, reinterpret_cast<uintptr_t>(&current), 0);
    RebuildLookInList();
    return ListDirectory();
}

cITovBuffer* cKRWinFileBrowser::EntryIcon(const sKRFileBrowserEntry& entry) const {
    switch (entry.kind) {
    case kEntryBackDir: return mIcons[0].Get();
    case kEntryDirectory: return mIcons[1].Get();
    // A file's own icon takes precedence over the general page picture.
    default: return entry.icon ? entry.icon : mIcons[2].Get();
    }
}

void cKRWinFileBrowser::ComputeColumnWidths(int32_t listWidth, int32_t listHeight) {
    int32_t nameWidth = listWidth - 2;
    // Room for a scroll bar is set aside only if the entries overflow: at height 200 and row
    // height 20 ten rows fit, and the eleventh entry narrows the name column. The test for a
    // positive row height also prevents a division by zero.
    if (mRowHeight > 0 && int64_t(mEntries.size()) > listHeight / mRowHeight) nameWidth -= kScrollBarWidth;
    if (mColumns[kColumnIcon].used) nameWidth -= mIconColumnWidth;
    if (mColumns[kColumnEmpty].used) nameWidth -= kEmptyColumnWidth;
    if (mColumns[kColumnExtension].used) nameWidth -= mExtensionColumnWidth;
    mColumns[kColumnIcon].width = mIconColumnWidth;
    mColumns[kColumnEmpty].width = kEmptyColumnWidth;
    mColumns[kColumnExtension].width = mExtensionColumnWidth;
    // The name column takes what the other used columns leave, so it has to be worked out after
    // them.
    mColumns[kColumnName].width = nameWidth;
}

// Gives the row to select after listing. Names are compared without regard to ASCII case, and an
// empty default name takes the first entry of the wanted type. Row 0 is the answer when nothing
// matches and also for an empty list, so callers check mEntries before using it.
int32_t cKRWinFileBrowser::FindDefaultRow() const {
    uint32_t wanted = 0;
    if (mDefaultType == cKRFileBrowserSelection::kDirectory) wanted = kEntryDirectory;
    if (mDefaultType == cKRFileBrowserSelection::kFile) wanted = kEntryFile;
    if (wanted == 0) return 0;
    const std::string name = Lowered(ViewOf(mDefaultName));
    for (size_t row = 0; row < mEntries.size(); ++row)
        if (mEntries[row].kind == wanted && (name.empty() || Lowered(ViewOf(mEntries[row].name)) == name))
            return int32_t(row);
    return 0;
}

void cKRWinFileBrowser::FillFileList(cIKRWinGrid* list) {
    // An unused column becomes -1, and the loop skips it by that value.
    const int32_t iconColumn = mColumns[kColumnIcon].used ? mColumns[kColumnIcon].position : -1;
    const int32_t emptyColumn = mColumns[kColumnEmpty].used ? mColumns[kColumnEmpty].position : -1;
    const int32_t nameColumn = mColumns[kColumnName].used ? mColumns[kColumnName].position : -1;
    const int32_t extColumn = mColumns[kColumnExtension].used ? mColumns[kColumnExtension].position : -1;
    for (int32_t kind : {int32_t(kColumnIcon), int32_t(kColumnEmpty), int32_t(kColumnName), int32_t(kColumnExtension)})
        if (mColumns[kind].used) list->SetColumnWidth(mColumns[kind].position, 1, mColumns[kind].width);
    // Held while all cells are written and released after the row heights are set, so the grid's
    // layout lock spans the whole fill.
    list->LockLayout(true);
    for (size_t i = 0; i < mEntries.size(); ++i) {
        const int32_t row = int32_t(i);
        const sKRFileBrowserEntry& entry = mEntries[i];
        if (emptyColumn >= 0) list->SetCellStyle(emptyColumn, row, &mTextStyles[kIconStyle]);
        if (iconColumn >= 0) {
            if (cITovBuffer* icon = EntryIcon(entry)) list->SetCellImage(iconColumn, row, icon, 1);
            list->SetCellStyle(iconColumn, row, &mTextStyles[kIconStyle]);
        }
        if (extColumn >= 0) {
            if (entry.kind == kEntryFile) {
                cKRString extension;
                KRGetFileExtension(entry.name, extension);
                std::string_view ext = ViewOf(extension);
                // Drops the leading dot, so ".TXT" is shown as "txt"; a lone "." is kept because
                // nothing would be left.
                if (ext.size() > 1 && ext[0] == '.') ext.remove_prefix(1);
                cKRString shown(Lowered(ext).c_str());
                KRFileBrowserFitText(shown, mColumns[kColumnExtension].width - 2, FontOf(kExtensionStyle));
                list->SetCellText(extColumn, row, shown.CStr(), -1, 1, false);
            }
            list->SetCellStyle(extColumn, row, &mTextStyles[kExtensionStyle]);
        }
        if (nameColumn >= 0) {
            // The copy is what gets shortened. The entry keeps its full name, which BuildSelection
            // and OpenEntry need to form paths.
            cKRString shown(entry.name);
            KRFileBrowserFitText(shown, mColumns[kColumnName].width - 2, FontOf(kFileNameStyle));
            list->SetCellText(nameColumn, row, shown.CStr(), -1, 1, false);
            list->SetCellStyle(nameColumn, row, &mTextStyles[kFileNameStyle]);
        }
    }
    if (!mEntries.empty()) list->SetRowHeight(0, int32_t(mEntries.size()), mRowHeight);
    list->LockLayout(false);
}

// Rebuilds entries and grid for mCurrent. Sorting must come before filling, since a row number
// serves later as the index into mEntries. It also works without a grid: the entries are still
// gathered and the default one selected.
bool cKRWinFileBrowser::ListDirectory() {
    cIKRWinGrid* list = Grid(kElementFileList);
    if (list) {
        // The grid is emptied before the entries are cleared, so no row is left showing an entry
        // that has gone.
        list->ClearSelection();
        list->ClearAll();
    }
    ClearEntries();
    sKRFileBrowserListing listing;
    listing.style = mStyle;
    listing.backDirText = mBackDirText;
    // With no active group the pattern list stays empty, and the collector then lists every file.
    if (const sFilterGroup* group = Group(-1))
        for (const sFilterItem& item : group->items) listing.patterns.push_back(item.pattern);
    KRFileBrowserCollectEntries(mCurrent, listing, mEntries);
    cKRString parent;
    // The button is enabled only when GoUp would find a parent; the parent text itself is not used
    // here.
    if (cIKRWin* up = FindChild(kElementUpButton)) up->SetFlag(kKRWinFlagEnabled, KRFileBrowserParentPath(mCurrent, parent));
    KRFileBrowserSortEntries(mEntries, mFilePrimary, mFileSecondary, mDirectorySort);
    // No entry is current until SelectEntry sets one, and in an empty folder it stays -1.
    mCurrentRow = -1;
    if (!list) {
        if (!mEntries.empty()) SelectEntry(FindDefaultRow());
        return true;
    }
    cIKRWin* window = list->GetWindow();
    ComputeColumnWidths(window->GetWidth(), window->GetHeight());
    FillFileList(list);
    const int32_t selected = FindDefaultRow();
    list->SetFirstVisibleRow(0);
    list->SetSelection(0, selected);
    list->UpdateLayout();
    // The selection is checked once the layout is up to date and set again if the grid did not
    // keep it.
    if (!list->IsSelected(0, selected)) list->SetSelection(0, selected);
    // An empty folder has no row to report, so no selection message is sent for it.
    if (!mEntries.empty()) SelectEntry(selected);
    return true;
}

// --- selection --------------------------------------------------------------------------------------

void cKRWinFileBrowser::BuildSelection(int32_t row, cKRFileBrowserSelection& out) {
    // The index is not checked here: SelectEntry and ActivateEntry do that before they call.
    const sKRFileBrowserEntry& entry = mEntries[size_t(row)];
    out.directory = mCurrent;
    out.name = entry.name;
    if (entry.kind == kEntryFile) {
        out.type = cKRFileBrowserSelection::kFile;
        out.word = entry.word;
    } else {
        out.type = entry.kind == kEntryBackDir ? cKRFileBrowserSelection::kBackDir : cKRFileBrowserSelection::kDirectory;
        out.word = 0;
        // Folder names end in a separator, so "maps" in "c:\games\" yields the full path
        // "c:\games\maps\", ready for a name to be appended.
        if (out.name.Length() == 0 || !KRIsPathSeparator(out.name.CStr()[out.name.Length() - 1])) out.name += "\\";
    }
    out.fullPath = out.directory;
    out.fullPath += ViewOf(out.name);
}

bool cKRWinFileBrowser::SelectEntry(int32_t row) {
    if (row < 0 || row >= int32_t(mEntries.size())) return false;
    BuildSelection(row, mSelection);
    // Only a file is written to the name field. Selecting a folder leaves the field's text alone,
    // and GetSelection takes that text into account.
    if (mSelection.type == cKRFileBrowserSelection::kFile) {
        cKRAutoRef<cIKRWinTextEdit> field;
        if (FindChildAs(kElementFileName, cIKRWinTextEdit::kIID, field.ReceiveVoid()) && field)
            field->SetText(mSelection.name, false);
    }
    mCurrentRow = row;
    // Receivers get a copy, so changing it does not alter mSelection. Selection and current row
    // are both set before the message goes out, so a handler that asks the browser sees the new
    // state.
    cKRFileBrowserSelection sent = mSelection;
    SendMessage(GetNotifyTarget(), kKRWinCommand, kMessageSelectionChanged, reinterpret_cast<uintptr_t>(&sent), 0);
    return true;
}

bool cKRWinFileBrowser::ActivateEntry(int32_t row) {
    if (row < 0 || row >= int32_t(mEntries.size())) return false;
    cKRFileBrowserSelection sent;
    // Describes the row without touching mSelection or the current row; the local is valid only
    // while the message is handled.
    BuildSelection(row, sent);
    SendMessage(GetNotifyTarget(), kKRWinCommand, kMessageEntryActivated, reinterpret_cast<uintptr_t>(&sent), 0);
    return true;
}

bool cKRWinFileBrowser::OpenEntry(int32_t row) {
    if (row < 0 || row >= int32_t(mEntries.size())) return false;
    const sKRFileBrowserEntry& entry = mEntries[size_t(row)];
    if (entry.kind == kEntryBackDir) return GoUp();
    // A file counts as handled, but nothing is opened here.
    if (entry.kind != kEntryDirectory) return true;
    // The path is a local copy because GoToPath ends up in ListDirectory, which clears mEntries
    // and leaves the entry reference dangling.
    cKRString path(mCurrent);
    path += ViewOf(entry.name);
    path += "\\";
    return GoToPath(path.CStr());
}

// --- drives and the Look-in list --------------------------------------------------------------------

bool cKRWinFileBrowser::BuildDriveList() {
    // Appends to mNodes without clearing it and takes icons from mIcons as they stand, so the
    // icons must be made first.
    tKRNameList names;
    std::vector<uint32_t> types;
    KRGetDriveList(names, types);
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].Length() < 2) continue;
        // A drive whose folder is missing (a dangling prefix link) is no place to browse.
        if (!KRDirectoryExists(names[i])) continue;
        sLookInNode node;
        // Keeps the letter and colon only; the code that builds paths from nodes adds the
        // separator itself.
        node.name = cKRString(std::string_view(names[i].CStr(), 2));
        // The type list may be shorter than the name list; a drive without a type counts as
        // unknown.
        switch (i < types.size() ? types[i] : kKRDriveUnknown) {
        case kKRDriveFixed: node.kind = 0, node.icon = mIcons[3].Get(); break;
        case kKRDriveRemovable: node.kind = 1, node.icon = mIcons[6].Get(); break;
        case kKRDriveCdRom: node.kind = 2, node.icon = mIcons[5].Get(); break;
        case kKRDriveRemote: node.kind = 3, node.icon = mIcons[4].Get(); break;
        default: node.kind = 4, node.icon = mIcons[3].Get(); break;
        }
        mNodes.push_back(std::move(node));
    }
    return true;
}

// Takes the first fixed drive found, so BuildDriveList has to run earlier. Without one the start
// path is "c:\".
const cKRString& cKRWinFileBrowser::ChooseStartPath() {
    mStartPath = "c:\\";
    for (const sLookInNode& node : mNodes)
        if (node.depth == 0 && node.kind == 0) {
            mStartPath = node.name;
            mStartPath += "\\";
            break;
        }
    return mStartPath;
}

// Places the folders of mCurrent beneath their drive. With drives c: and d: and "c:\games\maps\",
// the nodes become c:, games, maps, d:, with depths 0, 1, 2, 0; mCurrentNode is 2 and mIndentCount
// is 4.
bool cKRWinFileBrowser::RebuildLookInList() {
    // Drives have depth 0 and stay; the folders of the previous path are removed first so that
    // they do not accumulate.
    mNodes.erase(std::remove_if(mNodes.begin(), mNodes.end(), [](const sLookInNode& n) { return n.depth > 0; }),
                 mNodes.end());
    mCurrentNode = 0;
    mIndentCount = 2;
    if (mCurrent.Length() == 0) return false;
    const char first = platform::FoldAscii(mCurrent.CStr()[0]);
    size_t drive = 0;
    while (drive < mNodes.size() && platform::FoldAscii(mNodes[drive].name.CStr()[0]) != first) ++drive;
    // When no drive has this letter, the method stops before the box is updated, with the current
    // node at 0.
    if (drive == mNodes.size()) return false;
    mCurrentNode = int32_t(drive);
    std::string_view path = ViewOf(mCurrent);
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    std::vector<std::string_view> parts = Components(path);
    // Deeper folders are left out of the list; mCurrent itself keeps its full length.
    if (parts.size() > kMaxPathComponents) parts.resize(kMaxPathComponents);
    size_t at = drive + 1;
    for (size_t i = 0; i < parts.size(); ++i) {
        sLookInNode node;
        node.name = Text(parts[i]);
        node.kind = 5;
        node.icon = mIcons[1].Get();
        node.depth = int32_t(i + 1);
        // The insertion point advances with each folder, which keeps them in path order directly
        // after their drive and ahead of the next one.
        mNodes.insert(mNodes.begin() + std::ptrdiff_t(at++), std::move(node));
        ++mIndentCount;
        ++mCurrentNode;
    }
    ShowLookInBox();
    return true;
}

bool cKRWinFileBrowser::PickLookInEntry(int32_t node) {
    // Picking the node that is already current does nothing and returns false, so the folder is
    // not read again.
    if (node == mCurrentNode || node < 0 || node >= int32_t(mNodes.size())) return false;
    cKRString path;
    for (int32_t i = 0; i <= node; ++i) {
        const sLookInNode& n = mNodes[size_t(i)];
        // Each drive restarts the path, so only the folders between the picked node and its own
        // drive count. With nodes c:, games, maps, d:, picking node 1 gives "c:\games\" and
        // picking node 3 gives "d:\".
        if (n.depth == 0) {
            path = n.name;
        } else {
            path += ViewOf(n.name);
        }
        path += "\\";
    }
    // Set without checking that the folder exists; Refresh does that and falls back to the start
    // path.
    mCurrent = path;
    return Refresh();
}

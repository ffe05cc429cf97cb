#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"

#include <cstdint>

class cIKRFont;
class cIKRWin;
class cITovBuffer;

// What a file browser reports as its selection: GetSelectionInfo and GetSelection fill one,
// and the selection notifications point to one that lives for the call.
struct cKRFileBrowserSelection {
    enum : int32_t { kBackDir = 0, kDirectory = 1, kFile = 2 };

    int32_t type = kBackDir;
    int32_t word = 0;      // the entry's word for files, 0 otherwise
    cKRString fullPath;    // directory + name
    cKRString directory;   // the directory listed when the entry was selected, ending in '\'
    cKRString name;        // for the back directory and folders it ends in '\'
};

// The open-file panel: a Look-in box with a drop-down of the drives and the components of
// the current directory, up and new-folder buttons, a list of the directory's entries, a
// file-name field, a file-type box and OK and Cancel buttons. Paths are program paths in
// drive form ("c:\dir\"); a directory the browser holds ends in a backslash. Notifications
// are Command messages (kind 3) sent to the notify target with p1 the message below and p2
// as each says; the OK and Cancel buttons' own activations are passed on unchanged.
// A group index of -1 means the current filter group.
class cIKRWinFileBrowser : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3aa52e64;
    static constexpr uint32_t kCLSID = 0x1aa52ea4;

    // p2 -> cKRFileBrowserSelection.
    static constexpr uint32_t kMessageSelectionChanged = 0x7abe7203;
    static constexpr uint32_t kMessageEntryActivated = 0x7abe7204;
    // p2 -> the current directory (cKRString).
    static constexpr uint32_t kMessageDirectoryChanged = 0x7abe7205;

    // Style word bits.
    enum : uint32_t {
        kStyleBackDir = 0x1,      // list the back-directory entry below a drive root
        kStyleOpaque = 0x2,       // keep an opaque pixel buffer
        kStyleDirectories = 0x4,  // list sub-directories
        kStyleFiles = 0x8,        // list files
        kStyleDefault = kStyleBackDir | kStyleDirectories | kStyleFiles,
    };

    // Entry kinds; the low four bits are the sort group.
    enum : uint32_t {
        kEntryBackDir = 0xbaa88501,
        kEntryDirectory = 0xbaa88502,
        kEntryFile = 0xbaa88503,
    };

    // File sort keys.
    enum : int32_t {
        kSortNameAscending = 0,
        kSortNameDescending = 1,
        kSortExtensionAscending = 2,
        kSortExtensionDescending = 3,
    };
    // Directory sort orders.
    enum : int32_t {
        kDirectoriesTopAscending = 0,
        kDirectoriesTopDescending = 1,
        kDirectoriesBottomAscending = 2,
        kDirectoriesBottomDescending = 3,
    };

    // Column kinds of the file list.
    enum : int32_t {
        kColumnIcon = 0,
        kColumnName = 1,
        kColumnExtension = 2,
        kColumnKind3 = 3,  // accepted, no content
        kColumnKind4 = 4,  // accepted, no content
        kColumnEmpty = 5,
        kColumnKindCount = 6,
    };

    // The child windows (elements) and their window ids.
    enum : uint32_t {
        kElementLookIn = 0xbaa55d50,
        kElementDriveList = 0xbaa55d51,
        kElementDropButton = 0xbaa55d52,
        kElementUpButton = 0xbaa55d53,
        kElementNewFolderButton = 0xbaa55d54,
        kElementFileList = 0xbaa55d55,
        kElementFileName = 0xbaa55d56,
        kElementFileType = 0xbaa55d57,
        kElementOK = 0xbaa55d58,
        kElementCancel = 0xbaa55d59,
        kElementLookInLabel = 0xbaa55d5a,
        kElementFileNameLabel = 0xbaa55d5b,
        kElementFileTypeLabel = 0xbaa55d5c,
        kElementFirst = kElementLookIn,
        kElementLast = kElementFileTypeLabel,
        kElementCount = kElementLast - kElementFirst + 1,
    };

    // Icons: 0 back directory, 1 folder, 2 file, 3 drive, 4 network drive, 5 CD-ROM drive,
    // 6 removable drive. Button images: 0 OK, 1 Cancel, 2 up, 3 new folder.
    static constexpr uint32_t kIconCount = 7;
    static constexpr uint32_t kButtonImageCount = 4;

    virtual cIKRWin* GetWin() = 0;
    // Ends the browser's modal loop with the result, or asks its parent to delete it.
    virtual bool Close(int32_t result) = 0;

    virtual bool AddStyle(uint32_t bits) = 0;
    virtual bool SetStyle(uint32_t style) = 0;
    virtual bool RemoveStyle(uint32_t bits) = 0;
    // Any of the bits set.
    virtual bool HasStyle(uint32_t bits) = 0;
    virtual uint32_t GetStyle() = 0;

    virtual cIKRWin* FindElement(uint32_t id) = 0;
    // Switching on marks the element for the next CreateElements; off removes its child.
    virtual bool ShowElement(uint32_t id, bool show) = 0;
    virtual bool SetIcon(uint32_t index, cITovBuffer* image) = 0;
    virtual bool SetButtonImage(uint32_t index, cITovBuffer* image) = 0;

    // The current directory.
    virtual bool GetDefaultPath(cIKRString* out) = 0;
    // An existing directory becomes current (true); otherwise the start path does (false).
    // Nothing is listed.
    virtual bool SetDefaultPath(const char* path) = 0;
    // The same as GetDefaultPath.
    virtual bool GetCurrentPath(cIKRString* out) = 0;
    // SetDefaultPath, then lists again at the next paint.
    virtual bool ChangePath(const char* path) = 0;
    // The selection with the typed file name counted (type 2 when a name is typed).
    virtual bool GetSelection(cKRFileBrowserSelection* out) = 0;
    // Selects a file by full path and makes its directory current.
    virtual bool SelectFile(const char* fullPath) = 0;

    virtual int32_t GetFilterItemCount(int32_t group) = 0;
    // Any output may be null; the icon is handed out without a reference.
    virtual bool GetFilterItem(int32_t item, cIKRString* pattern, cITovBuffer** icon, int32_t* value,
                               int32_t group) = 0;
    // Wildcard patterns ("*.txt") match file names without case.
    virtual bool AddFilterItem(const char* pattern, cITovBuffer* icon, int32_t value, int32_t group) = 0;
    virtual bool SetFilterName(const char* name, int32_t group) = 0;
    virtual bool RemoveFilterItemByName(const char* pattern, int32_t group) = 0;
    virtual bool RemoveFilterItemByValue(int32_t value, int32_t group) = 0;
    virtual bool RemoveFilterItems(int32_t first, int32_t count, int32_t group) = 0;
    virtual bool RemoveAllFilters() = 0;
    virtual bool SetFilterGroup(int32_t group) = 0;

    // type: cKRFileBrowserSelection kinds; the name is stored with the extension appended.
    // The extension output is left untouched.
    virtual bool GetDefaultSelection(int32_t* type, cIKRString* name, cIKRString* extension) = 0;
    virtual bool SetDefaultSelection(int32_t type, const char* name, const char* extension) = 0;
    virtual bool SetNewFolderName(const char* name) = 0;

    virtual bool GoUp() = 0;
    virtual bool GoToPath(const char* path) = 0;
    // Makes "New Folder", else "New Folder (2)" ... in the current directory.
    virtual bool CreateNewFolder() = 0;
    // Removes a sub-directory of the current directory with everything in it.
    virtual bool DeleteDirectory(const char* path) = 0;

    virtual bool GetFileSort(int32_t* primary, int32_t* secondary) = 0;
    virtual bool SetFileSort(int32_t primary, int32_t secondary) = 0;
    virtual bool GetDirectorySort(int32_t* order) = 0;
    virtual bool SetDirectorySort(int32_t order) = 0;
    virtual bool GetColumns3(int32_t* first, int32_t* second, int32_t* third) = 0;
    // count: the capacity of kinds in, the number of columns out.
    virtual bool GetColumns(int32_t* kinds, int32_t* count) = 0;
    virtual bool SetColumns3(int32_t first, int32_t second, int32_t third) = 0;
    // False, with icon and name as the columns, when the name column is not among them.
    virtual bool SetColumns(const int32_t* kinds, int32_t count) = 0;

    // Text styles of the name cells, the extension cells and the drive names. Colours by
    // index: 0 text, 1 background, 2 disabled text, 3 disabled background, 4 highlighted
    // text, 5 highlighted background. ...RGB forms take 0xFFRRGGBB, the others device
    // colours. Alignment codes: 0 unused, 1 default, 2 left, 3 centre, 4 right.
    virtual cIKRFont* GetFileNameFont() = 0;
    virtual bool GetFileNameFontId(uint32_t* id) = 0;
    virtual bool GetFileNameColorRGB(uint32_t index, uint32_t* rgb) = 0;
    virtual uint32_t GetFileNameColor(uint32_t index) = 0;
    virtual int32_t GetFileNameAlignment() = 0;
    virtual bool SetFileNameFont(cIKRFont* font) = 0;
    virtual bool SetFileNameFontId(uint32_t id) = 0;
    virtual bool SetFileNameColorRGB(uint32_t index, uint32_t rgb) = 0;
    virtual bool SetFileNameColor(uint32_t index, uint32_t device) = 0;
    virtual bool SetFileNameAlignment(int32_t code) = 0;

    virtual cIKRFont* GetExtensionFont() = 0;
    virtual bool GetExtensionFontId(uint32_t* id) = 0;
    virtual bool GetExtensionColorRGB(uint32_t index, uint32_t* rgb) = 0;
    virtual uint32_t GetExtensionColor(uint32_t index) = 0;
    virtual int32_t GetExtensionAlignment() = 0;
    virtual bool SetExtensionFont(cIKRFont* font) = 0;
    virtual bool SetExtensionFontId(uint32_t id) = 0;
    virtual bool SetExtensionColorRGB(uint32_t index, uint32_t rgb) = 0;
    virtual bool SetExtensionColor(uint32_t index, uint32_t device) = 0;
    virtual bool SetExtensionAlignment(int32_t code) = 0;

    virtual cIKRFont* GetDriveNameFont() = 0;
    virtual bool GetDriveNameFontId(uint32_t* id) = 0;
    virtual bool GetDriveNameColorRGB(uint32_t index, uint32_t* rgb) = 0;
    virtual uint32_t GetDriveNameColor(uint32_t index) = 0;
    virtual int32_t GetDriveNameAlignment() = 0;
    virtual bool SetDriveNameFont(cIKRFont* font) = 0;
    virtual bool SetDriveNameFontId(uint32_t id) = 0;
    virtual bool SetDriveNameColorRGB(uint32_t index, uint32_t rgb) = 0;
    virtual bool SetDriveNameColor(uint32_t index, uint32_t device) = 0;
    virtual bool SetDriveNameAlignment(int32_t code) = 0;

    virtual int32_t GetIconColumnWidth() = 0;
    virtual bool SetIconColumnWidth(int32_t width) = 0;
    virtual int32_t GetExtensionColumnWidth() = 0;
    virtual bool SetExtensionColumnWidth(int32_t width) = 0;
    virtual int32_t GetRowHeight() = 0;
    virtual bool SetRowHeight(int32_t height) = 0;

    // Row lines and column lines of the file list (device colours).
    virtual bool GetLineGrid(bool* enabled, uint32_t* device) = 0;
    virtual bool SetLineGrid(bool enabled, uint32_t device) = 0;
    virtual bool GetLineGridColorRGB(uint32_t* rgb) = 0;
    virtual bool SetLineGridColorRGB(uint32_t rgb) = 0;
    virtual bool GetColumnGrid(bool* enabled, uint32_t* device) = 0;
    virtual bool SetColumnGrid(bool enabled, uint32_t device) = 0;
    virtual bool GetColumnGridColorRGB(uint32_t* rgb) = 0;
    virtual bool SetColumnGridColorRGB(uint32_t rgb) = 0;
    // Colours 4 and 5 of the text styles (device colours).
    virtual bool GetHighlightColors(uint32_t* text, uint32_t* background) = 0;
    virtual bool SetHighlightColors(uint32_t text, uint32_t background) = 0;
    // Stored only.
    virtual bool GetSpacing(int32_t* a, int32_t* b, int32_t* c) = 0;
    virtual bool SetSpacing(int32_t a, int32_t b, int32_t c) = 0;

    virtual cIKRFont* GetDefaultFont() = 0;
    virtual bool SetDefaultFont(cIKRFont* font) = 0;
    virtual bool GetBackDirText(cIKRString* out) = 0;
    virtual bool SetBackDirText(const char* text) = 0;
    virtual bool GetOutline() = 0;
    virtual bool SetOutline(bool on) = 0;
    virtual int32_t GetDriveListSize() = 0;
    // At least 4.
    virtual bool SetDriveListSize(int32_t rows) = 0;

    virtual bool GetBackgroundColorRGB(uint32_t* rgb) = 0;
    virtual uint32_t GetBackgroundColor() = 0;
    virtual bool SetBackgroundColorRGB(uint32_t rgb) = 0;
    virtual bool SetBackgroundColor(uint32_t device) = 0;
    virtual cITovBuffer* GetBackgroundImage() = 0;
    virtual bool SetBackgroundImage(cITovBuffer* image) = 0;
    virtual bool IsBackgroundTransparent() = 0;
    virtual bool SetBackgroundTransparent(bool transparent) = 0;
    // The window's paint hook.
    virtual bool DrawContent() = 0;

    // Shutdown, then the object is deleted.
    virtual void Destroy() = 0;
    virtual bool GetSelectionInfo(cKRFileBrowserSelection* out) = 0;
    virtual bool CreateElements() = 0;
    // Runs before every listing after a change; the place for a derived class to move the
    // elements. The base does nothing.
    virtual bool LayoutElements() = 0;
    virtual bool BuildDriveList() = 0;
    // The root of the first fixed drive, else "c:\".
    virtual const cKRString& ChooseStartPath() = 0;

    virtual bool Refresh() = 0;
    virtual bool ListDirectory() = 0;
    virtual bool RebuildLookInList() = 0;
    virtual bool OpenDriveList() = 0;
    virtual bool CloseDriveList() = 0;
    virtual bool OpenEntry(int32_t row) = 0;
    virtual bool PickLookInEntry(int32_t node) = 0;
    virtual bool SelectEntry(int32_t row) = 0;
    virtual bool ActivateEntry(int32_t row) = 0;

    virtual void ClearEntries() = 0;
    virtual void ClearLookInList() = 0;
    virtual void ClearFilters() = 0;
};

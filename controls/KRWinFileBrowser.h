#pragma once
#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinFileBrowser.h"
#include "controls/IKRWinGrid.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "windows/KRWin.h"

#include <cstdint>
#include <vector>

// One listed item of a file browser.
struct sKRFileBrowserEntry {
    uint32_t kind = cIKRWinFileBrowser::kEntryFile;
    int32_t word = 0;
    cITovBuffer* icon = nullptr;  // none for every entry the browser makes
    cKRString name;
};

// Whether a sorts before b: the back directory first, then directories before (or after)
// files, then the keys of the sort settings on lower-cased names and extensions.
bool KRFileBrowserCompareEntries(const sKRFileBrowserEntry& a, const sKRFileBrowserEntry& b, int32_t filePrimary,
                                 int32_t fileSecondary, int32_t directorySort);

// Sorts the entries as KRFileBrowserCompareEntries orders them, lower-casing each name
// once instead of once per comparison.
void KRFileBrowserSortEntries(std::vector<sKRFileBrowserEntry>& entries, int32_t filePrimary, int32_t fileSecondary,
                              int32_t directorySort);

// What one listing of a directory takes.
struct sKRFileBrowserListing {
    uint32_t style = cIKRWinFileBrowser::kStyleDefault;
    cKRString backDirText{".."};
    // File-name patterns matched without case; empty lists every file.
    std::vector<cKRString> patterns;
};

// The entries of one directory (a program path ending in a separator) in listing order:
// the back directory below a drive root when asked, the sub-directories, the files that
// match a pattern. Entries that vanish while listed are skipped; nothing is opened, so a
// FIFO or device never blocks. False when the directory cannot be read (no entries).
bool KRFileBrowserCollectEntries(const cKRString& directory, const sKRFileBrowserListing& listing,
                                 std::vector<sKRFileBrowserEntry>& out);

// The parent of a directory ("z:\a\b\" -> "z:\a\"); false at a drive root.
bool KRFileBrowserParentPath(const cKRString& directory, cKRString& parent);

// A program path as the browser holds directories: full, normalised, ending in '\'.
// "\" and "/" are both accepted. False when it cannot be made full.
bool KRFileBrowserDirectoryForm(const char* path, cKRString& out);

// Why a path may not be removed as a sub-directory of current; empty when it may. The path
// must lie strictly below current once made canonical, name no "." or ".." component, and
// reach its target through no symbolic link (a link's target lies elsewhere).
cKRString KRFileBrowserDeleteRefusal(const cKRString& current, const char* path, cKRString& canonical);

// Shortens text with the control manager's ellipsis text ("..." without one) until it
// fits width; empty when not even the ellipsis fits. Nothing without a font.
void KRFileBrowserFitText(cKRString& text, int32_t width, cIKRFont* font);

// Shows or hides the descendant of window with the id; false when there is none.
bool KRWinShowChild(cIKRWin* window, uint32_t id, bool show, bool invalidate);

// The toolkit's open-file panel. The model half (entries, sorting, filters, navigation,
// Look-in list) is in KRWinFileBrowserModel.cpp, the window half (elements, styles, input)
// in KRWinFileBrowser.cpp, the drawn icons and button strips in KRWinFileBrowserImages.cpp.
class cKRWinFileBrowser : public cIKRWinFileBrowser, public cKRWin {
public:
    static constexpr uint32_t kCLSID = cIKRWinFileBrowser::kCLSID;
    static constexpr int32_t kWidth = 396;
    static constexpr int32_t kHeight = 236;
    static constexpr int32_t kScrollBarWidth = 20;
    static constexpr int32_t kDefaultColumnWidth = 20;
    static constexpr int32_t kEmptyColumnWidth = 2;
    static constexpr int32_t kMinimumDropDownSize = 4;
    static constexpr int32_t kMaxNewFolderNumber = 256;
    static constexpr uint32_t kIconImageID = 0xa8963eea;
    static constexpr uint32_t kUpImageID = 0x683db4e5;
    static constexpr uint32_t kNewFolderImageID = 0x683db4e6;
    static constexpr uint32_t kArrowImageID = 0x68963ed8;
    static constexpr int32_t kIconWidth = 18;
    static constexpr int32_t kIconHeight = 17;

    cKRWinFileBrowser();
    // The class factory: a new browser, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }
    bool DoMessage(cKRMessage* message) override;
    bool Init() override;
    bool Shutdown() override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool DrawContent() override;

    cIKRWin* GetWin() override { return this; }
    bool Close(int32_t result) override;
    bool AddStyle(uint32_t bits) override { return (mStyle | bits) == mStyle || SetStyle(mStyle | bits); }
    bool SetStyle(uint32_t style) override;
    bool RemoveStyle(uint32_t bits) override { return (mStyle & ~bits) == mStyle || SetStyle(mStyle & ~bits); }
    bool HasStyle(uint32_t bits) override { return (mStyle & bits) != 0; }
    uint32_t GetStyle() override { return mStyle; }
    cIKRWin* FindElement(uint32_t id) override { return FindChild(id); }
    bool ShowElement(uint32_t id, bool show) override;
    bool SetIcon(uint32_t index, cITovBuffer* image) override;
    bool SetButtonImage(uint32_t index, cITovBuffer* image) override;

    bool GetDefaultPath(cIKRString* out) override;
    bool SetDefaultPath(const char* path) override;
    bool GetCurrentPath(cIKRString* out) override { return GetDefaultPath(out); }
    bool ChangePath(const char* path) override;
    bool GetSelection(cKRFileBrowserSelection* out) override;
    bool SelectFile(const char* fullPath) override;

    int32_t GetFilterItemCount(int32_t group) override;
    bool GetFilterItem(int32_t item, cIKRString* pattern, cITovBuffer** icon, int32_t* value, int32_t group) override;
    bool AddFilterItem(const char* pattern, cITovBuffer* icon, int32_t value, int32_t group) override;
    bool SetFilterName(const char* name, int32_t group) override;
    bool RemoveFilterItemByName(const char* pattern, int32_t group) override;
    bool RemoveFilterItemByValue(int32_t value, int32_t group) override;
    bool RemoveFilterItems(int32_t first, int32_t count, int32_t group) override;
    bool RemoveAllFilters() override;
    bool SetFilterGroup(int32_t group) override;

    bool GetDefaultSelection(int32_t* type, cIKRString* name, cIKRString* extension) override;
    bool SetDefaultSelection(int32_t type, const char* name, const char* extension) override;
    bool SetNewFolderName(const char* name) override;

    bool GoUp() override;
    bool GoToPath(const char* path) override;
    bool CreateNewFolder() override;
    bool DeleteDirectory(const char* path) override;

    bool GetFileSort(int32_t* primary, int32_t* secondary) override;
    bool SetFileSort(int32_t primary, int32_t secondary) override;
    bool GetDirectorySort(int32_t* order) override;
    bool SetDirectorySort(int32_t order) override;
    bool GetColumns3(int32_t* first, int32_t* second, int32_t* third) override;
    bool GetColumns(int32_t* kinds, int32_t* count) override;
    bool SetColumns3(int32_t first, int32_t second, int32_t third) override;
    bool SetColumns(const int32_t* kinds, int32_t count) override;

    cIKRFont* GetFileNameFont() override { return mTextStyles[kFileNameStyle].font; }
    bool GetFileNameFontId(uint32_t* id) override { return GetStyleFontId(kFileNameStyle, id); }
    bool GetFileNameColorRGB(uint32_t index, uint32_t* rgb) override { return GetStyleRGB(kFileNameStyle, index, rgb); }
    uint32_t GetFileNameColor(uint32_t index) override { return GetStyleColor(kFileNameStyle, index); }
    int32_t GetFileNameAlignment() override { return mTextStyles[kFileNameStyle].horizontalAlign; }
    bool SetFileNameFont(cIKRFont* font) override { return SetStyleFont(kFileNameStyle, font); }
    bool SetFileNameFontId(uint32_t id) override { return SetStyleFontId(kFileNameStyle, id); }
    bool SetFileNameColorRGB(uint32_t index, uint32_t rgb) override { return SetStyleRGB(kFileNameStyle, index, rgb); }
    bool SetFileNameColor(uint32_t index, uint32_t device) override { return SetStyleColor(kFileNameStyle, index, device); }
    bool SetFileNameAlignment(int32_t code) override { return SetStyleAlignment(kFileNameStyle, code); }

    cIKRFont* GetExtensionFont() override { return mTextStyles[kExtensionStyle].font; }
    bool GetExtensionFontId(uint32_t* id) override { return GetStyleFontId(kExtensionStyle, id); }
    bool GetExtensionColorRGB(uint32_t index, uint32_t* rgb) override { return GetStyleRGB(kExtensionStyle, index, rgb); }
    uint32_t GetExtensionColor(uint32_t index) override { return GetStyleColor(kExtensionStyle, index); }
    int32_t GetExtensionAlignment() override { return mTextStyles[kExtensionStyle].horizontalAlign; }
    bool SetExtensionFont(cIKRFont* font) override { return SetStyleFont(kExtensionStyle, font); }
    bool SetExtensionFontId(uint32_t id) override { return SetStyleFontId(kExtensionStyle, id); }
    bool SetExtensionColorRGB(uint32_t index, uint32_t rgb) override { return SetStyleRGB(kExtensionStyle, index, rgb); }
    bool SetExtensionColor(uint32_t index, uint32_t device) override {
        return SetStyleColor(kExtensionStyle, index, device);
    }
    bool SetExtensionAlignment(int32_t code) override { return SetStyleAlignment(kExtensionStyle, code); }

    cIKRFont* GetDriveNameFont() override { return mTextStyles[kDriveNameStyle].font; }
    bool GetDriveNameFontId(uint32_t* id) override { return GetStyleFontId(kDriveNameStyle, id); }
    bool GetDriveNameColorRGB(uint32_t index, uint32_t* rgb) override { return GetStyleRGB(kDriveNameStyle, index, rgb); }
    uint32_t GetDriveNameColor(uint32_t index) override { return GetStyleColor(kDriveNameStyle, index); }
    int32_t GetDriveNameAlignment() override { return mTextStyles[kDriveNameStyle].horizontalAlign; }
    bool SetDriveNameFont(cIKRFont* font) override { return SetStyleFont(kDriveNameStyle, font); }
    bool SetDriveNameFontId(uint32_t id) override { return SetStyleFontId(kDriveNameStyle, id); }
    bool SetDriveNameColorRGB(uint32_t index, uint32_t rgb) override { return SetStyleRGB(kDriveNameStyle, index, rgb); }
    bool SetDriveNameColor(uint32_t index, uint32_t device) override {
        return SetStyleColor(kDriveNameStyle, index, device);
    }
    bool SetDriveNameAlignment(int32_t code) override { return SetStyleAlignment(kDriveNameStyle, code); }

    int32_t GetIconColumnWidth() override { return mIconColumnWidth; }
    bool SetIconColumnWidth(int32_t width) override { return StoreAndRelayout(mIconColumnWidth, width); }
    int32_t GetExtensionColumnWidth() override { return mExtensionColumnWidth; }
    bool SetExtensionColumnWidth(int32_t width) override { return StoreAndRelayout(mExtensionColumnWidth, width); }
    int32_t GetRowHeight() override { return mRowHeight; }
    bool SetRowHeight(int32_t height) override { return StoreAndRelayout(mRowHeight, height); }

    bool GetLineGrid(bool* enabled, uint32_t* device) override;
    bool SetLineGrid(bool enabled, uint32_t device) override;
    bool GetLineGridColorRGB(uint32_t* rgb) override;
    bool SetLineGridColorRGB(uint32_t rgb) override;
    bool GetColumnGrid(bool* enabled, uint32_t* device) override;
    bool SetColumnGrid(bool enabled, uint32_t device) override;
    bool GetColumnGridColorRGB(uint32_t* rgb) override;
    bool SetColumnGridColorRGB(uint32_t rgb) override;
    bool GetHighlightColors(uint32_t* text, uint32_t* background) override;
    bool SetHighlightColors(uint32_t text, uint32_t background) override;
    bool GetSpacing(int32_t* a, int32_t* b, int32_t* c) override;
    bool SetSpacing(int32_t a, int32_t b, int32_t c) override;

    cIKRFont* GetDefaultFont() override { return mDefaultFont; }
    bool SetDefaultFont(cIKRFont* font) override;
    bool GetBackDirText(cIKRString* out) override;
    bool SetBackDirText(const char* text) override;
    bool GetOutline() override { return mOutline; }
    bool SetOutline(bool on) override;
    int32_t GetDriveListSize() override { return mDropDownSize; }
    bool SetDriveListSize(int32_t rows) override;

    bool GetBackgroundColorRGB(uint32_t* rgb) override;
    uint32_t GetBackgroundColor() override { return MakeDeviceColorRGB(mBackgroundRGB); }
    bool SetBackgroundColorRGB(uint32_t rgb) override;
    bool SetBackgroundColor(uint32_t device) override;
    cITovBuffer* GetBackgroundImage() override { return mBackgroundImage; }
    bool SetBackgroundImage(cITovBuffer* image) override;
    bool IsBackgroundTransparent() override { return !mOpaque; }
    bool SetBackgroundTransparent(bool transparent) override;

    void Destroy() override;
    bool GetSelectionInfo(cKRFileBrowserSelection* out) override;
    bool CreateElements() override;
    bool LayoutElements() override { return true; }
    bool BuildDriveList() override;
    const cKRString& ChooseStartPath() override;

    bool Refresh() override;
    bool ListDirectory() override;
    bool RebuildLookInList() override;
    bool OpenDriveList() override;
    bool CloseDriveList() override;
    bool OpenEntry(int32_t row) override;
    bool PickLookInEntry(int32_t node) override;
    bool SelectEntry(int32_t row) override;
    bool ActivateEntry(int32_t row) override;

    void ClearEntries() override { mEntries.clear(); }
    void ClearLookInList() override { mNodes.clear(); }
    void ClearFilters() override;

    // Inspection for tests and tools.
    const std::vector<sKRFileBrowserEntry>& Entries() const { return mEntries; }
    struct sLookInNode {
        cKRString name;
        int32_t kind = 0;
        cITovBuffer* icon = nullptr;  // one of the browser's icons, not referenced
        int32_t depth = 0;
    };
    const std::vector<sLookInNode>& LookInNodes() const { return mNodes; }
    int32_t CurrentLookInNode() const { return mCurrentNode; }
    int32_t CurrentRow() const { return mCurrentRow; }
    bool NeedsRelayout() const { return mRelayout; }
    cITovBuffer* Icon(uint32_t index) const { return index < kIconCount ? mIcons[index].Get() : nullptr; }

protected:
    ~cKRWinFileBrowser() override;
    bool IsElementOn(uint32_t id) const;
    // Where an element sits in a browser of the toolkit's size (kWidth x kHeight), the
    // starting point of a derived class's LayoutElements; empty for an id that names none.
    static cKRRect DefaultElementArea(uint32_t id);
    // Moves an element that was made to the area; false when it was not made.
    bool PlaceElement(uint32_t id, const cKRRect& area);

private:
    enum : int { kFileNameStyle = 0, kExtensionStyle = 1, kDriveNameStyle = 2, kIconStyle = 3, kStyleCount = 4 };
    struct sColumn {
        bool used = false;
        int32_t position = -1;
        int32_t width = 0;
    };
    struct sFilterItem {
        int32_t value = 0;
        cKRAutoRef<cITovBuffer> icon;
        cKRString pattern;
    };
    struct sFilterGroup {
        cKRString name;
        std::vector<sFilterItem> items;
    };
    struct sElement {
        cIKRWin* window = nullptr;  // referenced
        bool on = true;
    };

    // --- model (KRWinFileBrowserModel.cpp) ---
    void MarkForRelayout();
    bool StoreAndRelayout(int32_t& field, int32_t value);
    void BuildSelection(int32_t row, cKRFileBrowserSelection& out);
    sFilterGroup* Group(int32_t group);
    void GrowGroups(int32_t group);
    int32_t FindDefaultRow() const;
    void ComputeColumnWidths(int32_t listWidth, int32_t listHeight);
    void FillFileList(cIKRWinGrid* list);
    void ShowLookInBox();
    cITovBuffer* EntryIcon(const sKRFileBrowserEntry& entry) const;

    // --- window (KRWinFileBrowser.cpp) ---
    cIKRWinGrid* Grid(uint32_t id);
    cIKRWin* MakeElement(uint32_t id);
    void SetUpElement(uint32_t id, cIKRWin* window);
    void ApplyGridColors();
    void ApplyBufferFlags();
    void MakeIcons();
    void MakeButtonImages();
    bool RouteCommand(uintptr_t command, uintptr_t element);
    bool RouteGrid(uint32_t kind, cIKRWinGrid* source, uintptr_t p2);
    bool GetStyleFontId(int style, uint32_t* id);
    bool GetStyleRGB(int style, uint32_t index, uint32_t* rgb);
    uint32_t GetStyleColor(int style, uint32_t index);
    bool SetStyleFont(int style, cIKRFont* font);
    bool SetStyleFontId(int style, uint32_t id);
    bool SetStyleRGB(int style, uint32_t index, uint32_t rgb);
    bool SetStyleColor(int style, uint32_t index, uint32_t device);
    bool SetStyleAlignment(int style, int32_t code);
    cIKRFont* FontOf(int style) const;

    uint32_t mStyle = kStyleDefault;
    cKRString mCurrent;
    cKRString mStartPath{"c:\\"};
    cKRString mBackDirText{".."};
    cKRString mNewFolderName{"New Folder"};
    std::vector<sKRFileBrowserEntry> mEntries;
    cKRFileBrowserSelection mSelection;
    int32_t mCurrentRow = -1;
    int32_t mDefaultType = cKRFileBrowserSelection::kBackDir;
    cKRString mDefaultName;
    int32_t mFilePrimary = kSortNameAscending;
    int32_t mFileSecondary = kSortExtensionAscending;
    int32_t mDirectorySort = kDirectoriesTopAscending;
    sColumn mColumns[kColumnKindCount];
    int32_t mColumnCount = 0;
    std::vector<sFilterGroup> mFilterGroups;
    int32_t mFilterGroup = 0;
    std::vector<sLookInNode> mNodes;
    int32_t mCurrentNode = 0;
    int32_t mIndentCount = 2;
    bool mRelayout = false;

    sElement mElements[kElementCount];
    cKRWinGridStyle mTextStyles[kStyleCount];
    uint32_t mFontIds[3] = {0, 0, 0};
    cKRAutoRef<cIKRFont> mDefaultFont;
    cKRAutoRef<cITovBuffer> mIcons[kIconCount];
    cKRAutoRef<cITovBuffer> mButtonImages[kButtonImageCount];
    cKRAutoRef<cITovBuffer> mArrowImage;
    cKRAutoRef<cITovBuffer> mBackgroundImage;
    cKRAutoRef<cIKRWin> mRetiredDropList;  // closed, destroyed at the next opening or shutdown
    int32_t mRowHeight = 20;
    int32_t mIconColumnWidth = kDefaultColumnWidth;
    int32_t mExtensionColumnWidth = kDefaultColumnWidth;
    int32_t mDropDownSize = 8;
    bool mLineGrid = false;
    uint32_t mLineGridColor = 0xff000000u;
    bool mColumnGrid = false;
    uint32_t mColumnGridColor = 0xff000000u;
    bool mOutline = false;
    uint32_t mBackgroundRGB = 0xffffffffu;
    bool mOpaque = false;
    int32_t mSpacing[3] = {0, 0, 0};
};

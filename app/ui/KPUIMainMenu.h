#pragma once
#include "app/items/KPItemLabels.h"
#include "app/ui/IKPUIScreen.h"
#include "app/ui/KPArchiveOperations.h"
#include "app/ui/KPPreviewPackage.h"
#include "app/ui/KPUIMenuProperties.h"
#include "app/ui/KPWebSynch.h"
#include "framework/com/KRAutoRef.h"
#include "windows/KRWin.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class cIKPWinListBox;
class cIKPUIScreen;
class cIKRFont;
class cITovBuffer;
class cIKRWinBMP;
class cIKRWinText;
class cIKRWinTextEdit;
struct sKPItemRecord;

// The list modes: which items the content list shows.
enum eKPListMode : uint32_t {
    kKPListObjects = 0,       // kind 0
    kKPListCharacters = 1,    // kind 1
    kKPListCatalog = 2,       // kind 2
    kKPListAll = 5,           // every kind
    kKPListNotOnTheWeb = 6,   // web-checkable and not listed on the web
};
// Whether the mode shows the item.
bool KPListModeShows(uint32_t mode, const sKPItemRecord& item);

// A colour property: exactly three decimal numbers 0-255 separated by commas (red, green,
// blue), placed into the low three bytes of an opaque colour word. Anything else is refused.
bool KPParseListColour(const std::string& text, uint32_t* colour);

// The main menu: the content list of every item with its filter and sort buttons, the
// selected item's picture and description, and the command buttons, loaded from its layout
// into this window. It shows the application's item records and changes them on the main
// thread only; the records stay the application's. The screen window makes it by class id
// (kKPUIMainMenuCLSID), hands it the item list and holds a reference while it starts.
class cKPUIMainMenu : public cKRWin, public cIKPUIMainMenuSynch, private cIKPWebSynchView {
public:
    static constexpr uint32_t kLayoutId = 0xBECA0005;
    // Children of the layout.
    static constexpr uint32_t kPropertyWindowId = 0xCCCC;
    static constexpr uint32_t kListId = 0x1003;
    static constexpr uint32_t kPictureId = 0x1112;
    static constexpr uint32_t kDescriptionId = 0x111;
    static constexpr uint32_t kCounterId = 0x112;
    static constexpr uint32_t kVersionId = 0x114;
    static constexpr uint32_t kHintId = 0x115;
    static constexpr uint32_t kEnglishHeaderId = 170;
    static constexpr uint32_t kOtherHeaderId = 187;
    static constexpr uint32_t kDescriptionScrollbarId = 0x4444;
    // List images: type 0x856DDBAC in this group, the property's id as instance.
    static constexpr uint32_t kListImageGroup = 0x499DB772;
    static constexpr uint32_t kFallbackFontId = 0x6C17C8F0;
    static constexpr int32_t kScrollbarGap = 3;
    // Widths of the first four columns; the fifth takes the rest of the list.
    static constexpr int32_t kColumnWidths[4] = {3, 200, 350, 110};
    static constexpr uint32_t kUnlistedColour = 0xFFFF0000;
    static constexpr uint32_t kUnsetColour = 0xFF000000;
    // Buttons.
    enum : uint32_t {
        kButtonDetails = 1,
        kButtonDisable = 2,
        kButtonEnable = 3,
        kButtonDelete = 4,
        kButtonCharacters = 5,
        kButtonObjects = 6,
        kButtonCatalog = 7,
        kButtonAll = 8,
        kButtonOpen = 9,
        kButtonNotOnTheWeb = 10,
        kButtonPreviousPicture = 11,
        kButtonNextPicture = 12,
        kButtonQuit = 13,
        kButtonCredits = 14,
        kButtonSortKind = 16,
        kButtonSortDisplayName = 17,
        kButtonSortWebStatus = 18,
        kButtonSortEnabled = 19,
        kButtonSortFileName = 20,
    };

    // items: the application's records, copied as pointers (may be null: an empty list).
    explicit cKPUIMainMenu(const tKPItemPointers* items = nullptr);
    // The class factory: the window part, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }
    // cIKPUIMainMenuSynch
    cIKRWin* GetWindow() override { return this; }
    bool StartSynch() override;
    void SetItemList(tKPItemPointers* items) override;

    bool Init() override;
    bool Shutdown() override;
    // Commands of the children (the window system's command handler).
    bool OnCommand(uintptr_t command, uintptr_t parameter) override;

    bool KROnCommand(uint32_t command, uint32_t parameter);
    bool InitListBox();
    bool UpdateListBox(uint32_t mode);
    bool DoCommandSort(uint32_t command);

    // The picture preview (KPUIMainMenuPreview.cpp).
    bool DoCommandListBoxSelectionChanged();
    bool BuildTextureKeyList();
    bool ShowSegmentTexture(uint32_t index);
    // Buttons 11 and 12: the previous or the next picture of the open package.
    bool DoCommandStepPicture(bool next);
    // An empty picture and the counter "0 / 0".
    bool ClearPreview();
    // Enabling, disabling and deleting (KPUIMainMenuArchive.cpp).
    // Whether the names changed: the outcome of the last change, false when none was made
    // or the preview did not reopen (the buttons' command is handled either way).
    bool DoChangeArchiveStatus(uint32_t button);
    bool DoCommandDelete();
    void CloseSegmentIfSelected();
    // The web check (KPUIMainMenuSynch.cpp). Its messages reach the menu on the main thread.
    using cKRWin::DoMessage;
    bool DoMessage(cIKRMessage2* message);
    // Opens the first selected item's detail page (right click, button 1).
    bool DoCommandListBoxRightClick();
    // Button 9 (KPUIMainMenuFolder.cpp): the file dialog; a folder chosen with OK is scanned
    // in place of the user-data folders. Cancel changes nothing (false).
    bool DoCommandChooseFolder();
    static constexpr int32_t kFileDialogOK = 2;
    // The web service's host instead of the one in the program's ini file.
    void SetWebHost(const sKPWebHost& host) { mWebHost = host; }
    // The cursor shown while the list downloads.
    static constexpr uint32_t kBusyCursorId = 15;

    cIKPWinListBox* GetListBox() { return mListBox.Get(); }
    const cKPPreviewPackage& GetPreview() const { return mPreview; }
    uint32_t GetTextureIndex() const { return mTextureIndex; }
    uint32_t GetListMode() const { return mListMode; }
    bool ShowsDisplayNames() const { return mDisplayNames; }
    // The layout's list settings, name to value text.
    const cKPUIMenuProperties& GetMenuProperties() const { return mProperties; }

protected:
    ~cKPUIMainMenu() override;

private:
    // Hands the commands that reach the layout's own windows on to the main menu.
    class cCommandRelay;

    bool FindChildren();
    bool ReadMenuProperties();
    bool ReadListColours();
    cKRAutoRef<cITovBuffer> LoadListImage(const char* property);
    cKRAutoRef<cIKRFont> FindListFont();
    bool ConfigureListBox();
    // Column 2 of every row shows display names (true) or file names.
    void RewriteNameColumn(bool displayNames);
    // The name cell's text of the item's row: its display name or its file name, as the
    // list shows names now.
    const std::string& NameCellText(const sKPItemRecord& item) const;
    // The row's name and status cells show the item as it is now.
    void RewriteRow(int32_t row, const sKPItemRecord& item);
    sKPItemRecord* Item(int32_t index);
    void RemoveRelays();
    // The screen window this menu is shown in (its parent), once it is there; gives it the
    // list font for its dialogs when first found.
    cIKPUIScreen* ConnectScreen();
    bool ShowCredits();
    // The selected rows below the row count that have an item, in selection order.
    std::vector<sKPSelectedItem> SelectedItems();
    // A text that is no item's description (the empty text after a delete).
    void ShowDescription(const std::string& text);
    // The item's description; remembered, so that a change of it is shown.
    void ShowItemDescription(const sKPItemRecord* item);
    // A message dialog of the layout with the text, over the menu; answers its result.
    int32_t ShowMessage(uint32_t layout, const std::string& text);
    // What the enable, disable and delete operations show (KPUIMainMenuArchive.cpp).
    class cArchiveView;
    // The web check (KPUIMainMenuSynch.cpp).
    class cSynchTarget;
    std::optional<sKPWebHost> WebHost();
    void ResetSynchPreferences();
    void StopSynch();
    sKPNoticeAnswer AskBeforeConnecting() override;
    void SetBusyCursor(bool busy) override;
    void ShowCheckFailed(uint32_t code) override;
    void ShowNoConnection() override;
    void ListApplied(const std::vector<size_t>& listed) override;
    void ShowMessage(const std::string& text);

    cKRAutoRef<cIKPWinListBox> mListBox;
    cKRAutoRef<cIKRFont> mListFont;
    cKRAutoRef<cITovBuffer> mTrackImage, mThumbImage;
    // Cell texts: normal, selected, highlighted, disabled.
    uint32_t mTextColours[4] = {kUnsetColour, kUnsetColour, kUnsetColour, kUnsetColour};
    uint32_t mSelectedRowColour = kUnsetColour;
    uint32_t mHighlightRowColour = kUnsetColour;
    uint32_t mNormalRowColour = kUnsetColour;
    uint32_t mDisabledRowColour = kUnsetColour;
    int32_t mRowHeight = 0;
    bool mAscending = true;
    bool mDisplayNames = true;
    uint32_t mListMode = kKPListAll;
    cKPUIMenuProperties mProperties;
    cKRAutoRef<cIKRWinBMP> mPicture;
    cKRAutoRef<cIKRWinTextEdit> mDescription;
    // The item whose description the description text shows, if any (not owned).
    const sKPItemRecord* mDescribed = nullptr;
    cKRAutoRef<cIKRWinText> mCounter;
    bool mInitialised = false;
    tKPItemPointers mItems;
    // Not referenced: the screen holds this menu as its child and outlives it.
    cIKPUIScreen* mScreen = nullptr;
    std::vector<cKRAutoRef<cIKRWin>> mRelayed;  // layout windows carrying a relay
    cCommandRelay* mRelay = nullptr;           // referenced
    // The selected item's package and the index of the picture shown.
    cKPPreviewPackage mPreview;
    uint32_t mTextureIndex = 0;
    cKPLocalizedItemLabels mLabels;
    std::optional<sKPWebHost> mWebHost;
    std::unique_ptr<cKPWebSynch> mSynch;
    cSynchTarget* mSynchTarget = nullptr;  // referenced
    bool mBusyCursor = false;
};

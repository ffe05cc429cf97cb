#include "app/ui/KPUIMainMenu.h"

#include "app/items/KPItemLabels.h"
#include "app/items/KPItemRecord.h"
#include "app/ui/IKPWinListBox.h"
#include "app/ui/KPMessageDialog.h"
#include "app/ui/NQLayoutLoader.h"
#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinBMP.h"
#include "controls/IKRWinTextEdit.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/files/KRSystemInfo.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/readers/KRLocaleService.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinText.h"
#include "windows/layout/IKRWinScript.h"

#include <utility>

namespace {

constexpr const char* kLogGroup = "KPUIMainMenu";
constexpr int32_t kTraceLevel = 5;
constexpr int32_t kFailureLevel = 2;
// The locale's language number of English.
constexpr uint32_t kEnglish = 1;
// Labels (table, index) of the version line and the hint line.
constexpr uint32_t kVersionTable = 32, kVersionIndex = 53;
constexpr uint32_t kHintTable = 22, kHintIndex = 6;
constexpr const char* kCreditsText =
    "The Zums 2 Keepall\n\nLists, checks and tidies the custom content of The Zums 2: objects, "
    "characters and catalog items, enabled, disabled or deleted one file at a time.";

void Trace(const char* text) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, kTraceLevel, "%s", text);
}

void Fail(const char* text) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, kFailureLevel, "%s", text);
}

}  // namespace

// Seen first by the layout's own windows, which would drop the commands of their children.
class cKPUIMainMenu::cCommandRelay final : public cKRUnknownOfMT<cIKRWinMessageHook> {
public:
    explicit cCommandRelay(cKPUIMainMenu* menu) : mMenu(menu) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRWinMessageHook::kIID && iid != cIKRUnknown::kIID) return false;
        return KRAnswerInterface<cIKRWinMessageHook>(this, out);
    }
    // The relayed windows are the menu's children: a command the menu has seen would reach
    // it again through the child's pass to its parent (a dialog answered Cancel would open
    // once more), so the relay keeps every command it delivers.
    bool OnWinMessage(cIKRWin*, cKRWinMessage* message) override {
        if (!mMenu || message->type != kKRWinCommand) return false;
        mMenu->DoMessage(message);
        return true;
    }
    // The menu is going: relay nothing more.
    void Detach() { mMenu = nullptr; }

private:
    ~cCommandRelay() = default;
    cKPUIMainMenu* mMenu;
};

cKPUIMainMenu::cKPUIMainMenu(const tKPItemPointers* items) {
    Trace("cKPUIMainMenu()\n");
    if (items) mItems = *items;
}

cIKRUnknown* cKPUIMainMenu::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKPUIMainMenu);
}

void cKPUIMainMenu::SetItemList(tKPItemPointers* items) {
    if (items)
        mItems = *items;
    else
        mItems.clear();
}

cKPUIMainMenu::~cKPUIMainMenu() {
    Trace("~cKPUIMainMenu()\n");
    StopSynch();
    RemoveRelays();
}

bool cKPUIMainMenu::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKPUIMainMenuSynch::kIID) return KRAnswerInterface<cIKPUIMainMenuSynch>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

sKPItemRecord* cKPUIMainMenu::Item(int32_t index) {
    if (index < 0 || size_t(index) >= mItems.size()) return nullptr;
    return mItems[size_t(index)];
}

cIKPUIScreen* cKPUIMainMenu::ConnectScreen() {
    if (mScreen) return mScreen;
    cIKRWin* parent = GetParent();
    cKRAutoRef<cIKPUIScreen> screen;
    if (!parent || !parent->QueryInterface(cIKPUIScreen::kIID, screen.ReceiveVoid())) return nullptr;
    mScreen = screen.Get();
    if (mListFont) mScreen->SetDialogFont(mListFont);
    return mScreen;
}

// --- start and end ------------------------------------------------------------------------

bool cKPUIMainMenu::Init() {
    Trace("cKPUIMainMenu::Init()\n");
    if (mInitialised) {
        // Started before the screen took it as its child: the screen is known only now.
        ConnectScreen();
        return true;
    }
    if (!KRGetFrameWork()) return false;
    ResetSynchPreferences();
    mInitialised = cKRWin::Init();
    cKRAutoRef<cIKRWinScriptResult> layout;
    const bool loaded = NQLoadLayout(kLayoutId, this, nullptr, layout.Receive(), true);
    mInitialised = mInitialised || loaded;
    if (layout) {
        if (!mRelay) {
            mRelay = new cCommandRelay(this);
            mRelay->AddRef();
        }
        for (uint32_t i = 0; i < layout->GetCount(); ++i) {
            cIKRWin* window = layout->GetWindow(i);
            if (!window || window->GetParent() != this) continue;
            window->AddMessageHook(mRelay);
            mRelayed.emplace_back(window);
        }
        layout->SetRemoveOnDestroy(false);
    }
    // The English header, or the other languages' one.
    cIKRLocaleService* locale = KRGetLocaleService();
    const bool english = !locale || locale->GetLanguage() == kEnglish;
    if (cIKRWin* header = FindDescendant(kEnglishHeaderId)) english ? header->Show() : header->Hide();
    if (cIKRWin* header = FindDescendant(kOtherHeaderId)) english ? header->Hide() : header->Show();
    if (!FindChildren()) {
        Fail("Failed to obtain a child window in cKPUIMainMenu::Init()\n");
        return false;
    }
    if (!InitListBox()) {
        Fail("InitListBox() failed in cKPUIMainMenu::Init()\n");
        return false;
    }
    ConnectScreen();
    return mInitialised;
}

bool cKPUIMainMenu::FindChildren() {
    if (!mPicture) FindDescendantAs(kPictureId, cIKRWinBMP::kIID, mPicture.ReceiveVoid());
    if (!mDescription) FindDescendantAs(kDescriptionId, cIKRWinTextEdit::kIID, mDescription.ReceiveVoid());
    if (!mCounter) FindDescendantAs(kCounterId, cIKRWinText::kIID, mCounter.ReceiveVoid());
    cKRAutoRef<cIKRWinTextEdit> version, hint;
    FindDescendantAs(kVersionId, cIKRWinTextEdit::kIID, version.ReceiveVoid());
    FindDescendantAs(kHintId, cIKRWinTextEdit::kIID, hint.ReceiveVoid());
    if (!mPicture || !mDescription || !mCounter || !version || !hint) return false;
    cKPLocalizedItemLabels labels;
    cKRVersionInfo info;
    cKRString number;
    if (!info.Load() || !info.GetFileVersion(number)) number.AssignChars(nullptr, 0);
    const std::string line = labels.Label(kVersionTable, kVersionIndex) + " " + number.CStr();
    version->SetText(cKRString(line.c_str()), false);
    hint->SetText(cKRString(labels.Label(kHintTable, kHintIndex).c_str()), false);
    return true;
}

void cKPUIMainMenu::RemoveRelays() {
    for (cKRAutoRef<cIKRWin>& window : std::exchange(mRelayed, {}))
        if (mRelay) window->RemoveMessageHook(mRelay);
    if (mRelay) {
        mRelay->Detach();
        std::exchange(mRelay, nullptr)->Release();
    }
}

bool cKPUIMainMenu::Shutdown() {
    Trace("cKPUIMainMenu::Shutdown()\n");
    if (!mInitialised) return true;
    if (mDescription) mDescription->SetVScrollBar(nullptr);
    mInitialised = false;
    StopSynch();
    RemoveRelays();
    mPreview.Close();
    mListBox.Reset();
    mPicture.Reset();
    mDescription.Reset();
    mDescribed = nullptr;
    mCounter.Reset();
    mScreen = nullptr;
    return cKRWin::Shutdown();
}

// --- commands -----------------------------------------------------------------------------

bool cKPUIMainMenu::OnCommand(uintptr_t command, uintptr_t parameter) {
    return KROnCommand(uint32_t(command), uint32_t(parameter));
}

bool cKPUIMainMenu::KROnCommand(uint32_t command, uint32_t parameter) {
    if (command == cIKPWinListBox::kCMDID_ListBoxSelectionChanged) {
        Trace("cKPUIMainMenu::KROnCommand() cIKPWinListBox::kCMDID_ListBoxSelectionChanged\n");
        return DoCommandListBoxSelectionChanged();
    }
    if (command == cIKPWinListBox::kCMDID_ListBoxSelectionClickedR) {
        Trace("cKPUIMainMenu::KROnCommand() cIKPWinListBox::kCMDID_ListBoxSelectionClickedR\n");
        return DoCommandListBoxRightClick();
    }
    if (command == cIKPWinListBox::kCMDID_ListBoxDoubleClicked) {
        // The double click's press already selected as a click does; nothing more to do.
        Trace("cKPUIMainMenu::KROnCommand() cIKPWinListBox::kCMDID_ListBoxDoubleClicked\n");
        return false;
    }
    if (command != cIKRWinBtn::kMessageActivated) return false;
    Trace("cKPUIMainMenu::KROnCommand() cIKRWinBtn::kMessageActivated\n");
    switch (parameter) {
        case kButtonCharacters: return UpdateListBox(kKPListCharacters);
        case kButtonObjects: return UpdateListBox(kKPListObjects);
        case kButtonCatalog: return UpdateListBox(kKPListCatalog);
        case kButtonAll: return UpdateListBox(kKPListAll);
        case kButtonNotOnTheWeb: return UpdateListBox(kKPListNotOnTheWeb);
        case kButtonSortKind:
        case kButtonSortDisplayName:
        case kButtonSortWebStatus:
        case kButtonSortEnabled:
        case kButtonSortFileName: return DoCommandSort(parameter);
        case kButtonQuit:
            // The screen asks for confirmation.
            if (cIKPUIScreen* screen = ConnectScreen()) screen->RequestState(cIKPUIScreen::kStateQuitRequested);
            return true;
        case kButtonCredits: return ShowCredits();
        case kButtonDisable:
        case kButtonEnable:
            // Handled whether or not a name changed: each failure has shown its own dialog.
            DoChangeArchiveStatus(parameter);
            return true;
        case kButtonDelete: return DoCommandDelete();
        case kButtonPreviousPicture: return DoCommandStepPicture(false);
        case kButtonNextPicture: return DoCommandStepPicture(true);
        case kButtonDetails: return DoCommandListBoxRightClick();
        case kButtonOpen: return DoCommandChooseFolder();
        default: return false;
    }
}

bool cKPUIMainMenu::ShowCredits() {
    cKRAutoRef<cKPMessageDialog> dialog(new cKPMessageDialog(cKPMessageDialog::kCreditsLayout));
    if (mListFont) dialog->SetFont(mListFont);
    dialog->Text() = cKRString(kCreditsText);
    dialog->DoModal(this, true);
    return true;
}

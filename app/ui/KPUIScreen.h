#pragma once
#include "app/ui/IKPUIScreen.h"
#include "app/ui/KPToolTipMgr.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRMessageDispatcher.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRUnknownOwned.h"
#include "framework/threads/KRMessageServer2.h"
#include "windows/KRWin.h"

// The top window of the application: the loading screen shows in it, then the main menu.
// A small state machine (cIKPUIScreen's states) switches between them and asks before
// quitting, whether the quit comes from a button of the main menu, Alt+F4 or a close
// request of the program's window; neither acts while a dialog runs.
class cKPUIScreen final : public cKRWin, public cIKPUIScreen {
public:
    // Posted to itself to show the quit confirmation outside the tick.
    static constexpr uint32_t kMessageAskQuit = 0x6e8a41bb;
    // Sent through message server 2 when the user confirmed quitting.
    static constexpr uint32_t kMessageQuitConfirmed = 0xcea6f2db;
    // Buttons of the main menu the screen answers.
    static constexpr uint32_t kQuitButtonId = 0x2e8c7f61;
    static constexpr uint32_t kMainMenuButtonId = 0x4e8c7f75;
    // The quit question: string 21 of table 32.
    static constexpr uint32_t kQuitQuestionTable = 32;
    static constexpr uint32_t kQuitQuestionIndex = 21;
    // Cursors of the window manager's set: busy while switching, the arrow otherwise.
    static constexpr uint32_t kBusyCursor = 15;
    static constexpr uint32_t kArrowCursor = 1;

    cKPUIScreen();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }
    bool DoMessage(cKRMessage* message) override;
    bool Init() override;
    bool Shutdown() override;
    bool Paint(cKRWinPaintList* list) override;

    // cIKPUIScreen
    cIKRWin* GetWindow() override { return this; }
    bool Update(uint32_t tick) override;
    void SetDialogFont(cIKRFont* font) override { mDialogFont = font; }
    void RequestState(int32_t state) override;
    int32_t GetState() override { return mCurrentState; }
    bool StartSynch() override;
    void SetItemList(tKPItemPointers* items) override { mItems = items; }
    tKPItemPointers* GetItemList() override { return mItems; }

    int32_t GetRequestedState() const { return mRequestedState; }
    // What the close-request hook calls: a forwarded close request of the program's window.
    cIKRMessageTarget2* GetCloseListener() { return &mCloseListener; }
    cIKRWin* GetChild() const { return mChild.Get(); }
    cKPToolTipMgr* GetToolTipMgr() const { return mToolTips.Get(); }

private:
    ~cKPUIScreen() override;

    // Button commands of the child, seen as a message hook on it.
    class cButtonTarget final : public cKRUnknownOwned<cIKRWinMessageHook> {
    public:
        explicit cButtonTarget(cKPUIScreen& screen) : mScreen(screen) {}
        bool QueryInterface(uint32_t iid, void** out) override;
        bool OnWinMessage(cIKRWin* window, cKRWinMessage* message) override;

    private:
        cKPUIScreen& mScreen;
    };
    class cCloseListener final : public cKRUnknownOwned<cIKRMessageTarget2> {
    public:
        explicit cCloseListener(cKPUIScreen& screen) : mScreen(screen) {}
        bool QueryInterface(uint32_t iid, void** out) override;
        bool DoMessage(cIKRMessage2* message) override;

    private:
        cKPUIScreen& mScreen;
    };

    void SelectCursor(uint32_t id);
    void DropChild();
    void HookCloseRequests();
    void ShowMainMenu();
    void AskQuit();
    bool OnAltF4(const cKRWinMessage& preview);
    bool IsModalRunning();
    void QuitProgram();

    bool mInitialized = false;
    int32_t mRequestedState = kStateLoading;
    int32_t mCurrentState = kStateLoading;
    cKRAutoRef<cIKRWin> mChild;
    cKRAutoRef<cIKPUIMainMenuSynch> mMainMenu;
    cKRAutoRef<cIKRMessageDispatcher> mCloseHook;
    cKRAutoRef<cIKRFont> mDialogFont;
    cKRAutoRef<cKPToolTipMgr> mToolTips;
    tKPItemPointers* mItems = nullptr;
    cButtonTarget mButtonTarget{*this};
    cCloseListener mCloseListener{*this};
};

// The main menu's part of the web check: StartSynch, the check's messages on the main
// thread, its dialogs and cursor, and the detail page of the selected item.
#include "app/ui/KPUIMainMenu.h"

#include "app/items/KPItemRecord.h"
#include "app/ui/IKPAppFW.h"
#include "app/ui/IKPWinListBox.h"
#include "app/ui/KPDetailPage.h"
#include "app/ui/KPListedDescriptions.h"
#include "app/ui/KPMessageDialog.h"
#include "app/ui/KPNoticeDialog.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceRef.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/readers/KRLocaleService.h"
#include "framework/text/KRCommandLine.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/input/BQCursorSet.h"
#include "windows/IKRWinMgr.h"

#include <cstdio>

namespace {

constexpr const char* kLogGroup = "KPUIMainMenu";
constexpr int32_t kTraceLevel = 5;
constexpr int32_t kFailureLevel = 2;
constexpr const char* kResetPrefsSwitch = "resetPrefs";
// Labels (table, index) of the notice and the two failure dialogs.
constexpr uint32_t kSynchTable = 18;
constexpr uint32_t kNoticeIndex = 38, kCheckFailedIndex = 33, kNoConnectionIndex = 34;
// The notice's go-on button (0x10003) answers 2.
constexpr int32_t kNoticeGoOn = 2;

void Trace(const char* text) { cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, kTraceLevel, "%s", text); }

void Fail(const char* text) { cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, kFailureLevel, "%s", text); }

}  // namespace

// The message-server target of the check's posts: hands them to the menu while it is there.
class cKPUIMainMenu::cSynchTarget final : public cKRUnknownOfMT<cIKRMessageTarget2> {
public:
    explicit cSynchTarget(cKPUIMainMenu* menu) : mMenu(menu) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRMessageTarget2::kIID && iid != cIKRUnknown::kIID) return false;
        return KRAnswerInterface<cIKRMessageTarget2>(this, out);
    }
    // Once detached, the target answers false, so a post that arrives after StopSynch no longer
    // reaches the menu.
    bool DoMessage(cIKRMessage2* message) override { return mMenu && mMenu->DoMessage(message); }
    void Detach() { mMenu = nullptr; }

private:
    // Private, so that outside code cannot delete a target to which others may hold references;
    // Release ends its life.
    ~cSynchTarget() = default;
    // Not owned and not counted: the menu has to call Detach before it goes away.
    cKPUIMainMenu* mMenu;
};

void cKPUIMainMenu::ResetSynchPreferences() {
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    // Without the switch the marker stays. A failed removal is logged and nothing else changes.
    if (!line || !line->HasSwitch(kResetPrefsSwitch)) return;
    cKPSilentConnectMarker marker = cKPSilentConnectMarker::ForThisUser();
    if (!marker.Remove()) Fail("cannot delete the web check's \"don't show again\" marker\n");
}

std::optional<sKPWebHost> cKPUIMainMenu::WebHost() {
    // A host set on the menu wins over the configured one; with neither, the result is empty and
    // the callers must cope with that.
    if (mWebHost) return mWebHost;
    sKPWebHost host;
    if (KPConfiguredWebHost(host)) return host;
    return std::nullopt;
}

bool cKPUIMainMenu::StartSynch() {
    Trace("cKPUIMainMenu::StartSynch()\n");
    if (!mInitialised) return false;
    // StopSynch leaves mSynch in place, so a stopped check is not begun again either.
    if (mSynch) return true;  // once per run
    cIKRMessageServer2* server = KRGetMessageServer2();
    // The menu works without the check, so this counts as success. mSynch is still empty, and a
    // later call tries again.
    if (!server) {
        Fail("no message server: no web check\n");
        return true;
    }
    mSynch = std::make_unique<cKPWebSynch>(static_cast<cIKPWebSynchView&>(*this), mLabels);
    mSynchTarget = new cSynchTarget(this);
    // The menu's own reference, given back in StopSynch.
    mSynchTarget->AddRef();
    // The target has to exist by now because the check's posts go to it. The host may be empty
    // here.
    mSynch->Start(WebHost(), cKPSilentConnectMarker::ForThisUser(), server, mSynchTarget);
    return true;
}

void cKPUIMainMenu::StopSynch() {
    // The check stops first, then the target loses the menu, then the reference goes. Detaching
    // matters because the target can outlive this release while others hold it. The exchange
    // empties the member, so a second call has nothing to release.
    if (mSynch) mSynch->Stop();
    if (mSynchTarget) {
        mSynchTarget->Detach();
        std::exchange(mSynchTarget, nullptr)->Release();
    }
    // Takes back the cursor this menu pushed, which would otherwise stay after the check has
    // ended.
    if (mBusyCursor) SetBusyCursor(false);
}

bool cKPUIMainMenu::DoMessage(cIKRMessage2* message) {
    // False when no check was begun. The menu's own items go along for the check to work on.
    return mSynch && mSynch->HandleMessage(message, mItems);
}

sKPNoticeAnswer cKPUIMainMenu::AskBeforeConnecting() {
    cKRAutoRef<cKPNoticeDialog> notice(new cKPNoticeDialog);
    if (mListFont) notice->SetFont(mListFont);
    notice->SetTextFromTable(kSynchTable, kNoticeIndex);
    const int32_t result = notice->DoModal(this, true);
    // Two separate answers: a result other than go-on counts as a refusal, while the toggle is
    // reported either way.
    return {result == kNoticeGoOn, notice->GetToggle() != 0};
}

void cKPUIMainMenu::SetBusyCursor(bool busy) {
    cIKRWinMgr* manager = KRGetWinMgr();
    cIBQCursorSet* cursors = manager ? manager->GetCursorSet() : nullptr;
    if (!cursors) return;
    // The flag records this menu's own push, so Push and Pop stay paired: busy, busy, not busy
    // makes one Push and one Pop. If Push fails the flag stays false and no Pop follows.
    if (busy && !mBusyCursor) {
        mBusyCursor = cursors->Push(kBusyCursorId);
    } else if (!busy && mBusyCursor) {
        cursors->Pop();
        mBusyCursor = false;
    }
}

void cKPUIMainMenu::ShowMessage(const std::string& text) {
    cKRAutoRef<cKPMessageDialog> dialog(new cKPMessageDialog(cKPMessageDialog::kMessageLayout));
    if (mListFont) dialog->SetFont(mListFont);
    dialog->Text() = cKRString(text.c_str());
    dialog->DoModal(this, true);
}

void cKPUIMainMenu::ShowCheckFailed(uint32_t code) {
    // Room for the longest 32-bit number, 4294967295, with its ten digits and the terminator.
    char number[16];
    std::snprintf(number, sizeof number, "%u", unsigned(code));
    ShowMessage(mLabels.Label(kSynchTable, kCheckFailedIndex) + " " + number + "\n");
}

void cKPUIMainMenu::ShowNoConnection() { ShowMessage(mLabels.Label(kSynchTable, kNoConnectionIndex)); }

// Listed objects' descriptions are read again from their files, through the application.
void cKPUIMainMenu::ListApplied(const std::vector<size_t>& listed) {
    cKRServiceRef<cIKPAppFW> application(cIKPAppFW::kServiceID);
    // The descriptions are rebuilt before anything is shown again, so that the text below is the
    // new one.
    KPRebuildListedDescriptions(mItems, listed, application.Get(), mLabels, mPreview);
    // The pointer is passed by value, so it survives ShowDescription clearing mDescribed and is
    // stored again afterwards.
    if (mDescribed) ShowItemDescription(mDescribed);
    // Filled anew because web status and row colours are set as rows are added. This also returns
    // the list to showing all items, whatever the mode was.
    UpdateListBox(kKPListAll);
}

bool cKPUIMainMenu::DoCommandListBoxRightClick() {
    Trace("cKPUIMainMenu::DoCommandListBoxRightClick()\n");
    // No list and no selection both give -1, which counts as handled.
    const int32_t row = mListBox ? mListBox->GetFirstSelected() : -1;
    if (row < 0) return true;
    int32_t index = -1;
    // The row number is no item index once the list is sorted or filtered, so the index comes from
    // the name cell in column 2.
    const sKPItemRecord* item = mListBox->GetCellData(row, 2, &index) ? Item(index) : nullptr;
    if (!item) return true;
    // The check's own host comes first, so the page is opened on the host that was checked;
    // otherwise the host is looked up afresh.
    const std::optional<sKPWebHost> host = mSynch && mSynch->GetHost() ? mSynch->GetHost() : WebHost();
    if (!host) return true;
    const sKPDetailPageOpening opening = KPOpenDetailPage(*host, *item, mLabels.Language());
    // When the opener fails, the user at least gets the address to read.
    if (opening.outcome == sKPDetailPageOpening::kOpenerFailed) ShowMessage(opening.address);
    return true;
}

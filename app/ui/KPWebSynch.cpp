/*
 * Leads one web check from the user's consent to the marked items. Start asks if needed and
 * creates the cKPWebCheck; the messages it posts come back through HandleMessage, which starts the
 * download, reports failures to mView, or applies the list to the items. Stop detaches the check
 * before releasing it, so nothing is posted to the target afterwards.
 */
#include "app/ui/KPWebSynch.h"

#include "app/items/KPItemLabels.h"
#include "app/ui/KPChecksumList.h"
#include "app/ui/KPWebCheck.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"

namespace {

constexpr const char* kLogGroup = "KPUIMainMenu";
constexpr int32_t kTraceLevel = 5;

void Trace(int32_t level, const char* text) {
    cBQDebugMessage(kTraceLevel, __FILE__, __LINE__).Log(kLogGroup, level, "%s", text);
}

}  // namespace

cKPWebSynch::~cKPWebSynch() { Stop(); }

void cKPWebSynch::Stop() {
    if (!mCheck) return;
    mCheck->Detach();
    mCheck->Release();
    mCheck = nullptr;
}

bool cKPWebSynch::Start(const std::optional<sKPWebHost>& host, cKPSilentConnectMarker marker,
                        cIKRMessageServer2* server, cIKRMessageTarget2* target) {
    // mCheck stays set until Stop, even after a finished check, so another Start must be preceded
    // by Stop.
    if (!host || mCheck) return false;
    // The marker decides whether the question is put, through the callback. A refusal returns
    // before anything is created or mHost is changed.
    if (!marker.ConfirmCheck([this] { return mView.AskBeforeConnecting(); })) return false;
    mHost = host;
    Trace(kKRLogDebug, "Starting synch to web...\n");
    Trace(kKRLogDebug, "cKPUIMainMenu::DoCommandSynchToWeb()\n");
    mCheck = cKPWebCheck::Create(server, target, *host);
    const bool started = mCheck->Start();
    if (!started) Trace(kKRLogError, "the web check could not start\n");
    Trace(kKRLogDebug, "Done with synch to web...\n");
    return started;
}

bool cKPWebSynch::HandleMessage(cIKRMessage2* message, const std::vector<sKPItemRecord*>& items) {
    Trace(kKRLogAll, "cKPUIMainMenu::DoMessage()\n");
    if (!message) return false;
    switch (message->GetType()) {
    case cKPWebCheck::kMessageConnected:
        // The busy cursor is shown only once the download is queued, because kMessageDownloadDone
        // is what takes it back.
        if (mCheck && mCheck->StartDownload())
            mView.SetBusyCursor(true);
        else
            Trace(kKRLogError, "StartDownloadCRCFile() failed in cKPUIMainMenu::DoMessage\n");
        return true;
    case cKPWebCheck::kMessageNoConnection:
        mView.ShowNoConnection();
        return true;
    case cKPWebCheck::kMessageDownloadDone: {
        Trace(kKRLogDebug, "cKPUIMainMenu::HandleCRCFile()\n");
        // Restored before the result is looked at, so that a failed download gives the normal
        // cursor back as well.
        mView.SetBusyCursor(false);
        const uint32_t code = cKPWebCheck::ReadDownload(message, mSet);
        // Any other code leaves the items unmarked; the view gets the number to show.
        if (code != kKPWebCheckSuccess) {
            mView.ShowCheckFailed(code);
            return true;
        }
        mView.ListApplied(KPMarkListedItems(items, mSet, mLabels));
        return true;
    }
    case cKPWebCheck::kMessageDownloadProgress: return true;
    // False tells the caller that the message is not part of the web check.
    default: return false;
    }
}


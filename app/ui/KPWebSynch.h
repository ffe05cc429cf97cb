#pragma once
#include "app/items/KPItemRecord.h"
#include "app/ui/KPChecksumSet.h"
#include "app/ui/KPSilentConnectMarker.h"
#include "app/ui/KPWebService.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class cIKPItemLabels;
class cIKRMessage2;
class cIKRMessageTarget2;
class cIKRMessageServer2;
class cKPWebCheck;

// What the main menu shows and does for the web check; called on the main thread only.
class cIKPWebSynchView {
public:
    virtual ~cIKPWebSynchView() = default;
    // The notice before the first connection (with its "don't show again" toggle).
    virtual sKPNoticeAnswer AskBeforeConnecting() = 0;
    // The busy cursor while the list downloads.
    virtual void SetBusyCursor(bool busy) = 0;
    // The check-failed dialog with the code (the HTTP client's error, 999 or 9999).
    virtual void ShowCheckFailed(uint32_t code) = 0;
    virtual void ShowNoConnection() = 0;
    // The items are marked: the listed ones (indices) get their descriptions rebuilt and
    // the list is filled again with every item.
    virtual void ListApplied(const std::vector<size_t>& listed) = 0;
};

// The web check as the main menu runs it, once per run: the notice or the marker, the
// connection check, the download, and on the main thread the list read into the checksum
// set, the items marked and the view told. The set lives as long as this object.
class cKPWebSynch {
public:
    cKPWebSynch(cIKPWebSynchView& view, cIKPItemLabels& labels) : mView(view), mLabels(labels) {}
    ~cKPWebSynch();
    cKPWebSynch(const cKPWebSynch&) = delete;
    cKPWebSynch& operator=(const cKPWebSynch&) = delete;

    // Without a host nothing is asked and no check starts (false). Else the marker or the
    // notice decides, and the check starts with its results posted to target through
    // server. True when the check started.
    bool Start(const std::optional<sKPWebHost>& host, cKPSilentConnectMarker marker, cIKRMessageServer2* server,
               cIKRMessageTarget2* target);
    // The check's messages on the main thread; false for any other message.
    bool HandleMessage(cIKRMessage2* message, const std::vector<sKPItemRecord*>& items);
    // Ends the check; nothing reaches the target afterwards. The destructor calls it.
    void Stop();

    const cKPChecksumSet& GetChecksumSet() const { return mSet; }
    const std::optional<sKPWebHost>& GetHost() const { return mHost; }

private:
    cIKPWebSynchView& mView;
    cIKPItemLabels& mLabels;
    std::optional<sKPWebHost> mHost;
    cKPChecksumSet mSet;
    cKPWebCheck* mCheck = nullptr;  // one reference
};


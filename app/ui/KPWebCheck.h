#pragma once
#include "app/ui/KPChecksumSet.h"
#include "app/ui/KPWebService.h"
#include "content/net/BQConnectionChecker.h"
#include "content/net/BQHTTPClient.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/BQCriticalSection.h"
#include "framework/threads/KRMessageServer2.h"

#include <cstdint>

// The network side of the web check: the connection check of the host and the download of
// the checksum list. The checker and the HTTP client report on threads of their own; this
// object is their listener and does nothing there but post to its target (the main menu)
// through the message server, so that the target sees every step on the main thread:
//
//   kMessageConnected      the host accepted a connection: start the download
//   kMessageNoConnection   it did not (no data)
//   kMessageDownloadDone   data word 1: the client's status; object 1 (on success): the
//                          response's body, read with ReadDownload there
//
// Download progress is dropped. The body stays where the client put it (memory or its
// private spill file) until the message is gone; nothing is copied to a shared folder.
class cKPWebCheck final : public cKRUnknownOfMT<cIKRMessageTarget2> {
public:
    static constexpr uint32_t kMessageConnected = cBQConnectionChecker::kMessageCheckDone;  // 0x243FC6FC
    static constexpr uint32_t kMessageDownloadDone = cBQHTTPClient::kMessageRequestDone;    // 0x789AF322
    static constexpr uint32_t kMessageDownloadProgress = cBQHTTPClient::kMessageProgress;   // 0x789AF323
    static constexpr uint32_t kMessageNoConnection = 0x0F962278;
    static constexpr int32_t kRequestTimeoutSeconds = 10;

    // A new check (one reference, the caller's) that posts to target through server.
    static cKPWebCheck* Create(cIKRMessageServer2* server, cIKRMessageTarget2* target, const sKPWebHost& host);

    bool QueryInterface(uint32_t iid, void** out) override;

    // Starts the check: the connection check of a plain host on its own thread, or at once
    // the download for an https host (whose answer, "no secure transport", the client
    // gives). False when nothing could start.
    bool Start();
    // Queues the GET of the list; true when queued.
    bool StartDownload();
    // Stops the client and forgets the target; nothing reaches it afterwards, not even a
    // post already queued. Call before the target goes away.
    void Detach();

    // On the main thread, for a kMessageDownloadDone: reads the list into the set and
    // answers the result code (0, the client's error number, 999 no body, 9999 not a list).
    static uint32_t ReadDownload(cIKRMessage2* message, cKPChecksumSet& set);

    // The checker's and the client's notifications, on their threads.
    bool DoMessage(cIKRMessage2* message) override;

    const sKPWebHost& GetHost() const { return mHost; }

private:
    cKPWebCheck(cIKRMessageServer2* server, cIKRMessageTarget2* target, const sKPWebHost& host);
    ~cKPWebCheck();

    // Posts a new message of the type to the target, unless detached; object may be null.
    void Post(uint32_t type, uint32_t data1, cIKRUnknown* object);
    bool EnsureClient();

    cKRAutoRef<cIKRMessageServer2> mServer;
    sKPWebHost mHost;
    cBQCriticalSection mLock;             // guards mTarget and the client's creation
    cIKRMessageTarget2* mTarget;        // not referenced: Detach comes before it goes
    cBQHTTPClient* mClient = nullptr;     // one reference
};

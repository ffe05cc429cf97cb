/*
 * Carries out the network steps of the web check and turns their notifications into messages for
 * one target. For a plain host, Start launches the connection check; its result comes back through
 * DoMessage and is posted on, and the target then calls StartDownload. The finished download takes
 * the same way, with its response wrapped in a counted object that ReadDownload unpacks. mLock
 * protects mTarget and mClient, which Detach clears together, so a notification that comes late
 * finds no target and is dropped.
 */
#include "app/ui/KPWebCheck.h"

#include "app/ui/KPChecksumList.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/text/KRMessage2.h"

#include <cstdarg>
#include <utility>

namespace {

constexpr const char* kLogGroup = "KPUIMainMenu";
constexpr int32_t kTraceLevel = 5;

__attribute__((format(printf, 2, 3))) void Trace(int32_t level, const char* format, ...) {
    va_list values;
    va_start(values, format);
    cBQDebugMessage(kTraceLevel, __FILE__, __LINE__).LogV(kLogGroup, level, format, values);
    va_end(values);
}

// A finished download's response, kept (and with it the client's body file) for as long as
// a message carries it.
class cKPDownloadedBody final : public cKRUnknownOfMT<cIKRUnknown> {
public:
    // This id is answered by this class alone, which is what makes the cast in ReadDownload valid.
    static constexpr uint32_t kIID = 0x0F90B264;

    // Takes a reference of its own, released in the destructor, so the response outlives the
    // client's record of the request.
    explicit cKPDownloadedBody(cBQHTTPMessage* response) : mResponse(response) { mResponse->AddRef(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != kIID && iid != cIKRUnknown::kIID) return false;
        *out = this;
        AddRef();
        return true;
    }
    const cBQHTTPMessage& Response() const { return *mResponse; }

private:
    ~cKPDownloadedBody() { mResponse->Release(); }

    cBQHTTPMessage* mResponse;
};

}  // namespace

cKPWebCheck* cKPWebCheck::Create(cIKRMessageServer2* server, cIKRMessageTarget2* target, const sKPWebHost& host) {
    auto* check = new cKPWebCheck(server, target, host);
    // The new reference belongs to the caller, who gives it back with Release.
    check->AddRef();
    return check;
}

cKPWebCheck::cKPWebCheck(cIKRMessageServer2* server, cIKRMessageTarget2* target, const sKPWebHost& host)
    : mServer(server), mHost(host), mTarget(target) {}

cKPWebCheck::~cKPWebCheck() {
    if (mClient) {
        mClient->Shutdown();
        mClient->Release();
    }
}

bool cKPWebCheck::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRMessageTarget2::kIID) return false;
    *out = static_cast<cIKRMessageTarget2*>(this);
    AddRef();
    return true;
}

bool cKPWebCheck::Start() {
    if (mHost.name.empty()) return false;
    // A secure host skips the connection check, so its target gets no kMessageConnected and hears
    // only how the download ended.
    if (mHost.secure) return StartDownload();
    cKRAutoRef<cBQConnectionChecker> checker(new cBQConnectionChecker);
    if (!checker->Init()) return false;
    int32_t id = 0;
    const std::string authority = mHost.Authority();
    Trace(kKRLogDebug, "checking the connection to '%s'\n", authority.c_str());
    return checker->Check(authority.c_str(), &id, this, nullptr);
}

bool cKPWebCheck::EnsureClient() {
    cKRAutoLock lock(mLock);
    // No target means Detach has run; refusing here keeps a late StartDownload from creating a
    // client that nobody would stop.
    if (!mTarget) return false;
    if (mClient) return true;
    mClient = new cBQHTTPClient;
    mClient->AddRef();
    // The listener is in place before Init, and is removed again on failure before the client is
    // released. mClient then returns to null, so the next call starts afresh.
    mClient->SetListener(this);
    if (!mClient->Init()) {
        Trace(kKRLogError, "Couldn't init BQHTTPClient...\n");
        mClient->SetListener(nullptr);
        std::exchange(mClient, nullptr)->Release();
        return false;
    }
    mClient->SetTimeout(kRequestTimeoutSeconds);
    return true;
}

bool cKPWebCheck::StartDownload() {
    Trace(kKRLogDebug, "cKPUIMainMenu::StartDownloadCRCFile()\n");
    if (!EnsureClient()) return false;
    // The list is refused above its bound anyway: no larger body is taken in for it.
    return mClient->Get(cKRString(std::string_view(KPChecksumListAddress(mHost))), 0,
                        int64_t(kKPChecksumListMaxBytes)) != 0;
}

void cKPWebCheck::Detach() {
    cBQHTTPClient* client = nullptr;
    cIKRMessageTarget2* target = nullptr;
    {
        // Both pointers are taken out under the lock, but the client is shut down outside it,
        // because a notification still under way may need the same lock in Post.
        cKRAutoLock lock(mLock);
        target = mTarget;
        mTarget = nullptr;
        client = mClient;
        mClient = nullptr;
    }
    if (client) {
        client->Shutdown();
        client->SetListener(nullptr);
        client->Release();
    }
    // Comes last: with mTarget already null no new post can be queued, so this removes everything
    // left for the target.
    if (target && mServer) mServer->RemovePostedMessagesTo(target);
}

void cKPWebCheck::Post(uint32_t type, uint32_t data1, cIKRUnknown* object) {
    if (!mServer) return;
    cKRAutoRef<cIKRMessage2> message(static_cast<cIKRMessage2*>(new cKRMessage2));
    message->SetType(type);
    message->SetData1(data1);
    if (object) message->SetObject1(object);
    // Under the lock, so that Detach's clean-up of the target's queue comes after any post.
    cKRAutoLock lock(mLock);
    if (mTarget) mServer->PostMessageTo(message, mTarget);
}

bool cKPWebCheck::DoMessage(cIKRMessage2* message) {
    if (!message) return false;
    switch (message->GetType()) {
    case kMessageConnected:
        // The checker reports both outcomes under one type and tells them apart by data word 2.
        // They are split into two types here, so the target can decide by type alone.
        if (message->GetData2() != 0)
            Post(kMessageConnected, 1, nullptr);
        else
            Post(kMessageNoConnection, 0, nullptr);
        return true;
    case kMessageDownloadDone: {
        cBQHTTPRequestRecord* record = cBQHTTPClient::RecordOf(message);
        if (!record) return false;
        cKRAutoRef<cIKRUnknown> body;
        // Only a successful request carries a body. Otherwise the message goes out with the status
        // and no object, and ReadDownload returns that status as its code.
        if (record->status == kHTTPStatusSuccess && record->response)
            body = static_cast<cIKRUnknown*>(new cKPDownloadedBody(record->response));
        Post(kMessageDownloadDone, uint32_t(record->status), body.Get());
        return true;
    }
    case kMessageDownloadProgress: return true;
    default: return false;
    }
}

uint32_t cKPWebCheck::ReadDownload(cIKRMessage2* message, cKPChecksumSet& set) {
    if (!message || message->GetType() != kMessageDownloadDone) return kKPWebCheckNoBody;
    if (message->GetData1() != kHTTPStatusSuccess) return message->GetData1();
    cKRAutoRef<cIKRUnknown> object;
    // The local reference keeps the wrapper, and with it the response and its body, alive until
    // the list has been read.
    if (!message->QueryObject1(cKPDownloadedBody::kIID, object.ReceiveVoid())) return kKPWebCheckNoBody;
    const cBQHTTPMessage& response = static_cast<cKPDownloadedBody*>(object.Get())->Response();
    // GetBody has two meanings: the path of a file when the body was spilled to disk, otherwise
    // the text of the list itself.
    if (response.IsBodyInFile()) return KPReadChecksumListFile(response.GetBody(), set);
    return KPReadChecksumList(response.GetBody(), set);
}

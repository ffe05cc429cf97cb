#pragma once
#include "content/net/BQHTTPMessage.h"
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/com/KRUnknownOwned.h"
#include "framework/text/KRString.h"
#include "framework/threads/BQCriticalSection.h"
#include "framework/threads/KRMessageServer2.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

class cBQNameResolver;
class cIKRMessage2;

// Final states of a request.
enum eBQHTTPStatus : int32_t {
    kHTTPStatusSuccess = 0,
    kHTTPStatusPending = 1,
    kHTTPStatusNoSocket = 2,       // no socket for the URL's scheme (https has none)
    kHTTPStatusBadRequest = 3,     // the request head could not be composed
    kHTTPStatusResolveFailed = 4,
    kHTTPStatusConnectFailed = 5,
    kHTTPStatusTimedOut = 6,
    kHTTPStatusTransferFailed = 7,  // sending or receiving failed, or the answer broke the protocol
    kHTTPStatusAborted = 8,
    kHTTPStatusServerError = 9,    // a status that is not success, or a redirect not followed
    kHTTPStatusUnauthorized = 10,
    kHTTPStatusBodyTooLarge = 11,  // the answer's body is larger than the request takes
};

// One queued request as the listener sees it. It lives on the worker's stack: valid only
// during the notification. It answers cIKRUnknown only so that a message can carry it.
struct cBQHTTPRequestRecord : public cKRUnknownOwned<cIKRUnknown> {
    static constexpr uint32_t kIID = 0x789AF330;

    int32_t id = 0;
    int32_t status = kHTTPStatusPending;
    int64_t startTime = 0;  // seconds since 1970 when the current attempt began
    int32_t attempts = 1;
    int32_t percent = 0;
    cBQHTTPMessage* request = nullptr;   // reference held by the record
    cBQHTTPMessage* response = nullptr;  // reference held by the record, or null
    int32_t userValue = 0;
    int32_t bodyBytesReceived = 0;
    int32_t bodyBytesSent = 0;

    bool QueryInterface(uint32_t iid, void** out) override;
};

// Progress of a transfer; lives on the worker's stack like the request record.
struct cBQHTTPProgressRecord : public cKRUnknownOwned<cIKRUnknown> {
    static constexpr uint32_t kIID = 0x789AF331;

    int64_t done = 0;
    int64_t expected = 0;  // 0 when no length was announced
    int32_t percent = 0;

    bool QueryInterface(uint32_t iid, void** out) override;
};

// Writes credentials out of a traced text: the values of Authorization and
// Proxy-Authorization lines and the password of any "scheme://user:password@" part.
std::string RedactHTTPCredentials(std::string_view text);

// The network library's HTTP/1.1 client. Requests are queued by any thread; one worker
// thread takes them in order, opens or reuses a connection, sends the request, reads the
// answer (spilling large bodies into a private file in the temp folder), follows
// same-host redirects, retries after broken connections and calls the listener on the
// worker thread. Everything read from the server is bounded: the head, chunk sizes,
// lengths and the body.
class cBQHTTPClient : public cKRUnknownOfMT<cIKRUnknown> {
public:
    // Data word 2: 1 on success; object 2: the client; object 3: the request record;
    // data word 3: the request id.
    static constexpr uint32_t kMessageRequestDone = 0x789AF322;
    // Object 1: the progress record; object 2: the client; object 3: the request record.
    static constexpr uint32_t kMessageProgress = 0x789AF323;
    // No module registers a secure socket service here; https requests end as kHTTPStatusNoSocket.
    static constexpr uint32_t kSecureSocketServiceID = 0x2C805C54;

    static constexpr int32_t kDefaultTimeoutSeconds = 15;
    static constexpr size_t kMaxHeadBytes = 64 * 1024;
    static constexpr size_t kMemoryBodyLimit = 16384;
    // Largest chunk size and body length taken from a server (0x7FFFFFFF means "until close").
    static constexpr int64_t kMaxBodyBytes = 0x7FFFFFFD;
    static constexpr int32_t kMaxRedirects = 5;
    static constexpr int32_t kMaxAttempts = 3;

    cBQHTTPClient();
    cBQHTTPClient(const cBQHTTPClient&) = delete;
    cBQHTTPClient& operator=(const cBQHTTPClient&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    virtual bool Init();
    // Aborts the request in flight (no notification for it), empties the queue and waits
    // (bounded) for the worker to end unless called from the worker itself.
    virtual bool Shutdown();

    void SetListener(cIKRMessageTarget2* listener);
    void SetTimeout(int32_t seconds) { mTimeoutSeconds = seconds; }
    int32_t GetTimeout() const { return mTimeoutSeconds; }
    // Where spilled bodies go; the temp folder unless set.
    void SetBodyFileDirectory(const cKRString& directory) { mBodyFileDirectory = directory; }

    // The request id, or 0 when refused (PATCH, LINK, UNLINK; PUT without a body; an empty URL).
    int32_t Request(uint32_t methodId, const cKRString& url, const cKRString* body, bool bodyIsFile,
                    const cBQHTTPMessage::tHeader* headers, int32_t headerCount, int32_t userValue);
    int32_t Get(const cKRString& url, int32_t userValue);
    // A GET whose answer may bring at most maxBodyBytes body bytes (at most kMaxBodyBytes):
    // a larger body ends the request with kHTTPStatusBodyTooLarge and leaves no file.
    int32_t Get(const cKRString& url, int32_t userValue, int64_t maxBodyBytes);
    int32_t Enqueue(cBQHTTPMessage* message, int32_t userValue);
    void Stop();
    void StopAndClear();

    bool IsInitialised() const { return mInitialised; }
    uint64_t GetTotalBytesSent() const { return mTotalBytesSent; }
    uint64_t GetTotalBytesReceived() const { return mTotalBytesReceived; }

    // The request record a notification carries, or null.
    static cBQHTTPRequestRecord* RecordOf(cIKRMessage2* message);
    static cBQHTTPProgressRecord* ProgressOf(cIKRMessage2* message);

protected:
    virtual ~cBQHTTPClient();

private:
    struct Worker;
    friend struct Worker;

    void StartWorkerLocked();
    void StopLocked();
    void StopAndClearLocked();
    void ClearQueueLocked();
    void Notify(uint32_t type, cIKRUnknown* object1, cBQHTTPRequestRecord* record, bool success);

    std::atomic<bool> mInitialised{false};
    cIKRMessageTarget2* mListener = nullptr;
    int32_t mLastRequestId = 0;
    cKRString mBodyFileDirectory;
    cKRString mBodyFileSuffix{".tmp"};
    cBQCriticalSection mLock;
    std::shared_ptr<Worker> mWorker;
    std::deque<cBQHTTPRequestRecord> mQueue;
    cBQNameResolver* mResolver = nullptr;
    std::atomic<int32_t> mTimeoutSeconds{kDefaultTimeoutSeconds};
    std::atomic<uint64_t> mTotalBytesSent{0};
    std::atomic<uint64_t> mTotalBytesReceived{0};
    int32_t mLastBodyBytesReceived = 0;
    int32_t mLastBodyBytesSent = 0;
};

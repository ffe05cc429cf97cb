/*
 * Runs HTTP requests one at a time on a background thread and reports progress and results to a
 * listener. Callers queue a message through Request, Get or Enqueue, which starts a worker thread
 * when none runs; the worker pops a record, opens or reuses its connection, sends, and reads head
 * and body. Process then either hands the record to Finish and Complete, or it has gone back to
 * the front of the queue for a retry or a redirect. The client's lock guards the queue, the
 * listener, the current worker and the socket handle that Shutdown may touch. Stopping sets flags
 * on the worker and detaches it, and the thread's own references keep worker and client alive
 * until its loop has ended.
 */
#include "content/net/BQHTTPClient.h"
#include "content/net/BQHTTPChunkDecoder.h"

#include "content/net/BQConnectionManager.h"
#include "content/net/BQNameResolver.h"
#include "content/net/BQURL.h"
#include "content/net/IBQSocket.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRFileSystem.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRMessage2.h"
#include "framework/threads/BQThread.h"
#include "framework/threads/KRAutoLock.h"
#include "platform/AsciiCase.h"
#include "platform/Drives.h"
#include "platform/FileIO.h"
#include "platform/PrivateFile.h"
#include "platform/Sockets.h"


#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace {

constexpr const char* kTraceCategory = "BQHTTPClient";
constexpr int32_t kTraceLevel = 5;
// Longest part of a chunk that goes into a trace line.
constexpr size_t kTraceBytes = 512;
// Waits on the socket are cut into steps of one second, so that a stop or a timeout is noticed
// between two steps.
constexpr int32_t kWaitStepMs = 1000;
constexpr size_t kHeadReadBytes = 1024;
constexpr size_t kOpportunisticReadBytes = 1024;
// Body reads: large enough to keep up with a local link.
constexpr size_t kBodyReadBytes = 64 * 1024;
// A chunk-size line or a trailer longer than this is not HTTP.
constexpr int32_t kReadUntilClose = 0x7FFFFFFF;
// SetBuffers tries this size first and halves it until the system accepts one.
constexpr int32_t kReceiveBufferWanted = 131072;
constexpr int32_t kSendBufferWanted = 32768;
// Transfers of up to this many bytes report no progress.
constexpr int32_t kProgressMinimumTotal = 2048;
// Percentage points that must lie between two progress reports.
constexpr int32_t kProgressStep = 10;
// Bytes drained from a closing connection at most, so that a flooding peer cannot hold us.
constexpr size_t kMaxDrainBytes = 64 * 1024;
constexpr uint32_t kShutdownWaitMicros = 20u * 1000u * 1000u;
// Neither value is 0, which is what a worker without a socket holds, so a new worker never seems
// to match a URL's security.
constexpr int32_t kSecurePlain = 1;
constexpr int32_t kSecureTLS = 2;
// Status codes from 100 to 199 are interim answers; the final answer follows them.
constexpr int32_t kFirstInterimStatus = 100;
constexpr int32_t kFirstFinalStatus = 200;

int64_t NowSeconds() { return int64_t(std::time(nullptr)); }


bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && platform::EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// The count in the line is that of the whole data, even when the text shown is cut to kTraceBytes.
void Trace(const char* what, std::string_view data) {
    std::string shown = RedactHTTPCredentials(data.substr(0, kTraceBytes));
    cBQDebugMessage(kTraceLevel, __FILE__, __LINE__)
        .Log(kTraceCategory, -1, "%s %zu bytes: %s", what, data.size(), shown.c_str());
}

// A protocol fault of the server: named field, value and limit go to the log.
void TraceFault(const char* field, const std::string& value, const char* limit) {
    cBQDebugMessage(kTraceLevel, __FILE__, __LINE__)
        .Log(kTraceCategory, 3, "bad %s '%s' (%s)", field, RedactHTTPCredentials(value.substr(0, 80)).c_str(), limit);
}

// The most body bytes the answer to a request may bring: what the request asks, within the
// client's own bound.
int64_t BodyLimit(const cBQHTTPMessage* request) {
    // Zero or a negative number means the request sets no limit, and then the client's bound
    // holds, as it does when the request asks for more.
    const int64_t asked = request->GetMaxResponseBodyBytes();
    return asked > 0 && asked < cBQHTTPClient::kMaxBodyBytes ? asked : cBQHTTPClient::kMaxBodyBytes;
}

// A body larger than its request takes: the size seen so far and the limit go to the log.
void TraceBodyTooLarge(const char* field, const std::string& value, int64_t limit) {
    cBQDebugMessage(kTraceLevel, __FILE__, __LINE__)
        .Log(kTraceCategory, 3, "%s %s is more than the %lld bytes the request takes", field, value.c_str(),
             static_cast<long long>(limit));
}

// The default port of a secure flag.
int32_t EffectivePort(int32_t port, int32_t secure) { return port != 0 ? port : (secure == kSecureTLS ? 443 : 80); }

// Strict decimal Content-Length: digits only (blanks around them allowed), at most kMaxBodyBytes.
bool ParseContentLength(const std::string& text, int64_t* length) {
    // Trimming happens before the digit test, so " 42 " gives 42 while "4 2", "+42" and a blank
    // value are refused.
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos) return false;
    int64_t value = 0;
    for (size_t i = begin; i <= end; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // Testing after each digit stops a long number while it still fits: value is within the
        // bound before each multiplication, so the 64-bit result cannot overflow however many
        // digits come.
        if (value > cBQHTTPClient::kMaxBodyBytes) return false;
    }
    *length = value;
    return true;
}

// A header name is a token: a control byte in one (a zero byte, say) is no HTTP, and
// the header it hides (its length, its coding) would leave the answer unframed.
bool HeaderNamesAreTokens(const cBQHTTPMessage* response) {
    const std::vector<cBQHTTPMessage::tHeader>& headers = response->GetHeaders();
    // The first entry is the status line.
    for (size_t i = 1; i < headers.size(); ++i) {
        // The byte must be unsigned: as a signed char, 0x80 and above would be negative and count
        // as control bytes.
        for (unsigned char c : headers[i].first) {
            if (c < 0x20 || c == 0x7F) {
                TraceFault("header name", headers[i].first, "control bytes are not allowed");
                return false;
            }
        }
    }
    return true;
}

// Every "Content-Length" of the answer; false when one is malformed or two disagree,
// since either length could be the one a peer on the way used.
bool AnnouncedLength(const cBQHTTPMessage* response, int64_t* length, bool* present) {
    *present = false;
    std::string value;
    // The index walks repeated headers until none is left. "5" and "5" give 5, "5" and "6" fail,
    // and with no header present stays false and length is not written.
    for (int32_t index = 0; response->GetHeader(kHTTPHeaderContentLength, &value, index); ++index) {
        int64_t parsed = 0;
        if (!ParseContentLength(value, &parsed)) {
            TraceFault("Content-Length", value, "a decimal number up to 2147483645");
            return false;
        }
        if (*present && parsed != *length) {
            TraceFault("Content-Length", value, "differs from the first one");
            return false;
        }
        *length = parsed;
        *present = true;
    }
    return true;
}

// Transfer codings and connection options are tokens, which ignore case.
bool HeaderTokenIs(const cBQHTTPMessage* response, uint32_t header, std::string_view token) {
    std::string value;
    // The first header's whole value, without blanks around it, must equal the token; a missing or
    // blank value never matches.
    if (!response->GetHeader(header, &value, 0)) return false;
    size_t begin = value.find_first_not_of(" \t");
    size_t end = value.find_last_not_of(" \t");
    if (begin == std::string::npos) return false;
    return platform::EqualsNoCase(std::string_view(value).substr(begin, end + 1 - begin), token);
}

// The URL without "user:password@", for a redirect that leaves the host.
cKRString WithoutCredentials(cBQURL& url) {
    // A URL without credentials keeps its text as it is; just one that has them is put together
    // again from its parts.
    if (url.GetUser().IsEmpty() && url.GetPassword().IsEmpty()) return url.GetText();
    std::string text(url.GetScheme().View());
    text += "://";
    text += url.GetHost().View();
    // Port 0 means the URL named none, so none is written.
    if (url.GetPort() != 0) text += ":" + std::to_string(url.GetPort());
    text += url.GetPath().View();
    text += url.GetParams().View();
    text += url.GetQuery().View();
    text += url.GetFragment().View();
    return cKRString(text.c_str());
}

// Headers that belong to the first server: its credentials, its cookies and its name
// (the head is composed again for the new host).
void DropOriginHeaders(cBQHTTPMessage* request) {
    // RemoveHeader takes one entry per call, so the loop runs until it reports that none is left;
    // a repeated Cookie header would otherwise survive.
    for (uint32_t header : {kHTTPHeaderAuthorization, kHTTPHeaderProxyAuthorization, kHTTPHeaderCookie,
                            kHTTPHeaderHost})
        while (request->RemoveHeader(header, 0)) {
        }
}

}  // namespace

// Works in two passes: the first replaces the value of authorization header lines, the second
// replaces passwords inside URLs anywhere in the result. User names and header names stay
// readable.
std::string RedactHTTPCredentials(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t lineEnd = text.find('\n', i);
        // The line includes its newline, so the pieces add up to the whole text and the last line
        // may lack one.
        size_t next = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
        std::string_view line = text.substr(i, next - i);
        if (StartsWithNoCase(line, "Authorization:") || StartsWithNoCase(line, "Proxy-Authorization:")) {
            out.append(line.substr(0, line.find(':') + 1));
            out += " [redacted]";
            // The line end is put back as it was: "Authorization: Basic abc\r\n" becomes
            // "Authorization: [redacted]\r\n".
            if (line.size() >= 2 && line[line.size() - 2] == '\r') out += '\r';
            if (line.back() == '\n') out += '\n';
        } else {
            out.append(line);
        }
        i = next;
    }
    // "scheme://user:password@": the password goes.
    for (size_t scheme = out.find("://"); scheme != std::string::npos; scheme = out.find("://", scheme + 3)) {
        size_t start = scheme + 3;
        size_t end = out.find_first_of("/ \r\n\t?#", start);
        if (end == std::string::npos) end = out.size();
        // Searching backwards finds the last '@' of the host part, so a password that contains an
        // '@' itself is replaced as a whole.
        size_t at = out.rfind('@', end);
        if (at == std::string::npos || at < start) continue;
        size_t colon = out.find(':', start);
        if (colon == std::string::npos || colon > at) continue;
        out.replace(colon + 1, at - colon - 1, "[redacted]");
    }
    return out;
}

// Hands out the cIKRUnknown base, so a caller must cast back through that type, as RecordOf does.
// No reference is added here.
bool cBQHTTPRequestRecord::QueryInterface(uint32_t iid, void** out) {
    if (iid != kIID && iid != cIKRUnknown::kIID) return false;
    *out = static_cast<cIKRUnknown*>(this);
    return true;
}

// Follows the same rule as the request record; ProgressOf does the matching cast. ReportProgress
// keeps this object on its stack, so a plain pointer to it ends with that call.
bool cBQHTTPProgressRecord::QueryInterface(uint32_t iid, void** out) {
    if (iid != kIID && iid != cIKRUnknown::kIID) return false;
    *out = static_cast<cIKRUnknown*>(this);
    return true;
}

// ---- the worker ----

struct cBQHTTPClient::Worker {
    // A plain pointer, kept valid by the reference that StartWorkerLocked takes for the thread and
    // Main gives back.
    cBQHTTPClient* client = nullptr;
    // Set and cleared under the client's lock; while it is true, StartWorkerLocked starts no
    // second thread on this worker.
    std::atomic<bool> running{false};
    // Ends the thread after the current record, which is then released without a message to the
    // listener.
    std::atomic<bool> stop{false};
    // Ends the current request; Finish clears it again.
    std::atomic<bool> abort{false};
    cIBQStreamSocket* connection = nullptr;
    cIBQSocket* socket = nullptr;  // the connection's base, same object
    // The connection's handle as Shutdown may see it; guarded by the client's lock.
    platform::SocketHandle sharedHandle = platform::kNoSocket;
    // 0 until the first socket is made, then the kind of that socket.
    int32_t secure = 0;
    cBQThread thread;
    std::shared_ptr<Worker> self;  // the running thread's hold on its context

    // Kept across requests.
    std::string host;
    // With host and secure, this decides whether the open connection fits the next request.
    int32_t port = 0;
    // Taken from the version of the last answer. Both reuse and Retry need it, and it starts true
    // so that the very first request can be retried.
    bool keepAlive = true;
    int32_t lastSendPercent = 0;
    // Answer bytes that arrived while the request was still being sent; Process passes them on as
    // the start of the head.
    std::string pending;
    // Shared by every receive of this worker: the next ReceiveSome overwrites it, so its bytes
    // must be copied or stored first.
    std::vector<char> readBuffer = std::vector<char>(kBodyReadBytes);

    // Per request.
    cBQHTTPRequestRecord record;
    // Makes Finish close the connection once this request is over, because what remains on it
    // cannot serve another one.
    bool closeAfter = false;
    // Set when the server's answer breaks the protocol; Process then fails the request without a
    // retry, unlike for a broken connection.
    bool protocolFault = false;
    bool bodyTooLarge = false;

    static uint32_t Main(void* argument);
    void Loop();
    bool Stopping() const { return abort.load() || stop.load(); }
    // Measured in whole seconds from the moment the record was popped, so each retry or redirect
    // gets the full time again. With a start at 100 and a timeout of 30, it turns true at 131.
    bool TimedOut() const { return record.startTime + client->mTimeoutSeconds.load() < NowSeconds(); }

    // Each answers false when the record is finished or put back.
    bool Process();
    bool Connect(cBQURL& url, int32_t newSecure, int32_t urlPort);
    void SetBuffers();
    bool SendRequest();
    // Returns the final status code, or 0 on failure. The reason is then in record.status or
    // protocolFault; if neither is set, the connection broke and a retry makes sense.
    int32_t ReadHead(cBQHTTPMessage* response);
    // limit: the most body bytes the request takes; more sets bodyTooLarge.
    bool ReadBody(cBQHTTPMessage* response, int64_t length, bool chunked, bool untilClose, int64_t limit,
                  const cBQURL& url, int64_t* bodyBytes);
    // Returns 1 when the record went back to the queue for a redirect and 0 when record.status
    // holds the outcome.
    int32_t HandleStatus(int32_t code);
    // Returns true when the record went back to the queue; the caller must then not finish it.
    bool Retry();
    void Finish();
    void Complete();

    // Waits for readable data; false when the connection is gone or the request is to end.
    bool WaitReadable(bool allowSecureSkip);
    // Receives up to max bytes; -1 on failure (peer close included).
    int64_t ReceiveSome(size_t max);
    void ForgetConnection();
    void CloseGracefully();
    void ReportProgress(int64_t done, int64_t total, int32_t* lastPercent);
};

namespace {

// The body as it arrives: in memory up to the limit, then in a private file.
class BodySink {
public:
    BodySink(cBQHTTPMessage* response, std::string directory, std::string extension)
        : mResponse(response), mDirectory(std::move(directory)), mExtension(std::move(extension)) {}

    // An open mFile means the body has moved to disk; until then the bytes gather in the response
    // itself.
    bool Append(const char* data, size_t size) {
        if (size == 0) return true;
        mBytes += int64_t(size);
        if (!mFile.IsOpen()) {
            std::string& body = mResponse->Body();
            body.append(data, size);
            // A body of exactly the limit stays in memory; the first byte beyond it moves
            // everything to the file.
            if (body.size() <= cBQHTTPClient::kMemoryBodyLimit) return true;
            return Spill();
        }
        // A short write, as on a full disk, counts as failure.
        return mFile.Write(data, size) == int64_t(size);
    }
    // A failed body leaves nothing behind.
    void Fail() {
        // Closed before the deletion, since some systems refuse to delete an open file.
        mFile.Close();
        // The flag is set once the file is open. Clearing it matters, because the message would
        // otherwise go on treating its body as a path.
        if (mResponse->IsBodyInFile()) {
            platform::DeleteFile(mPath);
            mResponse->SetBodyInFile(false);
        }
        mResponse->Body().clear();
    }
    int64_t Bytes() const { return mBytes; }

private:
    static constexpr int kSpillNameAttempts = 16;

    // Creates the file exclusively and readable by this user only: other users of a shared
    // temp folder can neither read it nor plant a link in its place.
    bool Spill() {
        std::string folder = mDirectory;
        if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
        // Starts as "file exists" so that the loop is entered. Only that error leads to another
        // name; any other, such as a missing folder, ends the loop at once.
        uint32_t error = platform::kErrorFileExists;
        for (int attempt = 0; attempt < kSpillNameAttempts && error == platform::kErrorFileExists; ++attempt) {
            char name[32];
            // Eight letters, eight hex digits and the closing zero take 17 of the 32 bytes.
            std::snprintf(name, sizeof name, "httpbody%08x", unsigned(mNames()));
            mPath = folder + name + mExtension;
            if (platform::CreatePrivateFile(mPath, error)) break;
        }
        if (error != platform::kErrorSuccess ||
            !mFile.Open(mPath, platform::kAccessWrite, 0, platform::kOpenExisting, error)) {
            cBQDebugMessage(kTraceLevel, __FILE__, __LINE__)
                .Log(kTraceCategory, 3, "cannot create body file in '%s': error %u", mDirectory.c_str(), unsigned(error));
            return false;
        }
        // The bytes must leave the body before the next line, because the same string then holds
        // the file's path.
        std::string bytes = std::move(mResponse->Body());
        mResponse->Body() = mPath;
        mResponse->SetBodyInFile(true);
        // The bytes gathered so far go first, so that later calls of Append continue the file in
        // order.
        return mFile.Write(bytes.data(), bytes.size()) == int64_t(bytes.size());
    }

    cBQHTTPMessage* mResponse;
    std::string mDirectory;
    std::string mExtension;
    std::string mPath;
    platform::FileHandle mFile;
    std::minstd_rand mNames{std::random_device{}()};
    int64_t mBytes = 0;
};

}  // namespace

uint32_t cBQHTTPClient::Worker::Main(void* argument) {
    auto* worker = static_cast<Worker*>(argument);
    // Moving self into a local breaks the circle of the worker owning itself, yet keeps it alive
    // to the end of this function, even after the client has let go of it.
    std::shared_ptr<Worker> hold = std::move(worker->self);
    cBQHTTPClient* client = worker->client;
    worker->Loop();
    // Comes after Loop, which has by then removed this worker from the client. If this was the
    // last reference, the destructor may run on this thread and must not find a worker to wait
    // for.
    client->Release();
    return 0;
}

void cBQHTTPClient::Worker::Loop() {
    for (;;) {
        {
            cKRAutoLock lock(client->mLock);
            if (client->mQueue.empty() || stop.load()) break;
            // The copy takes over the queue's reference to the request, so popping the entry
            // releases nothing.
            record = client->mQueue.front();
            client->mQueue.pop_front();
            record.startTime = NowSeconds();
        }
        closeAfter = false;
        protocolFault = false;
        bodyTooLarge = false;
        // False means the record is in the queue again. It must not be finished then; the next
        // round pops it from the front.
        if (Process()) Finish();
    }
    cKRAutoLock lock(client->mLock);
    // StopLocked may have put a new worker in place already, so only a pointer to this one is
    // cleared.
    if (client->mWorker.get() == this) client->mWorker.reset();
    // Runs with the client's lock held and takes it again inside, so the lock must let its owner
    // enter twice.
    CloseGracefully();
    if (connection) {
        connection->Release();
        connection = nullptr;
        socket = nullptr;
    }
    running = false;
}

// Carries one record through a single attempt. On true, record.status holds the outcome and Loop
// calls Finish; on false, the queue owns the record again.
bool cBQHTTPClient::Worker::Process() {
    cBQHTTPMessage* request = record.request;
    cBQURL url(request->GetURL());
    url.Parse(request->GetURL());
    const int32_t kind = url.GetKind();
    // The scheme decides; port 443 implies TLS only when the URL is neither http nor https.
    const int32_t newSecure = (kind == cBQURL::kKindHttps || (kind != cBQURL::kKindHttp && url.GetPort() == 443))
                                  ? kSecureTLS
                                  : kSecurePlain;
    // A redirect empties the head, so it is composed again here for the new URL; a retry finds its
    // head ready.
    if (request->GetHead().empty() && !request->ComposeRequestHead()) {
        record.status = kHTTPStatusBadRequest;
        return true;
    }
    std::string wantedHost(url.GetHost().View());
    // Bytes already waiting (or a close) on a kept connection belong to no request of ours:
    // read as this request's answer they would answer it wrongly.
    const bool reuse = keepAlive && connection && socket->IsOpen() && connection->IsAlive() && secure == newSecure &&
                       port == EffectivePort(url.GetPort(), newSecure) && host == wantedHost &&
                       !socket->WaitReadable(0);
    if (!reuse && !Connect(url, newSecure, url.GetPort())) return true;

    // A stop or a timeout has set a status and ends the request. A send that broke leaves the
    // status pending, and only then is Retry asked.
    if (!SendRequest()) return record.status != kHTTPStatusPending || Retry() == false;
    if (abort.load()) {
        record.status = kHTTPStatusAborted;
        return true;
    }

    // The record owns this reference until Retry, HandleStatus, Finish or Complete releases it.
    cBQHTTPMessage* response = new cBQHTTPMessage;
    response->AddRef();
    record.response = response;
    response->SetHead(std::move(pending));
    // A moved-from string has no defined content, so it is emptied explicitly.
    pending.clear();
    int32_t code = ReadHead(response);
    if (code == 0) {
        if (record.status == kHTTPStatusTimedOut || record.status == kHTTPStatusAborted) return true;
        if (protocolFault) {
            record.status = kHTTPStatusTransferFailed;
            return true;
        }
        // The connection ended before a full head came, as happens when a server closes an idle
        // connection just as it is used again; a new connection may succeed.
        return !Retry();
    }
    int32_t major = 0, minor = 0;
    response->GetVersion(&major, &minor);
    // HTTP/1.1 and later keep a connection open by default: 1.1 gives true, 1.0 gives false.
    keepAlive = major > 1 || (major == 1 && minor >= 1);

    // How long the body is.
    std::string value;
    int64_t length = 0;
    bool haveLength = false;
    if (!AnnouncedLength(response, &length, &haveLength)) {
        // An answer without a length of its own has no body to give.
        response->Body().clear();
        record.status = kHTTPStatusTransferFailed;
        return true;
    }
    const bool chunked = HeaderTokenIs(response, kHTTPHeaderTransferEncoding, "chunked");
    if (response->GetHeader(kHTTPHeaderConnection, &value, 0) && StartsWithNoCase(value, "close")) closeAfter = true;
    const uint32_t method = request->GetMethodId();
    bool untilClose = false;
    // With neither a length nor chunks, only the end of the connection can mark the end of the
    // body. That is accepted for a successful GET or POST without a Connection header, or with one
    // that says close.
    if (!haveLength && !chunked) {
        bool connectionHeader = response->GetHeader(kHTTPHeaderConnection, &value, 0);
        if ((!connectionHeader || closeAfter) && (method == kHTTPMethodGet || method == kHTTPMethodPost) &&
            code >= 200 && code <= 299)
            untilClose = true;
        if (untilClose) closeAfter = true;
    }
    // These answers never carry a body, whatever their head says.
    const bool noBody = method == kHTTPMethodHead || code < 200 || code == 204 || code == 304;
    bool expectBody = !noBody && (chunked || untilClose || length > 0);
    // ReadHead left whatever followed the head in the body; for an answer without a body those
    // bytes must not show up as one.
    if (noBody || !expectBody) response->Body().clear();
    const int64_t limit = BodyLimit(request);
    // An announced length above the limit is refused before any more is read. The unread body
    // still sits on the connection, so closeAfter is set with it.
    if (expectBody && !chunked && !untilClose && length > limit) {
        TraceBodyTooLarge("Content-Length", std::to_string(length), limit);
        response->Body().clear();
        record.status = kHTTPStatusBodyTooLarge;
        closeAfter = true;
        return true;
    }
    if (expectBody) {
        int64_t bodyBytes = 0;
        // For a body that ends with the connection, kReadUntilClose stands in as a length beyond
        // what the limits admit.
        if (!ReadBody(response, chunked ? 0 : (untilClose ? kReadUntilClose : length), chunked, untilClose, limit, url,
                      &bodyBytes)) {
            // Stop and timeout come first, since their status is already set and a retry must not
            // replace it.
            if (record.status == kHTTPStatusTimedOut || record.status == kHTTPStatusAborted) return true;
            if (bodyTooLarge) {
                record.status = kHTTPStatusBodyTooLarge;
                closeAfter = true;
                return true;
            }
            if (protocolFault) {
                record.status = kHTTPStatusTransferFailed;
                return true;
            }
            return !Retry();
        }
    }
    if (HandleStatus(code) == 1) {
        // Put back for the redirect: the next attempt connects afresh.
        ForgetConnection();
        return false;
    }
    return true;
}

bool cBQHTTPClient::Worker::Connect(cBQURL& url, int32_t newSecure, int32_t urlPort) {
    // The old handle goes, but the socket object stays for the new connection as long as the kind
    // of security is the same.
    CloseGracefully();
    if (newSecure == kSecureTLS) {
        // No module provides secure sockets: https has no transport here.
        if (connection) {
            connection->Release();
            connection = nullptr;
            socket = nullptr;
        }
        record.status = kHTTPStatusNoSocket;
        return false;
    }
    if (!connection || secure != newSecure) {
        if (connection) connection->Release();
        connection = nullptr;
        socket = nullptr;
        cKRServiceRef<cIBQConnectionManager> manager(cBQConnectionManager::kServiceID);
        cIBQSocket* made = manager ? manager->CreateSocket(2) : nullptr;
        if (made) {
            void* stream = nullptr;
            if (made->QueryInterface(cIBQStreamSocket::kIID, &stream)) {
                connection = static_cast<cIBQStreamSocket*>(stream);
                socket = connection->GetSocket();
            }
            // Released whether or not the query succeeded; connection is released on its own, at
            // the end of the thread or when the socket is replaced.
            made->Release();
        }
        if (!connection) {
            record.status = kHTTPStatusNoSocket;
            return false;
        }
        secure = newSecure;
    }
    std::string hostText(url.GetHost().View());
    uint32_t address = 0;
    // A numeric address needs no name lookup, so the resolver is left out.
    if (IsDottedAddress(hostText.c_str())) {
        address = ParseNumericAddress(hostText.c_str());
    } else {
        int32_t id = 0;
        if (client->mResolver->ResolveHost(hostText.c_str(), &id, nullptr, &address) != cBQNameResolver::kResolved) {
            record.status = kHTTPStatusResolveFailed;
            return false;
        }
    }
    // Together with port, this is the key of the reuse test in Process; ForgetConnection empties
    // it so that nothing matches.
    host = hostText;
    port = EffectivePort(urlPort, secure);
    // A handle left by a connection that broke half-way goes before the new one.
    if (socket->IsOpen()) socket->CloseSocket();
    if (!socket->Create()) {
        record.status = kHTTPStatusConnectFailed;
        return false;
    }
    // Done before Connect, because TCP settles its window scaling, which depends on the receive
    // buffer, in the opening handshake.
    SetBuffers();
    const int32_t timeoutMs = client->mTimeoutSeconds.load() * 1000;
    socket->SetSendTimeout(timeoutMs);
    socket->SetReceiveTimeout(timeoutMs);
    cBQSocketAddress remote(platform::PortToNetworkOrder(uint16_t(port)), address);
    remote.hostName = url.GetHost();
    bool connected = false;
    // Address 0 and port 0 let the system choose the local end.
    if (!socket->Bind(cBQSocketAddress(0, 0)) || !connection->Connect(remote, &connected, 0) || !connected) {
        if (socket->IsOpen()) connection->Close();
        record.status = kHTTPStatusConnectFailed;
        return false;
    }
    // The handle is published only now, under the lock, so that Shutdown can wake this thread when
    // it blocks on the connection.
    cKRAutoLock lock(client->mLock);
    sharedHandle = socket->GetHandle();
    return true;
}

void cBQHTTPClient::Worker::SetBuffers() {
    struct Wanted {
        int32_t start;
        bool (cIBQSocket::*get)(int32_t*);
        bool (cIBQSocket::*set)(int32_t);
    };
    const Wanted buffers[] = {{kReceiveBufferWanted, &cIBQSocket::GetReceiveBuffer, &cIBQSocket::SetReceiveBuffer},
                              {kSendBufferWanted, &cIBQSocket::GetSendBuffer, &cIBQSocket::SetSendBuffer}};
    for (const Wanted& wanted : buffers) {
        int32_t current = 0;
        // With the present size unknown, the wanted size is tried once and the outcome is ignored.
        if (!(socket->*wanted.get)(&current)) {
            (socket->*wanted.set)(wanted.start);
            continue;
        }
        // Never goes below the present size, so a buffer does not shrink. With 131072 wanted and
        // 50000 present it tries 131072 and 65536 and stops at 32768.
        for (int32_t size = wanted.start; size >= current && size > 0; size /= 2)
            if ((socket->*wanted.set)(size)) break;
    }
}

// Sends head and body from one buffer and watches for an early answer meanwhile. A false result
// with the status still pending means the connection broke, and Process may retry.
bool cBQHTTPClient::Worker::SendRequest() {
    cBQHTTPMessage* request = record.request;
    std::string buffer = request->GetHead();
    const size_t headLength = buffer.size();
    const uint32_t method = request->GetMethodId();
    // GET and HEAD go out without a body, even if the message has one.
    if (method != kHTTPMethodGet && method != kHTTPMethodHead) buffer += request->GetBody();
    client->mLastBodyBytesSent = 0;
    pending.clear();
    Trace("sent", buffer);
    size_t sent = 0;
    while (sent < buffer.size()) {
        if (Stopping()) {
            record.status = kHTTPStatusAborted;
            return false;
        }
        if (TimedOut()) {
            record.status = kHTTPStatusTimedOut;
            return false;
        }
        bool writable = socket->WaitWritable(kWaitStepMs);
        // On a dead connection Send is tried anyway: its failure ends the loop, where waiting for
        // a writable socket could last until the timeout.
        if (writable || !connection->IsAlive()) {
            int32_t n = int32_t(std::min<size_t>(buffer.size() - sent, INT32_MAX));
            if (!connection->Send(buffer.data() + sent, &n, 0)) return false;  // retry
            size_t before = sent;
            sent += size_t(n);
            // Counts only what lies beyond the head. With a head of 200 bytes and sent going from
            // 150 to 350, that is 350 - 200 = 150.
            if (sent > headLength) client->mLastBodyBytesSent += int32_t(sent - std::max(before, headLength));
            client->mTotalBytesSent += uint64_t(n);
            ReportProgress(int64_t(sent), int64_t(buffer.size()), &lastSendPercent);
        }
        // An early answer (an error, say) is kept for the head reader.
        if (socket->WaitReadable(0)) {
            int64_t got = ReceiveSome(kOpportunisticReadBytes);
            if (got < 0) return false;
            pending.append(readBuffer.data(), size_t(got));
        }
    }
    return true;
}

// On a stop or a timeout the status is set; on a lost connection it stays as it was, which lets
// the caller tell the two apart and retry.
bool cBQHTTPClient::Worker::WaitReadable(bool) {
    for (;;) {
        if (Stopping()) {
            record.status = kHTTPStatusAborted;
            return false;
        }
        if (TimedOut()) {
            record.status = kHTTPStatusTimedOut;
            return false;
        }
        if (socket->WaitReadable(kWaitStepMs)) return true;
        // Asked only after a step without data, so bytes that arrived before the connection ended
        // are still read.
        if (!connection->IsAlive()) return false;
    }
}

int64_t cBQHTTPClient::Worker::ReceiveSome(size_t max) {
    // Never more than readBuffer holds, whatever the caller asks for.
    int32_t n = int32_t(std::min(max, readBuffer.size()));
    if (!socket->IsOpen() || !connection->Receive(readBuffer.data(), &n)) return -1;
    client->mTotalBytesReceived += uint64_t(n);
    return n;
}

// Reads up to the blank line that ends the head, skipping interim answers, and leaves any bytes
// behind the final head in the response's body for ReadBody.
int32_t cBQHTTPClient::Worker::ReadHead(cBQHTTPMessage* response) {
    std::string text = response->GetHead();
    for (;;) {
        size_t end;
        size_t searchFrom = 0;
        while ((end = text.find("\r\n\r\n", searchFrom)) == std::string::npos) {
            if (text.size() > kMaxHeadBytes) {
                TraceFault("response head", text.substr(0, 40), "longer than 65536 bytes");
                protocolFault = true;
                return 0;
            }
            // Steps back three bytes, since the end mark may be split between two reads: the text
            // can end in "\r\n\r" and the next read begin with "\n".
            searchFrom = text.size() >= 3 ? text.size() - 3 : 0;
            if (!WaitReadable(true)) return 0;
            int64_t got = ReceiveSome(kHeadReadBytes);
            if (got < 0) return 0;
            text.append(readBuffer.data(), size_t(got));
        }
        // Needed besides the test in the loop: the last read may bring the end mark and pass the
        // limit at the same time.
        if (end + 4 > kMaxHeadBytes) {
            TraceFault("response head", text.substr(0, 40), "longer than 65536 bytes");
            protocolFault = true;
            return 0;
        }
        std::string rest = text.substr(end + 4);
        text.resize(end + 4);
        Trace("received head", text);
        // Drops the headers of an interim answer, which would otherwise mix with those of the
        // final one.
        response->ClearHeaders();
        response->ParseHeaders(text);
        if (!HeaderNamesAreTokens(response)) {
            protocolFault = true;
            return 0;
        }
        const int32_t code = response->GetStatusCode();
        if (code < kFirstFinalStatus && code >= kFirstInterimStatus) {
            // An interim answer (100 Continue and the like): the final one follows it.
            text = std::move(rest);
            continue;
        }
        response->Body() = std::move(rest);
        response->SetHead(std::move(text));
        return code;
    }
}

// Stores the body through a BodySink, starting with what ReadHead had already received. On failure
// the response keeps neither partial bytes nor a file, and bodyTooLarge, protocolFault or the
// status tells why.
bool cBQHTTPClient::Worker::ReadBody(cBQHTTPMessage* response, int64_t length, bool chunked, bool untilClose,
                                     int64_t limit, const cBQURL& url, int64_t* bodyBytes) {
    cBQURL path(url);
    std::string directory(client->mBodyFileDirectory.View());
    if (directory.empty()) {
        cKRString temp;
        if (KRGetTempDirectory(temp)) directory = std::string(temp.View());
    }
    std::string extension = URLPathExtension(path.GetPath().View()) + std::string(client->mBodyFileSuffix.View());
    BodySink sink(response, directory, extension);
    int32_t lastPercent = 0;
    // Taken out first, because the sink appends to this same string.
    std::string buffer = std::move(response->Body());
    response->Body().clear();
    bool ok = false;
    if (!chunked) {
        // Bytes beyond the announced length are dropped.
        if (int64_t(buffer.size()) > length) buffer.resize(size_t(length));
        // Bytes that came along with the head can already pass the limit when the body has no
        // announced length.
        if (int64_t(buffer.size()) > limit) {
            TraceBodyTooLarge("body length", std::to_string(buffer.size()), limit);
            bodyTooLarge = true;
        }
        ok = !bodyTooLarge && sink.Append(buffer.data(), buffer.size());
        while (ok && sink.Bytes() < length) {
            if (!WaitReadable(true)) {
                ok = false;
                break;
            }
            // Asks for no more than is missing, so nothing behind the announced length is read as
            // body.
            int64_t got = ReceiveSome(size_t(std::min<int64_t>(int64_t(kBodyReadBytes), length - sink.Bytes())));
            // For a body that ends with the connection, a failed receive is the normal end; with
            // an announced length the body is incomplete.
            if (got < 0) {
                ok = untilClose;
                break;
            }
            // Tested before Append, so nothing beyond the limit is stored.
            if (sink.Bytes() + got > limit) {
                TraceBodyTooLarge("body length", std::to_string(sink.Bytes() + got), limit);
                bodyTooLarge = true;
                ok = false;
                break;
            }
            ok = sink.Append(readBuffer.data(), size_t(got));
            ReportProgress(sink.Bytes(), length, &lastPercent);
        }
        if (untilClose && sink.Bytes() >= length) {
            TraceFault("body length", std::to_string(sink.Bytes()), "at most 2147483645 bytes");
            protocolFault = true;
            ok = false;
        }
    } else {
        // The decoder judges the bytes; this loop only feeds it from the socket.
        cBQHTTPChunkDecoder decoder(std::min(limit, kMaxBodyBytes));
        const auto append = [&sink](const char* data, size_t size) { return sink.Append(data, size); };
        // The bytes received with the head go first; a short body may be complete without another
        // read.
        decoder.Feed(buffer, append);
        while (decoder.Status() == cBQHTTPChunkDecoder::eStatus::kNeedMore) {
            if (!connection->IsAlive() || !WaitReadable(true)) break;
            const int64_t got = ReceiveSome(decoder.Wanted(kBodyReadBytes));
            if (got < 0) break;
            decoder.Feed(std::string_view(readBuffer.data(), size_t(got)), append);
        }
        ok = decoder.Status() == cBQHTTPChunkDecoder::eStatus::kDone;
        // A connection that ended or a body that could not be stored is not the server's fault.
        const bool serverFault =
            decoder.Status() == cBQHTTPChunkDecoder::eStatus::kFault && !decoder.SinkRefused();
        const cBQHTTPChunkDecoder::sFault& fault = decoder.Fault();
        // Passing the request's own, smaller limit is reported as a body too large; passing the
        // client's general bound counts as a protocol fault.
        if (serverFault && decoder.OverLimit() && limit < kMaxBodyBytes) {
            TraceBodyTooLarge("chunked body length", fault.value, limit);
            bodyTooLarge = true;
        } else if (serverFault) {
            TraceFault(fault.field.c_str(), fault.value, fault.limit.c_str());
            protocolFault = true;
        }
    }
    if (!ok) {
        sink.Fail();
        client->mLastBodyBytesReceived = 0;
        return false;
    }
    *bodyBytes = sink.Bytes();
    // The limits above keep the size within 32 bits.
    client->mLastBodyBytesReceived = int32_t(sink.Bytes());
    return true;
}

int32_t cBQHTTPClient::Worker::HandleStatus(int32_t code) {
    cBQHTTPMessage* request = record.request;
    const uint32_t method = request->GetMethodId();
    const bool success = code >= 200 && code <= 299;
    if (success) {
        record.status = kHTTPStatusSuccess;
        return 0;
    }
    const bool redirectable = method == kHTTPMethodGet || method == kHTTPMethodHead || method == kHTTPMethodPost;
    // 304 and higher codes are not followed and fall through to the endings below. A redirected
    // request keeps its method and body.
    if (redirectable && code >= 300 && code <= 303) {
        std::string location;
        if (request->GetRedirects() < kMaxRedirects &&
            record.response->GetHeader(kHTTPHeaderLocation, &location, 0) && !location.empty()) {
            cKRString target(location.c_str());
            cBQURL resolved;
            // A relative target is completed from the URL of the current request; if that fails,
            // the plain target goes on to the validity test.
            if (cBQURL::IsRelativeURL(target)) {
                if (resolved.Resolve(target, request->GetURL()) && resolved.Compose()) target = resolved.GetText();
            }
            cBQURL next(target);
            next.Parse(target);
            if (next.IsValid()) {
                const int32_t nextSecure = next.GetKind() == cBQURL::kKindHttps ? kSecureTLS : kSecurePlain;
                cBQURL current(request->GetURL());
                current.Parse(request->GetURL());
                const bool sameHost =
                    platform::EqualsNoCase(next.GetHost().View(), current.GetHost().View()) &&
                    EffectivePort(next.GetPort(), nextSecure) == EffectivePort(current.GetPort(), secure);
                if (!sameHost) {
                    // Credentials meant for one server never travel to another.
                    target = WithoutCredentials(next);
                    DropOriginHeaders(request);
                }
                // Only the first redirect stores it, so the URL first asked for survives a chain
                // of them.
                if (request->GetRedirects() == 0) request->SetInitialURL(request->GetURL());
                request->SetRedirects(request->GetRedirects() + 1);
                request->SetURL(target);
                // An empty head makes Process compose a new one for the new URL.
                request->SetHead({});
                record.response->Release();
                record.response = nullptr;
                // Redirects count as attempts too, and so use up part of what Retry allows.
                record.attempts += 1;
                record.percent = 0;
                record.status = kHTTPStatusPending;
                cKRAutoLock lock(client->mLock);
                // At the front, so the redirect runs before requests queued later. The entry takes
                // the record's reference to the request with it.
                client->mQueue.push_front(record);
                return 1;
            }
            TraceFault("redirect", location, "not a URL");
        }
        record.status = kHTTPStatusServerError;
        return 0;
    }
    // Which methods count here depends on the numeric order of the method ids.
    if (code == 401 && method >= kHTTPMethodGet && method <= kHTTPMethodPut) {
        record.status = kHTTPStatusUnauthorized;
        return 0;
    }
    record.status = kHTTPStatusServerError;
    return 0;
}

// Puts the record back for another attempt on a new connection. It declines after kMaxAttempts,
// after an answer older than HTTP/1.1, or while stopping.
bool cBQHTTPClient::Worker::Retry() {
    if (record.attempts < kMaxAttempts && keepAlive && !Stopping()) {
        if (record.response) {
            record.response->Release();
            record.response = nullptr;
        }
        record.attempts += 1;
        record.percent = 0;
        record.status = kHTTPStatusPending;
        {
            cKRAutoLock lock(client->mLock);
            client->mQueue.push_front(record);
        }
        host.clear();
        ForgetConnection();
        return true;
    }
    // A failure that has no reason yet gets one here, so that no record finishes as pending; a
    // status already set is kept.
    if (record.status == kHTTPStatusPending) record.status = kHTTPStatusTransferFailed;
    return false;
}

void cBQHTTPClient::Worker::Finish() {
    if (abort.load() || stop.load()) {
        abort = false;
        record.status = kHTTPStatusAborted;
    }
    // Relies on the failure codes forming one range. After any of them the state of the connection
    // is unknown, so it is not used again.
    if (record.status >= kHTTPStatusNoSocket && record.status <= kHTTPStatusAborted) {
        ForgetConnection();
    } else if (closeAfter) {
        ForgetConnection();
    }
    // A stopped worker sends no final message, so the references that Complete would release are
    // released here.
    if (stop.load()) {
        if (record.request) record.request->Release();
        if (record.response) record.response->Release();
        record.request = record.response = nullptr;
        return;
    }
    Complete();
}

void cBQHTTPClient::Worker::Complete() {
    cBQHTTPMessage* request = record.request;
    cBQHTTPMessage* response = record.response;
    if (request && response) {
        // The answer takes the request's final URL, its first URL and its redirect count, so a
        // listener can see where a chain led.
        response->SetMethod(request->GetMethod().CStr());
        response->SetURL(request->GetURL());
        response->SetInitialURL(request->GetInitialURL());
        response->SetRedirects(request->GetRedirects());
    }
    if (request && request->GetMethod() == "GET") record.bodyBytesReceived = client->mLastBodyBytesReceived;
    if (request && (request->GetMethod() == "POST" || request->GetMethod() == "PUT"))
        record.bodyBytesSent = client->mLastBodyBytesSent;
    record.percent = 100;
    // The listener runs on this thread and returns before the references below go; to keep the
    // request or the response it needs a reference of its own.
    client->Notify(kMessageRequestDone, nullptr, &record, record.status == kHTTPStatusSuccess);
    if (request) request->Release();
    if (response) response->Release();
    record.request = record.response = nullptr;
}

void cBQHTTPClient::Worker::ForgetConnection() {
    host.clear();
    CloseGracefully();
}

// Ends sending, drains what has already arrived and then closes. It does nothing without an open
// socket, so repeated calls do no harm.
void cBQHTTPClient::Worker::CloseGracefully() {
    if (!connection || !socket->IsOpen()) return;
    {
        cKRAutoLock lock(client->mLock);
        // Withdrawn before the close, because the system may give the same handle value to another
        // socket and Shutdown would then hit the wrong one.
        sharedHandle = platform::kNoSocket;
    }
    connection->Shutdown(platform::kShutdownSend);
    size_t drained = 0;
    // Closing a TCP socket with unread data makes many systems reset the connection, which can
    // cost the peer the end of our data. The loop never waits: it takes only what is there.
    while (drained < kMaxDrainBytes && socket->IsOpen() && connection->IsAlive() && socket->WaitReadable(0)) {
        int64_t got = ReceiveSome(kOpportunisticReadBytes);
        if (got <= 0) break;
        drained += size_t(got);
    }
    if (socket->IsOpen()) connection->Close();
    if (socket->IsOpen()) socket->CloseSocket();
}

void cBQHTTPClient::Worker::ReportProgress(int64_t done, int64_t total, int32_t* lastPercent) {
    if (total <= kProgressMinimumTotal) return;
    int32_t percent;
    int64_t expected = total;
    if (total == kReadUntilClose) {
        // The total is unknown here, so a fixed 50 is reported, with 0 as the expected size.
        percent = 50;
        expected = 0;
    } else {
        // 3000 of 12000 bytes give 25; the cap keeps the result at 100 or below.
        percent = int32_t(std::min<uint64_t>(uint64_t(done) * 100u / uint64_t(total), 100u));
    }
    // The unsigned comparison makes a fall count as a large step: from 100 to 20 wraps to a huge
    // number and is reported, while from 20 to 25 is not.
    if (uint32_t(percent - *lastPercent) < uint32_t(kProgressStep)) return;
    *lastPercent = percent;
    cBQHTTPProgressRecord progress;
    progress.done = done;
    progress.expected = expected;
    progress.percent = percent;
    record.percent = percent;
    client->Notify(kMessageProgress, &progress, &record, false);
}

// ---- the client ----

cBQHTTPClient::cBQHTTPClient() : mResolver(new cBQNameResolver) {
    mResolver->AddRef();
    mResolver->Init();
}

cBQHTTPClient::~cBQHTTPClient() {
    // Comes before the queue, the listener and the resolver are taken down, since a worker uses
    // all three.
    Shutdown();
    SetListener(nullptr);
    ClearQueueLocked();  // no worker is left to share the queue
    mResolver->Shutdown();
    mResolver->Release();
}

bool cBQHTTPClient::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cIKRUnknown>(this, out);
}

bool cBQHTTPClient::Init() {
    // Shutdown does nothing until this is set.
    mInitialised = true;
    return true;
}

bool cBQHTTPClient::Shutdown() {
    if (!mInitialised) return true;
    std::shared_ptr<Worker> stopped;
    {
        cKRAutoLock lock(mLock);
        // StopLocked drops the client's pointer, so this copy is needed to wake the worker and to
        // wait for its thread.
        stopped = mWorker;
        // The flags must be set before the wake-up, or the woken worker would take the broken
        // connection for a reason to retry.
        StopAndClearLocked();
        // Wakes a worker blocked on its connection; the worker closes it itself.
        if (stopped && stopped->sharedHandle != platform::kNoSocket)
            platform::ShutdownSocketHandle(stopped->sharedHandle, platform::kShutdownBoth);
    }
    // Waits without the lock, which the worker needs in order to finish, and gives up after
    // kShutdownWaitMicros.
    if (stopped) stopped->thread.WaitForExit(kShutdownWaitMicros);
    mInitialised = false;
    return true;
}

// The new listener gains its reference before the old one loses its own, so setting the same
// listener again is harmless. The old one is released outside the lock, since its release may run
// foreign code.
void cBQHTTPClient::SetListener(cIKRMessageTarget2* listener) {
    if (listener) listener->AddRef();
    cIKRMessageTarget2* old;
    {
        cKRAutoLock lock(mLock);
        old = mListener;
        mListener = listener;
    }
    if (old) old->Release();
}

int32_t cBQHTTPClient::Request(uint32_t methodId, const cKRString& url, const cKRString* body, bool bodyIsFile,
                               const cBQHTTPMessage::tHeader* headers, int32_t headerCount, int32_t userValue) {
    // A result of 0 means refused; these three methods are not accepted even if they have a name.
    if (methodId == kHTTPMethodPatch || methodId == kHTTPMethodLink || methodId == kHTTPMethodUnlink) return 0;
    const char* method = HTTPMethodName(methodId);
    if (!method) return 0;
    cBQHTTPMessage* message = new cBQHTTPMessage;
    message->AddRef();
    message->SetMethod(method);
    message->SetURL(url);
    if (methodId == kHTTPMethodPut) {
        if (!body) {
            message->Release();
            return 0;
        }
    }
    if (body && (methodId == kHTTPMethodPut || methodId == kHTTPMethodPost)) {
        // With bodyIsFile the text is the path of a file instead of the content.
        message->Body() = body->ToStdString();
        message->SetBodyInFile(bodyIsFile);
    }
    for (int32_t i = 0; headers && i < headerCount; ++i) message->AddHeader(headers[i].first, headers[i].second);
    int32_t id = Enqueue(message, userValue);
    // A refused message must not take a caller's body file with it.
    if (id == 0) message->SetBodyInFile(false);
    message->Release();
    return id;
}

// 0 sets no limit of its own, so BodyLimit uses the client's bound.
int32_t cBQHTTPClient::Get(const cKRString& url, int32_t userValue) { return Get(url, userValue, 0); }

int32_t cBQHTTPClient::Get(const cKRString& url, int32_t userValue, int64_t maxBodyBytes) {
    cBQHTTPMessage* message = new cBQHTTPMessage;
    message->AddRef();
    message->SetMethod(HTTPMethodName(kHTTPMethodGet));
    message->SetURL(url);
    message->SetMaxResponseBodyBytes(maxBodyBytes);
    const int32_t id = Enqueue(message, userValue);
    message->Release();
    return id;
}

// Takes its own reference to the message, so the caller keeps and releases the one it has. The
// result is the request's id, or 0 when the message is null or lacks a method or URL.
int32_t cBQHTTPClient::Enqueue(cBQHTTPMessage* message, int32_t userValue) {
    if (!message || message->GetMethod().View().empty() || message->GetURL().View().empty()) return 0;
    // A message given as head text alone is split into headers, and its head is emptied so that
    // Process composes it anew.
    if (!message->GetHead().empty() && message->GetHeaders().empty()) {
        message->ParseHeaders(message->GetHead());
        message->SetHead({});
    }
    const uint32_t method = message->GetMethodId();
    if (method != kHTTPMethodNone && method != kHTTPMethodOptions && !message->GetHeaders().empty() &&
        message->GetHeaders().front().second.empty())
        message->RemoveFirstHeader();
    // This reference belongs to the queue entry and moves with the record; Complete, Finish or
    // ClearQueueLocked gives it back.
    message->AddRef();
    cKRAutoLock lock(mLock);
    cBQHTTPRequestRecord record;
    record.id = ++mLastRequestId;
    record.request = message;
    record.userValue = userValue;
    mQueue.push_back(record);
    StartWorkerLocked();
    return record.id;
}

// The caller must hold mLock. A worker that is already running picks up the new entry by itself.
void cBQHTTPClient::StartWorkerLocked() {
    if (!mWorker) {
        mWorker = std::make_shared<Worker>();
        mWorker->client = this;
    }
    mWorker->stop = false;
    if (!mWorker->running.load()) {
        // Set before the thread starts, so that a further request cannot start a second one.
        mWorker->running = true;
        AddRef();
        // Keeps the worker alive for its thread when StopLocked drops the client's pointer.
        mWorker->self = mWorker;
        mWorker->thread.SetName("HTTPClient");
        if (!mWorker->thread.Start(&Worker::Main, mWorker.get())) {
            // If no thread could be started, each step above is undone, the client's reference
            // included, since Main will not run to release it.
            mWorker->self.reset();
            mWorker->running = false;
            mWorker.reset();
            Release();
        }
    }
}

void cBQHTTPClient::StopLocked() {
    if (!mWorker) return;
    mWorker->abort = true;
    mWorker->stop = true;
    // Only the client's hold ends here; the old thread finishes its record and ends on its own.
    mWorker.reset();
    // Requests still queued go to a fresh worker without waiting for the old one.
    if (!mQueue.empty()) StartWorkerLocked();
}

// Ends just the running request; those in the queue still run.
void cBQHTTPClient::Stop() {
    cKRAutoLock lock(mLock);
    StopLocked();
}

void cBQHTTPClient::StopAndClear() {
    cKRAutoLock lock(mLock);
    StopAndClearLocked();
}

void cBQHTTPClient::StopAndClearLocked() {
    // The queue goes first, so that stopping starts no worker for it.
    ClearQueueLocked();
    StopLocked();
}

// Releases waiting requests without telling the listener. The record being worked on has left the
// queue and is not touched.
void cBQHTTPClient::ClearQueueLocked() {
    for (cBQHTTPRequestRecord& record : mQueue)
        if (record.request) record.request->Release();
    mQueue.clear();
}

void cBQHTTPClient::Notify(uint32_t type, cIKRUnknown* object1, cBQHTTPRequestRecord* record, bool success) {
    cIKRMessageTarget2* listener;
    {
        cKRAutoLock lock(mLock);
        listener = mListener;
        // The reference is taken under the lock, so the listener cannot go away when SetListener
        // replaces it during the call.
        if (listener) listener->AddRef();
    }
    if (!listener) return;
    // The listener may give up its own reference to the client while it handles the message; this
    // one keeps the client valid until the end.
    AddRef();
    cKRMessage2* message = new cKRMessage2;
    message->AddRef();
    message->SetType(type);
    if (object1) message->SetObject1(object1);
    message->SetObject2(this);
    message->SetObject3(record);
    message->SetData2(uint32_t(success ? 1 : 0));
    message->SetData3(record->id);
    // Called without the lock, so the listener can queue or stop requests from inside it.
    listener->DoMessage(message);
    message->Release();
    listener->Release();
    Release();
}

// The two casts mirror QueryInterface, which stores a cIKRUnknown pointer. The record is the
// worker's own and is reused for its next request, so the pointer is meant for use while the
// message is being handled.
cBQHTTPRequestRecord* cBQHTTPClient::RecordOf(cIKRMessage2* message) {
    void* out = nullptr;
    if (!message || !message->QueryObject3(cBQHTTPRequestRecord::kIID, &out)) return nullptr;
    return static_cast<cBQHTTPRequestRecord*>(static_cast<cIKRUnknown*>(out));
}

// Answers null for any message other than a progress report.
cBQHTTPProgressRecord* cBQHTTPClient::ProgressOf(cIKRMessage2* message) {
    void* out = nullptr;
    if (!message || message->GetType() != kMessageProgress ||
        !message->QueryObject1(cBQHTTPProgressRecord::kIID, &out))
        return nullptr;
    return static_cast<cBQHTTPProgressRecord*>(static_cast<cIKRUnknown*>(out));
}

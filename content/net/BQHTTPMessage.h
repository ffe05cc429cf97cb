#pragma once
#include "framework/com/KRRefCounted.h"
#include "framework/text/KRString.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Header ids of the HTTP/1.1 header-name table (0 and anything above 54 name no header).
enum eBQHTTPHeader : uint32_t {
    kHTTPHeaderCacheControl = 1,
    kHTTPHeaderConnection = 2,
    kHTTPHeaderDate = 3,
    kHTTPHeaderPragma = 4,
    kHTTPHeaderTransferEncoding = 5,
    kHTTPHeaderUpgrade = 6,
    kHTTPHeaderVia = 7,
    kHTTPHeaderAccept = 8,
    kHTTPHeaderAuthorization = 12,
    kHTTPHeaderHost = 14,
    kHTTPHeaderProxyAuthorization = 21,
    kHTTPHeaderUserAgent = 24,
    kHTTPHeaderLocation = 26,
    kHTTPHeaderContentLength = 38,
    kHTTPHeaderContentType = 42,
    kHTTPHeaderKeepAlive = 51,
    kHTTPHeaderCookie = 54,
    kHTTPHeaderLast = 54,
};

// Method ids (0 = no method).
enum eBQHTTPMethod : uint32_t {
    kHTTPMethodNone = 0,
    kHTTPMethodOptions = 1,
    kHTTPMethodGet = 2,
    kHTTPMethodHead = 3,
    kHTTPMethodPost = 4,
    kHTTPMethodPut = 5,
    kHTTPMethodDelete = 6,
    kHTTPMethodTrace = 7,
    kHTTPMethodPatch = 8,
    kHTTPMethodLink = 9,
    kHTTPMethodUnlink = 10,
};

// The header name of an id, or null outside the table.
const char* HTTPHeaderName(uint32_t id);
// The method text of an id, or null outside the table.
const char* HTTPMethodName(uint32_t id);
// The id of the first method whose name equals the first n bytes of text (with case;
// n = -1: the whole text), or 0.
uint32_t HTTPMethodFromName(const char* text, int32_t n);
// Creates a new empty file named directory + number + extension, the number counting down
// from the current seconds since 1970 past names that exist. The directory is used as
// given. False (path cleared) after 8192 names were taken.
bool CreateUniqueFile(cKRString& path, const char* extension, const cKRString& directory);
// The clock CreateUniqueFile starts from (seconds since 1970); null puts the system's back.
using tUniqueFileClock = int64_t (*)();
void SetUniqueFileClock(tUniqueFileClock clock);
// The extension (with its dot) of the last segment of a URL path when it is a plain word of
// letters and digits; empty otherwise, so that a URL never steers where a body file goes.
std::string URLPathExtension(std::string_view path);

// One HTTP/1.1 message, serving both as a request and as its response: method, URL,
// protocol version, raw head, ordered header lines, body (in memory or in a file) and the
// redirect counter. Filled by one thread at a time; only the reference count is shared.
class cBQHTTPMessage : public cKRRefCountedMT {
public:
    using tHeader = std::pair<std::string, std::string>;

    cBQHTTPMessage() = default;
    cBQHTTPMessage(const cBQHTTPMessage&) = delete;
    cBQHTTPMessage& operator=(const cBQHTTPMessage&) = delete;

    uint32_t GetMethodId() const;
    const cKRString& GetMethod() const { return mMethod; }
    void SetMethod(const char* method) { mMethod = method; }
    const cKRString& GetURL() const { return mUrl; }
    void SetURL(const cKRString& url) { mUrl = url; }
    const cKRString& GetInitialURL() const { return mInitialUrl; }
    void SetInitialURL(const cKRString& url) { mInitialUrl = url; }
    int32_t GetRedirects() const { return mRedirects; }
    void SetRedirects(int32_t count) { mRedirects = count; }

    // Raw head: the composed request head, or the received response head.
    const std::string& GetHead() const { return mHead; }
    void SetHead(std::string head) { mHead = std::move(head); }

    const std::vector<tHeader>& GetHeaders() const { return mHeaders; }
    void ClearHeaders();
    void AddHeader(std::string_view name, std::string_view value);
    // The index-th (from 0) entry whose name equals name ignoring case; out (when given)
    // gets its value, or is cleared when there is none.
    bool FindHeader(std::string_view name, std::string* out, int32_t index) const;
    bool GetHeader(uint32_t id, std::string* out, int32_t index) const;
    bool RemoveHeader(uint32_t id, int32_t index);
    // Removes the first entry (a request or status line left in the list).
    void RemoveFirstHeader();
    // Appends the header lines of a head text; returns the entry count afterwards. A first
    // line without a colon (status or request line) becomes an entry with an empty value.
    int32_t ParseHeaders(std::string_view text);

    // Protocol version of a received head, read from the first entry once and kept.
    bool GetVersion(int32_t* major, int32_t* minor);
    // The status code of the first entry; 0 when there is none.
    int32_t GetStatusCode() const;
    // Builds the request head into head; false (head unchanged) for an unknown method.
    bool ComposeRequestHead();

    bool IsBodyInFile() const { return mBodyInFile; }
    void SetBodyInFile(bool inFile) { mBodyInFile = inFile; }
    // Body bytes, or the body file's path while the body is in a file.
    const std::string& GetBody() const { return mBody; }
    std::string& Body() { return mBody; }
    // For a request: the most body bytes its answer may bring, 0 for the client's own bound
    // (a caller that knows how much it can use asks no more, so that no larger body is
    // kept in memory or spilled to a file for it).
    int64_t GetMaxResponseBodyBytes() const { return mMaxResponseBodyBytes; }
    void SetMaxResponseBodyBytes(int64_t bytes) { mMaxResponseBodyBytes = bytes; }

    // Moves the body bytes into a new file in the temporary directory.
    bool SaveBodyToFile();
    bool DeleteBodyFile();

protected:
    virtual ~cBQHTTPMessage();

private:
    cKRString mMethod;
    cKRString mUrl;
    cKRString mInitialUrl;
    int32_t mVersionMajor = -1;
    int32_t mVersionMinor = -1;
    std::string mHead;
    std::vector<tHeader> mHeaders;
    bool mBodyInFile = false;
    std::string mBody;
    int32_t mRedirects = 0;
    int64_t mMaxResponseBodyBytes = 0;
};

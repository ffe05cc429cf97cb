/*
 * Holds one HTTP/1.1 message and turns it to and from wire text. For sending, the URL, method and
 * header list are joined into a raw head. For receiving, head text is split into an ordered header
 * list whose first entry is the status line, and version and status code are read from that entry,
 * so it must still be in front when they are asked for. The body is either bytes in memory or,
 * once spilled, the path of a file; one string serves both and a flag tells which. A message
 * deletes its body file when it is destroyed.
 */
#include "content/net/BQHTTPMessage.h"

#include "content/net/BQURL.h"
#include "framework/files/KRFileSystem.h"
#include "platform/AsciiCase.h"
#include "platform/FileIO.h"

#include <atomic>
#include <climits>
#include <ctime>
#include <string>

namespace {

// Indexed by header id, so the order must match eBQHTTPHeader: Host is entry 14, Content-Length
// entry 38.
const char* const kHeaderNames[] = {
    nullptr,  // 0 names no header
    "Cache-Control", "Connection", "Date", "Pragma", "Transfer-Encoding", "Upgrade", "Via",
    "Accept", "Accept-Charset", "Accept-Encoding", "Accept-Language", "Authorization", "From",
    "Host", "If-Modified-Since", "If-Match", "If-None-Match", "If-Range", "If-Unmodified-Since",
    "Max-Forwards", "Proxy-Authorization", "Range", "Referer", "User-Agent", "Age", "Location",
    "Proxy-Authenticate", "Public", "Retry-After", "Server", "Vary", "Warning",
    "WWW-Authenticate", "Allow", "Content-Base", "Content-Encoding", "Content-Language",
    "Content-Length", "Content-Location", "Content-MD5", "Content-Range", "Content-Type",
    "ETag", "Expires", "Last-Modified", "Alternates", "Content-Version", "Derived-From", "Link",
    "URI", "Keep-Alive", "Set-Cookie", "Set-Cookie2", "Cookie",
};
// Checks only the count (54 names plus the null entry make 55); two swapped names would still
// compile.
static_assert(sizeof(kHeaderNames) / sizeof(kHeaderNames[0]) == kHTTPHeaderLast + 1);

const char* const kMethodNames[] = {
    nullptr, "OPTIONS", "GET", "HEAD", "POST", "PUT", "DELETE", "TRACE", "PATCH", "LINK", "UNLINK",
};
constexpr uint32_t kMethodCount = sizeof(kMethodNames) / sizeof(kMethodNames[0]);

// A status line of this length or more carries no code.
constexpr size_t kStatusLineLimit = 384;
constexpr int32_t kUniqueFileAttempts = 8192;
// Longest file extension taken over from a URL path.
constexpr size_t kMaxBodyExtension = 16;

int64_t SystemSeconds() { return int64_t(std::time(nullptr)); }
// Atomic, so the clock can be swapped while another thread is creating a file.
std::atomic<tUniqueFileClock> gUniqueFileClock{SystemSeconds};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The decimal value of a sign and digits as the runtime's atoi reads them, saturated
// instead of overflowing.
int32_t DecimalValue(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // Pinning at 2147483648 keeps the next multiplication by ten well inside 64 bits, however
        // many digits follow. The pinned value still counts as too large below.
        if (value > INT32_MAX) value = int64_t(INT32_MAX) + 1;
    }
    // "-2147483648" reaches the pinned value and gives INT32_MIN without negating a number that 32
    // bits cannot hold.
    if (negative) return value > INT32_MAX ? INT32_MIN : int32_t(-value);
    return value > INT32_MAX ? INT32_MAX : int32_t(value);
}

// The body file's extension: the URL path's own, or ".tmp" when it has none.
std::string BodyFileExtension(std::string_view path) {
    std::string extension = URLPathExtension(path);
    return extension.empty() ? ".tmp" : extension;
}

// The Host header's value: the host with a port that is not the scheme's default.
std::string HostHeaderValue(cBQURL& url) {
    std::string host(url.GetHost().View());
    int32_t port = url.GetPort();
    int32_t standard = url.GetKind() == cBQURL::kKindHttps ? 443 : 80;
    // Port 8080 gives "host:8080". Port 443 is left out for https but kept for any other scheme,
    // where 80 is the default.
    if (port != 0 && port != standard) host += ":" + std::to_string(uint32_t(port));
    return host;
}

}  // namespace

// "/a/b.tar.gz" gives ".gz"; "/a.b/c" gives nothing, because only the part after the last slash is
// searched.
std::string URLPathExtension(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string_view extension = last.substr(dot);
    // The limits count the dot: a lone "." is refused, and at most 15 characters may follow it.
    if (extension.size() < 2 || extension.size() > kMaxBodyExtension) return {};
    for (char c : extension.substr(1))
        if (!IsDigit(c) && !platform::IsAsciiLetter(c)) return {};
    return std::string(extension);
}

const char* HTTPHeaderName(uint32_t id) {
    return id <= kHTTPHeaderLast ? kHeaderNames[id] : nullptr;
}

const char* HTTPMethodName(uint32_t id) {
    return id < kMethodCount ? kMethodNames[id] : nullptr;
}

// The comparison is exact, so "get" yields kHTTPMethodNone. The search starts at 1 because entry 0
// is null.
uint32_t HTTPMethodFromName(const char* text, int32_t n) {
    if (!text) return kHTTPMethodNone;
    std::string_view wanted = n < 0 ? std::string_view(text) : std::string_view(text, size_t(n));
    for (uint32_t id = 1; id < kMethodCount; ++id)
        if (wanted == kMethodNames[id]) return id;
    return kHTTPMethodNone;
}

void SetUniqueFileClock(tUniqueFileClock clock) { gUniqueFileClock = clock ? clock : SystemSeconds; }

bool CreateUniqueFile(cKRString& path, const char* extension, const cKRString& directory) {
    int64_t number = gUniqueFileClock.load()();
    // With the clock at 1000 and 1000 and 999 taken, the file gets number 998. An open that fails
    // for another reason also just moves on to the next number.
    for (int32_t attempt = 0; attempt < kUniqueFileAttempts; ++attempt, --number) {
        std::string candidate(directory.View());
        candidate += std::to_string(number);
        if (extension) candidate += extension;
        platform::FileHandle file;
        uint32_t error = 0;
        // Creating the file is itself the test for a free name, so two callers starting from the
        // same second cannot both get it.
        if (file.Open(candidate, platform::kAccessWrite, platform::kShareRead, platform::kCreateNew,
                      error)) {
            path = std::string_view(candidate);
            return true;
        }
    }
    path.Clear();
    return false;
}

// Runs when the last reference goes. Whoever wants to keep the body file must first clear the flag
// with SetBodyInFile(false), or copy the file.
cBQHTTPMessage::~cBQHTTPMessage() { DeleteBodyFile(); }

uint32_t cBQHTTPMessage::GetMethodId() const { return HTTPMethodFromName(mMethod.CStr(), -1); }

void cBQHTTPMessage::ClearHeaders() { mHeaders.clear(); }

void cBQHTTPMessage::AddHeader(std::string_view name, std::string_view value) {
    mHeaders.emplace_back(std::string(name), std::string(value));
}

bool cBQHTTPMessage::FindHeader(std::string_view name, std::string* out, int32_t index) const {
    int32_t seen = 0;
    for (const tHeader& header : mHeaders) {
        if (!platform::EqualsNoCase(header.first, name)) continue;
        // Only entries with a matching name are counted, so index 1 is the second Set-Cookie, not
        // the second header.
        if (seen++ == index) {
            if (out) *out = header.second;
            return true;
        }
    }
    if (out) out->clear();
    return false;
}

bool cBQHTTPMessage::GetHeader(uint32_t id, std::string* out, int32_t index) const {
    const char* name = HTTPHeaderName(id);
    if (!name) {
        if (out) out->clear();
        return false;
    }
    return FindHeader(name, out, index);
}

// Later matches move down by one after a removal, so removing every entry of a name means
// repeating index 0 until this returns false.
bool cBQHTTPMessage::RemoveHeader(uint32_t id, int32_t index) {
    const char* name = HTTPHeaderName(id);
    if (!name) return false;
    int32_t seen = 0;
    for (auto it = mHeaders.begin(); it != mHeaders.end(); ++it) {
        if (!platform::EqualsNoCase(it->first, name)) continue;
        if (seen++ == index) {
            mHeaders.erase(it);
            return true;
        }
    }
    return false;
}

// ComposeRequestHead would write a leftover first line out as a header with an empty value. Read
// the version and status code before calling this.
void cBQHTTPMessage::RemoveFirstHeader() {
    if (!mHeaders.empty()) mHeaders.erase(mHeaders.begin());
}

// Walks the text once, collecting characters into name or value. Entries are added to those
// already present, so call ClearHeaders first when reusing a message.
int32_t cBQHTTPMessage::ParseHeaders(std::string_view text) {
    std::string name, value;
    bool atLineStart = true;
    bool inName = true;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (atLineStart) {
            atLineStart = false;
            if (IsBlank(c)) {
                // A continuation line: what follows joins the current value directly.
                while (i < n && IsBlank(text[i])) ++i;
                inName = false;
                continue;
            }
        }
        if (c == ':' && value.empty()) {
            ++i;
            while (i < n && IsBlank(text[i])) ++i;
            inName = false;
            continue;
        }
        if (IsLineEnd(c)) {
            while (i < n && IsLineEnd(text[i])) ++i;
            atLineStart = true;
            // An entry is stored only once the next line is known not to start with a blank, since
            // such a line would continue the value. Runs of line ends were skipped as one, so
            // empty lines make no entries.
            if (i >= n || !IsBlank(text[i])) {
                if (!name.empty()) mHeaders.emplace_back(std::move(name), std::move(value));
                // Moved-from strings have unspecified content, so both are emptied before the next
                // line is collected.
                name.clear();
                value.clear();
                inName = true;
            }
            continue;
        }
        (inName ? name : value) += c;
        ++i;
    }
    // Text that stops without a line end is stored only if its value has begun; a bare name cut
    // off there is dropped.
    if (!name.empty() && !value.empty()) mHeaders.emplace_back(std::move(name), std::move(value));
    return int32_t(mHeaders.size());
}

bool cBQHTTPMessage::GetVersion(int32_t* major, int32_t* minor) {
    // -1 means not read yet. The first call fixes the answer, even 0.0 for an empty list, and
    // later header changes do not alter it.
    if (mVersionMajor < 0) {
        mVersionMajor = 0;
        mVersionMinor = 0;
        if (!mHeaders.empty()) {
            const std::string& line = mHeaders.front().first;
            if (line.size() >= 8 && line.compare(0, 4, "HTTP") == 0) {
                // In "HTTP/1.1" the digits sit at positions 5 and 7, which the length check of 8
                // makes readable.
                if (IsDigit(line[5])) mVersionMajor = line[5] - '0';
                if (IsDigit(line[7])) mVersionMinor = line[7] - '0';
            }
        }
    }
    if (major) *major = mVersionMajor;
    if (minor) *minor = mVersionMinor;
    return true;
}

int32_t cBQHTTPMessage::GetStatusCode() const {
    if (mHeaders.empty() || mHeaders.front().first.size() >= kStatusLineLimit) return 0;
    std::string_view line = mHeaders.front().first;
    // The second blank-separated word.
    size_t i = 0;
    while (i < line.size() && IsSpace(line[i])) ++i;
    while (i < line.size() && !IsSpace(line[i])) ++i;
    while (i < line.size() && IsSpace(line[i])) ++i;
    if (i >= line.size()) return 0;
    // The first character is taken unchecked so that a sign can pass; "HTTP/1.1 404 Not Found"
    // gives 404, and a word starting with a letter gives 0.
    size_t end = i + 1;
    while (end < line.size() && IsDigit(line[end])) ++end;
    return DecimalValue(line.substr(i, end - i));
}

bool cBQHTTPMessage::ComposeRequestHead() {
    cBQURL url(mUrl);
    url.Parse(mUrl);
    uint32_t method = GetMethodId();
    if (method == kHTTPMethodNone) return false;
    std::string head(mMethod.View());
    head += method == kHTTPMethodOptions ? " *" : " ";
    // The added Host stays in the header list, so composing again does not add a second one. After
    // a change to another host the old entry must be removed first.
    if (!FindHeader(HTTPHeaderName(kHTTPHeaderHost), nullptr, 0))
        AddHeader(HTTPHeaderName(kHTTPHeaderHost), HostHeaderValue(url));
    if (method != kHTTPMethodOptions) {
        head += url.GetPath().View();
        head += url.GetParams().View();
        head += url.GetQuery().View();
        head += url.GetFragment().View();
    }
    head += " HTTP/1.1\r\n";
    for (const tHeader& header : mHeaders) {
        head += header.first;
        head += ": ";
        head += header.second;
        head += "\r\n";
    }
    head += "\r\n";
    mHead = std::move(head);
    return true;
}

// On failure the body stays in memory unchanged. An empty body is refused, while one already in a
// file counts as success.
bool cBQHTTPMessage::SaveBodyToFile() {
    if (mBodyInFile) return true;
    if (mBody.empty()) return false;
    cKRString directory;
    if (!KRGetTempDirectory(directory)) return false;
    cBQURL url(mUrl);
    std::string extension = BodyFileExtension(url.GetPath().View());
    cKRString path;
    if (!CreateUniqueFile(path, extension.c_str(), directory)) return false;
    platform::FileHandle file;
    uint32_t error = 0;
    // CreateUniqueFile has already made the file to claim its name, so it is reopened here. The
    // steps run in order and stop at the first failure; a short write counts as one.
    bool written = file.Open(path.View(), platform::kAccessWrite, platform::kShareRead,
                             platform::kOpenAlways, error) &&
                   file.Seek(0, platform::SeekFrom::Begin) == 0 && file.SetEndOfFile() &&
                   file.Write(mBody.data(), mBody.size()) == int64_t(mBody.size());
    // Closed before the failure path deletes the file, as some platforms refuse to delete an open
    // one.
    file.Close();
    if (!written) {
        platform::DeleteFile(path.View());
        return false;
    }
    // The path replaces the bytes only after they are completely written, and the flag must change
    // with it because it decides how mBody is read.
    mBody = path.ToStdString();
    mBodyInFile = true;
    return true;
}

// Path and flag stay set afterwards, so GetBody still returns the path and the destructor tries
// the deletion again.
bool cBQHTTPMessage::DeleteBodyFile() {
    if (!mBodyInFile || mBody.empty()) return false;
    return platform::DeleteFile(mBody);
}

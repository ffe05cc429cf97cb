/*
 * Splits a URL text into its parts, joins the parts again, and resolves a relative reference
 * against a base. A parse first settles the scheme kind, which selects the splitting steps; these
 * cut their parts off the front of one shared remaining text, so their order matters. The finished
 * parts are then copied into the URL object. Getters parse the stored text on demand while the
 * object is not marked valid. Resolving fills the gaps of the relative reference from the base and
 * removes dot segments from a merged path.
 */
#include "content/net/BQURL.h"

#include "platform/AsciiCase.h"

#include <string>
#include <string_view>

namespace {

constexpr std::string_view kSchemeSeparator = "://";
// Fifteen digits stay below 10^15, so the 64-bit sum in SplitHostAndPort cannot overflow.
constexpr size_t kMaxPortDigits = 15;  // further digits are skipped, not counted

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// '/', '?' and '#' are not accepted, so DetectScheme does not take the colon in "a/b:c" for the
// end of a scheme.
bool IsSchemeChar(char c) {
    return platform::IsAsciiLetter(c) || (c >= '0' && c <= '9') ||
           c == '+' || c == '.' || c == '-';
}

int32_t KindOfScheme(const std::string& lowered) {
    if (lowered == "http") return cBQURL::kKindHttp;
    if (lowered == "https") return cBQURL::kKindHttps;
    if (lowered == "file") return cBQURL::kKindFile;
    if (lowered == "ftp") return cBQURL::kKindFtp;
    if (lowered == "mailto") return cBQURL::kKindMailto;
    if (lowered == "news" || lowered == "nntp") return cBQURL::kKindNews;
    if (lowered == "irc") return cBQURL::kKindIrc;
    return cBQURL::kKindNone;
}

// The working state of one parse: the rest of the text still to be split, and the parts.
struct ParseState {
    std::string rest;
    int32_t kind = cBQURL::kKindNone;
    std::string scheme, user, password, host, path, params, query, fragment;
    int32_t port = 0;

    void DetectScheme() {
        if (StartsWith(rest, "URL:") || StartsWith(rest, "url:")) rest.erase(0, 4);
        if (StartsWith(rest, "mailto:")) {
            scheme = "mailto";
            kind = cBQURL::kKindMailto;
            rest.erase(0, 7);
            return;
        }
        size_t separator = rest.find(kSchemeSeparator);
        if (separator != std::string::npos) {
            scheme = platform::FoldedAscii(std::string_view(rest).substr(0, separator));
            rest.erase(0, separator + 1);  // the text then starts with "//"
            kind = KindOfScheme(scheme);
        }
        if (kind != cBQURL::kKindNone) return;
        kind = cBQURL::kKindRelative;
        size_t colon = rest.find(':');
        if (colon == std::string::npos || colon < 1) return;
        for (size_t i = 0; i < colon; ++i)
            if (!IsSchemeChar(rest[i])) return;
        // A plain name before a colon, as in "about:blank": scheme "about", rest "blank". The case
        // of the name is kept here.
        kind = cBQURL::kKindOther;
        scheme = rest.substr(0, colon);
        rest.erase(0, colon + 1);
    }

    // Must run before SplitHostAndPort, which would take the colon between user and password for
    // the start of a port. In "//bob:pw@h/p" the '@' is at 8: "bob:pw" is taken out and "//h/p"
    // remains, with the slashes the next step looks for.
    void SplitUserInfo() {
        if (!StartsWith(rest, "//")) return;
        size_t at = rest.find('@');
        if (at == std::string::npos) return;
        std::string info = rest.substr(2, at - 2);
        rest.erase(2, at - 1);
        size_t colon = info.find(':');
        if (colon == std::string::npos) {
            user = info;
        } else {
            user = info.substr(0, colon);
            password = info.substr(colon + 1);
        }
    }

    void SplitHostAndPort() {
        if (!StartsWith(rest, "//")) return;
        rest.erase(0, 2);
        if (kind == cBQURL::kKindFile) return;
        size_t colon = rest.find(':');
        size_t slash = rest.find('/');
        // A colon after the first slash belongs to the path, as in "h/a:b". "h:8080/p" gives host
        // "h" and port 8080 and leaves "/p"; "h:/p" leaves the port 0.
        if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
            host = rest.substr(0, colon);
            size_t i = colon + 1;
            uint64_t value = 0;
            size_t digits = 0;
            for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i, ++digits)
                if (digits < kMaxPortDigits) value = value * 10 + uint64_t(rest[i] - '0');
            // Only the low 32 bits of an over-long number survive, as in a 32-bit field.
            if (digits > 0) port = int32_t(uint32_t(value));
            rest.erase(0, i);
            return;
        }
        if (slash != std::string::npos) {
            host = rest.substr(0, slash);
            rest.erase(0, slash);
            return;
        }
        // With no slash, another part may follow the host directly: "h?q=1" gives host "h" and
        // leaves "?q=1" for SplitPathParts. For the other kinds the whole text is the host.
        if (kind == cBQURL::kKindHttp || kind == cBQURL::kKindHttps) {
            size_t end = rest.find(';');
            if (end == std::string::npos) end = rest.find('?');
            if (end == std::string::npos) end = rest.find('#');
            if (end != std::string::npos) {
                host = rest.substr(0, end);
                rest.erase(0, end);
                return;
            }
        }
        host = rest;
        rest.clear();
    }

    // Parts keep their leading ';', '?' or '#', so Compose can simply append them. "/p;a?q#f"
    // gives path "/p", params ";a", query "?q" and fragment "#f". A missing delimiter is npos, the
    // largest size_t, so it compares as lying behind a found one.
    void SplitPathParts() {
        constexpr size_t npos = std::string::npos;
        size_t semi = rest.find(';'), question = rest.find('?'), hash = rest.find('#');
        if (semi != npos && semi < question && semi < hash) {
            size_t end = question != npos ? question : (hash != npos ? hash : rest.size());
            params = rest.substr(semi, end - semi);
            if (path.empty()) path = rest.substr(0, semi);
            rest.erase(0, end);
            // The erase moved the text, so the old positions no longer hold.
            question = rest.find('?');
            hash = rest.find('#');
        }
        if (question != npos && question < hash) {
            size_t end = hash != npos ? hash : rest.size();
            query = rest.substr(question, end - question);
            if (path.empty()) path = rest.substr(0, question);
            rest.erase(0, end);
            hash = rest.find('#');
        }
        if (hash != npos) {
            fragment = rest.substr(hash);
            if (path.empty()) path = rest.substr(0, hash);
            rest.clear();
        }
        if (path.empty()) path = rest;
        // A relative reference keeps its empty path, because Resolve then takes the path of the
        // base.
        if (path.empty() && kind != cBQURL::kKindRelative) path = "/";
        rest.clear();
    }

    void SplitFilePath() {
        // Drops the slash before a drive letter: "/C:/dir" becomes "C:/dir", while "/usr/x" stays.
        if (rest.size() >= 3 && rest[0] == '/' &&
            platform::IsAsciiLetter(rest[1]) && rest[2] == ':')
            rest.erase(0, 1);
        path = rest;
    }

    // Only ';' is split off, so '?' and '#' stay in an FTP path. "/d/f;type=i" gives "/d/f" and
    // ";type=i".
    void SplitFtpPath() {
        size_t semi = rest.find(';');
        if (rest.empty()) {
            path = "/";
        } else if (semi != std::string::npos) {
            path = rest.substr(0, semi);
            params = rest.substr(semi);
        } else {
            path = rest;
        }
    }

    bool Run() {
        DetectScheme();
        switch (kind) {
        case cBQURL::kKindOther:
            path = rest;
            return true;
        case cBQURL::kKindHttp:
        case cBQURL::kKindHttps:
        case cBQURL::kKindIrc:
            SplitUserInfo();
            SplitHostAndPort();
            SplitPathParts();
            return true;
        case cBQURL::kKindRelative:
            SplitHostAndPort();
            SplitPathParts();
            return true;
        case cBQURL::kKindFile:
            SplitHostAndPort();
            SplitFilePath();
            return true;
        case cBQURL::kKindFtp:
            SplitUserInfo();
            SplitHostAndPort();
            SplitFtpPath();
            return true;
        case cBQURL::kKindMailto:
        case cBQURL::kKindNews:
            path = rest;
            return !path.empty();
        default:
            return false;
        }
    }
};

}  // namespace

// Leaves mText and mValid alone; Parse sets mValid itself afterwards.
void cBQURL::Clear() {
    mScheme.Clear();
    mUser.Clear();
    mPassword.Clear();
    mHost.Clear();
    mPath.Clear();
    mParams.Clear();
    mQuery.Clear();
    mFragment.Clear();
    mPort = 0;
    mKind = kKindNone;
}

bool cBQURL::Parse(const cKRString& text) {
    Clear();
    ParseState state;
    state.rest = text.ToStdString();
    // The parts are stored even when this fails, but with mValid false the next getter parses
    // mText again.
    mValid = state.Run();
    mKind = state.kind;
    mScheme = std::string_view(state.scheme);
    mUser = std::string_view(state.user);
    mPassword = std::string_view(state.password);
    mHost = std::string_view(state.host);
    mPath = std::string_view(state.path);
    mParams = std::string_view(state.params);
    mQuery = std::string_view(state.query);
    mFragment = std::string_view(state.fragment);
    mPort = state.port;
    return mValid;
}

void cBQURL::ParseIfNeeded() {
    if (mValid) return;
    cKRString copy(mText);
    Parse(copy);
}

bool cBQURL::Compose() {
    ParseIfNeeded();
    cKRString text(mScheme);
    text += ":";
    if (mKind != kKindMailto) text += "//";
    if (!mUser.IsEmpty() || !mPassword.IsEmpty()) {
        text += mUser;
        if (!mPassword.IsEmpty()) {
            text += ":";
            text += mPassword;
        }
        text += "@";
    }
    text += mHost;
    // Printed as unsigned, to match how the parser stores a port: 4294967295 is held as -1 and
    // still comes out as ":4294967295".
    if (mPort != 0) text += std::string_view(":" + std::to_string(uint32_t(mPort)));
    text += mPath;
    text += mParams;
    text += mQuery;
    text += mFragment;
    mText = std::move(text);
    return true;
}

int32_t cBQURL::GetKind() { ParseIfNeeded(); return mKind; }
const cKRString& cBQURL::GetScheme() { ParseIfNeeded(); return mScheme; }
const cKRString& cBQURL::GetUser() { ParseIfNeeded(); return mUser; }
const cKRString& cBQURL::GetPassword() { ParseIfNeeded(); return mPassword; }
const cKRString& cBQURL::GetHost() { ParseIfNeeded(); return mHost; }
const cKRString& cBQURL::GetPath() { ParseIfNeeded(); return mPath; }
const cKRString& cBQURL::GetParams() { ParseIfNeeded(); return mParams; }
const cKRString& cBQURL::GetQuery() { ParseIfNeeded(); return mQuery; }
const cKRString& cBQURL::GetFragment() { ParseIfNeeded(); return mFragment; }

bool cBQURL::IsRelative() { return GetKind() == kKindRelative; }

bool cBQURL::IsRelativeURL(const cKRString& text) {
    cBQURL url(text);
    return url.IsRelative();
}

bool cBQURL::Resolve(const cKRString& relative, const cKRString& base) {
    // Marks the old parts as stale. Branches that only store a text leave it so, and the next
    // getter parses that text; GetPort does not, hence the reset of mPort.
    mValid = false;
    mKind = kKindNone;
    mPort = 0;
    if (base.IsEmpty()) {
        mText = relative;
        cKRString copy(mText);
        return Parse(copy);
    }
    if (relative.IsEmpty()) {
        mText = base;
        return true;
    }
    cBQURL r, b;
    r.Parse(relative);
    b.Parse(base);
    if (!r.mScheme.IsEmpty()) {
        mText = relative;
        return true;
    }
    r.mScheme = b.mScheme;
    if (r.mHost.IsEmpty()) r.mHost = b.mHost;
    if (r.mUser.IsEmpty()) r.mUser = b.mUser;
    if (r.mPassword.IsEmpty()) r.mPassword = b.mPassword;
    if (r.mPort == 0) r.mPort = b.mPort;
    if (r.mPath.IsEmpty()) {
        r.mPath = b.mPath;
        if (r.mParams.IsEmpty()) {
            r.mParams = b.mParams;
            if (r.mQuery.IsEmpty()) {
                r.mQuery = b.mQuery;
                if (r.mFragment.IsEmpty()) r.mFragment = b.mFragment;
            }
        }
    } else if (r.mPath[0] != '/') {
        // Replaces what follows the last slash of the base path: "/a/b/c" with "../x" becomes
        // "/a/b/../x" and then "/a/x".
        std::string_view basePath = b.mPath.View();
        size_t slash = basePath.rfind('/');
        cKRString merged(slash == std::string_view::npos ? std::string_view() : basePath.substr(0, slash + 1));
        merged += r.mPath;
        RemoveDotSegments(merged);
        r.mPath = std::move(merged);
    }
    // r is valid here, so Compose does not parse r's empty text over the merged parts.
    r.Compose();
    *this = r;
    return true;
}

void RemoveDotSegments(cKRString& pathText) {
    std::string path = pathText.ToStdString();
    constexpr size_t npos = std::string::npos;
    // "./" not preceded by "."; the search resumes one past the removal point.
    for (size_t from = 0, at; (at = path.find("./", from)) != npos;) {
        // This is the second dot of "../"; those segments are handled below.
        if (at > 0 && path[at - 1] == '.') {
            from = at + 1;
            continue;
        }
        path.erase(at, 2);
        from = at + 1;
    }
    if (path == "." || (path.size() >= 2 && path.compare(path.size() - 2, 2, "/.") == 0))
        path.pop_back();
    // The start of the segment that ends just before position end ("/" at end).
    auto segmentStart = [&](size_t end) -> size_t {
        if (end == 0) return 0;
        size_t slash = path.rfind('/', end - 1);
        return slash == npos ? 0 : slash + 1;
    };
    if (path.size() >= 4) {
        // Searches from the start again, since a removal can bring a new "/../" together:
        // "/a/b/../../c" becomes "/a/../c", then "/c". Each pass shortens the path, so the loop
        // ends.
        for (size_t at; (at = path.find("/../")) != npos;) {
            if (at == 0) {
                path.erase(0, 3);
            } else {
                size_t start = segmentStart(at);
                path.erase(start, at + 4 - start);
            }
        }
    }
    // A final "/.." has no slash after it and needs its own step: "/a/b/.." becomes "/a/".
    if (path.size() >= 4 && path.compare(path.size() - 3, 3, "/..") == 0) {
        size_t start = segmentStart(path.size() - 3);
        path.erase(start);
    }
    pathText = std::string_view(path);
}

/*
 * Reads and checks the web host setting and builds the addresses of the web service from it.
 * KPConfiguredWebHost finds the ini beside the program and passes its text to KPParseWebHost,
 * which splits it into scheme, name and port. The address functions then put a fixed path behind
 * the host's Origin. They do not check the host again, so they count on a sKPWebHost that came
 * through the parser.
 */
#include "app/ui/KPWebService.h"

#include "app/start/KPStartFolders.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/files/KRAppDirectories.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr const char* kLogGroup = "KPUIMainMenu";
constexpr int32_t kTraceLevel = 5;
constexpr std::string_view kPlainScheme = "http://";
constexpr std::string_view kSecureScheme = "https://";

// Returns false so that a refusal can be written as one return statement; the reason may be null
// when the caller does not want it.
bool Fail(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
    return false;
}

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // Only the text's letter is lowered, so the prefix must be given in lower case.
               return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b);
           });
}

}  // namespace

// Port 0 stands for "none given" and is left out: "host" stays "host", while port 8080 gives
// "host:8080".
std::string sKPWebHost::Authority() const { return port == 0 ? name : name + ":" + std::to_string(port); }

std::string sKPWebHost::Origin() const {
    return std::string(secure ? kSecureScheme : kPlainScheme) + Authority();
}

bool KPParseWebHost(std::string_view text, sKPWebHost& out, std::string* reason) {
    // Kept because text is cut down step by step, while the reason should quote the setting as it
    // was written.
    const std::string original(text);
    sKPWebHost host;
    if (StartsWithNoCase(text, kSecureScheme)) {
        host.secure = true;
        text.remove_prefix(kSecureScheme.size());
    } else if (StartsWithNoCase(text, kPlainScheme)) {
        text.remove_prefix(kPlainScheme.size());
    }
    // Drops a single slash only. "host/" is accepted, but "host//" keeps one slash and fails the
    // character test, as does "host/path".
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    const size_t colon = text.find(':');
    std::string_view name = text.substr(0, colon);
    if (name.empty()) return Fail(reason, "web host '" + original + "' names no host");
    if (!std::all_of(name.begin(), name.end(), IsNameCharacter))
        return Fail(reason, "web host '" + original + "' is not host[:port] (only letters, digits, '-', '.', '_')");
    if (colon != std::string_view::npos) {
        std::string_view portText = text.substr(colon + 1);
        // Parsed into 32 bits so that 65536 is caught by the range test instead of wrapping to 0.
        // The end pointer must reach the end of the text, which refuses "80x" and "80:1"; an empty
        // port, as in "host:", is refused too.
        uint32_t port = 0;
        auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() || port == 0 ||
            port > 65535)
            return Fail(reason, "web host '" + original + "' has a port that is not 1..65535");
        host.port = uint16_t(port);
    }
    host.name = std::string(name);
    // Written only after every test has passed, so a refused text leaves the caller's host
    // untouched.
    out = std::move(host);
    return true;
}

bool KPConfiguredWebHost(sKPWebHost& out) {
    cIKRDirectories* directories = KRGetDirectories();
    if (!directories) return false;
    sKPAppIni ini;
    const std::string iniPath = KPFolderForm(directories->GetModuleDirectory()) + kKPIniFileName;
    // An unreadable ini, a missing entry and an empty one all count as "no host set" and are
    // logged as information; a host that is present but malformed is logged as an error below.
    if (!KPReadAppIni(cKRString(std::string_view(iniPath)), ini) || !ini.webHost || ini.webHost->empty()) {
        cBQDebugMessage(kTraceLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogInfo, "no web host in '%s' ([WebService] Host): no web check\n", iniPath.c_str());
        return false;
    }
    std::string reason;
    if (!KPParseWebHost(*ini.webHost, out, &reason)) {
        cBQDebugMessage(kTraceLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogError, "%s in '%s': no web check\n", reason.c_str(), iniPath.c_str());
        return false;
    }
    return true;
}

std::string KPChecksumListAddress(const sKPWebHost& host) { return host.Origin() + std::string(kKPChecksumListPath); }

std::string KPDetailPageAddress(const sKPWebHost& host, std::string_view checksum, uint32_t language) {
    // Hexadecimal digits need no escaping in a query, so the checksum can be appended as it is.
    if (checksum.size() != kKPChecksumTextLength || !std::all_of(checksum.begin(), checksum.end(), IsHexDigit))
        return {};
    return host.Origin() + std::string(kKPDetailPagePath) + "?crc=" + std::string(checksum) +
           "&locale=" + std::to_string(language);
}

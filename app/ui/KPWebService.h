#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The content web service: its host is the program's own setting, "NQ2Keepall.ini"
// [WebService] Host=host[:port], with no default (no host: no web check at all). Plain
// HTTP; a host written with "https://" is kept so that the HTTP client can answer that it
// has no secure transport.
struct sKPWebHost {
    bool secure = false;
    std::string name;   // a host name or a dotted address
    uint16_t port = 0;  // 0: the scheme's own

    // "http://name[:port]" (or https).
    std::string Origin() const;
    // "name[:port]", as the connection check takes it (port 80 when none is given).
    std::string Authority() const;
};

inline constexpr std::string_view kKPChecksumListPath = "/zums2_swapmoot/velmoid_crcs.txt";
inline constexpr std::string_view kKPDetailPagePath = "/swapmoot/crc_detail.php";
inline constexpr size_t kKPChecksumTextLength = 32;

// Reads a Host value: "name[:port]", optionally after "http://" or "https://" and before
// one "/". Anything else is refused with the reason: a user part, a path, a query,
// characters outside letters, digits, '-', '.' and '_', a port outside 1..65535.
bool KPParseWebHost(std::string_view text, sKPWebHost& out, std::string* reason = nullptr);

// The host this run checks against: the ini beside the program, read again. False (reason
// logged) when there is none or it is refused.
bool KPConfiguredWebHost(sKPWebHost& out);

// The address of the checksum list on the host.
std::string KPChecksumListAddress(const sKPWebHost& host);
// The detail page of an item: "<origin>/swapmoot/crc_detail.php?crc=<checksum>&locale=<n>".
// Empty when the checksum is not 32 hexadecimal digits (a damaged item has none), so that
// nothing of an item's text ever reaches the address unchecked.
std::string KPDetailPageAddress(const sKPWebHost& host, std::string_view checksum, uint32_t language);

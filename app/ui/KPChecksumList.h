#pragma once
#include "app/items/KPItemRecord.h"
#include "app/ui/KPChecksumSet.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class cIKPItemLabels;

// The web service's checksum list: a text whose first line is exactly "VelmorCRCList",
// then one checksum per line: 32 hexadecimal digits, taken as the 128-bit value they write,
// so either case of the digits names the same checksum. Any other line (empty, blanks
// around the digits, other lengths) names no checksum and is skipped, counted and logged
// once. Lines end in CR, LF or CR LF; a UTF-16 text with its byte-order mark is read as
// such, anything else as 8-bit. The list only labels items, so it is bounded: a larger
// body is refused.
inline constexpr std::string_view kKPChecksumListFirstLine = "VelmorCRCList";
inline constexpr uint64_t kKPChecksumListMaxBytes = 64ull * 1024 * 1024;

// Results of a web check, as its dialog shows them; other nonzero values are the HTTP
// client's error numbers.
enum : uint32_t {
    kKPWebCheckSuccess = 0,
    kKPWebCheckNoBody = 999,
    kKPWebCheckNotAList = 9999,
};

// Reads a list body into the set: kKPWebCheckSuccess, kKPWebCheckNoBody for an empty body,
// kKPWebCheckNotAList for a body over the bound or whose first line is not the list's.
// refusedLines (when given) gets the number of lines that were not checksums.
uint32_t KPReadChecksumList(std::string_view body, cKPChecksumSet& set, uint64_t* refusedLines = nullptr);
// The same for a body in a file (drive form); a file that cannot be read answers
// kKPWebCheckNoBody, with the reason logged.
uint32_t KPReadChecksumListFile(const std::string& path, cKPChecksumSet& set);

// Web status labels (table, index).
inline constexpr uint32_t kKPWebStatusTable = 18;
inline constexpr uint32_t kKPWebStatusListed = 30;
inline constexpr uint32_t kKPWebStatusNotListed = 31;

// Marks every item listed (its web status the "listed" label, its flag set) when its
// checksum is in the set, else not listed. An item without a checksum (a damaged file)
// is never listed. Answers the indices of
// the listed items, in order.
// Null entries are skipped.
std::vector<size_t> KPMarkListedItems(const std::vector<sKPItemRecord*>& items, const cKPChecksumSet& set,
                                      cIKPItemLabels& labels);

// Reads arbitrary bytes as the web service's checksum list: the result is one of the three
// list results; in an accepted 8-bit list every line that is a checksum is found in the set
// afterwards, and the lines that are not are counted as refused.
#include "FuzzOptions.h"
#include "app/ui/KPChecksumList.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// Lists are bounded far above what a fuzzer feeds; a few hundred kilobytes cover the shapes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 262144); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    cKPChecksumSet set;
    uint64_t refused = 0;
    const uint32_t result = KPReadChecksumList(body, set, &refused);
    if (result != kKPWebCheckSuccess && result != kKPWebCheckNoBody && result != kKPWebCheckNotAList) std::abort();
    if (result != kKPWebCheckSuccess || (size >= 2 && (data[0] == 0xFF || data[0] == 0xFE))) return 0;
    // Every checksum between line ends after the first line is in the set.
    uint64_t others = 0;
    size_t start = body.find_first_of("\r\n");
    if (start == std::string_view::npos) return 0;
    start += (body.compare(start, 2, "\r\n") == 0) ? 2 : 1;
    while (start < body.size()) {
        size_t end = body.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = body.size();
        const std::string_view line = body.substr(start, end - start);
        const bool isChecksum = sKPChecksum::Parse(line).has_value();
        if (!isChecksum) ++others;
        if (set.Contains(line) != isChecksum) std::abort();
        start = end + ((body.compare(end, 2, "\r\n") == 0) ? 2 : 1);
    }
    if (others != refused) std::abort();
    return 0;
}

// Reads arbitrary bytes as the saved adapter list of the user's property file, with the
// first byte as the saved adapter number, against two adapters; and the rest as an
// adapter's ids text and driver version. The answer must name an adapter or none.
#include "console/NQConfigDeviceRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int32_t n = int8_t(data[0]);
    const std::string_view list(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::vector<sNQAdapterFacts> adapters = {{"0;Soft;4b52;0009;1;4.0.0.1", "Soft"},
                                                   {"1;Other;10de;0001;5;6.1.2.5", "Other"}};
    const int32_t found = NQFindLastUsedAdapter(n, list, adapters);
    if (found < -1 || found >= int32_t(adapters.size())) std::abort();
    uint32_t vendor = 0, device = 0;
    NQParseAdapterIds(list, vendor, device);
    int32_t parts[4];
    NQReadDriverVersion(std::string(list).c_str(), parts);
    return 0;
}

// Reads arbitrary bytes as the lines of a key-accelerator text.
#include "resdb/persist/BQKeyAcceleratorText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<sBQKeyAcceleratorBinding> bindings;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        bindings.clear();
        BQParseKeyAcceleratorLine(line, bindings);
        // A line defines no key, one key, or one key with every modifier combination.
        if (bindings.size() != 0 && bindings.size() != 1 && bindings.size() != 8) abort();
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return 0;
}

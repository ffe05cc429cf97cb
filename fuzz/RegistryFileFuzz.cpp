// Feeds arbitrary bytes to the registry file reader. A file that reads must write back
// to text that reads as the same hive: same keys (without case), same values in the same
// order with the same names, types and data.
#include "platform/RegistryFile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool SameHive(const platform::RegistryHive& a, const platform::RegistryHive& b) {
    if (a.IsWin64() != b.IsWin64() || a.Keys().size() != b.Keys().size()) return false;
    for (const auto& [folded, key] : a.Keys()) {
        const platform::RegistryKeyRecord* other = b.FindKey(key.path);
        if (!other || other->values.size() != key.values.size()) return false;
        for (size_t i = 0; i < key.values.size(); ++i) {
            const auto& x = key.values[i];
            const auto& y = other->values[i];
            if (x.name != y.name || x.type != y.type || x.data != y.data) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::RegistryHive hive;
    std::string error;
    std::vector<std::string> skipped;
    if (!platform::ParseRegistryText(text, hive, error, &skipped)) {
        if (error.empty()) std::abort();
        return 0;
    }
    std::string written = platform::FormatRegistryText(hive, "\\\\Machine");
    platform::RegistryHive again;
    std::vector<std::string> skippedAgain;
    if (!platform::ParseRegistryText(written, again, error, &skippedAgain) || !skippedAgain.empty()) std::abort();
    if (!SameHive(hive, again)) std::abort();
    return 0;
}

// Reads arbitrary bytes as a shell shortcut file. Parsing must fail cleanly or give a
// target no longer than what the bytes can spell (UTF-16 units widen to at most three
// UTF-8 bytes), joined to the base folder when relative.
#include "FuzzOptions.h"
#include "framework/files/KRFileSystem.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {
constexpr const char* kBase = "C:\\Users\\someone\\Desktop\\";
}  // namespace

// Shortcuts are small: a header, an item list and a few strings.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 8192); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string target;
    if (KRParseShortcut(data, size, kBase, target)) {
        if (target.empty() || target.size() > size * 3 + std::string(kBase).size()) std::abort();
    }
    return 0;
}

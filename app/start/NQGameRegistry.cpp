/*
 * Reads single string and number values from the game's own registry key. Both readers go through
 * OpenGameKey, which looks up the key's path in the installed game's entry, adds the caller's
 * suffix and opens the result read-only. A reader then makes one query, closes the handle and
 * writes the caller's variable only on success, so after false it still holds what it held before.
 */
#include "app/start/NQGameRegistry.h"

#include "console/NQGameInstall.h"
#include "platform/Registry.h"
#include "platform/RegistryFile.h"

#include <cstring>
#include <string>

namespace {

// Opens the game key (with its suffix) for reading.
bool OpenGameKey(const char* keySuffix, platform::RegistryHandle& handle) {
    char key[kNQSlotBytes] = {};
    uint32_t size = kNQGameKeyBytes;
    if (!NQReadGameAppPaths(kNQBaseGameExecutable, key, &size, nullptr, nullptr, nullptr, nullptr, nullptr))
        return false;
    std::string path(key);
    if (keySuffix) path += keySuffix;
    // The limit counts the terminating zero: with 259 bytes, a path of 258 characters still
    // passes.
    if (path.size() + 1 > kNQGameKeyBytes) return false;
    return platform::RegistryOpenKey(platform::kRegistryLocalMachine, path.c_str(), platform::kRegistryRead, handle) ==
           platform::kRegistrySuccess;
}

}  // namespace

bool NQReadGameRegistryString(const char* valueName, cKRString& out, const char* keySuffix) {
    platform::RegistryHandle handle = 0;
    if (!OpenGameKey(keySuffix, handle)) return false;
    char text[kNQSlotBytes] = {};
    // One byte is held back, so the zero-filled buffer ends in a zero even when the stored text
    // has none.
    uint32_t type = 0, size = sizeof text - 1;
    const bool read = platform::RegistryQueryValue(handle, valueName, &type, reinterpret_cast<uint8_t*>(text), &size) ==
                          platform::kRegistrySuccess &&
                      type == platform::kRegTypeString;
    // Closed before the result is looked at, so a failed query leaves no open handle.
    platform::RegistryCloseKey(handle);
    if (!read) return false;
    out = cKRString(std::string_view(text, strnlen(text, size)));
    return true;
}

bool NQReadGameRegistryDword(const char* valueName, uint32_t& out, const char* keySuffix) {
    platform::RegistryHandle handle = 0;
    if (!OpenGameKey(keySuffix, handle)) return false;
    uint8_t bytes[4] = {};
    uint32_t type = 0, size = sizeof bytes;
    const bool read = platform::RegistryQueryValue(handle, valueName, &type, bytes, &size) == platform::kRegistrySuccess &&
                      type == platform::kRegTypeDword && size == sizeof bytes;
    platform::RegistryCloseKey(handle);
    if (!read) return false;
    // Lowest byte first: 15 00 00 00 gives 21.
    out = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

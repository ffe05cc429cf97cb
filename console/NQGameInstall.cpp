/*
 * Finds out from the registry where the game and its packs are installed and which program is the
 * active one. NQReadGameAppPaths reads one program's App Paths entry; its "Game Registry" value
 * names the key from which NQReadInstalledPacks takes the list of packs, and the remaining
 * functions combine the two. Texts that cannot be read come back empty. Lists are arrays of
 * separately allocated slots that the caller releases with NQFreeSlots.
 */
#include "console/NQGameInstall.h"

#include "platform/Registry.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kAppPathsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
constexpr uint32_t kKeyPathBytes = 260;

// An opened key, closed when it goes out of scope.
class RegistryKey {
public:
    // To be called once for each object, as the handle is overwritten and only the last one is
    // closed.
    bool Open(const char* path) {
        return platform::RegistryOpenKey(platform::kRegistryLocalMachine, path, platform::kRegistryRead, mHandle) ==
               platform::kRegistrySuccess;
    }
    ~RegistryKey() {
        if (mHandle) platform::RegistryCloseKey(mHandle);
    }
    platform::RegistryHandle Handle() const { return mHandle; }

private:
    platform::RegistryHandle mHandle = 0;
};

// Reads a value as text into the buffer: false when it is missing or does not fit with its
// terminating zero. The size becomes the bytes read.
bool ReadText(const RegistryKey& key, const char* name, char* buffer, uint32_t* size) {
    uint32_t capacity = *size;
    // A separate copy, because the query replaces it with the length of the data while the
    // capacity is still needed below.
    uint32_t length = capacity;
    uint32_t result =
        platform::RegistryQueryValue(key.Handle(), name, nullptr, reinterpret_cast<uint8_t*>(buffer), &length);
    if (result != platform::kRegistrySuccess) {
        if (capacity) buffer[0] = 0;
        return false;
    }
    // Text comes terminated; data of other types may not, and then needs the room for it.
    if (length == 0 || buffer[length - 1] != 0) {
        // Four bytes without a zero are refused by a buffer of four and fit one of five, where the
        // zero goes to index 4. The reported size does not count a zero added here.
        if (length >= capacity) {
            buffer[0] = 0;
            return false;
        }
        buffer[length] = 0;
    }
    *size = length;
    return true;
}

bool ReadDword(const RegistryKey& key, const char* name, uint32_t* out) {
    uint8_t bytes[4] = {};
    uint32_t size = sizeof bytes;
    if (platform::RegistryQueryValue(key.Handle(), name, nullptr, bytes, &size) != platform::kRegistrySuccess)
        return false;
    *out = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool AppPathsKey(const char* executable, char (&key)[kKeyPathBytes]) {
    if (!executable) return false;
    size_t prefix = std::strlen(kAppPathsKey);
    size_t name = std::strlen(executable);
    // The prefix has 52 bytes, so a name of 207 and its terminating zero fill the 260 exactly.
    if (prefix + name + 1 > kKeyPathBytes) return false;  // names of more than 207 bytes
    std::memcpy(key, kAppPathsKey, prefix);
    std::memcpy(key + prefix, executable, name + 1);
    return true;
}

}  // namespace

bool NQReadGameAppPaths(const char* executable, char* gameRegistry, uint32_t* gameRegistrySize, char* path,
                        uint32_t* pathSize, char* defaultValue, uint32_t* defaultValueSize, uint32_t* installed) {
    // A null name stands for the key's default value.
    struct Output {
        const char* name;
        char* buffer;
        uint32_t* size;
    } outputs[] = {{"Game Registry", gameRegistry, gameRegistrySize},
                   {"Path", path, pathSize},
                   {nullptr, defaultValue, defaultValueSize}};
    // Done before anything can fail, so a caller may ignore the result and still find a valid
    // empty string.
    for (Output& o : outputs)
        if (o.buffer && o.size && *o.size) o.buffer[0] = 0;
    if (installed) *installed = 0;

    char keyPath[kKeyPathBytes];
    RegistryKey key;
    if (!AppPathsKey(executable, keyPath) || !key.Open(keyPath)) return false;
    // A value that cannot be read does not stop the others; the result is true only if every
    // requested one was read.
    bool all = true;
    for (Output& o : outputs)
        if (o.buffer && o.size) all &= ReadText(key, o.name, o.buffer, o.size);
    if (installed) all &= ReadDword(key, "Installed", installed);
    return all;
}

void NQFreeSlots(char** slots, uint32_t count) {
    if (!slots) return;
    // Null slots are allowed, so a partly filled array can be released here as well.
    for (uint32_t i = 0; i < count; ++i) std::free(slots[i]);
    std::free(slots);
}

bool NQReadInstalledPacks(const char* gameKey, char*** slots, uint32_t* count, uint32_t minimum) {
    *slots = nullptr;
    *count = 0;
    RegistryKey key;
    if (!gameKey || !key.Open(gameKey)) return false;
    char list[kNQPackListBytes];
    uint32_t size = sizeof list;
    if (!ReadText(key, "EPsInstalled", list, &size) || list[0] == 0) return false;

    uint32_t items = 1;
    for (const char* c = list; *c; ++c) items += (*c == ',');
    // minimum enlarges only the array, with null slots at its end; count still reports the names
    // in the list.
    uint32_t total = items > minimum ? items : minimum;
    char** out = static_cast<char**>(std::calloc(total, sizeof(char*)));
    if (!out) return false;
    const char* start = list;
    for (uint32_t i = 0; i < items; ++i) {
        const char* end = std::strchr(start, ',');
        size_t length = end ? size_t(end - start) : std::strlen(start);
        out[i] = static_cast<char*>(std::calloc(1, kNQSlotBytes));
        // A name may have 259 bytes at most, so that the last zero from calloc ends it.
        if (!out[i] || length >= kNQSlotBytes) {
            NQFreeSlots(out, total);
            return false;
        }
        std::memcpy(out[i], start, length);
        start = end ? end + 1 : start + length;
    }
    *slots = out;
    *count = items;
    return true;
}

bool NQReadInstalledPackPaths(const char* gameKey, char*** slots, uint32_t* count) {
    *count = 0;
    *slots = nullptr;
    char** names = nullptr;
    uint32_t items = 0;
    if (!NQReadInstalledPacks(gameKey, &names, &items, 0)) return false;
    char** out = static_cast<char**>(std::calloc(items, sizeof(char*)));
    if (!out) {
        NQFreeSlots(names, items);
        return false;
    }
    for (uint32_t i = 0; i < items; ++i) {
        // Skipped packs leave a null slot, so the indices still match those of the pack list. The
        // same holds for packs not marked as installed.
        if (names[i][0] == 0) continue;
        char* folder = static_cast<char*>(std::calloc(1, kNQSlotBytes));
        if (!folder) continue;
        uint32_t size = kNQSlotBytes;
        uint32_t installed = 0;
        NQReadGameAppPaths(names[i], nullptr, nullptr, folder, &size, nullptr, nullptr, &installed);
        if (installed != 0) {
            out[i] = folder;
        } else {
            std::free(folder);
        }
    }
    NQFreeSlots(names, items);
    *slots = out;
    *count = items;
    return true;
}

bool NQGetActiveGameExecutable(char* out) {
    char gameKey[kNQSlotBytes];
    uint32_t size = kNQSlotBytes - 1;
    // The base game's entry has to supply "Game Registry"; otherwise the first pack's entry is
    // tried, and without either there is no active game.
    if (!NQReadGameAppPaths(kNQBaseGameExecutable, gameKey, &size, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        char fallback[kNQSlotBytes];
        size = kNQSlotBytes - 1;
        if (!NQReadGameAppPaths(kNQFirstPackExecutable, fallback, &size, nullptr, nullptr, nullptr, nullptr,
                                nullptr))
            return false;
        std::strcpy(out, kNQFirstPackExecutable);
        return true;
    }
    char** names = nullptr;
    uint32_t count = 0;
    if (!NQReadInstalledPacks(gameKey, &names, &count, 0)) {
        std::strcpy(out, kNQBaseGameExecutable);
        return true;
    }
    // The last pack in the list is the active one. count is at least 1, as an empty list is
    // reported as a failure. out needs room for a whole slot.
    std::strcpy(out, names[count - 1]);  // a slot always ends in a zero within 260 bytes
    NQFreeSlots(names, count);
    return true;
}

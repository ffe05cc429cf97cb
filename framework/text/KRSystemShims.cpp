#include "framework/text/KRSystemShims.h"

#include "platform/Drives.h"
#include "platform/Environment.h"

#include <atomic>
#include <cstring>

void* KRMemSet(void* destination, int value, size_t count) { return std::memset(destination, value, count); }

// Both fills store 32 bytes (two vector stores) at a time in the middle: a plain loop with
// a run-time count is stored one unit at a time, several times slower on the pixel rows that
// use them, and one vector store per iteration leaves the loop's own overhead in the way.
void KRMemFill16(void* destination, uint16_t value, size_t count) {
    uint16_t* units = static_cast<uint16_t*>(destination);
    uint16_t block[16];
    for (uint16_t& unit : block) unit = value;
    size_t i = 0;
    for (; i + 16 <= count; i += 16) std::memcpy(units + i, block, sizeof block);
    for (; i < count; ++i) units[i] = value;
}

uint32_t KRMemFill32(void* destination, uint32_t value, size_t count) {
    uint32_t* words = static_cast<uint32_t*>(destination);
    uint32_t block[8];
    for (uint32_t& word : block) word = value;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) std::memcpy(words + i, block, sizeof block);
    for (; i < count; ++i) words[i] = value;
    return value;
}

int32_t KRAtomicAdd(int32_t* counter, int32_t delta) {
    // Two's complement wrap-around, as the locked add does.
    std::atomic_ref<int32_t> shared(*counter);
    return static_cast<int32_t>(static_cast<uint32_t>(shared.fetch_add(delta, std::memory_order_acq_rel)) +
                                static_cast<uint32_t>(delta));
}

uint32_t KRGetEnvironmentVariable(const char* name, char* buffer, uint32_t size) {
    std::optional<std::string> value = platform::GetEnvironmentValue(name);
    if (!value || value->empty()) return 0;
    if (value->size() >= 0xFFFFFFFFu) return 0;
    uint32_t length = static_cast<uint32_t>(value->size());
    if (!buffer || length >= size) return length + 1;
    std::memcpy(buffer, value->data(), length);
    buffer[length] = 0;
    return length;
}

bool KRSetEnvironmentVariable(const char* name, const char* value) {
    return platform::SetEnvironmentValue(name, value);
}

uint32_t KRGetModuleFileName(cKRString& path) {
    std::string host = platform::ExecutableHostPath();
    path = host.empty() ? std::string_view() : std::string_view(platform::ProgramPathFromHostPath(host));
    return path.Length();
}

uint32_t KRGetModuleFileNameBuffer(char* buffer, uint32_t size) {
    cKRString path;
    uint32_t length = KRGetModuleFileName(path);
    if (!buffer || length >= size) return 0;
    std::memcpy(buffer, path.CStr(), size_t(length) + 1);
    return length;
}

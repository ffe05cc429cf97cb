/*
 * Reads and edits the process environment through the C library, counting each successful edit,
 * and finds the running executable through /proc.
 */
#include "platform/Environment.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {

std::optional<std::string> GetEnvironmentValue(const char* name) {
    if (!name || !*name) return std::nullopt;
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

namespace {

std::atomic<uint64_t> gChangeCount{0};

}  // namespace

bool SetEnvironmentValue(const char* name, const char* value) {
    if (!name || !*name || std::strchr(name, '=')) return false;
    const bool changed = value ? setenv(name, value, 1) == 0 : unsetenv(name) == 0;
    if (changed) gChangeCount.fetch_add(1, std::memory_order_release);
    return changed;
}

uint64_t EnvironmentChangeCount() { return gChangeCount.load(std::memory_order_acquire); }

std::string ExecutableHostPath() {
    std::string path(256, '\0');
    for (;;) {
        ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return std::string();
        // readlink cuts a long target without an error, so a length equal to the buffer may mean a
        // cut path: 256 bytes read into 256 doubles the buffer to 512 and reads again, giving up
        // once 65536 bytes are not enough.
        if (static_cast<size_t>(length) < path.size()) {
            path.resize(static_cast<size_t>(length));
            return path;
        }
        if (path.size() >= 65536) return std::string();
        path.resize(path.size() * 2);
    }
}

}  // namespace platform

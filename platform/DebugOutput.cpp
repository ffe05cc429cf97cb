#include "platform/DebugOutput.h"

#include "platform/Drives.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace platform {

namespace {

// Writes every byte, retrying after interruptions and short writes.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// A drive-form path ("C:\..." or "C:/...") is a program path; anything else is taken as
// the host path the user typed into the environment.
std::string HostPathOf(const char* path) {
    const bool driveForm = std::strlen(path) >= 2 && path[1] == ':' &&
                           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (!driveForm) return path;
    std::string host;
    if (!HostPathFromProgramPath(path, host)) return std::string();
    return host;
}

}  // namespace

void WriteDebuggerText(std::string_view text) {
    if (!text.empty()) WriteAll(STDERR_FILENO, text.data(), text.size());
}

bool AppendTextToFile(const char* path, std::string_view prefix, std::string_view text) {
    if (!path || !*path) return false;
    const std::string host = HostPathOf(path);
    if (host.empty()) return false;
    int fd;
    do {
        fd = ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // One write keeps the prefix and its line together when several processes append.
    std::string all;
    all.reserve(prefix.size() + text.size());
    all.append(prefix).append(text);
    const bool ok = WriteAll(fd, all.data(), all.size());
    ::close(fd);
    return ok;
}

bool IsDebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

void BreakOrAbort() {
    if (IsDebuggerAttached()) {
        ::raise(SIGTRAP);
        return;
    }
    std::abort();
}

void BreakIfDebugged() {
    if (IsDebuggerAttached()) ::raise(SIGTRAP);
}

int ProcessId() { return static_cast<int>(::getpid()); }

}  // namespace platform

#include "platform/ProcessList.h"

#include "platform/AsciiCase.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace platform {

namespace {

// Command lines longer than this are cut; the program's name comes first.
constexpr size_t kCommandLineBytes = 8192;
// Environments are read up to this size.
constexpr size_t kEnvironmentBytes = 1 << 20;

std::string_view LastComponent(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The first argument of a process: its command line up to the first zero byte.
std::string FirstArgument(const std::string& pid) {
    const int fd = open(("/proc/" + pid + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string bytes(kCommandLineBytes, '\0');
    const ssize_t length = read(fd, bytes.data(), bytes.size());
    close(fd);
    if (length <= 0) return {};
    bytes.resize(size_t(length));
    return bytes.substr(0, bytes.find('\0'));
}

// The Wine prefix a process runs in: its WINEPREFIX, empty without one (the default
// prefix). Unknown (nullopt) when its environment cannot be read.
std::optional<std::string> WinePrefixOf(const std::string& pid) {
    const int fd = open(("/proc/" + pid + "/environ").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char chunk[4096];
    ssize_t got = 0;
    while (bytes.size() < kEnvironmentBytes && (got = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, size_t(got));
    close(fd);
    if (got < 0) return std::nullopt;
    static constexpr std::string_view kName = "WINEPREFIX=";
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = std::min(bytes.find('\0', at), bytes.size());
        const std::string_view entry(bytes.data() + at, end - at);
        if (entry.substr(0, kName.size()) == kName) return std::string(entry.substr(kName.size()));
        at = end + 1;
    }
    return std::string();
}

bool Runs(const std::string& program, std::string_view programName) {
    return EqualsNoCase(LastComponent(program), programName);
}

}  // namespace

bool AnyOtherProcessRuns(std::string_view programName) {
    DIR* listing = opendir("/proc");
    if (!listing) return false;
    const std::string self = std::to_string(getpid());
    const char* own = std::getenv("WINEPREFIX");
    const std::string ownPrefix = own ? own : "";
    bool found = false;
    while (dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name == self) continue;
        if (!Runs(FirstArgument(name), programName)) continue;
        // A program of another Wine prefix belongs to another installation.
        const std::optional<std::string> prefix = WinePrefixOf(name);
        if (!prefix || *prefix == ownPrefix) {
            found = true;
            break;
        }
    }
    closedir(listing);
    return found;
}

}  // namespace platform

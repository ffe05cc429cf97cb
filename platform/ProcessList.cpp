#include "platform/ProcessList.h"

#include "platform/AsciiCase.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace platform {

namespace {

// Command lines longer than this are cut; the program's name comes first.
constexpr size_t kCommandLineBytes = 8192;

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

bool Runs(const std::string& program, std::string_view programName) {
    return EqualsNoCase(LastComponent(program), programName);
}

}  // namespace

bool AnyOtherProcessRuns(std::string_view programName) {
    DIR* listing = opendir("/proc");
    if (!listing) return false;
    const std::string self = std::to_string(getpid());
    bool found = false;
    while (dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name == self) continue;
        if (Runs(FirstArgument(name), programName)) {
            found = true;
            break;
        }
    }
    closedir(listing);
    return found;
}

}  // namespace platform

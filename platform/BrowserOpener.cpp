#include "platform/BrowserOpener.h"

#include "platform/Environment.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {
namespace {

std::string OpenerProgram() {
    std::optional<std::string> named = GetEnvironmentValue(kBrowserOpenerVariable);
    return named && !named->empty() ? *named : std::string(kDefaultBrowserOpener);
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

bool OpenInBrowser(const std::string& address, std::string* error) {
    if (address.empty()) {
        SetError(error, "no address to open");
        return false;
    }
    const std::string program = OpenerProgram();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(address.c_str()), nullptr};
    pid_t child = 0;
    const int result = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
    if (result != 0) {
        SetError(error, "cannot start '" + program + "': " + std::strerror(result));
        return false;
    }
    // The opener hands the address on and ends; it is collected off the caller's thread so
    // that a slow browser start never holds the window.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace platform

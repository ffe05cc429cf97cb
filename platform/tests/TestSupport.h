#pragma once
// What tests of every folder need alike: bounded waits on a state another thread makes,
// and whole files read back from the host.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace testsupport {

// Long enough for a loaded machine running sanitizer builds; a wait this long is a failure.
inline constexpr std::chrono::milliseconds kWaitLimit{20000};

// Waits until the condition holds, at most `limit`; answers whether it did.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = kWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Whether the thread of this process with that system id (platform::CurrentThreadId as the
// thread saw it) has ended: the system no longer lists it.
inline bool ThreadEnded(uint64_t systemThreadId) {
    return !std::filesystem::exists("/proc/self/task/" + std::to_string(systemThreadId));
}

// Whether that thread is asleep in the system (waiting on a lock, a condition or an event)
// rather than running; an ended thread is not.
inline bool ThreadAsleep(uint64_t systemThreadId) {
    std::ifstream in("/proc/self/task/" + std::to_string(systemThreadId) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The state follows the name, which is in parentheses and may itself hold them.
    const size_t close = stat.rfind(") ");
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state == 'S' || state == 'D';
}

// The bytes of a host file; empty when it cannot be read.
inline std::string ReadHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testsupport

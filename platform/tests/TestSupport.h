#pragma once
// What tests of every folder need alike: bounded waits on a state another thread makes,
// and whole files read back from the host.
#include <chrono>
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

// The bytes of a host file; empty when it cannot be read.
inline std::string ReadHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace testsupport

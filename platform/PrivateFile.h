#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

// Creates a new empty file that only its owner may read and write (mode 0600), failing
// when the path exists already (also for a dangling symbolic link). For spill files of
// private data in shared temporary folders. error is set on failure.
bool CreatePrivateFile(std::string_view programPath, uint32_t& error);

}  // namespace platform

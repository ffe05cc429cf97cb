#pragma once
#include <string>
#include <string_view>
#include <thread>

namespace platform {

// The longest thread name the system keeps; longer names are cut for the system only.
inline constexpr size_t kSystemThreadNameMax = 15;

// Names the calling thread for debuggers and tools (cut to kSystemThreadNameMax bytes).
void SetCurrentThreadName(std::string_view name);
std::string CurrentThreadSystemName();

// Priority indices 0..6 (idle .. time critical, 3 normal). Applied as a nice value where
// the process may; returns false when the system refused (the caller keeps the index).
bool ApplyCurrentThreadPriority(int index);

// A small integer that identifies the calling thread in logs.
uint64_t CurrentThreadId();

// Whether the caller is the process's first thread (the one that ran main).
bool IsMainThread();

}  // namespace platform

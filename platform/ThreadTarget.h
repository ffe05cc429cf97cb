#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

// Names and priorities of another thread of this process, given by its system id
// (CurrentThreadId as that thread saw it). Names are cut to kSystemThreadNameMax bytes.
bool SetThreadSystemName(uint64_t systemThreadId, std::string_view name);
// Priority index 0..6 as in ApplyCurrentThreadPriority; false when the system refused.
bool ApplyThreadPriority(uint64_t systemThreadId, int index);

}  // namespace platform

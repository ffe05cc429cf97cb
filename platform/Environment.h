#pragma once
#include <cstdint>
#include <optional>
#include <string>

// Process environment variables and the program's own file, in host terms (UTF-8).
namespace platform {

// The variable's value, or nothing when it is not set.
std::optional<std::string> GetEnvironmentValue(const char* name);
// Sets (value not null) or removes (value null) a variable for this process and the
// processes it starts. False for an invalid name (empty, or containing '=').
bool SetEnvironmentValue(const char* name, const char* value);
// How many times SetEnvironmentValue has changed the environment: a reader that keeps a
// value it read reads it again once this moves.
uint64_t EnvironmentChangeCount();
// The absolute host path of the running executable, empty when it cannot be read.
std::string ExecutableHostPath();

}  // namespace platform

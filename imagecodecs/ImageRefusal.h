#pragma once
#include <cstdarg>

// Logs why a picture, block or cursor is refused (printf-style, under the given log group)
// and answers false, so a reader can refuse and return in one statement.
bool ImageRefuse(const char* group, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool ImageRefuseV(const char* group, const char* format, va_list args);

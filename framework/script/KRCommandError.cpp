/*
 * Builds the exceptions of the command language, from a printf-style format or from finished text,
 * and offers checks that throw them. Formatted messages pass through FormatError and then
 * FromText, so both ways end in the same length limit.
 */
#include "framework/script/KRCommandError.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace nKRCommandParser {

namespace {

// Formats into a buffer of the caller's stack: one message never overwrites another's.
[[gnu::format(printf, 1, 0)]] cError FormatError(const char* format, va_list args) {
    char buffer[cError::kMaxMessage + 1];
    // vsnprintf cuts the text at 2047 bytes and adds the zero itself; a negative result means
    // formatting failed, and the message becomes empty.
    int written = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (written < 0) buffer[0] = 0;
    return cError::FromText(buffer);
}

}  // namespace

cError::cError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    *this = FormatError(format, args);
    va_end(args);
}

cError cError::FromText(const char* text) {
    cError error;
    size_t length = text ? std::strlen(text) : 0;
    error.SetText(text, static_cast<uint32_t>(length < kMaxMessage ? length : kMaxMessage));
    return error;
}

void cError::SetText(const char* text, uint32_t length) { mMessage.AssignChars(text, length); }

void Require(bool condition, const char* format, ...) {
    // The caller evaluates the message arguments even when the condition holds, so they must be
    // valid then too.
    if (condition) return;
    va_list args;
    va_start(args, format);
    cError error = FormatError(format, args);
    va_end(args);
    throw error;
}

void RequirePointer(const void* pointer, const char* format, ...) {
    if (pointer) return;
    va_list args;
    va_start(args, format);
    cError error = FormatError(format, args);
    va_end(args);
    throw error;
}

}  // namespace nKRCommandParser

#pragma once
#include "framework/com/KRExceptionBase.h"
#include "framework/text/KRString.h"

#include <cstdint>

namespace nKRCommandParser {

// Every error of the command language: a parse error, a failed check of a command's
// arguments or a failure inside a command. Thrown by value, caught by reference.
class cError : public cIKRExceptionBase {
public:
    // The longest message kept; longer text is cut.
    static constexpr uint32_t kMaxMessage = 2047;

    // printf-style message. Each error formats into its own buffer, so parsers on several
    // threads never share one.
    [[gnu::format(printf, 2, 3)]] explicit cError(const char* format, ...);
    // A text already composed (a wrapping, a collection of errors): kept as it is, never
    // read as a format again.
    static cError FromText(const char* text);

    const char* GetMessage() const override { return mMessage.CStr(); }

private:
    cError() = default;
    void SetText(const char* text, uint32_t length);

    cKRString mMessage;
};

// Throws a cError with the formatted message when the condition is false.
[[gnu::format(printf, 2, 3)]] void Require(bool condition, const char* format, ...);
// Throws a cError with the formatted message when the pointer is null.
[[gnu::format(printf, 2, 3)]] void RequirePointer(const void* pointer, const char* format, ...);

}  // namespace nKRCommandParser

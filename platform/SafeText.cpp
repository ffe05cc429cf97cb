/*
 * Appends text and formatted numbers to one in-object buffer, and writes out what has gathered.
 * Each formatter ends in Chars, whose capacity check is the single place where overflow is cut, so
 * the others need no bounds checks on the buffer. The appenders return the object so that calls
 * chain, and the text stays until it is flushed or cleared.
 */
#include "platform/SafeText.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

SafeText& SafeText::Chars(const char* chars, size_t length) {
    for (size_t i = 0; i < length && mLength < kCapacity; ++i) mBuffer[mLength++] = chars[i];
    return *this;
}

SafeText& SafeText::Text(const char* text) {
    if (!text) return *this;
    size_t length = 0;
    while (text[length]) ++length;
    return Chars(text, length);
}

SafeText& SafeText::Char(char c) { return Chars(&c, 1); }

SafeText& SafeText::Hex(uint64_t value, int width, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // Sixteen digits hold any 64-bit value; the do loop gives zero its one digit.
    char reversed[16];
    int count = 0;
    do {
        reversed[count++] = digits[value & 0xF];
        value >>= 4;
    } while (value);
    for (int i = count; i < width; ++i) Char('0');
    while (count) Char(reversed[--count]);
    return *this;
}

SafeText& SafeText::Unsigned(uint64_t value, int width, char pad) {
    char reversed[20];
    int count = 0;
    do {
        reversed[count++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    for (int i = count; i < width; ++i) Char(pad);
    while (count) Char(reversed[--count]);
    return *this;
}

SafeText& SafeText::Signed(int64_t value, int width, char pad) {
    if (value >= 0) return Unsigned(uint64_t(value), width, pad);
    // Negating in unsigned arithmetic keeps the lowest int64_t defined. The sign counts towards
    // width: -5 at width 4 gets two pads, then "-5".
    const uint64_t magnitude = uint64_t(0) - uint64_t(value);
    int digits = 1;
    for (uint64_t v = magnitude; v >= 10; v /= 10) ++digits;
    for (int i = digits + 1; i < width; ++i) Char(pad);
    Char('-');
    return Unsigned(magnitude);
}

SafeText& SafeText::Field(const char* text, size_t width) {
    size_t length = 0;
    while (text && text[length] && length < width) ++length;
    Chars(text, length);
    for (size_t i = length; i < width; ++i) Char(' ');
    return *this;
}

bool WriteAll(int fd, const void* bytes, size_t length) {
    const char* p = static_cast<const char*>(bytes);
    while (length) {
        const ssize_t written = write(fd, p, length);
        if (written < 0 && errno == EINTR) continue;
        // A zero write counts as failure, or the loop could spin forever.
        if (written <= 0) return false;
        p += written;
        length -= size_t(written);
    }
    return true;
}

bool SafeText::FlushTo(int fd) {
    const bool ok = WriteAll(fd, mBuffer, mLength);
    // Cleared even after a failed write, so unsent text is lost.
    mLength = 0;
    return ok;
}

}  // namespace platform

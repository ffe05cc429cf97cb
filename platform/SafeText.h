#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// Builds text in a fixed buffer and writes it to a descriptor, with no allocation and no
// locks, so a signal handler may use it. Text beyond the buffer is dropped.
class SafeText {
public:
    static constexpr size_t kCapacity = 4096;

    SafeText& Text(const char* text);
    SafeText& Chars(const char* chars, size_t length);
    SafeText& Char(char c);
    // Unsigned hexadecimal, at least width digits, padded with zeros.
    SafeText& Hex(uint64_t value, int width = 0, bool upper = false);
    SafeText& Unsigned(uint64_t value, int width = 0, char pad = ' ');
    SafeText& Signed(int64_t value, int width = 0, char pad = ' ');
    // The text left-aligned in a field of width, cut at width characters.
    SafeText& Field(const char* text, size_t width);
    SafeText& Line() { return Chars("\r\n", 2); }

    const char* Data() const { return mBuffer; }
    size_t Length() const { return mLength; }
    void Clear() { mLength = 0; }
    // Writes the text (retrying short writes) and clears it; false when the write failed.
    bool FlushTo(int fd);

private:
    char mBuffer[kCapacity];
    size_t mLength = 0;
};

// Writes all bytes to the descriptor, retrying short and interrupted writes.
bool WriteAll(int fd, const void* bytes, size_t length);

}  // namespace platform

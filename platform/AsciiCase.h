#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The one case rule of the program: only the ASCII letters A-Z fold, as in the Windows
// file system's names and the runtime's default character tables; bytes 0x80-0xFF and
// UTF-8 sequences compare as they are.
namespace platform {

constexpr bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
constexpr unsigned char FoldAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c; }
constexpr char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
constexpr unsigned char UpperAscii(unsigned char c) { return (c >= 'a' && c <= 'z') ? (unsigned char)(c - 'a' + 'A') : c; }

// FoldAscii applied to each of the eight bytes of a word at once, for look-ups that fold
// long names: a byte's high bit marks it as 'A' or above and as above 'Z' (each byte's
// sum stays below 0x100, so none carries into the next), and 0x20 joins the letters.
constexpr uint64_t FoldAsciiWord(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const uint64_t low = word & ~kHigh;
    const uint64_t fromA = low + kOnes * (0x80 - 'A');
    const uint64_t pastZ = low + kOnes * (0x80 - 'Z' - 1);
    const uint64_t letters = fromA & ~pastZ & ~word & kHigh;
    return word | (letters >> 2);
}

// The first min(size, 8) bytes from at as a word, the missing ones zero, read by loads that
// stay inside the bytes (a short tail as two that may overlap: the bytes they share are the
// same), not a copy of variable length.
inline uint64_t LoadAsciiWord(const char* at, size_t size) {
    const auto load = [at](size_t offset, auto value) {
        std::memcpy(&value, at + offset, sizeof value);
        return uint64_t(value);
    };
    if (size >= 8) return load(0, uint64_t(0));
    if (size >= 4) return load(0, uint32_t(0)) | load(size - 4, uint32_t(0)) << 8 * (size - 4);
    if (size >= 2) return load(0, uint16_t(0)) | load(size - 2, uint16_t(0)) << 8 * (size - 2);
    return size == 1 ? uint64_t(static_cast<unsigned char>(*at)) : 0;
}

// EqualsNoCase for two runs of the same size, eight bytes at a time.
inline bool EqualsNoCaseWords(const char* a, const char* b, size_t size) {
    for (size_t at = 0; at < size; at += 8)
        if (FoldAsciiWord(LoadAsciiWord(a + at, size - at)) != FoldAsciiWord(LoadAsciiWord(b + at, size - at)))
            return false;
    return true;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

inline std::string FoldedAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = FoldAscii(c);
    return out;
}

}  // namespace platform

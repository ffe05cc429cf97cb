#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// One 128-bit content checksum as the web service's list and the items write it: 32
// hexadecimal digits, the first digit the highest.
struct sKPChecksum {
    uint64_t high = 0;
    uint64_t low = 0;

    auto operator<=>(const sKPChecksum&) const = default;

    static constexpr size_t kTextLength = 32;
    // The value of exactly 32 hexadecimal digits of either case; nothing for any other text.
    static std::optional<sKPChecksum> Parse(std::string_view text);
};

// The checksums of the web service's list, for look-ups of item checksums. A sorted array
// searched by halving: no text, however chosen, makes filling or searching it slower than
// n log n, unlike a hash whose collisions a list could be made of. Each checksum takes 16
// bytes, so a list of n bytes costs less than n bytes here.
class cKPChecksumSet {
public:
    // True when the text is a checksum that was not held yet.
    bool Insert(std::string_view text);
    // Adds many checksums at once (sorted and merged once, duplicates kept once).
    void InsertAll(std::vector<sKPChecksum> values);
    // False for a text that is not a checksum.
    bool Contains(std::string_view text) const;
    bool Contains(const sKPChecksum& value) const;
    size_t Size() const { return mValues.size(); }

private:
    std::vector<sKPChecksum> mValues;  // ascending, each once
};

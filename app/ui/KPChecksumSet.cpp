/*
 * Turns checksum text into two 64-bit words and keeps the values in one sorted array. Text comes
 * in through Parse, so digits of either case meet as one value. The searches halve the array, so
 * both ways of adding must leave mValues ascending and without duplicates.
 */
#include "app/ui/KPChecksumSet.h"

#include <algorithm>

namespace {

// The value of one hexadecimal digit of either case, or -1.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr size_t kDigitsPerWord = 16;

// Each digit shifts the word up four bits, so "1f" gives 1, then 0x1f. Sixteen digits fill the
// word; a seventeenth would push the first one out.
bool ParseWord(std::string_view digits, uint64_t& word) {
    word = 0;
    for (char c : digits) {
        const int value = DigitValue(c);
        if (value < 0) return false;
        word = (word << 4) | uint64_t(value);
    }
    return true;
}

}  // namespace

std::optional<sKPChecksum> sKPChecksum::Parse(std::string_view text) {
    // The length is settled first: both halves are then exactly 16 digits, and substr cannot
    // throw.
    if (text.size() != kTextLength) return std::nullopt;
    sKPChecksum value;
    if (!ParseWord(text.substr(0, kDigitsPerWord), value.high) || !ParseWord(text.substr(kDigitsPerWord), value.low))
        return std::nullopt;
    return value;
}

bool cKPChecksumSet::Insert(std::string_view text) {
    const std::optional<sKPChecksum> value = sKPChecksum::Parse(text);
    if (!value) return false;
    const auto at = std::lower_bound(mValues.begin(), mValues.end(), *value);
    if (at != mValues.end() && *at == *value) return false;
    mValues.insert(at, *value);
    return true;
}

void cKPChecksumSet::InsertAll(std::vector<sKPChecksum> values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    if (mValues.empty()) {
        mValues = std::move(values);
        return;
    }
    // insert answers where the added run starts, valid even if the array moved. With {1,4} held
    // and {2,4} added the array is 1,4,2,4, merges to 1,2,4,4 and ends as 1,2,4.
    const auto middle = mValues.insert(mValues.end(), values.begin(), values.end());
    std::inplace_merge(mValues.begin(), middle, mValues.end());
    mValues.erase(std::unique(mValues.begin(), mValues.end()), mValues.end());
}

bool cKPChecksumSet::Contains(std::string_view text) const {
    const std::optional<sKPChecksum> value = sKPChecksum::Parse(text);
    return value && Contains(*value);
}

bool cKPChecksumSet::Contains(const sKPChecksum& value) const {
    return std::binary_search(mValues.begin(), mValues.end(), value);
}

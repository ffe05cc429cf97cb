/*
 * Turns bit masks and codes into label texts for item descriptions. The append functions add to
 * the caller's string without clearing it, and the tables fix both the label of each bit and the
 * order in which labels appear. When no listed bit is set, each function has its own fallback: a
 * "none" label, that label with the value in hex, or nothing. Only the age function returns a
 * result, which callers use to choose a kind label.
 */
#include "app/items/KPItemFlagTexts.h"

#include "app/items/KPItemLabels.h"

#include <cstdio>
#include <span>
#include <utility>

namespace {

struct sBitLabel {
    uint32_t bit;
    uint32_t table;
    uint32_t index;
};

constexpr uint32_t kNoneTable = 18, kNoneIndex = 18;
constexpr uint32_t kAllAges = 0x7ff;
constexpr uint32_t kAgeBitThatCounts = 0x80;

// Labels come out in this order, not by bit value: 0x21 gives the label of 0x20 first, then that
// of 0x1.
constexpr sBitLabel kCategoryFlags[] = {{0x20, 25, 73}, {0x1, 20, 3}, {0x2, 20, 4}, {0x4, 20, 5},
                                        {0x40, 21, 1},  {0x8, 20, 6}, {0x10, 20, 7}};
constexpr sBitLabel kSecondFlags[] = {{0x2, 20, 1}, {0x1, 20, 2}};
constexpr sBitLabel kPartFlags[] = {{0x1, 25, 25}, {0x4, 24, 1}, {0x10, 24, 2},
                                    {0x8, 32, 17}, {0x2, 25, 26}, {0x20, 32, 14}};

struct sAgeLabel {
    uint32_t bit;
    uint32_t table;
    uint32_t index;
    const char* after;
};
// The first three bits share one label and are told apart by the number after it.
constexpr sAgeLabel kAgeFlags[] = {{0x1, 24, 5, "1, "},  {0x2, 24, 5, "2, "},  {0x4, 24, 5, "3, "},
                                   {0x8, 24, 9, ", "},   {0x10, 24, 8, ", "},  {0x20, 24, 6, ", "},
                                   {0x40, 24, 7, ", "},  {0x80, 32, 50, ", "}, {0x100, 32, 51, ", "},
                                   {0x200, 24, 10, ", "}, {0x400, 32, 52, ", "}};

// The "none" label and ", 0x" with the value's eight lower-case hex digits.
std::string NoneWithValue(cIKPItemLabels& labels, uint32_t value) {
    constexpr char kDigits[] = "0123456789abcdef";
    char hex[] = ", 0x00000000";
    // Fills the zeros from the right, lowest digit first: for 0x1a, 'a' goes to index 11 and '1'
    // to index 10.
    for (int digit = 0; digit < 8; ++digit) hex[11 - digit] = kDigits[(value >> (4 * digit)) & 0xf];
    return labels.Label(kNoneTable, kNoneIndex) + hex;
}

// Appends the label and separator of every set bit, then drops the last separator;
// false when no listed bit is set.
bool AppendBits(cIKPItemLabels& labels, std::string& out, uint32_t flags, std::span<const sBitLabel> bits,
                const std::string& separator) {
    std::string text;
    for (const sBitLabel& bit : bits)
        if (flags & bit.bit) text += labels.Label(bit.table, bit.index) + separator;
    // Out is still untouched here, so the caller can append its fallback. Unlisted bits set beside
    // a listed one are dropped silently.
    if (text.empty()) return false;
    text.resize(text.size() - separator.size());
    out += text;
    return true;
}

}  // namespace

void KPAppendGenderFlagsText(cIKPItemLabels& labels, std::string& out, uint32_t flags) {
    static constexpr sBitLabel kGender[] = {{0x1, 32, 54}, {0x2, 32, 55}};
    if (!AppendBits(labels, out, flags, kGender, ",")) out += labels.Label(32, 18);
}

void KPAppendValueCodeText(cIKPItemLabels& labels, std::string& out, uint32_t value) {
    // Codes 0 to 2 have consecutive labels, 57 to 59; a larger value is shown in hex after a
    // fallback label.
    if (value <= 2) {
        out += labels.Label(32, 57 + value);
        return;
    }
    char text[32];
    std::snprintf(text, sizeof text, ", val=0x%08x", unsigned(value));
    out += labels.Label(32, 18) + text;
}

bool KPAppendAgeFlagsText(cIKPItemLabels& labels, std::string& out, uint32_t flags) {
    // All eleven bits together give one word and false, even though 0x80 is among them. Bits above
    // 0x400 don't matter.
    if ((flags & kAllAges) == kAllAges) {
        out += "All";
        return false;
    }
    std::string text;
    for (const sAgeLabel& age : kAgeFlags)
        if (flags & age.bit) text += labels.Label(age.table, age.index) + age.after;
    if (text.empty()) {
        out += labels.Label(kNoneTable, kNoneIndex);
        return true;
    }
    // Every entry's tail ends in a comma and a blank, so cutting two characters leaves the number:
    // 0x3 ends in "2".
    if (text.ends_with(", ")) text.resize(text.size() - 2);
    out += text;
    // With no age bit the function has already returned true; here 0x82 gives true and 0x2 false.
    return (flags & kAgeBitThatCounts) != 0;
}

void KPAppendCategoryFlagsText(cIKPItemLabels& labels, std::string& out, uint32_t flags) {
    if (!AppendBits(labels, out, flags, kCategoryFlags, ", ")) out += NoneWithValue(labels, flags);
}

void KPAppendSecondFlagsText(cIKPItemLabels& labels, std::string& out, uint32_t flags) {
    // Without a listed bit nothing is appended, so the caller's heading stands alone.
    AppendBits(labels, out, flags, kSecondFlags, ", ");
}

void KPAppendPartFlagsText(cIKPItemLabels& labels, std::string& out, uint32_t flags) {
    if (!AppendBits(labels, out, flags, kPartFlags, ",")) out += NoneWithValue(labels, flags);
}

std::string KPCategoryLabel(cIKPItemLabels& labels, uint32_t category) {
    static constexpr std::pair<uint32_t, uint32_t> kLabels[] = {{19, 4}, {19, 10}, {19, 6}, {25, 24},
                                                                {19, 1}, {32, 13}, {19, 7}, {19, 9}};
    // The category is an index here, not a mask: 0 to 7 pick a table entry, and anything larger
    // gets the general label.
    if (category < std::size(kLabels)) return labels.Label(kLabels[category].first, kLabels[category].second);
    return labels.Label(34, 3);
}

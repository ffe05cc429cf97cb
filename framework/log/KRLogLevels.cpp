/*
 * Maps log levels to names and back, and holds the counter that tells remembered level answers
 * when they are out of date.
 */
#include "framework/log/KRLog.h"

#include <atomic>
#include <cstring>

namespace {

// Case-insensitive search for an upper-case ASCII needle.
bool ContainsWithoutCase(const char* text, const char* needle) {
    // The needle must be upper case, since only the text is folded. A text that ends early stops
    // the comparison at its terminator.
    const size_t needleLength = std::strlen(needle);
    for (const char* start = text; *start; ++start) {
        size_t i = 0;
        while (i < needleLength) {
            char c = start[i];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != needle[i]) break;
            ++i;
        }
        if (i == needleLength) return true;
    }
    return false;
}

}  // namespace

// A number without a name, such as 1, gives the empty text, not null.
const char* KRLogLevelName(int32_t level) {
    switch (level) {
        case 0: return "NONE";
        case 2: return "ERROR";
        case 3: return "WARNING";
        case 4: return "ALWAYS";
        case 5: return "INFO";
        case 6: return "DEBUG";
        case 7: return "ALL";
        default: return "";
    }
}

// The first name found in table order wins: "all errors" gives 2, because ERROR is tried before
// ALL. Null or unmatched text gives -1.
int32_t KRLogLevelFromName(const char* text) {
    if (!text) return -1;
    static const struct {
        const char* name;
        int32_t level;
    } kSearchOrder[] = {{"ERROR", 2}, {"WARNING", 3}, {"ALWAYS", 4}, {"INFO", 5},
                        {"DEBUG", 6}, {"NONE", 0},    {"ALL", 7}};
    for (const auto& entry : kSearchOrder) {
        if (ContainsWithoutCase(text, entry.name)) return entry.level;
    }
    return -1;
}

std::atomic<uint64_t> gKRLogConfigGeneration{1};

void KRLogConfigChanged() { gKRLogConfigGeneration.fetch_add(1, std::memory_order_acq_rel); }

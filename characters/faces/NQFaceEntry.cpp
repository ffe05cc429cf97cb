/*
 * Compares entry names without regard to ASCII case and picks the overlay entries whose name is
 * switched on by its last entry.
 */
#include "characters/faces/NQFaceEntry.h"

#include <map>
#include <string>

namespace {

char NQFaceEntryLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

bool NQFaceSameName(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    for (; *a && *b; ++a, ++b)
        if (NQFaceEntryLower(*a) != NQFaceEntryLower(*b)) return false;
    // At least one text has ended here, so "eye" and "eyes" differ, while null equals an empty
    // text.
    return *a == *b;
}

std::vector<const cNQFaceEntry*> NQSelectOverlayEntries(const tNQFaceVector<cNQFaceEntry>& entries) {
    constexpr float kOnAbove = 0.5f;
    // The amount of each name's last overlay entry; one pass each way keeps long entry
    // lists (from stored appearances) linear.
    std::map<std::string, float> last;
    const auto key = [](const tNQFaceString& name) {
        std::string lower(name.c_str(), name.size());
        for (char& c : lower) c = NQFaceEntryLower(c);
        return lower;
    };
    for (const cNQFaceEntry& entry : entries)
        if (entry.kind == cNQFaceEntry::kOverlay) last[key(entry.name)] = entry.amount;
    std::vector<const cNQFaceEntry*> selected;
    // Duplicates share one outcome: "Blush" at 1 then "blush" at 0 selects neither, and the
    // reverse order selects both. The pointers refer into the given list and hold only while it is
    // unchanged.
    for (const cNQFaceEntry& entry : entries)
        if (entry.kind == cNQFaceEntry::kOverlay && last[key(entry.name)] > kOnAbove) selected.push_back(&entry);
    return selected;
}

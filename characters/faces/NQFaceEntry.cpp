#include "characters/faces/NQFaceEntry.h"

namespace {

char NQFaceEntryLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

bool NQFaceSameName(const char* a, const char* b) {
    if (!a) a = "";
    if (!b) b = "";
    for (; *a && *b; ++a, ++b)
        if (NQFaceEntryLower(*a) != NQFaceEntryLower(*b)) return false;
    return *a == *b;
}

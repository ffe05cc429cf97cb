/*
 * Converts between distance and curve parameter with one linear interpolation, the two columns
 * passed as member pointers so that both directions share the code. It scans from the front and
 * expects the searched column to rise.
 */
#include "animation/paths/AnimSegmentTable.h"

#include <cstddef>

namespace {

// Interpolates column "to" at value x of column "from" as the segment table searches do.
float AnimSegmentTableLookup(const std::vector<sAnimTableEntry>& table, float x, float sAnimTableEntry::*from,
                             float sAnimTableEntry::*to) {
    if (table.size() < 2) return 0.0f;
    size_t upper = table.size() - 1;
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].*from >= x) {
            upper = i;
            break;
        }
    }
    const size_t lower = upper == 0 ? 0 : upper - 1;
    const float x0 = table[lower].*from, x1 = table[upper].*from;
    const float y0 = table[lower].*to, y1 = table[upper].*to;
    // Equal values occur before the first entry, where lower and upper are the same, and on
    // zero-length chords; dividing would fail there.
    if (!(x1 > x0)) return y0;
    // For {0, 0}, {4, 1}, length 1 gives 0.25. Past the end the last pair is extended, not
    // clamped: length 5 gives 1.25.
    return y0 + (x - x0) * (y1 - y0) / (x1 - x0);
}

}  // namespace

float AnimTableLengthAtParameter(const std::vector<sAnimTableEntry>& table, float parameter) {
    return AnimSegmentTableLookup(table, parameter, &sAnimTableEntry::parameter, &sAnimTableEntry::length);
}

float AnimTableParameterAtLength(const std::vector<sAnimTableEntry>& table, float length) {
    return AnimSegmentTableLookup(table, length, &sAnimTableEntry::length, &sAnimTableEntry::parameter);
}

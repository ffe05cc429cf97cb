#pragma once
#include <vector>

// One entry of a segment's table: the distance along the segment and the curve parameter
// there.
struct sAnimTableEntry {
    float length = 0.0f;
    float parameter = 0.0f;
};

// The table searches of segment data: the upper entry is the first whose searched column
// is at or above the argument (the last one when none), the lower one the entry before it;
// the other column is interpolated between them. 0 with fewer than two entries.
float AnimTableLengthAtParameter(const std::vector<sAnimTableEntry>& table, float parameter);
float AnimTableParameterAtLength(const std::vector<sAnimTableEntry>& table, float length);

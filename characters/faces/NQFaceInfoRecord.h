#pragma once
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

class cIKRDBRecordStream;

// One region pair of the face information: the two regions whose relative depth is held
// within limits, and the regions moved when the pair is above its maximum or below its
// minimum.
struct sNQFaceRegionPair {
    cKRString regionA;
    cKRString regionB;
    cKRString aboveRegion;
    cKRString belowRegion;
};

// One limit record: the allowed depth difference of a pair for one age and gender.
struct sNQFaceBlendLimit {
    uint32_t ageCode = 0;
    uint32_t genderCode = 0;
    cKRString regionA;
    cKRString regionB;
    float minimum = 0.0f;
    float maximum = 0.0f;
};

struct sNQFaceInfo {
    std::vector<sNQFaceRegionPair> pairs;
    std::vector<sNQFaceBlendLimit> limits;
};

// The record type of the face information ("FACE") and its instance.
inline constexpr uint32_t kNQFaceInfoType = 0x46414345;
inline constexpr uint32_t kNQFaceInfoInstance = 1;

// Reads the face information record: an unused word, the region pairs (a count, then four
// strings each) and the limit records (a count, then age, gender, two strings and two
// floats each). Counts are trusted no further than the record's remaining bytes can hold;
// a short read stops and keeps what was complete. False when the record ended early.
bool NQReadFaceInfoRecord(cIKRDBRecordStream* stream, sNQFaceInfo& out);

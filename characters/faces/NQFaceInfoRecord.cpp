#include "characters/faces/NQFaceInfoRecord.h"

#include "framework/files/KRDBRecord.h"

#include <algorithm>

namespace {

// The fewest bytes a stored string takes (its length byte), so the fewest a pair and a
// limit record can take.
constexpr uint64_t kNQFaceInfoMinString = 1;
constexpr uint64_t kNQFaceInfoMinPair = 4 * kNQFaceInfoMinString;
constexpr uint64_t kNQFaceInfoMinLimit = 4 + 4 + 2 * kNQFaceInfoMinString + 4 + 4;

uint64_t NQFaceInfoRemaining(cIKRDBRecordStream* stream) {
    cIKRDBRecord* record = stream->GetRecord();
    if (!record) return 0;
    const uint64_t size = record->GetSize();
    const uint64_t at = record->GetPosition();
    return at < size ? size - at : 0;
}

// The count, cut to what the remaining bytes can hold at the smallest record size.
uint32_t NQFaceInfoBoundedCount(cIKRDBRecordStream* stream, uint32_t count, uint64_t minimum) {
    return uint32_t(std::min<uint64_t>(count, NQFaceInfoRemaining(stream) / minimum));
}

// The record stream reads an empty string at the record's end; here that is a short read.
bool NQFaceInfoReadString(cIKRDBRecordStream* stream, cKRString& text) {
    return NQFaceInfoRemaining(stream) > 0 && stream->ReadString(text);
}

bool NQFaceInfoReadPair(cIKRDBRecordStream* stream, sNQFaceRegionPair& pair) {
    return NQFaceInfoReadString(stream, pair.regionA) && NQFaceInfoReadString(stream, pair.regionB) &&
           NQFaceInfoReadString(stream, pair.aboveRegion) && NQFaceInfoReadString(stream, pair.belowRegion);
}

bool NQFaceInfoReadLimit(cIKRDBRecordStream* stream, sNQFaceBlendLimit& limit) {
    return stream->ReadUint32(limit.ageCode) && stream->ReadUint32(limit.genderCode) &&
           NQFaceInfoReadString(stream, limit.regionA) && NQFaceInfoReadString(stream, limit.regionB) &&
           stream->ReadFloat(limit.minimum) && stream->ReadFloat(limit.maximum);
}

}  // namespace

bool NQReadFaceInfoRecord(cIKRDBRecordStream* stream, sNQFaceInfo& out) {
    if (!stream) return false;
    uint32_t unused = 0;
    uint32_t count = 0;
    if (!stream->ReadUint32(unused) || !stream->ReadUint32(count)) return false;
    const uint32_t pairs = NQFaceInfoBoundedCount(stream, count, kNQFaceInfoMinPair);
    for (uint32_t i = 0; i < pairs; ++i) {
        sNQFaceRegionPair pair;
        if (!NQFaceInfoReadPair(stream, pair)) return false;
        out.pairs.push_back(std::move(pair));
    }
    if (pairs < count) return false;
    if (!stream->ReadUint32(count)) return false;
    const uint32_t limits = NQFaceInfoBoundedCount(stream, count, kNQFaceInfoMinLimit);
    for (uint32_t i = 0; i < limits; ++i) {
        sNQFaceBlendLimit limit;
        if (!NQFaceInfoReadLimit(stream, limit)) return false;
        out.limits.push_back(std::move(limit));
    }
    return limits == count;
}

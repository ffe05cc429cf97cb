/*
 * Stores face settings and vertex lists that callers set and read back. The constructor gives each
 * record a fixed region and side, and the list accessors search by that pair, so records are never
 * added or moved. Setters of the small settings limit the value and return what was kept.
 */
#include "geometry/builders/NQFaceGeometryBuilder.h"

#include "resdb/persist/KRSerializable.h"

#include <algorithm>

namespace {

constexpr uint8_t kNQFaceSettingAMin = 1;
constexpr uint8_t kNQFaceSettingAMax = 5;
constexpr uint8_t kNQFaceSettingBMax = 6;
constexpr uint8_t kNQFaceSettingCMax = 3;

}  // namespace

// Side runs fastest: with two sides, record 5 would be region 2, side 1.
cNQFaceGeometryBuilder::cNQFaceGeometryBuilder() {
    for (uint32_t i = 0; i < kRecordCount; ++i) {
        mRecords[i].region = i / kSideCount;
        mRecords[i].side = i % kSideCount;
    }
}

cIKRUnknown* cNQFaceGeometryBuilder::Create() { return static_cast<cIGeometryBuilder*>(new cNQFaceGeometryBuilder); }

bool cNQFaceGeometryBuilder::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cINQFaceGeometryBuilder::kIID) return KRAnswerInterface<cINQFaceGeometryBuilder>(this, out);
    return cGeometryBuilder::QueryInterface(iid, out);
}

void cNQFaceGeometryBuilder::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// Replaces the record's former lists with copies. A pair that matches no record changes nothing.
void cNQFaceGeometryBuilder::SetRegionLists(const tNQFaceRegionLists& lists, uint32_t side, uint32_t region) {
    for (sRegionRecord& record : mRecords) {
        if (record.region != region || record.side != side) continue;
        record.lists.clear();
        for (const tNQFaceVertexList& list : lists) record.lists.emplace_back(list.begin(), list.end());
        return;
    }
}

// The pointer leads into the builder's own record, so a later SetRegionLists for that pair changes
// what it shows.
const tNQFaceRegionLists* cNQFaceGeometryBuilder::GetRegionLists(uint32_t side, uint32_t region) {
    for (const sRegionRecord& record : mRecords)
        if (record.region == region && record.side == side) return &record.lists;
    return nullptr;
}

// 0 becomes 1 and 9 becomes 5.
uint8_t cNQFaceGeometryBuilder::SetSettingA(uint8_t value) {
    mSettingA = std::clamp(value, kNQFaceSettingAMin, kNQFaceSettingAMax);
    return mSettingA;
}

// Zero is allowed, so only the top needs a limit: 9 becomes 6.
uint8_t cNQFaceGeometryBuilder::SetSettingB(uint8_t value) {
    mSettingB = std::min(value, kNQFaceSettingBMax);
    return mSettingB;
}

uint8_t cNQFaceGeometryBuilder::SetSettingC(uint8_t value) {
    mSettingC = std::min(value, kNQFaceSettingCMax);
    return mSettingC;
}

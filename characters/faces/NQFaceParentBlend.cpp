// A child's face from two parents' faces: each region of the face information's region
// pairs taken from one parent by the region's weights, each pair's depth difference held
// within its limits; the region pairs and limits themselves.
#include "characters/faces/NQFaceParentBlend.h"

#include "characters/faces/INQFaceResource.h"
#include "characters/faces/NQFaceBlending.h"
#include "characters/faces/NQFaceCodes.h"
#include "characters/faces/NQFaceGeometryCache.h"
#include "characters/faces/NQFaceInfoRecord.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "scenegraph/resources/IShape.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int32_t kNQFaceParentsGenders = 2;
constexpr int32_t kNQFaceParentsAges = 6;
// A vertex takes a parent's position only from this region weight on.
constexpr float kNQFaceParentsBlendWeight = 0.001f;
// The vertices whose depth stands for a region.
constexpr float kNQFaceParentsDepthWeight = 0.9f;
// A limit's correction moves the vertices of at least this weight.
constexpr float kNQFaceParentsAdjustWeight = 0.0001f;
constexpr int32_t kNQFaceParentsBelow = 0;
constexpr int32_t kNQFaceParentsAbove = 1;
constexpr int32_t kNQFaceParentsWithin = 2;
constexpr uint32_t kNQFaceParentsTakeA = 1;
constexpr const char* kNQFaceParentsLogGroup = "FaceSystem";
constexpr int32_t kNQFaceParentsMessageLevel = 8;

using tNQFaceParentsSelections = std::map<tNQFaceString, int64_t, sNQFaceNameLess>;
using tNQFaceParentsDone = std::set<tNQFaceString, sNQFaceNameLess>;

// Region name -> flag from the "region,flag" texts; a text without "," is the empty name
// with the whole text as its flag. A later text of the same region replaces an earlier.
tNQFaceParentsSelections NQFaceParentsSelections(const std::vector<cKRString>& selections) {
    tNQFaceParentsSelections out;
    for (const cKRString& text : selections) {
        const char* whole = text.CStr();
        const char* comma = std::strchr(whole, ',');
        const tNQFaceString name = comma ? tNQFaceString(whole, size_t(comma - whole)) : tNQFaceString();
        out[name] = NQFaceDecimal(comma ? comma + 1 : whole, INT32_MAX);
    }
    return out;
}

cKRString NQFaceParentsReport(int32_t ageCode, int32_t genderCode, const tNQFaceString& regionA,
                              const tNQFaceString& regionB, int32_t outcome, float difference) {
    // Sprintf sizes the text itself, region names of any length included.
    cKRString text;
    text.Sprintf("%d,%d,%s,%s,%d,%f", ageCode, genderCode, regionA.c_str(), regionB.c_str(), outcome,
                 double(difference));
    return text;
}

// Calls fn(k, vertex) for every vertex of the record, groups in order.
template <class tFn>
void NQFaceParentsForEachVertex(cNQFaceGeometry& record, tFn&& fn) {
    size_t k = 0;
    for (auto& group : record.groups)
        for (cNQFaceVertex& vertex : group) fn(k++, vertex);
}

// The average depth of the vertices the region holds almost wholly; 0 without one.
float NQFaceParentsDepth(cNQFaceGeometry& record, const tNQFaceVector<float>& weights) {
    double sum = 0.0;
    size_t count = 0;
    NQFaceParentsForEachVertex(record, [&](size_t k, cNQFaceVertex& vertex) {
        if (k >= weights.size() || weights[k] < kNQFaceParentsDepthWeight) return;
        sum += vertex.position.z;
        ++count;
    });
    return count ? float(sum / double(count)) : 0.0f;
}

// Moves the vertices of the region along z by their weight times the correction.
void NQFaceParentsAdjust(cNQFaceGeometry& record, const tNQFaceVector<float>& weights, float correction) {
    NQFaceParentsForEachVertex(record, [&](size_t k, cNQFaceVertex& vertex) {
        if (k < weights.size() && weights[k] >= kNQFaceParentsAdjustWeight)
            vertex.position.z += weights[k] * correction;
    });
}

// The highest vertex number the region blends from a parent, plus one (0 for none).
size_t NQFaceParentsReach(size_t vertexCount, const tNQFaceVector<float>& weights) {
    for (size_t k = std::min(vertexCount, weights.size()); k > 0; --k)
        if (weights[k - 1] >= kNQFaceParentsBlendWeight) return k;
    return 0;
}

tNQFaceString NQFaceParentsText(const char* text) { return tNQFaceString(text ? text : ""); }

uint32_t NQFaceParentsLimitKey(int32_t ageCode, int32_t genderCode) {
    return ((uint32_t(ageCode) * 2) & 0xFF) + (uint32_t(genderCode) & 1);
}

}  // namespace

struct cNQFaceParentBlend::sParentBlend {
    int32_t ageCode = 0;
    int32_t genderCode = 0;
    const cINQFaceResource::tVectors* parentA = nullptr;
    const cINQFaceResource::tVectors* parentB = nullptr;
    const tNQFaceParentsSelections* selections = nullptr;

    // The parent a region is taken from: A unless it is selected with another flag than 1.
    const cINQFaceResource::tVectors* SourceOf(const tNQFaceString& region) const {
        const auto found = selections->find(region);
        return found == selections->end() || found->second == kNQFaceParentsTakeA ? parentA : parentB;
    }
};

void cNQFaceParentBlend::BlendParents(cINQFaceResource* parentA, cINQFaceResource* parentB,
                                 const std::vector<cKRString>& selections, std::vector<cKRString>& report) {
    report.clear();
    const tNQFaceParentsSelections chosen = NQFaceParentsSelections(selections);
    for (int32_t gender = 0; gender < kNQFaceParentsGenders; ++gender)
        for (int32_t age = 0; age < kNQFaceParentsAges; ++age) {
            cIShape* shape = mGeometry.GetNeutralFaceShape(age, gender);
            if (!shape) continue;
            std::vector<int32_t> levels;
            shape->GetLevels(&levels);
            for (int32_t level : levels) {
                cNQFaceGeometry* record = mGeometry.GetFaceGeometry(age, gender, level);
                if (!record) continue;
                // The parents' mix starts from the neutral face; the entries are not applied.
                record->groups.clear();
                record->triangles.clear();
                mGeometry.BuildFaceGeometry(*record);
                record->progress = 0;
                if (record->groups.empty() || !parentA || !parentB) continue;
                sParentBlend blend;
                blend.ageCode = age;
                blend.genderCode = gender;
                blend.parentA = parentA->Find(parentA->PackId(uint32_t(age), uint32_t(gender), uint32_t(level), true));
                blend.parentB = parentB->Find(parentB->PackId(uint32_t(age), uint32_t(gender), uint32_t(level), true));
                blend.selections = &chosen;
                if (!blend.parentA || !blend.parentB) continue;
                BlendParentsLevel(blend, *record, report);
            }
        }
}

namespace {

// A region pair's two weight tables at one level; false when either region has none.
bool PairWeights(cNQFaceBlending& blending, int32_t age, int32_t gender, int32_t level, const tNQFaceString& regionA,
                 const tNQFaceString& regionB, const cNQFaceBlending::tWeights*& weightsA,
                 const cNQFaceBlending::tWeights*& weightsB) {
    weightsA = blending.GetRegionWeights(age, gender, level, regionA.c_str());
    weightsB = blending.GetRegionWeights(age, gender, level, regionB.c_str());
    return weightsA && weightsB;
}

}  // namespace

void cNQFaceParentBlend::BlendParentsLevel(const sParentBlend& blend, cNQFaceGeometry& record,
                                      std::vector<cKRString>& report) {
    const int32_t age = blend.ageCode, gender = blend.genderCode, level = record.level;
    size_t vertexCount = 0;
    for (const auto& group : record.groups) vertexCount += group.size();
    // Every parent position the level will read is checked first: a parent list too short
    // for its regions leaves the level as the neutral face rather than half blended.
    std::map<const cINQFaceResource::tVectors*, size_t> needed;
    {
        tNQFaceParentsDone seen;
        for (const sPairNames& pair : mPairs) {
            const cNQFaceBlending::tWeights *weightsA, *weightsB;
            if (!PairWeights(mBlending, age, gender, level, pair.regionA, pair.regionB, weightsA, weightsB)) continue;
            for (const auto& [name, weights] :
                 {std::pair{&pair.regionA, weightsA}, std::pair{&pair.regionB, weightsB}}) {
                if (!seen.insert(*name).second) continue;
                size_t& size = needed[blend.SourceOf(*name)];
                size = std::max(size, 2 * NQFaceParentsReach(vertexCount, *weights));
            }
        }
    }
    for (const auto& [parent, size] : needed)
        if (parent->size() < size) {
            cBQDebugMessage(kNQFaceParentsMessageLevel, __FILE__, __LINE__)
                .Log(kNQFaceParentsLogGroup, kKRLogWarning,
                     "parent face %d,%d level %d skipped: %zu vectors where its regions need %zu\n", int(age),
                     int(gender), int(level), parent->size(), size);
            return;
        }

    tNQFaceParentsDone done;
    for (const sPairNames& pair : mPairs) {
        const cNQFaceBlending::tWeights *weightsA, *weightsB;
        if (!PairWeights(mBlending, age, gender, level, pair.regionA, pair.regionB, weightsA, weightsB)) continue;
        for (const auto& side : {std::pair{&pair.regionA, weightsA}, std::pair{&pair.regionB, weightsB}}) {
            // Named apart, not as a structured binding: a lambda may not capture one in every
            // compiler this builds with.
            const auto* name = side.first;
            const cNQFaceBlending::tWeights* weights = side.second;
            if (!done.insert(*name).second) continue;
            const cINQFaceResource::tVectors& source = *blend.SourceOf(*name);
            NQFaceParentsForEachVertex(record, [&](size_t k, cNQFaceVertex& vertex) {
                if (k >= weights->size()) return;
                const float w = (*weights)[k];
                if (w < kNQFaceParentsBlendWeight) return;
                const Vector3f& from = source[2 * k];
                vertex.position = Vector3f{w * from.x + (1.0f - w) * vertex.position.x,
                                           w * from.y + (1.0f - w) * vertex.position.y,
                                           w * from.z + (1.0f - w) * vertex.position.z};
            });
        }
        const float difference = NQFaceParentsDepth(record, *weightsA) - NQFaceParentsDepth(record, *weightsB);
        float minimum = kNoMinimum, maximum = kNoMaximum;
        if (mBlendLimitsEnabled)
            GetBlendLimits(age, gender, pair.regionA.c_str(), pair.regionB.c_str(), &minimum, &maximum);
        int32_t outcome = kNQFaceParentsWithin;
        if (difference < minimum) {
            const cNQFaceBlending::tWeights* below =
                mBlending.GetRegionWeights(age, gender, level, pair.belowRegion.c_str());
            if (!below) continue;
            NQFaceParentsAdjust(record, *below, difference - minimum);
            outcome = kNQFaceParentsBelow;
        } else if (difference > maximum) {
            if (const cNQFaceBlending::tWeights* above =
                    mBlending.GetRegionWeights(age, gender, level, pair.aboveRegion.c_str()))
                NQFaceParentsAdjust(record, *above, difference - maximum);
            outcome = kNQFaceParentsAbove;
        }
        report.push_back(NQFaceParentsReport(age, gender, pair.regionA, pair.regionB, outcome, difference));
    }
    mBlending.RecomputeFaceNormals(record);
    mBlending.WriteBackFaceGeometry(age, gender, level);
}

void cNQFaceParentBlend::AddFaceInfo(const sNQFaceInfo& info) {
    for (const sNQFaceRegionPair& pair : info.pairs)
        mPairs.push_back({NQFaceParentsText(pair.regionA.CStr()), NQFaceParentsText(pair.regionB.CStr()),
                          NQFaceParentsText(pair.aboveRegion.CStr()), NQFaceParentsText(pair.belowRegion.CStr())});
    for (const sNQFaceBlendLimit& limit : info.limits)
        AddBlendLimits(int32_t(limit.ageCode), int32_t(limit.genderCode), limit.regionA.CStr(), limit.regionB.CStr(),
                       limit.minimum, limit.maximum);
}

void cNQFaceParentBlend::AddBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB,
                                   float minimum, float maximum) {
    tLimitList& list = mLimits[NQFaceParentsText(regionA)][NQFaceParentsText(regionB)]
                              [NQFaceParentsLimitKey(ageCode, genderCode)];
    list.push_back(minimum);
    list.push_back(maximum);
}

void cNQFaceParentBlend::GetBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB,
                                   float* minimum, float* maximum) const {
    if (!minimum || !maximum) return;
    *minimum = kNoMinimum;
    *maximum = kNoMaximum;
    const auto first = mLimits.find(NQFaceParentsText(regionA));
    if (first == mLimits.end()) return;
    const auto second = first->second.find(NQFaceParentsText(regionB));
    if (second == first->second.end()) return;
    const auto list = second->second.find(NQFaceParentsLimitKey(ageCode, genderCode));
    if (list == second->second.end() || list->second.size() < 2) return;
    *minimum = list->second[0];
    *maximum = list->second[1];
}

void cNQFaceParentBlend::ListRegionPairs(std::vector<cKRString>& out) const {
    out.clear();
    for (const sPairNames& pair : mPairs) {
        cKRString text(pair.regionA.c_str());
        for (const tNQFaceString* name : {&pair.regionB, &pair.aboveRegion, &pair.belowRegion}) {
            text += ",";
            text += name->c_str();
        }
        out.push_back(text);
    }
}

void cNQFaceParentBlend::ClearFaceInfo() {
    // Fresh containers: a cleared vector would keep its counted capacity.
    tNQFaceVector<sPairNames>().swap(mPairs);
    mLimits.clear();
}

void cNQFaceParentBlend::Empty() {
    tLimitTable().swap(mLimits);
    tNQFaceVector<sPairNames>().swap(mPairs);
}

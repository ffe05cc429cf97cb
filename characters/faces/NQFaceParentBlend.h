#pragma once
#include "characters/faces/NQFaceMemory.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

class cINQFaceResource;
class cNQFaceBlending;
class cNQFaceGeometryCache;
class cNQFaceGeometry;
struct sNQFaceInfo;

// A child's face from two parents' faces: each region of the face information's region
// pairs taken from one parent by the region's weights, each pair's depth difference held
// within its limits. Owns the region pairs and blend limits the face information gives.
class cNQFaceParentBlend {
public:
    // The limits used where a pair has none, or when limits are switched off.
    static constexpr float kNoMinimum = -9999.0f;
    static constexpr float kNoMaximum = 9999.0f;

    cNQFaceParentBlend(cNQFaceGeometryCache& geometry, cNQFaceBlending& blending)
        : mGeometry(geometry), mBlending(blending) {}

    // Blends every face level of both genders and ages 0 to 5 from the parents, the
    // regions taken as the "region,flag" selections say; report receives a text per pair.
    void BlendParents(cINQFaceResource* parentA, cINQFaceResource* parentB, const std::vector<cKRString>& selections,
                      std::vector<cKRString>& report);
    void AddBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB, float minimum,
                        float maximum);
    void GetBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB, float* minimum,
                        float* maximum) const;
    // Each pair as "regionA,regionB,above,below".
    void ListRegionPairs(std::vector<cKRString>& out) const;
    void SetBlendLimitsEnabled(bool enabled) { mBlendLimitsEnabled = enabled; }
    bool GetBlendLimitsEnabled() const { return mBlendLimitsEnabled; }
    // Takes the region pairs and limits of a read face information record.
    void AddFaceInfo(const sNQFaceInfo& info);
    // Forgets the pairs and limits.
    void ClearFaceInfo();
    // Empties every container into fresh ones (their counted capacity returned).
    void Empty();

private:
    struct sPairNames {
        tNQFaceString regionA;
        tNQFaceString regionB;
        tNQFaceString aboveRegion;
        tNQFaceString belowRegion;
    };
    using tLimitList = tNQFaceVector<float>;
    using tLimitsByCombination = tNQFaceMap<uint32_t, tLimitList>;
    using tLimitsByRegionB = tNQFaceMap<tNQFaceString, tLimitsByCombination, sNQFaceNameLess>;
    using tLimitTable = tNQFaceMap<tNQFaceString, tLimitsByRegionB, sNQFaceNameLess>;

    // The region pair's blend on one face geometry: the parents' vertex lists and the
    // regions' parent choices; appends its report texts.
    struct sParentBlend;
    void BlendParentsLevel(const sParentBlend& blend, cNQFaceGeometry& record, std::vector<cKRString>& report);

    cNQFaceGeometryCache& mGeometry;
    cNQFaceBlending& mBlending;
    tLimitTable mLimits;
    tNQFaceVector<sPairNames> mPairs;
    bool mBlendLimitsEnabled = true;
};

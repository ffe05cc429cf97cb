#pragma once
#include "characters/faces/INQFaceSystem.h"
#include "characters/faces/NQFaceGeometry.h"
#include "characters/faces/NQFaceMemory.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

class cIKRDBRecordStream;
class cICompositionTreeNode;
class cIGeometryDataContainer;
struct sNQFaceInfo;

// The face system: a service of the last start-up band that owns everything about the
// characters' faces. Every container it keeps counts its bytes through its own allocator.
// Its start loads the face information and registers the face console commands.
class cNQFaceSystem final : public cKRSystemService, public cINQFaceSystem {
public:
    static constexpr uint32_t kCLSID = 0xeb7d6500;
    static constexpr int32_t kPriority = -3000000;
    // The directory id of the face information package ("FaceInfo.package").
    static constexpr uint32_t kFaceInfoDirectory = 0x8ded6280;
    // The limits used where a pair has none, or when limits are switched off.
    static constexpr float kNoMinimum = -9999.0f;
    static constexpr float kNoMaximum = 9999.0f;

    cNQFaceSystem();
    // Class factory: a new face system with count 0.
    static cIKRUnknown* Create();

    // Answers cINQFaceSystem besides the service's ids.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool Init() override;
    bool Shutdown() override;

    // cINQFaceSystem
    void Reset(uint32_t flags) override;
    void* Allocate(uint32_t size) override;
    void Free(void* block, uint32_t size) override;
    uint32_t GetCurrentBytes() override { return mCurrentBytes; }
    uint32_t GetPeakBytes() override { return mPeakBytes; }
    void LoadFaceInfo() override;
    void ResetFaceState() override;
    void ClearFaceInfo() override;
    cIShape* GetNeutralFaceShape(int32_t ageCode, int32_t genderCode) override;
    void AddBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB, float minimum,
                        float maximum) override;
    void GetBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB, float* minimum,
                        float* maximum) override;
    void ListRegionPairs(std::vector<cKRString>& out) override;
    void SetBlendLimitsEnabled(bool enabled) override { mBlendLimitsEnabled = enabled; }
    bool GetFaceBoneTransform(int32_t ageCode, int32_t genderCode, const char* boneName, Vector3f* position,
                              Quaternionf* rotation) override;

    // The face system's own copy of the geometry data container of that key (loaded and
    // copied once, then kept until the geometry caches are reset); null when it cannot be
    // had. No reference added.
    cIGeometryDataContainer* GetContainerCopy(const cKRResKey& key);

    // The working face geometry of the age, gender and level (age 7 shares age 3's), built
    // from the neutral face on first use; a level the neutral face lacks gives a record
    // without groups. Kept until the geometry caches are reset.
    cNQFaceGeometry* GetFaceGeometry(int32_t ageCode, int32_t genderCode, int32_t level);
    // Rebuilds the record from its neutral face's container copy; unchanged without one.
    void BuildFaceGeometry(cNQFaceGeometry& record);

    bool GetBlendLimitsEnabled() const { return mBlendLimitsEnabled; }
    uint32_t GetInstanceNumber() const { return mInstanceNumber; }
    // Takes the region pairs and limits of a read face information record.
    void AddFaceInfo(const sNQFaceInfo& info);
    // The heap Allocate takes its blocks from (the C heap; tests give a failing one).
    using tHeap = void* (*)(size_t);
    void SetHeap(tHeap heap) { mHeap = heap; }

private:
    ~cNQFaceSystem() override;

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
    using tContainerCopies = tNQFaceMap<cKRResKey, cKRAutoRef<cIGeometryDataContainer>>;
    using tNeutralShapes = tNQFaceVector<cKRAutoRef<cIShape>>;
    using tFaceGeometryCache = tNQFaceVector<tNQFaceMap<int32_t, cNQFaceGeometry>>;
    using tSkeletons = tNQFaceMap<cKRResKey, cKRAutoRef<cICompositionTreeNode>>;

    // Reads the face information record of the package in that folder; false when the
    // package or its record does not open.
    bool LoadFaceInfoFrom(const cKRString& path);
    void ClearGeometryCaches();
    // The face skeleton of the age and gender, loaded on first use; null without one.
    cICompositionTreeNode* GetFaceSkeleton(int32_t ageCode, int32_t genderCode);

    tContainerCopies mContainerCopies;
    tLimitTable mLimits;
    tNQFaceVector<sPairNames> mPairs;
    tNeutralShapes mNeutralShapes;
    tFaceGeometryCache mFaceGeometry;
    tSkeletons mSkeletons;
    int32_t mCurrentAge = 6;     // none
    int32_t mCurrentGender = 2;  // none
    int32_t mCurrentLevel = 0;
    bool mHigherLevelsEnabled = true;
    bool mBlendLimitsEnabled = true;
    uint32_t mCurrentBytes = 0;
    uint32_t mPeakBytes = 0;
    uint32_t mInstanceNumber = 0;
    tHeap mHeap;
};

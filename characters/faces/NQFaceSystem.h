#pragma once
#include "catalogs/records/NQCatalogGUID.h"
#include "characters/faces/INQFaceSystem.h"
#include "characters/faces/NQFaceBlending.h"
#include "characters/faces/NQFaceConverter.h"
#include "characters/faces/NQFaceEntry.h"
#include "characters/faces/NQFaceGeometry.h"
#include "characters/faces/NQFaceGeometryCache.h"
#include "characters/faces/NQFaceMaterials.h"
#include "characters/faces/NQFaceMemory.h"
#include "characters/faces/NQFaceOverlayFitting.h"
#include "characters/faces/NQFaceParentBlend.h"
#include "characters/faces/NQFaceSculptHistory.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <string>
#include <vector>

class cIGeometryDataContainer;
struct sNQFaceInfo;

// The face system: a service of the last start-up band that owns everything about the
// characters' faces. Every container it keeps counts its bytes through its own allocator.
// Its start loads the face information and registers the face console commands. The
// service answers its interface and hands each topic to a collaborator of its own: the
// face geometry every topic works on, the sculpt history, blending, parent blending,
// overlay fitting, face materials and the face resources' conversions.
class cNQFaceSystem final : public cKRSystemService, public cINQFaceSystem {
public:
    static constexpr uint32_t kCLSID = 0xeb7d6500;
    static constexpr int32_t kPriority = -3000000;
    // The directory id of the face information package ("FaceInfo.package").
    static constexpr uint32_t kFaceInfoDirectory = 0x8ded6280;
    // The limits used where a pair has none, or when limits are switched off.
    static constexpr float kNoMinimum = cNQFaceParentBlend::kNoMinimum;
    static constexpr float kNoMaximum = cNQFaceParentBlend::kNoMaximum;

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
    void GetMeshOverlayAttachments(int32_t ageCode, int32_t genderCode, std::vector<cKRAutoRef<cIShape>>& shapes,
                                   std::vector<uint32_t>* categories) override;
    void BlendParents(cINQFaceResource* parentA, cINQFaceResource* parentB, const std::vector<cKRString>& selections,
                      std::vector<cKRString>& report) override;
    void AddBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB, float minimum,
                        float maximum) override;
    void GetBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB, float* minimum,
                        float* maximum) override;
    void ListRegionPairs(std::vector<cKRString>& out) override;
    void SetBlendLimitsEnabled(bool enabled) override { mParents.SetBlendLimitsEnabled(enabled); }
    void RegisterCustomFace(cINQFaceResource* face, const char* name) override;
    void UnregisterCustomFace(const char* name) override;
    const char* GetCurrentRegionText() override { return mBlending.GetCurrentRegionText(); }
    void SavePreset(int32_t key) override;
    void RestorePreset(int32_t key) override;
    void PopEntry(bool keep) override;
    void RedoEntry() override;
    void ClearFace() override;
    void ZeroOverlayEntries(int32_t subtype, int32_t bin) override;
    uint32_t GetEntryCount() override { return mHistory.GetEntryCount(); }
    uint32_t GetRedoCount() override { return mHistory.GetRedoCount(); }
    void Reserved1() override {}
    void RebuildFace(int32_t ageCode, int32_t genderCode, bool all) override;
    int32_t BuildFaceMaterial(int32_t ageCode, int32_t genderCode, int32_t option) override;
    int32_t CreateCustomFaceMaterial(const char* sourceName, cIKRDBSegment* segment, const char* name, uint32_t group,
                                     uint32_t unused) override;
    void ApplyCustomAppearance(const char* materialName, bool clearFirst) override;
    void ExportFace(cINQFaceResource* face) override;
    void WriteBackFaceGeometry(int32_t ageCode, int32_t genderCode, int32_t level) override;
    void AddMarkerEntry() override;
    void SetOverlayEntry(const char* guidText, bool on) override;
    bool IsOverlaySelected(int32_t ageCode, int32_t genderCode, const char* guidText) override;
    void AddRegionEntry(const char* regions) override;
    void AddCustomFaceEntry(const char* name, float amount) override;
    void AddMorphEntry(const char* guidText, float amount) override;
    float GetMorphWeight(const char* name) override;
    float GetCustomFaceWeight(const char* name) override;
    void SetHigherLevelsEnabled(bool enabled) override { mHigherLevelsEnabled = enabled; }
    bool GetHigherLevelsEnabled() override { return mHigherLevelsEnabled; }
    bool IsLevelEnabled(int32_t level) override;
    void SetSkinToneGuid(const cNQGUID& guid) override { mMaterials.SetSkinTone(guid); }
    const cNQGUID* GetSkinToneGuid() override { return &mMaterials.GetSkinTone(); }
    void SetHairToneGuid(const cNQGUID& guid) override { mMaterials.SetHairTone(guid); }
    const cNQGUID* GetHairToneGuid() override { return &mMaterials.GetHairTone(); }
    void EncodeFaceResource(cINQFaceResource* source, cINQFaceResource* target) override;
    void DecodeFaceResourceV2(cINQFaceResource* stored, cINQFaceResource* target) override;
    void DecodeFaceResource(cINQFaceResource* stored, cINQFaceResource* target, uint32_t version) override;
    void Reserved2() override {}
    bool GetRegionDisplacement(int32_t ageCode, int32_t genderCode, const char* region,
                               Vector3f* displacement) override;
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

    using tWeights = cNQFaceBlending::tWeights;
    // Applies the entries not yet applied to the record (rebuilding it first when it was
    // marked for a rebuild).
    void BlendFace(cNQFaceGeometry& record);
    void ApplyCustomFaceEntry(const cNQFaceEntry& entry, cNQFaceGeometry& record);
    // weights: the entry's weight per age code (the last entry's changes when a slider
    // step re-applies it).
    void ApplyMorphEntry(const cNQFaceEntry& entry, const tNQFaceVector<float>& weights, cNQFaceGeometry& record);
    // The per-vertex weights of the named region on that face, built once from the
    // catalog's region mesh; null when the catalog has no such region for the face.
    const tWeights* GetRegionWeights(int32_t ageCode, int32_t genderCode, int32_t level, const char* region);
    // The mask the latest region entry made for that face (created empty).
    tWeights& GetRegionMask(int32_t ageCode, int32_t genderCode, int32_t level);
    void RecomputeFaceNormals(cNQFaceGeometry& record);
    // Fits the catalog's mesh overlay of the overlay entry's family (for the face's age and
    // gender and the tones) to the record, appending an attachment; false, appending
    // nothing, without the overlay, its shape, its mask or its mesh, or for a mesh too
    // large for the attachment's fields.
    bool FitMeshOverlay(const cNQFaceEntry& entry, cNQFaceGeometry& record);
    // Moves every fitted overlay with the record's current positions and writes it into its
    // overlay mesh; a stale attachment (its mesh or face changed since fitting) is skipped.
    void UpdateOverlayAttachments(cNQFaceGeometry& record);
    void UpdateOverlayAttachment(cNQFaceGeometry& record, cNQFaceOverlayAttachment& attachment);
    // The entries, oldest first.
    const tNQFaceVector<cNQFaceEntry>& GetEntries() const { return mHistory.GetEntries(); }
    // The overlay entries that are on: those whose name's last overlay entry has an amount
    // above one half, in entry order.
    std::vector<const cNQFaceEntry*> GetSelectedOverlayEntries() const { return mHistory.GetSelectedOverlayEntries(); }
    // Fits the selected mesh overlays to every level of the face of the age and gender,
    // after emptying that face's attachments.
    void FitSelectedMeshOverlays(int32_t ageCode, int32_t genderCode,
                                 const std::vector<const cNQFaceEntry*>& selected);
    // The layer list of a face material of the age and gender: the skin's face material
    // first (an empty name without one), then the selected texture overlays' materials.
    // retry: an overlay the catalog does not find is searched again with other hair tones.
    std::vector<std::string> MakeFaceLayers(int32_t ageCode, int32_t genderCode, bool retry);

    bool GetBlendLimitsEnabled() const { return mParents.GetBlendLimitsEnabled(); }
    uint32_t GetInstanceNumber() const { return mInstanceNumber; }
    // Takes the region pairs and limits of a read face information record.
    void AddFaceInfo(const sNQFaceInfo& info);
    // The heap Allocate takes its blocks from (the C heap; tests give a failing one).
    using tHeap = void* (*)(size_t);
    void SetHeap(tHeap heap) { mHeap = heap; }

private:
    ~cNQFaceSystem() override;

    // Lets the resource manager make face resources from face records.
    void RegisterFaceResourceFactory();
    // Reads the face information record of the package in that folder; false when the
    // package or its record does not open.
    bool LoadFaceInfoFrom(const cKRString& path);

    // Declared in the order they depend on each other: each takes the ones above.
    cNQFaceGeometryCache mGeometry;
    cNQFaceSculptHistory mHistory;
    cNQFaceBlending mBlending{mGeometry, mHistory};
    cNQFaceParentBlend mParents{mGeometry, mBlending};
    cNQFaceOverlayFitting mOverlays{mGeometry};
    cNQFaceMaterials mMaterials{mHistory, mOverlays};
    cNQFaceConverter mConverter{mGeometry, mBlending};
    bool mHigherLevelsEnabled = true;
    uint32_t mCurrentBytes = 0;
    uint32_t mPeakBytes = 0;
    uint32_t mInstanceNumber = 0;
    tHeap mHeap;
};

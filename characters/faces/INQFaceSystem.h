#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

class cIKRDBSegment;
class cINQFaceResource;
class cIShape;
struct cNQGUID;
struct Quaternionf;
struct Vector3f;

// The face system's main interface: its counted memory, its face information (region pairs
// and their blend limits, read from "FaceInfo.package") and the neutral faces it works on.
// The operations are in their slot order; the two Reserved slots do nothing.
class cINQFaceSystem : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xcb7d64f8;
    static constexpr uint32_t kServiceID = 0xeb7d6513;

    // Flag bits of Reset.
    static constexpr uint32_t kResetMorphs = 0x1;
    static constexpr uint32_t kResetRegions = 0x2;
    static constexpr uint32_t kResetEntries = 0x4;
    static constexpr uint32_t kResetAll = kResetMorphs | kResetRegions | kResetEntries;

    // Bit 0 or 1 empties the geometry caches (container copies, neutral shapes); the
    // other groups belong to the face data that blending keeps.
    virtual void Reset(uint32_t flags) = 0;
    // Counted heap memory: Allocate raises std::bad_alloc (counting nothing) when the heap
    // fails; Free never lets the current count drop below zero.
    virtual void* Allocate(uint32_t size) = 0;
    virtual void Free(void* block, uint32_t size) = 0;
    virtual uint32_t GetCurrentBytes() = 0;
    virtual uint32_t GetPeakBytes() = 0;
    // Reads the first "FaceInfo.package" of the game's folders whose record opens.
    virtual void LoadFaceInfo() = 0;
    // Keeps a copy of each id's vectors of the face resource as the custom face of that
    // name (per age, gender and level), replacing an earlier one of the same level.
    virtual void RegisterCustomFace(cINQFaceResource* face, const char* name) = 0;
    virtual void UnregisterCustomFace(const char* name) = 0;
    // Forgets the custom faces, the morph differences, the container copies, the neutral
    // shapes, the face entries, the tones and the region masks.
    virtual void ResetFaceState() = 0;
    // Forgets the region pairs and their limits.
    virtual void ClearFaceInfo() = 0;
    // The region list of the region entry applied last; empty after an invalidation.
    virtual const char* GetCurrentRegionText() = 0;
    // Keeps a copy of the entry list under the key; RestorePreset makes it the entry list.
    virtual void SavePreset(int32_t key) = 0;
    virtual void RestorePreset(int32_t key) = 0;
    // Takes the last entry off (onto the redo list when keep is set); invalidates.
    virtual void PopEntry(bool keep) = 0;
    // Applies the most recently popped entry again.
    virtual void RedoEntry() = 0;
    // Empties the entry and redo lists; invalidates.
    virtual void ClearFace() = 0;
    // Sets to 0 the overlay entries whose overlay has the subtype and the bin (-1 any).
    virtual void ZeroOverlayEntries(int32_t subtype, int32_t bin) = 0;
    virtual uint32_t GetEntryCount() = 0;
    virtual uint32_t GetRedoCount() = 0;
    // Does nothing; kept so that the operations after it keep their places.
    virtual void Reserved1() = 0;
    // Blends, recomputes the normals of and writes back the face of the age and gender (all
    // twelve combinations and levels when all is set), which becomes the current face.
    virtual void RebuildFace(int32_t ageCode, int32_t genderCode, bool all) = 0;
    // Fits the selected mesh overlays to the face of the age and gender, composes its skin
    // material (the skin's face layer, then the selected texture overlays by bin and
    // layer) with the composition option, and records in it the age, gender, overlays and
    // tones it was made from. The material's handle (-1 without a face layer).
    virtual int32_t BuildFaceMaterial(int32_t ageCode, int32_t genderCode, int32_t option) = 0;
    // A copy of the named face material (type "ZumSkin") composed again from the current
    // tones and overlays for its own age and gender, named name or, without one, a fresh
    // "zs_customFace_..." name, registered and saved in the segment under the group. Its
    // handle; 0 when the source is not a face material or nothing could be composed.
    virtual int32_t CreateCustomFaceMaterial(const char* sourceName, cIKRDBSegment* segment, const char* name,
                                             uint32_t group, uint32_t unused) = 0;
    // Applies the tones and overlays stored as "caf" properties of the named material.
    virtual void ApplyCustomAppearance(const char* materialName, bool clearFirst) = 0;
    // Fills the face resource with the blended positions and normals of every age, gender
    // and level of the neutral faces.
    virtual void ExportFace(cINQFaceResource* face) = 0;
    // Writes the face geometry's positions and normals into the neutral face's mesh.
    virtual void WriteBackFaceGeometry(int32_t ageCode, int32_t genderCode, int32_t level) = 0;
    virtual void AddMarkerEntry() = 0;
    virtual void SetOverlayEntry(const char* guidText, bool on) = 0;
    // Whether a selected overlay entry takes the bin of the overlay of that family for the
    // age and gender.
    virtual bool IsOverlaySelected(int32_t ageCode, int32_t genderCode, const char* guidText) = 0;
    // Regions each ended by ";"; they limit where the following edits act.
    virtual void AddRegionEntry(const char* regions) = 0;
    virtual void AddCustomFaceEntry(const char* name, float amount) = 0;
    virtual void AddMorphEntry(const char* guidText, float amount) = 0;
    virtual float GetMorphWeight(const char* name) = 0;
    virtual float GetCustomFaceWeight(const char* name) = 0;
    // The neutral face shape of the age and gender code (age 7 shares age 3's), found
    // through the part catalog and kept; null when there is none or the codes have no
    // entry (age code 6 and above 7). No reference added.
    virtual cIShape* GetNeutralFaceShape(int32_t ageCode, int32_t genderCode) = 0;
    // Appends the shape (referenced) and, with a list given, the category of every mesh
    // overlay fitted to the face of the age and gender (at the neutral face's first level).
    virtual void GetMeshOverlayAttachments(int32_t ageCode, int32_t genderCode, std::vector<cKRAutoRef<cIShape>>& shapes,
                                           std::vector<uint32_t>* categories) = 0;
    virtual void SetSkinToneGuid(const cNQGUID& guid) = 0;
    virtual const cNQGUID* GetSkinToneGuid() = 0;
    // Makes every face (genders 0 and 1, ages 0 to 5, every level) from the neutral face
    // and the two parents' faces region by region, holding each region pair's depth
    // difference within its limits, and writes it back. selections: "region,flag" texts,
    // flag 1 takes the region from parent A, any other from B (A without a text). report:
    // emptied, then "age,gender,regionA,regionB,outcome,difference" per pair of each face
    // (outcome 0 below the minimum, 1 above the maximum, 2 within).
    virtual void BlendParents(cINQFaceResource* parentA, cINQFaceResource* parentB,
                              const std::vector<cKRString>& selections, std::vector<cKRString>& report) = 0;
    // Appends (min, max) to the pair's list for the age and gender; lookups use the first.
    virtual void AddBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB,
                                float minimum, float maximum) = 0;
    // -9999 and 9999 unless the pair has limits for the age and gender.
    virtual void GetBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB,
                                float* minimum, float* maximum) = 0;
    // Empties the list, then one text per region pair: its four names joined by ",".
    virtual void ListRegionPairs(std::vector<cKRString>& out) = 0;
    virtual void SetBlendLimitsEnabled(bool enabled) = 0;
    virtual void SetHigherLevelsEnabled(bool enabled) = 0;
    virtual bool GetHigherLevelsEnabled() = 0;
    // Level 0 always, higher levels while the switch is on, negative levels never.
    virtual bool IsLevelEnabled(int32_t level) = 0;
    virtual void SetHairToneGuid(const cNQGUID& guid) = 0;
    virtual const cNQGUID* GetHairToneGuid() = 0;
    // The stored form of a face resource: per id the differences from the neutral face
    // paired with the texture coordinates they belong to.
    virtual void EncodeFaceResource(cINQFaceResource* source, cINQFaceResource* target) = 0;
    // Absolute positions from a version-2 stored form (one difference per vertex).
    virtual void DecodeFaceResourceV2(cINQFaceResource* stored, cINQFaceResource* target) = 0;
    // Absolute positions from a version-3 to 5 stored form, matched by texture coordinate.
    virtual void DecodeFaceResource(cINQFaceResource* stored, cINQFaceResource* target, uint32_t version) = 0;
    // Does nothing, as Reserved1.
    virtual void Reserved2() = 0;
    // The average displacement from the neutral face of the level-0 vertices wholly in the
    // named region (weight exactly 1); false without a name, weights, geometry or such a
    // vertex.
    virtual bool GetRegionDisplacement(int32_t ageCode, int32_t genderCode, const char* region,
                                       Vector3f* displacement) = 0;
    // The local transform of the named bone of the face skeleton of the age and gender
    // ("amFace_cres", ...; loaded once and kept until the service stops); false when the
    // skeleton or the bone is not there.
    virtual bool GetFaceBoneTransform(int32_t ageCode, int32_t genderCode, const char* boneName, Vector3f* position,
                                      Quaternionf* rotation) = 0;
};

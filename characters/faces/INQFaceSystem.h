#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

class cIShape;
struct Quaternionf;
struct Vector3f;

// The face system's main interface: its counted memory, its face information (region pairs
// and their blend limits, read from "FaceInfo.package") and the neutral faces it works on.
// The operations keep the order the other face operations will join them in.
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
    // Forgets the container copies and the neutral shapes (and, later, the face edits).
    virtual void ResetFaceState() = 0;
    // Forgets the region pairs and their limits.
    virtual void ClearFaceInfo() = 0;
    // The neutral face shape of the age and gender code (age 7 shares age 3's), found
    // through the part catalog and kept; null when there is none or the codes have no
    // entry (age code 6 and above 7). No reference added.
    virtual cIShape* GetNeutralFaceShape(int32_t ageCode, int32_t genderCode) = 0;
    // Appends (min, max) to the pair's list for the age and gender; lookups use the first.
    virtual void AddBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB,
                                float minimum, float maximum) = 0;
    // -9999 and 9999 unless the pair has limits for the age and gender.
    virtual void GetBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB,
                                float* minimum, float* maximum) = 0;
    // Empties the list, then one text per region pair: its four names joined by ",".
    virtual void ListRegionPairs(std::vector<cKRString>& out) = 0;
    virtual void SetBlendLimitsEnabled(bool enabled) = 0;
    // The local transform of the named bone of the face skeleton of the age and gender
    // ("amFace_cres", ...; loaded once and kept until the service stops); false when the
    // skeleton or the bone is not there.
    virtual bool GetFaceBoneTransform(int32_t ageCode, int32_t genderCode, const char* boneName, Vector3f* position,
                                      Quaternionf* rotation) = 0;
};

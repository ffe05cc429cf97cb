#pragma once
#include "catalogs/records/NQCatalogGUID.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class cIKRDBSegment;
class cNQFaceOverlayFitting;
class cNQFaceSculptHistory;

// Face skin materials: the skin's face material with the selected texture overlays laid
// over it, the choices recorded in the composed material, custom face materials copied
// under fresh names, and whether an overlay's bin is taken. Owns the skin and hair tones
// the face's parts are looked up with.
class cNQFaceMaterials {
public:
    cNQFaceMaterials(const cNQFaceSculptHistory& history, cNQFaceOverlayFitting& overlays)
        : mHistory(history), mOverlays(overlays) {}

    const cNQGUID& GetSkinTone() const { return mSkinTone; }
    void SetSkinTone(const cNQGUID& guid) { mSkinTone = guid; }
    const cNQGUID& GetHairTone() const { return mHairTone; }
    void SetHairTone(const cNQGUID& guid) { mHairTone = guid; }
    // Both tones back to the null GUID.
    void ResetTones();

    // The layer list of a face material of the age and gender: the skin's face material
    // first (an empty name without one), then the selected texture overlays' materials.
    // retry: an overlay the catalog does not find is searched again with other hair tones.
    std::vector<std::string> MakeFaceLayers(int32_t ageCode, int32_t genderCode, bool retry);
    // Fits the selected mesh overlays and composes the face material of the age and gender,
    // recording the choices in it; the material's handle (negative without one).
    int32_t BuildFaceMaterial(int32_t ageCode, int32_t genderCode, int32_t option);
    // A copy of a composed face material under a fresh name (or name), saved into the
    // segment under group; its handle, 0 when it cannot be made.
    int32_t CreateCustomFaceMaterial(const char* sourceName, cIKRDBSegment* segment, const char* name, uint32_t group);
    // The overlay of the family is among the selected ones, in its bin.
    bool IsOverlaySelected(int32_t ageCode, int32_t genderCode, const char* guidText);
    // Takes the tones a custom appearance's material records and calls onOverlay with each
    // overlay family it names, in order. Nothing without the material.
    void ReadCustomAppearance(const char* materialName, const std::function<void(const char*)>& onOverlay);

private:
    const cNQFaceSculptHistory& mHistory;
    cNQFaceOverlayFitting& mOverlays;
    cNQGUID mSkinTone;
    cNQGUID mHairTone;
    // Counts the custom face materials named so far (a fresh name takes the next number).
    uint32_t mCustomMaterialCounter = 0;
};

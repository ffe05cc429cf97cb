#pragma once
#include "characters/faces/NQFaceEntry.h"
#include "characters/faces/NQFaceGeometry.h"
#include "characters/faces/NQFaceMemory.h"
#include "framework/com/KRAutoRef.h"
#include "math/Vector3f.h"
#include "scenegraph/api/IGeometryNode.h"

#include <cstdint>

class cINQFaceResource;
class cNQFaceGeometryCache;
class cNQFaceSculptHistory;

// Face blending: the sculpt history's entries applied to the working face geometry, the
// caches of region weights, custom-face targets and morph differences they need, the
// normal pass and the write-back into the neutral face meshes.
class cNQFaceBlending {
public:
    using tWeights = tNQFaceVector<float>;

    cNQFaceBlending(cNQFaceGeometryCache& geometry, const cNQFaceSculptHistory& history)
        : mGeometry(geometry), mHistory(history) {}

    // Applies the entries not yet applied to the record (rebuilding it first when it was
    // marked for a rebuild).
    void BlendFace(cNQFaceGeometry& record);
    void ApplyCustomFaceEntry(const cNQFaceEntry& entry, cNQFaceGeometry& record);
    // weights: the entry's weight per age code (the last entry's changes when a slider
    // step re-applies it).
    void ApplyMorphEntry(const cNQFaceEntry& entry, const tNQFaceVector<float>& weights, cNQFaceGeometry& record);
    // The slider steps of the history's last entry, changed in place: the current face
    // takes the step at once, every other face that had applied it is marked for a rebuild.
    void StepCustomFace(const cNQFaceEntry& last);
    void StepMorph(const cNQFaceEntry& last, const tNQFaceVector<float>& changes);
    // The per-vertex weights of the named region on that face, built once from the
    // catalog's region mesh; null when the catalog has no such region for the face.
    const tWeights* GetRegionWeights(int32_t ageCode, int32_t genderCode, int32_t level, const char* region);
    // The mask the latest region entry made for that face (created empty).
    tWeights& GetRegionMask(int32_t ageCode, int32_t genderCode, int32_t level);
    void RecomputeFaceNormals(cNQFaceGeometry& record);
    // Writes the face geometry's positions and normals into the neutral face's mesh.
    void WriteBackFaceGeometry(int32_t ageCode, int32_t genderCode, int32_t level);
    // The mean displacement from the neutral face of the region's full-weight vertices at
    // level 0; false without them.
    bool GetRegionDisplacement(int32_t ageCode, int32_t genderCode, const char* region, Vector3f* displacement);
    // The face's every level as a custom face's targets under the name.
    void RegisterCustomFace(cINQFaceResource* face, const char* name);
    void UnregisterCustomFace(const char* name);
    const char* GetCurrentRegionText() const { return mRegionText.c_str(); }
    // The face that was rebuilt last: slider steps apply at once only to it.
    void SetCurrentFace(int32_t ageCode, int32_t genderCode, int32_t level);
    // Marks every face geometry for a rebuild from its neutral face with the whole entry
    // list, and forgets the region masks and the current region text.
    void Invalidate();

    void ForgetMorphs();
    // Forgets the region weights and masks.
    void ForgetRegions();
    // Forgets the custom faces and morphs (what the faces are blended with).
    void ForgetSources();
    // Forgets the region masks and the current region text.
    void ForgetRegionMasks();
    // Empties every container into fresh ones (their counted capacity returned).
    void Empty();

private:
    using tTargets = tNQFaceVector<Vector3f>;
    using tTargetsByLevel = tNQFaceMap<int32_t, tTargets>;
    using tCustomFaces = tNQFaceVector<tNQFaceMap<tNQFaceString, tTargetsByLevel, sNQFaceNameLess>>;
    // The differences a face modifier's mesh makes against its compare face.
    struct sMorphDifferences {
        int32_t compareAge = 0;
        int32_t ageCode = 0;
        int32_t level = 0;
        int32_t compareGender = 0;
        int32_t genderCode = 0;
        cKRAutoRef<cIGeometryNode> node;
        tNQFaceVector<Vector3f> differences;
    };
    using tMorphsByLevel = tNQFaceMap<int32_t, sMorphDifferences>;
    using tMorphs = tNQFaceVector<tNQFaceMap<tNQFaceString, tMorphsByLevel, sNQFaceNameLess>>;
    using tRegionWeights = tNQFaceVector<tNQFaceMap<int32_t, tNQFaceMap<tNQFaceString, tWeights, sNQFaceNameLess>>>;

    // The custom face's target for the record: a registered custom face, else built from
    // the catalog's archetype of that family; null without one.
    const tTargets* GetCustomFaceTarget(const tNQFaceString& name, const cNQFaceGeometry& record);
    const sMorphDifferences* GetMorphDifferences(const tNQFaceString& name, const cNQFaceGeometry& record);
    void BuildMorphDifferences(sMorphDifferences& morph);
    void BuildRegionMask(const cNQFaceEntry& entry, cNQFaceGeometry& record);
    bool IsCurrentFace(const cNQFaceGeometry& record) const;

    cNQFaceGeometryCache& mGeometry;
    const cNQFaceSculptHistory& mHistory;
    tCustomFaces mCustomFaces;
    tMorphs mMorphs;
    tRegionWeights mRegionWeights;
    tNQFaceMap<uint32_t, tWeights> mRegionMasks;
    tNQFaceString mRegionText;
    int32_t mCurrentAge = 6;     // none
    int32_t mCurrentGender = 2;  // none
    int32_t mCurrentLevel = 0;
};

#pragma once
#include "characters/faces/NQFaceGeometry.h"
#include "characters/faces/NQFaceMemory.h"
#include "framework/com/KRAutoRef.h"
#include "framework/types/KRResKey.h"
#include "scenegraph/api/IGeometryDataContainer.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/resources/IShape.h"

#include <cstdint>

struct Quaternionf;
struct Vector3f;

// The faces every topic of the face system works on: the neutral face shapes, the face
// system's own copies of their geometry containers, the working face geometry per age,
// gender and level built from them, and the face skeletons. Every container counts its
// bytes through the face memory.
class cNQFaceGeometryCache {
public:
    // The neutral face shape of the age and gender (age 7 shares age 3's), loaded with
    // all its levels on first use; null without one.
    cIShape* GetNeutralFaceShape(int32_t ageCode, int32_t genderCode);
    // The face system's own copy of the geometry data container of that key (loaded and
    // copied once, then kept until the caches are reset); null when it cannot be had. No
    // reference added.
    cIGeometryDataContainer* GetContainerCopy(const cKRResKey& key);
    // The working face geometry of the age, gender and level (age 7 shares age 3's), built
    // from the neutral face on first use; a level the neutral face lacks gives a record
    // without groups. Kept until the caches are reset.
    cNQFaceGeometry* GetFaceGeometry(int32_t ageCode, int32_t genderCode, int32_t level);
    // Rebuilds the record from its neutral face's container copy; unchanged without one.
    void BuildFaceGeometry(cNQFaceGeometry& record);
    // Calls fn for every face geometry in the cache.
    template <class tFn>
    void ForEachFaceGeometry(tFn&& fn) {
        for (auto& levels : mFaceGeometry)
            for (auto& entry : levels) fn(entry.second);
    }
    // The bone's local transform in the face skeleton of the age and gender; false
    // without the skeleton or the bone.
    bool GetFaceBoneTransform(int32_t ageCode, int32_t genderCode, const char* boneName, Vector3f* position,
                              Quaternionf* rotation);

    // Forgets the sources the face geometry was built from; the records stay.
    void ForgetSources();
    // Forgets the face geometry records with their sources.
    void Clear();
    void ClearSkeletons() { mSkeletons.clear(); }
    // Empties every container into fresh ones (their counted capacity returned).
    void Empty();

private:
    using tContainerCopies = tNQFaceMap<cKRResKey, cKRAutoRef<cIGeometryDataContainer>>;
    using tNeutralShapes = tNQFaceVector<cKRAutoRef<cIShape>>;
    using tFaceGeometryCache = tNQFaceVector<tNQFaceMap<int32_t, cNQFaceGeometry>>;
    using tSkeletons = tNQFaceMap<cKRResKey, cKRAutoRef<cICompositionTreeNode>>;

    // The face skeleton of the age and gender, loaded on first use; null without one.
    cICompositionTreeNode* GetFaceSkeleton(int32_t ageCode, int32_t genderCode);

    tContainerCopies mContainerCopies;
    tNeutralShapes mNeutralShapes;
    tFaceGeometryCache mFaceGeometry;
    tSkeletons mSkeletons;
};

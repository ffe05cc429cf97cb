/*
 * Registers geometry classes with the COM directors as pairs of class id and factory, so objects
 * can later be made from an id alone. Library classes come from one table and go to the
 * scene-graph director. Game-side classes go to directors the caller passes in.
 */
#include "geometry/GeometryClasses.h"

#include "geometry/builders/AlphaSortBuilder.h"
#include "geometry/builders/BoundingVolumeBuilder.h"
#include "geometry/builders/CompactorBuilder.h"
#include "geometry/builders/IndexedMeshBuilder.h"
#include "geometry/builders/NQFaceGeometryBuilder.h"
#include "geometry/builders/OptimizedGeometryBuilder.h"
#include "geometry/builders/ProcessDeformationsBuilder.h"
#include "geometry/builders/TangentSpaceBuilder.h"
#include "framework/com/KRCOMDirector.h"
#include "geometry/container/GeometryDataContainer.h"
#include "geometry/node/GeometryNode.h"
#include "geometry/pool/NQPoolWaterSurface.h"
#include "resdb/persist/KRPersistableClasses.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"

#include <cstdint>

namespace {

struct sGeometryClass {
    uint32_t classId;
    cIKRUnknown* (*create)();
};

// A class added to this table is registered and declared persistable together, since one loop does
// both.
constexpr sGeometryClass kClasses[] = {
    {cGeometryDataContainer::kCLSID, cGeometryDataContainer::Create},
    {cGeometryNode::kCLSID, cGeometryNode::Create},
    {cCompactorBuilder::kCLSID, cCompactorBuilder::Create},
    {cProcessDeformationsBuilder::kCLSID, cProcessDeformationsBuilder::Create},
    {cIndexedMeshBuilder::kCLSID, cIndexedMeshBuilder::Create},
    {cBoundingVolumeBuilder::kCLSID, cBoundingVolumeBuilder::Create},
    {cTangentSpaceBuilder::kCLSID, cTangentSpaceBuilder::Create},
    {cOptimizedGeometryBuilder::kCLSID, cOptimizedGeometryBuilder::Create},
    {cAlphaSortBuilder::kCLSID, cAlphaSortBuilder::Create},
};

}  // namespace

void GeometryAddClasses() {
    // The initialiser of a function-local static runs once, so later calls skip the loop and no id
    // is added twice.
    static const bool added = [] {
        for (const sGeometryClass& c : kClasses) {
            GetKRSceneGraphCOMDirector()->AddClass(c.classId, c.create);
            KRAddPersistableClass(c.classId);
        }
        return true;
    }();
    (void)added;
}

// Either director may be null, and its class is then skipped. Unlike the function above there is
// no once-guard: each call registers again.
void GeometryAddGameClasses(cKRCOMDirector* common, cKRCOMDirector* character) {
    if (common) common->AddClass(cNQPoolWaterSurface::kCLSID, cNQPoolWaterSurface::Create);
    if (character) {
        character->AddClass(cNQFaceGeometryBuilder::kCLSID, cNQFaceGeometryBuilder::Create);
        KRAddPersistableClass(cNQFaceGeometryBuilder::kCLSID);
    }
}

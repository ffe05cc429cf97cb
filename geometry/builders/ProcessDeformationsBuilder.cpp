/*
 * Rebuilds a container in place for deformation. A container with bone transforms has its element
 * lists and groups cleared and refilled from a clone; morph deltas follow for every container, and
 * the raw elements go last. One settings snapshot, taken at the start of the build, serves both
 * steps.
 */
#include "geometry/builders/ProcessDeformationsBuilder.h"

#include "framework/com/KRAutoRef.h"
#include "geometry/access/GeometryCollect.h"
#include "geometry/builders/BonePaletteSplit.h"
#include "geometry/builders/MorphDeltas.h"

cIKRUnknown* cProcessDeformationsBuilder::Create() {
    return static_cast<cIGeometryBuilder*>(new cProcessDeformationsBuilder);
}

bool cProcessDeformationsBuilder::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == kOwnIID) return KRAnswerInterface<cIGeometryBuilder>(this, out);
    return cGeometryBuilder::QueryInterface(iid, out);
}

bool cProcessDeformationsBuilder::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo own;
    return ReadHeaders(serializer, &own);
}

void cProcessDeformationsBuilder::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

void cProcessDeformationsBuilder::SplitSkinnedGroups(cIGeometryDataContainer* c, const sDeformationSettings& settings) {
    cKRAutoRef<cIGeometryDataContainer> work;
    // The clone is the source for the refill, as c itself is emptied below. If cloning fails, c
    // keeps its lists and groups.
    if (!c->Clone(cIGeometryDataContainer::kIID, work.ReceiveVoid()) || !work) return;
    std::vector<std::vector<uint16_t>> elements;
    // Copy each list's element numbers out of c while its lists still exist.
    for (uint32_t list = 0; list < c->GetElementListCount(); ++list) {
        cGeometryIndexRange range;
        c->GetListElements(&range, list);
        elements.push_back(GeometryCollect(range));
    }
    // Vertex elements stay in c, so the saved element numbers still fit it.
    c->ClearElementLists();
    c->ClearGroups();
    mSkinnedLists = GeometryBoneInfluences(work.Get(), settings);
    GeometryBonePaletteSplit(work.Get(), c, mSkinnedLists, elements, settings.influenceThreshold);
}

void cProcessDeformationsBuilder::BuildGeometry(cIGeometryDataContainer* c) {
    if (!c) return;
    const sDeformationSettings settings = sDeformationSettings::FromProperties();
    if (c->GetBoneTransformCount() > 0) SplitSkinnedGroups(c, settings);
    GeometryMorphDeltas(c, settings);
    // Removal can renumber the remaining elements, so it must follow the steps above.
    c->RemoveVertexElements(nGeometryElement::kRawBoneWeight, kGeometryFloat1, kGeometryPositionClass);
    c->RemoveVertexElements(nGeometryElement::kRawPositionDelta, kGeometryFloat3, kGeometryPositionClass);
    c->RemoveVertexElements(nGeometryElement::kRawNormalDelta, kGeometryFloat3, kGeometryPositionClass);
}

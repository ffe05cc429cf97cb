// Mesh overlays on faces: fitting an overlay mesh to a face geometry, moving it with the
// face after every rebuild, and handing out the fitted overlays' shapes.
#include "characters/faces/NQFaceOverlayFitting.h"

#include "catalogs/parts/INQPartCatalog.h"
#include "catalogs/parts/INQPartKinds.h"
#include "characters/faces/NQFaceCodes.h"
#include "characters/faces/NQFaceGeometryCache.h"
#include "characters/faces/NQFaceOverlayFit.h"
#include "characters/faces/NQFaceOverlayUpdate.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"
#include "scenegraph/api/IGeometryDataContainer.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/IShape.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kNQFaceOverlaySpecies = 1;
constexpr uint16_t kNQFaceOverlayAnyCategory = 0xFFFF;
constexpr const char* kNQFaceOverlayMaterialSuffix = "_txmt";
constexpr const char* kNQFaceOverlayLogGroup = "FaceOverlay";
constexpr int32_t kNQFaceOverlayMessageLevel = 8;

void NQFaceOverlayLog(const char* what, const cKRString& reason) {
    cBQDebugMessage(kNQFaceOverlayMessageLevel, __FILE__, __LINE__)
        .Log(kNQFaceOverlayLogGroup, kKRLogWarning, "mesh overlay %s: %s\n", what, reason.CStr());
}

// Gives null both when there is no resource manager and when the look-up fails, so callers need
// only one test. The reset drops whatever a failed call may have put into the reference.
template <class T>
cKRAutoRef<T> NQFaceOverlayLoad(const cKRResKey& key) {
    cKRAutoRef<T> loaded;
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return loaded;
    if (!manager->GetResource(key, T::kIID, loaded.ReceiveVoid(), 0, 0)) loaded.Reset();
    return loaded;
}

// The shape with its levels' geometry resolved; null without one.
cKRAutoRef<cIShape> NQFaceOverlayShape(const cKRResKey& key) {
    cKRAutoRef<cIShape> shape = NQFaceOverlayLoad<cIShape>(key);
    if (shape) shape->LoadAllLevels();
    return shape;
}

// The shape's node of the level, else its first.
cIGeometryNode* NQFaceOverlayNode(cIShape* shape, int32_t level) {
    // A shape may lack the asked level; its first geometry then stands in. The shape itself must
    // not be null.
    cIGeometryNode* node = shape->GetGeometry(level);
    return node ? node : shape->GetFirstGeometry();
}

cKRAutoRef<cIGeometryDataContainer> NQFaceOverlayContainer(cIGeometryNode* node) {
    cKRAutoRef<cIGeometryDataContainer> container;
    if (node && !node->GetGeometryDataContainer(container.Receive())) container.Reset();
    return container;
}

// The material name an override binds: its definition's name without "_txmt", looked for in
// the override's group and then in the default group; empty when neither has it.
std::string NQFaceOverlayMaterialName(const cKRResKey& key) {
    cKRAutoRef<cIMaterialDefinition> definition = NQFaceOverlayLoad<cIMaterialDefinition>(key);
    if (!definition) {
        cKRResKey fallback = key;
        fallback.mGroup = kSGDefaultGroup;
        definition = NQFaceOverlayLoad<cIMaterialDefinition>(fallback);
    }
    std::string name = definition && definition->GetName() ? definition->GetName() : "";
    const size_t suffix = std::strlen(kNQFaceOverlayMaterialSuffix);
    // The length test comes first because the subtraction would wrap for a name shorter than the
    // suffix. With the 5-character suffix, "brow_txmt" (9) is compared from position 4 and cut to
    // "brow"; a name without the ending stays whole.
    if (name.size() >= suffix && name.compare(name.size() - suffix, suffix, kNQFaceOverlayMaterialSuffix) == 0)
        name.resize(name.size() - suffix);
    return name;
}

}  // namespace

// Does everything that can fail first: the catalog item, shape, mask and mesh copy are found and
// the fit is made in a local attachment. Only then are materials bound and the attachment
// appended, so a false return leaves the record's attachments as they were. The record's level
// must already be set, since it picks the nodes of both shapes.
bool cNQFaceOverlayFitting::FitMeshOverlay(const cNQFaceEntry& entry, cNQFaceGeometry& record, const cNQGUID& skinTone,
                                           const cNQGUID& hairTone) {
    cKRServiceRef<cINQPartCatalog> catalog(kNQPartCatalogServiceID);
    if (!catalog) return false;
    // The entry's name is read as the text of the family GUID, which ties the entry to its overlay
    // in the catalog search.
    const cNQGUID family = GUIDFromString(entry.name.c_str());
    std::vector<cINQPartMeshOverlay*> items;
    catalog->FindMeshOverlays(items, uint8_t(NQAgeCodeToFlag(uint32_t(record.ageCode))),
                              NQFaceGenderFlag(record.genderCode), kNQFaceOverlaySpecies, &skinTone, &hairTone,
                              &family, kNQFaceOverlayAnyCategory);
    if (items.empty() || !items.front()) return false;
    // Several overlays may match; the first one found is used.
    cINQPartMeshOverlay* item = items.front();
    cKRAutoRef<cIShape> shape = NQFaceOverlayShape(item->GetShapeKey());
    if (!shape || !shape->GetFirstGeometry()) return false;
    // Without a mask the overlay is not fitted at all.
    cKRAutoRef<cIShape> maskShape = NQFaceOverlayShape(item->GetMaskShapeKey());
    cKRAutoRef<cIGeometryDataContainer> mask =
        NQFaceOverlayContainer(maskShape ? NQFaceOverlayNode(maskShape, record.level) : nullptr);
    if (!mask) return false;
    std::vector<Vector3f> maskPoints;
    // A mask with no corner above one half leaves the list empty, and reading the mesh then counts
    // every vertex as held by the face.
    NQFaceReadOverlayMask(mask, maskPoints);
    // Base positions come from the face system's own copy: the shape's mesh is what the
    // updates write.
    cIGeometryNode* node = NQFaceOverlayNode(shape, record.level);
    cKRAutoRef<cIGeometryDataContainer> meshOfNode = NQFaceOverlayContainer(node);
    cIKRPersistResource* resource = meshOfNode ? meshOfNode->GetPersistResource() : nullptr;
    if (!resource) return false;
    cKRResKey key{0, 0, 0, 0};
    resource->GetKey(&key);
    cIGeometryDataContainer* overlay = mGeometry.GetContainerCopy(key);
    if (!overlay) return false;

    cNQFaceOverlayAttachment made;
    cKRString reason;
    // The sources are fitted after the vertex lists are filled, as they are built from those
    // lists. The short circuit leaves in the reason the text of the step that failed.
    if (!NQFaceReadOverlayMesh(overlay, maskPoints, made, &reason) ||
        !NQFaceFitOverlaySources(record, made, eNQFaceOverlaySearch::kIndexed, &reason)) {
        NQFaceOverlayLog("not fitted", reason);
        return false;
    }
    made.category = item->GetCategory();
    made.shape = shape;
    tNQPartOverrides overrides;
    item->GetOverrides(overrides);
    for (cINQPartOverride* replacement : overrides) {
        if (!replacement) continue;
        // An override names a shape; the node of this record's level turns that into the part name
        // the binding is made for, while the binding itself is set on the whole shape.
        const char* part = node->GetPartName(replacement->GetShape());
        shape->SetMaterialBinding(NQFaceOverlayMaterialName(replacement->GetResourceKey()).c_str(), part);
    }
    record.attachments.push_back(std::move(made));
    return true;
}

void cNQFaceOverlayFitting::UpdateOverlayAttachments(cNQFaceGeometry& record) {
    for (cNQFaceOverlayAttachment& attachment : record.attachments) UpdateOverlayAttachment(record, attachment);
}

// Checks the sources and then the targets, since moving and writing index without tests of their
// own. A failed check logs its reason and keeps the previous fitted positions and mesh.
void cNQFaceOverlayFitting::UpdateOverlayAttachment(cNQFaceGeometry& record, cNQFaceOverlayAttachment& attachment) {
    cKRString reason;
    if (!NQFaceCheckOverlaySources(record, attachment, &reason)) {
        NQFaceOverlayLog("stale, not moved", reason);
        return;
    }
    // The mesh is checked before anything moves, so a stale attachment changes nothing.
    cIGeometryNode* node = attachment.shape ? NQFaceOverlayNode(attachment.shape, record.level) : nullptr;
    cKRAutoRef<cIGeometryDataContainer> mesh = NQFaceOverlayContainer(node);
    if (mesh && !NQFaceCheckOverlayTargets(mesh, attachment, &reason)) {
        NQFaceOverlayLog("stale, not moved", reason);
        return;
    }
    NQFaceMoveOverlay(record, attachment);
    // Without a mesh the fitted positions have still moved with the face; there is just nothing to
    // write them to.
    if (!mesh) return;
    NQFaceWriteOverlayMesh(mesh, attachment);
    node->SetGeometryDataContainer(mesh);
}

// Appends to the lists without emptying them. An attachment without a shape is left out of both,
// which keeps a shape and its category at the same index when the lists start at equal length.
void cNQFaceOverlayFitting::GetMeshOverlayAttachments(int32_t ageCode, int32_t genderCode,
                                                      std::vector<cKRAutoRef<cIShape>>& shapes,
                                                      std::vector<uint32_t>* categories) {
    int32_t level = 0;
    if (cIShape* neutral = mGeometry.GetNeutralFaceShape(ageCode, genderCode)) {
        std::vector<int32_t> levels;
        neutral->GetLevels(&levels);
        if (!levels.empty()) level = levels.front();
    }
    cNQFaceGeometry* record = mGeometry.GetFaceGeometry(ageCode, genderCode, level);
    if (!record) return;
    for (const cNQFaceOverlayAttachment& attachment : record->attachments) {
        if (!attachment.shape) continue;
        shapes.push_back(attachment.shape);
        if (categories) categories->push_back(attachment.category);
    }
}

// Each level has its own record and so its own attachments, fitted separately to that level's
// vertices. Nothing changes when the face has no neutral shape, and levels without a record are
// passed over.
void cNQFaceOverlayFitting::FitSelectedMeshOverlays(int32_t ageCode, int32_t genderCode,
                                                    const std::vector<const cNQFaceEntry*>& selected,
                                                    const cNQGUID& skinTone, const cNQGUID& hairTone) {
    cIShape* neutral = mGeometry.GetNeutralFaceShape(ageCode, genderCode);
    if (!neutral) return;
    std::vector<int32_t> levels;
    neutral->GetLevels(&levels);
    for (int32_t level : levels) {
        cNQFaceGeometry* record = mGeometry.GetFaceGeometry(ageCode, genderCode, level);
        if (!record) continue;
        // A new selection replaces the old fittings: overlays taken off stop following.
        record->attachments.clear();
        for (const cNQFaceEntry* entry : selected) {
            // The result is not needed: an entry that cannot be fitted adds no attachment, and the
            // next ones are still tried.
            if (entry) FitMeshOverlay(*entry, *record, skinTone, hairTone);
        }
    }
}

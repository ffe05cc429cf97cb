// Exporting a character's body-and-face models for its life stage and every later one,
// with a body skin per model, so that its face goes with it when it ages. The models of a
// stage: the skeleton's copy stripped to a bare shape holder, one model for the face and
// one per fitted mesh overlay, each saved as a "_cres" root with its "_shpe" shapes and
// "_gmnd" geometry levels.
#include "characters/builder/NQCharacterStageExport.h"

#include "animation/channels/IChannelUberOutlet.h"
#include "catalogs/parts/NQPartItemSkin.h"
#include "characters/builder/NQCharacterAssembly.h"
#include "characters/builder/NQCharacterModelFaces.h"
#include "characters/builder/NQCharacterRecord.h"
#include "characters/builder/NQCharacterServices.h"
#include "characters/builder/NQPartSlots.h"
#include "characters/faces/INQFaceResource.h"
#include "characters/faces/INQFaceSystem.h"
#include "characters/faces/NQFaceCodes.h"
#include "characters/faces/NQFaceResource.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "geometry/node/GeometryNode.h"
#include "math/KRRigidTransform.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"
#include "resdb/persist/ISGResource.h"
#include "resdb/segments/KRDBSegment.h"
#include "scenegraph/extensions/DataListExtension.h"
#include "scenegraph/extensions/IDataListExtension.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/nodes/IResourceNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/SGExtensionRemoval.h"
#include "scenegraph/nodes/SGShapeRefSearch.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/walks/SGDataListSearch.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "scenegraph/nodes/SGQueryAs.h"
#include "scenegraph/skins/SGSkinBinding.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace nNQCharacterExport {

using namespace nNQPartSlots;
constexpr uint8_t kFemale = 2;
constexpr uint8_t kBaby = 0x20;
// Every model is saved with this node value. The value it had before goes into the category of its
// body skin instead.
constexpr uint32_t kSavedModelValue = 9;
constexpr uint32_t kNewSkinFlags = 1;
constexpr uint8_t kBodyOutfit = 2;
// The search for a free body skin instance starts here and counts upward.
constexpr uint32_t kFirstNewInstance = 2;
constexpr uint32_t kTemporaryFaceInstance = 1;
// Registration and removal of the temporary face both go through this name, so the two must stay
// the same.
constexpr char kTemporaryFace[] = "tempArch";
constexpr char kFaceSubset[] = "face";
constexpr float kFullAmount = 1.0f;
constexpr char kLogGroup[] = "CharacterBuilder";
constexpr uint32_t kMessageLevel = 8;

// A format passed here must take exactly two unsigned 32-bit values, in the order a, b.
void Note(const char* format, uint32_t a, uint32_t b) {
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__).Log(kLogGroup, kKRLogWarning, format, a, b);
}

// The face system's gender code of a description's gender.
int32_t GenderCode(uint8_t gender) { return gender == kFemale ? 0 : 1; }

// A model's node value (its resource node's user value).
uint32_t NodeValue(cICompositionTreeNode* model) {
    // A model without a resource node reads as 0, the same value that marks a face model.
    cKRAutoRef<cIResourceNode> resource = SGQueryAs<cIResourceNode>(model);
    return resource ? resource->GetUserValue() : 0;
}

void SetNodeValue(cICompositionTreeNode* model, uint32_t value) {
    if (cKRAutoRef<cIResourceNode> resource = SGQueryAs<cIResourceNode>(model)) resource->SetUserValue(value);
}

cKRResKey ResourceKeyOf(cICompositionTreeNode* model) {
    cKRResKey key;
    // The key stays as constructed when the model is not a resource, so a caller cannot tell that
    // case from the result alone.
    if (cKRAutoRef<cISGResource> resource = SGQueryAs<cISGResource>(model)) resource->GetResourceKey(&key);
    return key;
}

}  // namespace nNQCharacterExport

// Finds the stage's code in the ageing order and returns the rest of the list from there. The baby
// stage is dropped when the catalog has no hair for it. A stage that is not one of the seven
// single flags gives an empty list.
std::vector<int32_t> cNQCharacterStageExport::ExportStageCodes(uint8_t stage) {
    using namespace nNQCharacterExport;
    // Each start stage exports itself and every later stage, in ageing order.
    static const std::vector<int32_t> kOrder = {5, 0, 1, 2, 7, 3, 4};
    const int32_t code = NQAgeFlagToCode(stage);
    // Only a single flag is accepted: 0x08 passes, while a combination such as 0x18 does not and
    // ends the method with no codes.
    const bool known = stage == 0x01 || stage == 0x02 || stage == 0x04 || stage == 0x08 || stage == 0x10 ||
                       stage == 0x20 || stage == 0x40;
    if (!known) return {};
    // A start code of 7 gives 7, 3, 4. A code absent from the order would give an empty list,
    // which is why front() is guarded by empty() below.
    std::vector<int32_t> codes(std::find(kOrder.begin(), kOrder.end(), code), kOrder.end());
    auto catalog = NQCharacterPartCatalog();
    // Without a catalog the hair cannot be checked, and the baby stage then stays in the list.
    if (!codes.empty() && codes.front() == NQAgeFlagToCode(kBaby) && catalog) {
        std::vector<cINQPartSkin*> hair;
        // The search uses the record's own gender, tones and species, so the answer depends on
        // this character and not on the catalog as a whole.
        catalog->FindSkins(hair, kBaby, mRecord.GetGender(), &mRecord.GetSkinColor(), &mRecord.GetHairColor(),
                           mRecord.GetSpecies(), kHair, uint16_t(catalog->GetNakedCategory()), nullptr);
        // Only the first code goes; the later stages are still exported.
        if (hair.empty()) codes.erase(codes.begin());
    }
    return codes;
}

// Loads the face system with this character's look: the tones, the appearance of a casual body,
// then the face record of the group at full amount. The record itself is only read. The caller has
// to unregister the temporary face when the export ends.
void cNQCharacterStageExport::ApplyTemporaryArchetype(cINQFaceSystem* faces, uint32_t group) {
    using namespace nNQCharacterExport;
    // Clearing comes first, so that the tones, appearance and custom face set below are applied to
    // a cleared face.
    faces->ClearFace();
    faces->SetSkinToneGuid(mRecord.GetSkinColor());
    faces->SetHairToneGuid(mRecord.GetHairColor());
    auto catalog = NQCharacterPartCatalog();
    // Null when there is no catalog or the record has no such list; the loop below then runs over
    // an empty vector.
    const std::vector<cKRResKey>* bodies =
        catalog ? mRecord.FindPartList(kBody, catalog->GetCasual1Category()) : nullptr;
    // The conditional yields a temporary vector, so the loop walks a copy of the list and not the
    // record's own.
    for (const cKRResKey& key : bodies ? *bodies : std::vector<cKRResKey>{}) {
        auto skin = NQLoadCharacterResource<cINQPartSkin>(key);
        std::string material;
        // The way to the material has two steps: the part key loads the skin, and the skin's
        // resource key loads the model that names the material. If either step fails, the next
        // body is tried; the first one that succeeds ends the loop.
        if (!skin ||
            !NQModelFaceMaterial(NQLoadCharacterResource<cICompositionTreeNode>(skin->GetResourceKey()), material))
            continue;
        faces->ApplyCustomAppearance(material.c_str(), true);
        break;
    }
    // If this record does not load, no custom face is registered and the face keeps only the tones
    // and appearance set above.
    const cKRResKey faceKey{cNQFaceResource::kCLSID, group, kTemporaryFaceInstance, 0};
    if (auto face = NQLoadCharacterResource<cINQFaceResource>(faceKey)) {
        faces->RegisterCustomFace(face, kTemporaryFace);
        faces->AddCustomFaceEntry(kTemporaryFace, kFullAmount);
    }
}

// Exports the current face into a new face resource and saves it under the given group and
// instance. Whatever has been applied to the face system by then is what gets written, so any
// archetype must be applied before this call.
bool cNQCharacterStageExport::SaveFaceRecord(cINQFaceSystem* faces, cIKRDBSegment* segment, uint32_t group,
                                         uint32_t instance) {
    using namespace nNQCharacterExport;
    auto manager = NQCharacterResources();
    cKRAutoRef<cIKRUnknown> made(cNQFaceResource::Create());
    // Both references below are views of this one object: the face system fills it through the
    // first, and the manager saves it through the second.
    cKRAutoRef<cINQFaceResource> face = SGQueryAs<cINQFaceResource>(made.Get());
    cKRAutoRef<cIKRPersistResource> resource = SGQueryAs<cIKRPersistResource>(made.Get());
    if (!manager || !face || !resource) return false;
    faces->ExportFace(face);
    const cKRResKey key{cNQFaceResource::kCLSID, group, instance, 0};
    resource->SetKey(key);
    // Written over the old record, so that a failed save leaves the old face in place.
    if (!manager->SaveResource(resource, key, segment)) {
        Note("the face record (group %08x, instance %08x) was not saved\n", group, instance);
        return false;
    }
    // Removing the key from the manager makes a later load read the record just written and not an
    // older cached face. This is done only after a successful save.
    manager->RemoveResource(key);
    return true;
}

// Uses the record as working state: for each stage it sets the age, skeleton and hair, builds and
// saves the models, writes one body skin per model, and finally puts the record back. The result
// is false when a required service or the segment is absent or a save fails. A stage without a
// neutral face is skipped and does not make it false.
bool cNQCharacterStageExport::ExportStageSkins(cIKRDBSegment* segment, uint32_t group, bool temporaryArchetype,
                                           bool singleStage, const cNQGUID* hairTone, const cNQGUID* skinOverride,
                                           uint32_t faceInstance) {
    using namespace nNQCharacterExport;
    auto faces = NQCharacterService<cINQFaceSystem>(cINQFaceSystem::kServiceID);
    auto catalog = NQCharacterPartCatalog();
    auto manager = NQCharacterResources();
    if (!segment || !faces || !catalog || !manager) {
        // The four tests add up as 0 or 1 each, so a message with 3 means that just one of them
        // was absent.
        Note("export needs a segment, the face system, the catalog and the resources (%u of 4 there, group %08x)\n",
             uint32_t(bool(segment)) + bool(faces) + bool(catalog) + bool(manager), group);
        return false;
    }
    // Has to come before the face record is saved below, since that save exports the face system's
    // current face.
    if (temporaryArchetype) ApplyTemporaryArchetype(faces, group);
    // These four values are taken before the loop, because each stage overwrites the record's age,
    // skeleton and hair.
    const uint8_t age = mRecord.GetAge();
    const cKRResKey skeleton = mRecord.GetSkeletonKey();
    const float stretch = mRecord.GetStretch();
    const cNQGUID hair = mRecord.GetHairColor();
    // The skeleton goes back by its saved key and is not chosen again, so the record ends with
    // exactly the skeleton it had.
    auto restore = [&] {
        mRecord.SetAge(age);
        mRecord.SetStretch(stretch);
        mRecord.SetSkeletonKey(skeleton);
        mRecord.SetHairColor(hair);
    };
    // Instance 0 means that no face record is wanted, which counts as success. A failed save
    // leaves the code list empty, so no stage runs but the cleanup at the end still does.
    bool ok = faceInstance == 0 || SaveFaceRecord(faces, segment, group, faceInstance);
    std::vector<int32_t> codes = ok ? ExportStageCodes(age) : std::vector<int32_t>{};
    // The list starts with the record's own stage, or with the next one when the baby stage was
    // dropped, so one code is kept.
    if (singleStage && !codes.empty()) codes.resize(1);
    // Instances handed out during this call, kept so that two skins cannot get the same number
    // whatever the segment reports about fresh records.
    std::set<uint32_t> used;
    for (int32_t code : codes) {
        // Leaves by break and not by return, so that the record is restored and the temporary face
        // unregistered after a failure too.
        if (!ok) break;
        // The age is set first because the hair tone search below reads it back from the record.
        mRecord.SetAge(uint8_t(NQAgeCodeToFlag(uint32_t(code))));
        mRecord.ChooseSkeleton();
        std::vector<cINQPartHairTone*> tones;
        catalog->FindHairTones(tones, mRecord.GetAge(), mRecord.GetGender(), mRecord.GetSpecies(), 0, nullptr);
        // Tones are compared by family, so any catalog tone of the wanted family counts as
        // offered.
        auto offered = [&](const cNQGUID& tone) {
            return std::any_of(tones.begin(), tones.end(),
                               [&](cINQPartHairTone* t) { return *t->GetFamily() == tone; });
        };
        // The requested tone wins if this age offers it, then the character's original tone, then
        // the first tone offered. With no tones at all the original stays. The fallback starts
        // from the original at every stage, so a substitute chosen for one age does not carry over
        // to the next.
        cNQGUID chosenHair = hair;
        if (hairTone && offered(*hairTone))
            chosenHair = *hairTone;
        else if (!offered(hair) && !tones.empty())
            chosenHair = *tones.front()->GetFamily();
        mRecord.SetHairColor(chosenHair);
        // An override goes to the face system and the saved skins; the record's own skin tone is
        // not changed.
        const cNQGUID skinTone = skinOverride ? *skinOverride : mRecord.GetSkinColor();
        faces->SetSkinToneGuid(skinTone);
        faces->SetHairToneGuid(chosenHair);
        const int32_t genderCode = GenderCode(mRecord.GetGender());
        cIShape* neutral = faces->GetNeutralFaceShape(code, genderCode);
        if (!neutral) {
            Note("no neutral face for age code %u, gender code %u: the stage is skipped\n", uint32_t(code),
                 uint32_t(genderCode));
            continue;
        }
        // A negative handle means no material was built, and the neutral shape then keeps the
        // binding it has.
        const int32_t handle = faces->BuildFaceMaterial(code, genderCode, 0);
        cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
        const char* faceMaterial = materials && handle >= 0 ? materials->GetMaterialName(handle) : nullptr;
        // The binding is made on the face system's own shape before the models are built, so the
        // copy made for the face model carries it.
        if (faceMaterial) neutral->SetMaterialBinding(faceMaterial, kFaceSubset);
        faces->RebuildFace(code, genderCode, true);

        std::vector<cKRAutoRef<cICompositionTreeNode>> models;
        BuildStageModels(code, genderCode, models);
        // The original values are kept here by model index, because the next call overwrites them
        // and the skins need them as categories.
        std::vector<uint32_t> values;
        for (auto& model : models) {
            values.push_back(NodeValue(model));
            SetNodeValue(model, kSavedModelValue);
        }
        // All models of the stage are saved before its first skin, so no skin is written for a
        // stage whose models failed. Code 7 gives the name age7.
        ok = SaveModels(models, segment, ("age" + std::to_string(code)).c_str(), group);
        for (size_t i = 0; ok && i < models.size(); ++i) {
            cKRAutoRef<cNQPartItemSkin> skin(new cNQPartItemSkin);
            skin->SetFlags(kNewSkinFlags);
            skin->SetSkinTone(skinTone);
            skin->SetHairTone(chosenHair);
            skin->SetAge(mRecord.GetAge());
            skin->SetGender(mRecord.GetGender());
            skin->SetSpecies(mRecord.GetSpecies());
            // This is the value set when the model was built: 0 for the face, the overlay's
            // category for the others.
            skin->SetCategory(uint16_t(values[i]));
            skin->SetOutfit(kBodyOutfit);
            skin->SetResourceKey(ResourceKeyOf(models[i]));
            uint32_t instance = kFirstNewInstance;
            // An instance must be free both in this call and in the segment. If the segment
            // already holds 2 and 3, the first skin gets 4 and the next 5.
            while (used.count(instance) || segment->HasRecord(cKRResKey{kNQPartSkinType, group, instance, 0}))
                ++instance;
            used.insert(instance);
            const cKRResKey key{kNQPartSkinType, group, instance, 0};
            skin->SetKey(key);
            ok = manager->SaveResource(skin.Get(), key, segment);
            if (!ok) Note("body skin (group %08x, instance %08x) was not saved\n", group, instance);
        }
    }
    // The description comes back to its own stage whether or not every stage was saved.
    restore();
    segment->Flush();
    // Undoes the registration made by ApplyTemporaryArchetype, after failed exports as well.
    if (temporaryArchetype) faces->UnregisterCustomFace(kTemporaryFace);
    return ok;
}

namespace nNQCharacterStages {

// Skins with these names are stripped from the base node, since each stage model brings its own
// shape.
constexpr const char* kPartSkins[] = {"face", "body", "top", "bottom", "hair"};
constexpr char kFaceSubset[] = "face";
constexpr uint32_t kDeepCopy = 1;
constexpr uint32_t kFaceModelValue = 0;
// Attachment points that follow the sculpted face: the region whose displacement moves
// them and the grip node of the model.
constexpr const char* kGrips[][2] = {{"mouth", "mouth_grip"}, {"eyes", "glasses_grip"}};
constexpr int32_t kCharacterMaskBit = 14;
constexpr char kBoneAdjust[] = "bone_adjust";
constexpr char kBoneAdjustTag[] = "bone_adjust_bone_tag";
constexpr char kBoneAdjustTranslation[] = "bone_adjust_translation";
constexpr char kBoneAdjustRotation[] = "bone_adjust_rotation";
constexpr char kLogGroup[] = "CharacterBuilder";
constexpr uint32_t kMessageLevel = 8;

using tModels = std::vector<cKRAutoRef<cICompositionTreeNode>>;

// The format must take a string first and a 32-bit value second; callers without a text pass an
// empty one to keep that order.
void Note(const char* format, const char* text, uint32_t value) {
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__).Log(kLogGroup, kKRLogWarning, format, text, value);
}

// The node's shape holder (its first shape reference, or a new one under it).
cKRAutoRef<cIShapeRefNode> ShapeHolder(cICompositionTreeNode* node) {
    if (cICompositionTreeNode* found = FindShapeRefNode(node)) return SGQueryAs<cIShapeRefNode>(found);
    cKRAutoRef<cICompositionTreeNode> made;
    // A new holder is added under the node at once, so the node's tree keeps it after the local
    // reference is gone.
    if (!KRCreateInstance(cShapeRefNode::kCLSID, made.Receive()) || !made || !node->AddChild(made)) return {};
    return SGQueryAs<cIShapeRefNode>(made.Get());
}

// A deep copy of the prepared node holding a copy of shape, with the node value.
cKRAutoRef<cICompositionTreeNode> ModelWith(cICompositionTreeNode* prepared, cIShape* shape, uint32_t value) {
    // Node and shape are both cloned, so that naming, rebinding and grip records on one model
    // touch neither the prepared node nor the face system's shapes.
    cKRAutoRef<cICompositionTreeNode> copy;
    if (!prepared->Clone(kDeepCopy, cICompositionTreeNode::kIID, copy.ReceiveVoid(), nullptr) || !copy) return {};
    cKRAutoRef<cIShape> shapeCopy;
    if (!shape->Clone(kDeepCopy, cIShape::kIID, shapeCopy.ReceiveVoid(), nullptr) || !shapeCopy) return {};
    cKRAutoRef<cIShapeRefNode> holder = ShapeHolder(copy);
    if (!holder) return {};
    holder->AddShape(shapeCopy.Get());
    if (cKRAutoRef<cIResourceNode> resource = SGQueryAs<cIResourceNode>(copy.Get())) resource->SetUserValue(value);
    return copy;
}

// Names the resource in group and segment and writes it there; false when it is not saved.
bool SaveNamed(cIKRUnknown* object, const std::string& name, cIKRDBSegment* segment, uint32_t group,
               cKRResKey* key = nullptr) {
    // Naming comes first, since it decides the key and segment, and the write follows. An object
    // that is not a resource gives false without a message.
    cKRAutoRef<cISGResource> resource = SGQueryAs<cISGResource>(object);
    if (!resource) return false;
    cKRString formatted;
    SGResourceKeyToName(&formatted, name.c_str(), group, nullptr);
    if (!resource->SetName(formatted.CStr(), segment)) {
        Note("model resource %s (group 0x%08x) cannot take its name\n", name.c_str(), group);
        return false;
    }
    // Marked as modified so that the flush writes the resource even if nothing else has changed
    // it.
    resource->SetModified(true);
    const bool saved = resource->FlushModified();
    // The key is filled in even when the write failed, so callers must go by the return value.
    if (key) resource->GetResourceKey(key);
    if (!saved) Note("model resource %s (group 0x%08x) was not saved\n", name.c_str(), group);
    return saved;
}

// Drops the resource from the manager's caches: the saved record is the copy that counts.
void Forget(cIKRUnknown* object) {
    cKRAutoRef<cISGResource> resource = SGQueryAs<cISGResource>(object);
    auto manager = NQCharacterResources();
    cKRResKey key;
    if (resource && manager && resource->GetResourceKey(&key)) manager->RemoveResource(key);
}

// A new geometry node over a copy of the node's data container (what a saved level
// needs). Saving names the container after the node, in the export's package: the copy
// keeps the face system's own face mesh under its own key, so that later edits still
// start from the neutral face and not from the face just exported.
cKRAutoRef<cIGeometryNode> CopyGeometryNode(cIGeometryNode* node) {
    cKRAutoRef<cIGeometryNode> copy;
    cKRAutoRef<cIGeometryDataContainer> container;
    if (!KRCreateInstance(cGeometryNode::kCLSID, copy.Receive()) || !copy) return {};
    // A node without a data container is not a failure: the new, empty geometry node is returned.
    // A container that cannot be cloned gives null.
    if (!node->GetGeometryDataContainer(container.Receive()) || !container) return copy;
    cKRAutoRef<cIGeometryDataContainer> data;
    if (!container->Clone(cIGeometryDataContainer::kIID, data.ReceiveVoid()) || !data) return {};
    copy->SetGeometryDataContainer(data);
    return copy;
}

// The geometry of the first shape is named by the model alone; later shapes add their
// index, since one name per level would give every shape's geometry the same record.
// Each grip whose region the sculpted face moved gets a bone-adjust record: the face
// skeleton's bone moved by the region's displacement, taken into the grip's own frame.
void AddGrips(cINQFaceSystem* faces, cICompositionTreeNode* model, int32_t ageCode, int32_t genderCode) {
    for (const auto& [region, grip] : kGrips) {
        Vector3f displacement{};
        // False leaves the grip as it is, without a message.
        if (!faces->GetRegionDisplacement(ageCode, genderCode, region, &displacement)) continue;
        cITransformNode* node = FindNodeByName(grip, model, kCharacterMaskBit);
        Vector3f position{};
        Quaternionf rotation{};
        if (!node || !faces->GetFaceBoneTransform(ageCode, genderCode, grip, &position, &rotation)) {
            Note("grip %s (age code %u) has no node or face bone: not adjusted\n", grip, uint32_t(ageCode));
            continue;
        }
        cKRRigidTransform world;
        node->GetWorldRigidTransform(&world);
        // Rotates the displacement in place from world axes into the grip's axes. For a grip
        // turned 90 degrees about z, a world displacement of (0, 1, 0) becomes (1, 0, 0).
        Quaternionf::InverseRotateVector(displacement, world.rotation);
        cKRAutoRef<cIDataListExtension> record;
        if (!KRCreateInstance(cDataListExtension::kCLSID, record.Receive()) || !record) continue;
        record->SetName(kBoneAdjust);
        record->SetString(kBoneAdjustTag, grip);
        // The translation is the face bone's position plus the rotated displacement; the bone's
        // rotation is stored unchanged.
        record->SetVector3f(kBoneAdjustTranslation, position + displacement);
        record->SetQuaternionf(kBoneAdjustRotation, rotation);
        // Older records of this name are removed first, so that the grip does not end up with two
        // adjustments.
        RemoveDataListExtensions(node, kBoneAdjust);
        node->AddExtension(SGQueryAs<cIExtension>(record.Get()));
    }
}

// For the base age7_0, shape 0 gives age7_0_gmnd at level 0 and age7_0LOD2_gmnd at level 2; shape
// 1 gives age7_0_1_gmnd and age7_0_1LOD2_gmnd.
std::string LevelName(const std::string& base, size_t shape, int32_t level) {
    const std::string owner = shape == 0 ? base : base + "_" + std::to_string(shape);
    return level == 0 ? owner + "_gmnd" : owner + "LOD" + std::to_string(level) + "_gmnd";
}

}  // namespace nNQCharacterStages

// Strips one base node to an empty shape holder and clones it once per shape: first for the
// neutral face, then for each mesh overlay. Models are appended to out, and null is not added. The
// caller must have set the record's stage and rebuilt the face before, because the shapes are
// copied as they stand.
void cNQCharacterStageExport::BuildStageModels(int32_t ageCode, int32_t genderCode,
                                           std::vector<cKRAutoRef<cICompositionTreeNode>>& out) {
    using namespace nNQCharacterStages;
    auto faces = NQCharacterService<cINQFaceSystem>(cINQFaceSystem::kServiceID);
    if (!faces) {
        Note("no face system: no models of age code %s%d\n", "", uint32_t(ageCode));
        return;
    }
    cKRAutoRef<cICompositionTreeNode> prepared;
    mAssembly.BuildBaseNode(prepared.Receive());
    if (!prepared) return;
    cKRAutoRef<cIShapeRefNode> holder = ShapeHolder(prepared);
    if (!holder) {
        Note("the base node of age code %s%d has no shape holder\n", "", uint32_t(ageCode));
        return;
    }
    std::vector<cIKRUnknown*> shapes;
    // The shapes are listed first and removed afterwards, so the holder is not changed while it is
    // being walked.
    holder->GetShapes(&shapes);
    for (cIKRUnknown* shape : shapes) holder->RemoveShape(shape);
    // The inner loop searches again after each removal, so several skins of the same name all go.
    for (const char* name : kPartSkins)
        while (cISkinExtension* skin = FindSkinByName(prepared, name, nullptr)) RemoveSkin(skin);
    RemoveExtensionsInSubtree(cIChannelUberOutlet::kIID, prepared);

    cIShape* neutral = faces->GetNeutralFaceShape(ageCode, genderCode);
    if (!neutral) {
        Note("no neutral face of age code %s%d: no models\n", "", uint32_t(ageCode));
        return;
    }
    // If the face cannot be cloned it is left out, and the overlays are still tried.
    if (auto face = ModelWith(prepared, neutral, kFaceModelValue)) {
        // The grips are adjusted on the face's copy and not on the prepared node, so the overlay
        // models cloned below do not get the records.
        AddGrips(faces, face, ageCode, genderCode);
        out.push_back(face);
    }
    std::vector<cKRAutoRef<cIShape>> overlays;
    std::vector<uint32_t> categories;
    faces->GetMeshOverlayAttachments(ageCode, genderCode, overlays, &categories);
    for (size_t i = 0; i < overlays.size(); ++i) {
        // The category list may be shorter than the overlay list; overlays beyond its end get 0.
        const uint32_t category = i < categories.size() ? categories[i] : 0;
        if (auto model = overlays[i] ? ModelWith(prepared, overlays[i], category) : cKRAutoRef<cICompositionTreeNode>())
            out.push_back(model);
    }
}

// Saves from the inside out: the geometry levels of a shape, then the shape, then the root node,
// so that each holder is written after what it holds has its final name. A failed save does not
// stop the rest but makes the result false.
bool cNQCharacterStageExport::SaveModelNode(cICompositionTreeNode* node, cIKRDBSegment* segment,
                                            const std::string& base, uint32_t group) {
    using namespace nNQCharacterStages;
    auto faces = NQCharacterService<cINQFaceSystem>(cINQFaceSystem::kServiceID);
    cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
    cKRAutoRef<cIShapeRefNode> holder = SGQueryAs<cIShapeRefNode>(FindShapeRefNode(node));
    std::vector<cIKRUnknown*> shapes;
    if (holder) holder->GetShapes(&shapes);
    bool saved = true;
    for (size_t i = 0; i < shapes.size(); ++i) {
        cKRAutoRef<cIShape> shape = SGQueryAs<cIShape>(shapes[i]);
        if (!shape) continue;
        // The face's composed material becomes a custom one stored beside the model.
        const char* faceMaterial = shape->GetBoundMaterialName(kFaceSubset);
        cIMaterialDefinition* definition =
            faceMaterial && materials ? materials->GetDefinition(materials->AcquireMaterial(faceMaterial)) : nullptr;
        // Only a material whose definition has a non-empty type is turned into a custom one;
        // otherwise the shape keeps its binding.
        if (faces && definition && definition->GetMaterialType() && *definition->GetMaterialType()) {
            const int32_t handle = faces->CreateCustomFaceMaterial(faceMaterial, segment, nullptr, group, 0);
            const char* custom = handle ? materials->GetMaterialName(handle) : nullptr;
            if (custom) shape->SetMaterialBinding(custom, kFaceSubset);
        }
        // The levels are listed before the loop, because the loop puts new geometry into the same
        // shape.
        std::vector<int32_t> levels;
        shape->GetLevels(&levels);
        for (int32_t level : levels) {
            cIGeometryNode* geometry = shape->GetGeometry(level);
            cKRAutoRef<cIGeometryNode> copy = geometry ? CopyGeometryNode(geometry) : cKRAutoRef<cIGeometryNode>();
            if (!copy) {
                Note("model level %s (level %u) has no geometry that can be copied: not saved\n",
                     LevelName(base, i, level).c_str(), uint32_t(level));
                continue;
            }
            // The copy goes in at the same level before the shape is saved, so the shape is
            // written with the copy and not with the face system's mesh.
            shape->AddGeometry(copy, level);
            // The save stands left of the && so that it runs even after an earlier failure; the
            // same holds for the shape and the root below.
            saved = SaveNamed(copy.Get(), LevelName(base, i, level), segment, group) && saved;
        }
        // The shape index follows the base directly: shape 0 of age7_0 becomes age7_00_shpe.
        saved = SaveNamed(shape.Get(), base + std::to_string(i) + "_shpe", segment, group) && saved;
        Forget(shape.Get());
    }
    saved = SaveNamed(node, base + "_cres", segment, group) && saved;
    Forget(node);
    return saved;
}

// Each model's name ends in its index in the list, so the second model of age7 has the base
// age7_1. Null entries are skipped but still use up their index.
bool cNQCharacterStageExport::SaveModels(const std::vector<cKRAutoRef<cICompositionTreeNode>>& models,
                                     cIKRDBSegment* segment, const char* name, uint32_t group) {
    if (!segment || !name) return false;
    bool saved = true;
    for (size_t i = 0; i < models.size(); ++i)
        if (models[i])
            saved = SaveModelNode(models[i], segment, std::string(name) + "_" + std::to_string(i), group) && saved;
    // The flush runs even after a failed save, so the models that were saved are still written
    // out.
    const bool flushed = segment->Flush();
    return flushed && saved;
}

// Exporting a character's body-and-face models for its life stage and every later one,
// with a body skin per model, so that its face goes with it when it ages.
#include "characters/builder/NQCharacterBuilder.h"

#include "catalogs/parts/NQPartItemSkin.h"
#include "characters/builder/NQCharacterModelFaces.h"
#include "characters/builder/NQCharacterServices.h"
#include "characters/faces/INQFaceResource.h"
#include "characters/faces/INQFaceSystem.h"
#include "characters/faces/NQFaceCodes.h"
#include "characters/faces/NQFaceResource.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "resdb/persist/ISGResource.h"
#include "resdb/segments/KRDBSegment.h"
#include "scenegraph/nodes/IResourceNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace nNQCharacterExport {

constexpr uint32_t kBody = 0x02;
constexpr uint8_t kFemale = 2;
constexpr uint8_t kBaby = 0x20;
constexpr uint32_t kHairSlot = 0x01;
constexpr uint32_t kSavedModelValue = 9;
constexpr uint32_t kNewSkinFlags = 1;
constexpr uint8_t kBodyOutfit = 2;
// The search for a free body skin instance starts from this number.
constexpr uint32_t kFirstNewInstance = 2;
constexpr uint32_t kTemporaryFaceInstance = 1;
constexpr char kTemporaryFace[] = "tempArch";
constexpr char kFaceSubset[] = "face";
constexpr float kFullAmount = 1.0f;
constexpr char kLogGroup[] = "CharacterBuilder";
constexpr uint32_t kMessageLevel = 8;

// Formats passed here need two integer conversions, as both values are handed on as unsigned
// 32-bit numbers.
void Note(const char* format, uint32_t a, uint32_t b) {
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__).Log(kLogGroup, kKRLogWarning, format, a, b);
}

// The face system's gender code of a description's gender.
int32_t GenderCode(uint8_t gender) { return gender == kFemale ? 0 : 1; }

// A model's node value (its resource node's user value).
uint32_t NodeValue(cICompositionTreeNode* model) {
    // A model that is not a resource node reads as 0, and SetNodeValue passes over it without a
    // message.
    cKRAutoRef<cIResourceNode> resource = SGQueryAs<cIResourceNode>(model);
    return resource ? resource->GetUserValue() : 0;
}

void SetNodeValue(cICompositionTreeNode* model, uint32_t value) {
    if (cKRAutoRef<cIResourceNode> resource = SGQueryAs<cIResourceNode>(model)) resource->SetUserValue(value);
}

cKRResKey ResourceKeyOf(cICompositionTreeNode* model) {
    cKRResKey key;
    if (cKRAutoRef<cISGResource> resource = SGQueryAs<cISGResource>(model)) resource->GetResourceKey(&key);
    return key;
}

}  // namespace nNQCharacterExport

// Gives the codes to export, from the start stage to the end of the ageing order. The order is not
// numeric: a stage whose code is 1 gives 1, 2, 7, 3, 4.
std::vector<int32_t> cNQCharacterBuilder::ExportStageCodes(uint8_t stage) {
    using namespace nNQCharacterExport;
    // Each start stage exports itself and every later stage, in ageing order.
    static const std::vector<int32_t> kOrder = {5, 0, 1, 2, 7, 3, 4};
    const int32_t code = NQAgeFlagToCode(stage);
    const bool known = stage == 0x01 || stage == 0x02 || stage == 0x04 || stage == 0x08 || stage == 0x10 ||
                       stage == 0x20 || stage == 0x40;
    // Takes exactly one age flag: a combination such as 0x03 gives an empty list, and so nothing
    // to export.
    if (!known) return {};
    // A code that is not in the order makes the search stop at the end, which leaves the list
    // empty.
    std::vector<int32_t> codes(std::find(kOrder.begin(), kOrder.end(), code), kOrder.end());
    auto catalog = NQCharacterPartCatalog();
    // A baby start stage is dropped when the catalog has no hair for this gender, species and pair
    // of colours, and the export then begins with the next stage. Without a catalog the stage
    // stays in.
    if (!codes.empty() && codes.front() == NQAgeFlagToCode(kBaby) && catalog) {
        std::vector<cINQPartSkin*> hair;
        catalog->FindSkins(hair, kBaby, mGender, &mSkinColor, &mHairColor, mSpecies, kHairSlot,
                           uint16_t(catalog->GetNakedCategory()), nullptr);
        if (hair.empty()) codes.erase(codes.begin());
    }
    return codes;
}

// Sets up the face system from the description's colours, the face material of its casual1 body
// and a face record in the group. The custom face stays registered afterwards, and
// ExportStageSkins unregisters it at its end.
void cNQCharacterBuilder::ApplyTemporaryArchetype(cINQFaceSystem* faces, uint32_t group) {
    using namespace nNQCharacterExport;
    faces->ClearFace();
    faces->SetSkinToneGuid(mSkinColor);
    faces->SetHairToneGuid(mHairColor);
    auto catalog = NQCharacterPartCatalog();
    const std::vector<cKRResKey>* bodies = catalog ? FindPartList(kBody, catalog->GetCasual1Category()) : nullptr;
    // A missing list is walked as an empty one. Parts that do not load or have no face material
    // are passed over, and the first that has one ends the loop.
    for (const cKRResKey& key : bodies ? *bodies : std::vector<cKRResKey>{}) {
        auto skin = NQLoadCharacterResource<cINQPartSkin>(key);
        std::string material;
        if (!skin || !NQModelFaceMaterial(NQLoadCharacterResource<cICompositionTreeNode>(skin->GetResourceKey()), material))
            continue;
        faces->ApplyCustomAppearance(material.c_str(), true);
        break;
    }
    const cKRResKey faceKey{cNQFaceResource::kCLSID, group, kTemporaryFaceInstance, 0};
    // If the record does not load, no custom face is registered and the face keeps just the tones
    // and material applied above.
    if (auto face = NQLoadCharacterResource<cINQFaceResource>(faceKey)) {
        faces->RegisterCustomFace(face, kTemporaryFace);
        faces->AddCustomFaceEntry(kTemporaryFace, kFullAmount);
    }
}

// Writes the face system's current face into a new record. It returns false if the record cannot
// be made or saved, and ExportStageSkins then exports no stages.
bool cNQCharacterBuilder::SaveFaceRecord(cINQFaceSystem* faces, cIKRDBSegment* segment, uint32_t group,
                                         uint32_t instance) {
    using namespace nNQCharacterExport;
    auto manager = NQCharacterResources();
    cKRAutoRef<cIKRUnknown> made(cNQFaceResource::Create());
    // Two interfaces of the same new object: the face is filled through one, and the key is set
    // and the record saved through the other.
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
    manager->RemoveResource(key);
    return true;
}

// Runs through the life stages, and for each one sets the description to that age, rebuilds the
// face, saves the models and then writes a body skin for each model. The description's fields
// serve as working state meanwhile and are put back at the end.
bool cNQCharacterBuilder::ExportStageSkins(cIKRDBSegment* segment, uint32_t group, bool temporaryArchetype,
                                           bool singleStage, const cNQGUID* hairTone, const cNQGUID* skinOverride,
                                           uint32_t faceInstance) {
    using namespace nNQCharacterExport;
    auto faces = NQCharacterService<cINQFaceSystem>(cINQFaceSystem::kServiceID);
    auto catalog = NQCharacterPartCatalog();
    auto manager = NQCharacterResources();
    if (!segment || !faces || !catalog || !manager) {
        Note("export needs a segment, the face system, the catalog and the resources (%u of 4 there, group %08x)\n",
             uint32_t(bool(segment)) + bool(faces) + bool(catalog) + bool(manager), group);
        return false;
    }
    // Has to come before the face record is saved, since that record is exported from whatever
    // face the system holds at that moment.
    if (temporaryArchetype) ApplyTemporaryArchetype(faces, group);
    // These four are the fields the loop overwrites, directly or through ChooseSkeleton. The skin
    // colour is not among them because an override is kept in a local.
    const uint8_t age = mAge;
    const cKRResKey skeleton = mSkeleton;
    const float stretch = mStretch;
    const cNQGUID hair = mHairColor;
    // Puts the saved values back as they were and does not call ChooseSkeleton, so a skeleton key
    // or stretch that came from elsewhere, as after a merge, survives the export.
    auto restore = [&] {
        mAge = age;
        mStretch = stretch;
        mSkeleton = skeleton;
        mHairColor = hair;
    };
    // Instance 0 means that no face record is wanted. A failed save leaves the stage list empty,
    // but control still goes on to the restore, flush and unregister steps below.
    bool ok = faceInstance == 0 || SaveFaceRecord(faces, segment, group, faceInstance);
    std::vector<int32_t> codes = ok ? ExportStageCodes(age) : std::vector<int32_t>{};
    // Keeps the first code, which is the stage after the baby stage if that one was dropped for
    // lack of hair.
    if (singleStage && !codes.empty()) codes.resize(1);
    std::set<uint32_t> used;
    for (int32_t code : codes) {
        if (!ok) break;
        // The age comes first: ChooseSkeleton and the hair tone search below both read it.
        mAge = uint8_t(NQAgeCodeToFlag(uint32_t(code)));
        ChooseSkeleton();
        std::vector<cINQPartHairTone*> tones;
        catalog->FindHairTones(tones, mAge, mGender, mSpecies, 0, nullptr);
        auto offered = [&](const cNQGUID& tone) {
            return std::any_of(tones.begin(), tones.end(), [&](cINQPartHairTone* t) { return *t->GetFamily() == tone; });
        };
        // Starts from the saved colour and not from mHairColor, so a substitute used at one stage
        // does not carry over to the next. The requested tone wins if this stage offers it, then
        // the character's own, then the first one offered; with none offered the own colour stays.
        cNQGUID chosenHair = hair;
        if (hairTone && offered(*hairTone))
            chosenHair = *hairTone;
        else if (!offered(hair) && !tones.empty())
            chosenHair = *tones.front()->GetFamily();
        mHairColor = chosenHair;
        const cNQGUID skinTone = skinOverride ? *skinOverride : mSkinColor;
        faces->SetSkinToneGuid(skinTone);
        faces->SetHairToneGuid(chosenHair);
        const int32_t genderCode = GenderCode(mGender);
        cIShape* neutral = faces->GetNeutralFaceShape(code, genderCode);
        if (!neutral) {
            // A stage without a neutral face is passed over and does not count as a failure, so
            // the result can be true although fewer stages were written.
            Note("no neutral face for age code %u, gender code %u: the stage is skipped\n", uint32_t(code),
                 uint32_t(genderCode));
            continue;
        }
        const int32_t handle = faces->BuildFaceMaterial(code, genderCode, 0);
        cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
        // A negative handle or a missing manager gives no name, and the shape then keeps the
        // material it already has.
        const char* faceMaterial = materials && handle >= 0 ? materials->GetMaterialName(handle) : nullptr;
        if (faceMaterial) neutral->SetMaterialBinding(faceMaterial, kFaceSubset);
        faces->RebuildFace(code, genderCode, true);

        std::vector<cKRAutoRef<cICompositionTreeNode>> models;
        BuildStageModels(code, genderCode, models);
        // The node values are read before they are overwritten: the models are saved with 9, while
        // each body skin needs the original value as its category. The two lists match by index.
        std::vector<uint32_t> values;
        for (auto& model : models) {
            values.push_back(NodeValue(model));
            SetNodeValue(model, kSavedModelValue);
        }
        ok = SaveModels(models, segment, ("age" + std::to_string(code)).c_str(), group);
        // The loop stops at the first failed save, and the records written before it are not taken
        // back.
        for (size_t i = 0; ok && i < models.size(); ++i) {
            cKRAutoRef<cNQPartItemSkin> skin(new cNQPartItemSkin);
            skin->SetFlags(kNewSkinFlags);
            skin->SetSkinTone(skinTone);
            skin->SetHairTone(chosenHair);
            skin->SetAge(mAge);
            skin->SetGender(mGender);
            skin->SetSpecies(mSpecies);
            skin->SetCategory(uint16_t(values[i]));
            skin->SetOutfit(kBodyOutfit);
            skin->SetResourceKey(ResourceKeyOf(models[i]));
            // Looks for a number used neither in this run nor in the segment. With instances 2 and
            // 3 already there, the first body skin gets 4 and the second 5. The set lasts across
            // stages, so numbers handed out earlier are not given again.
            uint32_t instance = kFirstNewInstance;
            while (used.count(instance) || segment->HasRecord(cKRResKey{kNQPartSkinType, group, instance, 0})) ++instance;
            used.insert(instance);
            const cKRResKey key{kNQPartSkinType, group, instance, 0};
            skin->SetKey(key);
            ok = manager->SaveResource(skin.Get(), key, segment);
            if (!ok) Note("body skin (group %08x, instance %08x) was not saved\n", group, instance);
        }
    }
    // The description comes back to its own stage whether or not every stage was saved.
    restore();
    // Runs after a failure too, and its outcome does not enter the result.
    segment->Flush();
    if (temporaryArchetype) faces->UnregisterCustomFace(kTemporaryFace);
    return ok;
}

/*
 * Holds the run-time side of a shape: geometry nodes sorted by level of detail, and bindings that
 * give a part name its material, mask and value. Every change of levels or bindings ends in
 * RebuildPartMaterials, which turns the bindings into per-part arrays that Submit hands to the
 * display list. Levels come in through AddGeometry, either from a caller or from the pending
 * names, which must be sorted before a level is chosen from them. Adding or removing a level also
 * notifies the geometry node and the shape's own listeners, before and after the change.
 */
#include "scenegraph/resources/Shape.h"

#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRPropertySet.h"
#include "framework/text/KRString.h"
#include "math/KRBoundingBox.h"
#include "math/KRRigidTransform.h"
#include "math/IKRShapeVolume.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/CompositionTreeNode.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"
#include "scenegraph/api/SGLODInterfaces.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/registries/KRNameIndexRegistry.h"
#include "scenegraph/resources/SGLODName.h"
#include "scenegraph/drawing/SGMaterialApplication.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr char kShapeLogGroup[] = "KRSceneGraph";
constexpr int32_t kShapeLogWarning = 3;
constexpr uint32_t kShapeMaskBits = 32;

bool ShapeTextIsEmpty(const char* text) { return !text || !*text; }

// Parts named like level-of-detail parts bind the material of their own name.
bool ShapeNamesLevelPart(const char* text) { return text && (std::strstr(text, "lod") || std::strstr(text, "LOD")); }

// Null at any stage, be it the node, its parts or the description, comes out as null, so callers
// count zero parts instead of checking each step.
const sGeometryDescription* ShapeDescriptionOf(cIGeometryNode* node) {
    cIGeometryParts* parts = node ? node->GetGeometryParts() : nullptr;
    return parts ? parts->GetDescription() : nullptr;
}

// The bit of a registry name; false (logged) when there is no registry or it is full.
bool ShapeNameBit(const char* name, uint32_t* bit) {
    cIKRNameIndexRegistry* registry = GetSGNameIndexRegistry();
    // The bit must stay below 32, because callers shift 1u by it and a larger shift is undefined.
    if (registry && name && registry->TryRegisterName(name, bit) && *bit < kShapeMaskBits) return true;
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log(kShapeLogGroup, kShapeLogWarning, "shape mask name \"%s\" not set: %s\n", name ? name : "",
             registry ? "the name-index registry is full" : "no name-index registry");
    return false;
}

// SetBoneVolumes takes an array of cIKRUnknown pointers, and an array of derived pointers cannot
// stand in for one, so each pointer is converted singly.
cIKRUnknown* ShapeVolumeUnknown(cIKRShapeVolume* volume) { return volume; }

bool ShapeBoxIsValid(const cKRBoundingBox& box) {
    // A flat box (min equal to max) is valid. An inverted one is not, and neither is one with a
    // NaN, since every comparison with NaN is false.
    return box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z;
}

}  // namespace

const cKREventTypeTable& SGShapeEventTable() {
    // Built once, on the first call: a copy of the composition table with the five shape messages
    // added, so the shared table itself stays unchanged.
    static const cKREventTypeTable table = [] {
        cKREventTypeTable made = SGCompositionMessageTable();
        for (const cKRAttributeInfo& info : {kSGInfoBoundsUpdated, kSGInfoGeometryNodeUpdated,
                                             kSGInfoHandleGeometryNodeUpdated, kSGInfoMaterialBindingsUpdated,
                                             kSGInfoPartCountUpdated})
            KRAddEventType(made, info);
        return made;
    }();
    return table;
}

// The cast settles which base the unknown pointer goes through; cIShape is also the base the shape
// uses when it registers as a listener or names itself as a message source.
cIKRUnknown* cShape::Create() { return static_cast<cIShape*>(new cShape); }

// Levels go through RemoveLevel instead of being dropped with the vector, so that each geometry
// node is told of the detaching and loses this shape as a listener before the shape is gone.
cShape::~cShape() {
    while (!mLevels.empty()) RemoveLevel(mLevels.front().level);
}

bool cShape::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIShape::kIID || iid == cIShape::kReferentIID) return KRAnswerInterface<cIShape>(this, out);
    // The object has two interface bases, so each id must be answered through the base that
    // implements it: persistence ids through the resource side, everything not listed here through
    // the referent node.
    if (iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID || iid == cISGResource::kIID ||
        iid == cISGResource::kPersistResource2IID)
        return KRAnswerInterface<cISGResource>(this, out);
    if (iid == cIKRPersistResource::kIID) return KRAnswerInterface<cIKRPersistResource>(this, out);
    return Referent::QueryInterface(iid, out);
}

bool cShape::IsSupportedInterface(uint32_t iid) {
    return iid == cIShape::kIID || iid == cIShape::kReferentIID || Referent::IsSupportedInterface(iid);
}

const char* cShape::GetName() {
    const char* resourceName = cSGResource::GetName();
    // An empty resource name counts as none, so the node name is used then too.
    return resourceName && *resourceName ? resourceName : Referent::GetName();
}

bool cShape::Clone(uint32_t, uint32_t iid, void** out, cSGCloneContext*) {
    if (!out) return false;
    *out = nullptr;
    cKRAutoRef<cShape> copy(new cShape);
    Part().CloneInto(copy.Get());
    // Bindings are copied before the levels, so the rebuild inside AddGeometry already finds them.
    // Otherwise a part named like a level-of-detail part would first bind its own name. The
    // geometry nodes themselves are shared with the copy, not duplicated.
    for (const auto& [index, binding] : mBindings) copy->mBindings[index] = binding;
    for (const sLevel& level : mLevels) copy->AddGeometry(level.geometry.Get(), level.level);
    copy->mPending = mPending;
    copy->RebuildPartMaterials();
    return copy->QueryInterface(iid, out);
}

void cShape::HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) {
    Referent::HandleMessage(messageId, word, data, source);
    // The kind of change is not looked at, so the three broadcasts go out for the "before" message
    // as well as the "after" one: adding one new level sends them twice, replacing a level four
    // times.
    if (messageId == kSGMsgSubordinateListChanged) {
        cKRTypedNone empty;
        BroadcastMessage(kSGMsgBoundsUpdated, 0, &empty);
        TellBindingsChanged(1);
        BroadcastMessage(kSGMsgPartCountUpdated, 0, &empty);
    } else if (messageId == kSGMsgGeometryNodeUpdated) {
        // A changed geometry node may have other parts or names, which would leave the per-part
        // arrays with the wrong size or order.
        RebuildPartMaterials();
    }
}

// The word tells listeners the cause: 0 after a single material binding was set, 1 after the list
// of levels changed.
void cShape::TellBindingsChanged(uint32_t word) {
    cKRTypedValueOf<1> value;
    value.kind = kKRTypedMaterialBindings;
    value.words[0] = word;
    BroadcastMessage(kSGMsgMaterialBindingsUpdated, 0, &value);
}

void cShape::TellSubordinates(uint32_t kind) {
    sSGSubordinateListChanged change;
    change.kind = kind;
    change.interfaceId = cIGeometryNode::kIID;
    // Sent through the shape's own HandleMessage, not broadcast directly, so the base class
    // handles it first and the bounds, binding and part-count messages follow from there.
    HandleMessage(kSGMsgSubordinateListChanged, 0, &change, static_cast<cIShape*>(this));
}

void cShape::TellConnection(cIGeometryNode* node, uint32_t kind) {
    // The record's child is a tree node; a geometry node is none, so it stays null and the
    // interface id names the subordinate.
    sSGGraphConnChanged change;
    change.kind = kind;
    change.interfaceId = cIGeometryNode::kIID;
    node->HandleMessage(kSGMsgGraphConnChanged, 0, &change, static_cast<cIShape*>(this));
}

// ---- bindings ----

cShape::sBinding* cShape::BindingOf(const char* partName, bool create) {
    if (ShapeTextIsEmpty(partName)) return nullptr;
    cSGNameHandle name(partName, true);
    if (name.IsEmpty()) return nullptr;
    // Bindings are keyed by the name's index, so finding one compares integers, not text.
    auto found = mBindings.find(name.GetIndex());
    if (found != mBindings.end()) return &found->second;
    if (!create) return nullptr;
    sBinding& made = mBindings[name.GetIndex()];
    made.partName = name;
    return &made;
}

// This overload only looks up. RebuildPartMaterials depends on that to tell a part without a
// binding from one whose binding is empty.
cShape::sBinding* cShape::BindingOf(const cSGNameHandle& partName) {
    auto found = mBindings.find(partName.GetIndex());
    return found == mBindings.end() ? nullptr : &found->second;
}

void cShape::BindMaterial(const char* materialName, const char* partName) {
    sBinding* binding = BindingOf(partName, true);
    if (!binding) return;
    // An empty material name clears the material but keeps the binding, with its mask and value.
    // Nothing is rebuilt or announced here, which lets RebuildPartMaterials call this without
    // recursing.
    binding->material = ShapeTextIsEmpty(materialName) ? cSGMaterialHandle() : cSGMaterialHandle(materialName);
}

void cShape::SetMaterialBinding(const char* materialName, const char* partName) {
    BindMaterial(materialName, partName);
    // Rebuilt before the message goes out, so a listener that reads the shape in response sees the
    // new materials.
    RebuildPartMaterials();
    TellBindingsChanged(0);
}

void cShape::SetMaterialForAllParts(const char* materialName) {
    // The part names are copied first: each binding rebuilds the part lists.
    std::vector<std::string> names;
    for (const sLevel& level : mLevels) {
        const sGeometryDescription* description = ShapeDescriptionOf(level.geometry.Get());
        const uint32_t count = description ? description->partCount : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const char* name = level.geometry->GetPartName(i);
            if (!ShapeTextIsEmpty(name)) names.emplace_back(name);
        }
    }
    // Names that occur in several levels are not filtered out, and each entry costs a full rebuild
    // and a broadcast: two levels of three named parts make six of both.
    for (const std::string& name : names) SetMaterialBinding(materialName, name.c_str());
}

void cShape::AddMaskName(const char* name, const char* partName) {
    uint32_t bit = 0;
    // A registry index becomes a mask bit: index 5 gives 1u << 5, or 0x20. Without a usable index
    // the mask stays as it was.
    if (ShapeNameBit(name, &bit)) AddMaskBits(1u << bit, partName);
}

void cShape::AddMaskBits(uint32_t bits, const char* partName) {
    // Bits are merged into the mask already there. Unlike a material change, mask and value
    // changes send no binding message; they only reach the part arrays through the rebuild.
    if (sBinding* binding = BindingOf(partName, true)) binding->mask |= bits;
    RebuildPartMaterials();
}

void cShape::RemoveMaskName(const char* name, const char* partName) {
    uint32_t bit = 0;
    if (ShapeNameBit(name, &bit)) RemoveMaskBits(1u << bit, partName);
}

void cShape::RemoveMaskBits(uint32_t bits, const char* partName) {
    // A part without a binding gets one here as well, with an empty material and a mask of 0.
    if (sBinding* binding = BindingOf(partName, true)) binding->mask &= ~bits;
    RebuildPartMaterials();
}

void cShape::SetBindingValue(uint32_t value, const char* partName) {
    // The value replaces the old one, where mask bits accumulate.
    if (sBinding* binding = BindingOf(partName, true)) binding->value = value;
    RebuildPartMaterials();
}

const char* cShape::GetBoundMaterialName(const char* partName) {
    // Looks up without creating, so asking about an unbound part leaves the bindings alone and
    // answers null.
    const sBinding* binding = BindingOf(partName, false);
    if (!binding) return nullptr;
    cIKRSceneGraphMaterialManager* manager = GetSGMaterialManager();
    return manager ? manager->GetMaterialName(binding->material.GetIndex()) : nullptr;
}

void cShape::EnumerateBindings(std::vector<sShapeBinding>* out, const char* partName) {
    if (!out) return;
    out->clear();
    // A null part name lists everything. The order is that of the name indices, not alphabetical.
    for (const auto& [index, binding] : mBindings) {
        if (partName && std::strcmp(binding.partName.GetString(), partName) != 0) continue;
        out->push_back({binding.partName.GetString(), binding.material.GetIndex(), binding.mask, binding.value});
    }
}

// Works out every level's per-part arrays afresh from the bindings, then the summary from the
// lowest level. It must run after any change to mLevels, mBindings or a geometry node, since
// Submit and GetRenderSummary read only these results.
void cShape::RebuildPartMaterials() {
    for (sLevel& level : mLevels) {
        level.partMaterials.clear();
        level.partFlags.clear();
        const sGeometryDescription* description = ShapeDescriptionOf(level.geometry.Get());
        const uint32_t count = description ? description->partCount : 0;
        // One entry per part, including unnamed and unbound ones, which keep an empty handle: the
        // index here is the part index used when drawing.
        level.partMaterials.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            const cSGNameHandle& name = level.geometry->GetPartNameHandle(i);
            if (name.IsEmpty()) continue;
            const sBinding* binding = BindingOf(name);
            // Applies only where no binding exists, so an explicit one, even with an empty
            // material, is never overridden. The test matches "lod" and "LOD" but not "Lod".
            if (!binding && ShapeNamesLevelPart(name.GetString())) {
                BindMaterial(name.GetString(), name.GetString());
                binding = BindingOf(name);
            }
            if (!binding) continue;
            level.partMaterials[i] = binding->material;
            if (binding->mask == 0 && binding->value == 0) continue;
            // The flags array is made at the first part that needs it, then at full length. With
            // three parts and a mask of 4 on part 1 only, it holds three entries, of which the
            // outer two are defaults.
            if (level.partFlags.empty()) level.partFlags.resize(count);
            level.partFlags[i] = {binding->mask, binding->value};
        }
    }
    // Cleared first, so a shape without levels, or whose first level has no description, reports
    // zero parts and bones.
    mSummary = {};
    if (mLevels.empty()) return;
    if (const sGeometryDescription* description = ShapeDescriptionOf(mLevels.front().geometry.Get())) {
        mSummary.partCount = description->partCount;
        mSummary.morphTargetCount = description->morphTargetCount;
        // Bones count only when there are transforms for them, so a non-zero boneCount implies a
        // valid restTransforms pointer. That pointer belongs to the geometry's description, not to
        // the shape.
        mSummary.boneCount = description->boneTransforms ? description->boneCount : 0;
        mSummary.restTransforms = description->boneTransforms;
    }
}

void cShape::RefreshMaterials(const char* partName) {
    int32_t material = cSGMaterialHandle::kEmpty;
    if (partName) {
        const sBinding* binding = BindingOf(partName, false);
        if (!binding) return;
        material = binding->material.GetIndex();
    }
    for (sLevel& level : mLevels) {
        cIGeometryParts* parts = level.geometry ? level.geometry->GetGeometryParts() : nullptr;
        for (uint32_t i = 0; i < level.partMaterials.size(); ++i) {
            const int32_t bound = level.partMaterials[i].GetIndex();
            // Matching is by material, not by part: naming one part refreshes every part in all
            // levels that uses the same material.
            if (material != cSGMaterialHandle::kEmpty && bound != material) continue;
            if (bound != cSGMaterialHandle::kEmpty) ApplyMaterialToPart(parts, i, bound);
        }
    }
}

// ---- levels ----

cShape::sLevel* cShape::FindLevel(int32_t level) {
    for (sLevel& entry : mLevels)
        if (entry.level == level) return &entry;
    return nullptr;
}

// Puts the node at the level, replacing a different node there. Level numbers therefore stay
// unique, which FindLevel and RemoveLevel count on.
void cShape::AddGeometry(cIGeometryNode* node, int32_t level) {
    if (!node) return;
    if (const sLevel* present = FindLevel(level); present && present->geometry.Get() == node) return;
    RemoveLevel(level);
    TellSubordinates(sSGSubordinateListChanged::kBeforeAdd);
    sLevel entry;
    entry.level = level;
    entry.geometry = node;
    mLevels.push_back(std::move(entry));
    // The ascending order is an invariant: front() is taken as the lowest level throughout, and
    // SelectLevel finds the nearest lower level by it.
    std::stable_sort(mLevels.begin(), mLevels.end(), [](const sLevel& a, const sLevel& b) { return a.level < b.level; });
    // Listening brings the node's update messages to HandleMessage, which then rebuilds the part
    // arrays.
    node->AddMessageListener(static_cast<cIShape*>(this));
    RebuildPartMaterials();
    TellConnection(node, sSGGraphConnChanged::kAttached);
    TellSubordinates(sSGSubordinateListChanged::kAfterAdd);
}

void cShape::RemoveLevel(int32_t level) {
    auto found = std::find_if(mLevels.begin(), mLevels.end(), [level](const sLevel& e) { return e.level == level; });
    if (found == mLevels.end()) return;
    // This reference keeps the node alive past the erase below, which drops the one held by the
    // level.
    cKRAutoRef<cIGeometryNode> node = found->geometry;
    // Both messages go out while the level is still in the list, so handlers can still query the
    // geometry that is about to leave.
    TellConnection(node.Get(), sSGGraphConnChanged::kDetaching);
    TellSubordinates(sSGSubordinateListChanged::kBeforeRemove);
    node->RemoveMessageListener(static_cast<cIShape*>(this));
    mLevels.erase(found);
    // Removing the first level changes which geometry the summary describes, and its
    // restTransforms pointer must not outlast that geometry.
    RebuildPartMaterials();
    TellSubordinates(sSGSubordinateListChanged::kAfterRemove);
}

cIGeometryNode* cShape::GetGeometry(int32_t level) {
    sLevel* entry = FindLevel(level);
    return entry ? entry->geometry.Get() : nullptr;
}

cIGeometryNode* cShape::GetFirstGeometry() { return mLevels.empty() ? nullptr : mLevels.front().geometry.Get(); }

void cShape::SetLevelList(uint32_t count, const int32_t* levels) {
    // A null array makes the list empty whatever the count says.
    mLevelList.assign(levels, levels + (levels ? count : 0));
}

uint32_t cShape::GetLevels(std::vector<int32_t>* out) {
    // With a null vector the call just counts the levels.
    if (!out) return uint32_t(mLevels.size());
    out->clear();
    for (const sLevel& entry : mLevels) out->push_back(entry.level);
    return uint32_t(out->size());
}

cSGNameHandle cShape::GetPendingName(int32_t level) {
    for (const sPendingName& pending : mPending)
        if (pending.level == level) return pending.name;
    return {};
}

int32_t cShape::SystemPreferredLevel() {
    if (cKRServiceRef<cIKRPropertySet> properties(kKRApplicationPropertiesServiceID); properties) {
        // All bits set marks "not found", so a property value of 0 still counts as a real
        // preference for level 0.
        AnyUint32 preferred(0xFFFFFFFFu);
        properties->GetPropertyValue(kPreferredLevelProperty, preferred);
        if (preferred.Get() != 0xFFFFFFFFu) return int32_t(preferred.Get());
    }
    cKRServiceRef<cIKRSceneGraphSystem> system(cIKRSceneGraphSystem::kServiceID);
    cIKRLODManager* manager = system ? system->GetLODManager() : nullptr;
    if (!manager || !manager->IsLODTableActive()) return 0;
    // A negative override becomes 0, the same answer as without an active table.
    return std::max(manager->GetOverrideLevel(), 0);
}

const cShape::sLevel& cShape::SelectLevel(int32_t requested) const {
    // A single level is used whatever was requested, which is the usual state after
    // ApplyPreferredLevel.
    if (mLevels.size() == 1) return mLevels.front();
    const sLevel* below = nullptr;
    for (const sLevel& entry : mLevels) {
        if (entry.level == requested) return entry;
        // Since levels ascend, the last one stored is the nearest below. With levels 2, 5 and 9, a
        // request for 7 gives 5, and a request for 1 finds nothing below and falls back to 2.
        if (entry.level < requested) below = &entry;
    }
    return below ? *below : mLevels.front();
}

int32_t cShape::GetCurrentLevel() {
    // SelectLevel needs at least one level, so the empty shape is answered here with -1.
    if (mLevels.empty()) return -1;
    return SelectLevel(SystemPreferredLevel()).level;
}

cKRAutoRef<cIGeometryNode> cShape::LoadGeometry(const cSGNameHandle& name) {
    cKRAutoRef<cIGeometryNode> node;
    cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
    if (!manager || name.IsEmpty()) return node;
    cKRString bare;
    SGResourceKeyToName(&bare, name.GetString(), 0, nullptr);
    // The name is tried as stored and then in the bare form that SGResourceKeyToName yields; the
    // first that resolves to a geometry node wins.
    for (const char* text : {name.GetString(), bare.CStr()}) {
        cKRResKey key;
        SGResourceNameToKey(&key, text, kGeometryType, nullptr);
        if (manager->GetResource(key, cIGeometryNode::kIID, node.ReceiveVoid(), 0, 0) && node) return node;
        // Clears whatever a failed attempt left behind, so the next one starts from null and a
        // complete failure returns null.
        node.Reset();
    }
    return node;
}

// Makes one pending level present and returns its number, or -1 when none can be had. It picks the
// exact level, else the nearest lower one, else the first, and needs mPending sorted ascending for
// that.
int32_t cShape::EnsureLevelLoaded(int32_t requested) {
    if (mPending.empty()) return -1;
    size_t chosen = 0;
    bool exact = false;
    for (size_t i = 0; i < mPending.size() && !exact; ++i) {
        if (mPending[i].level == requested) chosen = i, exact = true;
        else if (mPending[i].level < requested) chosen = i;
    }
    // Walks down from the choice until something loads; higher levels are not tried. With pending
    // levels 0, 2 and 5 and a request for 4, it tries 2, then 0, but not 5. The decrement inside
    // the condition lets the unsigned index stop after 0.
    for (size_t i = chosen + 1; i-- > 0;) {
        // Taken by value, so name and level hold through the messages AddGeometry sends.
        const sPendingName pending = mPending[i];
        // A level that is already present is returned without touching the resource manager.
        if (GetGeometry(pending.level)) return pending.level;
        cKRAutoRef<cIGeometryNode> node = LoadGeometry(pending.name);
        if (node) {
            AddGeometry(node.Get(), pending.level);
            return pending.level;
        }
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kShapeLogGroup, kShapeLogWarning, "shape %s: level %d geometry \"%s\" cannot be loaded\n",
                 GetName() ? GetName() : "", pending.level, pending.name.GetString());
    }
    return -1;
}

// Removes levels until one is left. With levels 0, 2 and 5 and a request to keep 2, first 0 goes,
// then 5. If the level is absent, as with -1, the front is removed each time and the highest level
// remains.
void cShape::ReduceToLevel(int32_t level) {
    if (mLevels.size() < 2) return;
    sLevel* kept = FindLevel(level);
    if (kept && kept != &mLevels.front()) {
        const sGeometryBoneBounds* keptBounds = kept->geometry->GetBoneBounds();
        const sGeometryBoneBounds* firstBounds = mLevels.front().geometry->GetBoneBounds();
        // Bone volumes may exist only on the first level. They are handed to the kept geometry if
        // it has none, and this must happen before the first level is removed.
        if (keptBounds && firstBounds && keptBounds->volumeCount == 0 && firstBounds->volumeCount != 0) {
            std::vector<cIKRUnknown*> volumes;
            for (uint32_t i = 0; i < firstBounds->volumeCount; ++i) volumes.push_back(ShapeVolumeUnknown(firstBounds->volumes[i]));
            kept->geometry->SetBoneVolumes(uint32_t(volumes.size()), volumes.data());
        }
    }
    while (mLevels.size() >= 2) RemoveLevel(mLevels.front().level == level ? mLevels[1].level : mLevels.front().level);
}

void cShape::DeriveLevelNames(const char* baseName, uint32_t group) {
    for (int32_t value : mLevelList) {
        // Level 0 gets no derived name, nor does anything above 30: a list of 0, 15 and 40 adds
        // one entry, for 15.
        if (value == 0 || value > kHighestDerivedLevel) continue;
        cKRString levelName, qualified;
        MakeLODName(baseName, value, &levelName);
        SGResourceKeyToName(&qualified, levelName.CStr(), group, nullptr);
        // Entries are appended in list order, so SortPendingNames has to run before a level is
        // chosen from them.
        mPending.push_back({cSGNameHandle(qualified.CStr(), true), value});
    }
}

void cShape::SortPendingNames() {
    // Being stable, the sort keeps entries of equal level in the order they were added, and
    // GetPendingName returns the first of them.
    std::stable_sort(mPending.begin(), mPending.end(),
                     [](const sPendingName& a, const sPendingName& b) { return a.level < b.level; });
}

void cShape::LoadAllLevels() {
    // With fewer than two names there is no alternative level to load, so the shape stays as it
    // is; ApplyPreferredLevel applies the same limit.
    if (mPending.size() < 2) return;
    // Iterates over a copy, because AddGeometry sends messages while the loop runs. Names that do
    // not load are skipped.
    const std::vector<sPendingName> pending = mPending;
    for (const sPendingName& entry : pending) {
        if (cKRAutoRef<cIGeometryNode> node = LoadGeometry(entry.name)) AddGeometry(node.Get(), entry.level);
    }
}

void cShape::ApplyPreferredLevel() {
    if (mPending.size() < 2) return;
    // Loading comes before reducing, so the old level goes only after its replacement is in place.
    ReduceToLevel(EnsureLevelLoaded(SystemPreferredLevel()));
}

// ---- drawing and bounds ----

void cShape::GetRenderSummary(sShapeRenderSummary* out) {
    if (!out) return;
    *out = {};
    // Everything reported describes the first level, not the one Submit would select. The pointers
    // reach into the shape and its geometry, so they hold only until the next change of levels or
    // bindings.
    out->summary = mSummary;
    out->levelCount = uint32_t(mLevels.size());
    if (mLevels.empty()) return;
    const sLevel& first = mLevels.front();
    if (!first.partMaterials.empty()) out->partMaterials = first.partMaterials.data();
    if (const sGeometryBoneBounds* bounds = first.geometry->GetBoneBounds()) {
        out->volumeCount = bounds->volumeCount;
        out->volumes = bounds->volumes;
    }
}

void cShape::Submit(uint32_t flags, const sSGPartData** partData, const float** weights,
                    const cKRRigidTransform* bones, cKRRenderContext* context, int32_t handle) {
    if (mLevels.empty()) return;
    const sLevel& entry = SelectLevel(SystemPreferredLevel());
    cIDisplayList* list = context ? context->owner : nullptr;
    if (list && entry.geometry && !entry.partMaterials.empty()) {
        sSGGeometrySubmission submission;
        submission.flags = flags;
        submission.partMaterials = entry.partMaterials.data();
        submission.partCount = uint32_t(entry.partMaterials.size());
        submission.partData = partData ? *partData : nullptr;
        submission.weights = weights ? *weights : nullptr;
        // Null tells the display list that no part of this level has a mask or value.
        submission.partFlags = entry.partFlags.empty() ? nullptr : entry.partFlags.data();
        submission.bones = bones;
        submission.handle = handle;
        list->AddGeometry(entry.geometry->GetGeometryParts(), submission);
    }
    // The caller's cursors move on even when nothing was drawn, so the next shape reads its own
    // data. With 3 parts in the summary, a cursor at entry 10 ends at 13. The step follows the
    // first level's counts, whichever level was drawn.
    if (partData && *partData) *partData += mSummary.partCount;
    if (weights && *weights) *weights += mSummary.morphTargetCount;
}

bool cShape::GetMorphTargetNames(uint32_t index, const char** group, const char** channel) {
    cIGeometryNode* first = GetFirstGeometry();
    // On failure the output pointers are left untouched; on success either may be null if the
    // caller does not want it.
    if (!first || index >= mSummary.morphTargetCount) return false;
    if (group) *group = first->GetMorphTargetGroupName(index);
    if (channel) *channel = first->GetMorphTargetChannelName(index);
    return true;
}

void cShape::ExtendBoundTransformed(cKRBoundingBox* bound, const cKRRigidTransform& transform, uint32_t count,
                                    const cKRRigidTransform* transforms) {
    if (!bound) return;
    cIGeometryNode* first = GetFirstGeometry();
    if (!first) {
        // A shape without geometry contributes the origin, so the bound is not left empty on its
        // account.
        bound->ExtendByPoint({0, 0, 0});
        return;
    }
    const sGeometryBoneBounds* bounds = first->GetBoneBounds();
    // Limited to the shorter of the two lists, so 4 boxes with 3 transforms read only the first 3
    // of each.
    const uint32_t boxes = bounds && bounds->boxes ? std::min(bounds->boxCount, count) : 0;
    for (uint32_t i = 0; i < boxes && transforms; ++i) {
        // An inverted box stands for no extent; transformed, its corners could pass for a real
        // one.
        if (!ShapeBoxIsValid(bounds->boxes[i])) continue;
        cKRRigidTransform placing;
        cKRRigidTransform::ComposeInto(placing, transforms[i], transform);
        // Transforms a copy, as the boxes belong to the geometry node and are read again for the
        // next bound.
        cKRBoundingBox box = bounds->boxes[i];
        box.TransformRigid(placing);
        bound->ExtendByBox(box);
    }
}

void cShape::ExtendBound(cKRBoundingBox* bound) {
    if (!bound) return;
    cIGeometryNode* first = GetFirstGeometry();
    if (!first) {
        bound->ExtendByPoint({0, 0, 0});
        return;
    }
    const sGeometryBoneBounds* bounds = first->GetBoneBounds();
    // Here the boxes are merged as stored, without bone or node transforms, so all of them count.
    const uint32_t boxes = bounds && bounds->boxes ? bounds->boxCount : 0;
    for (uint32_t i = 0; i < boxes; ++i)
        if (ShapeBoxIsValid(bounds->boxes[i])) bound->ExtendByBox(bounds->boxes[i]);
}

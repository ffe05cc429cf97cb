/*
 * Hangs a light into the scene tree and shows it, or the node's own adjusted clone of it, to
 * bounds queries, culling and the display list. Shown() picks between mOverride and mLight, while
 * the bounds and drawing code asks mLight whether there is a light at all. SetLight sends its
 * steps through HandleMessage, which drops cached spatial data, renews the clone and announces the
 * attributes. SetAttribute makes the clone on first use and writes to it. Read and CopyPartsInto
 * set the light before the clone, because a newly arrived light replaces a clone that is already
 * there.
 */
#include "scenegraph/nodes/LightRefNode.h"

#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRPropertySet.h"
#include "math/IKRShapeVolume.h"
#include "math/KRFrustum.h"
#include "scenegraph/nodes/IPartitionNode.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"
#include "scenegraph/resources/IStandardLight.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kExtentOfNodeMessages = 4;
// A version-9 node lists its light when this count is 1.
constexpr uint32_t kOldLightPresent = 1;
constexpr uint32_t kColorFloats = 3;
constexpr uint32_t kCloneNode = 0;

struct sLightAttribute {
    uint32_t id;
    const char* rowName;
};
// Ids listed here are handled by this class, others go to Base. A new attribute also needs its
// event in MakeNodeTable and a case in both ApplyAttribute and GetAttribute.
constexpr sLightAttribute kLightAttributes[] = {
    {kLightDiffuseScale, "diffuseScale"}, {kLightRelSpecularScale, "relSpecularScale"},
    {kLightColor, "color"},               {kLightFalloffRate, "falloffRate"},
    {kLightRange, "range"},               {kLightConeAngle, "coneAngle"},
    {kLightConePenumbra, "conePenumbra"},
};

const sLightAttribute* FindLightAttribute(uint32_t id) {
    for (const sLightAttribute& attribute : kLightAttributes)
        if (attribute.id == id) return &attribute;
    return nullptr;
}

// The value kind each light attribute takes: three floats for the colour, else one.
uint32_t KindOf(uint32_t id) { return id == kLightColor ? kKRTypedFloat3 : kKRTypedFloat1; }

// "lightBoundsInflate", an unsigned integer; 0 without it or the property set.
float ReadBoundsInflation() {
    cKRServiceRef<cIKRPropertySet> properties(kKRApplicationPropertiesServiceID);
    if (!properties) return 0.0f;
    AnyUint32 inflation(0);
    if (!properties->GetPropertyValue(cLightRefNode::kInflateProperty, inflation)) return 0.0f;
    const float value = float(inflation.Get());
    return std::isfinite(value) && value >= 0.0f ? value : 0.0f;
}

// Moves each face outwards: a box from 0 to 1 inflated by 2 runs from -2 to 3, so every edge grows
// by twice the amount.
void Inflate(cKRBoundingBox* box, float by) {
    box->min = box->min - Vector3f{by, by, by};
    box->max = box->max + Vector3f{by, by, by};
}

// The corners are finite, but the extent max - min overflows to infinity, so a centre or size
// worked out from it is not usable.
void MakeInfinite(cKRBoundingBox* box) {
    box->min = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    box->max = {FLT_MAX, FLT_MAX, FLT_MAX};
}

cKREventTypeTable MakeNodeTable() {
    cKREventTypeTable table = SGTransformMessageTable();
    // Changed as a copy, so the new parameterSize holds in this class's table only.
    sKREventType bounds = kSGInfoBoundsUpdated;
    bounds.parameterSize = kExtentOfNodeMessages;
    sKREventType dependent = kSGInfoLightDependentAttributesChanged;
    dependent.parameterSize = kExtentOfNodeMessages;
    KRAddEventType(table, bounds);
    KRAddEventType(table, dependent);
    for (const sKREventType& info :
         {kSGInfoLightDiffuseScale, kSGInfoLightRelSpecularScale, kSGInfoLightColor, kSGInfoLightFalloffRate,
          kSGInfoLightRange, kSGInfoLightConeAngle, kSGInfoLightConePenumbra})
        KRAddEventType(table, info);
    return table;
}

void LogDamaged(const char* why) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log("KRPersist", 2, "light reference node: damaged record: %s\n", why);
}

}  // namespace

// The inflation is read once per node: a later change of the property reaches only nodes created
// after it.
cLightRefNode::cLightRefNode() : mInflation(ReadBoundsInflation()) { SetMaskBit(kLightRefNodeMaskBit, true); }

// The light is let go quietly: a node being destroyed has left its tree and tells no one.
cLightRefNode::~cLightRefNode() {
    if (mLight) mLight->RemoveUser(this);
    mLight.Reset();
    mOverride.Reset();
}

bool cLightRefNode::QueryInterface(uint32_t iid, void** out) {
    if (out && iid == cILightRefNode::kIID) return KRAnswerInterface<cILightRefNode>(this, out);
    return Base::QueryInterface(iid, out);
}

bool cLightRefNode::IsSupportedInterface(uint32_t iid) {
    return iid == cILightRefNode::kIID || Base::IsSupportedInterface(iid);
}

bool cLightRefNode::Accept(cISGNodeVisitor* visitor) { return visitor && visitor->VisitLightRefNode(this); }

const cKREventTypeTable& cLightRefNode::GetEventTable() {
    static const cKREventTypeTable table = MakeNodeTable();
    return table;
}

// Calls the node's own HandleMessage directly, so the reaction to a step, such as renewing the
// clone, is finished before SetLight goes on.
void cLightRefNode::TellSubordinates(uint32_t kind) {
    sSGSubordinateListChanged change;
    change.kind = kind;
    change.interfaceId = cILight::kIID;
    HandleMessage(kSGMsgSubordinateListChanged, 0, &change, static_cast<cILightRefNode*>(this));
}

void cLightRefNode::TellAttributesChanged() {
    cKRTypedNone empty;
    BroadcastMessage(kKRMsgAttributeInfosUpdated, 0, &empty);
}

// Attribute values written to the old copy are lost, as the new one starts from the light. Without
// a light the copy stays, so Shown() can be non-null while mLight is null. If the clone yields
// nothing, the node shows the light itself.
void cLightRefNode::RefreshOverride() {
    if (!mLight || !mOverride) return;
    mOverride.Reset();
    mLight->Clone(kCloneNode, cILight::kIID, mOverride.ReceiveVoid(), nullptr);
}

void cLightRefNode::SetLight(cILight* light) {
    // Setting the same light again sends no messages and keeps the override copy.
    if (light == mLight.Get()) return;
    // The record's child is a tree node; a light is none, so it stays null and the
    // interface id tells the listeners that the subordinate is the sender's light.
    sSGGraphConnChanged change;
    change.parent = this;
    change.interfaceId = cILight::kIID;
    // The local reference keeps the old light usable after mLight is reset. Its listeners hear of
    // the detaching while the node is still registered as a user.
    if (cKRAutoRef<cILight> old = mLight) {
        change.kind = sSGGraphConnChanged::kDetaching;
        old->BroadcastMessage(kSGMsgGraphConnChanged, 0, &change);
        TellSubordinates(sSGSubordinateListChanged::kBeforeRemove);
        old->RemoveUser(this);
        mLight.Reset();
        TellSubordinates(sSGSubordinateListChanged::kAfterRemove);
    }
    if (!light) return;
    TellSubordinates(sSGSubordinateListChanged::kBeforeAdd);
    // Must be set before kAfterAdd is told: the handler clones mLight to renew an existing
    // override copy.
    mLight = light;
    light->AddUser(this);
    change.kind = sSGGraphConnChanged::kAttached;
    light->BroadcastMessage(kSGMsgGraphConnChanged, 0, &change);
    TellSubordinates(sSGSubordinateListChanged::kAfterAdd);
}

void cLightRefNode::ResetOverride() {
    mOverride.Reset();
    // The light's own volume may differ from that of the dropped copy, so bounds derived from the
    // copy must not stay cached.
    SGInvalidateSpatialData(this);
}

void cLightRefNode::HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) {
    Base::HandleMessage(messageId, word, data, source);
    if (messageId == kSGMsgSubordinateListChanged) {
        const auto* change = static_cast<const sSGSubordinateListChanged*>(data);
        if (!change || change->interfaceId != cILight::kIID) return;
        // Only finished steps count, since mLight still has its former value at the "before"
        // kinds. Swapping one light for another sends four messages, of which kAfterRemove and
        // kAfterAdd act.
        if (change->kind != sSGSubordinateListChanged::kAfterAdd &&
            change->kind != sSGSubordinateListChanged::kAfterRemove)
            return;
        SGInvalidateSpatialData(this);
        RefreshOverride();
        TellAttributesChanged();
    } else if (messageId == kSGMsgLightDependentAttributesChanged) {
        // A change of the light itself discards the node's own adjustments.
        MarkModifiedThisFrame();
        RefreshOverride();
        TellAttributesChanged();
    } else if (messageId == kSGMsgBoundsUpdated) {
        SGInvalidateSpatialData(this);
    }
}

bool cLightRefNode::ApplyAttribute(cIStandardLight* light, uint32_t attributeId, const cKRTypedValue& value) {
    if (!light || value.kind != KindOf(attributeId)) return false;
    float words[kColorFloats] = {};
    // Copies 12 bytes for the colour and 4 for the others. The kind check above has to come first,
    // as it ensures that the value holds that many.
    std::memcpy(words, value.Words(), (attributeId == kLightColor ? kColorFloats : 1) * sizeof(float));
    switch (attributeId) {
        case kLightRange: light->SetRange(words[0]); return true;
        case kLightColor: light->SetColor({words[0], words[1], words[2]}); return true;
        case kLightConeAngle: light->SetConeAngle(words[0]); return true;
        case kLightConePenumbra: light->SetConePenumbra(words[0]); return true;
        case kLightFalloffRate: light->SetFalloffRate(words[0]); return true;
        case kLightRelSpecularScale: light->SetRelSpecularScale(words[0]); return true;
        case kLightDiffuseScale: light->SetDiffuseScale(words[0]); return true;
        default: return false;
    }
}

void cLightRefNode::SetAttribute(uint32_t attributeId, uint32_t index, const cKRTypedValue* value) {
    if (!FindLightAttribute(attributeId)) return Base::SetAttribute(attributeId, index, value);
    // Values of another kind change nothing, not even the override copy's presence.
    if (!value || value->kind != KindOf(attributeId) || !mLight || !mLight->GetStandardLight()) return;
    // Writing to a clone leaves the light unchanged for its other users. Later writes go to the
    // same clone and so add up. If no clone results, the write is dropped.
    if (!mOverride) mLight->Clone(kCloneNode, cILight::kIID, mOverride.ReceiveVoid(), nullptr);
    if (!mOverride) return;
    ApplyAttribute(mOverride->GetStandardLight(), attributeId, *value);
    SGInvalidateSpatialData(this);
}

void cLightRefNode::GetAttribute(cKRTypedValue* out, uint32_t attributeId, uint32_t index) {
    if (!FindLightAttribute(attributeId)) return Base::GetAttribute(out, attributeId, index);
    cILight* shown = Shown();
    cIStandardLight* light = shown ? shown->GetStandardLight() : nullptr;
    // The caller sets out->kind beforehand. On a mismatch, or without a standard light to read,
    // out is left as it was.
    if (!out || !light || out->kind != KindOf(attributeId)) return;
    float value = 0.0f;
    switch (attributeId) {
        case kLightColor: {
            Vector3f color;
            light->GetColor(&color);
            const float words[kColorFloats] = {color.x, color.y, color.z};
            std::memcpy(out->Words(), words, sizeof(words));
            return;
        }
        case kLightRange: value = light->GetRange(); break;
        case kLightConeAngle: value = light->GetConeAngle(); break;
        case kLightConePenumbra: value = light->GetConePenumbra(); break;
        case kLightFalloffRate: value = light->GetFalloffRate(); break;
        case kLightRelSpecularScale: value = light->GetRelSpecularScale(); break;
        // Only kLightDiffuseScale gets here, as FindLightAttribute has let through just the seven
        // listed ids.
        default: value = light->GetDiffuseScale(); break;
    }
    std::memcpy(out->Words(), &value, sizeof(value));
}

sKREventType* cLightRefNode::FindAttributeInfo(sKREventType* out, uint32_t messageId) {
    Base::FindAttributeInfo(out, messageId);
    // Base fills the record first, then the count is replaced: one value with a light, none
    // without.
    if (FindLightAttribute(messageId)) out->parameterCount = mLight ? 1 : 0;
    return out;
}

void cLightRefNode::GetAttributeGroupRange(sSGAttributeGroupRange* out, uint32_t attributeId) {
    const sLightAttribute* attribute = FindLightAttribute(attributeId);
    if (!attribute) return Base::GetAttributeGroupRange(out, attributeId);
    if (!out) return;
    *out = sSGAttributeGroupRange{};
    if (!mLight) return;
    cIStandardLight* standard = mLight->GetStandardLight();
    const char* group = standard ? standard->GetGroupName() : nullptr;
    // The node has a single row, which the returned range points into: the next call for a light
    // attribute overwrites it, and it goes with the node.
    mRow.group = group && *group ? group : kDefaultGroup;
    mRow.name = attribute->rowName;
    out->begin = &mRow;
    out->end = &mRow + 1;
}

// Null has two meanings, no light or a light without a volume, so callers also test mLight to tell
// an absent light from an infinite one.
cIKRShapeVolume* cLightRefNode::ShownVolume() {
    cILight* shown = Shown();
    return shown ? shown->GetBoundingVolume() : nullptr;
}

bool cLightRefNode::IsInfinite() { return mLight && !mLight->GetBoundingVolume(); }

void cLightRefNode::GetWorldBox(cKRBoundingBox* out, const cKRTransform& transform) {
    cIKRShapeVolume* volume = ShownVolume();
    if (mLight && !volume) return MakeInfinite(out);
    // The node's world transform applies first, then the caller's. The loose octree passes its
    // inverse world transform this way to get the box in its own space.
    cKRTransform place = SGTransformOf(CachedWorld());
    place.Compose(transform);
    if (mLight)
        volume->GetBoundingBox(*out, place);
    else
        out->min = out->max = place.translation;
}

void cLightRefNode::GetWorldBox(cKRBoundingBox* out) {
    cIKRShapeVolume* volume = ShownVolume();
    if (mLight && !volume) return MakeInfinite(out);
    const cKRRigidTransform& world = CachedWorld();
    // Without a light the box shrinks to the node's position and is not inflated.
    if (!mLight) {
        out->min = out->max = world.translation;
        return;
    }
    volume->GetBoundingBox(*out, world);
    Inflate(out, mInflation);
}

// No light meets nothing and a light without a volume meets everything. Otherwise the volume
// itself is tested, without the inflation.
bool cLightRefNode::IntersectsVolume(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform) {
    if (!mLight) return false;
    cIKRShapeVolume* bounds = ShownVolume();
    if (!bounds) return true;
    return volume && bounds->Intersect(SGTransformOf(CachedWorld()), volume, volumeTransform);
}

bool cLightRefNode::IntersectsQuery(cIKRIntersectionVolume* query) {
    if (!mLight) return false;
    cIKRShapeVolume* bounds = ShownVolume();
    if (!bounds) return true;
    return SGQueryMeetsVolume(query, bounds, SGTransformOf(CachedWorld()));
}

bool cLightRefNode::IntersectNearest(float* distance, cIKRIntersectionVolume* query) {
    if (!mLight || !distance) return false;
    cIKRShapeVolume* bounds = ShownVolume();
    if (!bounds) {
        *distance = 0.0f;
        return true;
    }
    float t = 0.0f;
    // The distance comes in as the nearest hit so far and is only ever lowered: with 10, a hit at
    // 4 stores 4, after which one at 7 answers false.
    if (!SGQueryHitsVolume(query, bounds, SGTransformOf(CachedWorld()), &t) || !(t < *distance)) return false;
    *distance = t;
    return true;
}

bool cLightRefNode::AddToView(void* viewContext, char mode) {
    auto* context = static_cast<cISGDrawContext*>(viewContext);
    cIDisplayList* list = context ? context->GetDisplayList() : nullptr;
    return list && list->RecordLightRefNode(this, mode) > 0;
}

bool cLightRefNode::Render(void* viewRecord, char mode) {
    auto* view = static_cast<cISGViewRecord*>(viewRecord);
    if (!mLight || !view) return false;
    cKRTransform place = SGTransformOf(CachedWorld());
    // From here on, place takes the light's space to the view's space.
    place.Compose(view->GetViewTransform());
    cILight* shown = Shown();
    cIKRShapeVolume* volume = shown->GetBoundingVolume();
    // The mode carries the plane mask. Where char is signed, a mask with its top bit set would
    // turn negative and not compare equal to the unsigned constant.
    uint8_t mask = uint8_t(mode);
    if (volume && mask != cKRFrustum::kFrustumAllInside) {
        cKRBoundingBox box;
        // This box is in the light's own space and is inflated there; place carries it over during
        // the frustum test.
        volume->GetBoundingBox(box);
        Inflate(&box, mInflation);
        if (cKRFrustum::TestTransformedBox(view->GetFrustumPlanes(), mask, box, place) > 0) return false;
    }
    cIDisplayList* list = view->GetDisplayList();
    // Any result from 0 up means the light was added, unlike in AddToView, where 0 counts as
    // failure.
    return list && list->AddLight(shown, place, this) >= 0;
}

void cLightRefNode::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cLightRefNode::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !ReadRenderablePart(serializer)) return false;
    const bool plain = header.mVersion >= kFirstVersionWithPlainReference;
    // The count is read only from older records. Any count but 1 means that no reference follows.
    const bool listed = plain || serializer->ReadUint32() == kOldLightPresent;
    if (listed) {
        cKRAutoRef<cILight> light;
        serializer->ReadRef(cILight::kIID, light.ReceiveVoid());
        SetLight(light);
    }
    mFlagByte = serializer->ReadUint8();
    // The flag's sense was turned round: true means no copy in version 10, but a copy in version
    // 9. ReadBool stands before listed so that the byte is consumed even when no light was listed.
    const bool hasOverride = plain ? !serializer->ReadBool() : serializer->ReadBool() && listed;
    if (!hasOverride) return true;
    mOverride.Reset();
    serializer->ReadEmbeddedObject(cILight::kIID, mOverride.ReceiveVoid());
    if (!mOverride) {
        LogDamaged("the override copy is no light of a known kind");
        return false;
    }
    return true;
}

bool cLightRefNode::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    cIKRPersistObject* light = mLight ? static_cast<cIKRPersistObject*>(mLight->GetLightResource()) : nullptr;
    // The order must match Read, and the last flag is true when no copy follows.
    if (!serializer->WriteClassHeader(header) || !WriteRenderablePart(serializer) || !serializer->WriteRef(light) ||
        !serializer->WriteUint8(mFlagByte) || !serializer->WriteBool(!mOverride))
        return false;
    return !mOverride || serializer->WriteEmbeddedObject(mOverride->GetSerializable());
}

cICompositionTreeNode* cLightRefNode::NewOfClass() {
    cICompositionTreeNode* node = new cLightRefNode;
    // The caller receives the node with a reference added, whereas Create adds none.
    node->AddRef();
    return node;
}

void cLightRefNode::CopyPartsInto(cICompositionTreeNode* target) {
    Base::CopyPartsInto(target);
    auto* node = dynamic_cast<cLightRefNode*>(target);
    if (!node) return;
    node->SetFlagByte(mFlagByte);
    // Comes before the copy is cloned: a light arriving later would replace the adjusted copy with
    // a plain clone. The light index is not carried over.
    node->SetLight(mLight);
    if (!mOverride) return;
    node->mOverride.Reset();
    mOverride->Clone(kCloneNode, cILight::kIID, node->mOverride.ReceiveVoid(), nullptr);
}

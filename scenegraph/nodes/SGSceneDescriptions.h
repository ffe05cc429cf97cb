/*
 * Defines compile-time descriptions of scene attributes and events, each tying an id to a name, a
 * value type, a mode and an extent. The Attribute and Event helpers fill in the words their rows
 * have in common, so a row states only what differs. SGNodeMessageTables.cpp puts some rows into
 * the node classes' lookup tables, and the array at the end gathers them all together with two
 * framework rows. Everything is constexpr, so the rows are ready before any table is built,
 * whatever the order of static initialisation.
 */
#pragma once
#include "framework/com/KREventTypeTable.h"
#include "framework/com/KRTypedValue.h"
#include "scenegraph/nodes/SGNodeMessageTables.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/nodes/SGTypedValueKinds.h"

#include <cstdint>

// The scene and animation attribute and event descriptions, one copy shared by the scene
// graph, the materials and the animation classes, so the descriptions of one id are the
// same everywhere. "ConnectionChanged" and "AttributeInfosUpdated" are the framework's.
namespace nSGDescriptions {
inline constexpr uint32_t kDescribed = 1;  // the description's first word in most rows
// The mode word separates the rows: attributes built here carry 3 and events 2, while
// HandleGeometryNodeUpdated alone carries 1.
inline constexpr uint32_t kAttributeMode = 3;
inline constexpr uint32_t kEventMode = 2;
inline constexpr uint32_t kHandlerMode = 1;
// Attributes are fixed at this extent; each event passes its own, which may be 12, 8 or 4.
inline constexpr uint32_t kEntryExtent = 12;
// Smaller than kEntryExtent in spite of its name: 8 against 12.
inline constexpr uint32_t kWideExtent = 8;
inline constexpr uint32_t kWordExtent = 4;
}  // namespace nSGDescriptions

// Attribute ids the dumps name.
inline constexpr uint32_t kMorphWeight = 0x69c7eb40;
// The four material ids are not evenly spaced (steps of 6, 6 and 4), so a float count cannot be
// turned into an id by arithmetic; choose the constant.
inline constexpr uint32_t kMaterialFloat1 = 0x09f5fdb0;
inline constexpr uint32_t kMaterialFloat2 = 0x09f5fdb6;
inline constexpr uint32_t kMaterialFloat3 = 0x09f5fdbc;
inline constexpr uint32_t kMaterialFloat4 = 0x09f5fdc0;
inline constexpr uint32_t kShapeColor = 0x8c798726;
inline constexpr uint32_t kLightDiffuseScale = 0xe9d24d51;
inline constexpr uint32_t kLightRelSpecularScale = 0x69de427a;
inline constexpr uint32_t kLightColor = 0x29de3049;
inline constexpr uint32_t kLightFalloffRate = 0x49e37821;
inline constexpr uint32_t kLightRange = 0x0a5622e9;
inline constexpr uint32_t kLightConeAngle = 0x29de5328;
inline constexpr uint32_t kLightConePenumbra = 0x49de5331;
inline constexpr uint32_t kViewerFOV = 0x4d40c00f;
inline constexpr uint32_t kViewerNearFarClip = 0x4d40c014;

// Event ids beside the tree messages of SGNodeTypes.h.
inline constexpr uint32_t kSGMsgGeometryNodeUpdated = 0x9bb24282;
// An id apart from GeometryNodeUpdated's, so a table keyed by id can hold both rows.
inline constexpr uint32_t kSGMsgHandleGeometryNodeUpdated = 0x2a7e3a48;
inline constexpr uint32_t kSGMsgBuildGeometry = 0xbbb112f6;
inline constexpr uint32_t kSGMsgBoundsUpdated = 0xdd041f30;
inline constexpr uint32_t kSGMsgMaterialBindingsUpdated = 0x3d44b140;
inline constexpr uint32_t kSGMsgPartCountUpdated = 0xedf79966;
inline constexpr uint32_t kSGMsgLightDependentAttributesChanged = 0x69f75eba;

namespace nSGDescriptions {
// The caller chooses the kind and value type; mode and extent are fixed. ShapeColor, for example,
// becomes {0x8c798726, "ShapeColor", 1, kKRTypedFloat4, 3, 12}. The initialiser is positional, so
// its order must follow the fields of cKRAttributeInfo.
constexpr cKRAttributeInfo Attribute(uint32_t id, const char* name, uint32_t kind, uint32_t valueType) {
    return {id, name, kind, valueType, kAttributeMode, kEntryExtent};
}
// Events vary in mode and extent, so both come from the caller, while the third word is fixed at
// kDescribed. The last three parameters are all uint32_t: swapped arguments would compile without
// complaint.
constexpr cKRAttributeInfo Event(uint32_t id, const char* name, uint32_t valueType, uint32_t mode, uint32_t extent) {
    return {id, name, kDescribed, valueType, mode, extent};
}
}  // namespace nSGDescriptions

// The ids of the four bone rows are declared in SGNodeMessageTables.h, not above. These are the
// attributes that the transform table adds to the composition entries.
inline constexpr cKRAttributeInfo kSGInfoBoneID =
    nSGDescriptions::Attribute(kSGAttrBoneID, "BoneID", 1, kKRTypedWord);
inline constexpr cKRAttributeInfo kSGInfoBoneTranslation =
    nSGDescriptions::Attribute(kSGAttrBoneTranslation, "BoneTranslation", 1, kKRTypedFloat3);
inline constexpr cKRAttributeInfo kSGInfoBoneOrientation =
    nSGDescriptions::Attribute(kSGAttrBoneOrientation, "BoneOrientation", 1, kSGTypedRotation);
inline constexpr cKRAttributeInfo kSGInfoBoneTransform =
    nSGDescriptions::Attribute(kSGAttrBoneTransform, "BoneTransform", 1, kSGTypedRigidTransform);
// From here on the attributes have kind 0, with ShapeColor as the one exception.
inline constexpr cKRAttributeInfo kSGInfoMorphWeight =
    nSGDescriptions::Attribute(kMorphWeight, "MorphWeight", 0, kKRTypedFloat1);
// The digit in the name is the number of floats in the value, from kKRTypedFloat1 to
// kKRTypedFloat4, not a running index.
inline constexpr cKRAttributeInfo kSGInfoMaterialFloat1 =
    nSGDescriptions::Attribute(kMaterialFloat1, "MaterialFloat1", 0, kKRTypedFloat1);
inline constexpr cKRAttributeInfo kSGInfoMaterialFloat2 =
    nSGDescriptions::Attribute(kMaterialFloat2, "MaterialFloat2", 0, kKRTypedFloat2);
inline constexpr cKRAttributeInfo kSGInfoMaterialFloat3 =
    nSGDescriptions::Attribute(kMaterialFloat3, "MaterialFloat3", 0, kKRTypedFloat3);
inline constexpr cKRAttributeInfo kSGInfoMaterialFloat4 =
    nSGDescriptions::Attribute(kMaterialFloat4, "MaterialFloat4", 0, kKRTypedFloat4);
// Kind 1, as in the bone rows, and four floats, where LightColor has three.
inline constexpr cKRAttributeInfo kSGInfoShapeColor =
    nSGDescriptions::Attribute(kShapeColor, "ShapeColor", 1, kKRTypedFloat4);
inline constexpr cKRAttributeInfo kSGInfoLightDiffuseScale =
    nSGDescriptions::Attribute(kLightDiffuseScale, "LightDiffuseScale", 0, kKRTypedFloat1);
inline constexpr cKRAttributeInfo kSGInfoLightRelSpecularScale =
    nSGDescriptions::Attribute(kLightRelSpecularScale, "LightRelSpecularScale", 0, kKRTypedFloat1);
inline constexpr cKRAttributeInfo kSGInfoLightColor =
    nSGDescriptions::Attribute(kLightColor, "LightColor", 0, kKRTypedFloat3);
inline constexpr cKRAttributeInfo kSGInfoLightFalloffRate =
    nSGDescriptions::Attribute(kLightFalloffRate, "LightFalloffRate", 0, kKRTypedFloat1);
inline constexpr cKRAttributeInfo kSGInfoLightRange =
    nSGDescriptions::Attribute(kLightRange, "LightRange", 0, kKRTypedFloat1);
inline constexpr cKRAttributeInfo kSGInfoLightConeAngle =
    nSGDescriptions::Attribute(kLightConeAngle, "LightConeAngle", 0, kKRTypedFloat1);
inline constexpr cKRAttributeInfo kSGInfoLightConePenumbra =
    nSGDescriptions::Attribute(kLightConePenumbra, "LightConePenumbra", 0, kKRTypedFloat1);
inline constexpr cKRAttributeInfo kSGInfoViewerFOV =
    nSGDescriptions::Attribute(kViewerFOV, "ViewerFOV", 0, kKRTypedFloat1);
// Both clip distances travel as one two-float value under a single id.
inline constexpr cKRAttributeInfo kSGInfoViewerNearFarClip =
    nSGDescriptions::Attribute(kViewerNearFarClip, "ViewerNearFarClip", 0, kKRTypedFloat2);

// The value type is the same constant that sSGGraphConnChanged holds in its type member by
// default. The extent is not the size of that record: with 32-bit pointers the record takes 20
// bytes, with 64-bit pointers 32.
inline constexpr cKRAttributeInfo kSGInfoGraphConnChanged =
    nSGDescriptions::Event(kSGMsgGraphConnChanged, "GraphConnChanged", kKRTypedGraphConnection,
                           nSGDescriptions::kEventMode, nSGDescriptions::kEntryExtent);
// The one row with kWordExtent. Its record is three uint32_t, 12 bytes, so the 4 is not a record
// size here either.
inline constexpr cKRAttributeInfo kSGInfoSubordinateListChanged =
    nSGDescriptions::Event(kSGMsgSubordinateListChanged, "SubordinateListChanged", kKRTypedSubordinateList,
                           nSGDescriptions::kEventMode, nSGDescriptions::kWordExtent);
// Unlike the two tree messages above, the two partitioning messages name no payload type. They are
// put into the transform table but not into the composition table.
inline constexpr cKRAttributeInfo kSGInfoPartitioningUpdateReqStateChanged =
    nSGDescriptions::Event(kSGMsgPartitioningUpdateReqStateChanged, "PartitioningUpdateReqStateChanged",
                           kKRTypedNone, nSGDescriptions::kEventMode, nSGDescriptions::kEntryExtent);
inline constexpr cKRAttributeInfo kSGInfoIncludeInPartitionStateChanged =
    nSGDescriptions::Event(kSGMsgIncludeInPartitionStateChanged, "IncludeInPartitionStateChanged", kKRTypedNone,
                           nSGDescriptions::kEventMode, nSGDescriptions::kEntryExtent);
// This event and those after it are in neither table of SGNodeMessageTables.cpp; a class that is
// to answer for them needs a table that adds them.
inline constexpr cKRAttributeInfo kSGInfoGeometryNodeUpdated =
    nSGDescriptions::Event(kSGMsgGeometryNodeUpdated, "GeometryNodeUpdated", kKRTypedNone,
                           nSGDescriptions::kEventMode, nSGDescriptions::kWideExtent);
// Differs from GeometryNodeUpdated in id, name and mode; the value type and extent are the same.
inline constexpr cKRAttributeInfo kSGInfoHandleGeometryNodeUpdated =
    nSGDescriptions::Event(kSGMsgHandleGeometryNodeUpdated, "HandleGeometryNodeUpdated", kKRTypedNone,
                           nSGDescriptions::kHandlerMode, nSGDescriptions::kWideExtent);
inline constexpr cKRAttributeInfo kSGInfoBuildGeometry = nSGDescriptions::Event(
    kSGMsgBuildGeometry, "BuildGeometry", kKRTypedNone, nSGDescriptions::kEventMode, nSGDescriptions::kWideExtent);
inline constexpr cKRAttributeInfo kSGInfoBoundsUpdated = nSGDescriptions::Event(
    kSGMsgBoundsUpdated, "BoundsUpdated", kKRTypedNone, nSGDescriptions::kEventMode, nSGDescriptions::kWideExtent);
// The only event of extent 8 that names a payload type.
inline constexpr cKRAttributeInfo kSGInfoMaterialBindingsUpdated =
    nSGDescriptions::Event(kSGMsgMaterialBindingsUpdated, "MaterialBindingsUpdated", kKRTypedMaterialBindings,
                           nSGDescriptions::kEventMode, nSGDescriptions::kWideExtent);
inline constexpr cKRAttributeInfo kSGInfoPartCountUpdated =
    nSGDescriptions::Event(kSGMsgPartCountUpdated, "PartCountUpdated", kKRTypedNone, nSGDescriptions::kEventMode,
                           nSGDescriptions::kWideExtent);
// A new description must also be added to the array below by hand: nothing derives that list from
// the definitions, and a row left out is missing for every user of the full list.
inline constexpr cKRAttributeInfo kSGInfoLightDependentAttributesChanged =
    nSGDescriptions::Event(kSGMsgLightDependentAttributesChanged, "LightDependentAttributesChanged", kKRTypedNone,
                           nSGDescriptions::kEventMode, nSGDescriptions::kWideExtent);

// All 32 in one list, for tables that take them all and for dumps.
inline constexpr cKRAttributeInfo kSGSceneDescriptions[] = {
    kSGInfoBoneID,
    kSGInfoBoneTranslation,
    kSGInfoBoneOrientation,
    kSGInfoBoneTransform,
    kSGInfoMorphWeight,
    kSGInfoMaterialFloat1,
    kSGInfoMaterialFloat2,
    kSGInfoMaterialFloat3,
    kSGInfoMaterialFloat4,
    kSGInfoShapeColor,
    kSGInfoLightDiffuseScale,
    kSGInfoLightRelSpecularScale,
    kSGInfoLightColor,
    kSGInfoLightFalloffRate,
    kSGInfoLightRange,
    kSGInfoLightConeAngle,
    kSGInfoLightConePenumbra,
    kSGInfoViewerFOV,
    kSGInfoViewerNearFarClip,
    kKREventConnectionChanged,
    kKREventAttributeInfosUpdated,
    kSGInfoGraphConnChanged,
    kSGInfoSubordinateListChanged,
    kSGInfoPartitioningUpdateReqStateChanged,
    kSGInfoIncludeInPartitionStateChanged,
    kSGInfoGeometryNodeUpdated,
    kSGInfoHandleGeometryNodeUpdated,
    kSGInfoBuildGeometry,
    kSGInfoBoundsUpdated,
    kSGInfoMaterialBindingsUpdated,
    kSGInfoPartCountUpdated,
    kSGInfoLightDependentAttributesChanged,
};

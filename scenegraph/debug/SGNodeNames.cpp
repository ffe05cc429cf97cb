/*
 * Supplies the wording of the tree dump: two tables turn a mask bit or node type number into text,
 * with a fallback past their ends, and a helper converts angles.
 */
#include "scenegraph/debug/SGNodeNames.h"

namespace {

constexpr const char* kMaskBitNames[] = {
    "kTransformNodeMaskBit",     "kBoundedNodeMaskBit",         "kLightRefNodeMaskBit",
    "kResourceNodeMaskBit",      "kShapeRefNodeMaskBit",        "kRenderableNodeMaskBit",
    "kPartitionNodeMaskBit",     "kSceneNodeMaskBit",           "kViewerRefNodeBaseMaskBit",
    "kExplicitBoundNodeMaskBit", "kAddToDisplayListMaskBit",    "kIncludeInPartitionMaskBit",
    "kCachedSpatialDataUpdateReqMaskBit", "kPartitioningUpdateReqMaskBit"};
constexpr uint32_t kMaskBitNameCount = sizeof(kMaskBitNames) / sizeof(kMaskBitNames[0]);

// Same order as the first ten mask bit names: type 4 is "ShapeRefNode" and bit 4
// "kShapeRefNodeMaskBit", so a change to one table needs the other.
constexpr const char* kNodeTypeNames[] = {"TransformNode", "BoundedNode",   "LightRefNode",     "ResourceNode",
                                          "ShapeRefNode",  "RenderableNode", "PartitionNode",   "SceneNode",
                                          "ViewerRefNodeBase", "ExplicitBoundNode"};
static_assert(sizeof(kNodeTypeNames) / sizeof(kNodeTypeNames[0]) == kSGNodeTypeCount);

// 180 divided by pi: 1.5708 radians come out as about 90 degrees.
constexpr float kDegreesPerRadian = 57.29578f;

}  // namespace

const char* GetMaskBitName(uint32_t bit) { return bit < kMaskBitNameCount ? kMaskBitNames[bit] : "Unknown App Bit"; }

const char* GetNodeTypeName(uint32_t type) { return type < kSGNodeTypeCount ? kNodeTypeNames[type] : "UNKNOWN"; }

float RadiansToDegrees(float radians) { return radians * kDegreesPerRadian; }

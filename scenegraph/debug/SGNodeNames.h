#pragma once
#include <cstdint>

// Names that the tree dump prints: node mask bits (0 "kTransformNodeMaskBit" to 13
// "kPartitioningUpdateReqMaskBit", "Unknown App Bit" above) and node types (the first ten
// mask bits: "TransformNode" to "ExplicitBoundNode", "UNKNOWN" for any other value).
inline constexpr uint32_t kSGNodeTypeCount = 10;

const char* GetMaskBitName(uint32_t bit);
const char* GetNodeTypeName(uint32_t type);
// Degrees from radians (the factor 57.29578), as the dump prints angles.
float RadiansToDegrees(float radians);

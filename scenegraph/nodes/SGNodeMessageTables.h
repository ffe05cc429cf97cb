#pragma once
#include "framework/com/KREventTypeTable.h"

// The message tables of the tree node classes (what FindAttributeInfo looks up): the
// connection messages and the tree messages; transform nodes add the partitioning
// messages and their four attributes.
const cKREventTypeTable& SGCompositionMessageTable();
const cKREventTypeTable& SGTransformMessageTable();

// The transform node's attributes.
inline constexpr uint32_t kSGAttrBoneID = 0xc9de8b96;
inline constexpr uint32_t kSGAttrBoneTranslation = 0xfb5b3383;
inline constexpr uint32_t kSGAttrBoneOrientation = 0x9b5b3506;
inline constexpr uint32_t kSGAttrBoneTransform = 0x9b59fb00;

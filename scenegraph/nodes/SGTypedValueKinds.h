#pragma once
#include "framework/com/KRTypedValue.h"

#include <cstdint>

// The typed-value kinds of the engine's nodes. The float kinds, the one-word kind and the
// tree-message kinds are the framework's built-in entries; the transform kinds are the
// scene graph's own, entered in the framework's kind table by SGRegisterTypedValueKinds.
inline constexpr uint32_t kSGTypedFloat1 = kKRTypedFloat1;
inline constexpr uint32_t kSGTypedFloat2 = kKRTypedFloat2;
inline constexpr uint32_t kSGTypedFloat3 = kKRTypedFloat3;  // also a translation
inline constexpr uint32_t kSGTypedFloat4 = kKRTypedFloat4;
inline constexpr uint32_t kSGTypedInt32 = kKRTypedWord;  // bone ids
inline constexpr uint32_t kSGTypedRotation = 0x7b5b34d5;        // four floats: a quaternion
inline constexpr uint32_t kSGTypedRigidTransform = 0x9b5645f2;  // seven floats

struct sSGTypedValueKind {
    uint32_t kind;
    uint32_t dataSize;
};

// The scene graph's own kinds (the two transform kinds), in one table.
const sSGTypedValueKind* SGTypedValueKinds(uint32_t* count);
// Enters the table in the framework's kind table. Any thread; repeating it is harmless.
void SGRegisterTypedValueKinds();

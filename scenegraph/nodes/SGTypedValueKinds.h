#pragma once
#include <cstdint>

// The typed-value kinds of the engine's nodes and their payload sizes, entered in the
// framework's kind table by SGRegisterTypedValueKinds (all in one table, below).
inline constexpr uint32_t kSGTypedFloat1 = 0xbb22dd17;  // one float
inline constexpr uint32_t kSGTypedFloat2 = 0x9b5b3300;  // two floats
inline constexpr uint32_t kSGTypedFloat3 = 0x7b5b330c;  // three floats: a translation
inline constexpr uint32_t kSGTypedFloat4 = 0x5b5b331a;  // four floats
// One int32 (graphics posts its window-event parameter under this kind with one word).
inline constexpr uint32_t kSGTypedInt32 = 0x7b22dd0f;
inline constexpr uint32_t kSGTypedRotation = 0x7b5b34d5;        // four floats: a quaternion
inline constexpr uint32_t kSGTypedRigidTransform = 0x9b5645f2;  // seven floats

struct sSGTypedValueKind {
    uint32_t kind;
    uint32_t dataSize;
};

// Every kind above and the two tree-message payloads (their record sizes minus the kind
// word), in one table.
const sSGTypedValueKind* SGTypedValueKinds(uint32_t* count);
// Enters the table in the framework's kind table. Any thread; repeating it is harmless.
void SGRegisterTypedValueKinds();

#pragma once
#include <cstdint>

// The rendering properties of the property service: id (the listener's cookie), name,
// value type and default, in the order they are registered.
enum class eNQRenderPropertyType { Boolean, Uint32, Float32 };

struct sNQRenderProperty {
    uint32_t id;
    const char* name;
    eNQRenderPropertyType type;
    float defaultValue;  // 0 or 1 for booleans
};

inline constexpr uint32_t kNQZumInBackground = 0x8bf4a270;
inline constexpr uint32_t kNQSleepInBackground = 0x2d5cb621;
inline constexpr uint32_t kNQDeviceVsynch = 0x0d5cb601;
inline constexpr uint32_t kNQEnablePostProcessing = 0x2c9e897c;
inline constexpr uint32_t kNQAntialiasingSupport = 0x2e11246e;
inline constexpr uint32_t kNQAntialiasingQuality = 0x0bd690a9;
inline constexpr uint32_t kNQDynamicRenderStrategy = 0x4bf1912a;
inline constexpr uint32_t kNQNhoodWaterReflection = 0xed2b6003;
inline constexpr uint32_t kNQReflectionWithExtraViewer = 0xcdd2e813;
inline constexpr uint32_t kNQUseTurboRect = 0x0dcaeb0a;
inline constexpr uint32_t kNQDebugRenderRes = 0x8dd863bc;

inline constexpr sNQRenderProperty kNQRenderProperties[] = {
    {kNQZumInBackground, "zumInBackground", eNQRenderPropertyType::Boolean, 0},
    {kNQSleepInBackground, "sleepInBackground", eNQRenderPropertyType::Boolean, 1},
    {kNQDeviceVsynch, "deviceVsynch", eNQRenderPropertyType::Boolean, 1},
    {kNQEnablePostProcessing, "enablePostProcessing", eNQRenderPropertyType::Boolean, 0},
    {kNQAntialiasingSupport, "antialiasingSupport", eNQRenderPropertyType::Uint32, 1},
    {kNQAntialiasingQuality, "antialiasingQuality", eNQRenderPropertyType::Uint32, 0},
    {kNQDynamicRenderStrategy, "dynamicRenderStrategy", eNQRenderPropertyType::Uint32, 0},
    {kNQNhoodWaterReflection, "nhoodWaterReflection", eNQRenderPropertyType::Boolean, 0},
    {kNQReflectionWithExtraViewer, "reflectionWithExtraViewer", eNQRenderPropertyType::Boolean, 0},
    {kNQUseTurboRect, "useTurboRect", eNQRenderPropertyType::Boolean, 0},
    {kNQDebugRenderRes, "debugRenderRes", eNQRenderPropertyType::Float32, 1.0f},
};

// The entry of the id, or null for an id that is not a rendering property.
const sNQRenderProperty* NQFindRenderProperty(uint32_t id);

// Limits on values that come from the user's property files. Quality q asks for
// 2 x ((q - 1) / 2) + 2 samples; Direct3D knows no more than 16.
inline constexpr uint32_t kNQMaxAntialiasingQuality = 16;
// The strategies the renderer knows: 0 none, 1 keep the back buffer, 2 the four-pass one.
inline constexpr uint32_t kNQMaxDynamicRenderStrategy = 2;

// Answers whether the value is within its limit; otherwise logs the refusal with the
// property's name, the value and the limit.
bool NQCheckRenderPropertyLimit(const char* name, uint32_t value, uint32_t limit);

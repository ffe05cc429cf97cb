#pragma once
#include <cstddef>
#include <cstdint>

// The key formats of the packed animation: each component keeps one key array of one
// component type (encoding x 4 + tangent mode). Tangent mode 0 stores values baked at
// every frame; mode 1 times, values and one tangent code; mode 2 an in- and an out-code.
// Encodings 0, 1 and 3 are fixed point (16 bits in mode 0, 17 bits beside a 15-bit time
// otherwise); 4 is a float.
inline constexpr uint32_t kAnimTangentBaked = 0;
inline constexpr uint32_t kAnimTangentContinuous = 1;
inline constexpr uint32_t kAnimTangentDiscontinuous = 2;
inline constexpr uint32_t kAnimEncodingFloat = 4;
inline constexpr uint32_t kAnimMaxEncoding = 4;
inline constexpr uint32_t kAnimModesPerEncoding = 4;
inline constexpr uint32_t kAnimMaxKeyRecordBytes = 10;
// One frame at 30 frames per second, in milliseconds (the float nearest 100/3).
inline constexpr float kAnimFrameMs = 33.333332f;

inline constexpr uint32_t AnimComponentType(uint32_t encoding, uint32_t tangentMode) {
    return encoding * kAnimModesPerEncoding + tangentMode;
}

// The bytes of one key record of that component type; 0 for a type that is not valid.
uint32_t AnimKeyRecordSize(uint32_t componentType);

// A slope in value units per millisecond as the 16-bit tangent code (sign, 5-bit
// exponent, 10-bit mantissa), and back.
uint16_t EncodeAnimTangent(float slope);
float DecodeAnimTangent(uint16_t code);

// The raw fixed-point number of a value in that encoding (0, 1 or 3), in the 16-bit form
// or the 17-bit form (wide), clamped to the encoding's range and rounded half away from
// zero. The range is narrower than the field and not symmetric (8.7: -254 to 255).
int32_t EncodeAnimFixed(float value, uint32_t encoding, bool wide);
// The value unit of a fixed-point encoding; 0 for the float encoding and invalid ones.
float AnimFixedScale(uint32_t encoding, bool wide);

// One key of a key array: its time in milliseconds, value and in- and out-tangents (value
// differences across the neighbouring interval). keys holds count records of the type.
// An invalid type answers index as the time and leaves the outs unchanged.
struct sAnimKeyOut {
    float value = 0.0f;
    float in = 0.0f;
    float out = 0.0f;
};
int32_t GetAnimKeyFields(uint32_t componentType, const uint8_t* keys, uint32_t count, uint32_t index,
                         sAnimKeyOut& out);

// The keys of one format-6 component read in place: ticks, values and tangent codes of
// its records, decoded on demand. Callers pass key indices below Count().
class cAnimKeyArray {
public:
    cAnimKeyArray(uint32_t componentType, const uint8_t* keys, uint32_t count)
        : mType(componentType), mKeys(keys), mCount(count), mRecordBytes(AnimKeyRecordSize(componentType)) {}

    uint32_t Count() const { return mCount; }
    bool IsValid() const { return mRecordBytes != 0; }
    bool IsBaked() const { return mType % kAnimModesPerEncoding == kAnimTangentBaked; }
    // Baked keys lie on frames: truncate(k x 33.333332 + 0.16666667) in single precision.
    int32_t Ticks(uint32_t k) const;
    float Value(uint32_t k) const;
    uint16_t InCode(uint32_t k) const;
    uint16_t OutCode(uint32_t k) const;
    // Value differences across the neighbouring interval (0 at the ends).
    float InTangent(uint32_t k) const;
    float OutTangent(uint32_t k) const;

private:
    const uint8_t* Record(uint32_t k) const { return mKeys + size_t(mRecordBytes) * k; }
    uint32_t TangentAt() const;

    uint32_t mType;
    const uint8_t* mKeys;
    uint32_t mCount;
    uint32_t mRecordBytes;
};

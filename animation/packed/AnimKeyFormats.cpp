#include "animation/packed/AnimKeyFormats.h"

#include "animation/packed/AnimBlobBytes.h"

#include <cmath>

namespace {

struct sFixedForm {
    float scale16;
    float scale17;
    float largest16;
    float smallest16;
    float largest17;
    float smallest17;
};

// Encodings 0, 1 and 3 (2 is not used).
constexpr sFixedForm kFixed87{1.0f / 128.0f, 1.0f / 128.0f, 255.0f, -254.0f, 511.0f, -510.0f};
constexpr sFixedForm kFixed510{1.0f / 1024.0f, 1.0f / 2048.0f, 31.0f, -30.0f, 31.0f, -30.0f};
constexpr sFixedForm kFixed312{1.0f / 4096.0f, 1.0f / 8192.0f, 7.0f, -6.0f, 7.0f, -6.0f};

const sFixedForm* FixedForm(uint32_t encoding) {
    switch (encoding) {
    case 0: return &kFixed87;
    case 1: return &kFixed510;
    case 3: return &kFixed312;
    default: return nullptr;
    }
}

constexpr uint32_t kTimeBits = 0x7fff;
constexpr int kValueShift = 15;
constexpr uint16_t kTangentSign = 0x8000;
constexpr uint16_t kTangentLargest = 0x7fff;
constexpr float kTangentLimit = 1023.0f;
constexpr int kTangentFraction = 22;
constexpr int kTangentTopExponent = 31;
constexpr uint32_t kTangentMantissaBits = 0x3ff;
constexpr int kTangentExponentShift = 10;
constexpr uint32_t kTangentExponentBits = 0x1f;
constexpr float kBakedTimeBias = 0.16666667f;

bool IsFloatType(uint32_t type) { return type / kAnimModesPerEncoding == kAnimEncodingFloat; }

// Time, value and the in- and out-tangent codes of one keyed record (modes 1 and 2).
struct sKeyedRecord {
    int32_t time;
    float value;
    uint16_t inCode;
    uint16_t outCode;
};

sKeyedRecord ReadKeyedRecord(uint32_t type, const uint8_t* record) {
    const uint32_t mode = type % kAnimModesPerEncoding;
    sKeyedRecord key{};
    uint32_t tangentAt = 0;
    if (IsFloatType(type)) {
        key.time = LoadBlobU16(record);
        key.value = LoadBlobF32(record + 2);
        tangentAt = 6;
    } else {
        const uint32_t word = LoadBlobU32(record);
        key.time = int32_t(word & kTimeBits);
        key.value = float(int32_t(word) >> kValueShift) * AnimFixedScale(type / kAnimModesPerEncoding, true);
        tangentAt = 4;
    }
    key.inCode = LoadBlobU16(record + tangentAt);
    key.outCode = mode == kAnimTangentDiscontinuous ? LoadBlobU16(record + tangentAt + 2) : key.inCode;
    return key;
}

float BakedValue(uint32_t type, const uint8_t* keys, uint32_t index) {
    if (IsFloatType(type)) return LoadBlobF32(keys + 4 * size_t(index));
    const int16_t raw = int16_t(LoadBlobU16(keys + 2 * size_t(index)));
    return float(raw) * AnimFixedScale(type / kAnimModesPerEncoding, false);
}

}  // namespace

uint32_t AnimKeyRecordSize(uint32_t componentType) {
    switch (componentType) {
    case 0: case 4: case 12: return 2;
    case 16: return 4;
    case 1: case 5: case 13: return 6;
    case 2: case 6: case 14: case 17: return 8;
    case 18: return 10;
    default: return 0;
    }
}

uint16_t EncodeAnimTangent(float slope) {
    if (std::isnan(slope)) return 0;
    const uint16_t sign = slope < 0.0f ? kTangentSign : 0;
    const float magnitude = std::fabs(slope);
    if (magnitude >= kTangentLimit) return uint16_t(kTangentLargest | sign);
    uint32_t n = uint32_t(std::ldexp(magnitude, kTangentFraction));
    if (n == 0) return sign;
    int exponent = kTangentTopExponent;
    while ((n & 0x80000000u) == 0) {
        n <<= 1;
        --exponent;
    }
    if (exponent <= 0) return sign;
    return uint16_t(((uint32_t(exponent) << kTangentExponentShift) + (n >> kTangentFraction)) | sign);
}

float DecodeAnimTangent(uint16_t code) {
    const uint32_t mantissa = code & kTangentMantissaBits;
    const int exponent = int((code >> kTangentExponentShift) & kTangentExponentBits);
    const float magnitude = std::ldexp(float(mantissa), exponent - kTangentTopExponent);
    return (code & kTangentSign) ? -magnitude : magnitude;
}

float AnimFixedScale(uint32_t encoding, bool wide) {
    const sFixedForm* form = FixedForm(encoding);
    if (!form) return 0.0f;
    return wide ? form->scale17 : form->scale16;
}

int32_t EncodeAnimFixed(float value, uint32_t encoding, bool wide) {
    const sFixedForm* form = FixedForm(encoding);
    if (!form || std::isnan(value)) return 0;
    const float largest = wide ? form->largest17 : form->largest16;
    const float smallest = wide ? form->smallest17 : form->smallest16;
    const float scale = wide ? form->scale17 : form->scale16;
    const float clamped = value > largest ? largest : (value < smallest ? smallest : value);
    const float scaled = clamped / scale;
    return int32_t(clamped >= 0.0f ? scaled + 0.5f : scaled - 0.5f);
}

int32_t GetAnimKeyFields(uint32_t componentType, const uint8_t* keys, uint32_t count, uint32_t index,
                         sAnimKeyOut& out) {
    const uint32_t size = AnimKeyRecordSize(componentType);
    if (size == 0 || index >= count) return int32_t(index);
    const bool first = index == 0 || count == 1;
    const bool last = index + 1 == count || count == 1;
    if (componentType % kAnimModesPerEncoding == kAnimTangentBaked) {
        out.value = BakedValue(componentType, keys, index);
        out.in = first ? 0.0f : out.value - BakedValue(componentType, keys, index - 1);
        out.out = last ? 0.0f : BakedValue(componentType, keys, index + 1) - out.value;
        return int32_t(float(index) * kAnimFrameMs + kBakedTimeBias);
    }
    const sKeyedRecord key = ReadKeyedRecord(componentType, keys + size_t(size) * index);
    out.value = key.value;
    out.in = 0.0f;
    out.out = 0.0f;
    if (!first) {
        const int32_t before = ReadKeyedRecord(componentType, keys + size_t(size) * (index - 1)).time;
        out.in = DecodeAnimTangent(key.inCode) * float(key.time - before);
    }
    if (!last) {
        const int32_t after = ReadKeyedRecord(componentType, keys + size_t(size) * (index + 1)).time;
        out.out = DecodeAnimTangent(key.outCode) * float(after - key.time);
    }
    return key.time;
}

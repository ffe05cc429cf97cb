/*
 * Encodes and decodes the key records of packed animation curves. cAnimKeyArray finds a record by
 * multiplying the key index by the record size of its type, then picks the time, value and tangent
 * codes out of it. Stored tangents are slopes per millisecond; InTangent and OutTangent scale them
 * by the distance to the neighbouring key, so they depend on Ticks. GetAnimKeyFields gathers these
 * for one key and checks the type and index first, which the array's own methods leave to the
 * caller.
 */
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
// Here the 17th bit halves the step and leaves the range alone: 31 is stored as 31744 or 63488. In
// encoding 0 it widens the range at the same step.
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
// Added before truncation so that a product just under a whole millisecond does not lose one. Keys
// 0 to 3 land on 0, 33, 66 and 100.
constexpr float kBakedTimeBias = 0.16666667f;

bool IsFloatType(uint32_t type) { return type / kAnimModesPerEncoding == kAnimEncodingFloat; }

// A float record is a 16-bit time, the value at 2 and codes from 6. A fixed-point record packs
// value and time into one 32-bit word, so its codes start at 4.
constexpr uint32_t kFloatTangentAt = 6;
constexpr uint32_t kFixedTangentAt = 4;
constexpr uint32_t kFloatValueAt = 2;
constexpr uint32_t kCodeBytes = 2;

}  // namespace

// Tangent mode 3 and encoding 2 (types 8 to 11) fall through to 0, which is what IsValid tests.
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
    // Slopes of 1023 and above, infinity included, saturate to the largest code. This also keeps
    // the scaled number below within 32 bits.
    if (magnitude >= kTangentLimit) return uint16_t(kTangentLargest | sign);
    uint32_t n = uint32_t(std::ldexp(magnitude, kTangentFraction));
    if (n == 0) return sign;
    int exponent = kTangentTopExponent;
    // Moves the top set bit up to bit 31, lowering the exponent once per step. A slope of 1 starts
    // as 0x400000, takes 9 shifts to reach exponent 22 and mantissa 512, and gives code 0x5a00.
    while ((n & 0x80000000u) == 0) {
        n <<= 1;
        --exponent;
    }
    // Too small for exponent 1: only the sign is kept, which decodes as zero.
    if (exponent <= 0) return sign;
    return uint16_t(((uint32_t(exponent) << kTangentExponentShift) + (n >> kTangentFraction)) | sign);
}

float DecodeAnimTangent(uint16_t code) {
    const uint32_t mantissa = code & kTangentMantissaBits;
    const int exponent = int((code >> kTangentExponentShift) & kTangentExponentBits);
    // The mantissa is a plain integer with no hidden leading bit: 0x5a00 gives 512 x 2^(22 - 31) =
    // 1.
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
    // The cast truncates toward zero, so the half is added away from zero first. In encoding 0,
    // 1.5 becomes 192, and -300 is clamped to -254 and becomes -32512.
    return int32_t(clamped >= 0.0f ? scaled + 0.5f : scaled - 0.5f);
}

int32_t cAnimKeyArray::Ticks(uint32_t k) const {
    if (IsBaked()) return int32_t(float(k) * kAnimFrameMs + kBakedTimeBias);
    if (IsFloatType(mType)) return LoadBlobU16(Record(k));
    return int32_t(LoadBlobU32(Record(k)) & kTimeBits);
}

float cAnimKeyArray::Value(uint32_t k) const {
    const uint32_t encoding = mType / kAnimModesPerEncoding;
    if (IsBaked()) {
        if (encoding == kAnimEncodingFloat) return LoadBlobF32(Record(k));
        return float(int16_t(LoadBlobU16(Record(k)))) * AnimFixedScale(encoding, false);
    }
    if (encoding == kAnimEncodingFloat) return LoadBlobF32(Record(k) + kFloatValueAt);
    // The signed shift drops the 15 time bits and keeps the sign of the 17-bit number. A raw 192
    // in encoding 0 is 192 / 128 = 1.5.
    return float(int32_t(LoadBlobU32(Record(k))) >> kValueShift) * AnimFixedScale(encoding, true);
}

uint32_t cAnimKeyArray::TangentAt() const { return IsFloatType(mType) ? kFloatTangentAt : kFixedTangentAt; }

uint16_t cAnimKeyArray::InCode(uint32_t k) const { return IsBaked() ? 0 : LoadBlobU16(Record(k) + TangentAt()); }

uint16_t cAnimKeyArray::OutCode(uint32_t k) const {
    if (IsBaked()) return 0;
    // With a single code per key, the in- and out-slopes share it.
    const bool two = mType % kAnimModesPerEncoding == kAnimTangentDiscontinuous;
    return LoadBlobU16(Record(k) + TangentAt() + (two ? kCodeBytes : 0));
}

float cAnimKeyArray::InTangent(uint32_t k) const {
    if (k == 0 || mCount <= 1) return 0.0f;
    if (IsBaked()) return Value(k) - Value(k - 1);
    // The code is a slope, so it is multiplied by the interval: 0.5 per millisecond between ticks
    // 100 and 150 gives 25.
    return DecodeAnimTangent(InCode(k)) * float(Ticks(k) - Ticks(k - 1));
}

float cAnimKeyArray::OutTangent(uint32_t k) const {
    // Written as k + 1 rather than mCount - 1, so an empty array answers 0 instead of wrapping
    // around.
    if (k + 1 >= mCount) return 0.0f;
    if (IsBaked()) return Value(k + 1) - Value(k);
    return DecodeAnimTangent(OutCode(k)) * float(Ticks(k + 1) - Ticks(k));
}

int32_t GetAnimKeyFields(uint32_t componentType, const uint8_t* keys, uint32_t count, uint32_t index,
                         sAnimKeyOut& out) {
    const cAnimKeyArray array(componentType, keys, count);
    // An index past the end is answered like an invalid type: the index comes back and out is not
    // written.
    if (!array.IsValid() || index >= count) return int32_t(index);
    out.value = array.Value(index);
    out.in = array.InTangent(index);
    out.out = array.OutTangent(index);
    return array.Ticks(index);
}

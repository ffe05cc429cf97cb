/*
 * Translates age and gender codes into the catalog's flags, a dense index from 0 to 11 and
 * skeleton names, and reads the same codes from text. The functions share no state. Age code 7 has
 * its own flag but no faces of its own, so the index is taken after folding it to 3. Text goes
 * through one bounded number reader, whose result the callers then test or clamp.
 */
#include "characters/faces/NQFaceCodes.h"

#include <algorithm>

namespace {

constexpr uint32_t kNQFaceCodesLow16 = 0xFFFF;
constexpr int32_t kNQFaceCodesFoldedAge = 7;
constexpr int32_t kNQFaceCodesAdultAge = 3;
constexpr int32_t kNQFaceCodesLastAge = 5;

}  // namespace

uint32_t NQAgeCodeToFlag(uint32_t code) {
    switch (code) {
        case 0: return 0x01;
        case 1: return 0x02;
        case 2: return 0x04;
        case 3: return 0x08;
        case 4: return 0x10;
        case 5: return 0x20;
        case 7: return 0x40;
        default: return code & ~kNQFaceCodesLow16;
    }
}

int32_t NQAgeFlagToCode(uint32_t flag) {
    // There is no case for 0x08 because the default already gives 3, and combined flags such as
    // 0x03 end there too.
    switch (flag & kNQFaceCodesLow16) {
        case 0x01: return 0;
        case 0x02: return 1;
        case 0x04: return 2;
        case 0x10: return 4;
        case 0x20: return 5;
        case 0x40: return 7;
        default: return 3;
    }
}

int32_t NQGenderFlagToCode(uint32_t flag) { return (flag & kNQFaceCodesLow16) == 1 ? 1 : 0; }

uint8_t NQFaceGenderFlag(int32_t genderCode) { return genderCode == 1 ? 1 : 2; }

int32_t NQFaceFoldAge(int32_t ageCode) { return ageCode == kNQFaceCodesFoldedAge ? kNQFaceCodesAdultAge : ageCode; }

uint32_t NQFaceCombination(int32_t ageCode, int32_t genderCode) {
    // Folding comes before the range test, so 7 passes as 3 while 6 is refused.
    const int32_t age = NQFaceFoldAge(ageCode);
    // Only the codes 0 to 5 (and 7) have faces; the byte-wide index would wrap others.
    if (age < 0 || age > kNQFaceCodesLastAge) return kNQFaceCombinations;
    // Age 4 with gender 1 gives 8 | 1 = 9, and the highest result is 5 * 2 + 1 = 11.
    return ((uint32_t(age) * 2) & 0xFF) | (uint32_t(genderCode) & 1);
}

const char* NQFaceSkeletonName(int32_t ageCode, int32_t genderCode) {
    const bool female = genderCode == 1;
    // Ages 0 and 1 have one skeleton for both genders; 3, 5, 7 and unknown codes share the
    // default.
    switch (ageCode) {
        case 0: return "puFace_cres";
        case 1: return "cuFace_cres";
        case 2: return female ? "tfFace_cres" : "tmFace_cres";
        case 4: return female ? "efFace_cres" : "emFace_cres";
        default: return female ? "afFace_cres" : "amFace_cres";
    }
}

int64_t NQFaceDecimal(const char* text, int64_t cap) {
    if (!text) return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    // Holding the value at cap + 1 after each digit keeps the multiplication from overflowing on
    // long texts and still shows that the cap was passed. With cap 10, "123" goes 1, 11, 11.
    for (; *text >= '0' && *text <= '9'; ++text) value = std::min<int64_t>(value * 10 + (*text - '0'), cap + 1);
    return negative ? -value : value;
}

bool NQReadFaceMaterialCodes(const char* ageText, const char* genderText, int32_t* ageCode, int32_t* genderCode,
                             std::string* reason) {
    const auto refuse = [&](const char* what, const char* text, const char* expected) {
        if (reason) *reason = std::string(what) + " \"" + (text ? text : "(none)") + "\" is not " + expected;
        return false;
    };
    constexpr const char* kAgeExpected = "an age code (0 to 5 or 7)";
    constexpr const char* kGenderExpected = "a gender (0 or 1)";
    const int64_t age = NQFaceDecimal(ageText, INT32_MAX);
    // A null text reads as 0, which is a valid code, so it needs its own test.
    if (!ageText || age < 0 || (age > kNQFaceCodesLastAge && age != kNQFaceCodesFoldedAge))
        return refuse("paramAge", ageText, kAgeExpected);
    const int64_t gender = NQFaceDecimal(genderText, INT32_MAX);
    if (!genderText || (gender != 0 && gender != 1)) return refuse("paramGender", genderText, kGenderExpected);
    // The outputs are written only after both texts pass, so a refusal leaves them untouched.
    if (ageCode) *ageCode = int32_t(age);
    if (genderCode) *genderCode = int32_t(gender);
    return true;
}

uint32_t NQReadFaceOverlayCount(const char* text, uint32_t cap) {
    // With cap 20, "35" is read as 21 and clamped to 20, and "-4" becomes 0.
    return uint32_t(std::clamp<int64_t>(NQFaceDecimal(text, cap), 0, cap));
}

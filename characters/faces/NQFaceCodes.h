#pragma once
#include <cstdint>
#include <string>

// The face system's age and gender codes and the part catalog's flags. Age codes are 0 to
// 5 and 7 (7 uses age 3's faces); the gender code's lowest bit is the gender.

// The catalog's age flag of the code; for any other value the value with its lower 16
// bits cleared (0 for 6 and 8 to 0xFFFF).
uint32_t NQAgeCodeToFlag(uint32_t code);
// The code of the flag's lower 16 bits; 3 for anything that is not one of the other
// flags (0x08 included).
int32_t NQAgeFlagToCode(uint32_t flag);
// 1 when the lower 16 bits are 1, otherwise 0.
int32_t NQGenderFlagToCode(uint32_t flag);

// The catalog's gender flag of a code: 1 for code 1, 2 for every other.
uint8_t NQFaceGenderFlag(int32_t genderCode);
// Age code 7 folded to 3.
int32_t NQFaceFoldAge(int32_t ageCode);
// The number of age and gender combinations, and the combination of the (folded) codes;
// kNQFaceCombinations or more for codes without one.
inline constexpr uint32_t kNQFaceCombinations = 12;
uint32_t NQFaceCombination(int32_t ageCode, int32_t genderCode);
// The face skeleton's resource name ("afFace_cres", ...).
const char* NQFaceSkeletonName(int32_t ageCode, int32_t genderCode);

// A decimal number read as C's atoi reads it (leading blanks, a sign, the digits up to the
// first other character; 0 without digits), but held within -(cap + 1) and cap + 1 where
// atoi would overflow: texts come from material properties and callers.
int64_t NQFaceDecimal(const char* text, int64_t cap);

// The age and gender codes a face material records ("paramAge", "paramGender"): decimal
// texts, taken only as an age code (0 to 5 or 7) and a gender bit (0 or 1), since the
// codes choose among the twelve faces. False, with the reason, for anything else.
bool NQReadFaceMaterialCodes(const char* ageText, const char* genderText, int32_t* ageCode, int32_t* genderCode,
                             std::string* reason);
// The overlay count a face material records ("cafNumOverlays"), read as NQFaceDecimal
// reads it and held within 0 and cap.
uint32_t NQReadFaceOverlayCount(const char* text, uint32_t cap);

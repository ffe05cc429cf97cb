#include "framework/text/KRThaiInput.h"

#include "framework/text/KRLineBreak.h"

#include <array>
#include <cstddef>

namespace {

// The classes of KRThaiClass, by number.
enum eThaiClass : int32_t {
    kOther = 0,
    kConsonant = 1,
    kLeadingVowel = 2,
    kFollowingVowel1 = 3,
    kFollowingVowel2 = 4,
    kFollowingVowel3 = 5,
    kBelowVowel1 = 6,
    kBelowVowel2 = 7,
    kBelowDiacritic = 8,
    kTone = 9,
    kAboveDiacritic1 = 10,
    kAboveDiacritic2 = 11,
    kAboveDiacritic3 = 12,
    kAboveVowel1 = 13,
    kAboveVowel2 = 14,
    kAboveVowel3 = 15,
    kDigit = 16,
    kNonComposing = 17,
    kClassCount = 18,
};

// Bit c set in row p: a character of class c (a stacking class) may follow one of class p.
// Only a consonant takes every stacking class; a below or above vowel still takes a tone,
// the first below and first above vowels the first above diacritic, the third above vowel
// the second.
constexpr uint32_t Bit(int32_t c) { return 1u << c; }
constexpr uint32_t kAllStacking = Bit(kBelowVowel1) | Bit(kBelowVowel2) | Bit(kBelowDiacritic) | Bit(kTone) |
                                  Bit(kAboveDiacritic1) | Bit(kAboveDiacritic2) | Bit(kAboveDiacritic3) |
                                  Bit(kAboveVowel1) | Bit(kAboveVowel2) | Bit(kAboveVowel3);

constexpr std::array<uint32_t, kClassCount> MakeTakes() {
    std::array<uint32_t, kClassCount> takes{};
    takes[kConsonant] = kAllStacking;
    takes[kBelowVowel1] = Bit(kTone) | Bit(kAboveDiacritic1);
    takes[kBelowVowel2] = Bit(kTone);
    takes[kAboveVowel1] = Bit(kTone) | Bit(kAboveDiacritic1);
    takes[kAboveVowel2] = Bit(kTone);
    takes[kAboveVowel3] = Bit(kTone) | Bit(kAboveDiacritic2);
    return takes;
}
constexpr std::array<uint32_t, kClassCount> kTakes = MakeTakes();

int32_t ClassOf(char32_t c) { return c > 0xFFFF ? kOther : KRThaiClass(char16_t(c)); }

}  // namespace

int32_t KRThaiInputAllowed(char32_t next, char32_t previous, int32_t) {
    const int32_t nextClass = ClassOf(next);
    if ((Bit(nextClass) & kAllStacking) == 0) return 1;
    return (kTakes[std::size_t(ClassOf(previous))] & Bit(nextClass)) != 0 ? 1 : 0;
}

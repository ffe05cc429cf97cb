#pragma once
#include <cstdint>

// The Thai input-sequence check used when text is typed: whether a character may follow
// the one before it by the Thai character classes (KRThaiClass). Marks and vowels that
// stack on a character need a base that takes them; everything else is accepted.

enum : int32_t {
    kKRThaiInputBasic = 0,  // reject only the sequences that cannot be displayed
};

// Non-zero when next may follow previous (previous 0: nothing before it); 0 when the
// sequence is rejected. Modes other than basic check as basic.
int32_t KRThaiInputAllowed(char32_t next, char32_t previous, int32_t mode);

#pragma once
#include <cstdint>

// Simple (one code point to one code point) Unicode case mapping, from the C library's
// UTF-8 character tables, so names in every script change case, not only A-Z.
namespace platform {

char32_t ToLowerCodePoint(char32_t c);
char32_t ToUpperCodePoint(char32_t c);

}  // namespace platform

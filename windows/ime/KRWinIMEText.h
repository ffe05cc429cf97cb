#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// UTF-16 of the input method to the UTF-8 the windows hold, the whole text at once so that
// a surrogate pair becomes one character; a lone surrogate becomes U+FFFD.
std::string KRWinIMEToUTF8(std::u16string_view units);
// The UTF-8 bytes of the first `units` UTF-16 units (a cut pair counts whole).
uint32_t KRWinIMEUTF8Length(std::u16string_view text, uint32_t units);

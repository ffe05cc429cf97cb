#pragma once
#include <string>
#include <string_view>

namespace platform {

// UTF-16 to UTF-8, the whole text at once so that a surrogate pair becomes one character;
// a lone surrogate becomes U+FFFD.
std::string UTF16ToUTF8(std::u16string_view units);

// Appends the UTF-8 bytes of one character (at most U+10FFFF).
void AppendUTF8(std::string& out, char32_t value);

}  // namespace platform

#pragma once
#include <cstddef>
#include <cstdint>

// Windows code pages on Linux: the program's "ANSI code page" is 1252 (converted by a
// table of our own, matching the Windows mapping byte for byte); other code pages go
// through glibc's iconv under their iconv names.
namespace platform {

// The system ANSI code page the program sees.
uint32_t AnsiCodePage();

// Converts length bytes of a code page to UTF-16 units. Returns the units written, or -1
// when the code page is unknown here or the units do not fit in capacity. Bytes with no
// mapping become U+FFFD.
int32_t CodePageToUTF16(uint32_t codePage, const char* bytes, size_t length, char16_t* out, size_t capacity);

// Converts length UTF-16 units to a code page. Returns the bytes written, or -1 when the
// code page is unknown here or the bytes do not fit in capacity. Units the code page
// cannot represent (and lone surrogates) become defaultChar.
int32_t UTF16ToCodePage(uint32_t codePage, const char16_t* units, size_t length, char* out, size_t capacity,
                        char defaultChar);

// True when the runtime library has a locale of this name for the category (LC_* value);
// the process locale is not changed.
bool RuntimeLocaleExists(int category, const char* name);

}  // namespace platform

#pragma once
#include "framework/text/KRString.h"

#include <cstdint>

// Splits a line into fields at the separator byte (a blank separator also splits at tabs).
// Separators inside double quotes belong to the field; a field enclosed in double quotes
// loses them; with a separator other than a blank, blanks and tabs around fields go.
// count is the array size on entry and the fields stored on return; false when fields
// were left over because the array was full.
bool KRSplitFields(const char* text, uint32_t length, char separator, cKRString* fields, uint32_t& count);

#pragma once
#include "framework/text/KRString.h"

#include <string>

// Cuts the first field off text: the bytes before the first separator are returned and
// text keeps the bytes after it. With no separator (or none given) the whole text is
// returned and text is left empty.
cKRString KRCutField(cKRString& text, const char* separators);
// The same over a standard string, dropping leading separators first, so it never returns
// an empty token while rest holds other bytes.
std::string KRNextToken(std::string& rest, const char* separators);

#pragma once
class cKRString;

// Texts of key=value items separated by one delimiter character (the animation code uses
// the line feed). An item matches a key when it begins with the key and "=", compared
// without regard to ASCII case.

// out := the value of the first matching item (up to the next delimiter or the end), or
// "" when none matches. Null text, a null or empty key reads as no match.
void GetDelimitedKeyValue(const char* text, const char* key, cKRString& out, char delimiter);
// Rebuilds text: every matching item becomes key=value followed by a delimiter (or is
// dropped when value is null); other items are kept with their delimiters. When nothing
// matched and a value is given, a delimiter (unless the text already ends with one),
// key=value and a delimiter are appended. A null or empty key leaves the text as it is.
void SetDelimitedKeyValue(cKRString& text, const char* key, const char* value, char delimiter);

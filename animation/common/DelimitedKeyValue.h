#pragma once
#include <string>

// Texts of key=value items separated by one character (the animation code uses the line
// feed). Keys match without regard to ASCII case.

// The value of the first item whose key matches, or "" when none does. Null text reads as "".
std::string GetDelimitedKeyValue(const char* text, const char* key, char separator);
// Replaces the value of the first matching item, removes that item when value is null,
// or appends key=value and a separator (after a separator of its own when the text does
// not end in one).
void SetDelimitedKeyValue(std::string& text, const char* key, const char* value, char separator);

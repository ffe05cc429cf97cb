#pragma once
#include <cstdint>
#include <string>

// The text forms of property values in material definition records.

// Old records wrote vectors as "(1 2 3)" or "[ 0.5  1 ]": the brackets go (a value of at
// least five bytes, bracketed, without a comma), and from the first non-blank byte on,
// the first blank of each run followed by a non-blank becomes a comma.
std::string MaterialNormalizeValue(const std::string& value);
// The value as a name of the record's group (unchanged for "##" names and groups 0 and
// the default group).
std::string MaterialQualifyValue(const char* value, uint32_t group);
// The value without its group: how every value is written.
std::string MaterialGroupFreeValue(const char* value);

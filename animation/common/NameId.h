#pragma once
#include <cstdint>
#include <string>

// Bones, channels, IK chains and morphs are found by 32-bit name ids, and one side of a
// body plays the other side's animation by swapping the side prefix of names.

// The name id of a text: KRHashString32 with ASCII lower-casing (bytes from 0x80 kept,
// whatever the locale); 0 for a null or empty text.
uint32_t NameToIdNoCase(const char* text);

// "l_..." becomes "r_..." and "r_..." becomes "l_..." (case-sensitive); any other text,
// and null (as ""), is copied unchanged.
void MirrorSideName(const char* text, std::string& out);

#pragma once
// PostScript glyph names of characters: Type 1 and CFF faces know characters beyond ASCII
// only by the names of their glyphs.
#include <cstdint>
#include <span>

struct cKRGlyphNamePair {
    uint16_t character;
    const char* name;
};

// Every pair of the table, in its order (a character listed twice keeps its first name).
std::span<const cKRGlyphNamePair> KRGlyphNamePairs();
// The name of a character, or null when the table has none.
const char* KRGlyphNameOf(uint16_t character);

#pragma once
// Small routines on the text of Type 1 fonts, shared by the font file loader and the
// Type 1 and CFF readers: removing the .pfb segment headers, the eexec and charstring
// decryption, the number parsers used on font text and a bounded text search. None of
// them allocates; every parser stops at the end of the text it is given.
#include "fonts/scaler/GlyphOutline.h"

#include <cstdint>

namespace nKRScaler {

inline constexpr uint16_t kEexecSeed = 55665;
inline constexpr uint16_t kCharstringSeed = 4330;
inline constexpr int32_t kNotFound = -1;

// Both PostScript readers take the ascent from the glyph of 'f' and the descent from that
// of 'g', and assume these (in font units) for a font without them.
inline constexpr int32_t kDefaultAscent = 750;
inline constexpr int32_t kDefaultDescent = -250;
inline constexpr uint32_t kAscentCode = 'f';
inline constexpr uint32_t kDescentCode = 'g';

// Moves the payloads of all segments to the start of data and sets *length to their total.
// Answers data, or null with *error 10025 when a segment header is damaged.
uint8_t* RemovePfbSegments(uint8_t* data, int64_t* length, int32_t* error);

// One step of the Type 1 decryption.
inline uint8_t DecryptType1Byte(uint16_t* state, uint8_t cipher) {
    const uint8_t plain = uint8_t(cipher ^ (*state >> 8));
    *state = uint16_t((cipher + *state) * 52845u + 22719u);
    return plain;
}

// Decrypts the eexec part in place (hex or binary form), and every charstring and
// subroutine inside it a second time. Answers the section length.
int32_t DecryptEexecSection(uint8_t* section, int32_t length);

bool IsHexDigit(uint8_t byte);
// The parsers read [text, end); past end they stop as if the text ended there.
int16_t ParseShortInt(const uint8_t* text, const uint8_t* end);
int32_t ParseFixedReal(const uint8_t* text, const uint8_t* end, int32_t extraExponent);
// The decimal number that ends before position (blanks between are skipped); start is the
// first byte it may read.
uint16_t ParseNumberBefore(const uint8_t* start, const uint8_t* position);
// Offset just after the first occurrence of key starting in [from, to), or kNotFound.
int32_t FindText(const uint8_t* text, int32_t textLength, const char* key, int32_t from, int32_t to);

int16_t OutlineMaxY(const GlyphOutline* outline);
int16_t OutlineMinY(const GlyphOutline* outline);
// Reverses each contour after its first point, in the font-unit arrays and the flags.
void ReverseContoursWithFlags(GlyphOutline* outline);

}  // namespace nKRScaler

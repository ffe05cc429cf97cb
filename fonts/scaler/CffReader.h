#pragma once
// Compact Font Format data, as the 'CFF ' table of an OpenType font or as a bare file:
// header, INDEXes, DICTs, charset and encoding, glyph and name lookups, the metrics the
// renderer needs, and the Type 2 charstring interpreter that builds cubic outlines.
// Charstrings are outside data: the operand stack, subroutine depth, hint counts and
// every index are bounded.
#include "fonts/scaler/GlyphNameHash.h"
#include "fonts/scaler/GlyphOutline.h"

#include <cstdint>

namespace nKRScaler {

inline constexpr int32_t kCffStackSize = 64;
inline constexpr int32_t kCffMaxSubrDepth = 10;
inline constexpr int32_t kCffMaxDictOperands = 64;
inline constexpr int32_t kCffMaxWeights = 16;
inline constexpr uint16_t kCffNoSid = 0xFFFF;

struct CffIndex {
    int32_t base;  // stream offset just before the first data byte
    int32_t count;
    uint32_t* offsets;  // count + 1
};

struct CffCharsetEntry {
    uint16_t sid;  // or CID
    uint16_t glyph;
};

struct CffFont {
    MemoryHandler* handler;
    InputStream* stream;
    int32_t cffOffset;
    uint16_t codeSids[256];
    int32_t glyphCount;
    // Top DICT values.
    int32_t fullNameSid, underlinePosition, underlineThickness, italicAngle;  // italic angle 16.16
    bool fixedPitch;
    int32_t charstringType;
    int32_t fontMatrix[4];  // entries times 1000, 16.16
    int32_t charsetOffset, encodingOffset, charStringsOffset, privateSize, privateOffset;
    int32_t masterCount, weightCount;
    int32_t weights[kCffMaxWeights];
    int32_t transientCount;
    int32_t* transient;
    bool cid;
    // Private DICT values.
    int32_t localSubrOffset, defaultWidthX, nominalWidthX;
    CffIndex names, topDicts, strings, globalSubrs, charStrings, localSubrs;
    int32_t globalBias, localBias;
    const uint8_t* data;  // the CFF data
    int64_t size;
    uint16_t* glyphSids;  // per glyph, in glyph order
    CffCharsetEntry* charset;  // sorted by SID
    int32_t unitsPerEm, ascent, descent, lineGap;
    int32_t normalisedMatrix[4];  // 16.16, a = 1.0
    int32_t firstCid, lastCid;
    GlyphNameHash* nameHash;  // name -> SID of every standard and String INDEX string
    bool found;
    uint32_t randomState;
};

CffFont* OpenCffTable(MemoryHandler* handler, InputStream* stream, int32_t fontIndex, int32_t offset);
CffFont* OpenBareCff(MemoryHandler* handler, InputStream* stream, int32_t fontIndex);
void ReleaseCffFont(CffFont* font);
GlyphOutline* LoadCffGlyph(CffFont* font, int32_t glyph, int32_t* advanceWidth, int32_t* advanceHeight);
int32_t CffAdvanceWidth(CffFont* font, int32_t glyph);
// Glyph 0 with found cleared when the code has no glyph.
int32_t CffGlyphForCode(CffFont* font, uint32_t code);
// The glyph of a name (through its SID), or -1.
int32_t CffGlyphForName(CffFont* font, const char* name);
// The code of a glyph name, or -1.
int32_t CffCodeForName(CffFont* font, const char* name);
// The name of a glyph's SID into out (at most size - 1 bytes); false without one.
bool CffGlyphName(CffFont* font, int32_t glyph, char* out, int32_t size);
// Name id 4 only: the font's Name INDEX entry as a new block (null otherwise).
char* CffFullName(CffFont* font, int32_t nameId);
// The subroutine bias for a subroutine count.
int32_t CffSubrBias(int32_t count);

}  // namespace nKRScaler

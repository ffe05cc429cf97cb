/*
 * Turns a Type 1 font into glyph lookup tables and cubic outlines. CreateType1Font copies the
 * stream into one text buffer, decrypts it in place, then collects the encoding, glyphs,
 * subroutines and font values from it. Names, charstrings and subroutines are kept as pointers
 * into that buffer, so it has to live as long as the font. Loading a glyph or asking for its width
 * runs its charstring through an Interpreter, whose stack and operation budget are shared with the
 * subroutines it calls. An ascent or descent missing from the text is measured on a loaded glyph,
 * so that step comes last.
 */
#include "fonts/scaler/Type1Reader.h"

#include "fonts/scaler/PostScriptNames.h"
#include "fonts/scaler/ScalerFixed.h"
#include "fonts/scaler/Type1Input.h"

#include <algorithm>
#include <cstring>

namespace nKRScaler {

namespace {

// Real glyphs take a few hundred operations; nested subroutines could take billions.
constexpr int32_t kMaxOperations = 1000000;
// Number of leading bytes to skip in each charstring and subroutine when the font has no /lenIV.
constexpr int32_t kDefaultLenIV = 4;
constexpr int32_t kDefaultUnitsPerEm = 1000;
constexpr int32_t kDefaultBlueScale = 2869;  // 0.039625 in 16.16
constexpr int32_t kDefaultBlueShift = 7;
constexpr int32_t kDefaultBlueFuzz = 1;
// Marks an ascent or descent that the font text does not give, until DeriveMetrics replaces it.
constexpr int32_t kMissingMetric = 0x7FFF;
// The opening bracket has to start within this many bytes after the key; otherwise a bracket
// belonging to a later key could be taken.
constexpr int32_t kArrayOpenWindow = 32;
constexpr int32_t kArrayMaxBytes = 512;
constexpr int32_t kFontMatrixWindow = 256;
constexpr int32_t kMaxGlyphNameLength = 63;
constexpr int32_t kSubrMarkerWindow = 16;
constexpr int32_t kMaxFullName = 80;
// Glyph numbers below this limit fit the signed 16-bit glyphIndex of an outline.
constexpr int32_t kMaxGlyphCount = 0x7FFF;
// A flex sequence has one reference point and the six points of two cubic curves.
constexpr int32_t kFlexPoints = 7;

// Control bytes count as blanks, including the zero that ScanCharStrings writes after a glyph
// name.
bool IsSpace(uint8_t b) { return b <= ' '; }

// --- Font text ---

int32_t FindKey(const Type1Font* f, const char* key) { return FindText(f->text, f->textLength, key, 0, f->keyLimit); }

const uint8_t* TextEnd(const Type1Font* f) { return f->text + f->textLength; }

// The fallback is used only when the key is absent. Most keys passed here end in a blank, so that
// a longer key with the same beginning does not match.
int32_t ReadInteger(const Type1Font* f, const char* key, int32_t fallback) {
    const int32_t at = FindKey(f, key);
    return at == kNotFound ? fallback : ParseShortInt(f->text + at, TextEnd(f));
}

int32_t ReadFixed(const Type1Font* f, const char* key, int32_t fallback) {
    const int32_t at = FindKey(f, key);
    return at == kNotFound ? fallback : ParseFixedReal(f->text + at, TextEnd(f), 0);
}

// Reads up to maxCount numbers of the array after key (integers, or 16.16 values when
// fixed); answers how many were read.
int32_t ReadArray(const Type1Font* f, const char* key, bool fixed, int32_t* out, int32_t maxCount) {
    const int32_t at = FindKey(f, key);
    if (at == kNotFound) return 0;
    const int32_t open = FindText(f->text, f->textLength, "[", at, at + kArrayOpenWindow);
    if (open == kNotFound) return 0;
    // Bounds the scan when the closing bracket is missing.
    const int32_t limit = std::min(f->textLength, open + kArrayMaxBytes);
    int32_t count = 0;
    int32_t p = open;
    while (p < limit && count < maxCount) {
        const uint8_t b = f->text[p];
        if (b == ']') break;
        if ((b >= '0' && b <= '9') || b == '-' || b == '.') {
            int32_t end = p;
            while (end < limit && !IsSpace(f->text[end]) && f->text[end] != ']') ++end;
            // Integers are parsed as 16.16 too and then divided, so a fraction is cut towards
            // zero: -12.7 gives -12.
            out[count++] = fixed ? ParseFixedReal(f->text + p, f->text + end, 0)
                                 : ParseFixedReal(f->text + p, f->text + end, 0) / kFixedOne;
            p = end;
        } else {
            ++p;
        }
    }
    return count;
}

void CopyAndDecrypt(Type1Font* f, InputStream* stream) {
    MemoryHandler* handler = f->handler;
    const int32_t length = StreamLength(stream);
    // The extra byte holds a zero after the text.
    f->text = static_cast<uint8_t*>(ScalerAlloc(handler, int64_t(length) + 1));
    RewindStream(stream);
    ReadBytes(stream, f->text, length);
    f->text[length] = 0;
    f->textLength = length;
    int32_t at = FindText(f->text, length, "eexec", 0, length);
    if (at == kNotFound)
        RaiseScalerError(handler, kErrBadFontData, "Type 1 font text of %d bytes has no eexec section", length);
    while (at < length && (f->text[at] == '\r' || f->text[at] == '\n')) ++at;
    // The cipher starts after the line ends that follow the word eexec. This offset also separates
    // the clear text from the private part in later searches.
    f->privateOffset = at;
    DecryptEexecSection(f->text + at, length - at);
}

// --- Encoding and glyphs ---

bool SameName(const uint8_t* a, int32_t aLength, const char* b) {
    return int32_t(std::strlen(b)) == aLength && std::memcmp(a, b, size_t(aLength)) == 0;
}

int32_t NameLength(const uint8_t* p, const uint8_t* end) {
    int32_t n = 0;
    while (p + n < end && !IsSpace(p[n]) && p[n] != '/' && n < kMaxGlyphNameLength) ++n;
    return n;
}

// Records the entries of the form "dup 65 /A put". The names stay in the text without a
// terminator, so their lengths are stored next to the pointers.
void ReadEncodingArray(Type1Font* f, int32_t count) {
    MemoryHandler* handler = f->handler;
    f->encodingCount = count;
    f->encodingNames = static_cast<const uint8_t**>(ScalerAlloc(handler, int64_t(count) * sizeof(uint8_t*)));
    f->encodingNameLengths = static_cast<uint8_t*>(ScalerAlloc(handler, count));
    std::fill_n(f->encodingNames, count, nullptr);
    std::fill_n(f->encodingNameLengths, count, uint8_t(0));
    // The blank in the key keeps the "def" inside ".notdef" from ending the array early.
    int32_t end = FindText(f->text, f->textLength, " def", f->encodingOffset, f->privateOffset);
    if (end == kNotFound) end = f->privateOffset;
    int32_t at = f->encodingOffset;
    while ((at = FindText(f->text, f->textLength, "dup ", at, end)) != kNotFound) {
        const int32_t code = ParseShortInt(f->text + at, f->text + end);
        const int32_t slash = FindText(f->text, f->textLength, "/", at, end);
        if (slash == kNotFound) break;
        at = slash;
        // The first name given for a code wins, and codes outside the array are passed over. The
        // search position has already moved past the slash, so the loop still advances.
        if (code < 0 || code >= count || f->encodingNames[code]) continue;
        f->encodingNames[code] = f->text + slash;
        // NameLength stops at 63, so the length fits in a byte.
        f->encodingNameLengths[code] = uint8_t(NameLength(f->text + slash, TextEnd(f)));
    }
}

// Callback of the name hash: user is the font and key is a glyph number. Glyphs that were declared
// but not found have no name and never match.
bool CompareGlyphName(void* user, const char* name, int32_t key) {
    const auto* f = static_cast<const Type1Font*>(user);
    return key >= 0 && key < f->glyphCount && f->glyphNames[key] && std::strcmp(f->glyphNames[key], name) == 0;
}

// Finds each glyph's name and charstring after /CharStrings.
void ScanCharStrings(Type1Font* f, int32_t from) {
    // Remembers the latest slash until a charstring marker follows. Finding fewer glyphs than
    // declared is accepted; the remaining entries stay null.
    const int32_t length = f->textLength;
    int32_t found = 0, nameStart = -1;
    for (int32_t p = from; p + 4 <= length && found < f->glyphCount;) {
        const uint8_t* b = f->text + p;
        if (*b == '/') {
            nameStart = p + 1;
            ++p;
            continue;
        }
        const bool marker = b[0] == ' ' && b[3] == ' ' && ((b[1] == 'R' && b[2] == 'D') || (b[1] == '-' && b[2] == '|'));
        if (!marker || nameStart < 0) {
            ++p;
            continue;
        }
        // For "/A 120 RD " with A at offset 100, the marker is at 105, the charstring starts at
        // 109 and the scan goes on at 229.
        const int32_t charstringLength = ParseNumberBefore(f->text + nameStart, b);
        const int32_t start = p + 4;
        if (charstringLength > length - start)
            RaiseScalerError(f->handler, kErrBadFontData, "charstring %d of %d bytes runs past the font's %d bytes",
                             found, charstringLength, length);
        const int32_t nameLength = NameLength(f->text + nameStart, b);
        // Ends the name inside the text, overwriting the byte after it. The length has to be
        // parsed before this, since a name with no blank before its number would lose a digit.
        f->text[nameStart + nameLength] = 0;
        f->glyphNames[found] = reinterpret_cast<const char*>(f->text + nameStart);
        f->charstrings[found] = f->text + start;
        f->charstringLengths[found] = charstringLength;
        ++found;
        nameStart = -1;
        // Jumping over the binary data keeps a slash or marker that happens to occur in it from
        // being read as a glyph.
        p = start + charstringLength;
    }
}

// Gives each named glyph a code and then builds the reverse table. The font's own encoding array
// takes precedence over the two built-in encodings, and a glyph that no encoding covers gets a
// code from the overflow part of the name hash.
void AssignCodes(Type1Font* f, char encodingKind) {
    // Starting at 255 means that glyphOfCode covers at least all single-byte codes.
    int32_t lastCode = 255;
    for (int32_t g = 0; g < f->glyphCount; ++g) {
        const char* name = f->glyphNames[g];
        f->codes[g] = f->standardCodes[g] = kType1NoCode;
        if (!name) continue;
        const int32_t length = int32_t(std::strlen(name));
        const int32_t standard = StandardEncodingCode(name, length);
        if (standard >= 0) f->standardCodes[g] = uint16_t(standard);
        int32_t code = kNoEncodingCode;
        if (f->encodingCount > 0) {
            // A name listed under several codes gets the lowest one.
            for (int32_t c = 0; c < f->encodingCount; ++c)
                if (f->encodingNames[c] && SameName(f->encodingNames[c], f->encodingNameLengths[c], name)) {
                    code = c;
                    break;
                }
        } else {
            code = encodingKind == 'I' ? IsoLatin1Code(name, length) : standard;
        }
        if (code >= 0) {
            InsertNameHash(f->names, g, code, name);
        } else {
            code = AddOverflowName(f->names, name, g);
        }
        f->codes[g] = uint16_t(code);
        lastCode = std::max(lastCode, code);
    }
    f->lastCode = lastCode;
    f->glyphOfCode = static_cast<uint16_t*>(ScalerAlloc(f->handler, int64_t(lastCode + 1) * 2));
    std::fill_n(f->glyphOfCode, lastCode + 1, kType1NoCode);
    for (int32_t g = 0; g < f->glyphCount; ++g) {
        const uint16_t code = f->codes[g];
        // When glyphs share a code, the one with the lowest number keeps it.
        if (code != kType1NoCode && f->glyphOfCode[code] == kType1NoCode) f->glyphOfCode[code] = uint16_t(g);
    }
}

// Picks the encoding, allocates the per-glyph tables and fills them. ScanCharStrings has to run
// before AssignCodes, which works from the names it finds.
void ReadGlyphs(Type1Font* f) {
    MemoryHandler* handler = f->handler;
    char encodingKind = 'S';
    f->encodingOffset = FindText(f->text, f->textLength, "/Encoding ", 0, f->textLength);
    if (f->encodingOffset != kNotFound && f->encodingOffset < f->textLength) {
        const uint8_t first = f->text[f->encodingOffset];
        if (first >= '0' && first <= '9') {
            const int32_t count = ParseShortInt(f->text + f->encodingOffset, TextEnd(f));
            if (count < 0 || count > kMaxGlyphCount)
                RaiseScalerError(handler, kErrBadFontData, "encoding array size %d is outside 0..%d", count,
                                 kMaxGlyphCount);
            ReadEncodingArray(f, count);
        } else if (first == 'I') {
            encodingKind = 'I';
        }
    }
    const int32_t at = FindText(f->text, f->textLength, "/CharStrings ", f->privateOffset, f->textLength);
    if (at == kNotFound)
        RaiseScalerError(handler, kErrBadFontData, "Type 1 font has no /CharStrings in its %d bytes", f->textLength);
    // From here on FindKey stops at the charstrings, so their binary data cannot be mistaken for a
    // key.
    f->keyLimit = at;
    const int32_t count = ParseShortInt(f->text + at, TextEnd(f));
    if (count < 1 || count > kMaxGlyphCount)
        RaiseScalerError(handler, kErrBadFontData, "/CharStrings count %d is outside 1..%d", count, kMaxGlyphCount);
    f->glyphCount = count;
    f->codes = static_cast<uint16_t*>(ScalerAlloc(handler, int64_t(count) * 2));
    f->standardCodes = static_cast<uint16_t*>(ScalerAlloc(handler, int64_t(count) * 2));
    f->charstrings = static_cast<const uint8_t**>(ScalerAlloc(handler, int64_t(count) * sizeof(uint8_t*)));
    f->charstringLengths = static_cast<int32_t*>(ScalerAlloc(handler, int64_t(count) * 4));
    f->glyphNames = static_cast<const char**>(ScalerAlloc(handler, int64_t(count) * sizeof(char*)));
    std::fill_n(f->charstrings, count, nullptr);
    std::fill_n(f->charstringLengths, count, 0);
    std::fill_n(f->glyphNames, count, nullptr);
    f->names = CreateNameHash(handler, count, CompareGlyphName, f);
    // Overflow codes begin after the font's own encoding array, or after the 256 single-byte codes
    // when there is none.
    f->names->firstOverflowCode = f->encodingCount > 0 ? f->encodingCount : 256;
    ScanCharStrings(f, at);
    AssignCodes(f, encodingKind);
}

// Collects entries of the form "dup 5 23 RD " followed by 23 bytes. A font without subroutines is
// accepted and leaves subrCount at zero, so CallSubr ignores every call.
void ReadSubrs(Type1Font* f) {
    MemoryHandler* handler = f->handler;
    int32_t at = FindText(f->text, f->textLength, "/Subrs ", f->privateOffset, f->textLength);
    if (at == kNotFound) return;
    const int32_t count = ParseShortInt(f->text + at, TextEnd(f));
    if (count <= 0) return;
    if (count > kMaxGlyphCount)
        RaiseScalerError(handler, kErrBadFontData, "/Subrs count %d is above %d", count, kMaxGlyphCount);
    f->subrCount = count;
    f->subrs = static_cast<const uint8_t**>(ScalerAlloc(handler, int64_t(count) * sizeof(uint8_t*)));
    f->subrLengths = static_cast<int32_t*>(ScalerAlloc(handler, int64_t(count) * 4));
    std::fill_n(f->subrs, count, nullptr);
    std::fill_n(f->subrLengths, count, 0);
    for (int32_t i = 0; i < count; ++i) {
        at = FindText(f->text, f->textLength, "dup ", at, f->textLength);
        if (at == kNotFound) break;
        const int32_t index = ParseShortInt(f->text + at, TextEnd(f));
        // The marker has to be near its dup, so an entry without one does not borrow the marker of
        // a later entry.
        int32_t marker = FindText(f->text, f->textLength, "RD ", at, at + kSubrMarkerWindow);
        if (marker == kNotFound) marker = FindText(f->text, f->textLength, "-| ", at, at + kSubrMarkerWindow);
        if (marker == kNotFound) continue;
        // marker lies just after the three marker bytes, so marker - 3 is where the marker begins
        // and the number before it is the length.
        const int32_t length = ParseNumberBefore(f->text + at, f->text + marker - 3);
        if (length > f->textLength - marker)
            RaiseScalerError(handler, kErrBadFontData, "subroutine %d of %d bytes runs past the font's %d bytes",
                             index, length, f->textLength);
        // Moves past the body even when the index is rejected below, so that the next search for
        // "dup " does not start inside binary data.
        at = marker + length;
        if (index < 0 || index >= count) continue;
        f->subrs[index] = f->text + marker;
        f->subrLengths[index] = length;
    }
}

// Reads everything else the scaler needs from the text. Each key has a default, so a missing one
// is not an error.
void ReadValues(Type1Font* f) {
    f->lenIV = ReadInteger(f, "/lenIV ", kDefaultLenIV);
    std::fill_n(f->weights, kType1WeightCount, 0);
    ReadArray(f, "/WeightVector", true, f->weights, kType1WeightCount);
    PostScriptFontValues& h = f->hintValues;
    h = {};
    h.blueCount = ReadArray(f, "/BlueValues", false, h.blueValues, kMaxBlueValues);
    h.blueFuzz = ReadInteger(f, "/BlueFuzz ", kDefaultBlueFuzz);
    h.blueScale = ReadFixed(f, "/BlueScale ", kDefaultBlueScale);
    h.blueShift = ReadInteger(f, "/BlueShift ", kDefaultBlueShift);
    h.stemSnapHCount = ReadArray(f, "/StemSnapH", false, h.stemSnapH, kMaxStemSnaps);
    h.stemSnapVCount = ReadArray(f, "/StemSnapV", false, h.stemSnapV, kMaxStemSnaps);
    int32_t std[1] = {0};
    h.stdHW = ReadArray(f, "/StdHW ", false, std, 1) ? std[0] : 0;
    // Cleared so that the horizontal width cannot remain as the vertical one.
    std[0] = 0;
    h.stdVW = ReadArray(f, "/StdVW ", false, std, 1) ? std[0] : 0;
    f->unitsPerEm = ReadInteger(f, "/em ", kDefaultUnitsPerEm);
    if (f->unitsPerEm < 16) f->unitsPerEm = kDefaultUnitsPerEm;  // scales divide by it
    f->ascent = ReadInteger(f, "/ascent ", kMissingMetric);
    const int32_t descent = FindKey(f, "/descent ");
    // The text gives the descent as a positive distance: 250 is stored as -250, with y pointing
    // up.
    f->descent = descent == kNotFound ? kMissingMetric : -ParseShortInt(f->text + descent, TextEnd(f));
    f->underlinePosition = ReadInteger(f, "/UnderlinePosition ", 0);
    f->underlineThickness = ReadInteger(f, "/UnderlineThickness ", 0);
    // Identity is the default, and a matrix with fewer than four numbers keeps it for the entries
    // not read.
    f->fontMatrix[0] = f->fontMatrix[3] = kFixedOne;
    f->fontMatrix[1] = f->fontMatrix[2] = 0;
    const int32_t matrix = FindKey(f, "/FontMatrix ");
    if (matrix != kNotFound) {
        const int32_t open = FindText(f->text, f->textLength, "[", matrix, matrix + kArrayOpenWindow);
        const int32_t limit = std::min(f->textLength, matrix + kFontMatrixWindow);
        int32_t p = open == kNotFound ? matrix : open;
        for (int i = 0; i < 4 && p < limit; ++i) {
            while (p < limit && !((f->text[p] >= '0' && f->text[p] <= '9') || f->text[p] == '-' || f->text[p] == '.'))
                ++p;
            int32_t end = p;
            while (end < limit && !IsSpace(f->text[end]) && f->text[end] != ']') ++end;
            // The added exponent of 3 scales by 1000, so the usual 0.001 is stored as 1.0 in
            // 16.16.
            if (p < end) f->fontMatrix[i] = ParseFixedReal(f->text + p, f->text + end, 3);
            p = end;
        }
    }
    f->italicAngle = ReadFixed(f, "/ItalicAngle ", 0);
    const int32_t pitch = FindKey(f, "/isFixedPitch ");
    // The value is the word true or false, so its first letter decides.
    f->fixedPitch = pitch != kNotFound && pitch < f->textLength && f->text[pitch] == 't';
}

// Fills in the metrics the text did not give. It loads glyphs, so lenIV, the weights and
// unitsPerEm have to be set before it runs.
void DeriveMetrics(Type1Font* f) {
    int32_t advance = 0, height = 0;
    if (f->ascent == kMissingMetric) {
        const int32_t g = Type1GlyphForCode(f, kAscentCode);
        if (f->found) {
            GlyphOutline* o = LoadType1Glyph(f, g, nullptr, 0, &advance, &height);
            // A glyph without points leaves the metric missing, and the default below applies;
            // OutlineMaxY could not be called on it.
            if (o->pointCount > 0) f->ascent = OutlineMaxY(o);
            ReleaseOutline(o);
        }
    }
    if (f->descent == kMissingMetric) {
        const int32_t g = Type1GlyphForCode(f, kDescentCode);
        if (f->found) {
            GlyphOutline* o = LoadType1Glyph(f, g, nullptr, 0, &advance, &height);
            if (o->pointCount > 0) f->descent = OutlineMinY(o);
            ReleaseOutline(o);
        }
    }
    if (f->ascent == kMissingMetric) f->ascent = kDefaultAscent;
    if (f->descent == kMissingMetric) f->descent = kDefaultDescent;
    // With 1000 units per em, ascent 700 and descent -200 the gap is 1000 - 200 - 700 = 100. A
    // font taller than its em gets 0.
    f->lineGap = std::max(0, f->unitsPerEm + f->descent - f->ascent);
}

// --- Charstring interpreter ---

struct Interpreter {
    Type1Font* font;
    GlyphOutline* outline;
    PostScriptHints* hints;
    int32_t ppem;
    // Stops the run as soon as the side bearing and width are known.
    bool metricsOnly;
    // Ends the run at every nesting level, unlike a return, which leaves only one subroutine.
    bool done;
    int32_t glyph;
    int32_t budget;  // operations left: nested subroutine calls could multiply work
    int32_t stack[kType1StackSize];
    // Number of values on the stack. Slots at and above it keep their old contents, which the pop
    // operator relies on.
    int32_t sp;
    // Current point in font units, not yet narrowed to the 16 bits an outline stores.
    int32_t x, y;
    int32_t sbx, sby, wx, wy;
    bool inFlex;
    int32_t flexCounter;
    // Point count when the flex began, to which EndFlex can cut the outline back.
    int32_t flexFirstPoint;
};

// Operators read their arguments from the bottom of the stack, and missing ones count as 0.
int32_t Arg(const Interpreter& in, int32_t i) { return i < in.sp ? in.stack[i] : 0; }

void Push(Interpreter& in, int32_t v) {
    // A value that does not fit on the stack is dropped.
    if (in.sp < kType1StackSize) in.stack[in.sp++] = v;
}

int32_t Pop(Interpreter& in) { return in.sp > 0 ? in.stack[--in.sp] : 0; }

// Index of the first point after the last closed contour, which is where the open contour begins.
int32_t ContourStart(const GlyphOutline* o) { return o->contourCount > 0 ? o->contourEnds[o->contourCount - 1] + 1 : 0; }

// Adds the current point as an on-curve point unless the open contour already ends on it.
void AddCurrentPoint(Interpreter& in) {
    GlyphOutline* o = in.outline;
    const int32_t n = o->pointCount;
    // A move adds no point, so the first line or curve after it has to add the starting point.
    // After a line or curve that point already exists. The comparison uses 16 bits because that is
    // how the outline stores coordinates.
    if (n > ContourStart(o) && o->x[n - 1] == int16_t(in.x) && o->y[n - 1] == int16_t(in.y)) return;
    AddPoint(o, in.x, in.y, 1);
}

void LineTo(Interpreter& in, int32_t dx, int32_t dy) {
    AddCurrentPoint(in);
    in.x = WrapAdd(in.x, dx);
    in.y = WrapAdd(in.y, dy);
    AddPoint(in.outline, in.x, in.y, 1);
}

void CurveTo(Interpreter& in, int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t dx3, int32_t dy3) {
    AddCurrentPoint(in);
    in.x = WrapAdd(in.x, dx1);
    in.y = WrapAdd(in.y, dy1);
    AddPoint(in.outline, in.x, in.y, 0);
    in.x = WrapAdd(in.x, dx2);
    in.y = WrapAdd(in.y, dy2);
    AddPoint(in.outline, in.x, in.y, 0);
    in.x = WrapAdd(in.x, dx3);
    in.y = WrapAdd(in.y, dy3);
    AddPoint(in.outline, in.x, in.y, 1);
}

void MoveTo(Interpreter& in, int32_t dx, int32_t dy) {
    // Inside a flex the moves only carry the next curve point to FlexPoint, so the contour has to
    // stay open.
    if (!in.inFlex) CloseContour(in.outline);
    in.x = WrapAdd(in.x, dx);
    in.y = WrapAdd(in.y, dy);
}

void AddStem(Interpreter& in, bool horizontal, int32_t position, int32_t width) {
    if (!in.hints) return;
    // Stem positions are relative to the side bearing: with sbx at 50, a vertical stem at 10 of
    // width 80 has the edges 60 and 140.
    const int32_t e1 = WrapAdd(position, horizontal ? in.sby : in.sbx);
    const int32_t e2 = WrapAdd(e1, width);
    // A negative width puts the second edge below the first, hence the ordering. The point count
    // ties the stem to the points drawn from here on.
    AddPostScriptStem(in.hints, horizontal, std::min(e1, e2), std::max(e1, e2), in.outline->pointCount);
}

void FlexPoint(Interpreter& in) {
    // Call 0 is the reference point and adds nothing. Calls 1, 2, 4 and 5 add control points,
    // while 3 and 6 add the ends of the two curves.
    const int32_t c = in.flexCounter++;
    if (c == 1 || c == 2 || c == 4 || c == 5) AddPoint(in.outline, in.x, in.y, 0);
    if (c == 3 || c == 6) AddPoint(in.outline, in.x, in.y, 1);
}

void EndFlex(Interpreter& in, int32_t height) {
    GlyphOutline* o = in.outline;
    // At small sizes the shallow double curve is replaced by a straight line: with a flex height
    // of 50 and 12 pixels per em, its six points give way to one at the end of the flex. Without
    // hints the curves are kept.
    if (in.inFlex && in.hints && in.ppem < height && o->pointCount - in.flexFirstPoint == kFlexPoints - 1) {
        o->pointCount = int16_t(in.flexFirstPoint);
        AddPoint(o, in.x, in.y, 1);
    }
    in.inFlex = false;
}

// Blends r values of m masters: arguments are r master-0 values, then the deltas of each.
void Blend(Interpreter& in, int32_t base, int32_t n, int32_t results) {
    // With too few arguments for the wanted results the values are left as they are.
    if (results <= 0 || n < results) return;
    const int32_t masters = n / results;
    for (int32_t i = 0; i < results; ++i) {
        int32_t v = in.stack[base + i];
        for (int32_t k = 1; k < masters; ++k) {
            // With 2 results and 2 masters, the arguments 100 200 10 20 and a second weight of 0.5
            // give 100 + 5 and 200 + 10. The results replace the first arguments, where pop finds
            // them.
            const int32_t at = base + results + i * (masters - 1) + (k - 1);
            if (at < kType1StackSize && k < kType1WeightCount) v = WrapAdd(v, FixedMul(in.stack[at], in.font->weights[k]));
        }
        in.stack[base + i] = v;
    }
}

void CallOtherSubr(Interpreter& in) {
    // The top of the stack is the routine number and below it the argument count, which is clamped
    // to what the stack really holds.
    const int32_t number = Pop(in);
    int32_t n = Pop(in);
    if (n < 0) n = 0;
    if (n > in.sp) n = in.sp;
    const int32_t base = in.sp - n;
    switch (number) {
    case 0:
        EndFlex(in, n > 0 ? in.stack[base] : 0);
        break;
    case 1:
        in.inFlex = true;
        in.flexCounter = 0;
        // The starting point has to be in the outline before its count is taken; otherwise EndFlex
        // would cut it off or count it as a flex point.
        AddCurrentPoint(in);
        in.flexFirstPoint = in.outline->pointCount;
        break;
    case 2:
        if (in.inFlex) FlexPoint(in);
        break;
    case 3:
        // Hint replacement: stems declared at this same point count are dropped before the new
        // ones arrive. The argument left behind the stack is the number of the subroutine that
        // declares them, which the usual pop and callsubr then run.
        if (in.hints) DropStemsDeclaredAt(in.hints, in.outline->pointCount);
        break;
    case 12:
    case 13:
        // Counter control leaves no results, so the whole stack is cleared and the common ending
        // is skipped.
        in.sp = 0;
        return;
    case 14: case 15: case 16: case 17:
        // Routines 14 to 17 blend 1 to 4 values, and routine 18 blends 6.
        Blend(in, base, n, number - 13);
        break;
    case 18:
        Blend(in, base, n, 6);
        break;
    default:
        break;
    }
    // The arguments leave the stack but stay behind it, where pop finds the results.
    in.sp = base;
}

// Looks the glyph up by its standard name, independently of the font's own encoding. Glyph 0
// stands in when the code or the glyph does not exist.
int32_t GlyphOfStandardCode(const Type1Font* f, int32_t code) {
    const char* name = StandardEncodingName(code);
    if (!name) return 0;
    for (int32_t g = 0; g < f->glyphCount; ++g)
        if (f->glyphNames[g] && std::strcmp(f->glyphNames[g], name) == 0) return g;
    return 0;
}

// Declared early because Seac needs the side bearings of two other glyphs, and finding them goes
// through the interpreter again.
int32_t SideBearingOf(Type1Font* f, int32_t glyph);

// Builds an accented character as a composite of a base and an accent glyph, written as TrueType
// component records, instead of drawing it.
void Seac(Interpreter& in) {
    Type1Font* f = in.font;
    const int32_t adx = Arg(in, 1), ady = Arg(in, 2);
    const int32_t base = GlyphOfStandardCode(f, Arg(in, 3));
    const int32_t accent = GlyphOfStandardCode(f, Arg(in, 4));
    in.sp = 0;
    in.done = true;
    // A run for metrics must stop here, because the side bearing look-ups below start such runs
    // themselves.
    if (in.metricsOnly) return;
    // The outlines include their side bearings, so the shift has to allow for both: adx 120 with a
    // base bearing of 30 and an accent bearing of 50 moves the accent by 100.
    const int32_t dx = adx + SideBearingOf(f, base) - SideBearingOf(f, accent);
    GlyphOutline* o = in.outline;
    o->pointCount = 0;
    // A contour count of -1 marks the outline as composite; LoadType1Glyph checks for it before
    // closing or reversing contours.
    o->contourCount = -1;
    // Each record is flags, glyph number, x and y. The first has the more-components flag and no
    // offset; a negative offset in the second keeps its two's complement bits.
    for (uint16_t w : {uint16_t(kComponentArgsAreWords | kComponentArgsAreXY | kComponentRoundToGrid |
                                kComponentMoreComponents),
                       uint16_t(base), uint16_t(0), uint16_t(0),
                       uint16_t(kComponentArgsAreWords | kComponentArgsAreXY | kComponentRoundToGrid),
                       uint16_t(accent), uint16_t(dx), uint16_t(ady)})
        AddComponentWord(o, w);
}

[[noreturn]] void OutOfBudget(const Interpreter& in) {
    RaiseScalerError(in.font->handler, kErrBadFontData, "Type 1 charstring of glyph %d runs more than %d operations",
                     in.glyph, kMaxOperations);
}

void Run(Interpreter& in, const uint8_t* p, int32_t length, int32_t depth);

void CallSubr(Interpreter& in, int32_t depth) {
    const int32_t index = Pop(in);
    const Type1Font* f = in.font;
    // A call to a missing subroutine, or one nested too deeply, is ignored and the caller carries
    // on.
    if (index < 0 || index >= f->subrCount || !f->subrs[index] || depth >= kType1MaxSubrDepth) return;
    // The first lenIV bytes are only padding of the encryption; a negative value skips nothing.
    const int32_t skip = std::max(f->lenIV, 0);
    if (f->subrLengths[index] <= skip) return;
    Run(in, f->subrs[index] + skip, f->subrLengths[index] - skip, depth + 1);
}

// Handles the operators of two bytes. Those that draw or declare clear the stack, while div,
// callothersubr and pop have to leave the rest of it in place.
void Escape(Interpreter& in, uint8_t op) {
    switch (op) {
    case 0:  // dotsection
        in.sp = 0;
        break;
    case 1:  // vstem3
        for (int i = 0; i < 3; ++i) AddStem(in, false, Arg(in, 2 * i), Arg(in, 2 * i + 1));
        in.sp = 0;
        break;
    case 2:  // hstem3
        for (int i = 0; i < 3; ++i) AddStem(in, true, Arg(in, 2 * i), Arg(in, 2 * i + 1));
        in.sp = 0;
        break;
    case 6:
        Seac(in);
        break;
    case 7:  // sbw
        in.sbx = Arg(in, 0);
        in.sby = Arg(in, 1);
        in.wx = Arg(in, 2);
        in.wy = Arg(in, 3);
        in.x = in.sbx;
        in.y = in.sby;
        in.sp = 0;
        if (in.metricsOnly) in.done = true;
        break;
    case 12: {  // div
        const int32_t b = Pop(in), a = Pop(in);
        // Divides in 64 bits because the lowest 32-bit value divided by -1 does not fit in 32.
        // Division by zero gives 0.
        Push(in, b == 0 ? 0 : int32_t(int64_t(a) / b));
        break;
    }
    case 16:
        CallOtherSubr(in);
        break;
    case 17:  // pop
        // Raising the stack pointer brings back the next value that CallOtherSubr left behind the
        // stack.
        if (in.sp < kType1StackSize) ++in.sp;
        break;
    case 33:  // setcurrentpoint
        // The arguments are not needed, since the current point has already followed the moves of
        // the flex.
        AddCurrentPoint(in);
        in.sp = 0;
        break;
    default:
        in.sp = 0;
        break;
    }
}

void Run(Interpreter& in, const uint8_t* p, int32_t length, int32_t depth) {
    const uint8_t* end = p + length;
    while (p < end && !in.done) {
        // Nested runs draw on the same budget, so a chain of subroutines that call each other
        // repeatedly still ends.
        if (--in.budget < 0) OutOfBudget(in);
        const uint8_t v = *p++;
        if (v >= 32) {
            if (v <= 246) {
                // One byte covers -107 to 107: byte 139 is 0 and byte 32 is -107.
                Push(in, v - 139);
            } else if (v <= 250) {
                if (p >= end) return;
                // Two bytes cover 108 to 1131: 247 0 is 108, and 250 255 is 768 + 255 + 108 =
                // 1131. The next branch mirrors this for negative values.
                Push(in, (v - 247) * 256 + *p++ + 108);
            } else if (v <= 254) {
                if (p >= end) return;
                Push(in, -(v - 251) * 256 - *p++ - 108);
            } else {
                // A number cut off by the end of the code ends this run without pushing anything.
                if (end - p < 4) return;
                Push(in, int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]));
                p += 4;
            }
            continue;
        }
        switch (v) {
        // The one-byte operators clear the stack when done, except for the subroutine call, the
        // return and the escape, so arguments can be passed through a subroutine.
        case 1: AddStem(in, true, Arg(in, 0), Arg(in, 1)); in.sp = 0; break;
        case 3: AddStem(in, false, Arg(in, 0), Arg(in, 1)); in.sp = 0; break;
        case 4: MoveTo(in, 0, Arg(in, 0)); in.sp = 0; break;
        case 5: LineTo(in, Arg(in, 0), Arg(in, 1)); in.sp = 0; break;
        case 6: LineTo(in, Arg(in, 0), 0); in.sp = 0; break;
        case 7: LineTo(in, 0, Arg(in, 0)); in.sp = 0; break;
        case 8:
            CurveTo(in, Arg(in, 0), Arg(in, 1), Arg(in, 2), Arg(in, 3), Arg(in, 4), Arg(in, 5));
            in.sp = 0;
            break;
        // Closing leaves the current point where it is, and the next move is relative to it.
        case 9: CloseContour(in.outline); in.sp = 0; break;
        case 10: CallSubr(in, depth); break;
        case 11: return;
        case 12:
            if (p >= end) return;
            Escape(in, *p++);
            break;
        // Like sbw, but with the side bearing and width along x only. Drawing starts at the side
        // bearing point, not at the origin.
        case 13:  // hsbw
            in.sbx = Arg(in, 0);
            in.wx = Arg(in, 1);
            in.sby = in.wy = 0;
            in.x = in.sbx;
            in.y = 0;
            in.sp = 0;
            if (in.metricsOnly) in.done = true;
            break;
        case 14: in.sp = 0; break;
        case 21: MoveTo(in, Arg(in, 0), Arg(in, 1)); in.sp = 0; break;
        case 22: MoveTo(in, Arg(in, 0), 0); in.sp = 0; break;
        // This curve starts vertically and ends horizontally, and the next one does the reverse,
        // so four arguments are enough.
        case 30: CurveTo(in, 0, Arg(in, 0), Arg(in, 1), Arg(in, 2), Arg(in, 3), 0); in.sp = 0; break;
        case 31: CurveTo(in, Arg(in, 0), 0, Arg(in, 1), Arg(in, 2), 0, Arg(in, 3)); in.sp = 0; break;
        default: in.sp = 0; break;
        }
    }
}

Interpreter Interpret(Type1Font* f, int32_t glyph, GlyphOutline* outline, PostScriptHints* hints, int32_t ppem,
                      bool metricsOnly) {
    // Everything starts at zero, so a glyph number out of range or without a charstring yields an
    // empty outline with zero width.
    Interpreter in{};
    in.font = f;
    in.outline = outline;
    in.hints = hints;
    in.ppem = ppem;
    in.metricsOnly = metricsOnly;
    in.glyph = glyph;
    in.budget = kMaxOperations;
    if (glyph >= 0 && glyph < f->glyphCount && f->charstrings[glyph]) {
        const int32_t skip = std::max(f->lenIV, 0);
        if (f->charstringLengths[glyph] > skip)
            Run(in, f->charstrings[glyph] + skip, f->charstringLengths[glyph] - skip, 0);
    }
    return in;
}

// Needs an outline only because the interpreter expects one; it is released unused.
int32_t SideBearingOf(Type1Font* f, int32_t glyph) {
    GlyphOutline* o = CreateEmptyOutline(f->handler, 0, 0, 0);
    const Interpreter in = Interpret(f, glyph, o, nullptr, 0, true);
    ReleaseOutline(o);
    return in.sbx;
}

}  // namespace

Type1Font* CreateType1Font(MemoryHandler* handler, InputStream* stream) {
    auto* f = static_cast<Type1Font*>(ScalerAlloc(handler, sizeof(Type1Font)));
    // Later steps rely on the zeros: encodingCount and subrCount stay 0 when the font has no such
    // array.
    std::memset(static_cast<void*>(f), 0, sizeof(Type1Font));
    f->handler = handler;
    CopyAndDecrypt(f, stream);
    // Keys may be anywhere until ReadGlyphs finds the charstrings and lowers this limit, which
    // ReadValues then uses.
    f->keyLimit = f->textLength;
    ReadGlyphs(f);
    ReadSubrs(f);
    ReadValues(f);
    f->firstCode = 0;
    DeriveMetrics(f);
    return f;
}

// Accepts null. The arrays of names, charstrings and subroutines are freed, but not what they
// point to, since that lies in the text block.
void ReleaseType1Font(Type1Font* f) {
    if (!f) return;
    MemoryHandler* handler = f->handler;
    ReleaseNameHash(f->names);
    for (void* block : {static_cast<void*>(f->text), static_cast<void*>(f->encodingNames),
                        static_cast<void*>(f->encodingNameLengths), static_cast<void*>(f->codes),
                        static_cast<void*>(f->standardCodes), static_cast<void*>(f->charstrings),
                        static_cast<void*>(f->charstringLengths), static_cast<void*>(f->glyphNames),
                        static_cast<void*>(f->subrs), static_cast<void*>(f->subrLengths),
                        static_cast<void*>(f->glyphOfCode)})
        ScalerFree(handler, block);
    ScalerFree(handler, f);
}

int32_t Type1GlyphForCode(Type1Font* f, uint32_t code) {
    // found tells a real glyph 0 from a code without a glyph; each call overwrites it, so read it
    // right after the call.
    f->found = code <= uint32_t(f->lastCode) && f->glyphOfCode[code] != kType1NoCode;
    return f->found ? f->glyphOfCode[code] : 0;
}

int32_t Type1CodeForName(Type1Font* f, const char* name) {
    const int32_t code = FindNameHashName(f->names, name);
    return code == kNameHashNotFound ? -1 : code;
}

// The returned outline belongs to the caller, who releases it with ReleaseOutline. It is in font
// units with cubic curves, and an accented character comes back as a composite without points.
GlyphOutline* LoadType1Glyph(Type1Font* f, int32_t glyph, PostScriptHints* hints, int32_t ppem,
                             int32_t* advanceWidth, int32_t* advanceHeight) {
    GlyphOutline* o = CreateEmptyOutline(f->handler, 0, 0, 0);
    o->curveOrder = kCurveCubic;
    const Interpreter in = Interpret(f, glyph, o, hints, hints ? ppem : 0, false);
    // Closes a last contour that the charstring left open.
    if (o->contourCount >= 0) CloseContour(o);
    const int32_t n = o->pointCount;
    // Places the vertical origin a tenth of an em above the highest point: with 1000 units per em
    // and a top of 700, the vertical phantom points are at 800 and -200.
    const int32_t top = (n > 0 ? OutlineMaxY(o) : 0) + f->unitsPerEm / 10;
    const int32_t xs[4] = {0, in.wx, in.wx / 2, in.wx / 2};
    const int32_t ys[4] = {0, in.wy, top, top - f->unitsPerEm};
    for (int i = 0; i < kPhantomPointCount; ++i) {
        // The four phantom points follow the real ones and are not included in pointCount.
        o->x[n + i] = int16_t(xs[i]);
        o->y[n + i] = int16_t(ys[i]);
        o->onCurve[n + i] = 0;
    }
    // Type 1 contours conventionally run opposite to TrueType ones, so they are turned to the
    // TrueType direction.
    if (o->contourCount > 0) ReverseContoursWithFlags(o);
    o->glyphIndex = int16_t(glyph);
    *advanceWidth = in.wx;
    *advanceHeight = f->unitsPerEm;
    return o;
}

// Runs the charstring only as far as its width operator, so it costs much less than loading the
// glyph.
int32_t Type1AdvanceWidth(Type1Font* f, int32_t glyph) {
    GlyphOutline* o = CreateEmptyOutline(f->handler, 0, 0, 0);
    const Interpreter in = Interpret(f, glyph, o, nullptr, 0, true);
    ReleaseOutline(o);
    return in.wx;
}

char* Type1FullName(Type1Font* f, int32_t nameId) {
    // Name id 4 is the full name in the numbering of the sfnt name table; it is the only one
    // answered here.
    if (nameId != 4) return nullptr;
    const int32_t at = FindKey(f, "/FullName");
    if (at == kNotFound) return nullptr;
    const int32_t open = FindText(f->text, f->textLength, "(", at, std::min(f->textLength, at + kArrayOpenWindow));
    if (open == kNotFound) return nullptr;
    // Copies up to the first closing parenthesis or 80 bytes, so "(Sample Sans)" gives Sample
    // Sans.
    int32_t n = 0;
    while (open + n < f->textLength && f->text[open + n] != ')' && n < kMaxFullName) ++n;
    // The block comes from the font's handler and is handed to the caller, with two zero bytes at
    // its end.
    auto* name = static_cast<char*>(ScalerAlloc(f->handler, n + 2));
    std::memcpy(name, f->text + open, size_t(n));
    name[n] = name[n + 1] = 0;
    return name;
}

}  // namespace nKRScaler

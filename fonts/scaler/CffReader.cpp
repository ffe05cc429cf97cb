/*
 * Opens a CFF font, maps codes and names to glyphs, and runs Type 2 charstrings to get cubic
 * outlines and advance widths. Opening parses the INDEXes in file order, then the Top DICT, whose
 * offsets lead to the charstrings, Private DICT, charset and encoding; the name hash and the
 * metrics come last because they use all of these. Font data is read in place from the stream, so
 * that data must stay valid as long as the font. Damaged structures raise an error through the
 * memory handler, while odd charstrings mostly read missing operands as zero. Lookups and glyph
 * loading write to the font (found flag, transient array, random state), so calls on one font must
 * not overlap.
 */
#include "fonts/scaler/CffReader.h"

#include "fonts/scaler/PostScriptNames.h"
#include "fonts/scaler/ScalerFixed.h"
#include "fonts/scaler/Type1Input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace nKRScaler {

namespace {

// Real glyphs take a few hundred operations; nested subroutines could take billions.
constexpr int32_t kMaxOperations = 1000000;
constexpr int32_t kDefaultUnderlinePosition = -100;
constexpr int32_t kDefaultUnderlineThickness = 50;
constexpr int32_t kMaxTransient = 32;
constexpr int32_t kMinUnitsPerEm = 16;
constexpr int32_t kMaxUnitsPerEm = 16384;
constexpr int32_t kMaxStringLength = 255;
constexpr int32_t kRealTextSize = 64;
constexpr int32_t kMaxSqrtSteps = 10;

// --- Bounded reading of the CFF data ---

struct Reader {
    const CffFont* font;
    int64_t pos;
    int64_t end;
};

// Does not return, so callers carry on after a check without an else branch.
[[noreturn]] void Damaged(const CffFont* f, const char* what, int64_t value, int64_t limit) {
    RaiseScalerError(f->handler, kErrBadFontData, "CFF %s %lld is outside the limit %lld", what,
                     static_cast<long long>(value), static_cast<long long>(limit));
}

void Need(Reader& r, int64_t count, const char* what) {
    if (count < 0 || r.pos + count > r.end) Damaged(r.font, what, r.pos + count, r.end);
}

// Reads a big-endian number of up to 4 bytes: 01 2C gives 300. The bounds are checked once for the
// whole number, before the first byte is touched.
uint32_t ReadN(Reader& r, int32_t size, const char* what) {
    Need(r, size, what);
    uint32_t v = 0;
    for (int32_t i = 0; i < size; ++i) v = v << 8 | r.font->data[r.pos++];
    return v;
}

uint8_t Read8(Reader& r, const char* what) { return uint8_t(ReadN(r, 1, what)); }
uint16_t Read16(Reader& r, const char* what) { return uint16_t(ReadN(r, 2, what)); }

// An offset equal to the size passes here; the first read from it is what fails.
Reader At(const CffFont* f, int64_t offset, const char* what) {
    if (offset < 0 || offset > f->size) Damaged(f, what, offset, f->size);
    return {f, offset, f->size};
}

// --- INDEX ---

void ReadIndex(CffFont* f, Reader& r, CffIndex* index, const char* what) {
    *index = {};
    const int32_t count = Read16(r, what);
    // An empty INDEX is just its two count bytes, with no offset size or offsets, so the reader
    // already stands behind it.
    if (count == 0) return;
    const int32_t offSize = Read8(r, what);
    if (offSize < 1 || offSize > 4) Damaged(f, "INDEX offset size", offSize, 4);
    // One offset more than there are entries: the last one marks the end of the last entry, which
    // lets IndexEntry compute each length as a difference.
    index->offsets = static_cast<uint32_t*>(ScalerAlloc(f->handler, int64_t(count + 1) * 4));
    index->count = count;
    for (int32_t i = 0; i <= count; ++i) index->offsets[i] = ReadN(r, offSize, what);
    // Offsets count from the byte before the data. If the data starts at 10 the base is 9, and
    // offset 1 leads to 10.
    index->base = int32_t(r.pos - 1);
    for (int32_t i = 0; i <= count; ++i) {
        // Offsets must not fall and must stay inside the data. IndexEntry hands out starts and
        // lengths on the strength of this check, without testing them again.
        const uint32_t previous = i == 0 ? 1 : index->offsets[i - 1];
        if (index->offsets[i] < previous || int64_t(index->base) + index->offsets[i] > f->size)
            Damaged(f, "INDEX offset", index->offsets[i], f->size - index->base);
    }
    if (index->offsets[0] != 1) Damaged(f, "INDEX first offset", index->offsets[0], 1);
    // Leaves the reader on the byte after the INDEX, which is where Open expects the next one.
    r.pos = int64_t(index->base) + index->offsets[count];
}

bool IndexEntry(const CffIndex& index, int32_t i, int64_t* start, int32_t* length) {
    if (i < 0 || i >= index.count) return false;
    *start = int64_t(index.base) + index.offsets[i];
    *length = int32_t(index.offsets[i + 1] - index.offsets[i]);
    return true;
}

// --- DICT ---

struct DictOperand {
    int32_t value;  // integer, or 16.16 when real
    bool real;
};

struct Dict {
    DictOperand operands[kCffMaxDictOperands];
    int32_t count;
};

// The shift rounds down, so a real of -0.5 becomes -1, not 0.
int32_t AsInt(const DictOperand& o) { return o.real ? o.value >> 16 : o.value; }
// Shifts as unsigned because shifting a large or negative signed value could overflow; an integer
// outside the 16-bit range loses its high bits.
int32_t AsFixed(const DictOperand& o) { return o.real ? o.value : int32_t(uint32_t(o.value) << 16); }

// Spells the packed decimal out as text, one nibble at a time, and parses that. The bytes 1A 5F
// become "1.5". The nibble F ends the number; characters beyond the buffer are dropped, but
// reading goes on to the F so that the cursor ends up behind the operand.
int32_t ReadReal(Reader& r) {
    char text[kRealTextSize];
    int32_t n = 0;
    for (;;) {
        const uint8_t b = Read8(r, "real operand");
        for (const int nibble : {b >> 4, b & 0x0F}) {
            if (nibble == 0x0F) {
                return ParseFixedReal(reinterpret_cast<const uint8_t*>(text),
                                      reinterpret_cast<const uint8_t*>(text) + n, 0);
            }
            const char* piece = nibble <= 9 ? nullptr : nibble == 0x0A ? "." : nibble == 0x0B ? "E"
                              : nibble == 0x0C ? "E-" : nibble == 0x0E ? "-" : "";
            char digit[2] = {char('0' + nibble), 0};
            if (!piece) piece = digit;
            for (const char* p = piece; *p; ++p)
                if (n < kRealTextSize) text[n++] = *p;
        }
    }
}

// Calls handle(dict, op) at every operator of [start, start + length); ops of 12 x are
// 1200 + x.
template <typename Handle>
void ParseDict(const CffFont* f, int64_t start, int32_t length, Handle&& handle) {
    // Operands come before their operator, so they are collected until a byte of 21 or less
    // arrives, handed over together and then discarded.
    Reader r{f, start, start + length};
    if (r.end > f->size) Damaged(f, "DICT end", r.end, f->size);
    Dict d{};
    while (r.pos < r.end) {
        const uint8_t b = Read8(r, "DICT");
        DictOperand o{0, false};
        if (b <= 21) {
            const int32_t op = b == 12 ? 1200 + Read8(r, "DICT escape") : b;
            handle(d, op);
            d.count = 0;
            continue;
        }
        if (b == 28) {
            o.value = int16_t(Read16(r, "DICT operand"));
        } else if (b == 29) {
            o.value = int32_t(ReadN(r, 4, "DICT operand"));
        } else if (b == 30) {
            o.value = ReadReal(r);
            o.real = true;
        } else if (b >= 32 && b <= 246) {
            // One-byte integers cover -107 to 107, so byte 139 is 0. The two-byte forms continue
            // from there: 247 followed by 0 is 108, and 251 followed by 0 is -108.
            o.value = b - 139;
        } else if (b >= 247 && b <= 250) {
            o.value = (b - 247) * 256 + Read8(r, "DICT operand") + 108;
        } else if (b >= 251 && b <= 254) {
            o.value = -(b - 251) * 256 - Read8(r, "DICT operand") - 108;
        }  // 255 and reserved bytes give 0
        // Operands beyond the array's size are dropped, but their bytes have been consumed, so the
        // operator that follows is still found.
        if (d.count < kCffMaxDictOperands) d.operands[d.count++] = o;
    }
}

// A missing operand reads as 0, which also keeps stale values of an earlier operator in the array
// from being used.
int32_t Operand(const Dict& d, int32_t i) { return i < d.count ? AsInt(d.operands[i]) : 0; }

void ReadTopDict(CffFont* f, int32_t fontIndex) {
    int64_t start;
    int32_t length;
    if (!IndexEntry(f->topDicts, fontIndex, &start, &length))
        Damaged(f, "font index", fontIndex, f->topDicts.count - 1);
    ParseDict(f, start, length, [&](const Dict& d, int32_t op) {
        // An operator without operands is ignored, so the defaults that Open set before this call
        // stay in force.
        if (d.count == 0) return;
        switch (op) {
        case 2: f->fullNameSid = Operand(d, 0); break;
        case 15: f->charsetOffset = Operand(d, 0); break;
        case 16: f->encodingOffset = Operand(d, 0); break;
        case 17: f->charStringsOffset = Operand(d, 0); break;
        case 18:
            f->privateSize = Operand(d, 0);
            f->privateOffset = Operand(d, 1);
            break;
        case 1201: f->fixedPitch = Operand(d, 0) != 0; break;
        case 1202: f->italicAngle = AsFixed(d.operands[0]); break;
        case 1203: f->underlinePosition = Operand(d, 0); break;
        case 1204: f->underlineThickness = Operand(d, 0); break;
        case 1206: f->charstringType = Operand(d, 0); break;
        // The matrix is kept times 1000, the scale in which Open sets the default of 1.0. The two
        // translation operands are not read.
        case 1207:
            for (int32_t i = 0; i < 4 && i < d.count; ++i)
                f->fontMatrix[i] = FixedMul(AsFixed(d.operands[i]), 1000 * kFixedOne);
            break;
        case 1224: {
            // With fewer than four operands the position counted back from the end, used for the
            // transient length, would not be meaningful. With 8 operands, number 0 is the master
            // count, 1 to 4 are the weights and 5 is the transient length.
            if (d.count < 4) break;
            f->masterCount = Operand(d, 0);
            f->weightCount = std::min(d.count - 4, kCffMaxWeights);
            for (int32_t i = 0; i < f->weightCount; ++i) f->weights[i] = AsFixed(d.operands[1 + i]);
            const int32_t transient = Operand(d, d.count - 3);
            if (transient < 0 || transient > kMaxTransient) Damaged(f, "transient array length", transient, kMaxTransient);
            // The operator may occur more than once, so an earlier array is released first. One
            // slot is allocated even for length 0, while the count stays 0 and keeps put and get
            // away from it.
            ScalerFree(f->handler, f->transient);
            f->transient = static_cast<int32_t*>(ScalerAlloc(f->handler, int64_t(std::max(transient, 1)) * 4));
            std::fill_n(f->transient, std::max(transient, 1), 0);
            f->transientCount = transient;
            break;
        }
        // From here on glyphs are identified by CID: the charset's numbers are CIDs, no encoding
        // is read and glyph names are not offered.
        case 1230: f->cid = true; break;
        default: break;
        }
    });
}

void ReadPrivateDict(CffFont* f) {
    // Without a Private DICT both widths stay 0 and there are no local subroutines.
    if (f->privateSize <= 0) return;
    if (f->privateOffset < 0 || int64_t(f->privateOffset) + f->privateSize > f->size)
        Damaged(f, "Private DICT end", int64_t(f->privateOffset) + f->privateSize, f->size);
    ParseDict(f, f->privateOffset, f->privateSize, [&](const Dict& d, int32_t op) {
        if (d.count == 0) return;
        switch (op) {
        // This offset counts from the start of the Private DICT, unlike those of the Top DICT,
        // which count from the start of the CFF data.
        case 19: f->localSubrOffset = f->privateOffset + Operand(d, 0); break;
        case 20: f->defaultWidthX = Operand(d, 0); break;
        case 21: f->nominalWidthX = Operand(d, 0); break;
        default: break;
        }
    });
}

// --- Charset and encoding ---

// Predefined charsets as ranges of SIDs {first, last}.
struct SidRange {
    uint16_t first, last;
};
constexpr SidRange kExpertCharset[] = {{1, 1}, {229, 238}, {13, 15}, {99, 99}, {239, 248}, {27, 28},
                                       {249, 266}, {109, 110}, {267, 318}, {158, 158}, {155, 155}, {163, 163},
                                       {319, 326}, {150, 150}, {164, 164}, {169, 169}, {327, 378}};
constexpr SidRange kExpertSubsetCharset[] = {{1, 1}, {231, 232}, {235, 238}, {13, 15}, {99, 99}, {239, 248},
                                             {27, 28}, {249, 251}, {253, 266}, {109, 110}, {267, 270},
                                             {272, 272}, {300, 302}, {305, 305}, {314, 315}, {158, 158},
                                             {155, 155}, {163, 163}, {320, 326}, {150, 150}, {164, 164},
                                             {169, 169}, {327, 346}};

template <size_t N>
void FillFromRanges(CffFont* f, const SidRange (&ranges)[N]) {
    // Glyph 0 is .notdef and is not listed in a charset, so filling starts at 1. Glyphs beyond the
    // last range keep SID 0.
    int32_t g = 1;
    for (const SidRange& range : ranges)
        for (int32_t sid = range.first; sid <= range.last && g < f->glyphCount; ++sid) f->glyphSids[g++] = uint16_t(sid);
}

void ReadCharset(CffFont* f) {
    const int32_t n = f->glyphCount;
    f->glyphSids = static_cast<uint16_t*>(ScalerAlloc(f->handler, int64_t(n) * 2));
    std::fill_n(f->glyphSids, n, uint16_t(0));
    // Offsets 0, 1 and 2 stand for predefined charsets; any other value is a position in the data.
    switch (f->charsetOffset) {
    case 0:
        // With the 391 standard strings of CFF the bound is 229, so glyphs 1 to 228 get the SID
        // equal to their index and later ones keep 0.
        for (int32_t g = 1; g < n && g < kStandardStringCount - 162; ++g) f->glyphSids[g] = uint16_t(g);
        break;
    case 1: FillFromRanges(f, kExpertCharset); break;
    case 2: FillFromRanges(f, kExpertSubsetCharset); break;
    default: {
        Reader r = At(f, f->charsetOffset, "charset offset");
        const uint8_t format = Read8(r, "charset");
        if (format == 0) {
            for (int32_t g = 1; g < n; ++g) f->glyphSids[g] = Read16(r, "charset");
        } else if (format == 1 || format == 2) {
            for (int32_t g = 1; g < n;) {
                int32_t sid = Read16(r, "charset range");
                // The count excludes the first glyph: first SID 10 with 2 left covers 10, 11 and
                // 12. A range reaching past the last glyph is cut off.
                const int32_t left = format == 1 ? Read8(r, "charset range") : Read16(r, "charset range");
                for (int32_t i = 0; i <= left && g < n; ++i) f->glyphSids[g++] = uint16_t(sid++);
            }
        } else {
            Damaged(f, "charset format", format, 2);
        }
    }
    }
    // A second copy sorted by SID serves the binary search in GlyphOfSid. The stable sort keeps
    // glyphs with equal SIDs in glyph order, so the lowest glyph comes first.
    f->charset = static_cast<CffCharsetEntry*>(ScalerAlloc(f->handler, int64_t(n) * sizeof(CffCharsetEntry)));
    for (int32_t g = 0; g < n; ++g) f->charset[g] = {f->glyphSids[g], uint16_t(g)};
    std::stable_sort(f->charset, f->charset + n,
                     [](const CffCharsetEntry& a, const CffCharsetEntry& b) { return a.sid < b.sid; });
    // Indexing the first and last entries relies on there being at least one glyph, which Open
    // checks before it reads the charset.
    f->firstCid = f->charset[0].sid;
    f->lastCid = f->charset[n - 1].sid;
}

void ReadEncoding(CffFont* f) {
    // Codes that nothing below assigns keep this marker, by which CffGlyphForCode recognises an
    // unencoded code. The glyph SIDs are needed here, so the charset must have been read.
    std::fill_n(f->codeSids, 256, kCffNoSid);
    if (f->cid) return;
    if (f->encodingOffset == 0) {
        for (int32_t c = 0; c < 256; ++c)
            if (const char* name = StandardEncodingName(c)) f->codeSids[c] = uint16_t(CffStandardSid(name, int32_t(std::strlen(name))));
        return;
    }
    if (f->encodingOffset == 1) return;  // the Expert encoding is not carried
    Reader r = At(f, f->encodingOffset, "encoding offset");
    const uint8_t format = Read8(r, "encoding");
    const int32_t n = f->glyphCount;
    // The top bit announces a supplement and is no part of the format number.
    if ((format & 0x7F) == 0) {
        const int32_t count = Read8(r, "encoding");
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t code = Read8(r, "encoding");
            // Glyph 0 has no entry, so entry i belongs to glyph i + 1. Codes for glyphs that do
            // not exist are still read, because the supplement follows them.
            if (i + 1 < n) f->codeSids[code] = f->glyphSids[i + 1];
        }
    } else if ((format & 0x7F) == 1) {
        const int32_t ranges = Read8(r, "encoding");
        int32_t g = 1;
        for (int32_t i = 0; i < ranges; ++i) {
            const int32_t first = Read8(r, "encoding range");
            const int32_t left = Read8(r, "encoding range");
            // First code 65 with 2 left gives codes 65, 66 and 67 to the next three glyphs. The
            // glyph index runs on from one range to the next.
            for (int32_t c = first; c <= first + left && c < 256 && g < n && g <= 255; ++c)
                f->codeSids[c] = f->glyphSids[g++];
        }
    } else {
        Damaged(f, "encoding format", format & 0x7F, 1);
    }
    if (format & 0x80) {
        const int32_t count = Read8(r, "encoding supplement");
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t code = Read8(r, "encoding supplement");
            // A supplement names the SID directly, not a glyph, and replaces what the code had
            // before.
            f->codeSids[code] = Read16(r, "encoding supplement");
        }
    }
}

int32_t GlyphOfSid(const CffFont* f, int32_t sid) {
    // Needs the charset sorted by SID. The answer is -1 when no glyph has the SID, since 0 would
    // be a real glyph.
    int32_t low = 0, high = f->glyphCount - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        if (f->charset[mid].sid == sid) {
            // The first glyph of equal SIDs.
            int32_t first = mid;
            while (first > 0 && f->charset[first - 1].sid == sid) --first;
            return f->charset[first].glyph;
        }
        if (f->charset[mid].sid < sid)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return -1;
}

// The string of a SID into out; false when there is none.
bool SidString(const CffFont* f, int32_t sid, char* out, int32_t size) {
    // The font's own strings are numbered after the standard ones, so the first of them has the
    // SID kStandardStringCount.
    if (sid < kStandardStringCount) {
        const char* s = CffStandardString(sid);
        if (!s) return false;
        std::strncpy(out, s, size_t(size - 1));
        out[size - 1] = 0;
        return true;
    }
    int64_t start;
    int32_t length;
    if (!IndexEntry(f->strings, sid - kStandardStringCount, &start, &length)) return false;
    // The stored string has no terminator. Longer ones are cut to leave room for the one added
    // here.
    length = std::min(length, size - 1);
    std::memcpy(out, f->data + start, size_t(length));
    out[length] = 0;
    return true;
}

// Callback of the name hash: turns a stored SID back into its string to compare it with the name
// sought. The user pointer is the font itself, so the hash depends on the font's data and strings.
bool CompareSidName(void* user, const char* name, int32_t key) {
    char text[kMaxStringLength + 1];
    return SidString(static_cast<const CffFont*>(user), uint16_t(key), text, sizeof text) && std::strcmp(text, name) == 0;
}

// Enters each string, standard ones first, under its SID. A name already present is not entered
// again, so of two equal strings the lower SID wins.
void BuildNameHash(CffFont* f) {
    const int32_t total = kStandardStringCount + f->strings.count;
    f->nameHash = CreateNameHash(f->handler, total, CompareSidName, f);
    char text[kMaxStringLength + 1];
    for (int32_t sid = 0; sid < total; ++sid)
        if (SidString(f, sid, text, sizeof text) && FindNameHashName(f->nameHash, text) == kNameHashNotFound)
            InsertNameHash(f->nameHash, sid, sid, text);
}

int32_t SidOfName(CffFont* f, const char* name) {
    const int32_t sid = FindNameHashName(f->nameHash, name);
    return sid == kNameHashNotFound ? -1 : uint16_t(sid);
}

// --- Type 2 charstrings ---

struct Interpreter {
    CffFont* font;
    GlyphOutline* outline;
    bool metricsOnly;
    int32_t stack[kCffStackSize];  // 16.16
    int32_t count;
    int32_t x, y;  // 16.16
    int32_t width;
    int32_t stems;
    bool pathStarted;
    bool widthFound;
    bool done;
    int32_t glyph;
    int32_t budget;  // operations left: nested subroutine calls could multiply work
};

// A value pushed on a full stack is dropped, and Pop on an empty one gives 0, so a malformed
// charstring cannot move the count outside the array.
void Push(Interpreter& in, int32_t v) {
    if (in.count < kCffStackSize) in.stack[in.count++] = v;
}

int32_t Pop(Interpreter& in) { return in.count > 0 ? in.stack[--in.count] : 0; }

// The first stack-clearing operator takes an extra first operand as the width.
int32_t TakeWidth(Interpreter& in, bool hasWidth) {
    if (in.widthFound) return 0;
    // Set even when there is no width, because only the first such operator may carry one. The
    // result is the number of operands to skip: rmoveto with 20, 100, 50 sets the width to
    // nominalWidthX + 20, returns 1 and moves by 100, 50.
    in.widthFound = true;
    if (!hasWidth || in.count == 0) return 0;
    in.width = WrapAdd(in.stack[0] >> 16, in.font->nominalWidthX);
    return 1;
}

int32_t ContourStart(const GlyphOutline* o) { return o->contourCount > 0 ? o->contourEnds[o->contourCount - 1] + 1 : 0; }

// Adds the current position as the start of a segment. Moves add no point themselves, so the first
// line or curve after one does it here. Within a contour the previous segment's end is already
// there and is not repeated; the comparison does not reach back into the contour before.
void AddCurrent(Interpreter& in) {
    GlyphOutline* o = in.outline;
    const int32_t px = in.x >> 16, py = in.y >> 16, n = o->pointCount;
    in.pathStarted = true;
    if (n > ContourStart(o) && o->x[n - 1] == int16_t(px) && o->y[n - 1] == int16_t(py)) return;
    AddPoint(o, px, py, 1);
}

void Line(Interpreter& in, int32_t dx, int32_t dy) {
    if (in.metricsOnly) return;
    AddCurrent(in);
    // The position keeps its fraction and just the stored point is cut to whole units. Two steps
    // of 0.5 therefore give x = 0 and then 1, not 0 twice.
    in.x = WrapAdd(in.x, dx);
    in.y = WrapAdd(in.y, dy);
    AddPoint(in.outline, in.x >> 16, in.y >> 16, 1);
}

// Each pair of deltas is relative to the point before it. The two control points are stored as
// off-curve and the end point as on-curve.
void Curve(Interpreter& in, int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t dx3, int32_t dy3) {
    if (in.metricsOnly) return;
    AddCurrent(in);
    in.x = WrapAdd(in.x, dx1);
    in.y = WrapAdd(in.y, dy1);
    AddPoint(in.outline, in.x >> 16, in.y >> 16, 0);
    in.x = WrapAdd(in.x, dx2);
    in.y = WrapAdd(in.y, dy2);
    AddPoint(in.outline, in.x >> 16, in.y >> 16, 0);
    in.x = WrapAdd(in.x, dx3);
    in.y = WrapAdd(in.y, dy3);
    AddPoint(in.outline, in.x >> 16, in.y >> 16, 1);
}

void Move(Interpreter& in, int32_t dx, int32_t dy) {
    if (in.pathStarted && !in.metricsOnly) CloseContour(in.outline);
    in.x = WrapAdd(in.x, dx);
    in.y = WrapAdd(in.y, dy);
}

// Operands that are absent read as 0, which lets the drawing operators index the stack without
// checking the count.
int32_t S(const Interpreter& in, int32_t i) { return i >= 0 && i < in.count ? in.stack[i] : 0; }

// vhcurveto and hvcurveto: curves alternating between starting vertically and
// horizontally, with an optional last operand.
void AlternatingCurves(Interpreter& in, bool vertical) {
    int32_t i = 0;
    const int32_t n = in.count;
    while (i + 4 <= n) {
        // Only the final curve may take a fifth operand, which frees its end from being exactly
        // horizontal or vertical. With 9 operands the first curve uses 0 to 3 and the second 4 to
        // 7 with 8 as the extra one.
        const bool last = i + 4 >= n - 1;
        const int32_t extra = (last && n - i == 5) ? S(in, i + 4) : 0;
        if (vertical)
            Curve(in, 0, S(in, i), S(in, i + 1), S(in, i + 2), S(in, i + 3), extra);
        else
            Curve(in, S(in, i), 0, S(in, i + 1), S(in, i + 2), extra, S(in, i + 3));
        vertical = !vertical;
        i += 4;
    }
}

[[noreturn]] void OutOfBudget(const Interpreter& in) {
    RaiseScalerError(in.font->handler, kErrBadFontData, "Type 2 charstring of glyph %d runs more than %d operations",
                     in.glyph, kMaxOperations);
}

void Run(Interpreter& in, const uint8_t* p, const uint8_t* end, int32_t depth);

void CallSubr(Interpreter& in, const CffIndex& index, int32_t bias, int32_t depth) {
    // Subroutine numbers are stored reduced by the bias, so with a bias of 107 the operand -107
    // calls subroutine 0. The number is popped even if the call is then skipped for a bad index,
    // an empty body or too deep a nesting.
    const int32_t i = (Pop(in) >> 16) + bias;
    int64_t start;
    int32_t length;
    if (!IndexEntry(index, i, &start, &length) || length <= 0 || depth >= kCffMaxSubrDepth) return;
    Run(in, in.font->data + start, in.font->data + start + length, depth + 1);
}

// Newton's method on 16.16 values, starting from the value itself: for 4.0 it goes through 2.5 and
// 2.05 towards 2.0. Zero and negative input give 0, which also avoids a division by zero.
int32_t Sqrt16(int32_t v) {
    if (v <= 0) return 0;
    int64_t x = v;
    for (int i = 0; i < kMaxSqrtSteps; ++i) {
        const int64_t next = (x + (int64_t(v) << 16) / x) / 2;
        if (next == x || next <= 0) break;
        x = next;
    }
    return int32_t(x);
}

void Blend(Interpreter& in) {
    const int32_t n = Pop(in) >> 16;
    const int32_t masters = in.font->masterCount;
    // The count comes from the font, so it is compared with what the stack really holds before
    // indexing; a count that cannot fit empties the stack.
    if (n <= 0 || masters <= 0 || int64_t(n) * masters > in.count) {
        in.count = 0;
        return;
    }
    // The stack holds n base values, then masters - 1 deltas for each of them. The base counts in
    // full and each delta by its master's weight: with two masters, 100 and 20 at a second weight
    // of 0.5 give 110.
    const int32_t base = in.count - n * masters;
    for (int32_t i = 0; i < n; ++i) {
        int32_t v = in.stack[base + i];
        for (int32_t k = 1; k < masters && k < in.font->weightCount; ++k)
            v = WrapAdd(v, FixedMul(in.stack[base + n + i * (masters - 1) + (k - 1)], in.font->weights[k]));
        in.stack[base + i] = v;
    }
    in.count = base + n;
}

void Escape(Interpreter& in, uint8_t op) {
    CffFont* f = in.font;
    int32_t* s = in.stack;
    const int32_t n = in.count;
    switch (op) {
    case 0: in.count = 0; break;  // dotsection
    // The declarations run left to right, so b is the top of the stack and a the operand below it.
    // The arithmetic operators here share this pattern, and swapping the two would reverse sub and
    // div.
    case 3: { const int32_t b = Pop(in), a = Pop(in); Push(in, (a && b) ? kFixedOne : 0); break; }
    case 4: { const int32_t b = Pop(in), a = Pop(in); Push(in, (a || b) ? kFixedOne : 0); break; }
    case 5: Push(in, Pop(in) ? 0 : kFixedOne); break;
    case 9: { const int32_t a = Pop(in); Push(in, a < 0 ? WrapNeg(a) : a); break; }
    case 10: { const int32_t b = Pop(in), a = Pop(in); Push(in, WrapAdd(a, b)); break; }
    case 11: { const int32_t b = Pop(in), a = Pop(in); Push(in, WrapAdd(a, WrapNeg(b))); break; }
    // Division by zero gives 0.
    case 12: { const int32_t b = Pop(in), a = Pop(in); Push(in, b ? FixedDiv(a, b) : 0); break; }
    case 14: Push(in, WrapNeg(Pop(in))); break;
    case 15: { const int32_t b = Pop(in), a = Pop(in); Push(in, a == b ? kFixedOne : 0); break; }
    case 18: Pop(in); break;
    // The index lies on top of the value. The array belongs to the font, not to the run, so values
    // stay there from one glyph to the next.
    case 20: {  // put
        const int32_t i = Pop(in) >> 16, v = Pop(in);
        if (i >= 0 && i < f->transientCount) f->transient[i] = v;
        break;
    }
    case 21: {  // get
        const int32_t i = Pop(in) >> 16;
        Push(in, i >= 0 && i < f->transientCount ? f->transient[i] : 0);
        break;
    }
    case 22: {  // ifelse
        const int32_t v2 = Pop(in), v1 = Pop(in), s2 = Pop(in), s1 = Pop(in);
        Push(in, v1 <= v2 ? s1 : s2);
        break;
    }
    case 23: {  // random
        // The state lives in the font and advances with each use, so the result depends on which
        // charstrings ran before. The value pushed lies between 1 and 65536, that is, above 0 and
        // at most 1.0 in 16.16.
        const uint32_t u = f->randomState = uint16_t(13849 - uint16_t(f->randomState * 6883));
        const uint32_t mix = uint32_t(FixedMul(S(in, 2), S(in, 3))) ^ uint32_t(FixedMul(S(in, 0), S(in, 1))) ^
                             (uint32_t(n) << 10) ^ ~uint32_t(S(in, 4)) ^ u;
        Push(in, int32_t(1 + (mix & 0xFFFF)));
        break;
    }
    case 24: { const int32_t b = Pop(in), a = Pop(in); Push(in, FixedMul(a, b)); break; }
    case 26: Push(in, Sqrt16(Pop(in))); break;
    case 27: { const int32_t a = Pop(in); Push(in, a); Push(in, a); break; }
    case 28: if (n >= 2) std::swap(s[n - 1], s[n - 2]); break;
    case 29: {  // index
        int32_t i = Pop(in) >> 16;
        // A negative index copies the top element. The index itself has been popped already, so 0
        // means the value that lay beneath it.
        if (i < 0) i = 0;
        Push(in, i < in.count ? s[in.count - 1 - i] : 0);
        break;
    }
    case 30: {  // roll
        const int32_t j = Pop(in) >> 16, count = Pop(in) >> 16;
        if (count <= 0 || count > in.count) break;
        int32_t* top = s + in.count - count;
        // Brings any j, negative ones included, into 0 to count - 1. Rolling a b c by 1 gives c a
        // b: the top value moves to the bottom of the group.
        const int32_t shift = ((j % count) + count) % count;
        std::rotate(top, top + (count - shift), top + count);
        break;
    }
    case 8:  // store
    case 13:  // load
        in.count = 0;
        break;
    case 34:  // hflex
        // The flex operators carry no width; the call settles the question so that a later
        // operator does not take an operand for one.
        TakeWidth(in, false);
        Curve(in, S(in, 0), 0, S(in, 1), S(in, 2), S(in, 3), 0);
        // The negated third operand undoes the height the first curve gained, so the flex ends at
        // the y it began at.
        Curve(in, S(in, 4), 0, S(in, 5), WrapNeg(S(in, 2)), S(in, 6), 0);
        in.count = 0;
        break;
    case 35:  // flex
        TakeWidth(in, false);
        Curve(in, S(in, 0), S(in, 1), S(in, 2), S(in, 3), S(in, 4), S(in, 5));
        Curve(in, S(in, 6), S(in, 7), S(in, 8), S(in, 9), S(in, 10), S(in, 11));
        in.count = 0;
        break;
    case 36:  // hflex1
        TakeWidth(in, false);
        Curve(in, S(in, 0), S(in, 1), S(in, 2), S(in, 3), S(in, 4), 0);
        Curve(in, S(in, 5), 0, S(in, 6), S(in, 7), S(in, 8), WrapNeg(WrapAdd(WrapAdd(S(in, 1), S(in, 3)), S(in, 7))));
        in.count = 0;
        break;
    case 37: {  // flex1
        TakeWidth(in, false);
        int32_t dx = 0, dy = 0;
        // Sums the first five deltas to see which way the flex runs. The last operand belongs to
        // the longer axis, and the other axis returns to its start: a sum of 100, 5 with a last
        // operand of 20 ends with the delta 20, -5.
        for (int32_t i = 0; i < 10; i += 2) {
            dx = WrapAdd(dx, S(in, i));
            dy = WrapAdd(dy, S(in, i + 1));
        }
        Curve(in, S(in, 0), S(in, 1), S(in, 2), S(in, 3), S(in, 4), S(in, 5));
        if (std::abs(int64_t(dx)) > std::abs(int64_t(dy)))
            Curve(in, S(in, 6), S(in, 7), S(in, 8), S(in, 9), S(in, 10), WrapNeg(dy));
        else
            Curve(in, S(in, 6), S(in, 7), S(in, 8), S(in, 9), WrapNeg(dx), S(in, 10));
        in.count = 0;
        break;
    }
    default: in.count = 0; break;
    }
}

void Stems(Interpreter& in) {
    // Stem operands come in pairs, so an odd count reveals a width in front. Seven operands are a
    // width and three stems; the halving drops the odd one.
    TakeWidth(in, in.count % 2 == 1);
    in.stems += in.count / 2;
    in.count = 0;
}

void Run(Interpreter& in, const uint8_t* p, const uint8_t* end, int32_t depth) {
    CffFont* f = in.font;
    // The done flag is tested at each level, so setting it inside a subroutine ends the callers
    // too.
    while (p < end && !in.done) {
        if (--in.budget < 0) OutOfBudget(in);
        const uint8_t v = *p++;
        if (v >= 32 || v == 28) {
            if (v == 28) {
                // An operand cut off by the end of the data ends this level without raising an
                // error.
                if (end - p < 2) return;
                Push(in, int32_t(uint32_t(int16_t(p[0] << 8 | p[1])) << 16));
                p += 2;
            } else if (v <= 246) {
                Push(in, (v - 139) * kFixedOne);
            } else if (v <= 250) {
                if (p >= end) return;
                Push(in, ((v - 247) * 256 + *p++ + 108) * kFixedOne);
            } else if (v <= 254) {
                if (p >= end) return;
                Push(in, (-(v - 251) * 256 - *p++ - 108) * kFixedOne);
            } else {
                if (end - p < 4) return;
                // The five-byte form is already 16.16 and is pushed unshifted, unlike the integer
                // forms.
                Push(in, int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]));
                p += 4;
            }
            continue;
        }
        const int32_t n = in.count;
        switch (v) {
        case 1: case 3: case 18: case 23:
            Stems(in);
            break;
        case 19: case 20: {  // hintmask, cntrmask
            // Operands left before the first mask are stems without an operator of their own, so
            // they must be counted before the mask's length is computed.
            Stems(in);
            // One bit for each stem, rounded up to bytes: 9 stems take 2. A wrong stem count would
            // make mask bytes run as operators.
            const int32_t bytes = (in.stems + 7) / 8;
            if (end - p < bytes) return;
            p += bytes;
            break;
        }
        // A move needs two operands, or one for the horizontal and vertical forms; one more than
        // that means a width comes first.
        case 21: { const int32_t b = TakeWidth(in, n >= 3); Move(in, S(in, b), S(in, b + 1)); in.count = 0; break; }
        case 22: { const int32_t b = TakeWidth(in, n >= 2); Move(in, S(in, b), 0); in.count = 0; break; }
        case 4: { const int32_t b = TakeWidth(in, n >= 2); Move(in, 0, S(in, b)); in.count = 0; break; }
        case 5:
            for (int32_t i = 0; i + 2 <= n; i += 2) Line(in, S(in, i), S(in, i + 1));
            in.count = 0;
            break;
        case 6: case 7: {
            bool horizontal = v == 6;
            for (int32_t i = 0; i < n; ++i, horizontal = !horizontal)
                horizontal ? Line(in, S(in, i), 0) : Line(in, 0, S(in, i));
            in.count = 0;
            break;
        }
        case 8:
            for (int32_t i = 0; i + 6 <= n; i += 6)
                Curve(in, S(in, i), S(in, i + 1), S(in, i + 2), S(in, i + 3), S(in, i + 4), S(in, i + 5));
            in.count = 0;
            break;
        case 24: {  // rcurveline
            int32_t i = 0;
            // Holds back the last two operands for the line: with 14 there are curves at 0 and 6
            // and a line at 12.
            for (; i + 6 <= n - 2; i += 6)
                Curve(in, S(in, i), S(in, i + 1), S(in, i + 2), S(in, i + 3), S(in, i + 4), S(in, i + 5));
            if (i + 2 <= n) Line(in, S(in, i), S(in, i + 1));
            in.count = 0;
            break;
        }
        case 25: {  // rlinecurve
            int32_t i = 0;
            // Holds back the last six operands for the curve: with 10 there are lines at 0 and 2
            // and a curve at 4.
            for (; i + 2 <= n - 6; i += 2) Line(in, S(in, i), S(in, i + 1));
            if (i + 6 <= n) Curve(in, S(in, i), S(in, i + 1), S(in, i + 2), S(in, i + 3), S(in, i + 4), S(in, i + 5));
            in.count = 0;
            break;
        }
        case 26: {  // vvcurveto
            int32_t i = 0, dx1 = 0;
            // An odd operand in front is the sideways start of the first curve; the loop sets it
            // to 0 for those after it.
            if (n % 4 == 1) dx1 = S(in, i++);
            for (; i + 4 <= n; i += 4, dx1 = 0) Curve(in, dx1, S(in, i), S(in, i + 1), S(in, i + 2), 0, S(in, i + 3));
            in.count = 0;
            break;
        }
        case 27: {  // hhcurveto
            int32_t i = 0, dy1 = 0;
            if (n % 4 == 1) dy1 = S(in, i++);
            for (; i + 4 <= n; i += 4, dy1 = 0) Curve(in, S(in, i), dy1, S(in, i + 1), S(in, i + 2), S(in, i + 3), 0);
            in.count = 0;
            break;
        }
        case 30: AlternatingCurves(in, true); in.count = 0; break;
        case 31: AlternatingCurves(in, false); in.count = 0; break;
        // The stack is not cleared around a call: a subroutine takes its operands from the caller
        // and may leave results for it.
        case 10: CallSubr(in, f->localSubrs, f->localBias, depth); break;
        case 29: CallSubr(in, f->globalSubrs, f->globalBias, depth); break;
        case 11: return;
        case 14:
            TakeWidth(in, n >= 1);
            in.count = 0;
            break;
        case 16: Blend(in); break;
        case 12:
            if (p >= end) return;
            Escape(in, *p++);
            break;
        default: in.count = 0; break;
        }
        // The first operator that settles the width is enough for the metrics, so the rest of the
        // glyph is not run.
        if (in.metricsOnly && in.widthFound) in.done = true;
    }
}

Interpreter Interpret(CffFont* f, int32_t glyph, GlyphOutline* outline, bool metricsOnly) {
    Interpreter in{};
    in.font = f;
    in.outline = outline;
    in.metricsOnly = metricsOnly;
    in.glyph = glyph;
    in.budget = kMaxOperations;
    in.width = f->defaultWidthX;
    int64_t start;
    int32_t length;
    // A glyph index out of range leaves the outline without points and the width at the font's
    // default.
    if (IndexEntry(f->charStrings, glyph, &start, &length)) Run(in, f->data + start, f->data + start + length, 0);
    return in;
}

void DeriveMetrics(CffFont* f) {
    const int32_t a = f->fontMatrix[0];
    // The value is a divisor below, so it must be above 0.
    if (a <= 0)
        RaiseScalerError(f->handler, kErrBadFontData, "CFF FontMatrix a is %d/65536 (times 1000); it must be above 0", a);
    // An a of 1.0 (0.001 before scaling) gives 1000 units per em, and 0.5 gives 2000. This must be
    // stored before the glyphs below are loaded, because LoadCffGlyph uses it.
    const int32_t upem = FixedDiv(1000 * kFixedOne, a) >> 16;
    if (upem < kMinUnitsPerEm || upem > kMaxUnitsPerEm) Damaged(f, "units per em from the FontMatrix", upem, kMaxUnitsPerEm);
    f->unitsPerEm = upem;
    f->normalisedMatrix[0] = kFixedOne;
    // Dividing by a takes out the scale that unitsPerEm already expresses and leaves just skew and
    // relative height.
    for (int i = 1; i < 4; ++i) f->normalisedMatrix[i] = FixedDiv(f->fontMatrix[i], a);
    f->ascent = kDefaultAscent;
    f->descent = kDefaultDescent;
    int32_t advance, height;
    // Ascent and descent are measured on two sample glyphs. The defaults remain when the font does
    // not encode the code or the glyph has no points.
    int32_t g = CffGlyphForCode(f, kAscentCode);
    if (f->found) {
        GlyphOutline* o = LoadCffGlyph(f, g, &advance, &height);
        if (o->pointCount > 0) f->ascent = OutlineMaxY(o);
        ReleaseOutline(o);
    }
    g = CffGlyphForCode(f, kDescentCode);
    if (f->found) {
        GlyphOutline* o = LoadCffGlyph(f, g, &advance, &height);
        if (o->pointCount > 0) f->descent = OutlineMinY(o);
        ReleaseOutline(o);
    }
    // What the em has left beyond ascent and descent: 1000 units with 700 and -200 leave 100.
    // Taller glyphs give 0, not a negative gap.
    f->lineGap = std::max(0, f->unitsPerEm + f->descent - f->ascent);
}

CffFont* Open(MemoryHandler* handler, InputStream* stream, int32_t fontIndex, int64_t offset, int64_t length) {
    auto* f = static_cast<CffFont*>(ScalerAlloc(handler, sizeof(CffFont)));
    // Zeroing makes offsets, counts and pointers that the font does not supply read as absent.
    std::memset(static_cast<void*>(f), 0, sizeof(CffFont));
    f->handler = handler;
    f->stream = stream;
    f->cffOffset = int32_t(offset);
    const uint8_t* whole = StreamData(stream);
    const int64_t total = StreamLength(stream);
    // Compares by subtraction so that the sum of offset and length cannot overflow. The offset is
    // tested first, which keeps the difference from being negative.
    if (offset < 0 || offset > total || length > total - offset)
        RaiseScalerError(handler, kErrBadFontData, "CFF data at %lld (%lld bytes) passes the font's %lld bytes",
                         static_cast<long long>(offset), static_cast<long long>(length), static_cast<long long>(total));
    f->data = whole + offset;
    f->size = length;
    // Defaults for what the Top DICT may omit; they must be set before it is read, as it
    // overwrites them.
    f->underlinePosition = kDefaultUnderlinePosition;
    f->underlineThickness = kDefaultUnderlineThickness;
    f->charstringType = 2;
    f->fontMatrix[0] = f->fontMatrix[3] = kFixedOne;
    Reader r = At(f, 0, "header");
    const uint8_t major = Read8(r, "header");
    if (major != 1) RaiseScalerError(handler, kErrBadCffVersion, "CFF major version %u is not 1", major);
    Read8(r, "header");
    const uint8_t headerSize = Read8(r, "header");
    Read8(r, "header");
    // The header states its own length, so fields added to it are skipped. The four INDEXes then
    // follow each other, and each is found only by reading the one before.
    r.pos = headerSize;
    ReadIndex(f, r, &f->names, "Name INDEX");
    ReadIndex(f, r, &f->topDicts, "Top DICT INDEX");
    ReadIndex(f, r, &f->strings, "String INDEX");
    ReadIndex(f, r, &f->globalSubrs, "Global Subr INDEX");
    f->globalBias = CffSubrBias(f->globalSubrs.count);
    ReadTopDict(f, fontIndex);
    if (f->charStringsOffset <= 0) Damaged(f, "CharStrings offset", f->charStringsOffset, f->size);
    Reader c = At(f, f->charStringsOffset, "CharStrings offset");
    ReadIndex(f, c, &f->charStrings, "CharStrings INDEX");
    f->glyphCount = f->charStrings.count;
    if (f->glyphCount == 0) Damaged(f, "glyph count", 0, 1);
    ReadPrivateDict(f);
    if (f->localSubrOffset > 0) {
        Reader l = At(f, f->localSubrOffset, "Subrs offset");
        ReadIndex(f, l, &f->localSubrs, "Local Subr INDEX");
    }
    f->localBias = CffSubrBias(f->localSubrs.count);
    ReadCharset(f);
    ReadEncoding(f);
    BuildNameHash(f);
    // Must precede DeriveMetrics, which runs charstrings that may use the random operator.
    f->randomState = 1;
    DeriveMetrics(f);
    return f;
}

}  // namespace

// The bias depends on how many subroutines there are: 1239 still give 107, while 1240 give 1131.
int32_t CffSubrBias(int32_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

CffFont* OpenCffTable(MemoryHandler* handler, InputStream* stream, int32_t fontIndex, int32_t offset) {
    const int64_t total = StreamLength(stream);
    return Open(handler, stream, fontIndex, offset, total - offset);
}

CffFont* OpenBareCff(MemoryHandler* handler, InputStream* stream, int32_t fontIndex) {
    return Open(handler, stream, fontIndex, 0, StreamLength(stream));
}

void ReleaseCffFont(CffFont* f) {
    // Null is accepted. The handler is copied out first because it is needed to free the font that
    // holds it. The stream is left to its owner.
    if (!f) return;
    MemoryHandler* handler = f->handler;
    for (CffIndex* index : {&f->names, &f->topDicts, &f->strings, &f->globalSubrs, &f->charStrings, &f->localSubrs})
        ScalerFree(handler, index->offsets);
    ReleaseNameHash(f->nameHash);
    ScalerFree(handler, f->transient);
    ScalerFree(handler, f->glyphSids);
    ScalerFree(handler, f->charset);
    ScalerFree(handler, f);
}

// The caller owns the outline and gives it back with ReleaseOutline, as DeriveMetrics does.
GlyphOutline* LoadCffGlyph(CffFont* f, int32_t glyph, int32_t* advanceWidth, int32_t* advanceHeight) {
    GlyphOutline* o = CreateEmptyOutline(f->handler, 0, 0, 0);
    o->curveOrder = kCurveCubic;
    const Interpreter in = Interpret(f, glyph, o, false);
    // Moves close the contour before them, so the last one is still open here.
    CloseContour(o);
    const int32_t n = o->pointCount;
    // Four phantom points follow the real ones without being counted: origin, advance, top and
    // bottom. With 1000 units per em and a highest y of 700, top is 800 and bottom -200.
    const int32_t top = (n > 0 ? OutlineMaxY(o) : 0) + f->unitsPerEm / 10;
    const int32_t xs[4] = {0, in.width, in.width / 2, in.width / 2};
    const int32_t ys[4] = {0, 0, top, top - f->unitsPerEm};
    for (int i = 0; i < kPhantomPointCount; ++i) {
        o->x[n + i] = int16_t(xs[i]);
        o->y[n + i] = int16_t(ys[i]);
        o->onCurve[n + i] = 0;
    }
    // PostScript contours run the opposite way round to TrueType ones.
    ReverseContoursWithFlags(o);
    o->glyphIndex = int16_t(glyph);
    *advanceWidth = in.width;
    *advanceHeight = f->unitsPerEm;
    return o;
}

int32_t CffAdvanceWidth(CffFont* f, int32_t glyph) {
    GlyphOutline* o = CreateEmptyOutline(f->handler, 0, 0, 0);
    const Interpreter in = Interpret(f, glyph, o, true);
    // The returned state still points at the released outline; only its width may be used.
    ReleaseOutline(o);
    return in.width;
}

// Answers 0 both for a missing glyph and for glyph 0, so callers must read the found flag right
// after the call, before another lookup changes it. In a CID font the code is taken as the CID
// itself.
int32_t CffGlyphForCode(CffFont* f, uint32_t code) {
    int32_t sid;
    if (f->cid) {
        sid = int32_t(code);
    } else {
        if (code > 255 || f->codeSids[code] == kCffNoSid) {
            f->found = false;
            return 0;
        }
        sid = f->codeSids[code];
    }
    const int32_t g = sid <= 0xFFFF ? GlyphOfSid(f, sid) : -1;
    f->found = g >= 0;
    return f->found ? g : 0;
}

// Unlike the lookup by code, this answers -1 when the name is unknown or no glyph carries it, and
// leaves the found flag alone.
int32_t CffGlyphForName(CffFont* f, const char* name) {
    const int32_t sid = SidOfName(f, name);
    return sid < 0 ? -1 : GlyphOfSid(f, sid);
}

int32_t CffCodeForName(CffFont* f, const char* name) {
    const int32_t sid = SidOfName(f, name);
    if (sid < 0) return -1;
    // If several codes share the SID, the lowest is returned.
    for (int32_t c = 0; c < 256; ++c)
        if (f->codeSids[c] == sid) return c;
    return -1;
}

bool CffGlyphName(CffFont* f, int32_t glyph, char* out, int32_t size) {
    // In a CID font the numbers are not string ids and would give unrelated names. A size of at
    // least 1 leaves room for the terminator.
    if (f->cid || glyph < 0 || glyph >= f->glyphCount || size < 1) return false;
    return SidString(f, f->glyphSids[glyph], out, size);
}

char* CffFullName(CffFont* f, int32_t nameId) {
    int64_t start;
    int32_t length;
    // Only name id 4 is answered, with the first entry of the Name INDEX. The caller owns the
    // copy, which comes from the font's handler and ends with two zero bytes.
    if (nameId != 4 || !IndexEntry(f->names, 0, &start, &length)) return nullptr;
    auto* name = static_cast<char*>(ScalerAlloc(f->handler, int64_t(length) + 2));
    std::memcpy(name, f->data + start, size_t(length));
    name[length] = name[length + 1] = 0;
    return name;
}

}  // namespace nKRScaler

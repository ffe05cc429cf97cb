// Character maps: choosing a subtable and looking characters up in formats 0, 2, 4 and 6.
#include "fonts/scaler/TrueTypeReader.h"
#include "fonts/scaler/PostScriptFonts.h"

namespace nKRScaler {

namespace {

constexpr uint16_t kFormatByte = 0;
constexpr uint16_t kFormatHighByte = 2;
constexpr uint16_t kFormatSegments = 4;
constexpr uint16_t kFormatTrimmed = 6;
constexpr uint16_t kFormatNone = 9999;  // a map that maps nothing
// The subtable starts with 6 header bytes and 256 two-byte keys, so the first subheader lies at 6
// + 512 = 518.
constexpr uint32_t kHighByteSubheaders = 518;
// Compared with the doubled segment count, so halving is used from eight segments upwards.
constexpr uint16_t kSegmentBinarySearchAbove = 14;
constexpr int kSegmentLinearScanAt = 6;

bool IsUsableFormat(uint16_t format) {
    return format == kFormatByte || format == kFormatHighByte || format == kFormatSegments ||
           format == kFormatTrimmed || format == kFormatNone;
}

// Bounds-checked reads from the table's bytes; reads outside the table give 0.
struct TableBytes {
    const uint8_t* bytes;
    uint32_t length;
    // The 64-bit sum keeps a large 32-bit offset from wrapping round and passing the test.
    bool Has(uint64_t offset, uint64_t size) const { return offset + size <= length; }
    uint16_t U16(uint64_t offset) const {
        return Has(offset, 2) ? uint16_t((bytes[offset] << 8) | bytes[offset + 1]) : 0;
    }
    uint8_t U8(uint64_t offset) const { return Has(offset, 1) ? bytes[offset] : 0; }
};

// The 0xFFFE result is not among the usable formats, so a record pointing outside the table is
// passed over by the choosers and refused by LoadCharMap.
uint16_t SubtableFormat(const CharMap* map, int32_t index) {
    const TableBytes t{map->bytes, map->length};
    const uint32_t offset = map->records[index].offset;
    return t.Has(offset, 2) ? t.U16(offset) : 0xFFFE;  // outside the table: unusable
}

int32_t ChooseByPlatform(const CharMap* map, uint16_t platform, uint16_t encoding) {
    for (int32_t i = 0; i < map->subtableCount; ++i) {
        if (!IsUsableFormat(SubtableFormat(map, i))) continue;
        const CharMapRecord& r = map->records[i];
        // A wildcard encoding accepts the first usable subtable of the platform, in record order.
        if (r.platformId == platform && (r.encodingId == encoding || encoding == kAnyPlatformOrEncoding)) return i;
        if (r.encodingId == encoding) {
            if (platform == kAnyPlatformOrEncoding) return i;
            return -1;
        }
    }
    return -1;
}

// Takes two formats so that one pass can accept either in record order; callers wanting a single
// format pass it twice.
int32_t ChooseByFormat(const CharMap* map, uint16_t format, uint16_t alsoFormat) {
    for (int32_t i = 0; i < map->subtableCount; ++i) {
        const uint16_t f = SubtableFormat(map, i);
        if (f == format || f == alsoFormat) return i;
    }
    return -1;
}

// The wanted platform and encoding come first, then formats 0, 2 and 4 in that order, then 6 or
// the empty map. When nothing fits, record 0 is returned even though its format is unusable, so
// the caller has to check the format afterwards.
int32_t ChooseSubtable(const CharMap* map, uint16_t platform, uint16_t encoding) {
    int32_t chosen = ChooseByPlatform(map, platform, encoding);
    if (chosen < 0) chosen = ChooseByFormat(map, kFormatByte, kFormatByte);
    if (chosen < 0) chosen = ChooseByFormat(map, kFormatHighByte, kFormatHighByte);
    if (chosen < 0) chosen = ChooseByFormat(map, kFormatSegments, kFormatSegments);
    if (chosen < 0) chosen = ChooseByFormat(map, kFormatTrimmed, kFormatNone);
    return chosen < 0 ? 0 : chosen;
}

// The glyph bytes follow three header words, so code 65 is read at s + 71. An array cut short by
// the table's end yields 0 through U8.
uint32_t LookupByte(const TableBytes& t, uint32_t s, uint32_t code) {
    return code <= 255 ? t.U8(uint64_t(s) + 6 + code) : 0;
}

// The high byte selects a subheader through its key, and the low byte indexes that subheader's
// range. Keys are used directly as byte offsets from the first subheader.
uint32_t LookupHighByte(const TableBytes& t, uint32_t s, uint32_t code) {
    if (code > 0xFFFF) return 0;
    const uint32_t high = code >> 8, low = code & 0xFF;
    uint32_t key;
    if (high == 0) {
        // A code below 256 is valid only if its byte has key 0. A nonzero key marks the first byte
        // of a two-byte code, which maps to nothing alone; in the other branch a zero key means
        // the high byte cannot start a pair.
        key = t.U16(uint64_t(s) + 6 + 2 * low);
        if (key != 0) return 0;
    } else {
        key = t.U16(uint64_t(s) + 6 + 2 * high);
        if (key == 0) return 0;
    }
    const uint64_t sub = uint64_t(s) + kHighByteSubheaders + key;
    if (!t.Has(sub, 8)) return 0;
    const uint16_t firstCode = t.U16(sub);
    const uint16_t entryCount = t.U16(sub + 2);
    const int16_t idDelta = int16_t(t.U16(sub + 4));
    const uint16_t idRangeOffset = t.U16(sub + 6);
    if (low < firstCode || low - firstCode >= entryCount) return 0;
    // idRangeOffset counts from its own position, 6 bytes into the subheader, not from the start
    // of the subtable.
    const uint64_t entryAt = sub + 6 + idRangeOffset + 2 * uint64_t(low - firstCode);
    if (!t.Has(entryAt, 2)) return 0;
    const uint16_t entry = t.U16(entryAt);
    // A zero entry stays the missing glyph and gets no delta. Other sums wrap at 16 bits, so entry
    // 5 with delta -3 gives glyph 2.
    return entry ? uint16_t(entry + idDelta) : 0;
}

uint16_t Word(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// Finds the first segment whose end code is not below the code, then maps through that segment's
// delta or its glyph array. lastSegment is both a hint and an output: a stale value costs a search
// but cannot change the result, since it is tested against the end codes first.
uint32_t LookupSegments(const TableBytes& t, uint32_t s, uint32_t code, uint32_t* lastSegment) {
    if (code > 0xFFFF) return 0;
    // Clearing the low bit keeps an odd count from shifting the later arrays off their two-byte
    // entries. The size test then covers four arrays of segCountX2 bytes and the padding word
    // between the ends and the starts.
    const uint32_t segCountX2 = t.U16(uint64_t(s) + 6) & ~1u;
    const uint32_t segments = segCountX2 / 2;
    // The four segment arrays must lie inside the table; reads within them need no checks.
    if (segments == 0 || !t.Has(uint64_t(s) + 14, 4ull * segCountX2 + 2)) return 0;
    const uint8_t* ends = t.bytes + s + 14;
    uint32_t lo = 0, hi = segments;
    // Text mostly stays within one segment: when the code lies at or below the last
    // segment's end and above the end before it, that segment is the one a search finds.
    const uint32_t last = *lastSegment;
    if (last < segments && Word(ends + 2 * last) >= code && (last == 0 || Word(ends + 2 * (last - 1)) < code))
        lo = hi = last;
    // Narrows the end codes by halves, then scans for the first end not below the code.
    if (segCountX2 > kSegmentBinarySearchAbove && lo != hi) {
        // The answer stays at or above lo and, if it exists, below hi. With hi = mid + 1 a window
        // of one or two entries may stop shrinking, so the loop must end early and leave the rest
        // to the scan. For 20 segments mid is 10, and the window becomes 11 to 20 or 0 to 11.
        while (hi - lo > kSegmentLinearScanAt) {
            const uint32_t mid = (lo + hi) / 2;
            if (Word(ends + 2 * mid) < code)
                lo = mid + 1;
            else
                hi = mid + 1;
        }
    }
    uint32_t seg = lo;
    while (seg < segments && Word(ends + 2 * seg) < code) ++seg;
    if (seg == segments) return 0;
    *lastSegment = seg;
    // The extra 2 steps over the padding word after the end codes.
    const uint8_t* starts = ends + segCountX2 + 2;
    const uint8_t* deltas = starts + segCountX2;
    const uint8_t* rangeOffsets = deltas + segCountX2;
    const uint16_t start = Word(starts + 2 * seg);
    // The code falls in the gap before this segment, so no segment covers it.
    if (code < start) return 0;
    const uint16_t delta = Word(deltas + 2 * seg);
    const uint16_t rangeOffset = Word(rangeOffsets + 2 * seg);
    // The sum wraps at 16 bits, which lets a delta act as a negative number: code 0x41 with delta
    // 0xFFC3 gives glyph 4.
    if (rangeOffset == 0) return uint16_t(code + delta);
    // A nonzero range offset counts from the position of its own word in the array, so that
    // position is first turned back into a table offset.
    const uint64_t entryAt = uint64_t(rangeOffsets + 2 * seg - t.bytes) + rangeOffset + 2 * uint64_t(code - start);
    if (!t.Has(entryAt, 2)) return 0;
    return uint16_t(t.U16(entryAt) + delta);
}

uint32_t LookupTrimmed(const TableBytes& t, uint32_t s, uint32_t code) {
    const uint16_t firstCode = t.U16(uint64_t(s) + 6);
    const uint16_t entryCount = t.U16(uint64_t(s) + 8);
    // The first test must precede the subtraction, which is unsigned and would wrap for codes
    // below firstCode.
    if (code < firstCode || code - firstCode >= entryCount) return 0;
    return t.U16(uint64_t(s) + 10 + 2 * uint64_t(code - firstCode));
}

// Dispatches on the format stored by LoadCharMap; format 9999 falls to the default and maps
// everything to 0.
uint32_t Lookup(CharMap* map, uint32_t code) {
    const TableBytes t{map->bytes, map->length};
    const uint32_t s = map->records[map->chosen].offset;
    uint32_t glyph = 0;
    switch (map->format) {
    case kFormatByte: glyph = LookupByte(t, s, code); break;
    case kFormatHighByte: glyph = LookupHighByte(t, s, code); break;
    case kFormatSegments: glyph = LookupSegments(t, s, code, &map->lastSegment); break;
    case kFormatTrimmed: glyph = LookupTrimmed(t, s, code); break;
    default: break;
    }
    // Glyph numbers at or past the font's glyph count become glyph 0, so callers do not receive an
    // index beyond it.
    return int32_t(glyph) < map->glyphCount ? glyph : 0;
}

}  // namespace

void LoadCharMap(ScalerFontRecord* font) {
    if (font->cmap) return;
    MemoryHandler* handler = font->handler;
    const TableRecord* table = FindTable(font, MakeTag('c', 'm', 'a', 'p'));
    if (!table) RaiseScalerError(handler, kErrNoCharMap, "the font has no character map");
    InputStream* s = OpenSubStream(handler, font->stream, table->offset, table->length, false);
    auto* map = static_cast<CharMap*>(ScalerAlloc(handler, sizeof(CharMap)));
    *map = {};
    font->cmap = map;
    map->version = ReadU16(s);
    map->subtableCount = ReadU16(s);
    if (map->subtableCount == 0) RaiseScalerError(handler, kErrNoCharMap, "the character map has no subtables");
    map->records = static_cast<CharMapRecord*>(ScalerAlloc(handler, int64_t(map->subtableCount) * sizeof(CharMapRecord)));
    for (uint16_t i = 0; i < map->subtableCount; ++i) {
        map->records[i].platformId = ReadU16(s);
        map->records[i].encodingId = ReadU16(s);
        map->records[i].offset = ReadU32(s);
    }
    map->length = table->length;
    // The whole table is kept, since record offsets count from its start and lookups read from
    // memory. The stream is rewound because the records have already been consumed, and the bytes
    // must be in place before a subtable is chosen, as choosing reads the formats from them.
    map->bytes = static_cast<uint8_t*>(ScalerAlloc(handler, map->length));
    RewindStream(s);
    ReadBytes(s, map->bytes, map->length);
    CloseStream(s);

    map->chosen = ChooseSubtable(map, font->wantedPlatform, font->wantedEncoding);
    map->format = SubtableFormat(map, map->chosen);
    if (!IsUsableFormat(map->format))
        RaiseScalerError(handler, kErrNoCharMap, "character map subtable format %u is not 0, 2, 4, 6 or 9999",
                         map->format);
    map->platformId = map->records[map->chosen].platformId;
    map->encodingId = map->records[map->chosen].encodingId;
    // Must be set before the digit lookups below, because Lookup drops glyphs that are not under
    // this count.
    map->glyphCount = font->glyphCount;
    for (int digit = 0; digit < 10; ++digit) {
        const uint32_t glyph = Lookup(map, '0' + digit);
        // An unmapped digit stores the marker instead of glyph 0.
        map->digitGlyphs[digit] = glyph ? uint16_t(glyph) : kNoDigitGlyph;
    }
}

// Fonts with their own encoding bypass the character map. The found flag is discarded, so an
// unmapped character shows only in the returned glyph.
uint16_t CharToGlyph(ScalerFontRecord* font, uint32_t character) {
    bool found = false;
    if (HasOwnEncoding(font)) return PostScriptCharToGlyph(font, character, &found);
    if (!font->cmap) LoadCharMap(font);
    return uint16_t(Lookup(font->cmap, character));
}

bool IsDigitGlyph(ScalerFontRecord* font, uint16_t glyph) {
    if (font->type1) return PostScriptIsDigitGlyph(font, glyph);
    // Needs no test of its own, as a map already loaded makes this return at once.
    LoadCharMap(font);
    for (uint16_t digit : font->cmap->digitGlyphs)
        if (digit == glyph) return true;
    return false;
}

}  // namespace nKRScaler

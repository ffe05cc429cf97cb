// TrueType glyph outlines ('glyf' with 'loca') and font-wide metrics.
#include "fonts/scaler/TrueTypeReader.h"
#include "fonts/scaler/PostScriptFonts.h"

#include <algorithm>

namespace nKRScaler {

namespace {

enum : uint8_t {
    kFlagOnCurve = 0x01,
    kFlagXShort = 0x02,
    kFlagYShort = 0x04,
    kFlagRepeat = 0x08,
    // Without the matching short bit, a same bit means that the coordinate equals the previous one
    // and takes no bytes.
    kFlagXSame = 0x10,  // with kFlagXShort: positive
    kFlagYSame = 0x20,
};

constexpr int32_t kDefaultAdvance = 2048;
constexpr int kCaretDoublings = 16;
constexpr int32_t kCaretLimit = 0xFFFF;
constexpr int16_t kGlyphDataTrueType = 0;

// The length word is always consumed, and unwanted instructions are skipped, because in a simple
// glyph the point flags follow directly behind them.
void ReadInstructions(GlyphOutline* outline, InputStream* stream, bool keep) {
    const uint16_t length = ReadU16(stream);
    if (keep && length > 0) {
        outline->instructions = static_cast<uint8_t*>(TakeCachedBuffer(outline->handler, length, kCachedInstructions));
        outline->instructionLength = length;
        ReadBytes(stream, outline->instructions, length);
    } else {
        SkipStream(stream, length);
    }
}

// Stores the component list as raw words without loading the components. A component takes a flags
// word, a glyph index, one or two argument words and up to four transform words: word arguments
// with separate x and y scales make 1 + 1 + 2 + 2 = 6.
void ReadCompositeWords(GlyphOutline* outline, InputStream* stream, bool keepInstructions) {
    // Declared outside the loop because the last component's flags decide afterwards whether
    // instructions follow.
    uint16_t flags;
    do {
        flags = ReadU16(stream);
        AddComponentWord(outline, flags);
        AddComponentWord(outline, ReadU16(stream));
        // Two byte-sized arguments are packed into this one word, so a second is read only when
        // the arguments are words.
        AddComponentWord(outline, ReadU16(stream));  // both arguments, or the first
        if (flags & kComponentArgsAreWords) AddComponentWord(outline, ReadU16(stream));
        int transform = 0;
        if (flags & kComponentHasScale)
            transform = 1;
        else if (flags & kComponentHasXYScale)
            transform = 2;
        else if (flags & kComponentHasMatrix)
            transform = 4;
        for (int i = 0; i < transform; ++i) AddComponentWord(outline, ReadU16(stream));
    } while (flags & kComponentMoreComponents);
    if (flags & kComponentHasInstructions) ReadInstructions(outline, stream, keepInstructions);
}

// Reads one axis of coordinates as deltas summed in 16 bits.
void ReadCoordinates(InputStream* stream, const uint8_t* flags, int16_t* values, int32_t count, uint8_t shortBit,
                     uint8_t sameBit) {
    int16_t value = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t f = flags[i];
        // A short delta is an unsigned byte whose sign comes from the same bit: from 100, a byte
        // of 30 leads to 130 with the bit set and to 70 without it.
        if (f & shortBit) {
            const int32_t d = ReadU8(stream);
            value = int16_t(value + ((f & sameBit) ? d : -d));
        } else if (!(f & sameBit)) {
            value = int16_t(value + ReadS16(stream));
        }
        values[i] = value;
    }
}

void ReadSimpleGlyph(GlyphOutline* outline, InputStream* stream, int16_t contours, bool keepInstructions) {
    MemoryHandler* handler = outline->handler;
    GrowContourArrays(outline, contours);
    // Starting at -1 lets the first contour end at point 0 and makes its start 0. Ends of 3 and 7
    // give the contours 0..3 and 4..7, and 8 points in all.
    int32_t previousEnd = -1;
    for (int16_t c = 0; c < contours; ++c) {
        const int32_t end = ReadU16(stream);
        // Ends must rise strictly, so each contour has at least one point, and the point count
        // follows from the last end.
        if (end <= previousEnd || end >= kMaxOutlinePoints)
            RaiseScalerError(handler, kErrBadFontData, "contour %d ends at point %d after %d (limit %d)", c, end,
                             previousEnd, kMaxOutlinePoints - 1);
        outline->contourStarts[c] = int16_t(previousEnd + 1);
        outline->contourEnds[c] = int16_t(end);
        previousEnd = end;
    }
    outline->contourCount = contours;
    const int32_t points = previousEnd + 1;
    ReadInstructions(outline, stream, keepInstructions);
    ReservePoints(outline, points);
    // The flags go into the on-curve array first; only bit 0 is kept at the end.
    uint8_t* flags = outline->onCurve;
    for (int32_t i = 0; i < points;) {
        const uint8_t f = ReadU8(stream);
        flags[i++] = f;
        if (f & kFlagRepeat) {
            // The byte counts extra copies, so a repeat of 3 yields four equal flags. The test
            // against points stops a run that is too long from writing past the array.
            for (int32_t r = ReadU8(stream); r > 0 && i < points; --r) flags[i++] = f;
        }
    }
    // All x deltas come before the y deltas in the data. Both passes need the full flags, so the
    // masking must wait until after the second.
    ReadCoordinates(stream, flags, outline->x, points, kFlagXShort, kFlagXSame);
    ReadCoordinates(stream, flags, outline->y, points, kFlagYShort, kFlagYSame);
    for (int32_t i = 0; i < points; ++i) flags[i] &= kFlagOnCurve;
    outline->pointCount = int16_t(points);
}

// Advance and side bearing of the glyph, or the defaults without the table.
void GlyphMetrics(const MetricsTable* table, int32_t glyph, int32_t* bearing, int32_t* advance) {
    // Outside the table both outputs stay as the caller set them, which is how GetGlyphOutline's
    // preset bearing of 0 and advance of 2048 survive.
    if (table && glyph < table->count) {
        *bearing = table->sideBearings[glyph];
        *advance = table->advances[glyph];
    }
}

}  // namespace

GlyphOutline* ReadTrueTypeGlyph(InputStream* glyph, MemoryHandler* handler, bool keepInstructions,
                                int32_t leftSideBearing, int32_t advance, int32_t topSideBearing,
                                int32_t advanceHeight) {
    GlyphOutline* outline = CreateEmptyOutline(handler, advance, topSideBearing, advanceHeight);
    const int16_t contours = ReadS16(glyph);
    outline->xMin = ReadS16(glyph);
    outline->yMin = ReadS16(glyph);
    outline->xMax = ReadS16(glyph);
    outline->yMax = ReadS16(glyph);
    outline->curveOrder = kCurveQuadratic;
    if (contours < 0) {
        // The negative count is kept as the mark of a composite glyph.
        outline->contourCount = contours;
        ReadCompositeWords(outline, glyph, keepInstructions);
    } else if (contours > 0) {
        ReadSimpleGlyph(outline, glyph, contours, keepInstructions);
    } else {
        // With zero contours the outline returns as CreateEmptyOutline made it, apart from the
        // bounds and curve order, and the phantom points are not placed from the bounds.
        return outline;
    }
    SetPhantomPoints(outline, outline->xMin, outline->yMax, leftSideBearing, advance, topSideBearing, advanceHeight);
    return outline;
}

GlyphOutline* GetGlyphOutline(ScalerFontRecord* font, int32_t glyphIndex, bool keepInstructions, int32_t* advance,
                              int32_t* advanceHeight) {
    // PostScript outlines take precedence; only when there is none for this glyph does the glyf
    // path run.
    if (GlyphOutline* own = GetPostScriptGlyph(font, glyphIndex, keepInstructions, advance, advanceHeight)) return own;
    MemoryHandler* handler = font->handler;
    const TableRecord* glyf = FindTable(font, MakeTag('g', 'l', 'y', 'f'));
    GlyphOutline* outline = nullptr;
    int32_t aw = 0, ah = 0;
    // If any of these conditions fails, the caller gets an empty outline with both advances 0, not
    // an error. The test against glyphCount also keeps offsets[glyphIndex + 1] in range.
    if (glyf && font->loca && (font->hmtx || font->vmtx) && glyphIndex >= 0 && glyphIndex < font->glyphCount) {
        int32_t lsb = 0, tsb = 0;
        aw = kDefaultAdvance;
        GlyphMetrics(font->hmtx, glyphIndex, &lsb, &aw);
        if (font->vmtx) {
            GlyphMetrics(font->vmtx, glyphIndex, &tsb, &ah);
        } else if (font->hhea) {
            // Without vmtx the height is built from the horizontal line metrics. A descender below
            // the baseline is negative, so subtracting it adds: 1900 + 500 with no gap gives 2400,
            // and a top bearing of 240.
            ah = font->hhea->lineGap + font->hhea->ascender - font->hhea->descender;
            tsb = ah / 10;
        }
        const uint32_t start = font->loca->offsets[glyphIndex];
        const uint32_t end = font->loca->offsets[glyphIndex + 1];
        // Equal offsets mean a glyph without an outline, such as a space. It still gets its
        // advances; offsets in falling order end up here too.
        if (end > start) {
            if (end > glyf->length)
                RaiseScalerError(handler, kErrBadFontData, "glyph %d data %u..%u passes the glyf table's %u bytes",
                                 glyphIndex, start, end, glyf->length);
            // The loca offsets count from the start of glyf, so the table's own offset is added,
            // in 64 bits to avoid wrapping.
            InputStream* s = OpenSubStream(handler, font->stream, int64_t(glyf->offset) + start, end - start, true);
            const int16_t format = font->head->glyphDataFormat;
            if (format == kGlyphDataCompressed)
                outline = ReadCompressedGlyph(handler, s, lsb, aw, tsb, ah);
            else if (format == kGlyphDataTrueType)
                outline = ReadTrueTypeGlyph(s, handler, keepInstructions, lsb, aw, tsb, ah);
            else
                RaiseScalerError(handler, kErrBadFontData, "glyph data format %d is neither 0 nor 2000", format);
            CloseStream(s);
        } else {
            outline = CreateEmptyOutline(handler, aw, tsb, ah);
        }
    } else {
        outline = CreateEmptyOutline(handler, 0, 0, 0);
    }
    *advance = aw;
    *advanceHeight = ah;
    outline->glyphIndex = int16_t(glyphIndex);
    return outline;
}

void GetFontMetrics(ScalerFontRecord* font, FontMetrics* horizontal, FontMetrics* vertical) {
    *horizontal = {};
    *vertical = {};
    // PostScript fonts fill only the horizontal metrics, so the vertical ones stay cleared.
    if (GetPostScriptMetrics(font, horizontal)) return;
    horizontal->underlinePosition = vertical->underlinePosition = font->underlinePosition;
    horizontal->underlineThickness = vertical->underlineThickness = font->underlineThickness;
    auto fill = [](const MetricsHeader* h, FontMetrics* m) {
        // Without the header, present stays unset and only the underline values are filled.
        if (!h) return;
        m->present = true;
        m->ascender = h->ascender;
        m->descender = h->descender;
        m->lineGap = h->lineGap;
        m->maxAdvance = h->advanceMax;
        int32_t x = h->caretSlopeRun, y = h->caretSlopeRise;
        // Doubling both parts keeps the slope while enlarging the numbers, and stops before either
        // would pass 0xFFFF. An upright caret of run 0 and rise 1 ends as 0 and 32768. The fixed
        // number of rounds also ends the loop for a slope of 0 and 0, which would never reach the
        // limit.
        for (int i = 0; i < kCaretDoublings; ++i) {
            if (std::abs(2 * x) > kCaretLimit || std::abs(2 * y) > kCaretLimit) break;
            x *= 2;
            y *= 2;
        }
        m->caretSlopeX = x;
        m->caretSlopeY = y;
    };
    fill(font->hhea, horizontal);
    fill(font->vhea, vertical);
}

}  // namespace nKRScaler

/*
 * Reads glyph bitmaps that a font stores at fixed pixel sizes and turns them into grey or one-bit
 * images at the requested size. The location and scaling tables are loaded into memory first. A
 * request then picks a strike, finds the glyph's byte range through that strike's index subtables,
 * decodes the pixels, and scales the result if the strike's size differs. BitmapGlyphImage carries
 * the state between these steps, so a glyph must be located before it is loaded. Composite glyphs
 * locate and decode their parts through the same functions, to a limited depth.
 */
#include "fonts/scaler/EmbeddedBitmaps.h"

#include <algorithm>
#include <cstring>

namespace nKRScaler {

namespace {

constexpr uint32_t kIndexSubtableEntrySize = 8;
constexpr size_t kBigMetricsSize = 8;
// Also ends the doubling for a 0/0 slope, which would never reach the 16-bit limit.
constexpr int kCaretDoublings = 16;

bool IsVersion2(uint32_t version) { return version >= 0x00020000 && version < 0x00030000; }

// Converts a position counted like stream->base into one relative to the stream, so that offsets
// taken from the location table can be used on a different stream of the same font.
void SeekAbsolute(InputStream* stream, int64_t position) { SeekStream(stream, position - stream->base); }

void ReadStrike(InputStream* s, BitmapStrike* strike) {
    strike->indexSubTableArrayOffset = ReadU32(s);
    strike->indexTablesSize = ReadU32(s);
    strike->numberOfIndexSubTables = ReadU32(s);
    strike->colorRef = ReadU32(s);
    ReadBytes(s, strike->horizontal, kLineMetricsSize);
    ReadBytes(s, strike->vertical, kLineMetricsSize);
    strike->startGlyphIndex = ReadU16(s);
    strike->endGlyphIndex = ReadU16(s);
    strike->ppemX = ReadU8(s);
    strike->ppemY = ReadU8(s);
    strike->bitDepth = ReadU8(s);
    strike->flags = ReadU8(s);
}

// Offsets here count from the start of the location table. The extent is computed in 64 bits and
// checked before allocating, so a huge count is refused instead of reserving memory for it.
void ReadSubtableArray(MemoryHandler* handler, InputStream* s, BitmapStrike* strike) {
    const int64_t needed = int64_t(strike->numberOfIndexSubTables) * kIndexSubtableEntrySize;
    if (int64_t(strike->indexSubTableArrayOffset) + needed > StreamLength(s))
        RaiseScalerError(handler, kErrBadFontData,
                         "bitmap strike's %u index subtables at offset %u pass the table's %d bytes",
                         strike->numberOfIndexSubTables, strike->indexSubTableArrayOffset, StreamLength(s));
    strike->subtables = static_cast<IndexSubtableEntry*>(ScalerAlloc(handler, needed));
    SeekStream(s, strike->indexSubTableArrayOffset);
    for (uint32_t i = 0; i < strike->numberOfIndexSubTables; ++i) {
        strike->subtables[i].firstGlyphIndex = ReadU16(s);
        strike->subtables[i].lastGlyphIndex = ReadU16(s);
        strike->subtables[i].additionalOffset = ReadU32(s);
    }
}

// (value * requested + used / 2) / used, or the value when the sizes agree.
int32_t ScaleToRequest(int32_t value, int32_t requested, int32_t used) {
    // A zero used size would divide by zero, so the value passes through unscaled.
    if (requested == used || used == 0) return value;
    // Adding half the divisor rounds positive values to the nearest: 10 at size 12 requested at 15
    // gives (150 + 6) / 12 = 13.
    return (value * requested + used / 2) / used;
}

// Works on the raw bytes of a line metrics record. Ascender, descender and caret slope are signed
// bytes, the maximum width an unsigned one.
BitmapLineMetrics ScaleLineMetrics(const uint8_t* m, int32_t requested, int32_t used) {
    BitmapLineMetrics out{};
    out.ascender = ScaleToRequest(int8_t(m[0]), requested, used);
    out.descender = ScaleToRequest(int8_t(m[1]), requested, used);
    out.widthMax = ScaleToRequest(m[2], requested, used);
    int32_t numerator = int8_t(m[3]), denominator = int8_t(m[4]);
    // Doubling both parts leaves the slope unchanged and uses more of the 16-bit range. A slope of
    // 1/0 grows to 16384/0, since the next doubling would pass 32767.
    for (int i = 0; i < kCaretDoublings; ++i) {
        if (std::abs(2 * numerator) > INT16_MAX || std::abs(2 * denominator) > INT16_MAX) break;
        numerator *= 2;
        denominator *= 2;
    }
    out.caretSlopeNumerator = numerator;
    out.caretSlopeDenominator = denominator;
    return out;
}

void SetBigMetrics(BitmapGlyphImage* image, const uint8_t* m) {
    image->height = m[0];
    image->width = m[1];
    image->horiBearingX = int8_t(m[2]);
    image->horiBearingY = int8_t(m[3]);
    image->horiAdvance = m[4];
    image->vertBearingX = int8_t(m[5]);
    image->vertBearingY = int8_t(m[6]);
    image->vertAdvance = m[7];
    image->smallMetrics = false;
}

// Small metrics hold one set of bearings and one advance, which is copied to both directions. The
// smallMetrics flag lets a user of the image tell that the two sets are not independent.
void SetSmallMetrics(BitmapGlyphImage* image, const uint8_t* m) {
    image->height = m[0];
    image->width = m[1];
    image->horiBearingX = image->vertBearingX = int8_t(m[2]);
    image->horiBearingY = image->vertBearingY = int8_t(m[3]);
    image->horiAdvance = image->vertAdvance = m[4];
    image->smallMetrics = true;
}

// Finds the image range of glyph g in the index subtable at the stream's position.
bool ReadIndexSubtable(InputStream* s, uint16_t g, uint16_t first, BitmapGlyphImage* image) {
    const uint16_t indexFormat = ReadU16(s);
    image->imageFormat = ReadU16(s);
    const uint32_t dataOffset = ReadU32(s);
    // The caller has checked that g is not below first, so this does not wrap.
    const uint32_t i = uint32_t(g - first);
    uint64_t start = 0, end = 0;
    image->hasIndexMetrics = false;
    switch (indexFormat) {
    case 1:
    // Offsets are 4 bytes in format 1 and 2 bytes in format 3. A glyph's image ends where the next
    // one begins, so the entry after it is read as well; two equal offsets mean no image and fail
    // the test at the end.
    case 3: {
        const int size = indexFormat == 1 ? 4 : 2;
        SkipStream(s, int64_t(i) * size);
        const uint32_t a = size == 4 ? ReadU32(s) : ReadU16(s);
        const uint32_t b = size == 4 ? ReadU32(s) : ReadU16(s);
        start = uint64_t(dataOffset) + a;
        end = uint64_t(dataOffset) + b;
        break;
    }
    case 2: {
        const uint32_t imageSize = ReadU32(s);
        ReadBytes(s, image->indexMetrics, kBigMetricsSize);
        image->hasIndexMetrics = true;
        // Images all have one size, so no offset list is needed: the glyph at i = 3 with size 20
        // and data offset 100 spans 160 to 180.
        start = uint64_t(dataOffset) + uint64_t(i) * imageSize;
        end = start + imageSize;
        break;
    }
    case 4: {
        const uint32_t count = ReadU32(s);
        // The list cannot be longer than the stream, which bounds the loop for a corrupt count.
        if (int64_t(count) * 4 > StreamLength(s)) return false;
        for (uint32_t j = 0; j < count; ++j) {
            const uint16_t code = ReadU16(s);
            const uint16_t offset = ReadU16(s);
            if (code == g) {
                // The end is the offset in the following pair, so that pair's glyph code is
                // skipped first.
                ReadU16(s);
                start = uint64_t(dataOffset) + offset;
                end = uint64_t(dataOffset) + ReadU16(s);
                break;
            }
        }
        break;
    }
    case 5: {
        const uint32_t imageSize = ReadU32(s);
        ReadBytes(s, image->indexMetrics, kBigMetricsSize);
        image->hasIndexMetrics = true;
        const uint32_t count = ReadU32(s);
        if (int64_t(count) * 2 > StreamLength(s)) return false;
        for (uint32_t j = 0; j < count; ++j) {
            if (ReadU16(s) == g) {
                // The position j in the glyph list counts here, not i, because the list may leave
                // out glyphs of the range.
                start = uint64_t(dataOffset) + uint64_t(j) * imageSize;
                end = start + imageSize;
                break;
            }
        }
        break;
    }
    default:
        return false;
    }
    // Both values stay 0 when a sparse list lacks the glyph, so a zero start serves as not found.
    // The upper limit is needed because the range is stored in 32 bits.
    if (start == 0 || end <= start || end > UINT32_MAX) return false;
    image->imageStart = uint32_t(start);
    image->imageEnd = uint32_t(end);
    return true;
}

// Reads pixel values of depth bits, most significant first.
struct BitReader {
    const uint8_t* bytes;
    uint64_t bit;
    uint32_t Read(int depth) {
        uint32_t v = 0;
        for (int k = 0; k < depth; ++k, ++bit) v = (v << 1) | ((bytes[bit >> 3] >> (7 - (bit & 7))) & 1);
        return v;
    }
};

void AllocateImage(MemoryHandler* handler, BitmapGlyphImage* image, bool grey) {
    // Grey images use one byte per pixel and others one bit, with rows rounded up to whole bytes:
    // width 10 takes 2 bytes.
    image->bytesPerRow = grey ? image->width : (image->width + 7) / 8;
    image->imageSize = image->bytesPerRow * image->height;
    image->image = static_cast<uint8_t*>(ScalerAlloc(handler, std::max(image->imageSize, 1)));
    // SetPixel only adds to what is there, so the image must start out blank. An empty image still
    // gets one byte.
    std::memset(image->image, 0, size_t(std::max(image->imageSize, 1)));
}

// Merges instead of overwriting: grey keeps the larger value and one-bit images only set bits.
// Overlapping parts of a composite therefore do not erase each other.
void SetPixel(BitmapGlyphImage* image, int32_t x, int32_t y, bool grey, uint8_t value) {
    uint8_t* row = image->image + int64_t(y) * image->bytesPerRow;
    if (grey)
        row[x] = std::max(row[x], value);
    else if (value)
        row[x >> 3] |= uint8_t(0x80 >> (x & 7));
}

// Returns 0 or 1 for one-bit images and the stored level for grey ones. The coordinates must lie
// inside the image.
uint8_t GetPixel(const BitmapGlyphImage* image, int32_t x, int32_t y, bool grey) {
    const uint8_t* row = image->image + int64_t(y) * image->bytesPerRow;
    return grey ? row[x] : ((row[x >> 3] >> (7 - (x & 7))) & 1);
}

bool DecodePixels(MemoryHandler* handler, BitmapGlyphImage* image, const uint8_t* data, uint64_t available,
                  bool byteAlignedRows, bool grey, int32_t greyMaximum) {
    const int depth = image->bitDepth;
    const uint64_t rowBits = uint64_t(image->width) * depth;
    // For a one-bit image 10 wide and 3 high, aligned rows need 3 * 16 bits, or 6 bytes, while
    // packed rows need 30 bits, or 4 bytes.
    const uint64_t neededBits = byteAlignedRows ? ((rowBits + 7) / 8) * 8 * image->height : rowBits * image->height;
    // Fails before anything is allocated, so the caller has no buffer to free.
    if ((neededBits + 7) / 8 > available) return false;
    AllocateImage(handler, image, grey);
    const uint32_t top = (1u << depth) - 1;
    BitReader bits{data, 0};
    for (int32_t y = 0; y < image->height; ++y) {
        // Moves to the row's first whole byte, skipping padding bits left by the previous row.
        // Packed rows simply read on.
        if (byteAlignedRows) bits.bit = uint64_t(y) * ((rowBits + 7) / 8) * 8;
        for (int32_t x = 0; x < image->width; ++x) {
            // Grey output maps 0 to top onto 0 to greyMaximum with rounding: at depth 2 and
            // maximum 255, value 1 gives (1 + 255) / 3 = 85. One-bit output uses a threshold of
            // top / 2, which is 1 at depth 2 and 7 at depth 4. Depth 1 is handled apart because
            // its threshold would be 0 and would set every pixel.
            const uint32_t v = bits.Read(depth);
            const uint8_t out = grey ? uint8_t((top / 2 + uint32_t(greyMaximum) * v) / top)
                                     : uint8_t(depth == 1 ? v : (v >= top / 2 ? 1 : 0));
            SetPixel(image, x, y, grey, out);
        }
    }
    return true;
}

// Declared ahead because LoadComposite and LoadImage call each other.
bool LoadImage(const BitmapLocationTable* location, const BitmapScalingTable* scaling, BitmapGlyphImage* image,
               InputStream* stream, uint32_t dataOffset, bool grey, int32_t depth, int32_t greyMaximum);

// Components are read from the composite's own image stream and located in the font's.
bool LoadComposite(const BitmapLocationTable* location, const BitmapScalingTable* scaling, BitmapGlyphImage* image,
                   InputStream* fontStream, InputStream* stream, uint32_t dataOffset, bool grey, int32_t depth,
                   int32_t greyMaximum) {
    MemoryHandler* handler = location->handler;
    const uint16_t count = ReadU16(stream);
    struct Component {
        uint16_t glyph;
        int8_t x, y;
    };
    // A component record takes 4 bytes: a glyph number and two signed offsets.
    if (int64_t(count) * 4 > StreamLength(stream) - TellStream(stream)) return false;
    auto* components = static_cast<Component*>(ScalerAlloc(handler, int64_t(count) * sizeof(Component) + 1));
    for (uint16_t i = 0; i < count; ++i) {
        components[i].glyph = ReadU16(stream);
        components[i].x = int8_t(ReadU8(stream));
        components[i].y = int8_t(ReadU8(stream));
    }
    // The size comes from the composite's own metrics, which LoadImage has already read; the parts
    // do not enlarge it.
    AllocateImage(handler, image, grey);
    for (uint16_t i = 0; i < count; ++i) {
        BitmapGlyphImage part{};
        // Looks for the part at the size of the strike in use, not at the requested size, so that
        // it comes from a strike of the same ppem as the composite. A part that cannot be located
        // is left out and the rest are still drawn.
        if (!LocateBitmapGlyph(location, scaling, fontStream, components[i].glyph, image->usedPpemX, image->usedPpemY,
                               &part))
            continue;
        part.requestedPpemX = part.usedPpemX;
        part.requestedPpemY = part.usedPpemY;
        // Calls LoadImage instead of LoadBitmapGlyphImage, so parts stay unscaled and scaling
        // happens once, on the finished composite. The raised depth stops a glyph that contains
        // itself.
        if (!LoadImage(location, scaling, &part, fontStream, dataOffset, grey, depth + 1, greyMaximum)) continue;
        for (int32_t y = 0; y < part.height; ++y) {
            const int32_t ty = y + components[i].y;
            // Pixels that an offset moves outside the composite are dropped, as SetPixel does not
            // check its coordinates.
            if (ty < 0 || ty >= image->height) continue;
            for (int32_t x = 0; x < part.width; ++x) {
                const int32_t tx = x + components[i].x;
                if (tx < 0 || tx >= image->width) continue;
                SetPixel(image, tx, ty, grey, GetPixel(&part, x, y, grey));
            }
        }
        ReleaseBitmapGlyphImage(handler, &part);
    }
    ScalerFree(handler, components);
    return true;
}

bool LoadImage(const BitmapLocationTable* location, const BitmapScalingTable* scaling, BitmapGlyphImage* image,
               InputStream* stream, uint32_t dataOffset, bool grey, int32_t depth, int32_t greyMaximum) {
    // Ends the recursion through composites; a part refused here is skipped by LoadComposite.
    if (depth > kMaxBitmapComponentDepth) return false;
    const int bitDepth = image->bitDepth;
    if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8) return false;
    MemoryHandler* handler = location->handler;
    // ReadIndexSubtable accepts only ranges whose end lies after their start, so this is at least
    // 1 for a located glyph.
    const uint32_t length = image->imageEnd - image->imageStart;
    InputStream* s = OpenSubStream(handler, stream, int64_t(dataOffset) + image->imageStart, length, false);
    uint8_t metrics[kBigMetricsSize];
    bool loaded = false;
    const uint16_t format = image->imageFormat;
    switch (format) {
    // These formats begin with 5 bytes of small metrics. Format 8 has a padding byte after them,
    // which must be consumed before the component count.
    case 1:
    case 2:
    case 8:
        ReadBytes(s, metrics, 5);
        SetSmallMetrics(image, metrics);
        if (format == 8) ReadU8(s);
        break;
    case 6:
    case 7:
    case 9:
        ReadBytes(s, metrics, kBigMetricsSize);
        SetBigMetrics(image, metrics);
        break;
    // Format 5 holds pixels only, so its metrics come from the index subtable. Without them the
    // size is unknown and the glyph is not loaded.
    case 5:
        if (image->hasIndexMetrics) SetBigMetrics(image, image->indexMetrics);
        break;
    default:
        CloseStream(s);
        return false;
    }
    if (format == 8 || format == 9) {
        // Passes both streams: the component list is read from s, while the parts lie elsewhere in
        // the font's stream.
        loaded = LoadComposite(location, scaling, image, stream, s, dataOffset, grey, depth, greyMaximum);
    } else if (format != 5 || image->hasIndexMetrics) {
        // The read position after the metrics is the header's size, so pixels start there and the
        // remaining length is what DecodePixels may use.
        const int32_t header = TellStream(s);
        const uint8_t* data = StreamData(s) + header;
        // Formats 1 and 6 start each row on a byte; 2, 5 and 7 pack rows without gaps.
        const bool aligned = format == 1 || format == 6;
        loaded = DecodePixels(handler, image, data, uint64_t(length - header), aligned, grey, greyMaximum);
    }
    CloseStream(s);
    return loaded;
}

// Resamples by nearest pixel into a new buffer and scales the metrics by the same ratio. Nothing
// is done when the strike already has the requested size or its size is not positive.
void ScaleImage(MemoryHandler* handler, BitmapGlyphImage* image, bool grey) {
    const int32_t rx = image->requestedPpemX, ry = image->requestedPpemY;
    const int32_t ux = image->usedPpemX, uy = image->usedPpemY;
    if ((rx == ux && ry == uy) || ux <= 0 || uy <= 0) return;
    // The copy carries over the strike, flags and other fields, so just the size, buffer and
    // metrics need replacing.
    BitmapGlyphImage scaled = *image;
    scaled.height = ScaleToRequest(image->height, ry, uy);
    scaled.width = ScaleToRequest(image->width, rx, ux);
    AllocateImage(handler, &scaled, grey);
    for (int32_t y = 0; y < scaled.height; ++y) {
        // Going from 12 rows to 18, target row 5 takes source row 5 * 12 / 18 = 3. The minimum
        // keeps the index on the last source row.
        const int32_t sy = std::min(image->height - 1, y * image->height / std::max(scaled.height, 1));
        for (int32_t x = 0; x < scaled.width; ++x) {
            const int32_t sx = std::min(image->width - 1, x * image->width / std::max(scaled.width, 1));
            SetPixel(&scaled, x, y, grey, GetPixel(image, sx, sy, grey));
        }
    }
    // Horizontal distances follow the x ratio and vertical ones the y ratio, whichever writing
    // direction they serve.
    scaled.horiBearingX = ScaleToRequest(image->horiBearingX, rx, ux);
    scaled.horiBearingY = ScaleToRequest(image->horiBearingY, ry, uy);
    scaled.horiAdvance = ScaleToRequest(image->horiAdvance, rx, ux);
    scaled.vertBearingX = ScaleToRequest(image->vertBearingX, rx, ux);
    scaled.vertBearingY = ScaleToRequest(image->vertBearingY, ry, uy);
    scaled.vertAdvance = ScaleToRequest(image->vertAdvance, ry, uy);
    // The old pixels can be freed only now that the loops have read them; the assignment then
    // hands the new buffer to the image.
    ScalerFree(handler, image->image);
    *image = scaled;
}

}  // namespace

// Returns null for a version outside 2.x but raises an error when the strike count does not fit
// the table. The result is to be freed with ReleaseBitmapLocationTable.
BitmapLocationTable* ReadBitmapLocationTable(MemoryHandler* handler, bool nearestSize, InputStream* stream) {
    RewindStream(stream);
    const uint32_t version = ReadU32(stream);
    if (!IsVersion2(version)) return nullptr;
    const uint32_t count = ReadU32(stream);
    // The 8 bytes are the version and the count that precede the strike records.
    if (int64_t(count) * int64_t(kBitmapSizeTableSize) > int64_t(StreamLength(stream)) - 8)
        RaiseScalerError(handler, kErrBadFontData, "bitmap strike count %u does not fit the table's %d bytes", count,
                         StreamLength(stream));
    auto* table = static_cast<BitmapLocationTable*>(ScalerAlloc(handler, sizeof(BitmapLocationTable)));
    *table = {};
    table->handler = handler;
    // Kept because subtable offsets count from the start of this table, while glyphs are later
    // located through a stream passed in by the caller.
    table->position = stream->base;
    table->nearestSize = nearestSize;
    table->version = version;
    table->strikes = static_cast<BitmapStrike*>(ScalerAlloc(handler, int64_t(count) * sizeof(BitmapStrike) + 1));
    for (uint32_t i = 0; i < count; ++i) {
        BitmapStrike* strike = &table->strikes[i];
        *strike = {};
        strike->handler = handler;
        // Each record is sought anew, since reading the previous strike's subtable array moved the
        // stream away.
        SeekStream(stream, 8 + int64_t(i) * kBitmapSizeTableSize);
        ReadStrike(stream, strike);
        table->strikeCount = i + 1;  // counted before the array, so a failure frees what was read
        ReadSubtableArray(handler, stream, strike);
    }
    return table;
}

BitmapScalingTable* ReadBitmapScalingTable(MemoryHandler* handler, InputStream* stream) {
    RewindStream(stream);
    const uint32_t version = ReadU32(stream);
    if (!IsVersion2(version)) return nullptr;
    const uint32_t count = ReadU32(stream);
    if (int64_t(count) * int64_t(kScalingEntrySize) > int64_t(StreamLength(stream)) - 8)
        RaiseScalerError(handler, kErrBadFontData, "bitmap scaling count %u does not fit the table's %d bytes",
                         count, StreamLength(stream));
    auto* table = static_cast<BitmapScalingTable*>(ScalerAlloc(handler, sizeof(BitmapScalingTable)));
    table->handler = handler;
    table->version = version;
    table->count = count;
    table->entries = static_cast<BitmapScalingEntry*>(ScalerAlloc(handler, int64_t(count) * kScalingEntrySize + 1));
    // The bytes go straight into the array, so BitmapScalingEntry must match the stored record in
    // size and layout.
    ReadBytes(stream, table->entries, int64_t(count) * kScalingEntrySize);
    return table;
}

void ReleaseBitmapLocationTable(BitmapLocationTable* table) {
    if (!table) return;
    // The subtable arrays hang off the strikes, so they have to go before the strike array itself.
    for (uint32_t i = 0; i < table->strikeCount; ++i) ScalerFree(table->handler, table->strikes[i].subtables);
    ScalerFree(table->handler, table->strikes);
    ScalerFree(table->handler, table);
}

void ReleaseBitmapScalingTable(BitmapScalingTable* table) {
    if (!table) return;
    ScalerFree(table->handler, table->entries);
    ScalerFree(table->handler, table);
}

// Tries an exact size, then one substitution from the scaling table, and finally the nearest
// strike if the table allows it. The image keeps the size asked for as requested and the strike's
// size as used; ScaleImage later works from the difference.
const BitmapStrike* FindBitmapStrike(const BitmapLocationTable* location, const BitmapScalingTable* scaling,
                                     BitmapGlyphImage* image, int32_t ppemX, int32_t ppemY) {
    image->requestedPpemX = ppemX;
    image->requestedPpemY = ppemY;
    const BitmapStrike* found = nullptr;
    // The second round looks up the substituted size. It ends there, so a substitute is not itself
    // substituted.
    for (int round = 0; round < 2 && !found; ++round) {
        for (uint32_t i = 0; i < location->strikeCount && !found; ++i)
            if (location->strikes[i].ppemX == ppemX && location->strikes[i].ppemY == ppemY)
                found = &location->strikes[i];
        if (found || round == 1 || !scaling) break;
        bool substituted = false;
        for (uint32_t i = 0; i < scaling->count; ++i) {
            const BitmapScalingEntry& e = scaling->entries[i];
            if (e.ppemX == ppemX && e.ppemY == ppemY) {
                // Overwrites the parameters, so if no strike has the substitute size, the nearest
                // search below measures from the substitute and not from the original request.
                ppemX = e.substitutePpemX;
                ppemY = e.substitutePpemY;
                substituted = true;
                break;
            }
        }
        if (!substituted) break;
    }
    if (!found && location->nearestSize) {
        int64_t best = INT64_MAX;
        for (uint32_t i = 0; i < location->strikeCount; ++i) {
            const BitmapStrike& s = location->strikes[i];
            // Being too small costs four times as much as being too large, which favours shrinking
            // over enlarging. For a request of 12, a strike at 15 costs 3 per axis and one at 11
            // costs 4, so 15 wins.
            auto distance = [](int32_t have, int32_t want) { return have >= want ? have - want : 4 * (want - have); };
            const int64_t d = int64_t(distance(s.ppemX, ppemX)) + distance(s.ppemY, ppemY);
            // The strict comparison keeps the earlier strike on a tie.
            if (d < best) {
                best = d;
                found = &s;
            }
        }
    }
    if (found) {
        image->usedPpemX = found->ppemX;
        image->usedPpemY = found->ppemY;
        image->bitDepth = found->bitDepth;
        image->flags = found->flags;
        // Points into the location table, so it is valid only while that table lives.
        image->strike = found;
    }
    return found;
}

// Horizontal line metrics scale with the y size, because their ascender and descender are heights;
// for vertical text they are widths and scale with the x size. Without a strike the outputs are
// left untouched.
bool GetBitmapLineMetrics(const BitmapLocationTable* location, const BitmapScalingTable* scaling, int32_t ppemX,
                          int32_t ppemY, BitmapLineMetrics* horizontal, BitmapLineMetrics* vertical) {
    BitmapGlyphImage image{};
    const BitmapStrike* strike = FindBitmapStrike(location, scaling, &image, ppemX, ppemY);
    if (!strike) return false;
    *horizontal = ScaleLineMetrics(strike->horizontal, ppemY, image.usedPpemY);
    *vertical = ScaleLineMetrics(strike->vertical, ppemX, image.usedPpemX);
    return true;
}

bool LocateBitmapGlyph(const BitmapLocationTable* location, const BitmapScalingTable* scaling, InputStream* stream,
                       uint16_t glyph, int32_t ppemX, int32_t ppemY, BitmapGlyphImage* image) {
    // Runs before the range test, so the image has its strike and sizes filled in even when the
    // glyph turns out to be absent.
    const BitmapStrike* strike = FindBitmapStrike(location, scaling, image, ppemX, ppemY);
    image->glyphIndex = glyph;
    if (!strike || glyph < strike->startGlyphIndex || glyph > strike->endGlyphIndex) return false;
    for (uint32_t i = 0; i < strike->numberOfIndexSubTables; ++i) {
        const IndexSubtableEntry& e = strike->subtables[i];
        if (glyph < e.firstGlyphIndex || glyph > e.lastGlyphIndex) continue;
        // The entry's offset counts from the start of the strike's subtable array, which in turn
        // counts from the start of the table. The first entry covering the glyph decides the
        // result; later ones are not tried if it holds no image.
        SeekAbsolute(stream, int64_t(location->position) + strike->indexSubTableArrayOffset + e.additionalOffset);
        return ReadIndexSubtable(stream, glyph, e.firstGlyphIndex, image);
    }
    return false;
}

// Expects an image filled in by a successful LocateBitmapGlyph. Decoding comes first because
// scaling needs the pixels and the metrics read along with them. On success the image owns its
// buffer until ReleaseBitmapGlyphImage is called.
bool LoadBitmapGlyphImage(const BitmapLocationTable* location, const BitmapScalingTable* scaling,
                          BitmapGlyphImage* image, InputStream* stream, uint32_t dataOffset, bool grey, int32_t depth,
                          int32_t greyMaximum) {
    if (!LoadImage(location, scaling, image, stream, dataOffset, grey, depth, greyMaximum)) return false;
    ScaleImage(location->handler, image, grey);
    return true;
}

void ReleaseBitmapGlyphImage(MemoryHandler* handler, BitmapGlyphImage* image) {
    ScalerFree(handler, image->image);
    // Clearing the pointer keeps the struct from referring to freed memory; the metrics and sizes
    // stay readable.
    image->image = nullptr;
}

}  // namespace nKRScaler

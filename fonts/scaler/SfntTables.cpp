// The table directory (or collection) of an sfnt font and the tables the scaler keeps.
#include "fonts/scaler/EmbeddedBitmaps.h"
#include "fonts/scaler/TrueTypeReader.h"

#include <algorithm>

namespace nKRScaler {

namespace {

constexpr uint32_t kTagTtcf = MakeTag('t', 't', 'c', 'f');
constexpr uint16_t kDefaultUnitsPerEm = 2048;
// Byte offsets inside the post and OS/2 tables, which let ReadPostAndOs2 seek straight to the
// fields it wants.
constexpr uint32_t kPostUnderlineOffset = 8;
constexpr uint32_t kPostFixedPitchOffset = 12;
constexpr uint32_t kOs2FirstCharOffset = 64;

// Clears the record after allocating it, so its pointer members start as null and
// ReleaseSfntTables can free a record whose arrays were not yet allocated.
template <typename T>
T* NewRecord(MemoryHandler* handler) {
    auto* record = static_cast<T*>(ScalerAlloc(handler, sizeof(T)));
    *record = {};
    return record;
}

// A sub-stream over the table, or null when the font has none.
InputStream* OpenTable(ScalerFontRecord* font, uint32_t tag) {
    const TableRecord* table = FindTable(font, tag);
    if (!table) return nullptr;
    // The directory's offsets count from the start of the whole file, also for a face inside a
    // collection, so the sub-stream is opened on the font's stream.
    return OpenSubStream(font->handler, font->stream, table->offset, table->length, false);
}

InputStream* OpenTableOrAlternative(ScalerFontRecord* font, uint32_t tag, uint32_t alternative) {
    InputStream* s = OpenTable(font, tag);
    return s ? s : OpenTable(font, alternative);
}

// Expects the stream at the collection's tag and leaves it at the chosen face's table directory,
// which OpenSfntTables reads next.
void ReadCollection(ScalerFontRecord* font, InputStream* stream, int32_t faceIndex) {
    MemoryHandler* handler = font->handler;
    ReadU32(stream);  // tag
    auto* collection = NewRecord<CollectionHeader>(handler);
    // Attached to the font before the checks below can raise, so that ReleaseSfntTables still
    // finds and frees it.
    font->collection = collection;
    collection->version = ReadU32(stream);
    collection->faceCount = ReadU32(stream);
    const int64_t remaining = int64_t(StreamLength(stream)) - TellStream(stream);
    // The multiplication is done in 64 bits because a 32-bit one could wrap: a count of 0x40000001
    // times 4 would come out as 4 and pass. Zero faces are refused as well, since no face could be
    // chosen.
    if (int64_t(collection->faceCount) * 4 > remaining || collection->faceCount == 0)
        RaiseScalerError(handler, kErrBadFontData, "collection face count %u does not fit the %lld bytes left",
                         collection->faceCount, static_cast<long long>(remaining));
    collection->faceOffsets = static_cast<uint32_t*>(ScalerAlloc(handler, int64_t(collection->faceCount) * 4));
    for (uint32_t i = 0; i < collection->faceCount; ++i) collection->faceOffsets[i] = ReadU32(stream);
    font->faceCount = int32_t(std::min<uint32_t>(collection->faceCount, INT32_MAX));
    // The sign is tested first, because the cast to unsigned would turn a negative index into a
    // large positive one.
    if (faceIndex < 0 || uint32_t(faceIndex) >= collection->faceCount)
        RaiseScalerError(handler, kErrBadFontData, "face index %d is outside the collection's %u faces", faceIndex,
                         collection->faceCount);
    SeekStream(stream, collection->faceOffsets[faceIndex]);
}

// Reads head, or bhed in its place, into a local and allocates the lasting record only once the
// contents are accepted. A rejected table gives the same null as an absent one, and OpenSfntTables
// then returns false.
HeadTable* ReadHead(ScalerFontRecord* font) {
    InputStream* s = OpenTableOrAlternative(font, MakeTag('h', 'e', 'a', 'd'), MakeTag('b', 'h', 'e', 'd'));
    if (!s) return nullptr;
    HeadTable h{};
    h.version = ReadU32(s);
    h.fontRevision = ReadU32(s);
    h.checkSumAdjustment = ReadU32(s);
    h.magicNumber = ReadU32(s);
    h.flags = ReadU16(s);
    h.unitsPerEm = ReadU16(s);
    for (uint32_t& w : h.created) w = ReadU32(s);
    for (uint32_t& w : h.modified) w = ReadU32(s);
    h.xMin = ReadS16(s);
    h.yMin = ReadS16(s);
    h.xMax = ReadS16(s);
    h.yMax = ReadS16(s);
    h.macStyle = ReadS16(s);
    h.lowestRecPPEM = ReadS16(s);
    h.fontDirectionHint = ReadS16(s);
    h.indexToLocFormat = ReadS16(s);
    h.glyphDataFormat = ReadS16(s);
    CloseStream(s);
    // The lowest bit of the major version must be set, so 0x00010000 passes and 0x00020000 does
    // not. A negative indexToLocFormat gets through this test and is left to ReadLoca, which
    // raises on it.
    const bool usable = ((h.version >> 16) & 1) && h.magicNumber == kHeadMagicNumber && h.indexToLocFormat < 2;
    if (!usable) return nullptr;
    auto* head = NewRecord<HeadTable>(font->handler);
    *head = h;
    return head;
}

// Serves both hhea and vhea, which share one layout. The last field, numberOfMetrics, tells
// ReadMetrics how many full entries the matching hmtx or vmtx holds.
MetricsHeader* ReadMetricsHeader(ScalerFontRecord* font, uint32_t tag) {
    InputStream* s = OpenTable(font, tag);
    if (!s) return nullptr;
    auto* m = NewRecord<MetricsHeader>(font->handler);
    m->version = ReadU32(s);
    m->ascender = ReadS16(s);
    m->descender = ReadS16(s);
    m->lineGap = ReadS16(s);
    m->advanceMax = ReadU16(s);
    m->minSideBearing1 = ReadS16(s);
    m->minSideBearing2 = ReadS16(s);
    m->maxExtent = ReadS16(s);
    m->caretSlopeRise = ReadS16(s);
    m->caretSlopeRun = ReadS16(s);
    m->caretOffset = ReadS16(s);
    for (int16_t& r : m->reserved) r = ReadS16(s);
    m->metricDataFormat = ReadS16(s);
    m->numberOfMetrics = ReadU16(s);
    CloseStream(s);
    return m;
}

// Replaces zero limits with small usable ones. The stack floor comes before the extra room is
// added, so a font that asks for 0 elements ends with 1 + 48 = 49. A missing zone count becomes 2
// when the font has twilight points and 1 otherwise. The component depth is capped instead of
// raised: 3 becomes 1, while 0 stays 0.
void ApplyMaxpFloors(MaxpTable* m) {
    if (m->maxFunctionDefs == 0) m->maxFunctionDefs = 1;
    if (m->maxPoints == 0) m->maxPoints = 4;
    if (m->maxStackElements == 0) m->maxStackElements = 1;
    if (m->maxZones == 0) m->maxZones = m->maxTwilightPoints ? 2 : 1;
    if (m->maxComponentDepth > 1) m->maxComponentDepth = 1;
    m->maxStackElements = uint16_t(m->maxStackElements + kExtraStackElements);
}

MaxpTable* ReadMaxp(ScalerFontRecord* font) {
    InputStream* s = OpenTable(font, MakeTag('m', 'a', 'x', 'p'));
    if (!s) return nullptr;
    MaxpTable m{};
    m.version = ReadU32(s);
    // Any other version is treated like a missing table, which makes OpenSfntTables fail.
    if (m.version != kMaxpVersion1 && m.version != kMaxpVersion05) {
        CloseStream(s);
        return nullptr;
    }
    m.numGlyphs = ReadU16(s);
    if (m.version == kMaxpVersion1) {
        // The pointers stand in the order of the fields in the file, so reordering this list would
        // put values into the wrong limits.
        uint16_t* fields[] = {&m.maxPoints, &m.maxContours, &m.maxCompositePoints, &m.maxCompositeContours,
                              &m.maxZones, &m.maxTwilightPoints, &m.maxStorage, &m.maxFunctionDefs,
                              &m.maxInstructionDefs, &m.maxStackElements, &m.maxSizeOfInstructions,
                              &m.maxComponentElements, &m.maxComponentDepth};
        for (uint16_t* f : fields) *f = ReadU16(s);
    } else {
        // A version 0.5 table ends after the glyph count, so nothing more may be read and the
        // limits are set by hand.
        m.maxPoints = 4;
        m.maxZones = 1;
        m.maxFunctionDefs = 1;
        m.maxStackElements = 1;
    }
    CloseStream(s);
    ApplyMaxpFloors(&m);
    auto* maxp = NewRecord<MaxpTable>(font->handler);
    *maxp = m;
    return maxp;
}

// Needs font->head, which gives the width of the entries, so it must run after ReadHead has
// succeeded.
LocaTable* ReadLoca(ScalerFontRecord* font) {
    const TableRecord* table = FindTable(font, MakeTag('l', 'o', 'c', 'a'));
    if (!table) return nullptr;
    const int16_t format = font->head->indexToLocFormat;
    if (format != 0 && format != 1)
        RaiseScalerError(font->handler, kErrBadFontData, "loca format %d is neither 0 nor 1", format);
    InputStream* s = OpenTable(font, table->tag);
    auto* loca = NewRecord<LocaTable>(font->handler);
    // Format 0 has 2-byte entries and format 1 has 4-byte entries, hence a shift by 1 or 2. A
    // format 0 table of 202 bytes gives 101 offsets, enough for 100 glyphs, because each glyph
    // also needs the offset where it ends.
    loca->count = int32_t(table->length >> (format + 1));
    loca->offsets = static_cast<uint32_t*>(ScalerAlloc(font->handler, int64_t(loca->count) * 4));
    // Format 0 stores half the real offset, so a stored 150 means byte 300; format 1 stores the
    // offset itself.
    for (int32_t i = 0; i < loca->count; ++i) loca->offsets[i] = format == 0 ? uint32_t(ReadU16(s)) * 2 : ReadU32(s);
    CloseStream(s);
    return loca;
}

// Depends on font->glyphCount, so OpenSfntTables settles that number first. An absent table gives
// null, but a present one with no metrics or no glyphs raises, which also guarantees that
// advances[k - 1] below exists.
MetricsTable* ReadMetrics(ScalerFontRecord* font, uint32_t tag, int32_t metricCount) {
    InputStream* s = OpenTable(font, tag);
    if (!s) return nullptr;
    const int32_t glyphs = font->glyphCount;
    if (metricCount <= 0 || glyphs <= 0)
        RaiseScalerError(font->handler, kErrBadFontData, "metrics table with %d metrics for %d glyphs", metricCount,
                         glyphs);
    auto* m = NewRecord<MetricsTable>(font->handler);
    m->count = glyphs;
    m->metricCount = metricCount;
    m->advances = static_cast<uint16_t*>(ScalerAlloc(font->handler, int64_t(glyphs) * 2));
    m->sideBearings = static_cast<int16_t*>(ScalerAlloc(font->handler, int64_t(glyphs) * 2));
    // Metrics beyond the glyph count are ignored, which keeps the writes inside the arrays.
    const int32_t k = std::min(metricCount, glyphs);
    for (int32_t i = 0; i < k; ++i) {
        m->advances[i] = ReadU16(s);
        m->sideBearings[i] = ReadS16(s);
    }
    // Later glyphs share the last advance and store only a bearing. With 3 metrics and 5 glyphs,
    // glyphs 3 and 4 take the advance of glyph 2 and read one bearing each.
    for (int32_t i = k; i < glyphs; ++i) {
        m->advances[i] = m->advances[k - 1];
        m->sideBearings[i] = ReadS16(s);
    }
    CloseStream(s);
    return m;
}

GaspTable* ReadGasp(ScalerFontRecord* font) {
    const TableRecord* table = FindTable(font, MakeTag('g', 'a', 's', 'p'));
    if (!table || table->length == 0) return nullptr;
    InputStream* s = OpenTable(font, table->tag);
    auto* gasp = NewRecord<GaspTable>(font->handler);
    gasp->version = ReadU16(s);
    gasp->rangeCount = ReadU16(s);
    // Each range is a pair of 16-bit words, so 3 ranges take 12 bytes and the loop reads 6 words.
    gasp->ranges = static_cast<uint16_t*>(ScalerAlloc(font->handler, int64_t(gasp->rangeCount) * 4));
    for (int32_t i = 0; i < 2 * gasp->rangeCount; ++i) gasp->ranges[i] = ReadU16(s);
    CloseStream(s);
    return gasp;
}

void ReadPostAndOs2(ScalerFontRecord* font) {
    // The defaults are set before each table is looked for, so a font without post has no
    // underline and one without OS/2 covers characters 0 to 0xFFFF.
    font->underlinePosition = font->underlineThickness = 0;
    font->fixedPitch = 0;
    if (InputStream* s = OpenTable(font, MakeTag('p', 'o', 's', 't'))) {
        SeekStream(s, kPostUnderlineOffset);
        font->underlinePosition = ReadS16(s);
        font->underlineThickness = ReadS16(s);
        SeekStream(s, kPostFixedPitchOffset);
        font->fixedPitch = ReadU32(s);
        CloseStream(s);
    }
    font->firstChar = 0;
    font->lastChar = 0xFFFF;
    if (InputStream* s = OpenTable(font, MakeTag('O', 'S', '/', '2'))) {
        SeekStream(s, kOs2FirstCharOffset);
        font->firstChar = ReadU16(s);
        font->lastChar = ReadU16(s);
        CloseStream(s);
    }
}

void ReadBitmapTables(ScalerFontRecord* font) {
    // A font without loca has no TrueType outlines to index; the location reader is told so. This
    // is why ReadLoca has to run earlier.
    const bool noLoca = font->loca == nullptr;
    if (InputStream* s = OpenTableOrAlternative(font, MakeTag('E', 'B', 'L', 'C'), MakeTag('b', 'l', 'o', 'c'))) {
        font->bitmapLocation = ReadBitmapLocationTable(font->handler, noLoca, s);
        CloseStream(s);
    }
    const TableRecord* data = FindTable(font, MakeTag('E', 'B', 'D', 'T'));
    if (!data) data = FindTable(font, MakeTag('b', 'd', 'a', 't'));
    if (data) {
        // Opened by the tag of the record that was found, so the version is read from the same
        // table whose offset is stored.
        InputStream* s = OpenTable(font, data->tag);
        const uint32_t version = ReadU32(s);
        CloseStream(s);
        // Only major version 2 is accepted. Otherwise bitmapDataOffset keeps the 0 that
        // ReleaseSfntTables gave it.
        if (version >= 0x00020000 && version < 0x00030000) font->bitmapDataOffset = data->offset;
    }
    if (InputStream* s = OpenTable(font, MakeTag('E', 'B', 'S', 'C'))) {
        font->bitmapScaling = ReadBitmapScalingTable(font->handler, s);
        CloseStream(s);
    }
}

// Takes the pointer by reference so that the font's own field becomes null, which keeps a second
// release from freeing the record again.
template <typename T>
void FreeRecord(MemoryHandler* handler, T*& record) {
    ScalerFree(handler, record);
    record = nullptr;
}

}  // namespace

ScalerFontRecord* CreateFontRecord(MemoryHandler* handler, InputStream* stream) {
    auto* font = NewRecord<ScalerFontRecord>(handler);
    font->handler = handler;
    font->stream = stream;
    // In a cmap table, platform 3 with encoding 1 is the Windows pair for Unicode BMP characters.
    font->wantedPlatform = 3;
    font->wantedEncoding = 1;
    font->xPixelsPerEm = font->yPixelsPerEm = -1;
    // A plain font counts as one face; ReadCollection replaces this with the collection's count.
    font->faceCount = 1;
    return font;
}

// Frees the tables and the record but does not close the stream, which stays with the caller.
void ReleaseFontRecord(ScalerFontRecord* font) {
    if (!font) return;
    ReleaseSfntTables(font);
    ScalerFree(font->handler, font);
}

// Arrays are freed before the records that point to them. Every released field is reset, so the
// function can run on a new, a partly loaded or an already released font, and OpenSfntTables can
// reuse the record. The handler and stream stay set.
void ReleaseSfntTables(ScalerFontRecord* font) {
    MemoryHandler* handler = font->handler;
    ReleaseTableDirectory(handler, font->tableDirectory);
    font->tableDirectory = nullptr;
    if (font->collection) ScalerFree(handler, font->collection->faceOffsets);
    FreeRecord(handler, font->collection);
    FreeRecord(handler, font->head);
    FreeRecord(handler, font->maxp);
    if (font->loca) ScalerFree(handler, font->loca->offsets);
    FreeRecord(handler, font->loca);
    if (font->gasp) ScalerFree(handler, font->gasp->ranges);
    FreeRecord(handler, font->gasp);
    FreeRecord(handler, font->hhea);
    FreeRecord(handler, font->vhea);
    for (MetricsTable** m : {&font->hmtx, &font->vmtx}) {
        if (*m) {
            ScalerFree(handler, (*m)->advances);
            ScalerFree(handler, (*m)->sideBearings);
        }
        FreeRecord(handler, *m);
    }
    if (font->cmap) {
        ScalerFree(handler, font->cmap->records);
        ScalerFree(handler, font->cmap->bytes);
    }
    FreeRecord(handler, font->cmap);
    ReleaseBitmapLocationTable(font->bitmapLocation);
    font->bitmapLocation = nullptr;
    ReleaseBitmapScalingTable(font->bitmapScaling);
    font->bitmapScaling = nullptr;
    font->bitmapDataOffset = 0;
    font->cffOffset = font->cffLength = font->dsigOffset = font->dsigLength = 0;
}

const TableRecord* FindTable(const ScalerFontRecord* font, uint32_t tag) {
    return FindTableRecord(font->tableDirectory, tag);
}

// Works the value out on the first call and keeps it in the record. A font without head gets 2048.
uint16_t FontUnitsPerEm(ScalerFontRecord* font) {
    if (font->unitsPerEm == 0) font->unitsPerEm = font->head ? font->head->unitsPerEm : kDefaultUnitsPerEm;
    // A zero in the head would divide every scale by zero later.
    if (font->unitsPerEm == 0) font->unitsPerEm = kDefaultUnitsPerEm;
    return font->unitsPerEm;
}

// The order matters: head gives the loca format, maxp and loca together give the glyph count, and
// the metrics are expanded to that count. False means that head, maxp or both metrics headers are
// missing or unusable; what was read until then stays attached to the font until ReleaseSfntTables
// runs.
bool OpenSfntTables(ScalerFontRecord* font, InputStream* stream, int32_t faceIndex) {
    ReleaseSfntTables(font);
    font->stream = stream;
    RewindStream(stream);
    // The length is tested first so that a stream shorter than a tag is not read here. Reading the
    // tag moves the stream, so both branches rewind.
    if (StreamLength(stream) >= 4 && ReadU32(stream) == kTagTtcf) {
        RewindStream(stream);
        ReadCollection(font, stream, faceIndex);
    } else {
        RewindStream(stream);
    }
    font->tableDirectory = ReadTableDirectory(font->handler, stream);
    font->head = ReadHead(font);
    if (!font->head) return false;
    font->hhea = ReadMetricsHeader(font, MakeTag('h', 'h', 'e', 'a'));
    font->vhea = ReadMetricsHeader(font, MakeTag('v', 'h', 'e', 'a'));
    if (!font->hhea && !font->vhea) return false;
    font->maxp = ReadMaxp(font);
    if (!font->maxp) return false;
    font->loca = ReadLoca(font);
    if (const TableRecord* cff = FindTable(font, MakeTag('C', 'F', 'F', ' '))) {
        font->cffOffset = cff->offset;
        font->cffLength = cff->length;
    }
    if (const TableRecord* dsig = FindTable(font, MakeTag('D', 'S', 'I', 'G'))) {
        font->dsigOffset = dsig->offset;
        font->dsigLength = dsig->length;
    }
    font->glyphCount = font->maxp->numGlyphs;
    // Glyph n spans offsets n and n + 1, so 101 offsets serve 100 glyphs. Taking the smaller count
    // keeps GetGlyphOutline's read of the following offset inside the array, and the inner max
    // turns an empty loca into 0 glyphs instead of -1.
    if (font->loca) font->glyphCount = std::min(font->glyphCount, std::max(font->loca->count - 1, 0));
    if (font->hhea) font->hmtx = ReadMetrics(font, MakeTag('h', 'm', 't', 'x'), font->hhea->numberOfMetrics);
    if (font->vhea) font->vmtx = ReadMetrics(font, MakeTag('v', 'm', 't', 'x'), font->vhea->numberOfMetrics);
    font->gasp = ReadGasp(font);
    ReadBitmapTables(font);
    ReadPostAndOs2(font);
    return true;
}

}  // namespace nKRScaler

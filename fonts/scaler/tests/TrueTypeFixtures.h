/*
 * Writes the tables of a TrueType font as big-endian bytes and joins them into one font held in
 * memory. The table builders fill in fixed sample values and take the remaining fields as
 * arguments. TrueTypeFont ties them together: it lays the glyphs end to end, records where each
 * one starts, and makes the head table announce the same offset form that loca is written in.
 * Callers supply hmtx themselves, along with the metric count that goes into hhea.
 */
#pragma once
// Small TrueType fonts built table by table for the reader's tests.
#include "fonts/scaler/tests/SfntBuilder.h"

#include <string>
#include <utility>
#include <vector>

namespace scalertest {

inline Bytes HeadTableBytes(int16_t indexToLocFormat = 1, uint16_t unitsPerEm = 1000, int16_t glyphDataFormat = 0) {
    BigEndianWriter w;
    w.U32(0x00010000).U32(0x00010000).U32(0).U32(0x5F0F3CF5).U16(0).U16(unitsPerEm);
    w.U32(0).U32(0).U32(0).U32(0);
    w.U16(0).U16(uint16_t(-200)).U16(1000).U16(800);
    w.U16(0).U16(8).U16(2).U16(uint16_t(indexToLocFormat)).U16(uint16_t(glyphDataFormat));
    return w.bytes;
}

inline Bytes HheaBytes(uint16_t numberOfMetrics, int16_t caretRise = 1, int16_t caretRun = 0) {
    BigEndianWriter w;
    w.U32(0x00010000).U16(800).U16(uint16_t(-200)).U16(90).U16(1000).U16(0).U16(0).U16(1000);
    w.U16(uint16_t(caretRise)).U16(uint16_t(caretRun)).U16(0).U16(0).U16(0).U16(0).U16(0).U16(0);
    w.U16(numberOfMetrics);
    return w.bytes;
}

inline Bytes MaxpBytes05(uint16_t numGlyphs) { return BigEndianWriter().U32(0x00005000).U16(numGlyphs).bytes; }

// The short form stores half of each offset, so an odd offset would lose its last bit. The padding
// in TrueTypeFont keeps the offsets even.
inline Bytes LocaBytes(const std::vector<uint32_t>& offsets, bool shortFormat) {
    BigEndianWriter w;
    for (uint32_t o : offsets) shortFormat ? w.U16(o / 2) : w.U32(o);
    return w.bytes;
}

// A format 4 map with one segment [start, end] and idDelta, then the closing segment.
inline Bytes CmapFormat4Bytes(uint16_t start, uint16_t end, int16_t idDelta) {
    BigEndianWriter sub;
    sub.U16(4).U16(32).U16(0).U16(4).U16(4).U16(1).U16(0);
    // A glyph index is the character plus idDelta modulo 65536, so 0x41 with -29 gives glyph 36.
    // The closing segment sends 0xFFFF with delta 1 to glyph 0.
    sub.U16(end).U16(0xFFFF).U16(0).U16(start).U16(0xFFFF).U16(uint16_t(idDelta)).U16(1).U16(0).U16(0);
    BigEndianWriter w;
    w.U16(0).U16(1).U16(3).U16(1).U32(12).Raw(sub.bytes);
    return w.bytes;
}

// A simple glyph of one contour: flags and coordinates given raw.
inline Bytes SimpleGlyphBytes(uint16_t lastPoint, const Bytes& flagsAndCoordinates) {
    BigEndianWriter w;
    w.U16(1).U16(0).U16(0).U16(100).U16(100).U16(lastPoint).U16(0).Raw(flagsAndCoordinates);
    return w.bytes;
}

// A font of the given glyph data (glyph i = glyphs[i]) with 1000 units per em.
inline Bytes TrueTypeFont(const std::vector<Bytes>& glyphs, uint16_t numberOfMetrics, Bytes hmtx,
                          bool shortLoca = false, Bytes cmap = CmapFormat4Bytes(0x41, 0x41, -29),
                          std::vector<std::pair<std::string, Bytes>> extra = {}) {
    BigEndianWriter glyf;
    std::vector<uint32_t> offsets;
    for (const Bytes& g : glyphs) {
        offsets.push_back(uint32_t(glyf.bytes.size()));
        glyf.Raw(g);
        while (glyf.bytes.size() % 2) glyf.U8(0);
    }
    // One more offset marks the end of the last glyph, so loca has one entry more than there are
    // glyphs. An empty glyph shows as two equal offsets.
    offsets.push_back(uint32_t(glyf.bytes.size()));
    std::vector<std::pair<std::string, Bytes>> tables{
        {"head", HeadTableBytes(shortLoca ? 0 : 1)}, {"hhea", HheaBytes(numberOfMetrics)},
        {"maxp", MaxpBytes05(uint16_t(glyphs.size()))}, {"loca", LocaBytes(offsets, shortLoca)},
        {"glyf", glyf.bytes}, {"hmtx", std::move(hmtx)}, {"cmap", std::move(cmap)}};
    for (auto& t : extra) tables.push_back(std::move(t));
    return BuildSfnt(tables);
}

}  // namespace scalertest

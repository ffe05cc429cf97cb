// Reader of the compressed glyph format that a TrueType font announces with glyph data
// format 2000: variable-length contour sizes and two- to six-byte point records.
#include "fonts/scaler/GlyphOutline.h"

#include <algorithm>
#include <climits>

namespace nKRScaler {

namespace {

// The low 14 bits of the first two bytes fall into four ranges that set how many more bytes
// follow: none, none, one or two. The second range holds 12604 - 2200 = 10404 values, exactly 102
// * 102 pairs.
constexpr uint32_t kOneRangeEnd = 2200;
constexpr uint32_t kTwoSmallEnd = 12604;
constexpr uint32_t kOneByteMoreEnd = 14652;
constexpr uint32_t kTwoSmallBase = 102;
constexpr uint32_t kOneByteBase = 724;
constexpr uint32_t kTwoBytesBase = 10650;

struct PointDelta {
    int32_t dx;
    int32_t dy;
    uint8_t onCurve;
};

// The top two bits of the record pick a quarter turn and the other 14 bits encode a pair of
// magnitudes. Value 0 in the first two quadrants instead announces plain 16-bit deltas, where the
// quadrant tells on-curve from off-curve.
PointDelta ReadCoordinateRecord(InputStream* stream) {
    const uint8_t b0 = ReadU8(stream);
    const uint8_t b1 = ReadU8(stream);
    const int q = b0 >> 6;
    const uint32_t d = (uint32_t(b0 & 0x3F) << 8) | b1;
    if (d == 0 && q < 2) {
        const int16_t x = ReadS16(stream);
        const int16_t y = ReadS16(stream);
        return {x, y, uint8_t(q == 0)};
    }
    uint32_t a, b;
    if (d < kOneRangeEnd) {
        a = d;
        b = 0;
    } else if (d < kTwoSmallEnd) {
        // Both parts start at 1, since a zero second part belongs to the range above. For d = 2405
        // the remainder 205 gives a = 3 and b = 2.
        a = (d - kOneRangeEnd) / kTwoSmallBase + 1;
        b = (d - kOneRangeEnd) % kTwoSmallBase + 1;
    } else if (d < kOneByteMoreEnd) {
        const uint32_t g = (d - kTwoSmallEnd) * 256 + ReadU8(stream);
        a = g / kOneByteBase + 1;
        b = g % kOneByteBase + 1;
    } else {
        const uint32_t c1 = ReadU8(stream);
        const uint32_t c2 = ReadU8(stream);
        const uint32_t v = (d - kOneByteMoreEnd) * 65536 + c1 * 256 + c2;
        a = v / kTwoBytesBase;
        b = v % kTwoBytesBase;
    }
    const int32_t A = int32_t(a), B = int32_t(b);
    int32_t X, Y;
    // Each quadrant turns (A, B) by another 90 degrees, so the stored magnitudes need no signs.
    switch (q) {
    case 0: X = A; Y = B; break;
    case 1: X = -B; Y = A; break;
    case 2: X = -A; Y = -B; break;
    default: X = B; Y = -A; break;
    }
    // The low bit of X carries the off-curve flag and is shifted out of the delta: X = 7 means dx
    // 3, off the curve.
    return {X >> 1, Y, uint8_t((X & 1) == 0)};
}

// Copies the component records word for word into the outline, without resolving the glyphs they
// name.
void ReadComposite(GlyphOutline* outline, InputStream* stream) {
    uint16_t flags;
    do {
        flags = ReadU16(stream);
        AddComponentWord(outline, flags);
        AddComponentWord(outline, ReadU16(stream));  // glyph index
        // Byte arguments share a single word, so they are copied as one.
        const int arguments = (flags & kComponentArgsAreWords) ? 2 : 1;
        int transform = 0;
        if (flags & kComponentHasScale)
            transform = 1;
        else if (flags & kComponentHasXYScale)
            transform = 2;
        else if (flags & kComponentHasMatrix)
            transform = 4;
        for (int i = 0; i < arguments + transform; ++i) AddComponentWord(outline, ReadU16(stream));
    } while (flags & kComponentMoreComponents);
}

}  // namespace

GlyphOutline* ReadCompressedGlyph(MemoryHandler* handler, InputStream* stream, int32_t leftSideBearing,
                                  int32_t advanceWidth, int32_t topSideBearing, int32_t advanceHeight) {
    const int16_t contours = ReadS16(stream);
    if (contours == 0) return CreateEmptyOutline(handler, advanceWidth, topSideBearing, advanceHeight);
    GlyphOutline* outline = CreateEmptyOutline(handler, advanceWidth, topSideBearing, advanceHeight);
    if (contours < 0) {
        // The negative count is kept and marks the outline as composite.
        outline->contourCount = contours;
        ReadComposite(outline, stream);
        SetPhantomPoints(outline, 0, 0, leftSideBearing, advanceWidth, topSideBearing, advanceHeight);
        return outline;
    }
    GrowContourArrays(outline, contours);
    int64_t points = 0;
    for (int16_t c = 0; c < contours; ++c) {
        outline->contourStarts[c] = int16_t(points);
        // The stored number is one less than the contour's size, so a contour has at least one
        // point and the extremes below are always set.
        points += int64_t(ReadVarUInt(stream)) + 1;
        if (points > kMaxOutlinePoints)
            RaiseScalerError(handler, kErrBadFontData, "compressed glyph has more than %d points", kMaxOutlinePoints);
        outline->contourEnds[c] = int16_t(points - 1);
    }
    outline->contourCount = contours;
    // The total is known only once the contour sizes are read, so the points are reserved here.
    ReservePoints(outline, int32_t(points));
    int32_t x = 0, y = 0, xMin = INT32_MAX, yMax = INT32_MIN;
    for (int64_t i = 0; i < points; ++i) {
        const PointDelta delta = ReadCoordinateRecord(stream);
        // Deltas accumulate across contours, and the running position wraps at 16 bits after each
        // step.
        x = int16_t(x + delta.dx);
        y = int16_t(y + delta.dy);
        xMin = std::min(xMin, x);
        yMax = std::max(yMax, y);
        outline->x[i] = int16_t(x);
        outline->y[i] = int16_t(y);
        outline->onCurve[i] = delta.onCurve;
    }
    outline->pointCount = int16_t(points);
    outline->xMin = int16_t(xMin);
    outline->yMax = int16_t(yMax);
    SetPhantomPoints(outline, xMin, yMax, leftSideBearing, advanceWidth, topSideBearing, advanceHeight);
    return outline;
}

}  // namespace nKRScaler

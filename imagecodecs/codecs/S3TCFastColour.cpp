// The fast encoder's colour block: end points chosen among the block's distinct 5-6-5
// colours by trying every pair as a four- and a three-colour palette.
#include "imagecodecs/codecs/S3TCColourBlockWrite.h"
#include "imagecodecs/codecs/S3TCEncoder.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <limits>

namespace {

constexpr uint8_t kTransparencyCut = 64;  // alpha below it is transparent
constexpr uint8_t kTransparentIndex = 3;
constexpr int kChannels = 3;  // red, green, blue as 5, 6, 5-bit values
// Brings the 5- and 6-bit steps to one scale: a red step counts 8, as much as two green steps of
// 4.
constexpr int kErrorScale[kChannels] = {8, 4, 8};

struct sQuantised {
    int v[kChannels];
    bool operator==(const sQuantised& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};

// Colours stand in order of first appearance, each with its number of pixels. At most 16 are held,
// one per pixel, and only entries below n are set.
struct sDistinct {
    sQuantised colour[kS3TCBlockPixels];
    uint64_t count[kS3TCBlockPixels];
    int n = 0;
};

// Drops the low bits without rounding: a red of 7 becomes 0 and 8 becomes 1. The pixel has blue
// first, the result red first.
sQuantised QuantiseTop(const uint8_t* bgra) { return {{bgra[2] >> 3, bgra[1] >> 2, bgra[0] >> 3}}; }

// The three fields do not overlap, so different grid colours get different codes.
// S3TCEncodeColourFast relies on this when it compares c0 with c1.
uint16_t Pack(const sQuantised& q) { return uint16_t(q.v[0] << 11 | q.v[1] << 5 | q.v[2]); }

// Palette in the 5-6-5 grid the fast encoder assumes: four colours with the inner ones at a
// third of the way, or three with the middle one halfway.
int PaletteOf(const sQuantised& a, const sQuantised& b, bool threeColour, sQuantised palette[4]) {
    palette[0] = a;
    palette[1] = b;
    for (int c = 0; c < kChannels; ++c) {
        // Inner colours are cut to whole grid steps: ends 31 and 0 give 15 as the middle one, or
        // 62.5 / 3 = 20 and 31.5 / 3 = 10. The three-colour case leaves entry 3 unset, so callers
        // must keep to the returned count.
        if (threeColour) {
            palette[2].v[c] = (a.v[c] + b.v[c]) / 2;
        } else {
            palette[2].v[c] = int((2.0 * a.v[c] + b.v[c] + 0.5) / 3.0);
            palette[3].v[c] = int((a.v[c] + 2.0 * b.v[c] + 0.5) / 3.0);
        }
    }
    return threeColour ? 3 : 4;
}

// Distance is the plain sum of grid steps, without kErrorScale; a tie keeps the lower index.
int NearestEntry(const sQuantised& colour, const sQuantised* palette, int entries) {
    int best = 0, bestDistance = std::numeric_limits<int>::max();
    for (int e = 0; e < entries; ++e) {
        int distance = 0;
        for (int c = 0; c < kChannels; ++c) distance += std::abs(colour.v[c] - palette[e].v[c]);
        if (distance < bestDistance) bestDistance = distance, best = e;
    }
    return best;
}

// Records each colour's nearest entry in assigned, then adds up squared scaled differences times
// the colour's pixel count. A colour one red step off that covers 3 pixels adds 8 x 8 x 3 = 192.
uint64_t PaletteError(const sDistinct& distinct, const sQuantised* palette, int entries, int assigned[]) {
    uint64_t error = 0;
    for (int i = 0; i < distinct.n; ++i) {
        assigned[i] = NearestEntry(distinct.colour[i], palette, entries);
        uint64_t e = 0;
        for (int c = 0; c < kChannels; ++c) {
            const int64_t d = int64_t(kErrorScale[c]) * (distinct.colour[i].v[c] - palette[assigned[i]].v[c]);
            e += uint64_t(d * d);
        }
        error += e * distinct.count[i];
    }
    return error;
}

}  // namespace

// Works on distinct colours, not pixels: colourOf links each pixel to its colour, assigned links
// each colour to a palette index, and the two are joined once the end points are settled.
void S3TCEncodeColourFast(const uint8_t pixels[kS3TCBlockPixels * 4], bool transparency, uint8_t block[8]) {
    sDistinct distinct;
    int colourOf[kS3TCBlockPixels];
    bool anyTransparent = false;
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) {
        if (transparency && pixels[p * 4 + 3] < kTransparencyCut) {
            // Transparent pixels stay out of the colour list, so they have no say in the end
            // points.
            colourOf[p] = -1;
            anyTransparent = true;
            continue;
        }
        const sQuantised q = QuantiseTop(&pixels[p * 4]);
        int i = 0;
        while (i < distinct.n && !(distinct.colour[i] == q)) ++i;
        if (i == distinct.n) distinct.colour[distinct.n] = q, distinct.count[distinct.n++] = 0;
        ++distinct.count[i];
        colourOf[p] = i;
    }
    uint16_t c0 = 0, c1 = 0;
    bool threeColour = anyTransparent;
    int assigned[kS3TCBlockPixels] = {};
    if (distinct.n == 1) {
        c0 = c1 = Pack(distinct.colour[0]);
        threeColour = true;  // equal end points read as the three-colour mode
    } else if (distinct.n == 2) {
        // Both colours are end points and so exact in either mode, which makes a search needless;
        // assigned[0] is already 0.
        c0 = Pack(distinct.colour[0]);
        c1 = Pack(distinct.colour[1]);
        assigned[1] = 1;
    } else if (distinct.n > 2) {
        uint64_t bestError = std::numeric_limits<uint64_t>::max();
        int trial[kS3TCBlockPixels];
        sQuantised palette[4];
        // Sixteen distinct colours make 120 pairs, so at most 240 palettes are tried.
        for (int i = 0; i < distinct.n; ++i)
            for (int j = i + 1; j < distinct.n; ++j)
                for (bool three : {false, true}) {
                    // Index 3 means transparent only in the three-colour mode; with four colours
                    // it would show an inner colour.
                    if (anyTransparent && !three) continue;
                    const int entries = PaletteOf(distinct.colour[i], distinct.colour[j], three, palette);
                    const uint64_t error = PaletteError(distinct, palette, entries, trial);
                    // On a tie the earlier trial stays, so a pair's four-colour palette is
                    // preferred to its three-colour one.
                    if (error >= bestError) continue;
                    bestError = error;
                    c0 = Pack(distinct.colour[i]);
                    c1 = Pack(distinct.colour[j]);
                    threeColour = three;
                    std::memcpy(assigned, trial, sizeof trial);
                }
    }
    uint8_t indices[kS3TCBlockPixels];
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p)
        indices[p] = colourOf[p] < 0 ? kTransparentIndex : uint8_t(assigned[colourOf[p]]);
    // Reached with one distinct colour or none. A wholly transparent block keeps both end points
    // at 0 and index 3 throughout, so its four index bytes are 0xFF.
    if (c0 == c1) {
        // Both end points the one colour: the three-colour mode shows it at index 0.
        for (uint32_t p = 0; p < kS3TCBlockPixels; ++p)
            if (colourOf[p] >= 0) indices[p] = 0;
        block[0] = uint8_t(c0), block[1] = uint8_t(c0 >> 8), block[2] = uint8_t(c1), block[3] = uint8_t(c1 >> 8);
        for (uint32_t row = 0; row < 4; ++row) {
            uint32_t bits = 0;
            // One byte per row, the leftmost pixel in the lowest two bits.
            for (uint32_t column = 0; column < 4; ++column) bits |= uint32_t(indices[row * 4 + column]) << (column * 2);
            block[4 + row] = uint8_t(bits);
        }
        return;
    }
    // The end points differ here but stand in order of first appearance, not in the order of the
    // mode; threeColour tells the writer which mode the indices were made for.
    S3TCWriteColourBlock(c0, c1, threeColour, indices, block);
}

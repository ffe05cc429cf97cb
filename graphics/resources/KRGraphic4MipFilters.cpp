/*
 * Shrinks an image to half its size in each direction, with either a two-sample box or a
 * four-sample tent. One template does the walking: it reduces the needed source rows horizontally
 * into temporary rows, then combines those vertically into a destination row. A small operation
 * type supplies loading, storing and averaging, for packed 32-bit pixels or for single bytes. The
 * exported functions only choose that type and the filter.
 */
#include "graphics/resources/KRGraphic4MipFilters.h"

#include <array>
#include <cstring>
#include <vector>

namespace nKRGraphic4 {

namespace {

// The bits that would carry into the next lane after halving a difference.
constexpr uint32_t kLaneMask8888 = 0x7F7F7F7Fu;
// Clears the top bit of each 10-, 10-, 10- and 2-bit lane. Shifting right by one drops a lane's
// lowest bit into the top of the lane below, for instance bit 10 into bit 9.
constexpr uint32_t kLaneMask2101010 = ~(1u << 9 | 1u << 19 | 1u << 29 | 1u << 31);

// Rounds up and stops at 1: 5 gives 3, and 1 stays 1.
uint32_t Half(uint32_t size) { return size > 1 ? (size + 1) / 2 : 1; }

// Position p of n samples, mirrored without repeating the edge.
uint32_t Mirror(int64_t p, uint32_t n) {
    // A single sample has no neighbour to mirror onto: position -1 would otherwise read index 1,
    // past the end. For n = 8, position -1 reads 1 and position 8 reads 14 - 8 = 6. It reflects
    // once only, which is enough for the tent's reach when n is 3 or more.
    if (n == 1) return 0;
    if (p < 0) return uint32_t(-p);
    if (p >= int64_t(n)) return uint32_t(2 * int64_t(n) - 2 - p);
    return uint32_t(p);
}

uint32_t Load32(const uint8_t* row, uint32_t x) {
    uint32_t v;
    // Copying the bytes avoids any alignment demand on the row pointer.
    std::memcpy(&v, row + uint64_t(x) * 4, 4);
    return v;
}
void Store32(uint8_t* row, uint32_t x, uint32_t v) { std::memcpy(row + uint64_t(x) * 4, &v, 4); }

uint32_t Avg8(uint32_t a, uint32_t b) { return (a + b + 1) >> 1; }

// The four samples of a tent around destination position i (a source of 2 -> 1 is the
// plain average, marked by returning false).
bool TentTaps(uint32_t i, uint32_t n, std::array<uint32_t, 4>* taps) {
    if (n == 2) return false;
    // For n = 8, i = 0 takes samples 1, 0, 1, 2 and i = 3 takes 5, 6, 7, 6.
    const int64_t c = 2 * int64_t(i);
    *taps = {Mirror(c - 1, n), Mirror(c, n), Mirror(c + 1, n), Mirror(c + 2, n)};
    return true;
}

// The two samples of a box around destination position i.
std::array<uint32_t, 2> BoxTaps(uint32_t i, uint32_t n) {
    const uint32_t first = 2 * i;
    // An odd size leaves the last pair one short, so the last sample is paired with itself: n = 5,
    // i = 2 gives 4 and 4.
    return {first < n ? first : n - 1, first + 1 < n ? first + 1 : n - 1};
}

// T is a 32-bit packed pixel (lanes) or a byte; combine the four tent samples and two box samples.
struct sPacked {
    eMipLanes lanes;
    uint32_t Avg(uint32_t a, uint32_t b) const { return AveragePacked(a, b, lanes); }
    uint32_t Tent(uint32_t o1, uint32_t i1, uint32_t i2, uint32_t o2) const {
        // Two more averages weight the inner pair by 3/4 and the outer pair by 1/4, which is 1, 3,
        // 3, 1 over 8 without unpacking the lanes. Each step rounds up, so lane values 0, 0, 1, 0
        // give 1, where the byte version gives 0.
        const uint32_t m = Avg(i1, i2), o = Avg(o1, o2);
        return Avg(m, Avg(m, o));
    }
    static uint32_t Load(const uint8_t* row, uint32_t x) { return Load32(row, x); }
    static void Store(uint8_t* row, uint32_t x, uint32_t v) { Store32(row, x, v); }
};
struct sByte {
    uint32_t Avg(uint32_t a, uint32_t b) const { return Avg8(a, b); }
    uint32_t Tent(uint32_t o1, uint32_t i1, uint32_t i2, uint32_t o2) const {
        // Adding 4 rounds the division by 8 to nearest. Four samples of 255 give 2044 >> 3 = 255,
        // so the result still fits a byte.
        return (o1 + 3 * i1 + 3 * i2 + o2 + 4) >> 3;
    }
    static uint32_t Load(const uint8_t* row, uint32_t x) { return row[x]; }
    static void Store(uint8_t* row, uint32_t x, uint32_t v) { row[x] = uint8_t(v); }
};

// One source row reduced horizontally.
template <class Op>
void ReduceRow(const Op& op, const uint8_t* row, uint32_t width, bool tent, std::vector<uint32_t>* out) {
    const uint32_t w = Half(width);
    out->resize(w);
    for (uint32_t x = 0; x < w; ++x) {
        std::array<uint32_t, 4> t;
        if (width == 1) {
            (*out)[x] = op.Load(row, 0);
        } else if (tent && TentTaps(x, width, &t)) {
            (*out)[x] = op.Tent(op.Load(row, t[0]), op.Load(row, t[1]), op.Load(row, t[2]), op.Load(row, t[3]));
        } else {
            // Reached for the box filter and also for a tent over a width of 2, where TentTaps
            // declines and the pair is simply 0 and 1.
            const auto b = BoxTaps(x, width);
            (*out)[x] = op.Avg(op.Load(row, b[0]), op.Load(row, b[1]));
        }
    }
}

template <class Op>
void Halve(const Op& op, const uint8_t* source, uint32_t sourcePitch, uint32_t width, uint32_t height,
           uint8_t* destination, uint32_t destinationPitch, bool tent) {
    // Width and height choose their paths separately, so a 1 x 8 source is copied across and
    // filtered down.
    const uint32_t w = Half(width), h = Half(height);
    std::array<std::vector<uint32_t>, 4> rows;
    auto reduce = [&](uint32_t sy, std::vector<uint32_t>* out) {
        ReduceRow(op, source + uint64_t(sy) * sourcePitch, width, tent, out);
    };
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* out = destination + uint64_t(y) * destinationPitch;
        std::array<uint32_t, 4> t;
        if (height == 1) {
            reduce(0, &rows[0]);
            for (uint32_t x = 0; x < w; ++x) op.Store(out, x, rows[0][x]);
        } else if (tent && TentTaps(y, height, &t)) {
            // The vertical taps are computed like the horizontal ones. Rows shared with the
            // previous output row are reduced again, as nothing is kept between iterations.
            for (int k = 0; k < 4; ++k) reduce(t[k], &rows[k]);
            for (uint32_t x = 0; x < w; ++x) op.Store(out, x, op.Tent(rows[0][x], rows[1][x], rows[2][x], rows[3][x]));
        } else {
            const auto b = BoxTaps(y, height);
            reduce(b[0], &rows[0]);
            reduce(b[1], &rows[1]);
            for (uint32_t x = 0; x < w; ++x) op.Store(out, x, op.Avg(rows[0][x], rows[1][x]));
        }
    }
}

}  // namespace

uint32_t AveragePacked(uint32_t a, uint32_t b, eMipLanes lanes) {
    const uint32_t mask = lanes == eMipLanes::k8888 ? kLaneMask8888 : kLaneMask2101010;
    // Since a + b equals 2 * (a | b) - (a ^ b), subtracting half the difference bits from the OR
    // gives the average rounded up. For lanes 5 and 2 that is 7 - 3 = 4. No lane borrows from its
    // neighbour, because the amount subtracted never exceeds the lane's OR.
    return (a | b) - (((a ^ b) >> 1) & mask);
}

void HalveBox32(const uint8_t* source, uint32_t sourcePitch, uint32_t width, uint32_t height, uint8_t* destination,
                uint32_t destinationPitch, eMipLanes lanes) {
    Halve(sPacked{lanes}, source, sourcePitch, width, height, destination, destinationPitch, false);
}
void HalveTent32(const uint8_t* source, uint32_t sourcePitch, uint32_t width, uint32_t height, uint8_t* destination,
                 uint32_t destinationPitch, eMipLanes lanes) {
    Halve(sPacked{lanes}, source, sourcePitch, width, height, destination, destinationPitch, true);
}
void HalveBox8(const uint8_t* source, uint32_t sourcePitch, uint32_t width, uint32_t height, uint8_t* destination,
               uint32_t destinationPitch) {
    Halve(sByte{}, source, sourcePitch, width, height, destination, destinationPitch, false);
}
void HalveTent8(const uint8_t* source, uint32_t sourcePitch, uint32_t width, uint32_t height, uint8_t* destination,
                uint32_t destinationPitch) {
    Halve(sByte{}, source, sourcePitch, width, height, destination, destinationPitch, true);
}

}  // namespace nKRGraphic4

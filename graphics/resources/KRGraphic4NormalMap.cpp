/*
 * Turns the slopes of a height map into packed normals using integer arithmetic per pixel. The
 * floating-point work is done once: a table of scaled inverse lengths is built from the amplitude,
 * and that table then serves each level. Every pixel takes two height differences from its
 * neighbours, uses the sum of their squares as the table index, and multiplies the differences by
 * the entry found there.
 */
#include "graphics/resources/KRGraphic4NormalMap.h"

#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "platform/d3d9/D3D9Types.h"

#include <algorithm>
#include <cmath>

namespace nKRGraphic4 {

namespace {

constexpr double kBlueScale = 32640.0;       // 255 x 128
constexpr double kSlopeScale = 8355840.0;    // 255 x 32768
constexpr double kSlopeLimit = 32767.0;
constexpr int32_t kLaneBits = 16;

int16_t Saturate16(int32_t v) { return int16_t(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }
// The high half of a signed 16 x 16 product (arithmetic shift: rounds towards -infinity).
int32_t MulHigh(int16_t a, int16_t b) { return (int32_t(a) * int32_t(b)) >> kLaneBits; }
// v << e kept to its low 16 bits, as a 16-bit lane does.
int16_t ShiftLane(int32_t v, int32_t e) {
    if (e >= kLaneBits) return 0;
    return int16_t(uint16_t(uint32_t(v) << e));
}
uint8_t Channel(int16_t v) { return uint8_t(std::clamp<int32_t>(Saturate16(128 + v), 0, 255)); }

}  // namespace

bool BuildNormalMapTable(float amplitude, sNormalMapTable* out) {
    if (!std::isfinite(amplitude) || !(amplitude > 0.0f)) return false;
    // c is the constant z part of the normal before scaling to unit length: a larger amplitude
    // gives a smaller c and so steeper normals.
    const double c = 1020.0 * (1.0 / double(amplitude));
    if (!(c > 0.0) || !std::isfinite(c)) return false;
    // The halving keeps the slope entries within int16_t. With amplitude 8, c is 127.5 and t is
    // 65536, halved twice to 16384, so shift becomes 2; the pixel loop shifts its differences left
    // by as much to make up for it.
    double t = kSlopeScale / c;
    int32_t e = 0;
    while (t > kSlopeLimit) t /= 2, ++e;
    out->shift = e;
    out->entries.assign(sNormalMapTable::kEntries, {});
    const double slope = kSlopeScale / std::ldexp(1.0, e);
    double d = 1.0 / c;
    for (uint32_t i = 0; i < sNormalMapTable::kEntries; ++i) {
        // One Newton step for the inverse square root, started from the previous entry's result,
        // so the entries must be filled in ascending order. Entry 0 starts from its exact value, 1
        // / c.
        d = d * (1.5 - 0.5 * (c * c + 64.0 * i) * d * d);
        const int16_t along = Saturate16(int32_t(std::nearbyint(kBlueScale * c * d)));
        const int16_t across = Saturate16(int32_t(std::nearbyint(slope * d)));
        out->entries[i] = {along, across, across, 0};
    }
    return true;
}

void ComputeNormalMapLevel(const uint8_t* heights, uint32_t heightPitch, uint32_t width, uint32_t height,
                           uint8_t* normals, uint32_t normalPitch, const sNormalMapTable& table) {
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* above = heights + uint64_t(y == 0 ? height - 1 : y - 1) * heightPitch;
        const uint8_t* below = heights + uint64_t(y + 1 == height ? 0 : y + 1) * heightPitch;
        uint8_t* out = normals + uint64_t(y) * normalPitch;
        for (uint32_t x = 0; x < width; ++x) {
            int32_t dx = 0, dy = 0;
            if (width == 1) {
                dy = 2 * (int32_t(above[0]) - int32_t(below[0]));
            } else {
                const uint32_t left = x == 0 ? width - 1 : x - 1, right = x + 1 == width ? 0 : x + 1;
                dx = (above[left] + below[left]) - (above[right] + below[right]);
                dy = (above[left] + above[right]) - (below[left] + below[right]);
            }
            // One index step covers 64 units of squared length. With 8-bit heights the sum peaks
            // at 4 x 255 x 255 = 260100, index 4064, well inside the table.
            const auto& entry = table.entries[uint32_t(dx * dx + dy * dy) >> 6];
            out[4 * uint64_t(x) + 0] = Channel(int16_t(MulHigh(256, entry[0])));
            out[4 * uint64_t(x) + 1] = Channel(int16_t(MulHigh(ShiftLane(dy, table.shift), entry[1])));
            // With amplitude 1 (shift 0), dx = 64 and dy = 0 read entry 64, whose slope lanes are
            // 8176: 64 x 8176 >> 16 is 7, stored as 135. dx = -64 gives -8 and 120, since the
            // shift rounds down.
            out[4 * uint64_t(x) + 2] = Channel(int16_t(MulHigh(ShiftLane(dx, table.shift), entry[2])));
            out[4 * uint64_t(x) + 3] = 255;
        }
    }
}

bool ComputeNormalMap(cITexture* heightMap, cITexture* normalMap, float amplitude) {
    if (!heightMap || !normalMap || !heightMap->GetPixelFormat() || !normalMap->GetPixelFormat()) return false;
    const uint32_t normalCode = normalMap->GetPixelFormat()->GetFormatCode();
    if (heightMap->GetPixelFormat()->GetFormatCode() != D3DFMT_L8 ||
        (normalCode != D3DFMT_X8R8G8B8 && normalCode != D3DFMT_A8R8G8B8))
        return false;
    if (heightMap->GetLevelWidth(0) != normalMap->GetLevelWidth(0) ||
        heightMap->GetLevelHeight(0) != normalMap->GetLevelHeight(0) ||
        heightMap->GetLevelCount() != normalMap->GetLevelCount())
        return false;
    sNormalMapTable table;
    if (!BuildNormalMapTable(amplitude, &table)) return false;
    for (uint32_t level = 0; level < heightMap->GetLevelCount(); ++level) {
        cILockableSurface* from = heightMap->GetLockableLevelSurface(level);
        cILockableSurface* to = normalMap->GetLockableLevelSurface(level);
        cTextureLock heights, normals;
        // Levels are finished one by one, so a failed lock leaves the earlier levels already
        // written.
        if (!from || !to || !from->Lock(&heights, true) || !to->Lock(&normals, false)) return false;
        ComputeNormalMapLevel(heights.bits, uint32_t(heights.pitch), heightMap->GetLevelWidth(level),
                              heightMap->GetLevelHeight(level), normals.bits, uint32_t(normals.pitch), table);
    }
    return true;
}

}  // namespace nKRGraphic4

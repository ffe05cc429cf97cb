/*
 * Fills the mip levels of a destination texture from a source texture, by copying levels that
 * already have the right size and filtering the rest. The entry point looks for a source level as
 * large as the destination's top, then copies, or counts the halvings needed to reach that size. A
 * run description carries this to one of two workers: a direct one that halves level into level,
 * and a staged one that keeps intermediate images in memory for DXT formats or several halvings. A
 * failure part way leaves the levels already written as they are.
 */
#include "graphics/resources/KRGraphic4MipLevels.h"

#include "framework/com/KRAutoRef.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/resources/KRGraphic4MipFilters.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/resources/KRGraphic4Surface.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "graphics/resources/KRGraphic4SurfaceCopy.h"
#include "platform/d3d9/D3DXPixelRows.h"
#include "platform/d3d9/DXTBlock.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace nKRGraphic4 {

namespace {

constexpr uint32_t kStagingBytesPerPixel = 4;
constexpr uint32_t kMinStagingSide = 4;

// Must round as the filters do: the level sizes checked with it decide how much the filters may
// write.
uint32_t Half(uint32_t size) { return size > 1 ? (size + 1) / 2 : 1; }
// A power of two shares no bit with its predecessor: 8 & 7 is 0, while 6 & 5 is 4. Zero would pass
// that test and is excluded separately.
bool IsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

struct sSize {
    uint32_t width = 0, height = 0;
    bool operator==(const sSize&) const = default;
    sSize Halved() const { return {Half(width), Half(height)}; }
};

sSize LevelSize(cITexture* texture, uint32_t level) {
    return {texture->GetLevelWidth(level), texture->GetLevelHeight(level)};
}

// The filter pair of a level format; null filters for formats none handles.
struct sFilter {
    enum class eKind { kNone, kPacked, kByte } kind = eKind::kNone;
    eMipLanes lanes = eMipLanes::k8888;
    bool compressed = false;

    void Halve(bool tent, const uint8_t* source, uint32_t sourcePitch, sSize size, uint8_t* destination,
               uint32_t destinationPitch) const {
        // Anything that is not packed goes to the byte filters, kNone included, so Generate must
        // reject kNone before a run starts.
        if (kind == eKind::kPacked) {
            (tent ? HalveTent32 : HalveBox32)(source, sourcePitch, size.width, size.height, destination,
                                              destinationPitch, lanes);
        } else {
            (tent ? HalveTent8 : HalveBox8)(source, sourcePitch, size.width, size.height, destination,
                                            destinationPitch);
        }
    }
    uint32_t BytesPerPixel() const { return kind == eKind::kByte ? 1 : kStagingBytesPerPixel; }
};

sFilter FilterFor(uint32_t code) {
    switch (code) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return {sFilter::eKind::kPacked, eMipLanes::k8888, false};
    case D3DFMT_A2R10G10B10: return {sFilter::eKind::kPacked, eMipLanes::k2101010, false};
    case D3DFMT_A8:
    case D3DFMT_L8: return {sFilter::eKind::kByte, eMipLanes::k8888, false};
    // DXT levels use the 8-8-8-8 filter because they are filtered as decoded 32-bit texels, never
    // as blocks; the compressed flag sends them through staging.
    case D3DFMT_DXT1:
    case D3DFMT_DXT3:
    case D3DFMT_DXT5: return {sFilter::eKind::kPacked, eMipLanes::k8888, true};
    default: return {};
    }
}

// A whole level locked for the length of one step.
class cLevelLock {
public:
    cLevelLock(cITexture* texture, uint32_t level, bool readOnly) {
        cILockableSurface* surface = texture->GetLockableLevelSurface(level);
        // Counts as locked only if the level exists, the lock succeeded and there is memory behind
        // it, so users need just the one test.
        mLocked = surface && surface->Lock(&mLock, readOnly) && mLock.bits;
    }
    bool Locked() const { return mLocked; }
    const cTextureLock& Get() const { return mLock; }

private:
    cTextureLock mLock;
    bool mLocked = false;
};

// Copies one level into another of the same size: equal formats row by row, 24-bit RGB
// into 32-bit RGB pixel by pixel with the fourth byte 255.
bool CopyLevel(cITexture* source, uint32_t sourceLevel, cITexture* destination, uint32_t level, bool widen) {
    cLevelLock from(source, sourceLevel, true), to(destination, level, false);
    if (!from.Locked() || !to.Locked()) return false;
    const cTextureLock& s = from.Get();
    const cTextureLock& d = to.Get();
    // The smaller row count and row length bound the copy, so neither level is overrun. For
    // compressed formats these are rows of blocks, not of pixels.
    const uint32_t rows = uint32_t(std::min(s.rowCount, d.rowCount));
    if (!widen) {
        CopyRows(d.bits, d.pitch, s.bits, s.pitch, uint64_t(std::min(s.rowBytes, d.rowBytes)), rows);
        return true;
    }
    // Pixels are counted from the bytes on each side: 16 pixels are 48 / 3 in the source and 64 /
    // 4 in the destination.
    const uint32_t pixels = uint32_t(std::min(s.rowBytes / 3, d.rowBytes / 4));
    for (uint32_t y = 0; y < rows; ++y) {
        const uint8_t* in = s.bits + int64_t(y) * s.pitch;
        uint8_t* out = d.bits + int64_t(y) * d.pitch;
        for (uint32_t x = 0; x < pixels; ++x) {
            // The three colour bytes keep their order; CanWiden compares channel widths, not
            // channel positions.
            std::memcpy(out + 4 * uint64_t(x), in + 3 * uint64_t(x), 3);
            out[4 * uint64_t(x) + 3] = 255;
        }
    }
    return true;
}

// 24 bits of 8-8-8 RGB without alpha into 32 bits with 8-8-8 RGB.
bool CanWiden(cIPixelFormat* from, cIPixelFormat* to) {
    cIRGBPixelFormat* source = nullptr;
    cIRGBPixelFormat* target = nullptr;
    if (!KRQueryInterface(from, &source) || !KRQueryInterface(to, &target)) return false;
    // Alpha in the target is not tested, so both a used and an unused fourth byte are accepted.
    return source->GetBitsPerPixel() == 24 && source->GetRedBits() == 8 && source->GetGreenBits() == 8 &&
           source->GetBlueBits() == 8 && source->GetAlphaBits() == 0 && target->GetBitsPerPixel() == 32 &&
           target->GetRedBits() == 8 && target->GetGreenBits() == 8 && target->GetBlueBits() == 8;
}

// Where a chain of halvings stands: an image in a locked level or in staging memory.
struct sImage {
    const uint8_t* bits = nullptr;
    uint32_t pitch = 0;
    sSize size;
};

// The two staging surfaces over one byte block, each at least 4 x 4.
class cStaging {
public:
    bool Make(sSize first, cIPixelFormat* format, uint32_t bytesPerPixel) {
        // Surface 0 can hold the starting image and surface 1 its first halving. At 4 bytes per
        // pixel, a 64 x 32 start takes 8192 + 2048 = 10240 bytes.
        mSides[0] = {std::max(first.width, kMinStagingSide), std::max(first.height, kMinStagingSide)};
        mSides[1] = {std::max(first.Halved().width, kMinStagingSide), std::max(first.Halved().height, kMinStagingSide)};
        const uint64_t bytes0 = uint64_t(mSides[0].width) * mSides[0].height * bytesPerPixel;
        const uint64_t bytes1 = uint64_t(mSides[1].width) * mSides[1].height * bytesPerPixel;
        // The memory surface takes a signed 32-bit pitch, so a wider row is refused before
        // anything is allocated. Surface 1 is never wider than surface 0 and needs no test of its
        // own.
        if (uint64_t(mSides[0].width) * bytesPerPixel > uint64_t(INT32_MAX)) return false;
        try {
            mBytes.resize(bytes0 + bytes1);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (int k = 0; k < 2; ++k) {
            // Pointers are taken only after the resize, which may move the block.
            uint8_t* bits = mBytes.data() + (k == 0 ? 0 : bytes0);
            mPitch[k] = mSides[k].width * bytesPerPixel;
            mSurface[k] = cKRAutoRef<cMemorySurface>(new cMemorySurface(bits, format, mSides[k].width,
                                                                        mSides[k].height, int32_t(mPitch[k])));
            mBits[k] = bits;
        }
        return true;
    }
    // The staging surface to write next: the one not being read (surface 1 takes only
    // halvings of surface 0, so every result fits).
    int Next(const uint8_t* reading) const { return reading == mBits[0] ? 1 : 0; }
    uint8_t* Bits(int k) const { return mBits[k]; }
    uint32_t Pitch(int k) const { return mPitch[k]; }
    cMemorySurface* Surface(int k) const { return mSurface[k].Get(); }

private:
    // Declared before the surfaces that point into it, so that it is destroyed after they release
    // their references.
    std::vector<uint8_t> mBytes;
    sSize mSides[2];
    uint32_t mPitch[2] = {};
    uint8_t* mBits[2] = {};
    cKRAutoRef<cMemorySurface> mSurface[2];
};

// What one generation run needs: where it reads, which destination levels remain, and
// how many halvings come before the first of them.
struct sRun {
    cITexture* from = nullptr;
    uint32_t fromLevel = 0;
    cITexture* destination = nullptr;
    uint32_t firstLevel = 0;  // first destination level to fill
    // Must be at least 1 when levels remain to be filled: the staged loop decrements before it
    // compares, and 0 would wrap.
    uint32_t halvings = 0;    // before the first level's size is reached
    sFilter filter;
    bool tent = true;
};

bool RunDirect(const sRun& run) {
    for (uint32_t level = run.firstLevel; level < run.destination->GetLevelCount(); ++level) {
        // The first level reads the run's source; each later one reads the destination level just
        // written, so the levels have to be filled in order.
        cITexture* readTexture = level == run.firstLevel ? run.from : run.destination;
        const uint32_t readLevel = level == run.firstLevel ? run.fromLevel : level - 1;
        // Levels of memory textures are not checked against each other: a level that is
        // not the halved one above would be written past its end.
        if (!(LevelSize(run.destination, level) == LevelSize(readTexture, readLevel).Halved())) return false;
        // Both locks belong to this iteration, so the level written here is locked afresh for
        // reading in the next one.
        cLevelLock from(readTexture, readLevel, true), to(run.destination, level, false);
        if (!from.Locked() || !to.Locked()) return false;
        run.filter.Halve(run.tent, from.Get().bits, uint32_t(from.Get().pitch), LevelSize(readTexture, readLevel),
                         to.Get().bits, uint32_t(to.Get().pitch));
    }
    return true;
}

// Decodes a DXT level into staging surface 0.
bool DecodeInto(cITexture* texture, uint32_t level, const cStaging& staging) {
    cLevelLock lock(texture, level, true);
    if (!lock.Locked()) return false;
    const sSize size = LevelSize(texture, level);
    const sKRD3DXImage image{D3DFORMAT(texture->GetPixelFormat()->GetFormatCode()), lock.Get().bits,
                             uint32_t(lock.Get().pitch), size.width, size.height, nullptr};
    // The decoder writes tightly packed rows, while staging rows can be wider. A 2 x 2 level has
    // 8-byte rows but a staging pitch of 16, hence the copy row by row.
    std::vector<uint32_t> texels(uint64_t(size.width) * size.height);
    if (!KRD3DXReadRect(image, {0, 0, size.width, size.height}, texels.data())) return false;
    for (uint32_t y = 0; y < size.height; ++y)
        std::memcpy(staging.Bits(0) + uint64_t(y) * staging.Pitch(0), &texels[uint64_t(y) * size.width],
                    uint64_t(size.width) * 4);
    return true;
}

// Handles what RunDirect cannot: compressed levels, and sizes passed through on the way that
// belong to no destination level. The current image moves between a locked level and the two
// staging surfaces.
bool RunStaged(const sRun& run) {
    const sSize start = LevelSize(run.from, run.fromLevel);
    cIPixelFormat* stagingFormat =
        run.filter.compressed ? PixelFormatOfCode(D3DFMT_A8R8G8B8) : run.destination->GetPixelFormat();
    cStaging staging;
    if (!staging.Make(start, stagingFormat, run.filter.BytesPerPixel())) return false;
    // The current image: decoded into staging, else read in place from its locked level.
    std::unique_ptr<cLevelLock> held;
    // While current points into a texture level, held must keep that level's lock; once it points
    // into staging, no lock is needed.
    sImage current{nullptr, 0, start};
    if (run.filter.compressed) {
        if (!DecodeInto(run.from, run.fromLevel, staging)) return false;
        current = {staging.Bits(0), staging.Pitch(0), start};
    } else {
        held = std::make_unique<cLevelLock>(run.from, run.fromLevel, true);
        if (!held->Locked()) return false;
        current = {held->Get().bits, uint32_t(held->Get().pitch), start};
    }
    // With three halvings, toGo runs 2, 1, 0: two images go to staging and the third fills the
    // first level. From then on toGo restarts at 1, so each halving fills a level.
    uint32_t level = run.firstLevel, toGo = run.halvings;
    while (level < run.destination->GetLevelCount()) {
        const sSize next = current.size.Halved();
        const bool fills = --toGo == 0;
        // Checked before the write, since the filter sizes its output from the source and would
        // overrun a smaller level.
        if (fills && !(next == LevelSize(run.destination, level))) return false;
        if (fills && !run.filter.compressed) {
            // An uncompressed level is filtered straight into the destination. The lock being read
            // stays in held until the halving is done, and only then is replaced by the new one.
            auto target = std::make_unique<cLevelLock>(run.destination, level, false);
            if (!target->Locked()) return false;
            run.filter.Halve(run.tent, current.bits, current.pitch, current.size, target->Get().bits,
                             uint32_t(target->Get().pitch));
            current = {target->Get().bits, uint32_t(target->Get().pitch), next};
            held = std::move(target);  // the next step reads it
        } else {
            // Picks the surface not being read. A first image read from a texture level goes to
            // surface 0, then the two alternate; a decoded image already sits in surface 0, so its
            // first halving goes to surface 1.
            const int k = staging.Next(current.bits);
            run.filter.Halve(run.tent, current.bits, current.pitch, current.size, staging.Bits(k), staging.Pitch(k));
            // Released only after the filter has finished reading from it.
            held.reset();
            current = {staging.Bits(k), staging.Pitch(k), next};
            if (fills) {
                // The converter encodes the staged texels into the compressed level. current stays
                // on the unencoded texels, so the next level is not filtered from compressed data.
                // The rectangle is the level's own size, as the staging surface may be larger.
                cISurface* target = run.destination->GetLevelSurface(level);
                const cKRRect whole{0, 0, int32_t(next.width), int32_t(next.height)};
                if (!target || !GetSurfaceConverter()->CopyRect(staging.Surface(k), whole, target, whole, nullptr))
                    return false;
            }
        }
        if (fills) ++level, toGo = 1;
    }
    return true;
}

// The run for a source whose matched level was copied, or for none matched; false when
// the sizes or formats rule generation out.
bool Generate(sRun run) {
    run.filter = FilterFor(run.destination->GetPixelFormat()->GetFormatCode());
    if (run.filter.kind == sFilter::eKind::kNone) return false;
    // The filters write the layout they read, so no run converts between formats.
    if (run.from->GetPixelFormat()->GetFormatCode() != run.destination->GetPixelFormat()->GetFormatCode())
        return false;
    // A destination whose levels are already filled succeeds here, but only after its format has
    // passed the tests above.
    if (run.firstLevel >= run.destination->GetLevelCount()) return true;
    // RunDirect takes exactly one halving before the first level; two or more need staging for the
    // sizes between.
    if (run.filter.compressed || run.halvings >= 2) return RunStaged(run);
    return RunDirect(run);
}

}  // namespace

bool GenerateMipLevels(cITexture* source, cITexture* destination, bool highQuality) {
    if (!source || !destination || source->GetLevelCount() == 0 || destination->GetLevelCount() == 0) return false;
    if (!source->GetPixelFormat() || !destination->GetPixelFormat()) return false;
    const sSize top = LevelSize(destination, 0);
    const uint32_t sourceCount = source->GetLevelCount(), count = destination->GetLevelCount();
    uint32_t matched = sourceCount;
    // The search stops at the first source level whose width and height both equal the
    // destination's top.
    for (uint32_t level = 0; level < sourceCount && matched == sourceCount; ++level)
        if (LevelSize(source, level) == top) matched = level;
    const sSize base = LevelSize(source, matched < sourceCount ? matched : sourceCount - 1);
    // Applies to plain copies as well: a matched level of 48 x 48 is refused even if every level
    // could be copied.
    if (!IsPowerOfTwo(base.width) || !IsPowerOfTwo(base.height)) return false;

    sRun run;
    run.destination = destination;
    run.tent = highQuality;
    if (matched < sourceCount) {
        // Within one texture, level 0 always matches itself, so nothing is copied and the chain is
        // built from level 1 down.
        if (source == destination) {
            run.from = destination;
            run.fromLevel = 0;
            run.firstLevel = 1;
            run.halvings = 1;
            return Generate(run);
        }
        cIPixelFormat* from = source->GetPixelFormat();
        cIPixelFormat* to = destination->GetPixelFormat();
        // Counts source levels from the match onward: 10 levels matched at 2 leave 8, enough for a
        // destination of 8 but not of 9. If they fall short, only the top is copied and the others
        // are filtered from it.
        const bool enough = sourceCount - matched >= count;
        const bool same = from->GetFormatCode() == to->GetFormatCode();
        // Differing formats are accepted only for widening, and only if the source supplies the
        // whole chain.
        if (!same && !(enough && CanWiden(from, to))) return false;
        const uint32_t copied = enough ? count : 1;
        for (uint32_t level = 0; level < copied; ++level)
            if (!CopyLevel(source, matched + level, destination, level, !same)) return false;
        if (enough) return true;
        run.from = destination;
        run.fromLevel = 0;
        run.firstLevel = 1;
        run.halvings = 1;
        return Generate(run);
    }
    // No level matched: halve the last level down to the destination's size.
    sSize size = base;
    uint32_t halvings = 0;
    while (!(size == top)) {
        // Gives up once a side drops below its goal: 256 x 64 toward 64 x 64 passes through 128 x
        // 32 and fails. The 1 x 1 test ends the loop where halving no longer changes the size.
        if (size.width < top.width || size.height < top.height || (size.width == 1 && size.height == 1)) return false;
        size = size.Halved();
        ++halvings;
    }
    run.from = source;
    run.fromLevel = sourceCount - 1;
    run.firstLevel = 0;
    // At least 1 here, because an equal size would have matched above. Going from 256 x 256 to 64
    // x 64 takes 2 and is therefore staged.
    run.halvings = halvings;
    return Generate(run);
}

}  // namespace nKRGraphic4

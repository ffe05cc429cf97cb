/*
 * Builds a DXT1 texture level by laying layers over a base, one 4x4 block at a time. A block's
 * current content is either its compressed bytes or, while its dirty bit is set, its sixteen
 * decoded texels. Init loads the base, Overlay can then be called for layer after layer, and Write
 * encodes the dirty blocks before copying everything out. Fully opaque compressed blocks replace
 * the content without decoding, so only blocks that need mixing, or that come from plain texels,
 * pay for an encode. The dirty count must match the set bits, because range clearing stops when it
 * reaches zero.
 */
#include "characters/skin/NQDXTBlockTracker.h"

#include "framework/com/KRAutoRef.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "platform/SystemInfo.h"
#include "platform/d3d9/DXTBlock.h"
#include "resdb/persist/ISGResource.h"
#include "scenegraph/resources/IImageData.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <immintrin.h>  // SSE2 (the x86-64 baseline); AVX2 where the processor has it

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

// Runs of blocks are copied over the sBlock array as raw bytes, so padding in the struct would
// shift every block after the first.
static_assert(sizeof(cNQDXTBlockTracker::sBlock) == cNQDXTBlockTracker::kBlockBytes, "blocks are stored as DXT1 bytes");

namespace nNQDXTBlockTracker {

constexpr uint32_t kSide = 4;
// Full weight is 256 rather than 255, so that Blend can divide with a shift by 8.
constexpr uint32_t kFullWeight = 256;
constexpr uint32_t kOpaqueAlpha = 0xff;
// Every texel has index 3, which is transparent in a three-colour DXT1 block.
constexpr uint32_t kAllTransparent = 0xffffffffu;
constexpr uint32_t kDXT3FullAlpha = 15;
// The weight of each 4-bit DXT3 alpha (0 to 256; 8 gives 137).
constexpr uint32_t kDXT3Weights[16] = {0, 17, 34, 51, 68, 85, 102, 119, 137, 154, 171, 188, 205, 222, 239, 256};
// Swaps colour indices 0 and 1, and 2 and 3: the indices of a block whose end points swap.
constexpr uint32_t kSwapEndPointIndices = 0x55555555u;
// DXT3 and DXT5 blocks keep 8 bytes of alpha first and the colour half after them.
constexpr uint32_t kDXTColourOffset = 8;
constexpr uint32_t kDXT35BlockBytes = 16;
// DXT1 blocks laid one by one after a group of them failed the four-colour test.
constexpr uint32_t kBlocksAloneAfterStop = 8;

// DXT fields are stored low byte first; building them from bytes also works at any alignment.
uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Load32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Zero means the format isn't a block format, and Covers and Init rely on that to fall back to
// TexelBytesOf.
uint32_t BlockBytesOf(uint32_t format) {
    if (format == kSGImageDXT1) return cNQDXTBlockTracker::kBlockBytes;
    if (format == kSGImageDXT3 || format == kSGImageDXT5) return kDXT35BlockBytes;
    return 0;
}

uint32_t TexelBytesOf(uint32_t format) {
    if (format == kSGImageARGB32) return 4;
    if (format == kSGImageRGB24) return 3;
    return 0;
}

// Whether the level's bytes hold every row its format and size call for.
bool Covers(const sNQTrackerLevel& level) {
    if (!level.data || level.width == 0 || level.height == 0) return false;
    uint64_t rowBytes = 0, rows = 0;
    if (const uint32_t block = BlockBytesOf(level.format)) {
        // Partial blocks count as whole ones: a DXT1 level 5 texels wide has (5 + 3) / 4 = 2
        // blocks, or 16 bytes, per row. The sums are 64-bit so that sizes near the 32-bit limit
        // don't wrap.
        rowBytes = uint64_t(block) * ((uint64_t(level.width) + 3) / kSide);
        rows = (uint64_t(level.height) + 3) / kSide;
    } else if (const uint32_t texel = TexelBytesOf(level.format)) {
        rowBytes = uint64_t(texel) * level.width;
        rows = level.height;
    } else {
        return false;
    }
    // The last row needs only its own bytes, not a full pitch: two 16-byte rows at pitch 20 need
    // 36 bytes. Neither dimension is zero here, so rows - 1 can't wrap.
    return level.pitch >= rowBytes && (rows - 1) * level.pitch + rowBytes <= level.size;
}

// Four DXT1 blocks' colour words in one vector, a mask of the ones whose colour0 is above
// colour1 (bytes 0-1 of each 32-bit lane): the end points compared as signed words after
// flipping their top bits (unsigned order).
constexpr int kFourColourMask = 0x3333;
int FourColourMask(__m128i low, __m128i high) {
    // Takes 32-bit lanes 0 and 2 of each input, which are the colour words of the four blocks; the
    // index words are left out.
    const __m128i colours =
        _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(low), _mm_castsi128_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i flipped = _mm_xor_si128(colours, _mm_set1_epi16(int16_t(0x8000)));
    // The shift brings colour1 down beside colour0. The comparison of the upper half of each lane
    // means nothing, so 0x3333 keeps only the two mask bits of the lower half.
    return _mm_movemask_epi8(_mm_cmpgt_epi16(flipped, _mm_srli_epi32(flipped, 16))) & kFourColourMask;
}

// The same on eight blocks, for processors with AVX2 (chosen at run time).
constexpr uint32_t kFourColourMaskWide = 0x33333333u;
// The shuffle works within each 128-bit half, so the blocks come out in mixed order. That does no
// harm, because the mask is only tested for being complete and never used to tell which block
// failed.
__attribute__((target("avx2"))) uint32_t FourColourMaskWide(__m256i low, __m256i high) {
    const __m256i colours = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(low), _mm256_castsi256_ps(high), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i flipped = _mm256_xor_si256(colours, _mm256_set1_epi16(int16_t(0x8000)));
    return uint32_t(_mm256_movemask_epi8(_mm256_cmpgt_epi16(flipped, _mm256_srli_epi32(flipped, 16)))) &
           kFourColourMaskWide;
}

// Sixteen blocks a step, one test for both halves.
constexpr uint32_t kWideGroup = 16;
__attribute__((target("avx2"))) uint32_t CopyFourColourGroupsWide(const uint8_t* from, uint8_t* to, uint32_t count) {
    uint32_t i = 0;
    for (; i + kWideGroup <= count; i += kWideGroup) {
        const __m256i* in = reinterpret_cast<const __m256i*>(from + uint64_t(i) * cNQDXTBlockTracker::kBlockBytes);
        const __m256i a = _mm256_loadu_si256(in), b = _mm256_loadu_si256(in + 1);
        const __m256i c = _mm256_loadu_si256(in + 2), d = _mm256_loadu_si256(in + 3);
        // The test comes before the stores, so a group holding even one block that isn't
        // four-colour leaves the destination untouched.
        if ((FourColourMaskWide(a, b) & FourColourMaskWide(c, d)) != kFourColourMaskWide) break;
        __m256i* out = reinterpret_cast<__m256i*>(to + uint64_t(i) * cNQDXTBlockTracker::kBlockBytes);
        _mm256_storeu_si256(out, a);
        _mm256_storeu_si256(out + 1, b);
        _mm256_storeu_si256(out + 2, c);
        _mm256_storeu_si256(out + 3, d);
    }
    return i;
}

// Copies DXT1 blocks for as long as every one is four-colour, eight at a time, each group
// checked as it is loaded and stored only when it passed: the layer is read once. Answers
// how many blocks it copied (whole groups; the caller takes the rest).
uint32_t CopyFourColourGroups(const uint8_t* from, uint8_t* to, uint32_t count) {
    constexpr uint32_t kGroup = 8;
    // The narrow loop carries on where the wide one stopped. With 40 good blocks, the wide loop
    // copies 32 and this one 8; if block 12 fails, the wide loop copies none, and this one still
    // copies the first 8.
    uint32_t i = platform::ProcessorHasWideVectors() ? CopyFourColourGroupsWide(from, to, count) : 0;
    for (; i + kGroup <= count; i += kGroup) {
        const __m128i* in = reinterpret_cast<const __m128i*>(from + uint64_t(i) * cNQDXTBlockTracker::kBlockBytes);
        const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
        const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
        if ((FourColourMask(a, b) & FourColourMask(c, d)) != kFourColourMask) break;
        __m128i* out = reinterpret_cast<__m128i*>(to + uint64_t(i) * cNQDXTBlockTracker::kBlockBytes);
        _mm_storeu_si128(out, a);
        _mm_storeu_si128(out + 1, b);
        _mm_storeu_si128(out + 2, c);
        _mm_storeu_si128(out + 3, d);
    }
    return i;
}

}  // namespace nNQDXTBlockTracker

// Fills a plain view of one image level. The output is reset first, so a failure leaves it empty
// and not half filled.
bool NQTrackerLevelOf(cIImageData* image, uint32_t level, sNQTrackerLevel& out) {
    out = {};
    if (!image || level >= image->GetLevelCount()) return false;
    cKRAutoRef<cILevelInfo> info;
    cISGResource* resource = image->GetLevelResource(level);
    if (!resource || !resource->QueryInterface(cILevelInfo::kIID, info.ReceiveVoid())) return false;
    // The view borrows the pixels: the interface reference is given back on return, so the image
    // has to keep the level alive while the view is used.
    out.data = info->GetPixels();
    // A level without pixels gets size 0, and Covers then turns it down.
    out.size = out.data ? info->GetPixelCount() : 0;
    out.width = info->GetWidth();
    out.height = info->GetHeight();
    out.pitch = info->GetPitch();
    out.format = image->GetFormat();
    return true;
}

// Mixes four 8-bit channels with a weight from 0 to 256; a larger weight would wrap `keep`. Base
// 0, layer 255 and weight 128 give (32640 + 128) >> 8 = 128, and weight 256 returns the layer
// exactly.
uint32_t cNQDXTBlockTracker::Blend(uint32_t base, uint32_t layer, uint32_t weight) {
    // Two channels at once: each 16-bit lane holds base * (256 - w) + layer * w + 128,
    // which is below 65536, so the lanes never carry into each other.
    constexpr uint32_t kLanes = 0x00ff00ffu, kRound = 0x00800080u;
    const uint32_t keep = nNQDXTBlockTracker::kFullWeight - weight;
    const uint32_t rb = (((base & kLanes) * keep + (layer & kLanes) * weight + kRound) >> 8) & kLanes;
    // Alpha and green are shifted down into the same two lanes, which leaves the room above each
    // that the product needs.
    const uint32_t ag = ((((base >> 8) & kLanes) * keep + ((layer >> 8) & kLanes) * weight + kRound) >> 8) & kLanes;
    return rb | (ag << 8);
}

void cNQDXTBlockTracker::DXT5Weights(uint8_t a0, uint8_t a1, uint32_t out[8]) {
    constexpr uint32_t kScale = 65793, kHalf = 0x8000;
    // Rescales alpha from 0-255 to 0-256 with rounding: 255 becomes 256 and 128 becomes 129.
    const uint32_t w0 = (a0 * kScale + kHalf) >> 16, w1 = (a1 * kScale + kHalf) >> 16;
    out[0] = w0;
    out[1] = w1;
    // The order of the two alphas selects the DXT5 mode; this one has six steps between the ends.
    // With 255 and 0 the weights run 256 and 0, then 219 down to 36.
    if (a0 > a1) {
        // Steps are kept in 16.16 fixed point so that the fractions add up along the way instead
        // of being lost at each entry.
        const uint32_t step = ((w0 - w1) << 16) / 7;
        uint32_t value = w0 << 16;
        for (uint32_t k = 2; k < 8; ++k) {
            value -= step;
            out[k] = value >> 16;
        }
    } else {
        // This mode has four steps between the ends, and the last two entries are fixed at nothing
        // and full. Equal alphas give a step of 0, so entries 0 to 5 are all the same.
        const uint32_t step = ((w1 - w0) << 16) / 5;
        uint32_t value = w0 << 16;
        for (uint32_t k = 2; k < 6; ++k) {
            value += step;
            out[k] = value >> 16;
        }
        out[6] = 0;
        out[7] = nNQDXTBlockTracker::kFullWeight;
    }
}

// Turns the colour half of a DXT3 or DXT5 block into a DXT1 block of the same colours. Those
// formats read it as four-colour whatever the order of the end points, but DXT1 does so only when
// colour0 is above colour1, hence the swap and the matching change of indices.
cNQDXTBlockTracker::sBlock cNQDXTBlockTracker::NormaliseColourHalf(const uint8_t* colour) {
    using namespace nNQDXTBlockTracker;
    sBlock block{Load16(colour), Load16(colour + 2), Load32(colour + 4)};
    if (block.colour1 < block.colour0) return block;
    std::swap(block.colour0, block.colour1);
    // Equal end points give one colour whatever the index; 0 keeps the block four-colour.
    block.indices = block.colour0 == block.colour1 ? 0 : block.indices ^ kSwapEndPointIndices;
    return block;
}

void cNQDXTBlockTracker::DecodeColourHalf(const uint8_t* colour, bool threeColour, uint32_t out[kBlockTexels]) {
    using namespace nNQDXTBlockTracker;
    uint32_t palette[4];
    KRD3DDXTColourPalette(Load16(colour), Load16(colour + 2), threeColour, palette);
    const uint32_t indices = Load32(colour + 4);
    // Texel t has its two index bits at position 2t, counted from the lowest, row by row from the
    // top left.
    for (uint32_t t = 0; t < kBlockTexels; ++t) out[t] = palette[(indices >> (2 * t)) & 3];
}

bool cNQDXTBlockTracker::Resize(uint32_t width, uint32_t height) {
    Free();
    // Adding 3 in 64 bits rounds up without wrapping: a width of 6 gives 2 blocks.
    mAcross = uint32_t((uint64_t(width) + 3) >> 2);
    mDown = uint32_t((uint64_t(height) + 3) >> 2);
    // The product is kept in 32 bits; Init checks that the block count fits before it calls this.
    mCount = mAcross * mDown;
    mCompressed.assign(mCount, sBlock{});
    mDecoded.assign(mCount, sDecoded{});
    // One bit per block in 32-bit words, rounded up, so 33 blocks take two words.
    mDirty.assign((uint64_t(mCount) + 31) >> 5, 0);
    mDirtyCount = 0;
    return true;
}

void cNQDXTBlockTracker::Free() {
    mAcross = mDown = mCount = mDirtyCount = 0;
    // Swapping with an empty vector lets the memory go, which clear() need not do.
    std::vector<sBlock>().swap(mCompressed);
    std::vector<sDecoded>().swap(mDecoded);
    std::vector<uint32_t>().swap(mDirty);
}

// Raises the count unconditionally, so callers must know that the bit is clear; setting it twice
// would leave the count too high.
void cNQDXTBlockTracker::SetDirtyBit(uint32_t block) {
    mDirty[block >> 5] |= 1u << (block & 31);
    ++mDirtyCount;
}

// Makes the decoded texels the block's current content. A block already dirty is left alone,
// because its compressed bytes are out of date and decoding them again would undo earlier
// blending.
void cNQDXTBlockTracker::MarkDirty(uint32_t block) {
    if (IsDirty(block)) return;
    const sBlock& compressed = mCompressed[block];
    uint8_t bytes[kBlockBytes];
    std::memcpy(bytes, &compressed.colour0, 2);
    std::memcpy(bytes + 2, &compressed.colour1, 2);
    std::memcpy(bytes + 4, &compressed.indices, 4);
    DecodeColourHalf(bytes, true, mDecoded[block].texels);
    SetDirtyBit(block);
}

// The decoded texels stay in memory but no longer count; the caller supplies the compressed
// content that now does.
void cNQDXTBlockTracker::MarkClean(uint32_t block) {
    if (!IsDirty(block)) return;
    mDirty[block >> 5] &= ~(1u << (block & 31));
    --mDirtyCount;
}

// Clears the bits from begin up to but not including end, a word at a time, and leaves neighbours
// in the outer words alone. For 30 to 35 it clears bits 30 and 31 of word 0 and bits 0 to 2 of
// word 1.
void cNQDXTBlockTracker::MarkRangeClean(uint32_t begin, uint32_t end) {
    constexpr uint32_t kWordBits = 32, kAll = ~0u;
    if (begin >= end) return;
    const uint32_t firstWord = begin / kWordBits, lastWord = (end - 1) / kWordBits;
    // Nothing is left to clear once the count is zero, so copying over a clean tracker costs
    // almost nothing here.
    for (uint32_t word = firstWord; word <= lastWord && mDirtyCount != 0; ++word) {
        uint32_t mask = kAll;
        if (word == firstWord) mask &= kAll << (begin % kWordBits);
        if (word == lastWord) mask &= kAll >> (kWordBits - 1 - (end - 1) % kWordBits);
        const uint32_t cleared = mDirty[word] & mask;
        if (cleared == 0) continue;
        // Only bits that were really set are taken off the count.
        mDirtyCount -= uint32_t(std::popcount(cleared));
        mDirty[word] &= ~mask;
    }
}

// Reads one 4x4 block from a level of plain texels into 32-bit values with alpha in the top byte.
void cNQDXTBlockTracker::GatherTexels(const sNQTrackerLevel& level, uint32_t bytesPerTexel, uint32_t block,
                                      uint32_t out[kBlockTexels]) const {
    using namespace nNQDXTBlockTracker;
    const uint32_t x0 = (block % mAcross) * kSide, y0 = (block / mAcross) * kSide;
    for (uint32_t row = 0; row < kSide; ++row) {
        // Where the size isn't a multiple of four, the last row and column are repeated: in a
        // level 6 wide, the second block covers x 4 to 7, and positions 6 and 7 read column 5.
        const uint32_t y = std::min(y0 + row, level.height - 1);
        const uint8_t* line = level.data + uint64_t(y) * level.pitch;
        for (uint32_t column = 0; column < kSide; ++column) {
            const uint8_t* texel = line + uint64_t(std::min(x0 + column, level.width - 1)) * bytesPerTexel;
            // Three-byte texels carry no alpha and count as opaque.
            const uint32_t alpha = bytesPerTexel == 4 ? texel[3] : kOpaqueAlpha;
            out[row * kSide + column] = uint32_t(texel[0]) | uint32_t(texel[1]) << 8 | uint32_t(texel[2]) << 16 |
                                        alpha << 24;
        }
    }
}

bool cNQDXTBlockTracker::Init(cIImageData* image, uint32_t level) {
    sNQTrackerLevel view;
    if (!NQTrackerLevelOf(image, level, view)) {
        // A failed Init empties the tracker; Overlay then does nothing and Write answers false, so
        // no earlier content is mistaken for the new base.
        Free();
        return false;
    }
    return Init(view);
}

bool cNQDXTBlockTracker::Init(const sNQTrackerLevel& level) {
    using namespace nNQDXTBlockTracker;
    const uint64_t blocks = ((uint64_t(level.width) + 3) / kSide) * ((uint64_t(level.height) + 3) / kSide);
    if (!Covers(level) || blocks > std::numeric_limits<uint32_t>::max()) {
        Free();
        return false;
    }
    Resize(level.width, level.height);
    const uint32_t blockBytes = BlockBytesOf(level.format);
    for (uint32_t i = 0; i < mCount; ++i) {
        if (const uint32_t texelBytes = TexelBytesOf(level.format)) {
            // Plain texels start out dirty, with no compressed form until EncodeDirty makes one.
            GatherTexels(level, texelBytes, i, mDecoded[i].texels);
            SetDirtyBit(i);
            continue;
        }
        const uint8_t* block =
            level.data + uint64_t(i / mAcross) * level.pitch + uint64_t(i % mAcross) * blockBytes;
        // A DXT1 base is kept bit for bit, three-colour blocks included. Of DXT3 and DXT5 only the
        // colour half is used, so the base's alpha is dropped.
        if (level.format == kSGImageDXT1)
            mCompressed[i] = sBlock{Load16(block), Load16(block + 2), Load32(block + 4)};
        else
            mCompressed[i] = NormaliseColourHalf(block + kDXTColourOffset);
    }
    return true;
}

void cNQDXTBlockTracker::Overlay(cIImageData* layer, uint32_t level) {
    sNQTrackerLevel view;
    if (NQTrackerLevelOf(layer, level, view)) Overlay(view);
}

void cNQDXTBlockTracker::Overlay(const sNQTrackerLevel& layer) {
    using namespace nNQDXTBlockTracker;
    if (mCount == 0 || !Covers(layer)) return;
    // Sizes are compared in blocks, not texels, so a layer 5 wide fits a tracker 8 wide, both
    // being two blocks across.
    if ((uint64_t(layer.width) + 3) / kSide != mAcross || (uint64_t(layer.height) + 3) / kSide != mDown) return;
    const uint32_t blockBytes = BlockBytesOf(layer.format);
    if (layer.format == kSGImageDXT1) {
        // Rows without gaps between them are one run of blocks, as the tracker keeps them.
        if (uint64_t(layer.pitch) == uint64_t(mAcross) * kBlockBytes) {
            OverlayDXT1Run(layer.data, 0, mCount);
            return;
        }
        for (uint32_t row = 0; row < mDown; ++row)
            OverlayDXT1Run(layer.data + uint64_t(row) * layer.pitch, row * mAcross, mAcross);
        return;
    }
    for (uint32_t row = 0, i = 0; row < mDown; ++row) {
        const uint8_t* line = layer.data + uint64_t(row) * layer.pitch;
        for (uint32_t column = 0; column < mAcross; ++column, ++i) {
            const uint8_t* block = line + uint64_t(column) * blockBytes;
            switch (layer.format) {
                case kSGImageARGB32: {
                    uint32_t texels[kBlockTexels];
                    GatherTexels(layer, 4, i, texels);
                    OverlayTexels(texels, i);
                    break;
                }
                case kSGImageDXT1: OverlayDXT1(block, i); break;
                case kSGImageDXT3: OverlayDXT3(block, i); break;
                case kSGImageDXT5: OverlayDXT5(block, i); break;
                // Formats without a case, such as RGB24, leave the content unchanged even though
                // Covers accepts them.
                default: return;
            }
        }
    }
}

void cNQDXTBlockTracker::OverlayDXT1Run(const uint8_t* blocks, uint32_t first, uint32_t count) {
    using namespace nNQDXTBlockTracker;
    uint8_t* const compressed = reinterpret_cast<uint8_t*>(&mCompressed[first]);
    // Each pass moves forward even when the group copy takes nothing, because at least one block
    // is then laid singly.
    for (uint32_t done = 0; done < count;) {
        const uint32_t copied = CopyFourColourGroups(blocks + uint64_t(done) * kBlockBytes,
                                                     compressed + uint64_t(done) * kBlockBytes, count - done);
        // Copied blocks must lose their dirty bits, or EncodeDirty would later write stale decoded
        // texels over them.
        MarkRangeClean(first + done, first + done + copied);
        done += copied;
        // The group that stopped the copy (or the last few blocks) goes block by block;
        // copying resumes after it, so a layer of many three-colour blocks pays one failed
        // test per group, not per block.
        const uint32_t alone = std::min(count - done, kBlocksAloneAfterStop);
        for (uint32_t k = 0; k < alone; ++k, ++done) OverlayDXT1(blocks + uint64_t(done) * kBlockBytes, first + done);
    }
}

void cNQDXTBlockTracker::OverlayDXT1(const uint8_t* layer, uint32_t block) {
    using namespace nNQDXTBlockTracker;
    sBlock incoming;
    // The layer's bytes may lie at any address, so the block is copied out before its fields are
    // read.
    std::memcpy(&incoming, layer, kBlockBytes);
    if (incoming.colour1 < incoming.colour0) {
        // The common case: an opaque block replaces the content as it is.
        mCompressed[block] = incoming;
        // Skips the call when none of the 32 blocks in this word is dirty, which is common after
        // long opaque stretches.
        if (mDirty[block >> 5]) MarkClean(block);
        return;
    }
    if (incoming.indices == kAllTransparent) return;
    // The old content must be decoded before the loop, since transparent texels let it show
    // through.
    MarkDirty(block);
    uint32_t texels[kBlockTexels];
    DecodeColourHalf(layer, true, texels);
    // A texel that decodes to zero as a whole is transparent and keeps the old colour; the others
    // replace it outright, since DXT1 has no partial alpha.
    for (uint32_t t = 0; t < kBlockTexels; ++t)
        if (texels[t] != 0) mDecoded[block].texels[t] = texels[t];
}

// Mixes a DXT3 or DXT5 colour half into the block, one weight per texel. The colours are decoded
// with the three-colour flag off, as these formats have only the four-colour mode.
void cNQDXTBlockTracker::BlendWeights(const uint8_t* colour, const uint32_t* weights, uint32_t block) {
    MarkDirty(block);
    uint32_t texels[kBlockTexels];
    DecodeColourHalf(colour, false, texels);
    uint32_t* current = mDecoded[block].texels;
    for (uint32_t t = 0; t < kBlockTexels; ++t) current[t] = Blend(current[t], texels[t], weights[t]);
}

void cNQDXTBlockTracker::OverlayDXT3(const uint8_t* layer, uint32_t block) {
    using namespace nNQDXTBlockTracker;
    uint32_t weights[kBlockTexels];
    bool allFull = true, anyVisible = false;
    for (uint32_t t = 0; t < kBlockTexels; ++t) {
        // Two texels share a byte, the even one in the low half: texel 5 is the high half of byte
        // 2.
        const uint32_t alpha = (layer[t / 2] >> ((t & 1) * 4)) & 0xf;
        weights[t] = kDXT3Weights[alpha];
        allFull = allFull && alpha == kDXT3FullAlpha;
        anyVisible = anyVisible || alpha != 0;
    }
    // An opaque block is taken over in compressed form, which avoids a decode and a lossy
    // re-encode. One with no visible texel changes nothing, so it isn't marked dirty either.
    if (allFull) {
        mCompressed[block] = NormaliseColourHalf(layer + kDXTColourOffset);
        MarkClean(block);
    } else if (anyVisible) {
        BlendWeights(layer + kDXTColourOffset, weights, block);
    }
}

void cNQDXTBlockTracker::OverlayDXT5(const uint8_t* layer, uint32_t block) {
    using namespace nNQDXTBlockTracker;
    uint32_t palette[8];
    DXT5Weights(layer[0], layer[1], palette);
    uint64_t indices = 0;
    // The six index bytes form one 48-bit number, low byte first, because 3-bit indices straddle
    // bytes: texel 5 uses bits 15 to 17, the last of byte 1 and the first two of byte 2.
    for (uint32_t b = 0; b < 6; ++b) indices |= uint64_t(layer[2 + b]) << (8 * b);
    uint32_t weights[kBlockTexels];
    bool allFull = true, anyVisible = false;
    for (uint32_t t = 0; t < kBlockTexels; ++t) {
        weights[t] = palette[(indices >> (3 * t)) & 7];
        // The looked-up weights are tested rather than the end alphas, since a block can be fully
        // opaque through the fixed entry 7 alone.
        allFull = allFull && weights[t] == kFullWeight;
        anyVisible = anyVisible || weights[t] != 0;
    }
    if (allFull) {
        mCompressed[block] = NormaliseColourHalf(layer + kDXTColourOffset);
        MarkClean(block);
    } else if (anyVisible) {
        BlendWeights(layer + kDXTColourOffset, weights, block);
    }
}

// Lays sixteen plain texels over the block, and has the same two shortcuts for all opaque and all
// transparent as the compressed formats.
void cNQDXTBlockTracker::OverlayTexels(const uint32_t* layer, uint32_t block) {
    using namespace nNQDXTBlockTracker;
    bool allOpaque = true, anyVisible = false;
    for (uint32_t t = 0; t < kBlockTexels; ++t) {
        allOpaque = allOpaque && (layer[t] >> 24) == kOpaqueAlpha;
        anyVisible = anyVisible || (layer[t] >> 24) != 0;
    }
    if (allOpaque) {
        // Every texel is replaced: the compressed content need not be decoded first.
        if (!IsDirty(block)) SetDirtyBit(block);
        std::memcpy(mDecoded[block].texels, layer, sizeof(sDecoded));
        return;
    }
    if (!anyVisible) return;
    MarkDirty(block);
    uint32_t* current = mDecoded[block].texels;
    // The layer's own alpha is mixed along with its colours, as Blend treats the four channels
    // alike.
    for (uint32_t t = 0; t < kBlockTexels; ++t) current[t] = Blend(current[t], layer[t], AlphaWeight(layer[t] >> 24));
}

// Brings the compressed array up to date, so that it alone describes the whole level. With nothing
// dirty it converts nothing and answers true.
bool cNQDXTBlockTracker::EncodeDirty() {
    using namespace nNQDXTBlockTracker;
    nKRGraphic4::cIPixelFormatRegistry* registry = nKRGraphic4::GetPixelFormatRegistry();
    nKRGraphic4::cIPixelFormat* texelFormat = registry->FindRGBPixelFormat(32, 0, 8, 8, 8);
    nKRGraphic4::cIPixelFormat* blockFormat = SGImagePixelFormat(kSGImageDXT1);
    // Missing formats are found before any bit is cleared, so this failure leaves the tracker as
    // it was.
    if (!texelFormat || !blockFormat) return false;
    cKRAutoRef<nKRGraphic4::cMemorySurface> surface(new nKRGraphic4::cMemorySurface);
    for (uint32_t row = 0; row < mDown; ++row) {
        uint32_t column = 0;
        while (column < mAcross) {
            const uint32_t first = row * mAcross + column;
            if (!IsDirty(first)) {
                ++column;
                continue;
            }
            // Neighbouring dirty blocks of one row share a converter call: with blocks 2, 3 and 4
            // dirty, the run is 3 and the source is an image 4 wide and 12 high. Runs end at the
            // row's end.
            uint32_t run = 0;
            while (column + run < mAcross && IsDirty(first + run)) MarkClean(first + run++);
            // A run of decoded blocks lies in memory as an image 4 texels wide and 4 x run
            // high, and its compressed blocks as one block per row of that image.
            surface->Attach(reinterpret_cast<uint8_t*>(&mCompressed[first]), blockFormat, kSide, kSide * run,
                            int32_t(kBlockBytes));
            if (!nKRGraphic4::GetSurfaceConverter()->LoadFromMemory(mDecoded[first].texels, texelFormat, kSide,
                                                                   kSide * run, kSide * 4, surface.Get()))
                return false;
            column += run;
        }
    }
    return true;
}

bool cNQDXTBlockTracker::Write(cIImageData* output, uint32_t level) {
    sNQTrackerLevel view;
    return NQTrackerLevelOf(output, level, view) && Write(view);
}

bool cNQDXTBlockTracker::Write(const sNQTrackerLevel& output) {
    using namespace nNQDXTBlockTracker;
    // The output must be DXT1 and exactly four texels per block in each direction, so a level 6
    // wide is refused where 8 is accepted.
    if (mCount == 0 || output.format != kSGImageDXT1 || uint64_t(output.width) != uint64_t(mAcross) * kSide ||
        uint64_t(output.height) != uint64_t(mDown) * kSide || !Covers(output))
        return false;
    // Encoding has to come first, because the copy below reads only the compressed array.
    if (!EncodeDirty()) return false;
    // Rows are copied separately because the output's pitch may be larger than a row of blocks;
    // bytes between rows are left untouched.
    for (uint32_t row = 0; row < mDown; ++row)
        std::memcpy(output.data + uint64_t(row) * output.pitch, &mCompressed[uint64_t(row) * mAcross],
                    uint64_t(mAcross) * kBlockBytes);
    return true;
}

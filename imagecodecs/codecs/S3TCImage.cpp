/*
 * Reads and writes the wrapper in front of S3TC blocks, and decodes the blocks into rows of 32-bit
 * pixels. A wrapper's kind and flags, or a format code, become an S3TCLayout, and the size sums,
 * block positions and decoding all go by that layout. S3TCDecodeWrapped joins the two halves for
 * reading. For writing, S3TCWriteWrapper must run before S3TCFinishWrapper, which looks up the
 * long-form bit in the header and replaces the recorded size.
 */
#include "imagecodecs/codecs/S3TCImage.h"

#include "imagecodecs/ImageCodec.h"
#include "imagecodecs/codecs/CodecSupport.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kTile = 4;
constexpr uint32_t kSuperTile = 8;
constexpr uint32_t kSuperTileBlocks = 4;
constexpr uint32_t kBytesPerPixel = 4;

// Gives the next multiple of step: 5 by 4 becomes 8, and 8 stays 8. The value must not be
// negative, as it is cast to unsigned.
uint64_t RoundUp(int64_t value, uint32_t step) { return (uint64_t(value) + step - 1) / step * step; }

uint32_t Side(const S3TCLayout& layout) { return layout.superTiles ? kSuperTile : kTile; }

uint32_t ReadBig(const uint8_t* at, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | at[i];
    return value;
}

// Fills from the last byte backwards, so value bits above count bytes are dropped.
void WriteBig(uint8_t* at, int count, uint32_t value) {
    for (int i = count - 1; i >= 0; --i, value >>= 8) at[i] = uint8_t(value);
}

bool LayoutForKind(uint8_t kind, uint8_t flags, S3TCLayout* layout) {
    *layout = S3TCLayout{};
    // The long-form bit concerns only the wrapper's field positions, so it is masked off before
    // the kind is compared.
    switch (kind & ~kS3TCKindLongForm) {
        case kS3TCKindDXT1: layout->variant = S3TCVariant::kDXT1; break;
        case kS3TCKindDXT3: layout->variant = S3TCVariant::kDXT3; break;
        case kS3TCKindDXT5: layout->variant = S3TCVariant::kDXT5; break;
        case kS3TCKindSuperTiled:
            layout->superTiles = true;
            layout->form.bigEndianEndpoints = true;
            layout->form.reversedIndexBytes = true;
            break;
        default: return false;
    }
    // Flags are applied after the switch, so they hold for super-tiled pictures as well.
    layout->form.endpoints1555 = (flags & kS3TCFlag1555) != 0;
    layout->premultiplied = (flags & kS3TCFlagPremultiplied) != 0;
    return true;
}

}  // namespace

bool S3TCLayoutForCode(uint32_t code, S3TCLayout* layout) {
    *layout = S3TCLayout{};
    switch (code) {
        case kS3TCCodeDXT1: return true;
        case kS3TCCodeDXT3: layout->variant = S3TCVariant::kDXT3; return true;
        case kS3TCCodeDXT5: layout->variant = S3TCVariant::kDXT5; return true;
        // A code carries no flag byte, so the shared super-tile settings are taken with flags of
        // 0.
        case kS3TCCodeSuperTiled: return LayoutForKind(kS3TCKindSuperTiled, 0, layout);
        default: return false;
    }
}

bool S3TCReadWrapper(const uint8_t* data, size_t size, S3TCWrapper* wrapper) {
    // Must precede any read of data, and lets S3TCDecodeWrapped subtract the wrapper's size
    // without wrapping round.
    if (size < kS3TCWrapperBytes)
        return CodecRefuse("S3TC wrapper of %zu bytes: needs %zu", size, kS3TCWrapperBytes);
    *wrapper = S3TCWrapper{};
    wrapper->kind = data[0];
    wrapper->longForm = (data[0] & kS3TCKindLongForm) != 0;
    if (data[1] != kS3TCWrapperMark)
        return CodecRefuse("S3TC wrapper mark 0x%02X: expected 0x%02X", data[1], kS3TCWrapperMark);
    // The long form has four size bytes and then the flags at 6. The short form has three, the
    // flags at 5 and a two-byte width at 6, so width keeps its default in the long form.
    if (wrapper->longForm) {
        wrapper->size = ReadBig(data + 2, 4);
        wrapper->flags = data[6];
    } else {
        wrapper->size = ReadBig(data + 2, 3);
        wrapper->flags = data[5];
        wrapper->width = ReadBig(data + 6, 2);
    }
    if (!LayoutForKind(wrapper->kind, wrapper->flags, &wrapper->layout))
        return CodecRefuse("S3TC wrapper kind 0x%02X is unknown", wrapper->kind);
    return true;
}

// The width is padded to whole tiles or super tiles, then counted in blocks: 9 pixels make 12 / 4
// = 3 blocks plain, but 16 / 4 = 4 super-tiled.
uint64_t S3TCBlocksAcross(const S3TCLayout& layout, int64_t width) { return RoundUp(width, Side(layout)) / kTile; }
uint64_t S3TCBlocksDown(const S3TCLayout& layout, int64_t height) { return RoundUp(height, Side(layout)) / kTile; }

uint64_t S3TCPayloadBytes(const S3TCLayout& layout, int64_t width, int64_t height) {
    // Sides below 1 are turned away before the casts, which would make a negative side huge.
    if (width < 1 || height < 1 || uint64_t(width) * uint64_t(height) > kImageMaxPixels) return 0;
    return S3TCBlocksAcross(layout, width) * S3TCBlocksDown(layout, height) * S3TCBlockBytes(layout.variant);
}

uint64_t S3TCBlockPosition(const S3TCLayout& layout, uint64_t blocksAcross, uint64_t bx, uint64_t by) {
    if (!layout.superTiles) return by * blocksAcross + bx;
    // Super tiles run in row order, each holding its 2 x 2 blocks together. With 4 blocks across,
    // block (3, 1) is in super tile 1 at place 1 x 2 + 1 = 3, so position 1 x 4 + 3 = 7; block (0,
    // 2) opens super tile 2 at position 8.
    const uint64_t superTilesAcross = (blocksAcross + 1) / 2;
    return ((by / 2) * superTilesAcross + bx / 2) * kSuperTileBlocks + (by % 2) * 2 + (bx % 2);
}

bool S3TCDecodeImage(const S3TCLayout& layout, const uint8_t* blocks, size_t size, int32_t width, int32_t height,
                     uint8_t* pixels, int32_t pitch) {
    if (!CodecSizeAcceptable("S3TC", width, height, 32)) return false;
    // Counts padding blocks too, so once this size is met each position computed in the loop lies
    // inside the data.
    const uint64_t needed = S3TCPayloadBytes(layout, width, height);
    if (needed > size)
        return CodecRefuse("S3TC picture of %d x %d needs %llu bytes of blocks, the data holds %zu", width, height,
                           static_cast<unsigned long long>(needed), size);
    // Positions need the padded row length, while the loop visits only blocks that show. A
    // super-tiled picture 9 pixels wide has 4 blocks across and 3 visible.
    const uint64_t across = S3TCBlocksAcross(layout, width);
    const uint64_t down = (uint64_t(height) + kTile - 1) / kTile;  // blocks below the picture are never shown
    const uint64_t visibleAcross = (uint64_t(width) + kTile - 1) / kTile;
    const size_t blockBytes = S3TCBlockBytes(layout.variant);
    uint8_t decoded[kS3TCBlockPixels * kBytesPerPixel];
    for (uint64_t by = 0; by < down; ++by)
        for (uint64_t bx = 0; bx < visibleAcross; ++bx) {
            // Decoding goes through a local tile, because a block always yields 16 pixels and an
            // edge block may show fewer; only the visible rows and columns are copied out.
            S3TCDecodeBlock(blocks + S3TCBlockPosition(layout, across, bx, by) * blockBytes, layout.variant,
                            layout.form, decoded);
            if (layout.premultiplied) S3TCUnpremultiply(decoded);
            const uint64_t columns = std::min<uint64_t>(kTile, uint64_t(width) - bx * kTile);
            const uint64_t rows = std::min<uint64_t>(kTile, uint64_t(height) - by * kTile);
            for (uint64_t row = 0; row < rows; ++row)
                std::memcpy(CallerRow(pixels, pitch, int64_t(by * kTile + row)) + bx * kTile * kBytesPerPixel,
                            &decoded[row * kTile * kBytesPerPixel], columns * kBytesPerPixel);
        }
    return true;
}

bool S3TCDecodeWrapped(const uint8_t* data, size_t size, int32_t width, int32_t height, uint8_t* pixels,
                       int32_t pitch) {
    S3TCWrapper wrapper;
    if (!S3TCReadWrapper(data, size, &wrapper)) return false;
    // The wrapper's own size and width are not consulted: the caller's width and height set the
    // picture, and the bytes really present are what gets checked.
    return S3TCDecodeImage(wrapper.layout, data + kS3TCWrapperBytes, size - kS3TCWrapperBytes, width, height, pixels,
                           pitch);
}

void S3TCWriteWrapper(uint8_t header[kS3TCWrapperBytes], S3TCVariant variant, int32_t width, int32_t height,
                      uint64_t blockBytes, uint8_t flags) {
    // Indexed by the variant's number, so the order here must match the S3TCVariant enum.
    static constexpr uint8_t kKinds[] = {kS3TCKindDXT1, kS3TCKindDXT3, kS3TCKindDXT5};
    // The form depends on the decoded picture's bytes, padded to whole tiles, and not on
    // blockBytes: 5 x 5 pixels count as 8 x 8 x 4 = 256.
    const bool longForm = RoundUp(width, kTile) * RoundUp(height, kTile) * kBytesPerPixel > kS3TCShortFormLimit;
    // The short form's width bytes stay 0 until S3TCFinishWrapper fills them in.
    std::memset(header, 0, kS3TCWrapperBytes);
    header[0] = uint8_t(kKinds[size_t(variant)] | (longForm ? kS3TCKindLongForm : 0));
    header[1] = kS3TCWrapperMark;
    if (longForm) {
        WriteBig(header + 2, 4, uint32_t(blockBytes));
        header[6] = flags;
    } else {
        WriteBig(header + 2, 3, uint32_t(blockBytes));
        header[5] = flags;
    }
}

void S3TCFinishWrapper(uint8_t header[kS3TCWrapperBytes], int32_t width, int32_t height) {
    // Two bytes per pixel are recorded whatever the variant, without padding: 5 x 5 gives 50,
    // where the DXT1 blocks take 32 bytes.
    const uint32_t recorded = uint32_t(uint64_t(width) * uint64_t(height) * 2);
    if (header[0] & kS3TCKindLongForm) {
        WriteBig(header + 2, 4, recorded);
    } else {
        WriteBig(header + 2, 3, recorded);
        WriteBig(header + 6, 2, uint32_t(width));
    }
}

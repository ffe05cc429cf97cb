// Feeds arbitrary bytes to the shape format's pixel and palette decoders under every type
// code and palette type. Byte 0 is the type byte; byte 1 picks what is read (image in row
// order, swizzled image, wrapped or block-DCT image, palette); bytes 2 and 3 the picture's
// width and height (or the palette's entry count and the image's bits); the rest is the
// data. Decoding must refuse or stay inside the data and the picture. A decoded picture of
// a code the writer packs is packed, unpacked and packed again: the two packings must
// agree, except for the YUV forms, whose formulas are not inverses.
#include "FuzzOptions.h"
#include "imagecodecs/codecs/ShapeMorton.h"
#include "imagecodecs/codecs/ShapePalette.h"
#include "imagecodecs/codecs/ShapePixelDecode.h"
#include "imagecodecs/codecs/ShapePixelPack.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kPrefixBytes = 4;
constexpr uint32_t kModes = 5;
constexpr uint32_t kModeRows = 0, kModeSwizzled = 1, kModeWrapped = 2, kModeBlockDct = 3;

std::vector<uint8_t> DecodeImage(uint8_t typeByte, uint32_t flags, uint32_t compression, int32_t width, int32_t height,
                                 const uint8_t* data, size_t size, bool* ok) {
    const ShapePixelCode* code = ShapePixelCodeFind(typeByte);
    const uint32_t px = code ? ShapeCallerBytesPerPixel(*code) : 4;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * px);
    ShapeDecodeRequest request;
    request.typeByte = typeByte;
    request.blockFlags = flags;
    request.compression = compression;
    request.data = data;
    request.size = size;
    request.width = width;
    request.height = height;
    request.destination = pixels.data();
    request.pitch = width * int32_t(px);
    *ok = ShapeDecodePixels(request);
    return pixels;
}

bool RepacksExactly(uint32_t code) {
    return code != kShapeCodeYuv422 && code != kShapeCodeYuv420 && code != kShapeCodeAlpha8 &&
           code != kShapeCodeGreyAlpha && ShapePackedBytes(code, 1, 1) != 0;
}

std::vector<uint8_t> Pack(uint32_t code, const std::vector<uint8_t>& pixels, int32_t width, int32_t height, bool swizzle) {
    ShapePackSource source;
    source.pixels = pixels.data();
    source.width = width;
    source.height = height;
    source.indexed = code == kShapeCodeIndex4 || code == kShapeCodeIndex8;
    source.pitch = width * (source.indexed ? 1 : 4);
    std::vector<uint8_t> out(size_t(ShapePackedBytes(code, width, height)));
    if (!ShapePackRows(code, source, swizzle, out.data(), out.size())) std::abort();
    return out;
}

// Packing what was decoded, decoding that and packing again gives the same bytes.
void CheckRepack(uint32_t code, const std::vector<uint8_t>& pixels, int32_t width, int32_t height, bool swizzle) {
    if (code == kShapeCodeIndex4)  // indices above 15 do not fit a nibble; the decoder never makes them
        for (uint8_t i : pixels)
            if (i > 15) std::abort();
    const std::vector<uint8_t> once = Pack(code, pixels, width, height, swizzle);
    bool ok = false;
    const std::vector<uint8_t> back = DecodeImage(uint8_t(code), swizzle ? kShapeBlockSwizzled : 0, 0, width, height,
                                                  once.data(), once.size(), &ok);
    if (!ok || Pack(code, back, width, height, swizzle) != once) std::abort();
}

void ReadPalette(uint8_t typeByte, uint8_t mode, int8_t storedCount, uint8_t imageBits, const uint8_t* data,
                 size_t size) {
    const uint32_t count = ShapePaletteEntryCount(storedCount, imageBits % 9);
    ShapePalette palette;
    ShapeReadPalette(typeByte, (mode & 0x80) ? kShapePaletteSwapFlag : 0, data, size, count, &palette);
    ShapeGeneratedPalette(typeByte, imageBits % 9, &palette);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 1 << 14); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kPrefixBytes) return 0;
    const uint8_t typeByte = data[0], mode = data[1];
    const uint8_t* body = data + kPrefixBytes;
    const size_t bodySize = size - kPrefixBytes;
    const uint32_t kind = mode % kModes;
    if (kind == kModes - 1) {
        ReadPalette(typeByte, mode, int8_t(data[2]), data[3], body, bodySize);
        return 0;
    }
    const int32_t width = data[2] % 64 + 1, height = data[3] % 64 + 1;
    const uint32_t flags = kind == kModeSwizzled ? kShapeBlockSwizzled : 0;
    const uint32_t compression =
        kind == kModeWrapped ? kShapeCompressionS3TC : (kind == kModeBlockDct ? kShapeCompressionBlockDct : 0);
    bool ok = false;
    const std::vector<uint8_t> pixels = DecodeImage(typeByte, flags, compression, width, height, body, bodySize, &ok);
    const uint32_t code = typeByte & kShapeTypeCodeMask;
    // The writer swizzles only sides that are powers of two.
    const bool swizzle = kind == kModeSwizzled && ShapeIsPowerOfTwo(width) && ShapeIsPowerOfTwo(height);
    if (ok && (kind == kModeRows || swizzle) && RepacksExactly(code)) CheckRepack(code, pixels, width, height, swizzle);
    return 0;
}

/*
 * Routes one image's stored data to the decoder that its compression kind and type code call for,
 * leaving caller pixels in the destination. ShapeDecodePixels checks the request, then tries
 * wrapped S3TC, S3TC codes, block-DCT streams, the YUV forms and finally the table of per-pixel
 * forms, and the first match wins. Swizzled 4:2:0 planes and table rows first go back to row order
 * in a temporary buffer, so the same unpackers serve both orders. Nothing is kept between calls.
 */
#include "imagecodecs/codecs/ShapePixelDecode.h"

#include "imagecodecs/codecs/BlockDct.h"
#include "imagecodecs/codecs/CodecSupport.h"
#include "imagecodecs/codecs/S3TCImage.h"
#include "imagecodecs/codecs/ShapeMorton.h"
#include "imagecodecs/codecs/ShapePixelCodes.h"
#include "imagecodecs/codecs/ShapePixelUnpack.h"
#include "imagecodecs/codecs/ShapeYuv.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kPixelBytes = 4;
// Bytes of a block-DCT header holding the macroblocks across and down.
constexpr size_t kHeaderAcross = 2, kHeaderDown = 3;

bool DecodeBlockDct(const ShapeDecodeRequest& r) {
    const int64_t paddedWidth = BlockDctPaddedSide(r.width), paddedHeight = BlockDctPaddedSide(r.height);
    if (r.width > kBlockDctMaxSide || r.height > kBlockDctMaxSide)
        return CodecRefuse("shape pixels: %d x %d is too large for a block-DCT stream", r.width, r.height);
    // The header's macroblock counts must match before the padded picture is allocated.
    if (r.size < kBlockDctHeaderBytes || r.data[kHeaderAcross] != paddedWidth / kBlockDctMacroblock ||
        r.data[kHeaderDown] != paddedHeight / kBlockDctMacroblock)
        return CodecRefuse("shape pixels: the block-DCT stream's header does not describe %d x %d", r.width, r.height);
    // The decoder fills whole macroblocks, which can reach past the caller's rows, so it writes to
    // a padded picture and just the visible width and height are copied out.
    std::vector<uint8_t> padded(size_t(paddedWidth * paddedHeight) * kPixelBytes);
    const int32_t paddedPitch = int32_t(paddedWidth * kPixelBytes);
    if (!BlockDctDecode(padded.data(), paddedPitch, r.data, r.size, r.width, r.height)) return false;
    for (int32_t y = 0; y < r.height; ++y)
        std::memcpy(CallerRow(r.destination, r.pitch, y), padded.data() + size_t(y) * size_t(paddedPitch),
                    size_t(r.width) * kPixelBytes);
    return true;
}

ShapeMortonLayout PlaneLayout(int32_t width, int32_t height, uint32_t bits, uint64_t rowBytes, bool lowNibble) {
    ShapeMortonLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitsPerPixel = bits;
    layout.rowBytes = rowBytes;
    layout.evenColumnLowNibble = lowNibble;
    return layout;
}

// A swizzled 4:2:0 block has each plane swizzled on its own: all three come back to row
// order before the conversion, so what the writer swizzles reads back.
bool DecodeYuv420(const ShapeDecodeRequest& r) {
    if (!(r.blockFlags & kShapeBlockSwizzled)) return ShapeYuv420Decode(r.data, r.size, r.width, r.height, r.destination, r.pitch);
    const uint64_t needed = ShapeYuv420PlaneBytes(r.width, r.height);
    // Unswizzling needs complete planes. An empty or short picture goes to the decoder as it came,
    // with its real size, so nothing is read past the end of the data here.
    if (needed == 0 || needed > r.size) return ShapeYuv420Decode(r.data, r.size, r.width, r.height, r.destination, r.pitch);
    std::vector<uint8_t> rows(static_cast<size_t>(needed));
    const uint64_t luma = uint64_t(r.width) * uint64_t(r.height);
    // Chroma sides are halved rounding down: 8 x 4 has 32 luma bytes and two 4 x 2 planes of 8
    // bytes, at offsets 32 and 40. A picture one pixel wide or high has no chroma bytes, so its
    // chroma planes are skipped.
    const int32_t cw = r.width / 2, ch = r.height / 2;
    const uint64_t chroma = uint64_t(cw) * uint64_t(ch);
    ShapeUnswizzle(PlaneLayout(r.width, r.height, 8, uint64_t(r.width), true), r.data, rows.data());
    if (chroma > 0) {
        ShapeUnswizzle(PlaneLayout(cw, ch, 8, uint64_t(cw), true), r.data + luma, rows.data() + luma);
        ShapeUnswizzle(PlaneLayout(cw, ch, 8, uint64_t(cw), true), r.data + luma + chroma, rows.data() + luma + chroma);
    }
    return ShapeYuv420Decode(rows.data(), rows.size(), r.width, r.height, r.destination, r.pitch);
}

bool DecodeTable(const ShapePixelCode& code, const ShapeDecodeRequest& r) {
    // kNothing needs no unswizzling, since ShapeUnpackRows returns for it without reading the
    // data.
    if (!(r.blockFlags & kShapeBlockSwizzled) || code.form == ShapePixelForm::kNothing)
        return ShapeUnpackRows(code, r.data, r.size, r.width, r.height, r.destination, r.pitch);
    const uint64_t rowBytes = ShapeRowBytes(code, r.width);
    const uint64_t bytes = rowBytes * uint64_t(r.height);
    // ShapeUnswizzle is given no data size, so short data must not reach it. ShapeUnpackRows works
    // out the same byte count and refuses with a logged reason.
    if (bytes > r.size) return ShapeUnpackRows(code, r.data, r.size, r.width, r.height, r.destination, r.pitch);
    std::vector<uint8_t> rows(static_cast<size_t>(bytes));
    // The last argument says which nibble holds the even column. It has to follow the form, or the
    // two pixels of a 4-bit byte would trade places.
    ShapeUnswizzle(PlaneLayout(r.width, r.height, ShapeStoredBits(code), rowBytes, code.form != ShapePixelForm::kIndex4High),
                   r.data, rows.data());
    return ShapeUnpackRows(code, rows.data(), rows.size(), r.width, r.height, r.destination, r.pitch);
}

}  // namespace

bool ShapeDecodePixels(const ShapeDecodeRequest& r) {
    const ShapePixelCode* code = ShapePixelCodeFind(r.typeByte);
    if (!code) return CodecRefuse("shape pixels: type %u names no image encoding", r.typeByte);
    if (r.width < 1 || r.height < 1) return CodecRefuse("shape pixels: picture %d x %d is empty", r.width, r.height);
    // Both stream coders write 32-bit pixels: under a code of index rows they would run
    // past the caller's rows.
    const bool streamed = r.compression == kShapeCompressionS3TC || r.compression == kShapeCompressionBlockDct;
    if (streamed && ShapeCallerBytesPerPixel(*code) != 4)
        return CodecRefuse("shape pixels: code %u has index rows, its data cannot be an S3TC or block-DCT stream", code->code);
    // The wrapper outranks the code here: an S3TC stream under code 125 is decoded as S3TC, and
    // the code's own form is not consulted.
    if (r.compression == kShapeCompressionS3TC) return S3TCDecodeWrapped(r.data, r.size, r.width, r.height, r.destination, r.pitch);
    // Tested before block-DCT, so an S3TC code is read as S3TC blocks even when the compression
    // kind says block-DCT.
    if (code->form == ShapePixelForm::kS3TC) {
        S3TCLayout layout;
        if (!S3TCLayoutForCode(code->code, &layout)) return CodecRefuse("shape pixels: code %u has no S3TC layout", code->code);
        return S3TCDecodeImage(layout, r.data, r.size, r.width, r.height, r.destination, r.pitch);
    }
    if (r.compression == kShapeCompressionBlockDct) return DecodeBlockDct(r);
    // The YUV forms are recognised with bit 7 of the type byte included.
    if (r.typeByte == kShapeCodeYuv420Old || r.typeByte == kShapeCodeYuv420) return DecodeYuv420(r);
    // The raw byte is compared, not the masked code: type 232 finds the row of 104 but does not
    // equal 104, so it falls through to the test below.
    if (r.typeByte == kShapeCodeYuv422Old || r.typeByte == kShapeCodeYuv422)
        return ShapeYuv422Decode(r.data, r.size, r.width, r.height, r.destination, r.pitch);
    // A YUV code with bit 7 set has no per-pixel unpacking: the destination stays as it is.
    if (code->form == ShapePixelForm::kYuv420 || code->form == ShapePixelForm::kYuv422) return true;
    // From here the data is taken as plain stored pixels, whatever the compression field holds.
    return DecodeTable(*code, r);
}

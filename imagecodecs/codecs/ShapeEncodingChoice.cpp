/*
 * Turns an image description into one type code in stages. A width class comes from the file's
 * bits per pixel; the alpha, S3TC and block-DCT rules may then replace it, and a switch turns the
 * final class into a code. The alpha-rule code and the raw S3TC codes override that result
 * afterwards, so the order of the steps matters.
 */
#include "imagecodecs/codecs/ShapeEncodingChoice.h"

#include "imagecodecs/codecs/S3TCImage.h"
#include "imagecodecs/codecs/ShapeMorton.h"

namespace {

// Width classes: the bits a pixel of the chosen code is stored in.
constexpr uint32_t kClass4 = 4, kClass8 = 8, kClass15 = 15, kClass16 = 16, kClass24 = 24, kClass32 = 32;

uint32_t WidthClass(uint32_t fileBits) {
    if (fileBits <= 4) return kClass4;
    if (fileBits <= 8) return kClass8;
    if (fileBits <= 15) return kClass15;
    if (fileBits == 16) return kClass16;
    if (fileBits <= 24) return kClass24;
    return kClass32;
}

bool IsS3TCKind(uint32_t compression) {
    return compression == kShapeCompressionS3TC || compression == kShapeCompressionFastS3TC;
}

// The two YUV patterns must be tested before the green test, which their 8-bit green would also
// pass. Without alpha or S3TC, widths 5/6/5 give 565, 5/5/5 give 1555 and 6/5/5 give 655.
uint32_t SixteenBitCode(const ShapeChannelBits& c, bool s3tc) {
    if (c.alpha >= 4 && !s3tc) return kShapeCode4444;
    if (c.alpha == 0 && c.red == 2 && c.green == 8 && c.blue == 2) return kShapeCodeYuv420;
    if (c.alpha == 0 && c.red == 4 && c.green == 8 && c.blue == 4) return kShapeCodeYuv422;
    if (c.green > 5 || s3tc) return kShapeCode565;
    return c.red < 6 ? kShapeCode1555 : kShapeCode655;
}

uint32_t RawS3TCCode(ShapeS3TCChoice s3tc) {
    switch (s3tc) {
        case ShapeS3TCChoice::kDXT3: return kS3TCCodeDXT3;
        case ShapeS3TCChoice::kDXT5: return kS3TCCodeDXT5;
        default: return kS3TCCodeDXT1;
    }
}

}  // namespace

ShapeEncodingChoice ShapeChooseEncoding(const ShapeWriteDescription& d) {
    const ShapeChannelBits& c = d.bits;
    ShapeEncodingChoice choice;
    uint32_t p = WidthClass(d.fileBits);
    uint32_t alphaCode = 0;  // 100 or 101 when the alpha rule applies
    // Alpha 8 with red 8 and no green or blue gives kShapeCodeGreyAlpha; alpha 8 with no colour at
    // all gives kShapeCodeAlpha8.
    if (c.alpha >= 5 && d.compression <= kShapeCompressionLZ) {
        const int strong = int(c.red >= 5) + int(c.green >= 5) + int(c.blue >= 5);
        const int zero = int(c.red == 0) + int(c.green == 0) + int(c.blue == 0);
        if (strong == 1 && zero == 2) {
            p = kClass16;
            alphaCode = kShapeCodeGreyAlpha;
        } else if (zero == 3) {
            p = kClass8;
            alphaCode = kShapeCodeAlpha8;
        }
    }
    if (c.alpha == 0 && c.red == 2 && c.green == 8 && c.blue == 2) p = kClass16;
    if (IsS3TCKind(d.compression) && d.rowsAre32Bit && alphaCode == 0) {
        p = kClass16;
        // Alpha of 0 or 1 bit gives DXT1, 2 or 3 bits DXT5, and 4 or more DXT3.
        choice.s3tc = c.alpha >= 4 ? ShapeS3TCChoice::kDXT3 : (c.alpha < 2 ? ShapeS3TCChoice::kDXT1 : ShapeS3TCChoice::kDXT5);
    }
    if (d.compression == kShapeCompressionBlockDct && p > kClass8) {
        // Alpha of 2 bits or more wins over the colour test: 8/8/8 without alpha gives class 24,
        // with 8-bit alpha class 32.
        p = (c.red > 5 || c.green > 5) ? kClass24 : kClass16;
        if (c.alpha >= 2) p = kClass32;
        choice.blockDct = true;
    }
    const bool s3tc = choice.s3tc != ShapeS3TCChoice::kNone;
    switch (p) {
        case kClass4: choice.code = kShapeCodeIndex4; break;
        case kClass8: choice.code = kShapeCodeIndex8; break;
        case kClass24: choice.code = (c.alpha >= 6 && d.extendedFormats) ? kShapeCode6666 : kShapeCode888; break;
        case kClass32: choice.code = (c.alpha <= 2 && d.extendedFormats) ? kShapeCode2101010 : kShapeCode8888; break;
        default: choice.code = SixteenBitCode(c, s3tc); break;
    }
    if (alphaCode != 0) choice.code = alphaCode;
    if (s3tc) {
        // Wrapped data keeps the switch's code, since the wrapper itself names the variant.
        if (d.keepWrapped)
            choice.s3tcWrapped = true;
        else
            choice.code = RawS3TCCode(choice.s3tc);
    }
    // Swizzling moves whole stored pixels: S3TC blocks, 4:2:2 pairs, a block-DCT stream
    // and sides that are not powers of two keep row order.
    choice.swizzled = d.swizzleAsked && ShapeIsPowerOfTwo(d.width) && ShapeIsPowerOfTwo(d.height) && p != kClass24 &&
                      p != kClass4 && choice.code != kShapeCodeYuv422 && !s3tc && !choice.blockDct;
    return choice;
}

#pragma once
#include "imagecodecs/codecs/ShapePixelCodes.h"

#include <cstdint>

// The writer's choice of image type code from an image description, and whether the
// pixels are stored swizzled.

enum class ShapeS3TCChoice : uint8_t { kNone, kDXT1, kDXT3, kDXT5 };

struct ShapeWriteDescription {
    uint32_t fileBits = 32;  // the file's bits per pixel
    ShapeChannelBits bits;
    uint32_t compression = kShapeCompressionNone;
    bool extendedFormats = false;  // description flag 0x400000
    bool keepWrapped = false;      // description flag 0x100000
    bool swizzleAsked = false;     // description flag 0x2000
    bool rowsAre32Bit = true;      // the caller's rows are 32-bit pixels
    int32_t width = 0;
    int32_t height = 0;
};

struct ShapeEncodingChoice {
    uint32_t code = 0;
    ShapeS3TCChoice s3tc = ShapeS3TCChoice::kNone;
    bool s3tcWrapped = false;  // the code stays and the data is an S3TC wrapper
    bool blockDct = false;     // the data is a block-DCT stream
    bool swizzled = false;
};

ShapeEncodingChoice ShapeChooseEncoding(const ShapeWriteDescription& description);

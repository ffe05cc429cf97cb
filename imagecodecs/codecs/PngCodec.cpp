/*
 * Reads and writes PNG images through libpng for the codec table, whose row PngCodecRow hands out
 * at the end. On the reading side, Open parses the header into an sPngPair kept in the handle,
 * GetInfo turns that header into an ImageInfo, and Read starts over with a pair of its own, so the
 * handle's pair is never used for pixels. Write builds the whole image in libpng's row format
 * first and then encodes it in one call. libpng reaches the stream and the allocator through the
 * small callbacks at the top, and failures in it jump to the return point set by the function in
 * progress.
 */
#include "imagecodecs/codecs/PngCodec.h"

#include "framework/log/BQDebugMessage.h"
#include "imagecodecs/ImageCodecDescriptors.h"

#include <png.h>

#include <cstring>

// Every function that sets a libpng error return point keeps its frame free of objects
// with destructors: the error jumps straight back into it.

namespace {

constexpr uint32_t kPNGCode = 0x00504E47;
constexpr const char* kLogGroup = "ImageCodec";

// The two libpng objects that are created and destroyed together. One lives on the heap behind
// codecPrivate from Open to Close; Read keeps another on its stack.
struct sPngPair {
    png_structp png;
    png_infop info;
};

// libpng requires that its error handler does not return, so this ends in a jump to the latest
// setjmp on the same png struct. The log object is a temporary, destroyed at the end of its
// statement and so before the jump.
void PngError(png_structp png, png_const_charp message) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "libpng error: %s\n", message);
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// libpng takes a null result as running out of memory. Blocks obtained here must go back through
// PngFree, which is why both are passed together when a struct is created.
png_voidp PngMalloc(png_structp, png_alloc_size_t size) { return CodecAlloc(size); }
void PngFree(png_structp, png_voidp block) { CodecFree(block); }

// libpng expects exactly the requested number of bytes, so a short read counts as an error. The
// length is checked first because the stream call takes a signed 32-bit count.
void PngReadData(png_structp png, png_bytep data, size_t length) {
    auto* stream = static_cast<cIKRFile*>(png_get_io_ptr(png));
    if (length > size_t(INT32_MAX) || StreamRead(stream, data, int32_t(length)) != int32_t(length))
        png_error(png, "Read Error");
}

void PngWriteData(png_structp png, png_bytep data, size_t length) {
    auto* stream = static_cast<cIKRFile*>(png_get_io_ptr(png));
    if (length > size_t(INT32_MAX) || StreamWrite(stream, data, int32_t(length)) != int32_t(length))
        png_error(png, "Write Error");
}

void PngFlush(png_structp) {}

png_structp CreateRead() {
    return png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, &PngError, &PngWarning, nullptr, &PngMalloc,
                                    &PngFree);
}

// The result is false in each case, so that a check can log and fail in one return statement.
bool LogTooLarge(png_uint_32 width, png_uint_32 height) {
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log(kLogGroup, 2, "PNG image of %u x %u pixels is above the limit of %llu pixels\n", unsigned(width),
             unsigned(height), static_cast<unsigned long long>(kImageMaxPixels));
    return false;
}

// Header checks that libpng leaves to its caller: the pixel count bounds every buffer.
bool SizeAcceptable(png_structp png, png_infop info) {
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // The product is taken in 64 bits: 70000 x 70000 is 4,900,000,000, which in 32 bits would wrap
    // to 605,032,704 and could slip under a limit.
    if (uint64_t(width) * height > kImageMaxPixels) return LogTooLarge(width, height);
    return true;
}

// Binds the stream and reads the header into a new pair; false (pair destroyed) on any
// failure.
bool OpenPair(sPngPair* pair, cIKRFile* stream) {
    pair->png = CreateRead();
    pair->info = nullptr;
    if (!pair->png) return false;
    // This return point lasts only until the function returns. A caller that goes on to libpng
    // calls that can raise an error must first set its own, as Read does.
    if (setjmp(png_jmpbuf(pair->png))) {
        // The jump can come before the info struct exists, in which case libpng gets a null
        // pointer in place of its address.
        png_destroy_read_struct(&pair->png, pair->info ? &pair->info : nullptr, nullptr);
        return false;
    }
    pair->info = png_create_info_struct(pair->png);
    if (!pair->info) png_error(pair->png, "out of memory");
    png_set_read_fn(pair->png, stream, &PngReadData);
    // Rewinding makes the result independent of where Identify or an earlier Read left the stream.
    if (!StreamSeek(stream, 0)) png_error(pair->png, "Read Error");
    png_read_info(pair->png, pair->info);
    // Checked right after the header, before any row memory is allocated; raising an error here
    // reuses the cleanup above.
    if (!SizeAcceptable(pair->png, pair->info)) png_error(pair->png, "image too large");
    return true;
}

CodecDescriptor* About() { return MakeCodecDescriptor(kCodecRowPNG); }

// Scores the stream: 100 when all eight signature bytes match, 50 when just the first four do,
// otherwise 0. A stream of four to seven bytes can therefore still score 50.
int32_t Identify(cIKRFile* stream) {
    png_byte signature[8] = {};
    if (!StreamSeek(stream, 0)) return 0;
    const int32_t got = StreamRead(stream, signature, 8);
    if (got >= 8 && png_sig_cmp(signature, 0, 8) == 0) return 100;
    if (got >= 4 && png_sig_cmp(signature, 0, 4) == 0) return 50;
    return 0;
}

int32_t Open(CodecHandle** handleOut, cIKRFile* stream, uint32_t, uint32_t) {
    if (!handleOut) return 0;
    *handleOut = nullptr;
    auto* handle = CodecAllocCleared<CodecHandle>();
    auto* pair = CodecAllocCleared<sPngPair>();
    // When OpenPair fails it has already destroyed the libpng structs, so only the two plain
    // blocks remain to be released.
    if (!handle || !pair || !OpenPair(pair, stream)) {
        CodecFree(pair);
        CodecFree(handle);
        return 0;
    }
    handle->code = kPNGCode;
    handle->recordSize = kCodecHandleSize;
    handle->imageCount = 1;
    handle->stream = stream;
    handle->codecPrivate = pair;
    *handleOut = handle;
    return 1;
}

void FillPalette(png_structp png, png_infop info, ImageInfo* out, int colorType) {
    if (colorType == PNG_COLOR_TYPE_GRAY) {
        // Grey images have no stored palette, so an even ramp is made up. At depth 2 there are 4
        // entries: 0, 85, 170 and 255. The depth is at least 1 here, so count - 1 is never zero.
        const uint32_t count = 1u << out->fileDepth;
        out->paletteCount = count;
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t v = uint8_t(i * 255 / (count - 1));
            out->palette[i][0] = out->palette[i][1] = out->palette[i][2] = v;
            out->palette[i][3] = 255;
        }
        return;
    }
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &palette, &count);
    png_bytep trans = nullptr;
    int transCount = 0;
    // The transparency chunk may hold fewer entries than the palette; the colours past its end are
    // opaque and get 255 below.
    const bool hasTrans = png_get_tRNS(png, info, &trans, &transCount, nullptr) != 0 && trans;
    if (hasTrans) out->alphaBits = 8;
    out->paletteCount = uint32_t(count);
    for (int i = 0; i < count && i < 256; ++i) {
        // Palette entries are kept as blue, green, red, alpha, the reverse of libpng's colour
        // order.
        out->palette[i][0] = palette[i].blue;
        out->palette[i][1] = palette[i].green;
        out->palette[i][2] = palette[i].red;
        out->palette[i][3] = (hasTrans && i < transCount) ? trans[i] : 255;
    }
}

// Builds a new ImageInfo from the header that Open parsed, without touching the stream. No pointer
// to it is kept here, so releasing it falls to the caller.
ImageInfo* GetInfo(CodecHandle* handle, int32_t) {
    if (!handle || !handle->codecPrivate) return nullptr;
    auto* pair = static_cast<sPngPair*>(handle->codecPrivate);
    png_structp png = pair->png;
    png_infop info = pair->info;
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    // A palette image without colours is refused before the allocation, so there is nothing to
    // release on this path.
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp palette = nullptr;
        int count = 0;
        if (!png_get_PLTE(png, info, &palette, &count) || count == 0) return nullptr;
    }
    auto* out = CodecAllocCleared<ImageInfo>();
    if (!out) return nullptr;
    // Grey and palette images keep their depth up to 8, and 16-bit grey is reported as 8 because
    // Read strips samples to 8 bits. Grey with alpha falls into the default case and is treated as
    // 32-bit colour.
    uint32_t fileDepth = 8;
    switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE: fileDepth = bitDepth < 8 ? uint32_t(bitDepth) : 8; break;
    case PNG_COLOR_TYPE_RGB: fileDepth = 24; break;
    default: fileDepth = 32; break;
    }
    // Palette colours have 8 bits a channel whatever the size of the index.
    const uint32_t channelBits = colorType == PNG_COLOR_TYPE_PALETTE ? 8 : uint32_t(bitDepth);
    out->code = kPNGCode;
    out->recordSize = kImageInfoSize;
    out->version = kCodecInterfaceVersion;
    out->width = int32_t(png_get_image_width(png, info));
    out->height = int32_t(png_get_image_height(png, info));
    out->redBits = out->greenBits = out->blueBits = channelBits;
    out->fileDepth = fileDepth;
    out->quality = 100;
    out->alphaBits = (colorType & PNG_COLOR_MASK_ALPHA) ? channelBits : 0;
    out->rowDepth = fileDepth > 8 ? 32 : 8;
    png_uint_32 xRes = 0, yRes = 0;
    int unit = 0;
    // PNG stores pixels per metre and this field holds pixels per inch: 3780 x 0.0254 gives about
    // 96. Without a usable value the field keeps the zero of the cleared allocation.
    if (png_get_pHYs(png, info, &xRes, &yRes, &unit) && unit == PNG_RESOLUTION_METER)
        out->resolution = float(double(xRes) * 0.0254);
    // Has to follow the assignments above: FillPalette reads fileDepth, and it raises alphaBits to
    // 8 when the palette has transparency.
    if (fileDepth <= 8) FillPalette(png, info, out, colorType);
    return out;
}

// Grey and palette images asked for as 32-bit rows: their samples are copied as decoded.
void CopyRows(const uint8_t* rows, size_t rowBytes, uint32_t height, uint8_t* pixels, int32_t pitch) {
    for (uint32_t y = 0; y < height; ++y) std::memcpy(pixels + intptr_t(y) * pitch, rows + y * rowBytes, rowBytes);
}

// Decodes the image into the caller's rows, top row first. A negative pitch is allowed, with
// pixels pointing at the top row and later rows lying lower in memory. Since the stream is
// reopened from its start, the call can be repeated on one handle.
int32_t Read(CodecHandle* handle, ImageInfo* imageInfo, uint8_t* pixels, int32_t pitch) {
    if (!handle || !imageInfo || !pixels) return 0;
    sPngPair pair;
    if (!OpenPair(&pair, handle->stream)) return 0;
    // Changed after the return point is set: volatile keeps their values across the jump.
    png_bytep volatile buffer = nullptr;
    png_bytepp volatile rows = nullptr;
    // Replaces the return point of OpenPair, whose frame is gone. The pair was filled before this
    // line and so keeps its value across a jump without being volatile.
    if (setjmp(png_jmpbuf(pair.png))) {
        CodecFree(rows);
        CodecFree(buffer);
        png_destroy_read_struct(&pair.png, &pair.info, nullptr);
        return 0;
    }
    const png_uint_32 width = png_get_image_width(pair.png, pair.info);
    const png_uint_32 height = png_get_image_height(pair.png, pair.info);
    // The caller's buffer is laid out from imageInfo, so a header that disagrees with it must stop
    // the decode before rows are written.
    if (int64_t(width) != imageInfo->width || int64_t(height) != imageInfo->height)
        png_error(pair.png, "image size differs from its info");
    const int original = png_get_color_type(pair.png, pair.info);
    // The getters still report the header's values at this stage, so the order of these tests does
    // not matter. Afterwards each sample takes one byte, with indices below 8 bits spread out one
    // to a byte.
    if (png_get_bit_depth(pair.png, pair.info) == 16) png_set_strip_16(pair.png);
    if (png_get_bit_depth(pair.png, pair.info) < 8) png_set_packing(pair.png);
    if (original == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(pair.png);
    // Colour images become blue, green, red, alpha rows inside libpng, straight into the
    // caller's memory: no second copy of the image.
    const bool colour = original == PNG_COLOR_TYPE_RGB || original == PNG_COLOR_TYPE_RGB_ALPHA ||
                        original == PNG_COLOR_TYPE_GRAY_ALPHA;
    const bool direct = imageInfo->rowDepth == 8 || (imageInfo->rowDepth == 32 && colour);
    if (imageInfo->rowDepth == 32 && colour) {
        png_set_bgr(pair.png);
        if (original == PNG_COLOR_TYPE_RGB) png_set_add_alpha(pair.png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(pair.png);
    // All transformations must be requested before this call; only after it does png_get_rowbytes
    // give the size of the converted rows. An RGB row of 100 pixels then grows from 300 to 400
    // bytes when alpha is added.
    png_read_update_info(pair.png, pair.info);
    const size_t rowBytes = png_get_rowbytes(pair.png, pair.info);
    if (imageInfo->rowDepth != 8 && imageInfo->rowDepth != 32) png_error(pair.png, "unsupported row depth");
    // In direct mode libpng writes into the caller's memory, so a converted row has to fit within
    // the pitch, whatever its sign.
    if (direct && rowBytes > size_t(pitch < 0 ? -pitch : pitch)) png_error(pair.png, "row wider than the pitch");
    if (rowBytes > size_t(width) * 4) png_error(pair.png, "decoded row wider than 32 bits a pixel");
    rows = static_cast<png_bytepp>(CodecAlloc(sizeof(png_bytep) * height));
    if (!rows) png_error(pair.png, "out of memory");
    if (!direct) {
        buffer = static_cast<png_bytep>(CodecAlloc(rowBytes * height));
        if (!buffer) png_error(pair.png, "out of memory");
    }
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = direct ? pixels + intptr_t(y) * pitch : buffer + size_t(y) * rowBytes;
    png_read_image(pair.png, rows);
    if (!direct) CopyRows(buffer, rowBytes, height, pixels, pitch);
    // The libpng calls that can fail must stay above these releases, since the error path releases
    // the same two blocks.
    CodecFree(rows);
    CodecFree(buffer);
    png_destroy_read_struct(&pair.png, &pair.info, nullptr);
    return 1;
}

// Releases what Open allocated. The stream is left alone, and a handle without a private pair is
// accepted.
int32_t Close(CodecHandle* handle) {
    if (!handle) return 0;
    if (auto* pair = static_cast<sPngPair*>(handle->codecPrivate)) {
        png_destroy_read_struct(&pair->png, &pair->info, nullptr);
        CodecFree(pair);
    }
    CodecFree(handle);
    return 1;
}

// An empty palette counts as grey. Entry alpha plays no part in the answer.
bool PaletteIsGrey(const ImageInfo* info) {
    for (uint32_t i = 0; i < info->paletteCount && i < 256; ++i) {
        const uint8_t* e = info->palette[i];
        if (e[0] != e[1] || e[1] != e[2]) return false;
    }
    return true;
}

// PNG knows only the depths 1, 2, 4 and 8 for indices, so a depth of 3 is stored as 4, and 5 to 8
// as 8.
int BitDepthOfFileDepth(uint32_t fileDepth) {
    if (fileDepth == 1) return 1;
    if (fileDepth == 2) return 2;
    if (fileDepth < 5) return 4;
    return 8;
}

// Fills one output row from a caller row.
void PackRow(const ImageInfo* info, int colorType, const uint8_t* s, uint8_t* d) {
    // The caller's 32-bit rows are blue, green, red, alpha; PNG wants red first, and the fourth
    // byte is dropped when the file has no alpha channel. Rows of 8 bits hold one index a byte.
    const uint32_t width = uint32_t(info->width);
    if (info->rowDepth == 32) {
        const bool alpha = colorType == PNG_COLOR_TYPE_RGB_ALPHA;
        for (uint32_t x = 0; x < width; ++x, s += 4) {
            *d++ = s[2];
            *d++ = s[1];
            *d++ = s[0];
            if (alpha) *d++ = s[3];
        }
        return;
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        std::memcpy(d, s, width);
        return;
    }
    // Grey: scale each index to 8 bits, so that packing stores the index itself.
    uint32_t f = info->fileDepth < 1 ? 1 : (info->fileDepth > 8 ? 8 : info->fileDepth);
    // At depth 4, index 5 becomes (5 * 255 + 8) / 15 = 85, or 0x55, whose low four bits are again
    // 5.
    const uint32_t levels = (1u << f) - 1;
    for (uint32_t x = 0; x < width; ++x) {
        const uint32_t index = s[x];
        *d++ = uint8_t(f == 1 ? index * 255 : (index * 255 + (1u << f) / 2) / levels);
        if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) *d++ = info->palette[index][3];
    }
}

// Encodes one image: chooses the PNG colour type from the row depth, alpha bits and palette,
// writes the header chunks, converts the rows with PackRow and passes them to libpng.
int32_t Write(CodecHandle* handle, ImageInfo* info, const uint8_t* pixels, int32_t pitch) {
    if (!handle || !info || !pixels || info->width <= 0 || info->height <= 0) return 0;
    if (uint64_t(uint32_t(info->width)) * uint32_t(info->height) > kImageMaxPixels) {
        LogTooLarge(png_uint_32(info->width), png_uint_32(info->height));
        return 0;
    }
    if (info->rowDepth != 32 && info->rowDepth != 8) return 0;
    // One handle takes one image. The count rises once the arguments have passed, so a later
    // failure uses up the handle while a rejected argument does not.
    if (handle->imageCount++ != 0) return 0;
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, &PngError, &PngWarning, nullptr,
                                                &PngMalloc, &PngFree);
    if (!png) return 0;
    // Changed after the return point is set: volatile keeps their values across the jump.
    png_infop volatile pngInfo = nullptr;
    png_bytep volatile buffer = nullptr;
    png_bytepp volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        CodecFree(rows);
        CodecFree(buffer);
        // libpng wants the address of an ordinary pointer, which the volatile variable cannot
        // supply.
        png_infop infoCopy = pngInfo;
        png_destroy_write_struct(&png, infoCopy ? &infoCopy : nullptr);
        return 0;
    }
    pngInfo = png_create_info_struct(png);
    if (!pngInfo) png_error(png, "out of memory");
    png_set_write_fn(png, handle->stream, &PngWriteData, &PngFlush);
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB;
    const uint32_t paletteCount = info->paletteCount > 256 ? 256 : info->paletteCount;
    if (info->rowDepth == 32) {
        colorType = info->alphaBits ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    } else {
        bitDepth = BitDepthOfFileDepth(info->fileDepth);
        if (PaletteIsGrey(info)) {
            colorType = info->alphaBits ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY;
            // PNG allows grey with alpha at 8 or 16 bits only, so smaller depths are raised.
            if (info->alphaBits) bitDepth = 8;
        } else {
            colorType = PNG_COLOR_TYPE_PALETTE;
        }
    }
    png_set_IHDR(png, pngInfo, png_uint_32(info->width), png_uint_32(info->height), bitDepth, colorType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[256];
        png_byte alpha[256];
        for (uint32_t i = 0; i < paletteCount; ++i) {
            palette[i].red = info->palette[i][2];
            palette[i].green = info->palette[i][1];
            palette[i].blue = info->palette[i][0];
            alpha[i] = info->palette[i][3];
        }
        png_set_PLTE(png, pngInfo, palette, int(paletteCount));
        // An indexed PNG has no alpha channel, so the transparency of its colours goes into a
        // separate chunk beside the palette.
        if (info->alphaBits) png_set_tRNS(png, pngInfo, alpha, int(paletteCount), nullptr);
    }
    if (info->resolution != 0.0f) {
        // Inches to metres, rounded to nearest: 96 becomes 3779.53, stored as 3780, which GetInfo
        // reads back as about 96.
        const png_uint_32 perMetre = png_uint_32(double(info->resolution) * 39.37008 + 0.5);
        png_set_pHYs(png, pngInfo, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    png_write_info(png, pngInfo);
    // PackRow leaves one index in each byte and libpng packs them while writing, eight to a byte
    // at depth 1. This has to follow png_write_info, which puts the header's bit depth into
    // effect.
    if (bitDepth < 8) png_set_packing(png);
    const size_t width = size_t(info->width);
    const size_t height = size_t(info->height);
    // Four bytes a pixel is the largest form PackRow produces, so the narrower ones fit as well.
    const size_t rowBytes = width * 4;
    buffer = static_cast<png_bytep>(CodecAlloc(rowBytes * height));
    rows = static_cast<png_bytepp>(CodecAlloc(sizeof(png_bytep) * height));
    if (!buffer || !rows) png_error(png, "out of memory");
    for (size_t y = 0; y < height; ++y) {
        rows[y] = buffer + y * rowBytes;
        PackRow(info, colorType, pixels + intptr_t(y) * pitch, rows[y]);
    }
    png_write_image(png, rows);
    png_write_end(png, pngInfo);
    CodecFree(rows);
    CodecFree(buffer);
    png_infop infoCopy = pngInfo;
    png_destroy_write_struct(&png, &infoCopy);
    return 1;
}

}  // namespace

const ImageCodec& PngCodecRow() {
    // The entries are matched by position, so their order must stay that of the members of
    // ImageCodec. The static is built on the first call, and the returned reference stays valid
    // afterwards.
    static const ImageCodec sRow{&About, &Identify, &Open, &GetInfo, &Read, &Close,
                                 &CodecDefaultOpenWrite, &Write, &CodecDefaultFree};
    return sRow;
}

#include "imagecodecs/codecs/JpegCodec.h"

#include "framework/log/BQDebugMessage.h"
#include "imagecodecs/ImageCodecDescriptors.h"
#include "imagecodecs/codecs/CodecSupport.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

// libjpeg reports errors by returning through a jump to the operation's recovery point:
// every function that sets one, and every frame between it and the library, holds only
// plain data (no objects with destructors), and what must be freed after a jump is kept
// in the operation's record or in libjpeg's own pools.

namespace {

constexpr uint32_t kJpegCode = KRFourCC('J', 'P', 'E', 'G');
constexpr const char* kLogGroup = "ImageCodec";
constexpr size_t kStreamBufferSize = 4096;
constexpr int kApp13 = JPEG_APP0 + 13;
// The marker of the four-component alpha convention: components alpha, red, green, blue.
constexpr char kArgbMarker[] = "VORIXARGB";
constexpr size_t kArgbMarkerLength = 9;
constexpr uint32_t kInfoQuality = 70;
constexpr int kDefaultWriteQuality = 100;
constexpr uint32_t kMaxDensity = 65535;
// The most pixels one byte of Huffman-coded data can yield. Every 8 x 8 block of every
// component spends at least one bit (the shortest code, for its DC value) in the first
// scan that carries it, and the components together hold at least one block per 128
// pixels (two components of one block per 256 each, when the largest sampling factors, 4,
// fall on different components). So a file of n bytes holds at most 1024 n pixels; a
// picture declaring more cannot come from its bytes, and refusing it keeps the
// coefficient buffers and the decoding time of a file in proportion to its size.
constexpr uint64_t kMaxPixelsPerByte = 1024;
// Every scan walks all blocks of its components, however few bytes it takes (a run of
// empty blocks codes in a few bits), so the scan count is bounded too: progressive
// encoders write about ten scans (a DC scan, then spectral bands and refinements per
// component); this leaves room for finer scripts.
constexpr int kMaxScans = 100;

struct sJpegError {
    jpeg_error_mgr manager;
    jmp_buf recovery;
};

// libjpeg's messages go to the log.
void LogMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "libjpeg: %s\n", text);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    LogMessage(cinfo);
    longjmp(reinterpret_cast<sJpegError*>(cinfo->err)->recovery, 1);
}

// A refusal of this codec's own, taken like a libjpeg error.
[[noreturn]] void Refuse(j_common_ptr cinfo, const char* reason) {
    CodecRefuse("JPEG: %s", reason);
    longjmp(reinterpret_cast<sJpegError*>(cinfo->err)->recovery, 1);
}

void InstallErrorManager(sJpegError* error) {
    jpeg_std_error(&error->manager);
    error->manager.error_exit = &ErrorExit;
    error->manager.output_message = &LogMessage;
}

// ----- reading -----

struct sJpegSource {
    jpeg_source_mgr manager;
    cIKRFile* stream;
    JOCTET* buffer;
    boolean startOfFile;
};

// One decompression: libjpeg's object, its error manager and the alpha-marker flag, which
// belongs to this decompression alone.
struct sJpegRead {
    jpeg_decompress_struct cinfo;
    sJpegError error;
    jpeg_progress_mgr progress;
    bool argbMarker;
};

// Called by libjpeg as it consumes input; refuses a file of more scans than kMaxScans.
void CountScans(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        Refuse(cinfo, "more scans than the limit");
}

// A picture the file's bytes can yield: entropy coding with a known least cost per block.
void CheckDataBound(j_decompress_ptr cinfo, cIKRFile* stream) {
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    // Arithmetic coding can spend far below a bit on a block: its bytes bound nothing.
    if (cinfo->arith_code) Refuse(common, "arithmetic-coded pictures are not read");
    const uint64_t pixels = uint64_t(cinfo->image_width) * cinfo->image_height;
    const uint64_t needed = (pixels + kMaxPixelsPerByte - 1) / kMaxPixelsPerByte;
    if (!CodecDataAcceptable("JPEG", "coded data", cinfo->image_width, cinfo->image_height, needed,
                             StreamBytesFrom(stream, 0)))
        Refuse(common, "picture larger than its bytes can yield");
}

void InitSource(j_decompress_ptr cinfo) { reinterpret_cast<sJpegSource*>(cinfo->src)->startOfFile = TRUE; }

boolean FillInput(j_decompress_ptr cinfo) {
    auto* source = reinterpret_cast<sJpegSource*>(cinfo->src);
    int32_t got = StreamRead(source->stream, source->buffer, int32_t(kStreamBufferSize));
    if (got <= 0) {
        if (source->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A cut file ends where it ends: libjpeg finishes the image after a warning.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = JOCTET(0xFF);
        source->buffer[1] = JOCTET(JPEG_EOI);
        got = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = size_t(got);
    source->startOfFile = FALSE;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = cinfo->src;
    while (count > long(source->bytes_in_buffer)) {
        count -= long(source->bytes_in_buffer);
        FillInput(cinfo);
    }
    source->next_input_byte += size_t(count);
    source->bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr) {}

void AttachSource(j_decompress_ptr cinfo, cIKRFile* stream) {
    auto* source = static_cast<sJpegSource*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(sJpegSource)));
    source->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kStreamBufferSize));
    source->stream = stream;
    source->startOfFile = TRUE;
    source->manager.init_source = &InitSource;
    source->manager.fill_input_buffer = &FillInput;
    source->manager.skip_input_data = &SkipInput;
    source->manager.resync_to_restart = &jpeg_resync_to_restart;
    source->manager.term_source = &TermSource;
    source->manager.bytes_in_buffer = 0;
    source->manager.next_input_byte = nullptr;
    cinfo->src = &source->manager;
}

uint8_t NextMarkerByte(j_decompress_ptr cinfo) {
    jpeg_source_mgr* source = cinfo->src;
    if (source->bytes_in_buffer == 0) (*source->fill_input_buffer)(cinfo);
    --source->bytes_in_buffer;
    return *source->next_input_byte++;
}

// APP13: notes the alpha convention's marker, skips everything else.
boolean ReadApp13(j_decompress_ptr cinfo) {
    const uint32_t high = NextMarkerByte(cinfo);
    long remaining = long((high << 8) | NextMarkerByte(cinfo)) - 2;
    if (remaining < 0) ERREXIT(cinfo, JERR_BAD_LENGTH);
    if (remaining > long(kArgbMarkerLength) - 1) {
        char text[kArgbMarkerLength];
        for (char& c : text) c = char(NextMarkerByte(cinfo));
        if (std::memcmp(text, kArgbMarker, kArgbMarkerLength) == 0)
            static_cast<sJpegRead*>(cinfo->client_data)->argbMarker = true;
        remaining -= long(kArgbMarkerLength);
    }
    SkipInput(cinfo, remaining);
    return TRUE;
}

// Creates the decompression over the stream and reads the header; the size and the
// component count are checked before anything is decoded. Jumps to the recovery point on
// failure.
void BeginRead(sJpegRead* read, cIKRFile* stream, bool chooseColourSpace) {
    j_decompress_ptr cinfo = &read->cinfo;
    jpeg_create_decompress(cinfo);
    cinfo->client_data = read;
    read->progress.progress_monitor = &CountScans;
    cinfo->progress = &read->progress;
    jpeg_set_marker_processor(cinfo, kApp13, &ReadApp13);
    if (!StreamSeek(stream, 0)) Refuse(reinterpret_cast<j_common_ptr>(cinfo), "cannot seek to the file's start");
    AttachSource(cinfo, stream);
    read->argbMarker = false;
    jpeg_read_header(cinfo, TRUE);
    if (!CodecSizeAcceptable("JPEG", cinfo->image_width, cinfo->image_height, 32))
        Refuse(reinterpret_cast<j_common_ptr>(cinfo), "picture size refused");
    CheckDataBound(cinfo, stream);
    if (chooseColourSpace) {
        if (cinfo->jpeg_color_space == JCS_YCbCr) cinfo->out_color_space = JCS_RGB;
        if (cinfo->jpeg_color_space == JCS_YCCK) cinfo->out_color_space = JCS_CMYK;
    }
    jpeg_calc_output_dimensions(cinfo);
    const int components = cinfo->output_components;
    if (components != 1 && components != 3 && components != 4)
        Refuse(reinterpret_cast<j_common_ptr>(cinfo), "only pictures of 1, 3 or 4 components are read");
    // The alpha convention needs its four components; on others the marker means nothing.
    if (components != 4) read->argbMarker = false;
    // Colour pictures decode straight into blue, green, red, alpha 255: the bytes the RGB
    // output and a conversion would give, without the conversion.
    if (chooseColourSpace && cinfo->out_color_space == JCS_RGB && components == 3) cinfo->out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(cinfo);
}

sJpegRead* NewRead() {
    auto* read = CodecAllocCleared<sJpegRead>();
    if (!read) return nullptr;
    read->cinfo.err = &read->error.manager;
    InstallErrorManager(&read->error);
    return read;
}

void EndRead(sJpegRead* read) {
    jpeg_destroy_decompress(&read->cinfo);
    CodecFree(read);
}

JSAMPARRAY NewRow(j_common_ptr cinfo, size_t samples) {
    return (*cinfo->mem->alloc_sarray)(cinfo, JPOOL_IMAGE, JDIMENSION(samples), 1);
}

void FillGreyRamp(ImageInfo* info) {
    info->paletteCount = 256;
    for (uint32_t i = 0; i < 256; ++i) {
        std::memset(info->palette[i], int(i), 3);
        info->palette[i][3] = 255;
    }
}

CodecDescriptor* About() { return MakeCodecDescriptor(kCodecRowJPEG); }

int32_t Identify(cIKRFile* stream) {
    uint8_t start[4] = {};
    if (!StreamSeek(stream, 0) || StreamRead(stream, start, 4) != 4) return 0;
    const bool marker = start[3] == 0xE0 || start[3] == 0xE1 || start[3] == 0xED;
    return start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF && marker ? 99 : 0;
}

int32_t Open(CodecHandle** handleOut, cIKRFile* stream, uint32_t, uint32_t) {
    if (!handleOut) return 0;
    *handleOut = NewCodecHandle(kJpegCode, stream);
    return *handleOut ? 1 : 0;
}

// Describing a picture reads all of its data, as this codec always has, so that damage
// anywhere shows here; the rows are passed over rather than turned into pixels.
ImageInfo* GetInfo(CodecHandle* handle, int32_t) {
    if (!handle) return nullptr;
    sJpegRead* read = NewRead();
    if (!read) return nullptr;
    if (setjmp(read->error.recovery)) {
        EndRead(read);
        return nullptr;
    }
    j_decompress_ptr cinfo = &read->cinfo;
    BeginRead(read, handle->stream, false);
    const int components = cinfo->output_components;
    jpeg_skip_scanlines(cinfo, cinfo->output_height);
    jpeg_finish_decompress(cinfo);
    ImageInfo* info = NewImageInfo(kJpegCode);
    if (info) {
        info->width = int32_t(cinfo->output_width);
        info->height = int32_t(cinfo->output_height);
        info->formatVariant = read->argbMarker ? 1 : 0;
        info->packed = 1;
        info->quality = kInfoQuality;
        info->redBits = info->greenBits = info->blueBits = 8;
        info->resolution = cinfo->saw_JFIF_marker ? float(cinfo->X_density) : 0.0f;
        if (components == 1) {
            info->rowDepth = 8;
            info->fileDepth = 8;
            FillGreyRamp(info);
        } else {
            info->rowDepth = 32;
            info->fileDepth = 24;
        }
    }
    EndRead(read);
    return info;
}

void ConvertRow(const JSAMPLE* in, JDIMENSION width, int components, J_COLOR_SPACE space, bool argb, uint8_t* out) {
    if (components == 1) {
        std::memcpy(out, in, width);
        return;
    }
    for (JDIMENSION x = 0; x < width; ++x, out += 4, in += components) {
        if (argb) {
            out[0] = in[3];
            out[1] = in[2];
            out[2] = in[1];
            out[3] = in[0];
        } else if (space == JCS_CMYK) {
            const uint32_t black = in[3];
            out[0] = uint8_t(255 - std::min(in[2] + black, 255u));
            out[1] = uint8_t(255 - std::min(in[1] + black, 255u));
            out[2] = uint8_t(255 - std::min(in[0] + black, 255u));
            out[3] = 255;
        } else {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
        }
    }
}

int32_t Read(CodecHandle* handle, ImageInfo* info, uint8_t* pixels, int32_t pitch) {
    if (!handle || !info || !pixels) return 0;
    sJpegRead* read = NewRead();
    if (!read) return 0;
    if (setjmp(read->error.recovery)) {
        EndRead(read);
        return 0;
    }
    j_decompress_ptr cinfo = &read->cinfo;
    j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
    BeginRead(read, handle->stream, true);
    const int components = cinfo->output_components;
    const uint32_t rowDepth = components == 1 ? 8 : 32;
    if (info->width != int64_t(cinfo->output_width) || info->height != int64_t(cinfo->output_height) ||
        info->rowDepth != rowDepth)
        Refuse(common, "the info does not describe the file's size and row depth");
    // Grey and blue-green-red-alpha output is already in the caller's layout.
    const bool direct = components == 1 || cinfo->out_color_space == JCS_EXT_BGRA;
    JSAMPARRAY row = NewRow(common, size_t(cinfo->output_width) * components);
    while (cinfo->output_scanline < cinfo->output_height) {
        const JDIMENSION y = cinfo->output_scanline;
        JSAMPROW target = CallerRow(pixels, pitch, y);
        if (direct) {
            jpeg_read_scanlines(cinfo, &target, 1);
        } else {
            jpeg_read_scanlines(cinfo, row, 1);
            ConvertRow(row[0], cinfo->output_width, components, cinfo->out_color_space, read->argbMarker, target);
        }
    }
    jpeg_finish_decompress(cinfo);
    EndRead(read);
    return 1;
}

// ----- writing -----

struct sJpegDestination {
    jpeg_destination_mgr manager;
    cIKRFile* stream;
    JOCTET* buffer;
};

struct sJpegWrite {
    jpeg_compress_struct cinfo;
    sJpegError error;
};

void InitDestination(j_compress_ptr cinfo) {
    auto* destination = reinterpret_cast<sJpegDestination*>(cinfo->dest);
    destination->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kStreamBufferSize));
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kStreamBufferSize;
}

boolean EmptyOutput(j_compress_ptr cinfo) {
    auto* destination = reinterpret_cast<sJpegDestination*>(cinfo->dest);
    if (!StreamWriteAll(destination->stream, destination->buffer, kStreamBufferSize)) ERREXIT(cinfo, JERR_FILE_WRITE);
    destination->manager.next_output_byte = destination->buffer;
    destination->manager.free_in_buffer = kStreamBufferSize;
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
    auto* destination = reinterpret_cast<sJpegDestination*>(cinfo->dest);
    const size_t used = kStreamBufferSize - destination->manager.free_in_buffer;
    if (used > 0 && !StreamWriteAll(destination->stream, destination->buffer, used)) ERREXIT(cinfo, JERR_FILE_WRITE);
}

void AttachDestination(j_compress_ptr cinfo, cIKRFile* stream) {
    auto* destination = static_cast<sJpegDestination*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(sJpegDestination)));
    destination->stream = stream;
    destination->buffer = nullptr;
    destination->manager.init_destination = &InitDestination;
    destination->manager.empty_output_buffer = &EmptyOutput;
    destination->manager.term_destination = &TermDestination;
    cinfo->dest = &destination->manager;
}

bool PaletteIsGrey(const ImageInfo* info) {
    for (uint32_t i = 0; i < std::min(info->paletteCount, 256u); ++i) {
        const uint8_t* e = info->palette[i];
        if (e[0] != e[1] || e[1] != e[2]) return false;
    }
    return true;
}

// One caller row as samples: alpha, red, green, blue; grey (the green byte); or red,
// green, blue. 8-bit rows take their palette entries.
void PackRow(const ImageInfo* info, const uint8_t* in, int components, JSAMPLE* out) {
    const uint32_t width = uint32_t(info->width);
    const bool indices = info->rowDepth == 8;
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* p = indices ? info->palette[in[x]] : in + size_t(x) * 4;
        switch (components) {
        case 4:
            *out++ = p[3];
            *out++ = p[2];
            *out++ = p[1];
            *out++ = p[0];
            break;
        case 1: *out++ = p[1]; break;
        default:
            *out++ = p[2];
            *out++ = p[1];
            *out++ = p[0];
            break;
        }
    }
}

void SetDensity(j_compress_ptr cinfo, float resolution) {
    const double dpi = double(resolution);
    const uint32_t density = dpi >= double(kMaxDensity) ? kMaxDensity : (dpi >= 1.0 ? uint32_t(dpi) : 0u);
    cinfo->density_unit = density ? 1 : 0;
    cinfo->X_density = UINT16(density ? density : 1);
    cinfo->Y_density = cinfo->X_density;
}

}  // namespace

int32_t JpegCodecWrite(CodecHandle* handle, ImageInfo* info, const uint8_t* pixels, int32_t pitch) {
    if (!handle || !info || !pixels) return 0;
    if (info->rowDepth != 8 && info->rowDepth != 32)
        return CodecRefuse("JPEG writes rows of 8 or 32 bits, not %u", info->rowDepth);
    if (!CodecSizeAcceptable("JPEG", info->width, info->height, info->rowDepth)) return 0;
    if (info->width > JPEG_MAX_DIMENSION || info->height > JPEG_MAX_DIMENSION)
        return CodecRefuse("JPEG sides end at %d: %d x %d is larger", int(JPEG_MAX_DIMENSION), info->width, info->height);
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    if (info->formatVariant & 1u) {
        components = 4;
        space = JCS_UNKNOWN;
    } else if (info->rowDepth == 8 && PaletteIsGrey(info)) {
        components = 1;
        space = JCS_GRAYSCALE;
    }
    auto* write = CodecAllocCleared<sJpegWrite>();
    if (!write) return 0;
    write->cinfo.err = &write->error.manager;
    InstallErrorManager(&write->error);
    if (setjmp(write->error.recovery)) {
        jpeg_destroy_compress(&write->cinfo);
        CodecFree(write);
        return 0;
    }
    j_compress_ptr cinfo = &write->cinfo;
    jpeg_create_compress(cinfo);
    AttachDestination(cinfo, handle->stream);
    cinfo->image_width = JDIMENSION(info->width);
    cinfo->image_height = JDIMENSION(info->height);
    cinfo->input_components = components;
    cinfo->in_color_space = space;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, info->packed ? int(std::min(info->quality, 100u)) : kDefaultWriteQuality, TRUE);
    SetDensity(cinfo, info->resolution);
    jpeg_start_compress(cinfo, TRUE);
    if (components == 4)
        jpeg_write_marker(cinfo, kApp13, reinterpret_cast<const JOCTET*>(kArgbMarker), kArgbMarkerLength);
    JSAMPARRAY row = NewRow(reinterpret_cast<j_common_ptr>(cinfo), size_t(info->width) * components);
    for (int32_t y = 0; y < info->height; ++y) {
        PackRow(info, CallerRow(pixels, pitch, y), components, row[0]);
        jpeg_write_scanlines(cinfo, row, 1);
    }
    jpeg_finish_compress(cinfo);
    jpeg_destroy_compress(cinfo);
    CodecFree(write);
    return 1;
}

const ImageCodec& JpegCodecRow() {
    static const ImageCodec sRow{&About, &Identify, &Open, &GetInfo, &Read, &CodecDefaultFree,
                                 &CodecDefaultOpenWrite, &JpegCodecWrite, &CodecDefaultFree};
    return sRow;
}

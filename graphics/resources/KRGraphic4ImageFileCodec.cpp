/*
 * Connects the program's image reader and writer to the D3DX image-file functions through a table
 * of two functions. Both work on 32-bit texels in memory and run the codecs over a memory record
 * wrapped as a file. Decoding opens the bytes by content, checks the first image's description,
 * then reads its texels or palette indices. Encoding fills in a description, writes the texels and
 * copies the finished file out of the record. Failures return false with a message.
 */
#include "graphics/resources/KRGraphic4ImageFileCodec.h"

#include "framework/com/KRAutoRef.h"
#include "imagecodecs/KRImageReader.h"
#include "imagecodecs/KRImageWriter.h"
#include "platform/d3d9/D3DXImageFile.h"
#include "resdb/segments/KRDBMemoryRecord.h"
#include "resdb/segments/KRDBRecordFile.h"

#include <cstring>
#include <string>
#include <vector>

namespace nKRGraphic4 {

namespace {

constexpr uint8_t kRecordReadWrite = 3;
constexpr uint32_t kPaletteRowDepth = 8;
constexpr uint32_t kTexelRowDepth = 32;
constexpr uint32_t kWriteMode = 1;
// Set in the description for every file kind, not just JPEG.
constexpr uint32_t kJpegQuality = 90;

// A memory record holding bytes, seen as a framework file.
struct sMemoryFile {
    cKRAutoRef<cKRDBMemoryRecord> record{new cKRDBMemoryRecord};
    cKRAutoRef<cKRDBRecordFile> file;

    // Writing moves the position, so it is set back to 0 for a reader to start at the first byte.
    // Without data the record stays empty, ready for a writer.
    explicit sMemoryFile(const uint8_t* data = nullptr, uint32_t size = 0) {
        record->SetAccessMode(kRecordReadWrite);
        if (size) record->WriteBytes(data, size);
        record->SetPosition(0);
        file = cKRAutoRef<cKRDBRecordFile>(new cKRDBRecordFile(record.Get()));
    }
};

// Tells the kind from the leading bytes, checking the size before touching them. Targa is the
// answer for everything without one of the three signatures, including other kinds the reader may
// accept.
D3DXIMAGE_FILEFORMAT KindOf(const uint8_t* data, uint64_t size) {
    if (size >= 4 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') return D3DXIFF_PNG;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return D3DXIFF_BMP;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return D3DXIFF_JPG;
    return D3DXIFF_TGA;
}

// Rows of palette indices become texels through the info's blue-green-red-alpha entries.
void ExpandPalette(const ImageInfo& info, const std::vector<uint8_t>& indices, std::vector<uint32_t>* texels) {
    // Needs one index for each texel. An entry of bytes 0x10, 0x20, 0x30, 0xFF becomes 0xFF302010,
    // the D3DCOLOR order.
    for (size_t i = 0; i < texels->size(); ++i) {
        const uint8_t* entry = info.palette[indices[i]];
        (*texels)[i] = uint32_t(entry[3]) << 24 | uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
    }
}

bool Decode(const uint8_t* data, uint64_t size, std::vector<uint32_t>* texels, uint32_t* width, uint32_t* height,
            D3DXIMAGE_FILEFORMAT* kind, std::string* error) {
    // Checked before the size is narrowed to 32 bits for the memory record.
    if (size > uint64_t(INT32_MAX)) return *error = "image file of " + std::to_string(size) + " bytes", false;
    // Declared before the reader, so it is destroyed after it.
    sMemoryFile memory(data, uint32_t(size));
    cKRAutoRef<cIKRImageReader> reader(static_cast<cIKRImageReader*>(cKRImageReader::Create()));
    int32_t count = 0;
    if (!reader->SetStream(memory.file.Get()) || !reader->OpenByMode(kCodecChooseByContent, &count) || count < 1)
        return *error = "no image reader recognises the bytes", false;
    // Only the first image of a file is decoded.
    ImageInfo* info = reader->GetInfo(0);
    bool ok = false;
    if (!info) {
        *error = "the image has no description";
    } else if (info->width <= 0 || info->height <= 0 ||
               uint64_t(info->width) * uint64_t(info->height) > kImageMaxPixels ||
               (info->rowDepth != kPaletteRowDepth && info->rowDepth != kTexelRowDepth)) {
        *error = "image of " + std::to_string(info->width) + " x " + std::to_string(info->height) + " at " +
                 std::to_string(info->rowDepth) + " bits outside the limits";
    } else {
        const uint64_t pixels = uint64_t(info->width) * uint64_t(info->height);
        texels->assign(pixels, 0);
        // Rows of 32 bits go straight into the texels at width * 4 bytes a row; 8-bit rows need a
        // buffer of indices first, at width bytes a row.
        if (info->rowDepth == kTexelRowDepth) {
            ok = reader->Read(info, reinterpret_cast<uint8_t*>(texels->data()), info->width * 4);
        } else {
            std::vector<uint8_t> indices(pixels, 0);
            ok = reader->Read(info, indices.data(), info->width);
            if (ok) ExpandPalette(*info, indices, texels);
        }
        // Width, height and kind are filled in even when this read failed, so only the return
        // value tells whether the texels are usable.
        if (!ok) *error = "the image's pixels could not be read";
        *width = uint32_t(info->width);
        *height = uint32_t(info->height);
        *kind = KindOf(data, size);
    }
    // The description goes back through the reader that gave it, so it is freed before the reader
    // closes.
    if (info) reader->FreeInfo(info);
    reader->Close();
    return ok;
}

// Maps a file kind to the codec table's row for it; 0 means there is no writer, and Encode refuses
// the kind.
int32_t RowOf(D3DXIMAGE_FILEFORMAT kind) {
    switch (kind) {
    case D3DXIFF_BMP: return kCodecRowBMP;
    case D3DXIFF_JPG: return kCodecRowJPEG;
    case D3DXIFF_TGA: return kCodecRowTarga;
    case D3DXIFF_PNG: return kCodecRowPNG;
    default: return 0;
    }
}

bool Encode(D3DXIMAGE_FILEFORMAT kind, const uint32_t* texels, uint32_t width, uint32_t height,
            std::vector<uint8_t>* file, std::string* error) {
    const int32_t row = RowOf(kind);
    if (row == 0) return *error = "no writer for file kind " + std::to_string(kind), false;
    // The width limit keeps the row pitch, width * 4, within an int32_t; the pixel count is
    // multiplied in 64 bits so that it cannot wrap past the limit.
    if (width == 0 || height == 0 || width > uint32_t(INT32_MAX / 4) || uint64_t(width) * height > kImageMaxPixels)
        return *error = "image of " + std::to_string(width) + " x " + std::to_string(height) + " not written", false;
    sMemoryFile memory;
    cKRAutoRef<cIKRImageWriter> writer(static_cast<cIKRImageWriter*>(cKRImageWriter::Create()));
    if (!writer->SetStream(memory.file.Get()) || !writer->OpenByMode(row, kWriteMode))
        return *error = "the image writer did not open", false;
    // Cleared on allocation, so fields not set below are zero.
    auto* info = CodecAllocCleared<ImageInfo>();
    if (!info) return *error = "no memory for the image description", false;
    info->recordSize = kImageInfoSize;
    info->version = kCodecInfoVersionFactory;
    info->width = int32_t(width);
    info->height = int32_t(height);
    info->rowDepth = kTexelRowDepth;
    info->fileDepth = kTexelRowDepth;
    info->alphaBits = info->redBits = info->greenBits = info->blueBits = 8;
    info->quality = kJpegQuality;
    info->dataSize = width * height * 4;
    bool ok = writer->Write(info, reinterpret_cast<const uint8_t*>(texels), int32_t(width * 4));
    CodecFree(info);
    // Close stands first so that it runs even after a failed write; a failed close also fails the
    // whole encode.
    ok = writer->Close() && ok;
    if (!ok) return *error = "the image writer failed", false;
    // Closing the file view would let the record drop its bytes: take them first.
    const uint8_t* bytes = memory.record->GetData();
    file->assign(bytes, bytes + memory.record->GetDataSize());
    return true;
}

const sKRD3DXImageFileCodec kCodec{&Decode, &Encode};

}  // namespace

const sKRD3DXImageFileCodec* ImageFileCodec() { return &kCodec; }

void InstallImageFileCodec() { KRD3DXSetImageFileCodec(&kCodec); }

}  // namespace nKRGraphic4

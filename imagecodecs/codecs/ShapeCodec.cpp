/*
 * Puts shape files behind the codec table's calls. Open loads the whole stream and has it split
 * into entries, so GetInfo and Read work from memory and no longer touch the stream. GetInfo
 * leaves the entry's index in the record, and Read uses it to find the same entry again and decode
 * its pixels. A writing handle gathers entries through Write, and nothing reaches the stream
 * before CloseWrite; Close frees a handle without writing. Both kinds of handle keep their entries
 * in a heap record behind codecPrivate.
 */
#include "imagecodecs/codecs/ShapeCodec.h"

#include "framework/files/KRByteOrder.h"
#include "framework/files/KRLZ.h"
#include "imagecodecs/ImageCodecDescriptors.h"
#include "imagecodecs/codecs/CodecSupport.h"
#include "imagecodecs/codecs/ShapeFileFormat.h"
#include "imagecodecs/codecs/ShapeFileReader.h"
#include "imagecodecs/codecs/ShapeFileWriter.h"
#include "imagecodecs/codecs/ShapePalette.h"
#include "imagecodecs/codecs/ShapePixelCodes.h"
#include "imagecodecs/codecs/ShapePixelDecode.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr size_t kIdentifyBytes = 32;
constexpr int32_t kScoreShape = 100;
constexpr int32_t kScoreFont = 98;
constexpr uint32_t kReadQuality = 100;
// Channel widths GetInfo sets first; FillDepth replaces all four whenever it succeeds.
constexpr uint32_t kPresetAlphaBits = 1;
constexpr uint32_t kPresetColourBits = 8;
constexpr uint32_t kReaderFlags = kShapeEntryNoPalette | kShapeEntryNoImage | kShapeEntryWrapped;
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 31;

// The handle's private record: the entries read, or those written so far and the room.
struct sShapeDirectory {
    std::vector<ShapeEntry> entries;
    // Set by OpenWrite alone; it stays 0 on a reading handle, so Write refuses there.
    uint32_t capacity = 0;
};

sShapeDirectory* DirectoryOf(CodecHandle* handle) {
    return handle ? static_cast<sShapeDirectory*>(handle->codecPrivate) : nullptr;
}

CodecDescriptor* About() { return MakeCodecDescriptor(kCodecRowShape); }

int32_t Identify(cIKRFile* stream) {
    uint8_t head[kIdentifyBytes];
    if (!StreamSeek(stream, 0) || !StreamReadAll(stream, head, sizeof head)) return 0;
    const uint32_t magic = KRReadBigEndian(head, 4);
    if (magic == kShapeFileMagic) return kScoreShape;
    if (magic == kShapeFontMagic) return kScoreFont;
    return 0;
}

// Takes over the directory only on success; after a null return the caller still owns it and must
// delete it.
CodecHandle* NewHandle(cIKRFile* stream, sShapeDirectory* directory, uint32_t count) {
    CodecHandle* handle = NewCodecHandle(kShapeFileMagic, stream);
    if (!handle) return nullptr;
    handle->imageCount = count;
    handle->codecPrivate = directory;
    return handle;
}

int32_t Open(CodecHandle** handleOut, cIKRFile* stream, uint32_t, uint32_t) {
    *handleOut = nullptr;
    const int64_t length = StreamLength(stream);
    // The signed comparison comes first, so a negative length is refused before the cast to
    // unsigned, and the upper limit is checked before the buffer is allocated.
    if (length < int64_t(kShapeFileHeaderBytes) || uint64_t(length) > kMaxFileBytes)
        return CodecRefuse("shape file of %lld bytes: outside 16 bytes to 2 GiB", static_cast<long long>(length));
    std::vector<uint8_t> file(static_cast<size_t>(length));
    if (!StreamSeek(stream, 0) || !StreamReadAll(stream, file.data(), file.size())) return 0;
    auto* directory = new (std::nothrow) sShapeDirectory;
    if (!directory) return 0;
    if (!ShapeReadFile(file.data(), file.size(), &directory->entries)) {
        delete directory;
        return 0;
    }
    const uint32_t count = uint32_t(directory->entries.size());
    *handleOut = NewHandle(stream, directory, count);
    if (!*handleOut) {
        delete directory;
        return 0;
    }
    return int32_t(count);
}

// The point pairs go into the comment area behind its first 1,024 characters.
bool FillPoints(const ShapeEntry& e, ImageInfo* info) {
    if (e.points.empty()) return true;
    // The count is read as signed: a negative one passes the limit below and is stored as 0 pairs.
    const int32_t pairs = int32_t(ShapeBlockWord(e.points, 28));
    if (pairs > int32_t(kShapeMaxPointPairs))
        return CodecRefuse("shape point list of %d pairs: at most %u", pairs, kShapeMaxPointPairs);
    info->codecWord1 = ShapeBlockWord(e.points, 16);
    info->codecWord2 = ShapeBlockWord(e.points, 20);
    info->codecWord3 = pairs > 0 ? uint32_t(pairs) : 0;
    // Each pair takes 8 bytes. A block cut short gives what it has: 3 pairs need 24 bytes, but a
    // 48-byte block holds only 16 after its 32-byte header, so 16 are copied while the stored
    // count stays 3.
    const size_t present = std::min<size_t>(size_t(info->codecWord3) * 8, e.points.size() - kShapeBigHeaderBytes);
    std::memcpy(info->comment + kShapeCommentChars, e.points.data() + kShapeBigHeaderBytes, present);
    return true;
}

// The length is the smallest of the stored one, the bytes present and 1,023, ended early by a zero
// byte. The terminator thus lands at index 1,023 at the latest and never on the point pairs, which
// start at 1,024.
void FillComment(const ShapeEntry& e, ImageInfo* info) {
    if (e.comment.empty()) return;
    const size_t stored = std::min<size_t>(ShapeBlockWord(e.comment, 12), e.comment.size() - kShapeSmallHeaderBytes);
    const char* text = reinterpret_cast<const char*>(e.comment.data() + kShapeSmallHeaderBytes);
    const size_t length = strnlen(text, std::min(stored, kShapeCommentChars - 1));
    std::memcpy(info->comment, text, length);
    info->comment[length] = 0;
}

void FillName(const ShapeEntry& e, ImageInfo* info) {
    const size_t length = std::min(e.name.size(), kShapeNameChars - 1);
    std::memcpy(info->text, e.name.data(), length);
    info->text[length] = 0;
    // Trailing spaces of short names go, from the fourth character back to the first.
    constexpr int kLastTrimmed = 3;
    // Stops at the first character that is no space: "ab  " becomes "ab", while "abcd  " is kept
    // whole because its fourth character is d.
    for (int i = kLastTrimmed; i >= 0 && info->text[i] == ' '; --i) info->text[i] = 0;
}

// Codes above 8 bits per pixel are reported as 32-bit rows; the rest give 8-bit index rows and a
// palette, so a 4-bit image has fileDepth 4 and rowDepth 8.
bool FillDepth(const ShapeEntry& e, ImageInfo* info) {
    const ShapePixelCode* code = ShapePixelCodeFind(e.image[0]);
    if (!code) return CodecRefuse("shape image type %u names no encoding", e.image[0]);
    // A code whose bitsPerPixel is 0 counts as 8 bits and so takes the palette path.
    const uint32_t bits = code->bitsPerPixel ? code->bitsPerPixel : kShapeIndexedBits;
    info->fileDepth = bits;
    if (bits > kShapeIndexedBits) {
        info->rowDepth = 32;
        const uint8_t wrapperKind = e.image.size() > kShapeBigHeaderBytes ? e.image[kShapeBigHeaderBytes] : 0;
        // The data of a raw S3TC code starts with blocks and not a wrapper, so its compression is
        // passed as none.
        const bool rawS3TC = code->form == ShapePixelForm::kS3TC;
        const ShapeChannelBits c =
            ShapeImageChannelBits(*code, rawS3TC ? kShapeCompressionNone : e.compression, wrapperKind);
        info->alphaBits = c.alpha;
        info->redBits = c.red;
        info->greenBits = c.green;
        info->blueBits = c.blue;
        return true;
    }
    info->rowDepth = 8;
    ShapePalette palette;
    if (!e.palette.empty()) {
        const uint32_t count = ShapePaletteEntryCount(int32_t(ShapeBlockWord(e.palette, 24)), bits);
        if (!ShapeReadPalette(e.palette[0], ShapeReadLE24(e.palette.data() + 1), e.palette.data() + kShapeBigHeaderBytes,
                              e.palette.size() - kShapeBigHeaderBytes, count, &palette))
            return false;
    } else {
        ShapeGeneratedPalette(e.image[0] & kShapeTypeCodeMask, bits, &palette);
    }
    info->paletteCount = palette.count;
    std::memcpy(info->palette, palette.entries, sizeof info->palette);
    info->alphaBits = palette.bits.alpha;
    info->redBits = palette.bits.red;
    info->greenBits = palette.bits.green;
    info->blueBits = palette.bits.blue;
    return true;
}

// Pixels the picture needs, for data cut short by the end of the file: zeros take the
// missing bytes' place.
uint64_t PlainBytesNeeded(const ShapeEntry& e, int32_t width, int32_t height) {
    return ShapeLevelDataBytes(e.image[0], width, height);
}

// Pixel data cut short by the end of the file reads as zero, but a header must not size
// buffers far beyond what the file holds: the missing part may be at most as large as
// the part present, plus a little.
constexpr uint64_t kMostMissingSlack = 65536;

// An image needing 262,144 bytes passes with 98,304 present, as 2 x 98,304 + 65,536 is exactly
// 262,144, and is refused with one byte less. A type code that names no encoding needs 0 bytes and
// passes here; FillDepth refuses it.
bool DataPresentEnough(const ShapeEntry& e) {
    const ShapePixelCode* code = ShapePixelCodeFind(e.image[0]);
    // S3TC compression on a raw S3TC code is no stream: the size of its blocks follows from the
    // sides, so the check applies. Read repeats this test and the two must agree.
    const bool stream = e.compression == kShapeCompressionBlockDct ||
                        (e.compression == kShapeCompressionS3TC && code && code->form != ShapePixelForm::kS3TC);
    if (stream) return true;  // the stream coders refuse short streams themselves
    const uint64_t present = e.image.size() - kShapeBigHeaderBytes;
    const uint64_t needed = PlainBytesNeeded(e, int32_t(ShapeBlockWord(e.image, 24)), int32_t(ShapeBlockWord(e.image, 28)));
    if (needed <= 2 * present + kMostMissingSlack) return true;
    return CodecRefuse("shape image needs %llu bytes of pixels, the file holds %llu of them",
                       static_cast<unsigned long long>(needed), static_cast<unsigned long long>(present));
}

// Returns null for a bad index, an incomplete image header, too little pixel data or a failed
// fill. The result points at the first member of the larger ShapeImageInfo.
ImageInfo* GetInfo(CodecHandle* handle, int32_t index) {
    sShapeDirectory* directory = DirectoryOf(handle);
    if (!directory || index < 0 || size_t(index) >= directory->entries.size()) return nullptr;
    const ShapeEntry& e = directory->entries[size_t(index)];
    // The header check must come first, because DataPresentEnough reads words at offsets 24 and 28
    // and subtracts 32 from the size without a check.
    if (e.image.size() < kShapeBigHeaderBytes || !DataPresentEnough(e)) return nullptr;
    auto* record = static_cast<ShapeImageInfo*>(CodecAllocZero(sizeof(ShapeImageInfo)));
    if (!record) return nullptr;
    ImageInfo* info = &record->base;
    info->code = kShapeFileMagic;
    info->recordSize = kShapeImageInfoSize;
    info->version = kCodecInterfaceVersion;
    info->codecWord0 = uint32_t(index);
    info->width = int32_t(ShapeBlockWord(e.image, 24));
    info->height = int32_t(ShapeBlockWord(e.image, 28));
    info->xOrigin = ShapeCentre(e.image.data() + 16);
    info->yOrigin = ShapeCentre(e.image.data() + 20);
    info->formatVariant = ShapeEntryFlagsFromBlock(ShapeReadLE24(e.image.data() + 1)) | (e.flags & kReaderFlags) |
                          (e.attachment.empty() ? 0 : kShapeEntryAttachment);
    info->packed = e.compression;
    info->quality = kReadQuality;
    info->dataSize = e.totalBytes;
    info->alphaBits = kPresetAlphaBits;
    info->redBits = info->greenBits = info->blueBits = kPresetColourBits;
    FillComment(e, info);
    FillName(e, info);
    if (!FillPoints(e, info) || !FillDepth(e, info)) {
        CodecFree(record);
        return nullptr;
    }
    return info;
}

int32_t Read(CodecHandle* handle, ImageInfo* info, uint8_t* pixels, int32_t pitch) {
    sShapeDirectory* directory = DirectoryOf(handle);
    if (!directory || !info || !pixels) return 0;
    // A negative index selects the first image.
    const int32_t index = int32_t(info->codecWord0) < 0 ? 0 : int32_t(info->codecWord0);
    if (size_t(index) >= directory->entries.size()) return 0;
    const ShapeEntry& e = directory->entries[size_t(index)];
    if (e.image.size() < kShapeBigHeaderBytes) return 0;
    const int32_t width = int32_t(ShapeBlockWord(e.image, 24));
    const int32_t height = int32_t(ShapeBlockWord(e.image, 28));
    // The info must still carry the entry's sides; otherwise decoding would write a picture of
    // another size than the caller was told.
    if (width != info->width || height != info->height)
        return CodecRefuse("shape read: the info says %d x %d, image %d is %d x %d", info->width, info->height, index,
                           width, height);
    const ShapePixelCode* code = ShapePixelCodeFind(e.image[0]);
    if (!code) return 0;
    const bool stream = e.compression == kShapeCompressionBlockDct ||
                        (e.compression == kShapeCompressionS3TC && code->form != ShapePixelForm::kS3TC);
    const uint8_t* data = e.image.data() + kShapeBigHeaderBytes;
    size_t size = e.image.size() - kShapeBigHeaderBytes;
    // Only data cut short by the end of the file is copied, to be completed with zeros.
    std::vector<uint8_t> completed;
    const uint64_t needed = PlainBytesNeeded(e, width, height);
    // Zeros are added only where the size follows from the sides; a stream's length says nothing
    // about the pixels it holds, so it goes on as it is.
    if (!stream && needed > size) {
        completed.assign(data, data + size);
        completed.resize(size_t(needed), 0);
        data = completed.data();
        size = completed.size();
    }
    ShapeDecodeRequest request;
    request.typeByte = e.image[0];
    request.blockFlags = ShapeReadLE24(e.image.data() + 1);
    // Anything but a stream goes on as uncompressed: LZ data was already expanded in the entry,
    // and raw S3TC codes are known by their type byte.
    request.compression = stream ? e.compression : kShapeCompressionNone;
    request.data = data;
    request.size = size;
    request.width = width;
    request.height = height;
    request.destination = pixels;
    request.pitch = pitch;
    return ShapeDecodePixels(request) ? 1 : 0;
}

int32_t Close(CodecHandle* handle) {
    if (!handle) return 0;
    delete DirectoryOf(handle);
    CodecFree(handle);
    return 1;
}

int32_t OpenWrite(CodecHandle** handleOut, cIKRFile* stream, uint32_t, uint32_t capacity) {
    *handleOut = nullptr;
    auto* directory = new (std::nothrow) sShapeDirectory;
    if (!directory) return 0;
    // On a writing handle imageCount holds this capacity, while reserved counts the images written
    // so far.
    directory->capacity = capacity;
    *handleOut = NewHandle(stream, directory, capacity);
    if (!*handleOut) {
        delete directory;
        return 0;
    }
    (*handleOut)->reserved = 0;
    return 1;
}

int32_t Write(CodecHandle* handle, ImageInfo* info, const uint8_t* pixels, int32_t pitch) {
    sShapeDirectory* directory = DirectoryOf(handle);
    if (!directory || !info) return 0;
    if (directory->entries.size() >= directory->capacity)
        return CodecRefuse("shape writer holds %u images already", directory->capacity);
    if (!pixels && !(info->formatVariant & kShapeEntryNoImage)) return CodecRefuse("shape writer: no pixels");
    ShapeEntry entry;
    // The entry is built outside the list, so a failure leaves the directory and its count as they
    // were.
    if (!ShapeBuildEntry(info, pixels, pitch, &entry)) return 0;
    directory->entries.push_back(std::move(entry));
    handle->reserved = uint32_t(directory->entries.size());
    return 1;
}

int32_t CloseWrite(CodecHandle* handle) {
    sShapeDirectory* directory = DirectoryOf(handle);
    if (!directory) return 0;
    std::vector<uint8_t> file;
    // The file is composed in memory first, so a failed composition leaves the stream untouched.
    // The record and handle are freed below whether or not the write succeeds, so the handle is
    // gone after either result.
    bool ok = ShapeComposeFile(directory->entries, &file);
    ok = ok && StreamSeek(handle->stream, 0) && StreamWriteAll(handle->stream, file.data(), file.size());
    delete directory;
    CodecFree(handle);
    return ok ? 1 : 0;
}

}  // namespace

const ImageCodec& ShapeCodecRow() {
    // The pointers fill the row by position, so they must keep the order of ImageCodec's members.
    static const ImageCodec sRow{&About, &Identify, &Open, &GetInfo, &Read, &Close, &OpenWrite, &Write, &CloseWrite};
    return sRow;
}

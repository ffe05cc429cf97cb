/*
 * Stores pixel buffers in a record as self-describing blocks and reads them back. The writer
 * gathers the rows without padding, compresses them if asked, and puts a header in front. The
 * readers expect the caller to have taken the first fields already, check the remaining ones
 * against the limits and the record's length, then set up the buffer and fill it under its lock.
 * Compressed data carries its own total and unpacked length, and both must agree with the block
 * around it.
 */
#include "imagecodecs/KRTovBufferBlock.h"

#include "imagecodecs/ImageRefusal.h"
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRConvertBufferFormat.h"
#include "framework/files/KRByteOrder.h"
#include "framework/files/KRLZ.h"
#include "framework/log/BQDebugMessage.h"
#include "imagecodecs/ImageCodec.h"
#include "framework/files/KRDBRecord.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kLogGroup = "PixelBlock";
// Lock bits of the block reader and writer.
constexpr uint32_t kBlockLockBits = 0x8040;
constexpr uint32_t kPixelListLockBits = 0x8080;
// KRDecompressBlock reads the total and the LZ header before unpacking, so a shorter block has too
// few bytes even to be checked.
constexpr uint32_t kMinimumBlockSize = kKRLZRecordPrefixSize + kKRLZPackedHeaderSize;

// Bytes the record holds after the stream's position.
uint64_t BytesLeft(cIKRDBRecordStream* stream) {
    cIKRDBRecord* record = stream->GetRecord();
    if (!record) return 0;
    const uint32_t size = record->GetSize();
    const uint32_t at = record->GetPosition();
    // A position at or past the end gives 0 instead of a wrapped, huge remainder.
    return size > at ? size - at : 0;
}

// Width and height of a stored picture: both nonzero and together under the pixel limit.
bool SizeAcceptable(uint32_t width, uint32_t height) {
    // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the
    // limit.
    if (width == 0 || height == 0 || uint64_t(width) * height > kImageMaxPixels)
        return ImageRefuse(kLogGroup, "block size %u x %u is empty or above %" PRIu64 " pixels", width, height, kImageMaxPixels);
    return true;
}

// Packed rows to the buffer's pitch; rows of rowBytes each.
void SpreadRows(const uint8_t* packed, uint32_t rowBytes, uint32_t height, uint8_t* rows, int32_t pitch) {
    // The pitch is signed, so the row offset is computed as intptr_t; a negative pitch steps
    // backwards through memory.
    for (uint32_t y = 0; y < height; ++y) std::memcpy(rows + intptr_t(y) * pitch, packed + size_t(y) * rowBytes, rowBytes);
}

// The block's pixel bytes into `pixels` (total bytes).
bool ReadPixelBytes(cIKRDBRecordStream* stream, uint32_t kind, uint32_t size, uint8_t* pixels, uint64_t total) {
    // KRReadRowBlock has already matched a raw block's total with its 32-bit size and held a
    // compressed one to the LZ limit, so total can be narrowed here.
    if (kind == kKRBlockRaw) return stream->ReadBytes(pixels, uint32_t(total)) || ImageRefuse(kLogGroup, "raw block cut short");
    std::vector<uint8_t> packed(size);
    if (!stream->ReadBytes(packed.data(), size)) return ImageRefuse(kLogGroup, "compressed block of %u bytes cut short", size);
    uint32_t written = 0;
    return KRDecompressBlock(packed.data(), size, pixels, uint32_t(total), written);
}

}  // namespace

// 1000 source bytes give 1500 + 1024 = 2524. In 32 bits the multiplication would wrap for sources
// above 286331153 bytes.
uint64_t KRBlockCompressBound(uint32_t sourceSize) { return uint64_t(sourceSize) * 15 / 10 + 1024; }

bool KRCompressBlock(const uint8_t* source, uint32_t sourceSize, uint8_t* destination, uint32_t& size) {
    size = 0;
    if (!source || !destination) return false;
    // The LZ block's worst case (every byte a literal) stays below the bound the caller
    // provides for every size the block header can state.
    const int32_t packed = KRLZPack(source, sourceSize, destination + kKRLZRecordPrefixSize, true);
    if (packed <= 0) return ImageRefuse(kLogGroup, "%u bytes could not be compressed", sourceSize);
    // The stored total counts its own prefix: 100 packed bytes are recorded as 104, the figure
    // KRDecompressBlock compares with the bytes it was given.
    size = uint32_t(packed) + kKRLZRecordPrefixSize;
    KRWriteLE32(destination, size);
    return true;
}

bool KRDecompressBlock(const uint8_t* source, uint32_t sourceSize, uint8_t* destination, uint32_t destinationSize,
                       uint32_t& size) {
    size = 0;
    if (!source || !destination) return false;
    if (sourceSize < kMinimumBlockSize) return ImageRefuse(kLogGroup, "compressed block of %u bytes is too short", sourceSize);
    const uint32_t total = KRReadLE32(source);
    // The total may be smaller than the source; bytes after it are ignored. The lower limit also
    // keeps the subtraction of the prefix size below from wrapping.
    if (total < kMinimumBlockSize || total > sourceSize)
        return ImageRefuse(kLogGroup, "compressed block total %u is outside the %u bytes given", total, sourceSize);
    const uint8_t* lz = source + kKRLZRecordPrefixSize;
    // The unpacked length is three bytes, highest first, after two other header bytes: 00 08 00
    // states 2048. It is compared before unpacking because the destination was sized for exactly
    // destinationSize bytes.
    const uint32_t stated = KRReadBigEndian(lz + 2, 3);
    if (stated != destinationSize)
        return ImageRefuse(kLogGroup, "compressed block states %u bytes where %u are expected", stated, destinationSize);
    const int32_t unpacked = KRLZUnpack(lz, total - kKRLZRecordPrefixSize, nullptr, destination, destinationSize);
    // The sign is tested first, since a negative result would turn into a large number when cast
    // to unsigned.
    if (unpacked < 0 || uint32_t(unpacked) != destinationSize)
        return ImageRefuse(kLogGroup, "compressed block is damaged (%d of %u bytes)", unpacked, destinationSize);
    size = uint32_t(unpacked);
    return size != 0;
}

uint32_t KRBlockBytesPerPixel(int32_t format) {
    return cTovBufferFormat::GetBitsPerPixel(uint32_t(format)) / 8;
}

bool KRReadRowBlock(cIKRDBRecordStream* stream, uint32_t kind, uint32_t size, cITovBuffer* buffer) {
    uint32_t width = 0, height = 0;
    int32_t format = 0;
    if (!stream->ReadUint32(width) || !stream->ReadUint32(height) || !stream->ReadInt32(format))
        return ImageRefuse(kLogGroup, "block header cut short");
    const uint32_t bytesPerPixel = KRBlockBytesPerPixel(format);
    if (bytesPerPixel == 0) return ImageRefuse(kLogGroup, "block format %d has no pixel size", format);
    if (!SizeAcceptable(width, height)) return false;
    // A 64 x 32 picture of 2 bytes per pixel needs 4096 bytes, whatever pitch the buffer uses in
    // memory.
    const uint64_t total = uint64_t(width) * height * bytesPerPixel;
    // A raw block is read by total, not by size, so a difference would leave the stream at the
    // wrong place for whatever follows.
    if (kind == kKRBlockRaw && size != total)
        return ImageRefuse(kLogGroup, "raw block size %u is not %u x %u x %u bytes", size, width, height, bytesPerPixel);
    // ReadPixelBytes allocates size bytes before reading, so a damaged size has to be caught here.
    if (kind == kKRBlockCompressed && size > BytesLeft(stream))
        return ImageRefuse(kLogGroup, "compressed block size %u is above the %" PRIu64 " bytes left", size, BytesLeft(stream));
    if (kind == kKRBlockCompressed && total > kKRLZMaxUncompressedSize)
        return ImageRefuse(kLogGroup, "compressed block of %" PRIu64 " pixel bytes is above the LZ limit", total);
    if (!buffer->Init(int32_t(width), int32_t(height), uint32_t(format), bytesPerPixel * 8))
        return ImageRefuse(kLogGroup, "no %u x %u buffer of format %d", width, height, format);
    if (!buffer->Lock(kBlockLockBits)) return ImageRefuse(kLogGroup, "block buffer cannot be locked");
    const uint32_t rowBytes = width * bytesPerPixel;
    // From here a failure is kept in ok instead of returned at once, so the lock is released on
    // both outcomes.
    bool ok = false;
    // Stored rows have no padding. They go straight into the buffer when its pitch matches,
    // otherwise through a temporary copy that is spread out row by row.
    if (buffer->GetPitch() == int32_t(rowBytes)) {
        ok = ReadPixelBytes(stream, kind, size, buffer->GetData(), total);
    } else {
        std::vector<uint8_t> packed(total);
        ok = ReadPixelBytes(stream, kind, size, packed.data(), total);
        if (ok) SpreadRows(packed.data(), rowBytes, height, buffer->GetData(), buffer->GetPitch());
    }
    buffer->Unlock(kBlockLockBits);
    return ok && KRConvertBufferFormat(buffer, uint32_t(format));
}

bool KRReadPixelListBlock(cIKRDBRecordStream* stream, uint32_t width, cITovBuffer* buffer, uint32_t format) {
    uint32_t height = 0;
    if (!stream->ReadUint32(height)) return ImageRefuse(kLogGroup, "pixel list height cut short");
    if (!SizeAcceptable(width, height)) return false;
    const uint64_t count = uint64_t(width) * height;
    // Four bytes per colour must remain in the record. Testing this first keeps a damaged height
    // from causing a large allocation for the colour list.
    if (count * 4 > BytesLeft(stream))
        return ImageRefuse(kLogGroup, "pixel list of %u x %u colours is longer than the %" PRIu64 " bytes left", width, height,
                      BytesLeft(stream));
    const cTovBufferFormat pair(format);
    // A format pair without a depth of its own gets 16 bits.
    if (!buffer->Init(int32_t(width), int32_t(height), pair.format, pair.bitsPerPixel ? pair.bitsPerPixel : 16))
        return ImageRefuse(kLogGroup, "no %u x %u buffer of format %u", width, height, format);
    std::vector<uint32_t> colours(count);
    // The whole list is read before the buffer is locked, so a short stream can return without an
    // unlock.
    if (!stream->ReadUint32Array(colours.data(), uint32_t(count))) return ImageRefuse(kLogGroup, "pixel list cut short");
    if (!buffer->Lock(kPixelListLockBits)) return ImageRefuse(kLogGroup, "pixel list buffer cannot be locked");
    size_t at = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x, ++at) {
            // Alpha is the top byte: 0x80FF4010 unpacks to red 255, green 64, blue 16 and alpha
            // 128.
            const uint32_t c = colours[at];
            buffer->SetPixel(int32_t(x), int32_t(y),
                             buffer->PackRGBA((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24));
        }
    }
    buffer->Unlock(kPixelListLockBits);
    return true;
}

bool KRWriteRowBlock(cITovBuffer* buffer, cIKRDBRecordStream* stream, bool compress, bool mustCompress) {
    if (!buffer || !stream || !buffer->IsInitialized()) return ImageRefuse(kLogGroup, "no buffer to write as a block");
    if (!buffer->Lock(kBlockLockBits)) return ImageRefuse(kLogGroup, "block buffer cannot be locked");
    const uint32_t width = uint32_t(buffer->GetWidth());
    const uint32_t height = uint32_t(buffer->GetHeight());
    const uint32_t bytesPerPixel = buffer->GetBytesPerPixel();
    cTovBufferFormat format;
    buffer->GetFormat(&format);
    const uint32_t rowBytes = width * bytesPerPixel;
    const uint64_t total = uint64_t(rowBytes) * height;
    const uint8_t* pixels = buffer->GetData();
    std::vector<uint8_t> packedRows;
    // A block holds bare rows, so a buffer with another pitch is copied together first; otherwise
    // the pixels are used in place.
    if (buffer->GetPitch() != int32_t(rowBytes)) {
        packedRows.resize(total);
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(packedRows.data() + size_t(y) * rowBytes, pixels + intptr_t(y) * buffer->GetPitch(), rowBytes);
        pixels = packedRows.data();
    }
    uint32_t kind = kKRBlockRaw;
    uint32_t size = uint32_t(total);
    std::vector<uint8_t> compressed;
    // Pixel data above the LZ limit is not tried and stays raw. If KRCompressBlock fails, kind,
    // size and pixels still describe the raw rows.
    if (compress && total <= kKRLZMaxUncompressedSize) {
        compressed.resize(KRBlockCompressBound(uint32_t(total)));
        uint32_t packed = 0;
        if (KRCompressBlock(pixels, uint32_t(total), compressed.data(), packed)) {
            kind = kKRBlockCompressed;
            size = packed;
            pixels = compressed.data();
        }
    }
    // Decided before the first write, so a refusal leaves nothing in the stream. With mustCompress
    // set and compress not set, the write is refused too.
    bool ok = !mustCompress || kind == kKRBlockCompressed || ImageRefuse(kLogGroup, "block could not be compressed");
    // The order is the one the readers rely on: kind, then size, which their caller takes, then
    // width, height and format, which KRReadRowBlock takes, then the data.
    ok = ok && stream->WriteUint32(kind) && stream->WriteUint32(size) && stream->WriteUint32(width) &&
         stream->WriteUint32(height) && stream->WriteInt32(int32_t(format.format)) && stream->WriteBytes(pixels, size);
    // Unlocked after the write because pixels may still point into the buffer itself.
    buffer->Unlock(kBlockLockBits);
    return ok;
}

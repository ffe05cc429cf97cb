#pragma once
#include <cstdint>

class cIKRDBRecordStream;
class cITovBuffer;

// A pixel buffer stored in a record as one block: kind, size, width, height and format,
// then the rows (raw or LZ-compressed, no row padding), or a list of 0xAARRGGBB colours.

// Block kinds; the pixel-list kind is the resource type of the family that wrote it.
enum : uint32_t {
    kKRBlockRaw = 1,
    kKRBlockCompressed = 2,
};
constexpr uint32_t kKRBlockHeaderSize = 20;

// Compresses source at level 1 into destination + 4 and stores the total (LZ block + 4)
// in the first 4 destination bytes and in size. The destination holds at least
// KRBlockCompressBound(sourceSize) bytes. False (size 0) when compression failed.
bool KRCompressBlock(const uint8_t* source, uint32_t sourceSize, uint8_t* destination, uint32_t& size);
// sourceSize x 15 / 10 + 1024, in 64 bits.
uint64_t KRBlockCompressBound(uint32_t sourceSize);
// Decompresses the block of sourceSize bytes into destination. The block's stated total
// must fit the source and its LZ header must state exactly destinationSize bytes; size
// receives the bytes written. False (logged) otherwise or on damaged data.
bool KRDecompressBlock(const uint8_t* source, uint32_t sourceSize, uint8_t* destination, uint32_t destinationSize,
                       uint32_t& size);

// Bytes per pixel of a stored format code: 1, 2 or 4; 0 for a code no block may carry.
uint32_t KRBlockBytesPerPixel(int32_t format);

// Reads the rest of a raw or compressed block whose kind and size were read: width,
// height and format, then the rows into buffer (initialised here; it must be empty),
// which then gets the stored format. False (logged) on any check or read failing.
bool KRReadRowBlock(cIKRDBRecordStream* stream, uint32_t kind, uint32_t size, cITovBuffer* buffer);
// Reads the rest of a pixel list whose kind and width were read: the height, then the
// colours into buffer (initialised here in format with its own depth).
bool KRReadPixelListBlock(cIKRDBRecordStream* stream, uint32_t width, cITovBuffer* buffer, uint32_t format);
// Writes buffer as a block: compressed when asked and compression works, else raw; with
// mustCompress a failed compression fails the write.
bool KRWriteRowBlock(cITovBuffer* buffer, cIKRDBRecordStream* stream, bool compress, bool mustCompress);

/*
 * Turns the bytes of a cursor or icon file into a colour picture, a mask and a hot spot.
 * LoadCursorFile reads the whole file into memory and hands it to ParseCursorFile, which checks
 * the directory, picks one entry and passes that entry's bytes to ParseBitmap. Sizes and offsets
 * from the file are checked against the bytes at hand before they are used to read.
 * CursorImageToArgb is a separate last step that merges picture and mask and flips the rows.
 */
#include "platform/CursorFile.h"

#include "platform/FileIO.h"

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

constexpr size_t kDirectoryHeaderBytes = 6;
constexpr size_t kDirectoryEntryBytes = 16;
constexpr size_t kBitmapHeaderBytes = 40;
constexpr uint16_t kTypeIcon = 1;
constexpr uint16_t kTypeCursor = 2;
constexpr int32_t kMaxImageSide = 256;
constexpr uint32_t kTransparentMask = 0x00FFFFFF;
constexpr uint8_t kPngSignature[4] = {0x89, 'P', 'N', 'G'};

// Both readers take little-endian values byte by byte, so the data needs no alignment: bytes 34 12
// (hex) give 0x1234.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

struct Entry {
    int32_t width;
    int32_t height;
    uint16_t hotSpotX;
    uint16_t hotSpotY;
    uint32_t bytes;
    uint32_t offset;
};

// The entry nearest the standard cursor size; the first of equals.
size_t ChooseEntry(const std::vector<Entry>& entries) {
    // Distance is the sum of both side differences: 48 x 48 gives 16 + 16 = 32, and so does 16 x
    // 16, so the earlier of the two wins through the strict comparison. The largest possible
    // distance is 448, well below the starting value.
    size_t best = 0;
    int32_t bestDistance = 1 << 30;
    for (size_t i = 0; i < entries.size(); ++i) {
        int32_t distance = std::abs(entries[i].width - kStandardCursorSize) + std::abs(entries[i].height - kStandardCursorSize);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Bytes of one bottom-up row of a bitmap, padded to 32 bits.
uint64_t RowBytes(int32_t width, uint32_t bitCount) { return ((uint64_t(width) * bitCount + 31) / 32) * 4; }

uint32_t ReadPixel(const uint8_t* row, int32_t x, uint32_t bitCount, const uint32_t* palette) {
    switch (bitCount) {
    // The leftmost pixel sits in the highest bit: x = 10 reads byte 1 and shifts right by 5.
    case 1: return palette[(row[x >> 3] >> (7 - (x & 7))) & 1];
    // Two pixels share a byte, the even x in its high half.
    case 4: return palette[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
    case 8: return palette[row[x]];
    case 24: return uint32_t(row[x * 3]) | uint32_t(row[x * 3 + 1]) << 8 | uint32_t(row[x * 3 + 2]) << 16;
    default: return U32(row + size_t(x) * 4);
    }
}

bool ParseBitmap(const uint8_t* data, size_t size, const Entry& entry, CursorImage* out, std::string* error) {
    // Tested before the header checks, as PNG data has no bitmap header and would otherwise fail
    // with a misleading reason.
    if (size >= 4 && std::memcmp(data, kPngSignature, 4) == 0)
        return Fail(error, "cursor image is PNG-compressed, which is not supported");
    if (size < kBitmapHeaderBytes) return Fail(error, "cursor bitmap header: " + std::to_string(size) + " bytes, needs 40");
    uint32_t headerSize = U32(data);
    int32_t width = int32_t(U32(data + 4));
    // The stored height counts the colour rows and the mask rows together, so a 32-pixel-high
    // image says 64.
    int32_t doubleHeight = int32_t(U32(data + 8));
    uint32_t bitCount = U16(data + 14);
    uint32_t compression = U32(data + 16);
    uint32_t usedColors = U32(data + 32);
    if (headerSize < kBitmapHeaderBytes || headerSize > size)
        return Fail(error, "cursor bitmap header size " + std::to_string(headerSize) + " outside 40.." + std::to_string(size));
    if (width <= 0 || width > kMaxImageSide)
        return Fail(error, "cursor width " + std::to_string(width) + " outside 1..256");
    if (doubleHeight <= 0 || doubleHeight % 2 != 0 || doubleHeight / 2 > kMaxImageSide)
        return Fail(error, "cursor height " + std::to_string(doubleHeight) + " is not twice a size in 1..256");
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return Fail(error, "cursor bit count " + std::to_string(bitCount) + " is not 1, 4, 8, 24 or 32");
    if (compression != 0) return Fail(error, "cursor bitmap compression " + std::to_string(compression) + " is not 0");
    int32_t height = doubleHeight / 2;

    // Zero-filled to the largest index an 8-bit pixel can hold, so a pixel that points past a
    // short palette reads black, not stray memory.
    uint32_t palette[256] = {};
    uint64_t offset = headerSize;
    if (bitCount <= 8) {
        // A count of 0 stands for the full palette, 16 colours at 4 bits.
        uint32_t colors = usedColors ? usedColors : (1u << bitCount);
        if (colors > (1u << bitCount))
            return Fail(error, "cursor palette of " + std::to_string(colors) + " colours, limit " + std::to_string(1u << bitCount));
        if (offset + uint64_t(colors) * 4 > size) return Fail(error, "cursor palette runs past the image data");
        for (uint32_t i = 0; i < colors; ++i) palette[i] = U32(data + offset + i * 4) & 0x00FFFFFF;
        offset += uint64_t(colors) * 4;
    }
    // Rows are padded to 4 bytes: width 32 at 4 bits gives (128 + 31) / 32 * 4 = 16, and its mask
    // row gives 63 / 32 * 4 = 4.
    uint64_t colorRow = RowBytes(width, bitCount);
    uint64_t maskRow = RowBytes(width, 1);
    // The mask rows follow the colour rows. A 32 x 32 image at 4 bits with 16 colours needs 40 +
    // 64 + 16 * 32 + 4 * 32 = 744 bytes.
    uint64_t needed = offset + colorRow * height + maskRow * height;
    if (needed > size)
        return Fail(error, "cursor pixels need " + std::to_string(needed) + " bytes, the image has " + std::to_string(size));

    // The checks are finished here, so a refused image leaves out untouched. The size comes from
    // the bitmap header, not from the directory entry.
    out->width = width;
    out->height = height;
    out->hotSpotX = entry.hotSpotX;
    out->hotSpotY = entry.hotSpotY;
    out->color.resize(size_t(width) * height);
    out->mask.resize(size_t(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* colorBits = data + offset + colorRow * y;
        const uint8_t* maskBits = data + offset + colorRow * height + maskRow * y;
        for (int32_t x = 0; x < width; ++x) {
            out->color[size_t(y) * width + x] = ReadPixel(colorBits, x, bitCount, palette);
            bool transparent = (maskBits[x >> 3] >> (7 - (x & 7))) & 1;
            out->mask[size_t(y) * width + x] = transparent ? kTransparentMask : 0;
        }
    }
    return true;
}

}  // namespace

bool ParseCursorFile(const uint8_t* data, size_t size, CursorImage* out, std::string* error) {
    if (size < kDirectoryHeaderBytes) return Fail(error, "cursor file of " + std::to_string(size) + " bytes, needs 6");
    uint16_t reserved = U16(data), type = U16(data + 2), count = U16(data + 4);
    if (reserved != 0 || (type != kTypeCursor && type != kTypeIcon))
        return Fail(error, "not a cursor or icon file (type " + std::to_string(type) + ")");
    if (count == 0) return Fail(error, "cursor file holds no image");
    if (kDirectoryHeaderBytes + uint64_t(count) * kDirectoryEntryBytes > size)
        return Fail(error, "cursor directory of " + std::to_string(count) + " entries runs past the file (" +
                               std::to_string(size) + " bytes)");
    std::vector<Entry> entries;
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* e = data + kDirectoryHeaderBytes + size_t(i) * kDirectoryEntryBytes;
        // A side is stored in one byte, where 0 stands for 256.
        Entry entry{e[0] ? e[0] : 256, e[1] ? e[1] : 256, U16(e + 4), U16(e + 6), U32(e + 8), U32(e + 12)};
        if (type == kTypeIcon) entry.hotSpotX = entry.hotSpotY = 0;  // icons have planes and bit counts there
        entries.push_back(entry);
    }
    const Entry& entry = entries[ChooseEntry(entries)];
    // The sum is taken in 64 bits so that a large offset cannot wrap round and pass. Entries that
    // were not chosen are not checked, so a bad one does not spoil the file.
    if (uint64_t(entry.offset) + entry.bytes > size || entry.bytes == 0)
        return Fail(error, "cursor image at " + std::to_string(entry.offset) + " with " + std::to_string(entry.bytes) +
                               " bytes runs past the file (" + std::to_string(size) + " bytes)");
    return ParseBitmap(data + entry.offset, entry.bytes, entry, out, error);
}

bool LoadCursorFile(std::string_view path, CursorImage* out, std::string* error) {
    FileHandle file;
    uint32_t code = 0;
    if (!file.Open(path, kAccessRead, kShareRead, kOpenExisting, code))
        return Fail(error, "cannot open cursor file \"" + std::string(path) + "\" (error " + std::to_string(code) + ")");
    int64_t size = file.Size();
    // Checked before the buffer is allocated, so a huge file costs no memory; a negative size is
    // refused before the cast to unsigned.
    if (size < 0 || uint64_t(size) > kMaxCursorFileBytes)
        return Fail(error, "cursor file \"" + std::string(path) + "\" has " + std::to_string(size) + " bytes, limit " +
                               std::to_string(kMaxCursorFileBytes));
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (file.Read(bytes.data(), bytes.size()) != size)
        return Fail(error, "cannot read cursor file \"" + std::string(path) + "\"");
    return ParseCursorFile(bytes.data(), bytes.size(), out, error);
}

std::vector<uint32_t> CursorImageToArgb(const CursorImage& image) {
    std::vector<uint32_t> argb(size_t(image.width) * image.height);
    for (int32_t y = 0; y < image.height; ++y) {
        // Flips the rows: at height 32, output row 0 reads stored row 31.
        size_t from = size_t(image.height - 1 - y) * image.width;
        for (int32_t x = 0; x < image.width; ++x) {
            bool transparent = image.mask[from + x] & kTransparentMask;
            // The stored alpha is replaced, so a pixel comes out either fully clear or fully
            // opaque; soft edges in a 32-bit image are not kept.
            argb[size_t(y) * image.width + x] = transparent ? 0 : (0xFF000000u | (image.color[from + x] & 0x00FFFFFF));
        }
    }
    return argb;
}

}  // namespace platform

#include "imagecodecs/codecs/BmpCodec.h"

#include "framework/files/KRByteOrder.h"
#include "imagecodecs/ImageCodecDescriptors.h"
#include "imagecodecs/codecs/CodecSupport.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr uint32_t kBmpCode = KRFourCC('.', 'B', 'M', 'P');
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV4HeaderSize = 108;
// Everything read of the headers: the file header and the longest header read in full.
constexpr size_t kHeaderArea = kFileHeaderSize + kV4HeaderSize;
constexpr uint32_t kPaletteEntries = 256;
constexpr uint32_t kMaxAbsoluteRun = 254;
constexpr uint32_t kMaxRun = 255;
constexpr uint8_t kEndOfBitmap[2] = {0, 1};
// Run-length data yields at most kMaxRun pixels for each run packet of kRunPacketBytes
// (four for 24-bit pixels). Position jumps and the early end leave pixels blank without
// bytes of their own, so a picture may hold kRunLengthBlankPixels beyond what its bytes
// can give as runs: small sparse pictures still read, and a few bytes cannot ask for a
// huge one.
constexpr uint64_t kRunPacketBytes = 2;
constexpr uint64_t kRunLengthBlankPixels = uint64_t(1) << 16;

enum : uint32_t { kCompressNone = 0, kCompressRle8 = 1, kCompressRle4 = 2, kCompressBitFields = 3 };
// The header kinds, as the info's format variant carries them.
enum : uint32_t { kKindInfo = 0, kKindCore = 1, kKindV4 = 2, kKindBitFields = 3, kKindInfo565 = 4 };
enum { kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3 };

// The headers of one file, read and checked once by ReadHeaders.
struct sBmpHeader {
    uint32_t dataOffset;
    uint32_t headerSize;
    uint32_t kind;
    int64_t width;
    int64_t height;  // positive; topDown tells the row order
    bool topDown;
    uint32_t bitCount;
    uint32_t compression;
    int32_t pixelsPerMetre;
    uint32_t colourCount;  // palette entries, 0 above 8 bits
    uint32_t masks[4];     // red, green, blue, alpha; used above 8 bits
    bool fileMasks;        // the masks come from the file
    uint64_t tableOffset;  // where the colour table starts
    uint32_t entrySize;    // 3 for the core header, else 4

    uint64_t RowBytes() const { return (uint64_t(bitCount == 15 ? 16 : bitCount) * uint64_t(width) + 31) / 32 * 4; }
    bool RunLength() const { return compression == kCompressRle8 || compression == kCompressRle4; }
    // Where the pixel data starts: the file header's offset, else right after the table.
    uint64_t DataStart() const {
        return dataOffset != 0 ? dataOffset : tableOffset + uint64_t(colourCount) * entrySize;
    }
    // The fewest data bytes that can yield the picture: every row in full, or the run
    // packets its pixels need beyond the blank allowance.
    uint64_t LeastDataBytes() const {
        if (!RunLength()) return RowBytes() * uint64_t(height);
        const uint64_t pixels = uint64_t(width) * uint64_t(height);
        if (pixels <= kRunLengthBlankPixels) return 0;
        return (pixels - kRunLengthBlankPixels + kMaxRun - 1) / kMaxRun * kRunPacketBytes;
    }
};

uint32_t TrailingZeros(uint32_t v) { return v ? uint32_t(__builtin_ctz(v)) : 0; }

// Bits of a mask counted from its lowest set bit to the first clear one above it.
uint32_t MaskBits(uint32_t mask) {
    uint32_t v = mask >> TrailingZeros(mask);
    uint32_t bits = 0;
    while (v & 1u) {
        ++bits;
        v >>= 1;
    }
    return bits;
}

bool BitCountKnown(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

// Every check of the headers before they size or place anything.
bool HeaderAcceptable(const sBmpHeader& h) {
    if (!BitCountKnown(h.bitCount)) return CodecRefuse("BMP bit count %u is not 1, 4, 8, 16, 24 or 32", h.bitCount);
    if (h.compression > kCompressBitFields) return CodecRefuse("BMP compression %u is not 0 to 3", h.compression);
    const bool runBits = h.bitCount == 1 || h.bitCount == 4 || h.bitCount == 8 || h.bitCount == 24;
    if (h.RunLength() && !runBits)
        return CodecRefuse("BMP run-length data of %u-bit pixels has no decoder", h.bitCount);
    return CodecSizeAcceptable("BMP", h.width, h.height, h.bitCount);
}

// Reads the file header, the information header (the first 108 bytes of longer ones) and
// the masks that follow a 40-byte header; positions nothing else. A picture the file's
// data cannot yield is refused here, before any caller sizes a buffer by it.
bool ReadHeaders(cIKRFile* stream, sBmpHeader* h) {
    uint8_t area[kHeaderArea] = {};
    if (!StreamSeek(stream, 0) || !StreamReadAll(stream, area, kFileHeaderSize + 4)) return false;
    *h = {};
    h->dataOffset = KRReadLE32(area + 10);
    h->headerSize = KRReadLE32(area + 14);
    if (h->headerSize != kCoreHeaderSize && h->headerSize < kInfoHeaderSize)
        return CodecRefuse("BMP information header of %u bytes is neither 12 nor at least 40", h->headerSize);
    const uint32_t readSize = std::min(h->headerSize, kV4HeaderSize);
    if (!StreamReadAll(stream, area + kFileHeaderSize + 4, readSize - 4)) return false;
    h->tableOffset = kFileHeaderSize + uint64_t(h->headerSize);
    if (h->headerSize == kCoreHeaderSize) {
        h->kind = kKindCore;
        h->width = KRReadLE16(area + 18);
        h->height = KRReadLE16(area + 20);
        h->bitCount = KRReadLE16(area + 24);
        h->entrySize = 3;
    } else {
        h->width = int32_t(KRReadLE32(area + 18));
        h->height = int32_t(KRReadLE32(area + 22));
        h->bitCount = KRReadLE16(area + 28);
        h->compression = KRReadLE32(area + 30);
        h->pixelsPerMetre = int32_t(KRReadLE32(area + 38));
        h->colourCount = KRReadLE32(area + 46);
        h->entrySize = 4;
        h->kind = h->headerSize >= kV4HeaderSize ? kKindV4 : kKindInfo;
        if (h->compression == kCompressBitFields) {
            // Masks follow a 40-byte header and sit inside every longer one.
            if (h->headerSize == kInfoHeaderSize) {
                if (!StreamReadAll(stream, area + 54, 12)) return false;
                h->tableOffset += 12;
                h->kind = kKindBitFields;
            } else if (h->kind != kKindV4) {
                h->kind = kKindBitFields;
            }
            h->fileMasks = true;
            h->masks[kRed] = KRReadLE32(area + 54);
            h->masks[kGreen] = KRReadLE32(area + 58);
            h->masks[kBlue] = KRReadLE32(area + 62);
            if (h->headerSize >= 56 && h->bitCount == 32) h->masks[kAlpha] = KRReadLE32(area + 66);
        }
    }
    if (h->bitCount == 0) h->bitCount = 8;
    h->topDown = h->height < 0;
    if (h->topDown) h->height = -h->height;
    if (!HeaderAcceptable(*h)) return false;
    if (h->bitCount <= 8) {
        const uint32_t all = 1u << h->bitCount;
        if (h->kind == kKindCore || h->colourCount == 0) h->colourCount = all;
        h->colourCount = std::min(h->colourCount, kPaletteEntries);
    } else {
        h->colourCount = 0;
        if (!h->fileMasks) {
            const bool fifteen = h->bitCount <= 16;
            h->masks[kRed] = fifteen ? 0x7C00u : 0x00FF0000u;
            h->masks[kGreen] = fifteen ? 0x03E0u : 0x0000FF00u;
            h->masks[kBlue] = fifteen ? 0x001Fu : 0x000000FFu;
        }
    }
    return CodecDataAcceptable("BMP", h->RunLength() ? "run-length data" : "pixel rows", h->width, h->height,
                               h->LeastDataBytes(), StreamBytesFrom(stream, h->DataStart()));
}

CodecDescriptor* About() { return MakeCodecDescriptor(kCodecRowBMP); }

int32_t Identify(cIKRFile* stream) {
    uint8_t magic[2] = {};
    if (!StreamSeek(stream, 0) || StreamRead(stream, magic, 2) != 2) return 0;
    return magic[0] == 'B' && magic[1] == 'M' ? 100 : 0;
}

int32_t Open(CodecHandle** handleOut, cIKRFile* stream, uint32_t, uint32_t) {
    if (!handleOut) return 0;
    *handleOut = NewCodecHandle(kBmpCode, stream);
    return *handleOut ? 1 : 0;
}

bool ReadColourTable(cIKRFile* stream, const sBmpHeader& h, ImageInfo* info) {
    uint8_t table[kPaletteEntries * 4];
    const uint32_t count = h.colourCount;
    if (!StreamSeek(stream, int64_t(h.tableOffset)) || !StreamReadAll(stream, table, size_t(count) * h.entrySize))
        return false;
    bool allZero = true, allOpaque = true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = table + size_t(i) * h.entrySize;
        const uint8_t fourth = h.entrySize == 4 ? e[3] : 255;
        std::memcpy(info->palette[i], e, 3);
        info->palette[i][3] = fourth;
        allZero = allZero && fourth == 0;
        allOpaque = allOpaque && fourth == 255;
    }
    if (allZero) {
        for (uint32_t i = 0; i < count; ++i) info->palette[i][3] = 255;
    }
    info->alphaBits = (allZero || allOpaque) ? 0 : 8;
    return true;
}

ImageInfo* GetInfo(CodecHandle* handle, int32_t) {
    if (!handle) return nullptr;
    sBmpHeader h;
    if (!ReadHeaders(handle->stream, &h)) return nullptr;
    ImageInfo* info = NewImageInfo(kBmpCode);
    if (!info) return nullptr;
    info->width = int32_t(h.width);
    info->height = int32_t(h.height);
    info->formatVariant = h.kind;
    info->packed = h.RunLength() ? 1 : 0;
    info->quality = 100;
    info->resolution = float(double(h.pixelsPerMetre) * 0.0254);
    info->redBits = info->greenBits = info->blueBits = 8;
    if (h.bitCount <= 8) {
        info->rowDepth = 8;
        info->fileDepth = h.bitCount;
        info->paletteCount = h.colourCount;
        if (!ReadColourTable(handle->stream, h, info)) {
            CodecFree(info);
            return nullptr;
        }
        return info;
    }
    info->rowDepth = 32;
    info->fileDepth = (h.bitCount == 16 && !h.fileMasks) ? 15 : h.bitCount;
    if (h.bitCount != 24) {
        info->redBits = MaskBits(h.masks[kRed]);
        info->greenBits = MaskBits(h.masks[kGreen]);
        info->blueBits = MaskBits(h.masks[kBlue]);
        info->alphaBits = MaskBits(h.masks[kAlpha]);
    }
    return info;
}

// One colour mask applied to a pixel word: where its bits sit and how they widen to 8.
struct sChannel {
    uint32_t shift = 0;
    uint64_t max = 0;  // 2 to the bits, minus 1; 0 for a channel without bits
    uint64_t half = 0;

    explicit sChannel(uint32_t mask) {
        const uint32_t bits = MaskBits(mask);
        shift = TrailingZeros(mask);
        max = (uint64_t(1) << bits) - 1;
        half = (uint64_t(1) << bits) / 2;
    }
    uint8_t From(uint32_t word) const {
        if (max == 0) return 0;
        const uint64_t value = (uint64_t(word) >> shift) & max;
        return uint8_t((value * 255 + half) / max);
    }
};

struct sChannels {
    sChannel red, green, blue, alpha;
    bool hasAlpha;
    explicit sChannels(const uint32_t* masks)
        : red(masks[kRed]), green(masks[kGreen]), blue(masks[kBlue]), alpha(masks[kAlpha]), hasAlpha(masks[kAlpha] != 0) {}
    void Store(uint32_t word, uint8_t* out) const {
        out[0] = blue.From(word);
        out[1] = green.From(word);
        out[2] = red.From(word);
        out[3] = hasAlpha ? alpha.From(word) : 255;
    }
};

void ConvertPlainRow(const sBmpHeader& h, const sChannels& channels, const uint8_t* in, uint8_t* out) {
    const uint32_t width = uint32_t(h.width);
    switch (h.bitCount) {
    case 1:
        for (uint32_t x = 0; x < width; ++x) out[x] = (in[x >> 3] >> (7 - (x & 7))) & 1u;
        break;
    case 4:
        for (uint32_t x = 0; x < width; ++x) out[x] = (x & 1) ? (in[x >> 1] & 15u) : (in[x >> 1] >> 4);
        break;
    case 8: std::memcpy(out, in, width); break;
    case 24:
        for (uint32_t x = 0; x < width; ++x, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
        break;
    case 15:
    case 16:
        for (uint32_t x = 0; x < width; ++x) channels.Store(KRReadLE16(in + x * 2), out + x * 4);
        break;
    default:
        for (uint32_t x = 0; x < width; ++x) channels.Store(KRReadLE32(in + x * 4), out + x * 4);
        break;
    }
}

// Run-length data decoded row by row in file order. Rows are ended by their end-of-line
// escape; pixels past the width are dropped, and a position jump leaves the pixels it
// passes blank, so nothing lands outside the picture.
class cBmpRunDecoder {
public:
    cBmpRunDecoder(cIKRFile* stream, const sBmpHeader& h) : mBytes(stream), mBits(h.bitCount), mWidth(uint32_t(h.width)) {}

    bool DecodeRow(uint8_t* out) {
        const uint32_t pixelBytes = mBits == 24 ? 4 : 1;
        std::memset(out, 0, size_t(mWidth) * pixelBytes);
        if (mBits == 24)
            for (uint32_t x = 0; x < mWidth; ++x) out[x * 4 + 3] = 255;
        if (mEnded) return true;
        if (mBlankRows > 0) {
            --mBlankRows;
            return true;
        }
        uint32_t x = mNextColumn;
        mNextColumn = 0;
        for (;;) {
            uint8_t count = 0, value = 0;
            if (!mBytes.Get(&count) || !mBytes.Get(&value)) return CodecRefuse("BMP run-length data ends early");
            if (count > 0) {
                if (!PutRun(out, x, count, value)) return false;
                x += count;
                continue;
            }
            switch (value) {
            case 0: return true;
            case 1: mEnded = true; return true;
            case 2: {
                uint8_t right = 0, down = 0;
                if (!mBytes.Get(&right) || !mBytes.Get(&down)) return CodecRefuse("BMP position jump cut short");
                const uint32_t column = std::min(x + right, mWidth);
                if (down == 0) {
                    x = column;
                    break;
                }
                mBlankRows = down - 1u;
                mNextColumn = column;
                return true;
            }
            default:
                if (!PutAbsolute(out, x, value)) return false;
                x += value;
                break;
            }
        }
    }

private:
    // Pixel i of a run or absolute run goes to column x + i when that is inside the row.
    void Put(uint8_t* out, uint32_t column, const uint8_t* bgr, uint8_t index) const {
        if (column >= mWidth) return;
        if (mBits == 24) {
            std::memcpy(out + size_t(column) * 4, bgr, 3);
        } else {
            out[column] = index;
        }
    }

    bool PutRun(uint8_t* out, uint32_t x, uint32_t count, uint8_t value) {
        uint8_t bgr[3] = {value, 0, 0};
        if (mBits == 24 && !mBytes.Read(bgr + 1, 2)) return CodecRefuse("BMP run cut short");
        for (uint32_t i = 0; i < count && x + i < mWidth; ++i) Put(out, x + i, bgr, RunIndexOf(value, i));
        return true;
    }

    bool PutAbsolute(uint8_t* out, uint32_t x, uint32_t count) {
        const size_t bytes = (size_t(count) * mBits + 7) / 8;
        uint8_t data[kMaxRun * 3 + 1];
        if (!mBytes.Read(data, (bytes + 1) & ~size_t(1))) return CodecRefuse("BMP absolute run cut short");
        for (uint32_t i = 0; i < count && x + i < mWidth; ++i)
            Put(out, x + i, data + size_t(i) * 3, mBits == 24 ? 0 : IndexOf(data, i));
        return true;
    }

    // Pixel i of packed indices: bits of 1-bit pixels and nibbles of 4-bit ones from the top.
    uint8_t IndexOf(const uint8_t* data, uint32_t i) const {
        switch (mBits) {
        case 1: return (data[i >> 3] >> (7 - (i & 7))) & 1u;
        case 4: return (i & 1) ? (data[i >> 1] & 15u) : (data[i >> 1] >> 4);
        default: return data[i];
        }
    }

    // Pixel i of a run: the run's one byte repeats, so its bits or nibbles alternate.
    uint8_t RunIndexOf(uint8_t value, uint32_t i) const {
        switch (mBits) {
        case 1: return (value >> (7 - (i & 7))) & 1u;
        case 4: return (i & 1) ? (value & 15u) : (value >> 4);
        default: return value;
        }
    }

    cCodecByteReader mBytes;
    uint32_t mBits;
    uint32_t mWidth;
    bool mEnded = false;
    uint32_t mBlankRows = 0;
    uint32_t mNextColumn = 0;
};

int32_t Read(CodecHandle* handle, ImageInfo* info, uint8_t* pixels, int32_t pitch) {
    if (!handle || !info || !pixels) return 0;
    sBmpHeader h;
    if (!ReadHeaders(handle->stream, &h)) return 0;
    const uint32_t rowDepth = h.bitCount <= 8 ? 8 : 32;
    if (info->width != h.width || info->height != h.height || info->rowDepth != rowDepth)
        return CodecRefuse("BMP info of %d x %d at %u bits does not describe the file's %lld x %lld at %u bits",
                           info->width, info->height, info->rowDepth, static_cast<long long>(h.width),
                           static_cast<long long>(h.height), rowDepth);
    const uint64_t offset = h.DataStart();
    if (offset > UINT32_MAX || !StreamSeek(handle->stream, int64_t(offset))) return 0;
    const sChannels channels(h.masks);
    const size_t rowBytes = size_t(h.RowBytes());
    auto* row = static_cast<uint8_t*>(CodecAlloc(rowBytes));
    if (!row) return CodecRefuse("no memory for a BMP row of %zu bytes", rowBytes);
    std::optional<cBmpRunDecoder> runs;
    if (h.RunLength()) runs.emplace(handle->stream, h);
    bool ok = true;
    for (int64_t y = 0; y < h.height && ok; ++y) {
        uint8_t* out = CallerRow(pixels, pitch, h.topDown ? y : h.height - 1 - y);
        if (runs) {
            ok = runs->DecodeRow(out);
        } else if ((ok = StreamReadAll(handle->stream, row, rowBytes))) {
            ConvertPlainRow(h, channels, row, out);
        }
    }
    CodecFree(row);
    return ok ? 1 : 0;
}

// ----- writing -----

// The layout of a written file, decided once from the info.
struct sBmpLayout {
    uint32_t depth = 8;
    uint32_t headerSize = kInfoHeaderSize;
    uint32_t compression = kCompressNone;
    bool masksAfterHeader = false;  // 12 mask bytes after a 40-byte header
    uint32_t masks[4] = {};         // as written in the file
    uint32_t bits[4] = {};          // red, green, blue, alpha bits placed in each pixel
    uint32_t shifts[4] = {};
    uint32_t tableCount = 0;

    uint64_t RowBytes(uint32_t width) const { return (uint64_t(depth) * width + 31) / 32 * 4; }
};

void PlaceChannels(sBmpLayout& l, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, bool maskAlpha) {
    l.bits[kRed] = red;
    l.bits[kGreen] = green;
    l.bits[kBlue] = blue;
    l.bits[kAlpha] = alpha;
    l.shifts[kBlue] = 0;
    l.shifts[kGreen] = blue;
    l.shifts[kRed] = blue + green;
    l.shifts[kAlpha] = blue + green + red;
    for (int c = 0; c < 4; ++c) l.masks[c] = uint32_t(((uint64_t(1) << l.bits[c]) - 1) << l.shifts[c]);
    if (!maskAlpha) l.masks[kAlpha] = 0;
}

sBmpLayout LayoutOf(const ImageInfo* info) {
    sBmpLayout l;
    const bool colour = info->rowDepth > 8;
    const uint32_t sum = colour ? info->alphaBits + info->redBits + info->greenBits + info->blueBits
                                : std::min(info->fileDepth, 8u);
    if (!colour) {
        l.depth = sum <= 1 ? 1 : (sum < 5 ? 4 : 8);
        l.tableCount = std::min(info->paletteCount, kPaletteEntries);
        if (info->formatVariant == kKindV4) l.headerSize = kV4HeaderSize;
        else if (l.depth == 8 && info->packed) l.compression = kCompressRle8;
        return l;
    }
    // Rows of colours give at least 16-bit pixels: packing colours as indices loses them.
    l.depth = sum <= 16 ? 16 : (sum <= 24 ? 24 : 32);
    const bool fits565 = info->redBits <= 5 && info->blueBits <= 5 && info->greenBits <= 6;
    switch (info->formatVariant) {
    case kKindV4:
        l.headerSize = kV4HeaderSize;
        if (info->alphaBits == 0) {
            if (l.depth == 16 && fits565) {
                l.compression = kCompressBitFields;
                if (info->greenBits == 6) PlaceChannels(l, 5, 6, 5, 0, false);
                else PlaceChannels(l, 5, 5, 5, 1, false);
            } else {
                l.depth = 24;
                PlaceChannels(l, 8, 8, 8, 0, false);
            }
        } else {
            l.depth = 32;
            l.compression = kCompressBitFields;
            PlaceChannels(l, 8, 8, 8, 8, true);
        }
        break;
    case kKindBitFields:
        l.depth = sum <= 16 ? 16 : 32;
        l.compression = kCompressBitFields;
        l.masksAfterHeader = true;
        PlaceChannels(l, std::min(info->redBits, 8u), std::min(info->greenBits, 8u), std::min(info->blueBits, 8u),
                      std::min(info->alphaBits, 8u), true);
        break;
    default:
        if (l.depth == 16 && info->formatVariant == kKindInfo565) {
            // 5-6-5 pixels need their masks: without them every reader takes 16-bit
            // pixels for 5-5-5.
            l.compression = kCompressBitFields;
            l.masksAfterHeader = true;
            PlaceChannels(l, 5, 6, 5, 0, false);
        } else if (l.depth == 16) {
            PlaceChannels(l, 5, 5, 5, 1, false);
        } else {
            PlaceChannels(l, 8, 8, 8, l.depth == 32 ? 8 : 0, false);
        }
        break;
    }
    return l;
}

uint32_t Narrow(uint8_t channel, uint32_t bits) { return (uint32_t(channel) * ((1u << bits) - 1) + 128) / 255; }

// One row of plain pixels, padded with zeros; answers its bytes.
size_t PackPlainRow(const sBmpLayout& l, const ImageInfo* info, const uint8_t* in, uint8_t* out) {
    const uint32_t width = uint32_t(info->width);
    const size_t rowBytes = size_t(l.RowBytes(width));
    std::memset(out, 0, rowBytes);
    switch (l.depth) {
    case 1:
        for (uint32_t x = 0; x < width; ++x) out[x >> 3] |= uint8_t((in[x] & 1u) << (7 - (x & 7)));
        break;
    case 4:
        for (uint32_t x = 0; x < width; ++x) out[x >> 1] |= uint8_t((in[x] & 15u) << ((x & 1) ? 0 : 4));
        break;
    case 8: std::memcpy(out, in, width); break;
    case 24:
        for (uint32_t x = 0; x < width; ++x) std::memcpy(out + size_t(x) * 3, in + size_t(x) * 4, 3);
        break;
    default:
        for (uint32_t x = 0; x < width; ++x, in += 4) {
            const uint32_t word = (Narrow(in[2], l.bits[kRed]) << l.shifts[kRed]) |
                                  (Narrow(in[1], l.bits[kGreen]) << l.shifts[kGreen]) |
                                  (Narrow(in[0], l.bits[kBlue]) << l.shifts[kBlue]) |
                                  (l.bits[kAlpha] ? Narrow(in[3], l.bits[kAlpha]) << l.shifts[kAlpha] : 0u);
            if (l.depth == 16) StoreLE16(out + size_t(x) * 2, word);
            else KRWriteLE32(out + size_t(x) * 4, word);
        }
        break;
    }
    return rowBytes;
}

// Equal bytes from `at` on, over at most `limit` bytes.
uint32_t EqualCount(const uint8_t* at, int64_t limit) {
    if (limit <= 0) return 0;
    uint32_t n = 1;
    while (n < limit && n < kMaxRun && at[n] == at[0]) ++n;
    return n;
}

// One row of 8-bit indices as runs and absolute runs, ended by a line end. Every packet
// holds at least one pixel in two bytes or three pixels in at most five, so a row takes
// at most twice its width and the line end.
size_t PackRunLengthRow(const uint8_t* in, uint32_t width, uint8_t* out) {
    size_t put = 0;
    uint32_t x = 0;
    while (x < width) {
        const uint32_t n = width - x;
        const uint8_t* at = in + x;
        uint32_t run = 0;
        if (n < 3) {
            run = (n == 2 && at[0] == at[1]) ? 2 : 1;
        } else {
            const uint32_t r = EqualCount(at, n);
            if (r + EqualCount(at + r, int64_t(n) - r) >= 4) run = r;
        }
        if (run) {
            out[put++] = uint8_t(run);
            out[put++] = at[0];
            x += run;
            continue;
        }
        uint32_t length = 4;
        while (length < kMaxAbsoluteRun && length < n) {
            const uint32_t k = EqualCount(at + length, int64_t(n) - length);
            const bool runAhead = k >= 3 && EqualCount(at + length + k, int64_t(n) - length - k) >= 2;
            if (k >= 5 || runAhead) break;
            length += 2;
        }
        if (length + 2 >= n) length = std::min(n, kMaxAbsoluteRun);
        out[put++] = 0;
        out[put++] = uint8_t(length);
        std::memcpy(out + put, at, length);
        put += length;
        if (length & 1u) out[put++] = 0;
        x += length;
    }
    out[put++] = 0;
    out[put++] = 0;
    return put;
}

size_t PackRow(const sBmpLayout& l, const ImageInfo* info, const uint8_t* in, uint8_t* out) {
    if (l.compression == kCompressRle8) return PackRunLengthRow(in, uint32_t(info->width), out);
    return PackPlainRow(l, info, in, out);
}

// Dots per inch as the header's pixels per metre; resolutions outside the field (or not a
// number) give 0, "not given".
uint32_t PixelsPerMetre(float resolution) {
    const double perMetre = double(resolution) * 39.37008 + 0.5;
    if (!(perMetre >= 1.0)) return 0;
    return perMetre >= double(INT32_MAX) ? uint32_t(INT32_MAX) : uint32_t(perMetre);
}

// File header, information header and masks in one piece.
size_t BuildHeaders(const sBmpLayout& l, const ImageInfo* info, uint32_t imageSize, uint8_t* out) {
    const uint32_t maskBytes = l.masksAfterHeader ? 12 : 0;
    const uint32_t tableBytes = l.depth <= 8 ? l.tableCount * 4 : 0;
    const uint32_t offset = uint32_t(kFileHeaderSize) + l.headerSize + maskBytes + tableBytes;
    const size_t total = kFileHeaderSize + l.headerSize + maskBytes;
    std::memset(out, 0, total);
    out[0] = 'B';
    out[1] = 'M';
    KRWriteLE32(out + 2, offset + imageSize);
    KRWriteLE32(out + 10, offset);
    uint8_t* h = out + kFileHeaderSize;
    const uint32_t perMetre = PixelsPerMetre(info->resolution);
    KRWriteLE32(h, l.headerSize);
    KRWriteLE32(h + 4, uint32_t(info->width));
    KRWriteLE32(h + 8, uint32_t(info->height));
    StoreLE16(h + 12, 1);
    StoreLE16(h + 14, l.depth);
    KRWriteLE32(h + 16, l.compression);
    KRWriteLE32(h + 20, imageSize);
    KRWriteLE32(h + 24, perMetre);
    KRWriteLE32(h + 28, perMetre);
    KRWriteLE32(h + 32, l.depth <= 8 ? l.tableCount : 0);
    if (l.headerSize == kV4HeaderSize || l.masksAfterHeader) {
        KRWriteLE32(h + 40, l.masks[kRed]);
        KRWriteLE32(h + 44, l.masks[kGreen]);
        KRWriteLE32(h + 48, l.masks[kBlue]);
    }
    if (l.headerSize == kV4HeaderSize) {
        KRWriteLE32(h + 52, l.masks[kAlpha]);
        KRWriteLE32(h + 56, 1);  // colour-space word; the 48 bytes after it stay 0
    }
    return total;
}

bool WriteColourTable(cIKRFile* stream, const sBmpLayout& l, const ImageInfo* info) {
    uint8_t table[kPaletteEntries * 4];
    for (uint32_t i = 0; i < l.tableCount; ++i) {
        std::memcpy(table + i * 4, info->palette[i], 3);
        table[i * 4 + 3] = info->alphaBits ? info->palette[i][3] : 255;
    }
    return StreamWriteAll(stream, table, size_t(l.tableCount) * 4);
}

int32_t Write(CodecHandle* handle, ImageInfo* info, const uint8_t* pixels, int32_t pitch) {
    if (!handle || !info || !pixels) return 0;
    if (info->rowDepth != 8 && info->rowDepth != 32)
        return CodecRefuse("BMP writes rows of 8 or 32 bits, not %u", info->rowDepth);
    if (!CodecSizeAcceptable("BMP", info->width, info->height, info->rowDepth)) return 0;
    const sBmpLayout l = LayoutOf(info);
    const uint32_t width = uint32_t(info->width);
    const size_t workBytes = 3 * size_t(l.RowBytes(width)) + 28;
    auto* work = static_cast<uint8_t*>(CodecAlloc(workBytes));
    if (!work) return CodecRefuse("no memory for a BMP row of %zu bytes", workBytes);
    // Run-length rows differ in size: a first pass learns the size of the image.
    uint64_t imageSize = l.RowBytes(width) * uint64_t(info->height);
    if (l.compression == kCompressRle8) {
        imageSize = sizeof kEndOfBitmap;
        for (int32_t y = info->height - 1; y >= 0; --y) imageSize += PackRow(l, info, CallerRow(pixels, pitch, y), work);
    }
    bool ok = imageSize + kFileHeaderSize + kV4HeaderSize + 12 + kPaletteEntries * 4 <= UINT32_MAX;
    if (!ok) CodecRefuse("BMP file of %llu image bytes is above 4 GB", static_cast<unsigned long long>(imageSize));
    uint8_t headers[kFileHeaderSize + kV4HeaderSize + 12];
    if (ok) ok = StreamWriteAll(handle->stream, headers, BuildHeaders(l, info, uint32_t(imageSize), headers));
    if (ok && l.depth <= 8) ok = WriteColourTable(handle->stream, l, info);
    std::memset(work, 0, workBytes);
    for (int32_t y = info->height - 1; y >= 0 && ok; --y)
        ok = StreamWriteAll(handle->stream, work, PackRow(l, info, CallerRow(pixels, pitch, y), work));
    // Run-length data ends with its end-of-bitmap escape: readers that go by the escapes
    // (SDL's among them) fail on data that just stops.
    if (ok && l.compression == kCompressRle8) ok = StreamWriteAll(handle->stream, kEndOfBitmap, sizeof kEndOfBitmap);
    CodecFree(work);
    return ok ? 1 : 0;
}

}  // namespace

const ImageCodec& BmpCodecRow() {
    static const ImageCodec sRow{&About, &Identify, &Open, &GetInfo, &Read, &CodecDefaultFree,
                                 &CodecDefaultOpenWrite, &Write, &CodecDefaultFree};
    return sRow;
}

/*
 * Reads and writes Targa images through a table of functions. Identify grades how likely a stream
 * is to be one, GetInfo turns its header and colour map into an ImageInfo, and Read decodes pixels
 * into caller rows matching that info. These three parse the header afresh, and GetInfo and Read
 * repeat the same checks before allocating. Write settles a layout from the info, then emits
 * header, colour map and rows from the bottom up. Eight-bit pictures stay one byte a pixel in
 * caller rows, while other depths are read into four.
 */
#include "imagecodecs/codecs/TargaCodec.h"

#include "framework/files/KRByteOrder.h"
#include "imagecodecs/ImageCodecDescriptors.h"
#include "imagecodecs/codecs/CodecSupport.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

constexpr uint32_t kTargaCode = KRFourCC('.', 'T', 'G', 'A');
constexpr size_t kHeaderSize = 18;
constexpr uint32_t kPaletteEntries = 256;
// A packet header stores its length less one in seven bits, so a packet covers 1 to 128 pixels.
constexpr uint32_t kMaxPacket = 128;
constexpr uint8_t kRunBit = 0x80;
constexpr uint8_t kDescriptorRightToLeft = 0x10;
constexpr uint8_t kDescriptorTopToBottom = 0x20;
constexpr uint8_t kDescriptorAttributeBits = 0x0F;
// Added to a base type to mark run-length data, so 2 becomes 10. RunLength tests this bit and
// BaseType masks it away.
constexpr uint8_t kImageTypeRunLength = 8;

enum : uint8_t { kTypeColourMapped = 1, kTypeTrueColour = 2, kTypeGrey = 3 };

// The 18-byte file header, read field by field.
struct sTargaHeader {
    uint8_t idLength;
    uint8_t colourMapType;
    uint8_t imageType;
    uint32_t firstIndex;
    uint32_t mapLength;
    uint8_t entrySize;
    uint32_t xOrigin;
    uint32_t yOrigin;
    uint32_t width;
    uint32_t height;
    uint8_t depth;
    uint8_t descriptor;

    bool RunLength() const { return (imageType & kImageTypeRunLength) != 0; }
    uint32_t BaseType() const { return imageType & 7u; }
    // Entry sizes round up to whole bytes, so a 15-bit entry takes two. With a map type of 0 the
    // file has no map bytes, whatever length the header gives.
    uint64_t MapBytes() const { return colourMapType ? uint64_t(mapLength) * ((entrySize + 7u) / 8u) : 0; }
    uint64_t DataOffset() const { return kHeaderSize + idLength + MapBytes(); }
    // Depth 15 rounds up to 16 bits and so takes two bytes, like depth 16.
    uint32_t BytesPerValue() const { return ((depth + 7u) & ~7u) / 8u; }
    // The fewest data bytes that can yield the picture: every value in full, or run
    // packets of a header byte and one value, each giving at most kMaxPacket pixels.
    uint64_t LeastDataBytes() const {
        const uint64_t pixels = uint64_t(width) * height;
        if (!RunLength()) return pixels * BytesPerValue();
        // For 200 pixels of 24 bits, (200 + 127) / 128 = 2 packets of 1 + 3 bytes, so at least 8
        // bytes.
        return (pixels + kMaxPacket - 1) / kMaxPacket * (1u + BytesPerValue());
    }
};

// Fields are picked out by offset because the 16-bit ones are little-endian and some start at odd
// offsets, which a struct laid over the bytes would not match. The caller must supply all 18
// bytes.
sTargaHeader ParseHeader(const uint8_t* b) {
    sTargaHeader h{};
    h.idLength = b[0];
    h.colourMapType = b[1];
    h.imageType = b[2];
    h.firstIndex = KRReadLE16(b + 3);
    h.mapLength = KRReadLE16(b + 5);
    h.entrySize = b[7];
    h.xOrigin = KRReadLE16(b + 8);
    h.yOrigin = KRReadLE16(b + 10);
    h.width = KRReadLE16(b + 12);
    h.height = KRReadLE16(b + 14);
    h.depth = b[16];
    h.descriptor = b[17];
    return h;
}

bool ReadHeader(cIKRFile* stream, sTargaHeader* header) {
    uint8_t bytes[kHeaderSize];
    // Seeking first lets callers come from any stream position. Success leaves the stream just
    // after the header, so callers must seek past the id and colour map themselves.
    if (!StreamSeek(stream, 0) || !StreamReadAll(stream, bytes, sizeof bytes)) return false;
    *header = ParseHeader(bytes);
    return true;
}

bool DepthKnown(uint32_t depth) { return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32; }

// The palette entries GetInfo fills: the colour map's length for colour-mapped types,
// a full ramp for grey, none for true colour; 0 stands for 2 to the depth, at most 256.
uint32_t PaletteCountOf(const sTargaHeader& h) {
    uint32_t count = 0;
    if (h.BaseType() == kTypeColourMapped) count = h.mapLength;
    if (h.BaseType() == kTypeGrey) count = kPaletteEntries;
    // From 15 bits up the values are colours themselves, so the count is 0 even when the file
    // carries a colour map.
    if (h.depth >= 15) return 0;
    if (count == 0) count = 1u << h.depth;
    return std::min(count, kPaletteEntries);
}

// Every check of a header before it sizes anything: the depths a row converter exists
// for, a picture of at least one pixel within the limit, and a colour map that stays
// inside the 256-entry palette. The same rule holds whether content or the file's
// extension chose this codec.
bool HeaderAcceptable(const sTargaHeader& h) {
    if (!DepthKnown(h.depth)) return CodecRefuse("Targa pixel depth %u is not 8, 15, 16, 24 or 32", h.depth);
    if (!CodecSizeAcceptable("Targa", h.width, h.height, h.depth)) return false;
    if (h.depth < 15 && h.colourMapType != 0 && h.entrySize >= 15) {
        // A map of 240 entries from index 16 ends exactly at 256 and passes, while 241 entries are
        // refused. Taking the larger count also covers a length of 0, which stands for 256 entries
        // and so needs a first index of 0. ReadColourMap relies on this check for its palette
        // writes.
        const uint32_t count = std::max(h.mapLength, PaletteCountOf(h));
        if (uint64_t(h.firstIndex) + count > kPaletteEntries)
            return CodecRefuse("Targa colour map of %u entries from index %u reaches past palette entry 255", count,
                               h.firstIndex);
    }
    return true;
}

// A picture the file's data can yield, checked before any caller sizes a buffer by it.
bool DataAcceptable(cIKRFile* stream, const sTargaHeader& h) {
    return CodecDataAcceptable("Targa", h.RunLength() ? "run-length data" : "pixel values", h.width, h.height,
                               h.LeastDataBytes(), StreamBytesFrom(stream, h.DataOffset()));
}

// Multiplying before dividing keeps the precision: 16 gives 4080 / 31 = 131, and 31 gives 255.
// Pack16's shift by three returns the original five bits for each of the 32 values.
uint8_t Expand5(uint32_t c) { return uint8_t((c & 31u) * 255u / 31u); }

// One 15- or 16-bit value as blue, green, red, alpha.
void Unpack16(uint32_t v, bool alpha, uint8_t* out) {
    out[0] = Expand5(v);
    out[1] = Expand5(v >> 5);
    out[2] = Expand5(v >> 10);
    // The top bit counts only when alpha is asked for; otherwise the pixel is opaque whatever the
    // bit holds.
    out[3] = alpha ? ((v & 0x8000u) ? 255 : 0) : 255;
}

CodecDescriptor* About() { return MakeCodecDescriptor(kCodecRowTarga); }

int32_t Identify(cIKRFile* stream) {
    sTargaHeader h;
    if (!ReadHeader(stream, &h)) return 0;
    const uint32_t type = h.imageType;
    // The whole type byte is compared, so a value with higher bits set is turned away here
    // although BaseType would mask them off.
    const bool typeKnown = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
    if (h.colourMapType > 1 || !typeKnown || !DepthKnown(h.depth)) return 0;
    // The header has no signature to test, so ordinary field values have to serve as evidence.
    // Values outside these limits only lower the score to 60, since a larger picture can still be
    // a real one.
    const bool plausible = h.width >= 1 && h.width <= 4096 && h.height >= 1 && h.height <= 2048 &&
                           h.firstIndex <= 255 && h.mapLength <= 256 && h.entrySize <= 32 && h.xOrigin <= 4096 &&
                           h.yOrigin <= 2048;
    return plausible ? 100 : 60;
}

// When no handle can be made, handleOut receives null and the answer is 0.
int32_t Open(CodecHandle** handleOut, cIKRFile* stream, uint32_t, uint32_t) {
    if (!handleOut) return 0;
    *handleOut = NewCodecHandle(kTargaCode, stream);
    return *handleOut ? 1 : 0;
}

// Alpha bits as the header announces them: 8 for 32-bit pixels, the attribute bit of
// 15- and 16-bit values (pixels or colour-map entries) when the descriptor counts one.
uint32_t AnnouncedAlphaBits(const sTargaHeader& h) {
    const bool sixteenBitValues = h.depth == 15 || h.depth == 16 ||
                                  (h.depth == 8 && (h.entrySize == 15 || h.entrySize == 16));
    if (sixteenBitValues) return (h.descriptor & kDescriptorAttributeBits) == 1 ? 1 : 0;
    // Depth 32 gives 8 and depth 24 gives 0; depth 8 would give -16, which the clamp raises to 0.
    return uint32_t(std::clamp(int32_t(h.depth) - 24, 0, 8));
}

// The colour map into the info's palette; false when a read fails.
bool ReadColourMap(cIKRFile* stream, const sTargaHeader& h, uint32_t announcedAlpha, ImageInfo* info) {
    const uint32_t count = info->paletteCount;
    const uint32_t first = info->firstPaletteIndex;
    uint8_t map[kPaletteEntries * 4];
    if (h.entrySize == 15 || h.entrySize == 16) {
        if (!StreamReadAll(stream, map, size_t(count) * 2)) return false;
        info->alphaBits = 0;
        info->redBits = info->greenBits = info->blueBits = 5;
        for (uint32_t i = 0; i < count; ++i) Unpack16(KRReadLE16(map + i * 2), announcedAlpha != 0, info->palette[first + i]);
    } else if (h.entrySize == 24) {
        if (!StreamReadAll(stream, map, size_t(count) * 3)) return false;
        info->alphaBits = 0;
        for (uint32_t i = 0; i < count; ++i) {
            // A 24-bit entry has no alpha byte, so the fourth byte is filled in as opaque.
            std::memcpy(info->palette[first + i], map + i * 3, 3);
            info->palette[first + i][3] = 255;
        }
    } else if (h.entrySize == 32) {
        if (!StreamReadAll(stream, map, size_t(count) * 4)) return false;
        info->alphaBits = 8;
        std::memcpy(info->palette[first], map, size_t(count) * 4);
    }
    return true;
}

ImageInfo* GetInfo(CodecHandle* handle, int32_t) {
    if (!handle) return nullptr;
    sTargaHeader h;
    if (!ReadHeader(handle->stream, &h) || !HeaderAcceptable(h) || !DataAcceptable(handle->stream, h)) return nullptr;
    const int64_t length = StreamLength(handle->stream);
    // The colour map follows the id bytes, and ReadColourMap does not seek, so this must come
    // before it.
    if (!StreamSeek(handle->stream, int64_t(kHeaderSize) + h.idLength)) return nullptr;
    ImageInfo* info = NewImageInfo(kTargaCode);
    if (!info) return nullptr;
    const uint32_t announcedAlpha = AnnouncedAlphaBits(h);
    info->width = int32_t(h.width);
    info->height = int32_t(h.height);
    info->dataSize = uint32_t(length);
    info->packed = h.RunLength() ? 1 : 0;
    info->alphaBits = announcedAlpha;
    // The vertical origin is negated for bottom-up files and the horizontal one for right-to-left
    // files. Write negates yOrigin again for its bottom-up output, so an info value of -5 is
    // stored as 5 and reads back as -5.
    info->xOrigin = (h.descriptor & kDescriptorRightToLeft) ? -int32_t(h.xOrigin) : int32_t(h.xOrigin);
    info->yOrigin = (h.descriptor & kDescriptorTopToBottom) ? int32_t(h.yOrigin) : -int32_t(h.yOrigin);
    info->quality = 100;
    info->redBits = info->greenBits = info->blueBits = 8;
    if (h.depth < 15) {
        info->rowDepth = 8;
        info->fileDepth = h.depth;
        info->firstPaletteIndex = h.firstIndex;
        info->paletteCount = PaletteCountOf(h);
        if (h.colourMapType == 0) {
            // With no colour map, each index becomes the grey of the same value, so the caller can
            // treat the rows as palette indices in both cases.
            for (uint32_t i = 0; i < kPaletteEntries; ++i) {
                std::memset(info->palette[i], int(i), 3);
                info->palette[i][3] = 255;
            }
            info->alphaBits = 0;
        } else if (!ReadColourMap(handle->stream, h, announcedAlpha, info)) {
            // The info has not reached the caller yet, so it must be released here when the map
            // cannot be read.
            CodecFree(info);
            return nullptr;
        }
    } else {
        info->rowDepth = 32;
        // Depths 15 and 16 are both reported as 15, while rows come out at 32 bits for each depth
        // in this branch.
        info->fileDepth = h.depth == 16 ? 15 : h.depth;
        info->paletteCount = 0;
        if (h.depth <= 16) info->redBits = info->greenBits = info->blueBits = 5;
        if (h.depth < 32) info->alphaBits = 0;
    }
    return info;
}

// Run-length packets may cross the end of a row: what is left of one carries into the
// next row.
struct sPacketState {
    // Zero means that the next value needs a new packet header.
    uint32_t left = 0;   // values still to come from the current packet
    bool run = false;    // a run repeats `value`; a literal packet reads each value
    uint8_t value[4] = {};
};

// One row of file values (bytesPerValue each) from run-length data; false when the data
// ends early.
bool ReadRunLengthRow(cCodecByteReader& bytes, sPacketState& state, uint32_t bytesPerValue, uint32_t width,
                      uint8_t* row) {
    uint32_t x = 0;
    while (x < width) {
        if (state.left == 0) {
            uint8_t header = 0;
            if (!bytes.Get(&header)) return CodecRefuse("Targa run-length data ends early");
            // Header 0x82 is a run of three and is followed by one value; header 0x02 is a literal
            // packet followed by three values.
            state.left = (header & 0x7Fu) + 1;
            state.run = (header & kRunBit) != 0;
            if (state.run && !bytes.Read(state.value, bytesPerValue)) return CodecRefuse("Targa run cut short");
        }
        // A packet is used only up to the row's end. With width 10, a run of 16 fills this row and
        // leaves 6 in the state, which the next call spends before it reads another header.
        const uint32_t take = std::min(state.left, width - x);
        uint8_t* at = row + size_t(x) * bytesPerValue;
        if (state.run) {
            for (uint32_t i = 0; i < take; ++i) std::memcpy(at + size_t(i) * bytesPerValue, state.value, bytesPerValue);
        } else if (!bytes.Read(at, size_t(take) * bytesPerValue)) {
            return CodecRefuse("Targa literal packet cut short");
        }
        state.left -= take;
        x += take;
    }
    return true;
}

// File values of one row into caller pixels.
void ConvertRow(const uint8_t* values, uint32_t depth, uint32_t width, bool alpha, uint8_t* out) {
    switch (depth) {
    case 8: std::memcpy(out, values, width); break;
    case 15:
    case 16:
        for (uint32_t x = 0; x < width; ++x) Unpack16(KRReadLE16(values + x * 2), alpha, out + x * 4);
        break;
    case 24:
        for (uint32_t x = 0; x < width; ++x) {
            out[x * 4 + 0] = values[x * 3 + 0];
            out[x * 4 + 1] = values[x * 3 + 1];
            out[x * 4 + 2] = values[x * 3 + 2];
            out[x * 4 + 3] = 255;
        }
        break;
    default: std::memcpy(out, values, size_t(width) * 4); break;
    }
}

void ReverseRow(uint8_t* row, uint32_t width, uint32_t bytesPerPixel) {
    if (bytesPerPixel == 1) {
        std::reverse(row, row + width);
        return;
    }
    auto* pixels = reinterpret_cast<uint32_t*>(row);
    // The width must be at least 1, or width - 1 would wrap around. The middle pixel of an odd
    // width stays where it is.
    for (uint32_t a = 0, b = width - 1; a < b; ++a, --b) {
        uint32_t t;
        std::memcpy(&t, pixels + a, 4);
        std::memcpy(pixels + a, pixels + b, 4);
        std::memcpy(pixels + b, &t, 4);
    }
}

int32_t Read(CodecHandle* handle, ImageInfo* info, uint8_t* pixels, int32_t pitch) {
    if (!handle || !info || !pixels) return 0;
    sTargaHeader h;
    if (!ReadHeader(handle->stream, &h) || !HeaderAcceptable(h) || !DataAcceptable(handle->stream, h)) return 0;
    const uint32_t rowDepth = h.depth < 15 ? 8 : 32;
    // The caller sized its buffer by the info, while the loops below run by the file's header. A
    // mismatch could write outside that buffer, so it is refused before any pixel is stored.
    if (info->width != int32_t(h.width) || info->height != int32_t(h.height) || info->rowDepth != rowDepth)
        return CodecRefuse("Targa info of %d x %d at %u bits does not describe the file's %u x %u at %u bits",
                           info->width, info->height, info->rowDepth, h.width, h.height, rowDepth);
    if (!StreamSeek(handle->stream, int64_t(h.DataOffset()))) return 0;
    const uint32_t bytesPerValue = h.BytesPerValue();
    // One buffer of file values serves each row in turn. A failure leaves the loop rather than the
    // function, so the buffer is freed on both outcomes.
    auto* values = static_cast<uint8_t*>(CodecAlloc(size_t(h.width) * bytesPerValue));
    if (!values) return 0;
    const bool topDown = (h.descriptor & kDescriptorTopToBottom) != 0;
    const bool mirrored = (h.descriptor & kDescriptorRightToLeft) != 0;
    // Taken from the info, not from the header: with zero alpha bits there, 15- and 16-bit pixels
    // all become opaque.
    const bool alpha = info->alphaBits != 0;
    sPacketState packets;
    std::optional<cCodecByteReader> runBytes;
    // One reader and one packet state last for the whole picture. Making either anew for each row
    // would lose the rest of a packet that crosses a row's end.
    if (h.RunLength()) runBytes.emplace(handle->stream);
    bool ok = true;
    for (uint32_t y = 0; y < h.height && ok; ++y) {
        ok = runBytes ? ReadRunLengthRow(*runBytes, packets, bytesPerValue, h.width, values)
                      : StreamReadAll(handle->stream, values, size_t(h.width) * bytesPerValue);
        if (!ok) break;
        // Without the top-to-bottom bit the file starts with the lowest row: in a picture three
        // rows high, the first row read goes to caller row 2. Rows finished before a failure stay
        // in the caller's buffer.
        uint8_t* out = CallerRow(pixels, pitch, topDown ? y : h.height - 1 - y);
        ConvertRow(values, h.depth, h.width, alpha, out);
        if (mirrored) ReverseRow(out, h.width, rowDepth / 8);
    }
    CodecFree(values);
    return ok ? 1 : 0;
}

// What a written file holds, decided once from the info.
struct sTargaLayout {
    uint32_t depth;          // 8, 16, 24 or 32
    bool grey;               // indices replaced by their entry's grey value, no colour map
    bool writeMap;
    uint32_t entrySize;      // of the written colour map
    bool alpha;              // the info has alpha bits
};

bool PaletteIsOpaqueGrey(const ImageInfo* info) {
    for (uint32_t i = 0; i < std::min(info->paletteCount, kPaletteEntries); ++i) {
        const uint8_t* e = info->palette[i];
        if (e[3] != 255 || e[0] != e[1] || e[1] != e[2]) return false;
    }
    return true;
}

sTargaLayout LayoutOf(const ImageInfo* info) {
    sTargaLayout l{};
    l.alpha = info->alphaBits != 0;
    // Sixteen bits are enough only when no colour needs more than five bits and alpha needs at
    // most one.
    const bool fiveBits = info->redBits <= 5 && info->greenBits <= 5 && info->blueBits <= 5 && info->alphaBits <= 1;
    // The rows decide between indices and colours: the file depth alone could ask for
    // 32-bit values from rows of one byte a pixel.
    if (info->rowDepth == 8) {
        l.depth = 8;
    } else if (fiveBits) {
        l.depth = 16;
    } else {
        l.depth = l.alpha ? 32 : 24;
    }
    // A grey file carries no map. Index 7 with entry 200, 200, 200 is written as 200, and
    // GetInfo's grey ramp gives the same colour back.
    l.grey = l.depth == 8 && PaletteIsOpaqueGrey(info);
    l.writeMap = info->paletteCount != 0 && !l.grey;
    l.entrySize = 32;
    if (l.writeMap) {
        // The entry size follows the info's channel bits: 16 for five-bit colours with at most one
        // alpha bit, 32 for eight alpha bits, and 24 without alpha otherwise.
        if (info->redBits == 5 && info->greenBits == 5 && info->blueBits == 5 && info->alphaBits <= 1) {
            l.entrySize = 16;
        } else if (info->alphaBits == 8) {
            l.entrySize = 32;
        } else {
            l.entrySize = 24;
        }
    }
    return l;
}

// Keeps the top five bits of each colour. Alpha of 128 or more sets the top bit, and without alpha
// the bit is set for every pixel: opaque red gives 0x8000 | 0x7C00 = 0xFC00.
uint32_t Pack16(const uint8_t* bgra, bool alpha) {
    const uint32_t top = alpha ? (bgra[3] >> 7) : 1u;
    return (top << 15) | (uint32_t(bgra[2] >> 3) << 10) | (uint32_t(bgra[1] >> 3) << 5) | uint32_t(bgra[0] >> 3);
}

// One value as the file stores it; answers its byte count.
uint32_t PutValue(const sTargaLayout& l, const ImageInfo* info, const uint8_t* source, uint8_t* out) {
    switch (l.depth) {
    case 8: out[0] = l.grey ? info->palette[*source][1] : *source; return 1;
    case 16: StoreLE16(out, Pack16(source, l.alpha)); return 2;
    case 24: std::memcpy(out, source, 3); return 3;
    default: std::memcpy(out, source, 4); return 4;
    }
}

// Equal neighbouring source pixels from x on, at most the longest packet.
uint32_t RunAt(const uint8_t* row, uint32_t x, uint32_t width, uint32_t sourceBytes) {
    uint32_t n = 1;
    const uint8_t* first = row + size_t(x) * sourceBytes;
    while (x + n < width && n < kMaxPacket && std::memcmp(first, row + size_t(x + n) * sourceBytes, sourceBytes) == 0)
        ++n;
    return n;
}

// Packs one row; answers the bytes put into `out`.
size_t PackRow(const sTargaLayout& l, const ImageInfo* info, const uint8_t* row, uint8_t* out, bool runLength) {
    const uint32_t width = uint32_t(info->width);
    const uint32_t sourceBytes = info->rowDepth == 8 ? 1 : 4;
    size_t put = 0;
    if (!runLength) {
        for (uint32_t x = 0; x < width; ++x) put += PutValue(l, info, row + size_t(x) * sourceBytes, out + put);
        return put;
    }
    // Tells a literal packet where to stop. A pair is worth its own packet only above 8 bits: at
    // 16 bits it takes three bytes as a run and four as literals, while at 8 bits both take two.
    auto qualifies = [&](uint32_t x) {
        const uint32_t r = RunAt(row, x, width, sourceBytes);
        return r >= 3 || (r == 2 && l.depth > 8);
    };
    uint32_t x = 0;
    while (x < width) {
        const uint32_t r = RunAt(row, x, width, sourceBytes);
        // At 8 bits a pair becomes a run only when another pair or longer run follows directly.
        // The row 5 5 7 7 gives 0x81 5, then the literal packet 0x01 7 7, because nothing follows
        // the second pair.
        const bool pairRun = r == 2 && (l.depth > 8 || (x + 2 < width && RunAt(row, x + 2, width, sourceBytes) >= 2));
        if (r >= 3 || pairRun) {
            // The length is stored less one, so five equal pixels give 0x84 and then the value
            // once.
            out[put++] = uint8_t(kRunBit | (r - 1));
            put += PutValue(l, info, row + size_t(x) * sourceBytes, out + put);
            x += r;
            continue;
        }
        uint32_t end = x + 1;
        while (end < width && end - x < kMaxPacket && !qualifies(end)) ++end;
        // A tail of at most three pixels joins the literal packet even if it is a run, within the
        // 128-pixel limit. The 8-bit row 1 2 3 3 3 becomes header 4 and five values.
        if (width - end <= 3) end = std::min(width, x + kMaxPacket);
        out[put++] = uint8_t(end - x - 1);
        for (uint32_t i = x; i < end; ++i) put += PutValue(l, info, row + size_t(i) * sourceBytes, out + put);
        x = end;
    }
    return put;
}

// Entries come from the info's first palette index onward. Write has already checked that this
// range ends within 256 entries, which bounds both the palette reads and the local buffer.
bool WriteColourMap(cIKRFile* stream, const sTargaLayout& l, const ImageInfo* info) {
    uint8_t map[kPaletteEntries * 4];
    size_t put = 0;
    for (uint32_t i = 0; i < info->paletteCount; ++i) {
        const uint8_t* e = info->palette[info->firstPaletteIndex + i];
        if (l.entrySize == 16) {
            StoreLE16(map + put, Pack16(e, l.alpha));
            put += 2;
        } else {
            std::memcpy(map + put, e, l.entrySize / 8);
            put += l.entrySize / 8;
        }
    }
    return StreamWriteAll(stream, map, put);
}

int32_t Write(CodecHandle* handle, ImageInfo* info, const uint8_t* pixels, int32_t pitch) {
    if (!handle || !info || !pixels) return 0;
    if (info->rowDepth != 8 && info->rowDepth != 32)
        return CodecRefuse("Targa writes rows of 8 or 32 bits, not %u", info->rowDepth);
    // The header has two bytes for each side, so a larger one would lose its high bits and
    // describe another picture.
    if (info->width > 0xFFFF || info->height > 0xFFFF)
        return CodecRefuse("Targa sides are 16-bit: %d x %d does not fit", info->width, info->height);
    if (!CodecSizeAcceptable("Targa", info->width, info->height, info->rowDepth)) return 0;
    if (uint64_t(info->firstPaletteIndex) + info->paletteCount > kPaletteEntries)
        return CodecRefuse("Targa palette of %u entries from index %u reaches past entry 255", info->paletteCount,
                           info->firstPaletteIndex);
    const sTargaLayout l = LayoutOf(info);
    uint32_t type = l.depth == 8 ? (l.grey ? kTypeGrey : kTypeColourMapped) : kTypeTrueColour;
    // Turns types 1, 2 and 3 into 9, 10 and 11, matching the packets PackRow makes when the info
    // asks for packing.
    if (info->packed) type += kImageTypeRunLength;
    // Starts as zeros, so the id length stays 0 and the colour map or pixels follow directly at
    // byte 18.
    uint8_t header[kHeaderSize] = {};
    header[1] = l.writeMap ? 1 : 0;
    header[2] = uint8_t(type);
    StoreLE16(header + 3, info->firstPaletteIndex);
    StoreLE16(header + 5, info->paletteCount);
    header[7] = uint8_t(l.entrySize);
    StoreLE16(header + 8, uint32_t(info->xOrigin));
    StoreLE16(header + 10, uint32_t(-info->yOrigin));
    StoreLE16(header + 12, uint32_t(info->width));
    StoreLE16(header + 14, uint32_t(info->height));
    header[16] = uint8_t(l.depth);
    // At most 8 fits in the low four bits, so both direction bits stay clear and the file declares
    // left-to-right, bottom-up rows. The row loop below must keep to that order.
    header[17] = l.depth == 24 ? 0 : uint8_t(std::min(info->alphaBits, 8u));
    if (!StreamWriteAll(handle->stream, header, sizeof header)) return 0;
    if (l.writeMap && !WriteColourMap(handle->stream, l, info)) return 0;
    // A literal packet header per value at worst, and the values themselves.
    const size_t workBytes = 3 * (size_t(info->width) * l.depth / 8) + 16;
    auto* work = static_cast<uint8_t*>(CodecAlloc(workBytes));
    if (!work) return CodecRefuse("no memory for a Targa row of %zu bytes", workBytes);
    bool ok = true;
    // The last caller row goes first, as the descriptor declares. A failed write stops the loop,
    // frees the buffer and answers 0, with the bytes already written left in the stream.
    for (int32_t y = info->height - 1; y >= 0 && ok; --y) {
        const size_t put = PackRow(l, info, CallerRow(pixels, pitch, y), work, info->packed != 0);
        ok = StreamWriteAll(handle->stream, work, put);
    }
    CodecFree(work);
    return ok ? 1 : 0;
}

}  // namespace

// The table is built on the first call and lasts for the rest of the program, so callers may keep
// the reference. The order of the entries decides which function serves which operation.
const ImageCodec& TargaCodecRow() {
    static const ImageCodec sRow{&About, &Identify, &Open, &GetInfo, &Read, &CodecDefaultFree,
                                 &CodecDefaultOpenWrite, &Write, &CodecDefaultFree};
    return sRow;
}

#include "framework/files/KRLZ.h"
#include "framework/files/KRLZMatchFinder.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kMaxLiteralRun = 112;

// Emits literal runs while more than 3 literals are pending.
uint8_t* FlushLiteralRuns(uint8_t* out, const uint8_t*& literals, uint32_t& pending) {
    while (pending > 3) {
        uint32_t run = pending & ~3u;
        if (run > kMaxLiteralRun) run = kMaxLiteralRun;
        *out++ = uint8_t(0xE0 + run / 4 - 1);
        std::memcpy(out, literals, run);
        out += run;
        literals += run;
        pending -= run;
    }
    return out;
}

// Emits one match command carrying k (0-3) pending literals; d is offset - 1.
uint8_t* EmitMatch(uint8_t* out, uint32_t cost, uint32_t d, uint32_t length, uint32_t k) {
    switch (cost) {
    case 2:
        *out++ = uint8_t(((d >> 3) & 0xE0) + ((length - 3) << 2) + k);
        *out++ = uint8_t(d & 0xFF);
        break;
    case 3:
        *out++ = uint8_t(0x80 + (length - 4));
        *out++ = uint8_t((k << 6) + (d >> 8));
        *out++ = uint8_t(d & 0xFF);
        break;
    default:
        *out++ = uint8_t(0xC0 + (((d >> 16) & 1) << 4) + (((length - 5) >> 8) << 2) + k);
        *out++ = uint8_t((d >> 8) & 0xFF);
        *out++ = uint8_t(d & 0xFF);
        *out++ = uint8_t((length - 5) & 0xFF);
        break;
    }
    return out;
}

}  // namespace

uint32_t KRReadBigEndian(const uint8_t* bytes, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

void KRWriteBigEndian(uint8_t* bytes, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
        bytes[i] = uint8_t(value & 0xFF);
        value >>= 8;
    }
}

uint32_t KRLZMaxPackedSize(uint32_t length) {
    return length + length / kMaxLiteralRun + kKRLZPackedHeaderSize + 8;
}

namespace {

// The command stream is the same for both header forms; only the limit on the input differs.
int32_t CompressCommandsUpTo(const uint8_t* source, uint32_t length, uint8_t* destination, bool fast,
                             uint32_t limit) {
    if (length > limit) return -1;
    cKRLZMatchFinder finder(source, length);
    if (!finder.IsValid()) return -1;

    uint8_t* out = destination;
    const uint8_t* literals = source;
    uint32_t pending = 0;
    uint32_t p = 0;
    while (p < length) {
        const cKRLZMatch match = finder.Find(p);
        finder.Enter(p);
        if (match.length == 0 || match.cost >= match.length) {
            ++pending;
            ++p;
            continue;
        }

        out = FlushLiteralRuns(out, literals, pending);
        out = EmitMatch(out, match.cost, match.distance, match.length, pending);
        for (uint32_t i = 0; i < pending; ++i) *out++ = literals[i];
        pending = 0;

        if (!fast) finder.EnterRange(p + 1, p + match.length);
        p += match.length;
        literals = source + p;
    }

    out = FlushLiteralRuns(out, literals, pending);
    *out++ = uint8_t(0xFC | pending);
    for (uint32_t i = 0; i < pending; ++i) *out++ = literals[i];
    return int32_t(out - destination);
}

}  // namespace

int32_t KRLZCompressCommands(const uint8_t* source, uint32_t length, uint8_t* destination, bool fast) {
    return CompressCommandsUpTo(source, length, destination, fast, kKRLZMaxUncompressedSize);
}

int32_t KRLZPackLong(const uint8_t* source, uint32_t length, uint8_t* destination, bool fast) {
    if (length > kKRLZMaxLongUncompressedSize) return -1;
    const bool longForm = length > kKRLZMaxUncompressedSize;
    destination[0] = longForm ? kKRLZLongMagicFirst : 0x10;
    destination[1] = 0xFB;
    const int sizeBytes = longForm ? 4 : 3;
    KRWriteBigEndian(destination + 2, length, sizeBytes);
    const int32_t header = 2 + sizeBytes;
    const int32_t commands = CompressCommandsUpTo(source, length, destination + header, fast, kKRLZMaxLongUncompressedSize);
    if (commands < 0) return -1;
    return header + commands;
}

// Bit 7 of the first byte widens the size fields; bit 0 adds the skipped field.
constexpr uint32_t kLongSizeBit = 0x80;
constexpr uint32_t kLongFormBits = kLongSizeBit | 1u;

uint32_t KRLZLongMaxPackedSize(uint32_t length) { return KRLZMaxPackedSize(length) + 1; }

bool KRLZReadLongHeader(const uint8_t* packed, uint32_t packedLength, uint32_t* headerBytes, uint32_t* size) {
    if (packedLength < 2 || packed[1] != 0xFB || (packed[0] & ~kLongFormBits) != 0x10) return false;
    const uint32_t field = (packed[0] & kLongSizeBit) ? 4 : 3;
    uint32_t in = 2;
    if (packed[0] & 1) in += field;  // the further size field nobody reads
    if (uint64_t(in) + field > packedLength) return false;
    *size = KRReadBigEndian(packed + in, int(field));
    *headerBytes = in + field;
    return true;
}

int32_t KRLZPack(const uint8_t* source, uint32_t length, uint8_t* destination, bool fast) {
    if (length > kKRLZMaxUncompressedSize) return -1;
    destination[0] = 0x10;
    destination[1] = 0xFB;
    KRWriteBigEndian(destination + 2, length, 3);
    int32_t commands = KRLZCompressCommands(source, length, destination + kKRLZPackedHeaderSize, fast);
    if (commands < 0) return -1;
    return int32_t(kKRLZPackedHeaderSize) + commands;
}

namespace {

// Copies a match of length bytes from offset bytes back. Overlapping matches repeat
// their pattern; where at least 8 bytes of room follow the match inside the output the
// copy goes 8 bytes at a time (reading only bytes already final when offset >= 8).
inline void CopyMatch(uint8_t* out, uint32_t offset, uint32_t length, const uint8_t* outLimit) {
    const uint8_t* from = out - offset;
    if (offset >= 8 && out + length + 8 <= outLimit) {
        uint8_t* end = out + length;
        while (out < end) {
            std::memcpy(out, from, 8);
            out += 8;
            from += 8;
        }
        return;
    }
    if (offset == 1) {
        std::memset(out, *from, length);
        return;
    }
    for (uint32_t i = 0; i < length; ++i) out[i] = from[i];
}

// The fast loop decodes while this much input remains: a match command (at most 4
// bytes) and its 0-3 literals, read as 4 bytes, stay inside it without a check.
constexpr ptrdiff_t kFastInputRoom = 8;
// ... and while a command's literals and match leave this much output room: the wide
// copies below write at most 31 bytes past the command's last byte.
constexpr ptrdiff_t kFastOutputRoom = 32;
constexpr uint32_t kWideCopy = 16;

// A match of offset p (1-7) repeats its first p bytes. Multiplied, those bytes become
// the pattern spread over a whole word, which then lands every kPatternStride[p] bytes
// (the largest multiple of p up to 8), each store in phase.
constexpr uint64_t kPatternSpread[8] = {0, 0x0101010101010101, 0x0001000100010001, 0x0001000001000001,
                                        0x0000000100000001, 0x0000010000000001, 0x0001000000000001,
                                        0x0100000000000001};
constexpr uint8_t kPatternStride[8] = {0, 8, 8, 6, 8, 5, 6, 7};

// CopyMatch for a match with kFastOutputRoom bytes of output after it: whole 16- or
// 8-byte moves that may run up to 31 bytes past the match, bytes the next commands
// overwrite.
inline void CopyMatchWide(uint8_t* out, uint32_t offset, uint32_t length) {
    uint8_t* const end = out + length;
    const uint8_t* from = out - offset;
    if (offset >= kWideCopy) {
        // Two moves at once: most matches are shorter than 32 bytes, and a loop's exit
        // after one or two moves is a branch that guesses badly.
        std::memcpy(out, from, kWideCopy);
        std::memcpy(out + kWideCopy, from + kWideCopy, kWideCopy);
        out += 2 * kWideCopy;
        from += 2 * kWideCopy;
        while (out < end) {
            std::memcpy(out, from, kWideCopy);
            out += kWideCopy;
            from += kWideCopy;
        }
        return;
    }
    if (offset < 8) {
        // Byte loads: each lies inside one earlier store and is forwarded from it, where
        // one wide load across the last few stores would wait for them to reach the cache.
        uint64_t word = 0;
        for (uint32_t i = 0; i < offset; ++i) word |= uint64_t(from[i]) << (8 * i);
        const uint64_t pattern = word * kPatternSpread[offset];
        const uint32_t stride = kPatternStride[offset];
        do {
            std::memcpy(out, &pattern, 8);
            out += stride;
        } while (out < end);
        return;
    }
    do {
        std::memcpy(out, from, 8);
        out += 8;
        from += 8;
    } while (out < end);
}

// A match command's fields.
struct cMatchCommand {
    uint32_t size, literals, length, offset;
};

// How a match command's first byte lays out the fields of its form, as data: with the
// command's bytes b0 b1 b2 b3 and the big-endian pair p = (b1 << 8) | b2,
//   literals = (b0 | b1 << 8) >> literalShift & 3
//   length   = lengthBase + (b3 & lengthByteMask)
//   offset   = offsetBase + (p >> pairShift & pairMask)
// The three forms mix too evenly in real records for a branch on the form to guess;
// a lookup costs the same for each.
struct cMatchLayout {
    uint32_t offsetBase;
    uint16_t lengthBase;
    uint16_t pairMask;
    uint8_t size;
    uint8_t literalShift;
    uint8_t lengthByteMask;
    uint8_t pairShift;
};

constexpr uint32_t kFirstNonMatchCommand = 0xE0;

constexpr cMatchLayout MatchLayoutOf(uint32_t b0) {
    if (b0 < 0x80) return {((b0 & 0x60) << 3) + 1, uint16_t(((b0 >> 2) & 0x07) + 3), 0xFF, 2, 0, 0, 8};
    if (b0 < 0xC0) return {1, uint16_t((b0 & 0x3F) + 4), 0x3FFF, 3, 14, 0, 0};
    return {((b0 & 0x10) << 12) + 1, uint16_t(((b0 & 0x0C) << 6) + 5), 0xFFFF, 4, 0, 0xFF, 0};
}

struct cMatchLayouts {
    cMatchLayout byFirstByte[kFirstNonMatchCommand];
    constexpr cMatchLayouts() : byFirstByte{} {
        for (uint32_t b0 = 0; b0 < kFirstNonMatchCommand; ++b0) byFirstByte[b0] = MatchLayoutOf(b0);
    }
};
constexpr cMatchLayouts kMatchLayouts;

// Decodes the match command (first byte below E0) at ip, which has 4 bytes to read.
inline cMatchCommand DecodeMatchCommand(const uint8_t* ip) {
    const uint32_t b0 = ip[0], b1 = ip[1], b2 = ip[2], b3 = ip[3];
    const cMatchLayout& layout = kMatchLayouts.byFirstByte[b0];
    const uint32_t pair = (b1 << 8) | b2;
    return {layout.size, ((b0 | (b1 << 8)) >> layout.literalShift) & 0x03,
            layout.lengthBase + (b3 & layout.lengthByteMask),
            layout.offsetBase + ((pair >> layout.pairShift) & layout.pairMask)};
}

// The decoder's position in both buffers.
struct cUnpackCursor {
    const uint8_t* ip;
    uint8_t* op;
};

// Decodes commands while both buffers have room for unchecked fixed-size reads and wide
// writes. Every offset, literal count and output length is still checked once per
// command. Stops before the end command, a command too close to either end, or returns
// false on a damaged stream.
bool UnpackFast(cUnpackCursor& cursor, const uint8_t* inEnd, uint8_t* destination, uint8_t* outEnd) {
    const uint8_t* ip = cursor.ip;
    uint8_t* op = cursor.op;
    bool sound = true;
    while (inEnd - ip >= kFastInputRoom) {
        const uint32_t b0 = ip[0];
        if (b0 >= kFirstNonMatchCommand) {
            if (b0 >= 0xFC) break;  // the end command: the careful loop checks and copies its literals
            const uint32_t run = ((b0 & 0x1F) << 2) + 4;
            if (inEnd - (ip + 1) < ptrdiff_t(run) || outEnd - op < ptrdiff_t(run)) break;
            std::memcpy(op, ip + 1, run);
            ip += 1 + run;
            op += run;
            continue;
        }
        const cMatchCommand match = DecodeMatchCommand(ip);
        if (outEnd - op < ptrdiff_t(match.literals + match.length) + kFastOutputRoom) break;
        ip += match.size;
        std::memcpy(op, ip, 4);  // 0-3 literals, the excess rewritten by the match
        ip += match.literals;
        op += match.literals;
        if (match.offset > uint32_t(op - destination)) {
            sound = false;
            break;
        }
        CopyMatchWide(op, match.offset, match.length);
        op += match.length;
    }
    cursor.ip = ip;
    cursor.op = op;
    return sound;
}

}  // namespace

namespace {

// Decodes the command stream that starts in bytes after the header into size bytes.
int32_t UnpackCommands(const uint8_t* packed, uint32_t packedLength, uint32_t in, uint32_t size, uint32_t* consumed,
                       uint8_t* destination, uint32_t capacity) {
    if (size > capacity || size > uint32_t(INT32_MAX)) return -1;

    const uint8_t* const inEnd = packed + packedLength;
    uint8_t* const outEnd = destination + size;
    // The fast loop takes the bulk of the stream; this one finishes it near either end.
    cUnpackCursor cursor{packed + in, destination};
    if (!UnpackFast(cursor, inEnd, destination, outEnd)) return -1;
    const uint8_t* ip = cursor.ip;
    uint8_t* op = cursor.op;

    for (;;) {
        if (ip >= inEnd) return -1;
        const uint32_t b0 = *ip++;
        uint32_t literals;
        uint32_t length = 0;
        uint32_t offset = 0;
        if (b0 < 0x80) {
            if (inEnd - ip < 1) return -1;
            const uint32_t b1 = *ip++;
            literals = b0 & 0x03;
            length = ((b0 >> 2) & 0x07) + 3;
            offset = ((b0 & 0x60) << 3) + b1 + 1;
        } else if (b0 < 0xC0) {
            if (inEnd - ip < 2) return -1;
            const uint32_t b1 = ip[0];
            const uint32_t b2 = ip[1];
            ip += 2;
            literals = b1 >> 6;
            length = (b0 & 0x3F) + 4;
            offset = ((b1 & 0x3F) << 8) + b2 + 1;
        } else if (b0 < 0xE0) {
            if (inEnd - ip < 3) return -1;
            const uint32_t b1 = ip[0];
            const uint32_t b2 = ip[1];
            const uint32_t b3 = ip[2];
            ip += 3;
            literals = b0 & 0x03;
            length = ((b0 & 0x0C) << 6) + b3 + 5;
            offset = ((b0 & 0x10) << 12) + (b1 << 8) + b2 + 1;
        } else if (b0 < 0xFC) {
            literals = ((b0 & 0x1F) << 2) + 4;
        } else {
            literals = b0 & 0x03;
        }

        // Everything this command produces must fit and its literals must be present
        // before a single byte is copied.
        if (uint32_t(inEnd - ip) < literals) return -1;
        if (uint32_t(outEnd - op) < literals + length) return -1;
        if (literals <= 16 && inEnd - ip >= 16 && outEnd - op >= 16) {
            std::memcpy(op, ip, 16);  // short literal runs: one fixed copy, the excess rewritten later
        } else if (literals) {
            std::memcpy(op, ip, literals);
        }
        ip += literals;
        op += literals;

        if (b0 >= 0xFC) break;
        if (length == 0) continue;
        if (offset > uint32_t(op - destination)) return -1;
        CopyMatch(op, offset, length, outEnd);
        op += length;
    }

    if (op != outEnd) return -1;
    if (consumed) *consumed = uint32_t(ip - packed);
    return int32_t(size);
}

}  // namespace

int32_t KRLZUnpack(const uint8_t* packed, uint32_t packedLength, uint32_t* consumed,
                   uint8_t* destination, uint32_t capacity) {
    if (packedLength < kKRLZPackedHeaderSize) return -1;
    uint32_t in = 2;
    if (packed[0] & 1) in += 3;  // 11 FB carries three bytes nobody reads
    if (uint64_t(in) + 3 > packedLength) return -1;
    const uint32_t size = KRReadBigEndian(packed + in, 3);
    in += 3;
    return UnpackCommands(packed, packedLength, in, size, consumed, destination, capacity);
}

int32_t KRLZUnpackLong(const uint8_t* packed, uint32_t packedLength, uint32_t* consumed, uint8_t* destination,
                       uint32_t capacity) {
    uint32_t header = 0;
    uint32_t size = 0;
    if (!KRLZReadLongHeader(packed, packedLength, &header, &size)) return -1;
    return UnpackCommands(packed, packedLength, header, size, consumed, destination, capacity);
}

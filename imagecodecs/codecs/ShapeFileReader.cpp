/*
 * Turns a shape file held in memory into ShapeEntry values that own copies of their blocks.
 * ShapeReadFile looks at the magic and hands over to the directory reader or the font-container
 * reader; both run WalkChain to copy blocks, then Finish to fill gaps, set flags and put cube
 * faces into level order. SplitLevels runs last, because it cuts level data into consecutive
 * slices and so needs expanded LZ data and level-major cubes. Offsets are 64 bits wide and go
 * through sFile, which cuts a copy at the end of the file whatever length a header states.
 */
#include "imagecodecs/codecs/ShapeFileReader.h"

#include "framework/files/KRByteOrder.h"
#include "framework/files/KRLZ.h"
#include "imagecodecs/codecs/CodecSupport.h"
#include "imagecodecs/codecs/BlockDct.h"
#include "imagecodecs/codecs/S3TCImage.h"
#include "imagecodecs/codecs/ShapePalette.h"
#include "imagecodecs/codecs/ShapePixelCodes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kNameFieldChars = 511;
// Extra bytes allowed over a computed size: added to the limit for LZ output and to the copy
// lengths of block-DCT and wrapped S3TC data.
constexpr uint64_t kCopySlack = 1024;
// The most output one byte of an LZ stream can give: a 4-byte command copies 1,028 bytes.
constexpr uint64_t kLZMostBytesPerByte = 257;
// The largest level data of any encoding: 32-bit pixels at the pixel limit.
constexpr uint64_t kMaxImageData = kImageMaxPixels * 4;
// Offset within a font record, counted from its magic, of the little-endian word that says where
// its block chain starts.
constexpr uint32_t kFontChainOffsetField = 48;
constexpr size_t kFontRecordHeader = 8;

// A borrowed view of the file. It owns nothing, so bytes must outlive it; Copy and Header hand out
// vectors of their own.
struct sFile {
    const uint8_t* bytes;
    uint64_t size;

    // Gives 0 at or past the end, so the unsigned subtraction cannot wrap. In a 100-byte file
    // Left(96) is 4 and Left(200) is 0.
    uint64_t Left(uint64_t at) const { return at < size ? size - at : 0; }
    // Up to length bytes from at, only those the file holds.
    std::vector<uint8_t> Copy(uint64_t at, uint64_t length) const {
        const uint64_t n = std::min(length, Left(at));
        return std::vector<uint8_t>(bytes + at, bytes + at + n);
    }
    // A header of exactly length bytes, zero past the end of the file.
    std::vector<uint8_t> Header(uint64_t at, size_t length) const {
        std::vector<uint8_t> h = Copy(at, length);
        h.resize(length, 0);
        return h;
    }
};

// These codes name S3TC data stored bare. S3TC data under another code starts with a wrapper that
// gives its layout.
bool IsRawS3TCCode(uint32_t code) {
    return code == kS3TCCodeSuperTiled || code == kS3TCCodeDXT1 || code == kS3TCCodeDXT3 || code == kS3TCCodeDXT5;
}

// Image data of all levels and faces as the header describes it, 0 when the picture is
// refused.
uint64_t DescribedImageBytes(const ShapeImageGeometry& g, uint32_t compression, const uint8_t* wrapper) {
    // Callers pass S3TC only together with its wrapper, whose own bytes count once ahead of the
    // levels. Bare S3TC comes in as uncompressed and is sized by its type byte.
    uint64_t total = compression == kShapeCompressionS3TC ? kS3TCWrapperBytes : 0;
    for (uint32_t j = 0; j < g.levels; ++j) total += ShapeLevelBytesOf(g, j, compression, wrapper);
    return total;
}

// Builds the image block from the header and as many data bytes as the geometry or the stream
// calls for; the size stated at offset 12 is not used. entry->image is set only on success.
// CopyBlock ignores the result, so a refused picture leaves the entry without an image, and Finish
// decides whether an index ramp takes its place.
bool CopyImageBlock(const sFile& f, uint64_t at, ShapeEntry* entry) {
    // Header pads with zeros to the full length, so the geometry call below cannot fail and its
    // result is not checked.
    std::vector<uint8_t> block = f.Header(at, kShapeBigHeaderBytes);
    ShapeImageGeometry g;
    ShapeImageGeometryOf(block, &g);
    // Checked as 32-bit pixels whatever the code, and before the sides are used to compute a size.
    if (!CodecSizeAcceptable("shape", g.width, g.height, 32)) return false;
    const uint64_t dataAt = at + kShapeBigHeaderBytes;
    const uint8_t* data = f.bytes + std::min(dataAt, f.size);
    const uint64_t left = f.Left(dataAt);
    const uint32_t code = g.typeByte & kShapeTypeCodeMask;
    // The compressed flag does not say which coder was used; the start of the data does. Without
    // the flag the data is not examined for a stream.
    uint32_t kind = (g.blockFlags & kShapeBlockCompressed) ? ShapeStreamKind(data, left) : kShapeCompressionNone;
    // Comes after the stream test, so a bare S3TC code whose data is an LZ stream stays LZ and
    // gets expanded.
    if (kind == kShapeCompressionNone && IsRawS3TCCode(code)) kind = kShapeCompressionS3TC;
    entry->compression = kind;
    if (kind == kShapeCompressionLZ) {
        uint32_t header = 0;
        uint32_t size = 0;
        const uint32_t packedLength = uint32_t(std::min<uint64_t>(left, UINT32_MAX));
        if (!KRLZReadLongHeader(data, packedLength, &header, &size))
            return CodecRefuse("shape image: LZ header damaged");
        // Two bounds hold the allocation below in proportion: what the picture can take plus
        // slack, and the most the stream could give. A picture of 4,096 bytes allows 5,120; a
        // stream of 10 bytes allows 10 * 257 = 2,570.
        const uint64_t limit = std::min(DescribedImageBytes(g, kShapeCompressionNone, nullptr), kMaxImageData) + kCopySlack;
        if (size > limit || size > uint64_t(packedLength) * kLZMostBytesPerByte)
            return CodecRefuse("shape image: LZ data of %u bytes exceeds the %llu the picture can take", size,
                               static_cast<unsigned long long>(limit));
        block.resize(kShapeBigHeaderBytes + size);
        if (KRLZUnpackLong(data, packedLength, nullptr, block.data() + kShapeBigHeaderBytes, size) < 0)
            return CodecRefuse("shape image: LZ stream damaged");
        // The copy holds plain pixels now.
        ShapeWriteLE24(block.data() + 1, g.blockFlags & ~kShapeBlockCompressed);
        // Offset 12 now gives the expanded size. entry->compression stays LZ as a record of the
        // source, and the level-size and cube code treats LZ data as plain pixels.
        KRWriteLE32(block.data() + 12, size);
    } else {
        uint64_t length = 0;
        if (kind == kShapeCompressionBlockDct) {
            // The sides do not give the length of block-DCT data, so the stream's own field is
            // used, or 0 when its header is cut short. A field of 10,000 asks for 10,000 + 5,000 +
            // 1,024 = 16,024 bytes, of which Copy takes what the file holds.
            length = left >= kBlockDctHeaderBytes ? (KRReadLE32(data + 4) & kBlockDctMaxStreamBytes) : 0;
            length += length / 2 + kCopySlack;
        } else {
            // The wrapper must be complete, because its layout sets the level sizes that the
            // length is summed from.
            const bool wrapped = kind == kShapeCompressionS3TC && !IsRawS3TCCode(code);
            if (wrapped && left < kS3TCWrapperBytes) return CodecRefuse("shape image: S3TC wrapper cut short");
            length = std::min(DescribedImageBytes(g, wrapped ? kind : kShapeCompressionNone, wrapped ? data : nullptr),
                              kMaxImageData);
            if (wrapped) length += length / 2 + kCopySlack;
        }
        const std::vector<uint8_t> payload = f.Copy(dataAt, length);
        block.insert(block.end(), payload.begin(), payload.end());
    }
    entry->image = std::move(block);
    return true;
}

void CopyPaletteBlock(const sFile& f, uint64_t at, ShapeEntry* entry) {
    const std::vector<uint8_t> h = f.Header(at, kShapeBigHeaderBytes);
    const uint32_t count = ShapePaletteEntryCount(int32_t(ShapeBlockWord(h, 24)), kShapeIndexedBits);
    entry->palette = f.Copy(at, kShapeBigHeaderBytes + ShapePaletteEntryBytes(h[0], count));
    // Padding to a full header lets later code read its fields, as GenerateImage does at offset
    // 24. It also leaves the vector non-empty, which is how CopyBlock knows that a palette was
    // already taken.
    entry->palette.resize(std::max(entry->palette.size(), kShapeBigHeaderBytes), 0);
}

void CopyPointBlock(const sFile& f, uint64_t at, ShapeEntry* entry) {
    const std::vector<uint8_t> h = f.Header(at, kShapeBigHeaderBytes);
    // The count is signed: zero or a negative value copies the header alone. A pair takes 8 bytes,
    // so 3 pairs add 24 bytes.
    const int32_t n = int32_t(ShapeBlockWord(h, 28));
    // One pair more than allowed is enough for GetInfo to see the excess.
    const uint64_t pairs = n <= 0 ? 0 : std::min<uint64_t>(uint64_t(n), kShapeMaxPointPairs + 1);
    entry->points = f.Copy(at, kShapeBigHeaderBytes + 8 * pairs);
    entry->points.resize(std::max(entry->points.size(), kShapeBigHeaderBytes), 0);
}

void CopyCommentBlock(const sFile& f, uint64_t at, ShapeEntry* entry) {
    const std::vector<uint8_t> h = f.Header(at, kShapeSmallHeaderBytes);
    // The text length at offset 12 is widened before the addition, so a huge value does not wrap
    // around but is cut at the end of the file.
    entry->comment = f.Copy(at, kShapeSmallHeaderBytes + uint64_t(ShapeBlockWord(h, 12)));
    entry->comment.resize(std::max(entry->comment.size(), kShapeSmallHeaderBytes), 0);
}

// Keeps the first block of each class.
void CopyBlock(const sFile& f, uint64_t at, ShapeBlockClass cls, ShapeEntry* entry, bool* imageSeen) {
    switch (cls) {
        case ShapeBlockClass::kImage:
            // An empty vector cannot serve as the test here, since a refused image stays empty.
            // The flag is set before the copy, so a later image block does not replace a refused
            // one.
            if (!*imageSeen) {
                *imageSeen = true;
                CopyImageBlock(f, at, entry);
            }
            break;
        case ShapeBlockClass::kPalette:
            if (entry->palette.empty()) CopyPaletteBlock(f, at, entry);
            break;
        case ShapeBlockClass::kPoints:
            if (entry->points.empty()) CopyPointBlock(f, at, entry);
            break;
        case ShapeBlockClass::kComment:
            if (entry->comment.empty()) CopyCommentBlock(f, at, entry);
            break;
        case ShapeBlockClass::kAttachment:
            // The header is enough: Finish only asks whether an attachment is present, to set its
            // flag.
            if (entry->attachment.empty()) entry->attachment = f.Header(at, kShapeSmallHeaderBytes);
            break;
        case ShapeBlockClass::kNone: break;
    }
}

// Walks the chain from its first block. Distances only go forward, so the walk ends; a
// block of no class (the user-data area among them) is skipped and its distance followed,
// so that the blocks written after it are still found.
void WalkChain(const sFile& f, uint64_t first, ShapeEntry* entry) {
    bool imageSeen = false;
    uint64_t at = first;
    // Eight bytes cover the type, the flags and the distance to the next block, which is all the
    // walk itself reads.
    while (f.Left(at) >= 8) {
        CopyBlock(f, at, ShapeClassifyBlock(f.bytes[at]), entry, &imageSeen);
        const uint64_t next = KRReadLE32(f.bytes + at + 4);
        if (next == 0 || f.Left(at + next) < 8) break;
        const uint64_t nextNext = KRReadLE32(f.bytes + at + next + 4);
        // Looks one block ahead: the next block is not entered when its own distance leads to or
        // past the end of the file. Take a 300-byte file with a block at 16 and distance 64: the
        // block at 80 is dropped if it states a distance of 5,000.
        if (nextNext != 0 && f.Left(at + next + nextNext) == 0) break;
        at += next;
    }
}

size_t BlockBytes(const ShapeEntry& e) {
    return e.image.size() + e.palette.size() + e.points.size() + e.comment.size() + e.attachment.size();
}

// An index ramp for an entry that has other blocks but no image.
void GenerateImage(ShapeEntry* entry) {
    // The picture is one row, count pixels wide, in which pixel i holds index i, so it shows the
    // palette in order. A palette of 16 colours gives 16 by 1 pixels with the values 0 to 15.
    uint32_t count = kShapePaletteMaxEntries;
    if (!entry->palette.empty()) count = ShapePaletteEntryCount(int32_t(ShapeBlockWord(entry->palette, 24)), kShapeIndexedBits);
    entry->image.assign(kShapeBigHeaderBytes + count, 0);
    entry->image[0] = kShapeCodeIndex8;
    KRWriteLE32(entry->image.data() + 8, kShapeBigHeaderBytes);
    KRWriteLE32(entry->image.data() + 12, count);
    KRWriteLE32(entry->image.data() + 24, count);
    KRWriteLE32(entry->image.data() + 28, 1);
    for (uint32_t i = 0; i < count; ++i) entry->image[kShapeBigHeaderBytes + i] = uint8_t(i);
    entry->flags |= kShapeEntryNoImage;
}

void ReorderCubeForReading(ShapeEntry* e) {
    ShapeImageGeometry g;
    if (!ShapeImageGeometryOf(e->image, &g) || !(g.blockFlags & kShapeBlockCube)) return;
    // LZ data was expanded by CopyImageBlock, so its faces can be moved like those of plain
    // pixels.
    if (e->compression != kShapeCompressionNone && e->compression != kShapeCompressionLZ) return;
    // The level count must agree in two places, the word at offset 20 and the level field of the
    // flags. If the two differ, the data keeps its order.
    const uint32_t levels = ShapeCubeLevelCount(ShapeBlockWord(e->image, 20), g.width);
    if (levels <= 1 || levels != g.levels) return;
    uint64_t faceLevel[kShapeMaxLevelField] = {};
    for (uint32_t j = 0; j < levels; ++j)
        faceLevel[j] = ShapeLevelDataBytes(g.typeByte, ShapeLevelSide(g.width, j), ShapeLevelSide(g.faceHeight, j));
    std::vector<uint8_t> data(e->image.begin() + kShapeBigHeaderBytes, e->image.end());
    if (!ShapeReorderCube(data, faceLevel, levels, true)) return;
    // The reordered data has the same size, so it fits exactly over the old bytes.
    std::copy(data.begin(), data.end(), e->image.begin() + kShapeBigHeaderBytes);
}

// Completes an entry once its chain is walked. False means that no block was kept, and the callers
// then drop the entry.
bool Finish(ShapeEntry* e) {
    if (e->image.empty()) {
        if (e->palette.empty() && e->points.empty() && e->comment.empty() && e->attachment.empty()) return false;
        GenerateImage(e);
    }
    // From here on an image exists, copied or generated, so its first byte can be read.
    const ShapePixelCode* code = ShapePixelCodeFind(e->image[0]);
    const uint32_t c = e->image[0] & kShapeTypeCodeMask;
    if (e->palette.empty() && code && code->bitsPerPixel <= kShapeIndexedBits && c != kShapeCodeAlpha8)
        e->flags |= kShapeEntryNoPalette;
    if (e->compression == kShapeCompressionS3TC && !IsRawS3TCCode(c)) e->flags |= kShapeEntryWrapped;
    if (!e->attachment.empty()) e->flags |= kShapeEntryAttachment;
    ReorderCubeForReading(e);
    e->totalBytes = uint32_t(std::min<uint64_t>(BlockBytes(*e), UINT32_MAX));
    return true;
}

// The entries of a font-shape container: records of a 4-byte big-endian magic and a
// 4-byte little-endian length, at least 8 and inside the file.
void ReadFontContainer(const sFile& f, std::vector<ShapeEntry>* entries) {
    uint64_t at = 0;
    while (f.Left(at) >= kFontRecordHeader) {
        const uint32_t magic = KRReadBigEndian(f.bytes + at, 4);
        const uint64_t length = KRReadLE32(f.bytes + at + 4);
        if (length < kFontRecordHeader || length > f.Left(at)) break;
        // Zero stands for no chain, as a real one starts at least 8 bytes in. The chain of a plain
        // shape record follows its 8-byte header. A font record states the start at offset 48,
        // relative to itself, and so must be at least 52 bytes long.
        uint64_t chain = 0;
        if (magic == kShapeFileMagic) {
            chain = at + kFontRecordHeader;
        } else if (magic == kShapeFontMagic && length >= kFontChainOffsetField + 4) {
            const uint64_t offset = KRReadLE32(f.bytes + at + kFontChainOffsetField);
            if (offset >= kFontRecordHeader && offset < length) chain = at + offset;
        }
        if (chain != 0) {
            // Entries from a container have no name, since its records supply none.
            ShapeEntry e;
            WalkChain(f, chain, &e);
            if (Finish(&e)) entries->push_back(std::move(e));
        }
        at += length;
    }
}

void ReadDirectory(const sFile& f, std::vector<ShapeEntry>* entries) {
    const uint32_t count = KRReadBigEndian(f.bytes + 8, 4);
    // Returning here leaves entries empty, which makes ShapeReadFile fail as well.
    if (count & 0x80000000u) {
        CodecRefuse("shape file: entry count 0x%08x has the top bit set", count);
        return;
    }
    uint64_t at = kShapeFileHeaderBytes;
    // Every record takes at least 9 bytes: the walk ends at the end of the file.
    for (uint32_t i = 0; i < count && f.Left(at) >= kShapeDirectoryRecordBytes + 1; ++i) {
        // The offset counts from the start of the file, not from the record. The record's second
        // word is not read.
        const uint64_t offset = KRReadBigEndian(f.bytes + at, 4);
        const char* name = reinterpret_cast<const char*>(f.bytes + at + kShapeDirectoryRecordBytes);
        const size_t room = size_t(f.Left(at + kShapeDirectoryRecordBytes));
        const size_t length = strnlen(name, room);
        if (length == room) break;  // the name runs to the end of the file
        ShapeEntry e;
        WalkChain(f, offset, &e);
        e.name.assign(name, length);
        // A record whose chain yields nothing is passed over, so the result can hold fewer entries
        // than count says.
        if (Finish(&e)) entries->push_back(std::move(e));
        at += kShapeDirectoryRecordBytes + length + 1;
    }
}

// Splits every entry of L levels into L entries, level j named "<name>_mmNN".
void SplitLevels(std::vector<ShapeEntry>* entries) {
    std::vector<ShapeEntry> out;
    for (ShapeEntry& e : *entries) {
        ShapeImageGeometry g;
        ShapeImageGeometryOf(e.image, &g);
        // A block-DCT picture stays whole, because the sizes used below to find the level
        // boundaries do not describe its stream.
        if (g.levels <= 1 || e.compression == kShapeCompressionBlockDct) {
            out.push_back(std::move(e));
            continue;
        }
        const bool wrapped = (e.flags & kShapeEntryWrapped) != 0;
        const uint8_t* data = e.image.data() + kShapeBigHeaderBytes;
        const uint64_t size = e.image.size() - kShapeBigHeaderBytes;
        uint8_t wrapper[kS3TCWrapperBytes] = {};
        // The wrapper sets the level sizes, and a copy of it goes in front of the data of each
        // level so that the level can be decoded alone.
        if (wrapped) std::memcpy(wrapper, data, std::min<uint64_t>(size, kS3TCWrapperBytes));
        uint64_t at = wrapped ? kS3TCWrapperBytes : 0;
        const std::vector<uint8_t> header(e.image.begin(), e.image.begin() + kShapeBigHeaderBytes);
        for (uint32_t j = 0; j < g.levels; ++j) {
            const uint64_t bytes = ShapeLevelBytesOf(g, j, e.compression, wrapper);
            std::vector<uint8_t> image = header;
            if (wrapped) image.insert(image.end(), wrapper, wrapper + kS3TCWrapperBytes);
            // Both ends are clamped, so data that stops early gives short or empty levels instead
            // of a read past the end. The size written at offset 12 is that of the bytes really
            // copied.
            const uint64_t from = std::min(at, size);
            const uint64_t to = std::min(at + bytes, size);
            image.insert(image.end(), data + from, data + to);
            at += bytes;
            const int64_t w = ShapeLevelSide(g.width, j);
            // The stored height spans all faces. Level 1 of a cube 64 wide and 384 high has faces
            // of 32 by 32, so it is written as 32 by 192.
            const int64_t h = ShapeLevelSide(g.faceHeight, j) * g.faces;
            KRWriteLE32(image.data() + 12, uint32_t(image.size() - kShapeBigHeaderBytes));
            KRWriteLE32(image.data() + 24, uint32_t(w));
            KRWriteLE32(image.data() + 28, uint32_t(h));
            ShapeWriteLE24(image.data() + 1, g.blockFlags & ~kShapeBlockLevelMask);
            ShapeEntry level;
            if (j == 0) {
                // The first level keeps the name, points, comment and all flags. It is copied, not
                // moved, because data still points into e.image for the levels after it.
                level = e;
            } else {
                char name[kShapeNameChars + 16];
                // An entry "icon" of 3 levels becomes "icon", "icon_mm01" and "icon_mm02", names
                // that ShapeIsMipName accepts when the writer joins levels again.
                std::snprintf(name, sizeof name, "%s_mm%02u", e.name.c_str(), j);
                level.name = name;
                level.palette = e.palette;
                level.flags = e.flags & (kShapeEntryNoPalette | kShapeEntryWrapped);
                level.compression = e.compression;
            }
            level.image = std::move(image);
            level.totalBytes = uint32_t(std::min<uint64_t>(BlockBytes(level), UINT32_MAX));
            out.push_back(std::move(level));
        }
    }
    *entries = std::move(out);
}

}  // namespace

bool ShapeImageGeometryOf(const std::vector<uint8_t>& image, ShapeImageGeometry* g) {
    if (image.size() < kShapeBigHeaderBytes) return false;
    g->typeByte = image[0];
    g->blockFlags = ShapeReadLE24(image.data() + 1);
    g->width = int32_t(ShapeBlockWord(image, 24));
    g->height = int32_t(ShapeBlockWord(image, 28));
    g->levels = ShapeLevelCount(g->blockFlags, g->width);
    g->faces = (g->blockFlags & kShapeBlockCube) ? kShapeCubeFaces : 1;
    // A cube stored 64 by 384 has faces 384 / 6 = 64 high. The lower bound of 1 also covers a
    // height that is smaller than the number of faces or not positive.
    g->faceHeight = std::max<int64_t>(1, int64_t(g->height) / g->faces);
    return true;
}

uint64_t ShapeLevelBytesOf(const ShapeImageGeometry& g, uint32_t level, uint32_t compression, const uint8_t* wrapper) {
    const int64_t w = ShapeLevelSide(g.width, level);
    const int64_t h = ShapeLevelSide(g.faceHeight, level);
    if (compression == kShapeCompressionS3TC && wrapper) {
        S3TCWrapper parsed;
        // A wrapper that cannot be read makes the level count as 0 bytes, so it adds nothing to a
        // total.
        if (!S3TCReadWrapper(wrapper, kS3TCWrapperBytes, &parsed)) return 0;
        return S3TCPayloadBytes(parsed.layout, w, h) * g.faces;
    }
    return ShapeLevelDataBytes(g.typeByte, w, h) * g.faces;
}

bool ShapeReorderCube(std::vector<uint8_t>& data, const uint64_t* faceLevelBytes, uint32_t levels,
                      bool faceMajorToLevelMajor) {
    uint64_t perFace = 0;
    for (uint32_t j = 0; j < levels; ++j) perFace += faceLevelBytes[j];
    if (perFace * kShapeCubeFaces > data.size()) return false;
    // Source and target ranges of different pieces overlap, so the result needs a buffer of its
    // own.
    std::vector<uint8_t> out(data.size());
    uint64_t faceMajor = 0;
    for (uint32_t face = 0; face < kShapeCubeFaces; ++face) {
        uint64_t levelStart = 0;
        for (uint32_t j = 0; j < levels; ++j) {
            // levelStart is the size of one face's larger levels. With levels of 16 and 4 bytes,
            // face 2 of level 1 lies at 16 * 6 + 2 * 4 = 104 in level-major order and at 2 * 20 +
            // 16 = 56 in face-major order.
            const uint64_t levelMajor = levelStart * kShapeCubeFaces + face * faceLevelBytes[j];
            const uint64_t from = faceMajorToLevelMajor ? faceMajor : levelMajor;
            const uint64_t to = faceMajorToLevelMajor ? levelMajor : faceMajor;
            std::memcpy(out.data() + to, data.data() + from, faceLevelBytes[j]);
            faceMajor += faceLevelBytes[j];
            levelStart += faceLevelBytes[j];
        }
    }
    // Bytes after the last level, such as padding, keep their place.
    std::copy(data.begin() + perFace * kShapeCubeFaces, data.end(), out.begin() + perFace * kShapeCubeFaces);
    data = std::move(out);
    return true;
}

bool ShapeReadFile(const uint8_t* bytes, size_t size, std::vector<ShapeEntry>* entries) {
    entries->clear();
    const sFile f{bytes, size};
    if (size < kShapeFileHeaderBytes) return CodecRefuse("shape file of %zu bytes has no header", size);
    const uint32_t magic = KRReadBigEndian(bytes, 4);
    if (magic == kShapeFontMagic)
        ReadFontContainer(f, entries);
    else
        ReadDirectory(f, entries);
    bool anyLevels = false;
    // Splitting rebuilds the whole list, so it is done only when some entry has more than one
    // level.
    for (const ShapeEntry& e : *entries) {
        ShapeImageGeometry g;
        if (ShapeImageGeometryOf(e.image, &g) && g.levels > 1) anyLevels = true;
    }
    if (anyLevels) SplitLevels(entries);
    if (entries->empty()) return CodecRefuse("shape file of %zu bytes holds no entry", size);
    return true;
}

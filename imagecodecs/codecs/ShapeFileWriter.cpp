/*
 * Builds shape files in two phases: ShapeBuildEntry turns one picture into the blocks of a
 * ShapeEntry, and ShapeComposeFile lays out a list of entries as one file. Composing first merges
 * mip levels, then orders cube faces, then packs with LZ. The order matters, since merging appends
 * plain level data and LZ must see the bytes in their final places. Distances between blocks and
 * directory offsets are filled in only when the blocks are placed. Block headers are
 * little-endian, while the directory is big-endian.
 */
#include "imagecodecs/codecs/ShapeFileWriter.h"

#include "framework/files/KRByteOrder.h"
#include "framework/files/KRLZ.h"
#include "imagecodecs/codecs/BlockDct.h"
#include "imagecodecs/codecs/CodecSupport.h"
#include "imagecodecs/codecs/S3TCEncoder.h"
#include "imagecodecs/codecs/S3TCImage.h"
#include "imagecodecs/codecs/ShapeEncodingChoice.h"
#include "imagecodecs/codecs/ShapeFileReader.h"
#include "imagecodecs/codecs/ShapePalette.h"
#include "imagecodecs/codecs/ShapePixelDecode.h"
#include "imagecodecs/codecs/ShapePixelPack.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Copied with its terminating zero, unlike the user-data text below, which goes in without one and
// is cut to the size of the area.
constexpr char kAttachmentText[] = "Tolg64 metal bin attachment for runtime texture management";
constexpr char kUserDataText[] = "UserData Reserved Area";
// Compared with an info's code shifted right by 8, so the low byte of that code may hold any
// value.
constexpr uint32_t kShapeRecordTag = KRFourCC('S', 'h', 'p', 0) >> 8;
// Caller-given sizes the writer accepts: alignments and user-data areas are small.
constexpr uint32_t kMaxAlignment = 1u << 16;
constexpr uint32_t kMaxUserData = 1u << 20;
constexpr uint32_t kMaxLevels = kShapeMaxLevelField;  // a field of 15 would read as one level
// The wrapper keeps its level field in the high four bits of a flags byte, which sits at offset 5
// in the short form and at offset 6 in the long form.
constexpr uint32_t kWrapperLevelShift = 4;
constexpr size_t kWrapperFlagsShort = 5;
constexpr size_t kWrapperFlagsLong = 6;
constexpr size_t kWorkSlack = 1024;

// The buffer must already have room for the header. The distance at offset 4 is not written here,
// because it depends on which block follows; ShapeComposeFile fills it in.
void PutHeader(std::vector<uint8_t>& b, uint8_t type, uint32_t flags, size_t headerBytes, uint32_t size) {
    b[0] = type;
    ShapeWriteLE24(b.data() + 1, flags);
    KRWriteLE32(b.data() + 8, uint32_t(headerBytes));
    KRWriteLE32(b.data() + 12, size);
}

// Both tests must pass before info may be read as the larger ShapeImageInfo: the size shows that
// the extra fields exist, the tag that they have the expected meaning.
bool IsShapeRecord(const ImageInfo* info) {
    return info->recordSize >= kShapeImageInfoSize && (info->code >> 8) == kShapeRecordTag;
}

// The image data in the chosen encoding; false when it cannot be made.
bool EncodeImage(const ImageInfo* info, const uint8_t* pixels, int32_t pitch, const ShapeEncodingChoice& choice,
                 uint32_t compression, std::vector<uint8_t>* data) {
    const int32_t w = info->width, h = info->height;
    const uint64_t pixelBytes = uint64_t(w) * uint64_t(h) * 4;
    if (choice.blockDct) {
        // Room for four times the 32-bit pixels plus slack: 64 by 64 pixels give 16,384 * 4 +
        // 1,024 = 66,560 bytes. The encoder is told this limit and returns the bytes it used, with
        // 0 for failure.
        data->resize(pixelBytes * 4 + kWorkSlack);
        const size_t n = BlockDctEncode(pixels, w, h, pitch, BlockDctScaleCode(int32_t(info->quality)),
                                        BlockDctAlphaForBits(info->alphaBits), data->data(), data->size());
        data->resize(n);
        return n != 0;
    }
    if (choice.s3tc != ShapeS3TCChoice::kNone) {
        data->resize(size_t(S3TCEncodedBytes(w, h, info->alphaBits)) + kWorkSlack);
        const S3TCEncoderKind kind =
            compression == kShapeCompressionFastS3TC ? S3TCEncoderKind::kFast : S3TCEncoderKind::kFull;
        const size_t n = S3TCEncodeImage(pixels, w, h, pitch, info->alphaBits, kind, data->data(), data->size());
        if (n == 0) return false;
        data->resize(n);
        // The encoder puts a wrapper in front of its output. When the chosen code stands for bare
        // S3TC, the wrapper is cut off and the type byte alone names the format.
        if (!choice.s3tcWrapped) data->erase(data->begin(), data->begin() + kS3TCWrapperBytes);
        return true;
    }
    ShapePackSource source;
    source.pixels = pixels;
    source.pitch = pitch;
    source.width = w;
    source.height = h;
    // Rows of 8 bits hold palette indices. BuildImageBlock lets only 8 and 32 through, so other
    // rows are 32-bit pixels.
    source.indexed = info->rowDepth == 8;
    source.palette = info->palette;
    source.bits = {info->alphaBits, info->redBits, info->greenBits, info->blueBits};
    data->resize(size_t(ShapePackedBytes(choice.code, w, h)));
    // A packed size of 0 counts as failure, and the packer is then not called.
    return !data->empty() && ShapePackRows(choice.code, source, choice.swizzled, data->data(), data->size());
}

ShapeWriteDescription DescriptionOf(const ImageInfo* info, uint32_t compression) {
    ShapeWriteDescription d;
    // A file depth of 0 means that none was given, and the depth of the rows stands in for it.
    d.fileBits = info->fileDepth ? info->fileDepth : info->rowDepth;
    d.bits = {info->alphaBits, info->redBits, info->greenBits, info->blueBits};
    d.compression = compression;
    d.extendedFormats = (info->formatVariant & kShapeEntryExtended) != 0;
    d.keepWrapped = (info->formatVariant & kShapeEntryWrapped) != 0;
    d.swizzleAsked = (info->formatVariant & kShapeEntrySwizzled) != 0;
    d.rowsAre32Bit = info->rowDepth == 32;
    d.width = info->width;
    d.height = info->height;
    return d;
}

// Encodes the pixels and puts a header in front of them. entry->compression tells what form the
// data has, except that LZ is only a request at this point: the pixels stay plain until CompressLZ
// runs, so that levels can still be joined and cube faces moved.
bool BuildImageBlock(const ImageInfo* info, const uint8_t* pixels, int32_t pitch, ShapeEntry* entry) {
    if (info->rowDepth != 8 && info->rowDepth != 32)
        return CodecRefuse("shape writer takes rows of 8 or 32 bits, not %u", info->rowDepth);
    if (!CodecSizeAcceptable("shape", info->width, info->height, 32)) return false;
    uint32_t compression = info->packed;
    ShapeEncodingChoice choice = ShapeChooseEncoding(DescriptionOf(info, compression));
    std::vector<uint8_t> data;
    if (!EncodeImage(info, pixels, pitch, choice, compression, &data)) {
        // A picture the stream coders refuse (block-DCT sides above 4080 pixels) goes LZ.
        if (!choice.blockDct) return CodecRefuse("shape writer: the pixels could not be encoded as code %u", choice.code);
        compression = kShapeCompressionLZ;
        // The choice is made anew, because the code, swizzling and wrapping picked for block-DCT
        // need not suit LZ. A second failure is final.
        choice = ShapeChooseEncoding(DescriptionOf(info, compression));
        if (!EncodeImage(info, pixels, pitch, choice, compression, &data)) return false;
    }
    // The swizzle bit follows what the encoding choice settled on, not what the caller asked for.
    uint32_t flags = kShapeBlockWritten | (ShapeBlockFlagsFromEntry(info->formatVariant) & ~kShapeBlockSwizzled);
    if (choice.swizzled) flags |= kShapeBlockSwizzled;
    const bool stream = choice.blockDct || choice.s3tcWrapped;
    // LZ does not set the flag here, as its data is still plain; CompressLZ sets it once packed
    // bytes are in place.
    if (stream) flags |= kShapeBlockCompressed;
    entry->image.assign(kShapeBigHeaderBytes, 0);
    PutHeader(entry->image, uint8_t(choice.code), flags, kShapeBigHeaderBytes, uint32_t(data.size()));
    KRWriteLE32(entry->image.data() + 16, uint32_t(info->xOrigin));
    KRWriteLE32(entry->image.data() + 20, uint32_t(info->yOrigin));
    KRWriteLE32(entry->image.data() + 24, uint32_t(info->width));
    KRWriteLE32(entry->image.data() + 28, uint32_t(info->height));
    entry->image.insert(entry->image.end(), data.begin(), data.end());
    entry->compression = choice.blockDct ? kShapeCompressionBlockDct
                         : choice.s3tc != ShapeS3TCChoice::kNone ? kShapeCompressionS3TC
                         : compression == kShapeCompressionLZ    ? kShapeCompressionLZ
                                                                 : kShapeCompressionNone;
    return true;
}

void BuildPaletteBlock(const ImageInfo* info, uint32_t imageCode, ShapeEntry* entry) {
    const uint32_t count = std::min<uint32_t>(info->paletteCount, kShapePaletteMaxEntries);
    // Colours supplied by the caller are left out on request, and also for the two codes named
    // here. An entry without an image arrives with code 0.
    if (count < 1 || (info->formatVariant & kShapeEntryNoPalette) || imageCode == kShapeCodeAlpha8 ||
        imageCode == kShapeCodeGreyAlpha)
        return;
    const ShapeChannelBits bits{info->alphaBits, info->redBits, info->greenBits, info->blueBits};
    const uint32_t type = ShapeChoosePaletteType(bits, (info->formatVariant & kShapeEntryExtended) != 0);
    const uint32_t entryBytes = ShapePaletteEntrySize(type);
    if (entryBytes == 0) return;
    // The padding is part of the size at offset 12. The true number of colours is the one at
    // offset 24, and that is where the reader takes it from.
    const uint64_t size = ShapeRoundUp16(kShapeBigHeaderBytes + uint64_t(count) * entryBytes);
    entry->palette.assign(size, 0);
    PutHeader(entry->palette, uint8_t(type), kShapeBlockWritten, kShapeBigHeaderBytes,
              uint32_t(size - kShapeBigHeaderBytes));
    KRWriteLE32(entry->palette.data() + 24, count);
    KRWriteLE32(entry->palette.data() + 28, 1);
    ShapeWritePalette(type, info->palette, count, entry->palette.data() + kShapeBigHeaderBytes);
}

void BuildSmallBlocks(const ImageInfo* info, ShapeEntry* entry) {
    const uint32_t flags = info->formatVariant;
    if (flags & kShapeEntryAttachment) {
        entry->attachment.assign(kShapeAttachmentBytes, 0);
        PutHeader(entry->attachment, kShapeTypeAttachment, kShapeBlockWritten, kShapeSmallHeaderBytes,
                  kShapeAttachmentArea);
        std::memcpy(entry->attachment.data() + kShapeSmallHeaderBytes, kAttachmentText, sizeof kAttachmentText);
    }
    if (IsShapeRecord(info)) {
        const auto* record = reinterpret_cast<const ShapeImageInfo*>(info);
        const uint32_t area = std::min(record->userDataSize, kMaxUserData);
        if (area > 0) {
            // The block is padded to 16 bytes, but offset 12 records the capped area itself. An
            // area of 10 bytes receives just the first 10 characters of the text.
            entry->userData.assign(ShapeRoundUp16(kShapeSmallHeaderBytes + area), 0);
            PutHeader(entry->userData, kShapeTypeUserData, kShapeBlockWritten, kShapeSmallHeaderBytes, area);
            std::memcpy(entry->userData.data() + kShapeSmallHeaderBytes, kUserDataText,
                        std::min<size_t>(area, sizeof kUserDataText - 1));
        }
        // With 0 the entry gets no alignment from here, and ShapeComposeFile goes on with the one
        // in force.
        if (record->alignment > 0) entry->alignment = std::min(record->alignment, kMaxAlignment);
    }
    const uint32_t pairs = std::min(info->codecWord3, kShapeMaxPointPairs);
    // Either of the two words is reason enough for a block, which then has a pair count of 0 and
    // no data after its header.
    if ((pairs > 0 || info->codecWord1 != 0 || info->codecWord2 != 0) && !(flags & kShapeEntryNoPoints)) {
        entry->points.assign(ShapeRoundUp16(kShapeBigHeaderBytes + 8 * uint64_t(pairs)), 0);
        PutHeader(entry->points, kShapeTypePoints, kShapeBlockWritten, kShapeBigHeaderBytes,
                  uint32_t(entry->points.size() - kShapeBigHeaderBytes));
        KRWriteLE32(entry->points.data() + 16, info->codecWord1);
        KRWriteLE32(entry->points.data() + 20, info->codecWord2);
        KRWriteLE32(entry->points.data() + 28, pairs);
        // The pairs lie directly behind the comment field in info, 8 bytes each. The cap on pairs
        // above also bounds this read.
        std::memcpy(entry->points.data() + kShapeBigHeaderBytes, info->comment + kShapeCommentChars, 8 * size_t(pairs));
    }
    // At most kShapeCommentChars - 1 characters are taken. The zero fill below supplies the
    // terminator, which the stored size includes: "abc" is written with size 4.
    const size_t length = strnlen(info->comment, kShapeCommentChars - 1);
    if (length > 0 && !(flags & kShapeEntryNoComment)) {
        entry->comment.assign(ShapeRoundUp16(kShapeSmallHeaderBytes + length + 1), 0);
        PutHeader(entry->comment, kShapeTypeComment, kShapeBlockWritten, kShapeSmallHeaderBytes, uint32_t(length + 1));
        std::memcpy(entry->comment.data() + kShapeSmallHeaderBytes, info->comment, length);
    }
}

// Bits a stored pixel takes, S3TC codes by their block rate.
uint32_t StorageBits(const ShapeEntry& e) {
    const ShapePixelCode* code = ShapePixelCodeFind(e.image[0]);
    return code ? ShapeStoredBits(*code) : 0;
}

// The merge in progress. entry points into the list of kept entries, so it holds only until that
// list grows. The two sides are those of the level joined last, not those of the base.
struct sMergeBase {
    ShapeEntry* entry = nullptr;
    uint32_t levels = 1;
    int64_t lastWidth = 0;
    int64_t lastFaceHeight = 0;
};

// A level joins its base only when it is exactly the next level: same encoding, same
// form of data, and half the previous level's sides (never below 1).
bool IsNextLevel(const sMergeBase& base, const ShapeEntry& e) {
    // The name only has to look like that of a mip level; it is not compared with the base's name.
    // Encoding and sides do the matching.
    if (!base.entry || base.levels >= kMaxLevels || e.image.empty() || !ShapeIsMipName(e.name)) return false;
    const ShapeEntry& b = *base.entry;
    if (e.image[0] != b.image[0] || e.compression != b.compression || StorageBits(e) != StorageBits(b)) return false;
    if (e.compression == kShapeCompressionBlockDct || (e.flags & kShapeEntryNoImage)) return false;
    ShapeImageGeometry g;
    ShapeImageGeometryOf(e.image, &g);
    ShapeImageGeometry gb;
    ShapeImageGeometryOf(b.image, &gb);
    if ((g.blockFlags & kShapeBlockCube) != (gb.blockFlags & kShapeBlockCube)) return false;
    // After a level of 64 by 64 only 32 by 32 fits, and after 1 by 1 another 1 by 1 does. The last
    // test turns away heights that do not divide evenly among the faces: a cube 100 high has faces
    // of 16, and 16 * 6 is only 96.
    return g.width == ShapeLevelSide(base.lastWidth, 1) && g.faceHeight == ShapeLevelSide(base.lastFaceHeight, 1) &&
           int64_t(g.height) == g.faceHeight * g.faces;
}

void AppendLevel(sMergeBase& base, const ShapeEntry& e) {
    const bool wrapped = (e.flags & kShapeEntryWrapped) != 0;
    // The level's header and wrapper are dropped, since those of the base speak for all levels.
    // The base's size and level count are out of date until SealLevels runs.
    const size_t skip = kShapeBigHeaderBytes + (wrapped ? kS3TCWrapperBytes : 0);
    std::vector<uint8_t>& image = base.entry->image;
    if (e.image.size() > skip) image.insert(image.end(), e.image.begin() + skip, e.image.end());
    ++base.levels;
    base.lastWidth = ShapeLevelSide(base.lastWidth, 1);
    base.lastFaceHeight = ShapeLevelSide(base.lastFaceHeight, 1);
}

void SealLevels(const sMergeBase& base) {
    if (!base.entry || base.levels <= 1) return;
    std::vector<uint8_t>& image = base.entry->image;
    // The field counts the levels beyond the first, so 4 levels are stored as 3.
    const uint32_t field = base.levels - 1;
    const uint32_t flags = ShapeReadLE24(image.data() + 1);
    ShapeWriteLE24(image.data() + 1, (flags & ~kShapeBlockLevelMask) | (field << kShapeBlockLevelShift));
    KRWriteLE32(image.data() + 12, uint32_t(image.size() - kShapeBigHeaderBytes));
    if ((base.entry->flags & kShapeEntryWrapped) && image.size() >= kShapeBigHeaderBytes + kS3TCWrapperBytes) {
        uint8_t* wrapper = image.data() + kShapeBigHeaderBytes;
        // The first wrapper byte tells the form and with it which byte holds the flags. The low
        // four bits are kept: 0x05 with 4 levels becomes 0x35.
        uint8_t& flagsByte = wrapper[(wrapper[0] & kS3TCKindLongForm) ? kWrapperFlagsLong : kWrapperFlagsShort];
        flagsByte = uint8_t((flagsByte & 0x0F) | (field << kWrapperLevelShift));
    }
}

void MergeLevels(std::vector<ShapeEntry>& entries) {
    std::vector<ShapeEntry> kept;
    sMergeBase base;
    for (ShapeEntry& e : entries) {
        if (IsNextLevel(base, e)) {
            AppendLevel(base, e);
            continue;
        }
        // Must come before push_back, which may move the kept entries and leave base.entry
        // pointing at freed memory.
        SealLevels(base);
        kept.push_back(std::move(e));
        // The reset also applies when the kept entry has no image. The null entry then stops a
        // following level from joining an older picture.
        base = {};
        ShapeImageGeometry g;
        if (kept.back().image.empty() || !ShapeImageGeometryOf(kept.back().image, &g)) continue;
        // The base is always the last entry kept, sealed before the next one is kept.
        base.entry = &kept.back();
        base.lastWidth = g.width;
        base.lastFaceHeight = g.faceHeight;
    }
    // The last run of levels has no successor in the loop that would seal it.
    SealLevels(base);
    entries = std::move(kept);
}

// Cube maps with levels go into face order; the level count also goes into the high bits
// of the value at offset 20, where the reader of cube maps takes it from.
void OrderCubeFaces(ShapeEntry& e) {
    ShapeImageGeometry g;
    if (!(e.flags & kShapeEntryCube) || !ShapeImageGeometryOf(e.image, &g) || g.levels <= 1) return;
    if (e.compression != kShapeCompressionNone && e.compression != kShapeCompressionLZ) return;
    uint64_t faceLevel[kShapeMaxLevelField] = {};
    for (uint32_t j = 0; j < g.levels; ++j)
        faceLevel[j] = ShapeLevelDataBytes(g.typeByte, ShapeLevelSide(g.width, j), ShapeLevelSide(g.faceHeight, j));
    std::vector<uint8_t> data(e.image.begin() + kShapeBigHeaderBytes, e.image.end());
    // Merging leaves the data level by level, all faces together; false asks for the way back to
    // one face after another. ReorderCubeForReading undoes this. Data too short for its levels
    // leaves the entry unchanged.
    if (!ShapeReorderCube(data, faceLevel, g.levels, false)) return;
    std::copy(data.begin(), data.end(), e.image.begin() + kShapeBigHeaderBytes);
    ShapeWriteLE24(e.image.data() + 1, g.blockFlags | kShapeBlockCube);
    // Only the low 12 bits of the y origin are kept. Four levels with y = 5 give (3 << 12) | 5 =
    // 12,293.
    const uint32_t y = KRReadLE32(e.image.data() + 20) & 0xFFF;
    KRWriteLE32(e.image.data() + 20, ((g.levels - 1) << 12) | y);
}

// LZ replaces the data only when its stream, padded to 16 bytes, is shorter.
void CompressLZ(ShapeEntry& e) {
    if (e.compression != kShapeCompressionLZ || e.image.size() <= kShapeBigHeaderBytes) return;
    const uint64_t size = e.image.size() - kShapeBigHeaderBytes;
    if (size > kKRLZMaxLongUncompressedSize) return;
    std::vector<uint8_t> packed(KRLZLongMaxPackedSize(uint32_t(size)));
    const int32_t n = KRLZPackLong(e.image.data() + kShapeBigHeaderBytes, uint32_t(size), packed.data(), false);
    // With 1,000 bytes of pixels, a stream of 990 is padded to 992 and used. One of 993 would be
    // padded to 1,008, so the pixels stay plain.
    if (n <= 0 || ShapeRoundUp16(uint64_t(n)) >= size) return;
    packed.resize(ShapeRoundUp16(uint64_t(n)), 0);
    e.image.resize(kShapeBigHeaderBytes);
    e.image.insert(e.image.end(), packed.begin(), packed.end());
    const uint32_t flags = ShapeReadLE24(e.image.data() + 1);
    // The flag is what makes the reader look for a stream. An image that was left plain goes
    // without it, although its compression field still says LZ.
    ShapeWriteLE24(e.image.data() + 1, flags | kShapeBlockCompressed);
    KRWriteLE32(e.image.data() + 12, uint32_t(packed.size()));
}

void PutBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) { KRWriteBigEndian(b.data() + at, v, 4); }

// The blocks of an entry in chain order, each padded as written.
std::vector<const std::vector<uint8_t>*> ChainOf(const ShapeEntry& e) {
    // The pointers refer to the vectors of e, so they hold only while e is neither moved nor
    // destroyed. An image under kShapeEntryNoImage is passed over, which prevents a ramp made by
    // the reader from being written back as a picture.
    std::vector<const std::vector<uint8_t>*> chain;
    for (const std::vector<uint8_t>* b : {&e.image, &e.palette, &e.attachment, &e.userData, &e.points, &e.comment})
        if (!b->empty() && !(b == &e.image && (e.flags & kShapeEntryNoImage))) chain.push_back(b);
    return chain;
}

uint64_t WrittenLength(const ShapeEntry& e, const std::vector<uint8_t>* block) {
    // A cube image without a palette is written at its exact size. Other blocks are padded to 16
    // bytes, so 50 bytes take 64.
    const bool cubeWithoutPalette = block == &e.image && e.palette.empty() &&
                                    (ShapeReadLE24(e.image.data() + 1) & kShapeBlockCube) != 0;
    return cubeWithoutPalette ? block->size() : ShapeRoundUp16(block->size());
}

}  // namespace

bool ShapeIsMipName(const std::string& name) {
    // The bounds check is part of the test, so a name that ends right after "mm" does not match.
    // The cast is needed because isdigit is undefined for negative char values.
    auto digitAt = [&](size_t i) { return i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); };
    if (name.compare(0, 2, "mm") == 0 && digitAt(2)) return true;
    // The search goes on after a miss: "a_mmx_mm2" fails at its first "_mm" and matches at the
    // second.
    for (size_t at = name.find("_mm"); at != std::string::npos; at = name.find("_mm", at + 1))
        if (digitAt(at + 3)) return true;
    return false;
}

bool ShapeBuildEntry(const ImageInfo* info, const uint8_t* pixels, int32_t pitch, ShapeEntry* entry) {
    *entry = {};
    entry->flags = info->formatVariant;
    // The image comes first because the palette block depends on its code. Without an image the
    // code stays 0.
    uint32_t code = 0;
    if (!(entry->flags & kShapeEntryNoImage)) {
        if (!BuildImageBlock(info, pixels, pitch, entry)) return false;
        code = entry->image[0] & kShapeTypeCodeMask;
    }
    BuildPaletteBlock(info, code, entry);
    BuildSmallBlocks(info, entry);
    // The text need not end in a zero; it is cut at kShapeNameChars characters.
    entry->name.assign(info->text, strnlen(info->text, kShapeNameChars));
    return true;
}

// Works on the entries in place: merging shortens the list, and ordering and packing rewrite image
// data. After the call they no longer hold what was passed in.
bool ShapeComposeFile(std::vector<ShapeEntry>& entries, std::vector<uint8_t>* file) {
    // The flag of the first entry decides for the whole file.
    if (!entries.empty() && !(entries[0].flags & kShapeEntryNoMipMerge)) MergeLevels(entries);
    uint64_t directory = 0;
    for (ShapeEntry& e : entries) {
        OrderCubeFaces(e);
        CompressLZ(e);
        // The directory's length must be known before the first block can be placed. The names "a"
        // and "icon" take 8 + 2 and 8 + 5 bytes, 23 together.
        directory += kShapeDirectoryRecordBytes + e.name.size() + 1;
    }
    std::vector<uint8_t>& out = *file;
    out.assign(kShapeFileHeaderBytes + directory, 0);
    uint64_t record = kShapeFileHeaderBytes;
    uint64_t alignment = kShapeBlockAlign;
    for (ShapeEntry& e : entries) {
        // An alignment stays in force for the entries after this one until another entry brings
        // its own.
        if (e.alignment) alignment = e.alignment;
        const auto chain = ChainOf(e);
        // True only when the image leads the chain, carries the compressed flag and starts like a
        // known stream. The length of the filler depends on it.
        const bool streamed = !chain.empty() && chain[0] == &e.image &&
                              (ShapeReadLE24(e.image.data() + 1) & kShapeBlockCompressed) &&
                              ShapeStreamKind(e.image.data() + kShapeBigHeaderBytes,
                                              e.image.size() - kShapeBigHeaderBytes) != kShapeCompressionNone;
        const uint64_t filler = ShapeFillerLength(out.size(), alignment, streamed);
        const size_t fillerAt = out.size();
        // Growing the buffer may move it, so places in the file are kept as offsets, not as
        // pointers.
        out.resize(fillerAt + filler);
        ShapeFillFiller(out.data() + fillerAt, filler);
        const uint64_t first = out.size();
        uint64_t counted = 0;
        for (size_t i = 0; i < chain.size(); ++i) {
            const uint64_t length = WrittenLength(e, chain[i]);
            const size_t at = out.size();
            out.resize(at + length, 0);
            std::memcpy(out.data() + at, chain[i]->data(), chain[i]->size());
            // The distance counts from the start of this block and includes its padding. The last
            // block gets 0, which ends WalkChain.
            KRWriteLE32(out.data() + at + 4, i + 1 < chain.size() ? uint32_t(length) : 0);
            // The user-data area takes up space in the chain but is left out of the length stored
            // in the directory.
            if (chain[i] != &e.userData) counted += length;
        }
        PutBE32(out, record, uint32_t(first));
        PutBE32(out, record + 4, uint32_t(counted));
        // The copied terminator matters: ReadDirectory finds the next record by the end of the
        // name.
        std::memcpy(out.data() + record + kShapeDirectoryRecordBytes, e.name.c_str(), e.name.size() + 1);
        record += kShapeDirectoryRecordBytes + e.name.size() + 1;
    }
    PutBE32(out, 0, kShapeFileMagic);
    // This total is little-endian, although the other header fields are big-endian.
    KRWriteLE32(out.data() + 4, uint32_t(out.size()));
    // Counted after merging, so levels that were joined to a base are not included.
    PutBE32(out, 8, uint32_t(entries.size()));
    PutBE32(out, 12, uint32_t(directory + kShapeDirectoryLengthBias));
    return true;
}

/*
 * Tests the shape image codec from three sides: files its own writer makes are read back,
 * hand-assembled files probe layouts and limits, and a separate Python model reads or writes the
 * same files for comparison. Pictures go from Picture32 or Smooth32 through WriteShape to a byte
 * vector, and OpenShape turns such bytes into infos and pixels. HandFile builds a file from raw
 * blocks without involving the writer. The codec calls depend on a shared codec table, so its lock
 * is taken before the shape row is selected and kept until the handle is finished with.
 */
#include "framework/files/KRByteOrder.h"
#include "framework/files/KRLZ.h"
#include "imagecodecs/ImageCodec.h"
#include "imagecodecs/codecs/ShapeFileFormat.h"
#include "imagecodecs/codecs/ShapeFileReader.h"
#include "imagecodecs/codecs/ShapePixelCodes.h"
#include "imagecodecs/tests/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <random>

namespace {

using Bytes = std::vector<uint8_t>;

// One image as the shape row reads it.
struct ShapeImage {
    // Holds the whole extended info, not just its base, so it can be handed back to the writer for
    // a rewrite.
    ShapeImageInfo info{};
    Bytes pixels;  // rows of info.rowDepth bits, no padding
    // True when CodecRead answered 1; a failed read still leaves the image in the list with its
    // fill bytes.
    bool read = false;
};

// infoRefused gets one element per index that CodecOpen counted, while images gets one per info
// obtained. The two line up by index when no info was refused; after a refusal, later images move
// down.
struct ShapeOpened {
    int32_t count = 0;
    std::vector<ShapeImage> images;
    std::vector<bool> infoRefused;
};

ShapeOpened OpenShape(const Bytes& bytes) {
    TempFolder dir;
    cKRFile* file = OpenBytes(dir, "s.fsh", bytes);
    ShapeOpened out;
    {
        // SelectCodec sets the row that the following calls work on, as they take no row argument.
        // The lock must therefore cover the whole run from selection to close.
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(kCodecRowShape);
        CodecHandle* handle = nullptr;
        out.count = CodecOpen(&handle, file, 0, 1);
        for (int32_t i = 0; i < out.count; ++i) {
            ImageInfo* info = CodecGetInfo(handle, i);
            out.infoRefused.push_back(info == nullptr);
            if (!info) continue;
            ShapeImage image;
            // GetInfo returns a base pointer, but this row allocates the larger ShapeImageInfo, so
            // the full size is copied. The copy has to come before CodecFree.
            std::memcpy(&image.info, info, sizeof(ShapeImageInfo));
            // Bytes per row without padding: 64 pixels at 32 bits give 256, and 9 pixels at 8 bits
            // give 9.
            const size_t pitch = size_t(info->width) * info->rowDepth / 8;
            // The fill differs from zero, so bytes the codec clears can be told from bytes it left
            // alone.
            image.pixels.assign(pitch * size_t(info->height), 0xCD);
            image.read = CodecRead(handle, info, image.pixels.data(), int32_t(pitch)) == 1;
            CodecFree(info);
            out.images.push_back(std::move(image));
        }
        // With no images counted there is nothing to close, and handle may still be null.
        if (out.count > 0) CodecClose(handle);
    }
    file->Release();
    return out;
}

// What the writer is handed: one info and its rows per image.
struct ShapeInput {
    ShapeImageInfo info{};
    Bytes pixels;
};

// The pixels are noise, but a given seed yields the same bytes on each run because the standard
// fixes mt19937's output. Different seeds keep images and levels apart, so a mix-up shows as a
// pixel mismatch.
ShapeInput Picture32(const std::string& name, int32_t w, int32_t h, uint32_t seed, uint32_t packed = 0) {
    ShapeInput in;
    ImageInfo& i = in.info.base;
    i.code = kShapeFileMagic;
    i.recordSize = kShapeImageInfoSize;
    i.width = w;
    i.height = h;
    i.rowDepth = i.fileDepth = 32;
    i.alphaBits = i.redBits = i.greenBits = i.blueBits = 8;
    i.packed = packed;
    i.quality = 100;
    std::snprintf(i.text, sizeof i.text, "%s", name.c_str());
    in.pixels.resize(size_t(w) * size_t(h) * 4);
    std::mt19937 random(seed);
    for (uint8_t& b : in.pixels) b = uint8_t(random());
    return in;
}

// Flat 4 x 4 tiles of changing colour: LZ finds repeats and S3TC blocks of one colour.
ShapeInput Smooth32(const std::string& name, int32_t w, int32_t h, uint32_t packed) {
    // The seed does not matter here, since the loops overwrite all four bytes of each pixel.
    ShapeInput in = Picture32(name, w, h, 0, packed);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &in.pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // The cast wraps on wide pictures: x = 28 is tile 7, and 7 * 40 = 280 is stored as 24.
            // The tile stays flat, which is what matters here.
            p[0] = uint8_t((x / 4) * 40);
            p[1] = uint8_t((y / 4) * 24);
            p[2] = uint8_t((x / 4 + y / 4) * 16);
            p[3] = 255;
        }
    return in;
}

// Writes the images through the row with room for capacity of them; empty when a step
// fails. writeOk receives CloseWrite's answer.
Bytes WriteShape(std::vector<ShapeInput>& inputs, uint32_t capacity, int32_t* closeResult = nullptr) {
    // closeResult, when given, is set even if the result is empty, so a caller can tell how the
    // close went. If CodecOpenWrite fails, closed keeps its 0 and the result is empty.
    TempFolder dir;
    cKRFile* file = CreateFileFor(dir, "o.fsh");
    int32_t closed = 0;
    bool written = true;
    {
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(kCodecRowShape);
        CodecHandle* handle = nullptr;
        if (CodecOpenWrite(&handle, file, 0, capacity) == 1) {
            for (ShapeInput& in : inputs) {
                // The depth comes from the input, so an indexed picture passes one byte per pixel
                // and a 32-bit one passes four.
                const int32_t pitch = in.info.base.width * int32_t(in.info.base.rowDepth / 8);
                // The call stands before the && so that later images are still written after one
                // has failed; swapping the operands would skip them.
                written = CodecWrite(handle, &in.info.base, in.pixels.data(), pitch) == 1 && written;
            }
            closed = CodecCloseWrite(handle);
        }
    }
    // The file is closed before ReadHostFile opens it by its host path, so that the read sees the
    // finished contents.
    file->Close();
    file->Release();
    if (closeResult) *closeResult = closed;
    return written && closed ? ReadHostFile(dir.HostPath("o.fsh")) : Bytes{};
}

// Hand-made files: a header, directory records and blocks placed at given offsets.
struct Block {
    Bytes bytes;
};

// Header layout: type at byte 0, 24-bit flags at 1, distance to the next block at 4, then words
// from byte 8, little-endian. The words are written in place, so they must fit in the header; the
// callers pass six, which occupy bytes 8 to 31. The distance counts from the start of this block,
// and 0 ends the chain.
Bytes BigBlock(uint8_t type, uint32_t flags, uint32_t next, const std::vector<uint32_t>& words, const Bytes& data) {
    Bytes b(kShapeBigHeaderBytes, 0);
    b[0] = type;
    ShapeWriteLE24(b.data() + 1, flags);
    KRWriteLE32(b.data() + 4, next);
    for (size_t i = 0; i < words.size(); ++i) KRWriteLE32(b.data() + 8 + 4 * i, words[i]);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Has a shorter header than BigBlock, with the data size at byte 12. The size is passed separately
// from the data, so the caller must count any terminating zero itself: "hello" needs 6.
Bytes SmallBlock(uint8_t type, uint32_t next, uint32_t size, const Bytes& data) {
    Bytes b(kShapeSmallHeaderBytes, 0);
    b[0] = type;
    b[1] = 1;
    KRWriteLE32(b.data() + 4, next);
    KRWriteLE32(b.data() + 8, 16);
    KRWriteLE32(b.data() + 12, size);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// One entry per (name, chain) with the chain placed right after the directory (16-byte
// aligned) and the blocks back to back as given.
Bytes HandFile(const std::vector<std::pair<std::string, Bytes>>& entries, uint32_t count = UINT32_MAX) {
    // Each record takes 4 bytes of offset, 4 bytes left zero here, the name and its terminating
    // zero. "abc d" therefore needs 9 + 5 = 14 bytes.
    size_t directory = 0;
    for (const auto& e : entries) directory += 9 + e.first.size();
    Bytes f(kShapeFileHeaderBytes + directory, 0);
    size_t record = kShapeFileHeaderBytes;
    for (const auto& e : entries) {
        // The padding comes first, so that f.size() is the aligned offset where this chain will
        // start. The next line stores that offset in the record.
        f.resize(ShapeRoundUp16(f.size()), 0);
        // record is an index rather than a pointer because growing the vector can move its
        // storage.
        KRWriteBigEndian(f.data() + record, uint32_t(f.size()), 4);
        std::memcpy(f.data() + record + 8, e.first.c_str(), e.first.size() + 1);
        record += 9 + e.first.size();
        f.insert(f.end(), e.second.begin(), e.second.end());
    }
    std::memcpy(f.data(), "ShpF", 4);
    // Byte order is mixed in this header: the total size is little-endian, while the entry count
    // and directory size are big-endian. The total is known only after all chains are in place.
    KRWriteLE32(f.data() + 4, uint32_t(f.size()));
    // UINT32_MAX stands for the true number of entries; any other value is written as given, which
    // lets a test state a false count.
    KRWriteBigEndian(f.data() + 8, count == UINT32_MAX ? uint32_t(entries.size()) : count, 4);
    KRWriteBigEndian(f.data() + 12, uint32_t(directory + 24), 4);
    return f;
}

// An 8-bit image block of w x h pixels whose values count up.
Bytes IndexImage(uint32_t next, int32_t w, int32_t h, uint32_t flags = 1) {
    // Width and height are the last two words, at bytes 24 and 28 of the block. Values wrap after
    // 255, so a pixel equals its position in pictures of up to 256 pixels.
    Bytes data(size_t(w) * size_t(h));
    std::iota(data.begin(), data.end(), uint8_t(0));
    return BigBlock(123, flags, next, {32, uint32_t(data.size()), 0, 0, uint32_t(w), uint32_t(h)}, data);
}

}  // namespace

TEST(ShapeFile, FillerPutsThePixelDataOnTheAlignment) {
    struct Case {
        uint64_t p, alignment;
        bool compressed;
        uint64_t filler;
    };
    const Case cases[] = {
        {16, 16, false, 0},   // P + 32 already a multiple of 16
        {24, 16, false, 8},   // P + 32 = 8 (mod 16): exactly "Buy QOLV"
        {17, 16, false, 15},
        {24, 16, true, 0},    // compressed: P + v + 40
        {16, 16, true, 8},
        {16, 64, false, 16},  // an entry's own alignment
        {16, 64, true, 8},    // not applied to compressed payloads
    };
    // In the plain cases P + filler + 32 lands on the alignment: 17 + 15 + 32 = 64. Compressed
    // cases use 40 in place of 32: 16 + 8 + 40 = 64.
    for (const Case& c : cases) EXPECT_EQ(ShapeFillerLength(c.p, c.alignment, c.compressed), c.filler) << c.p;
    // The 0xAA fill proves that byte 10, past the eight characters of text, is really written as
    // zero.
    Bytes filler(11, 0xAA);
    ShapeFillFiller(filler.data(), filler.size());
    EXPECT_EQ(std::string(filler.begin(), filler.begin() + 8), "Buy QOLV");
    EXPECT_EQ(filler[10], 0);
}

TEST(ShapeFile, LevelFieldRules) {
    struct Case {
        uint32_t field;
        int64_t width;
        uint32_t levels;
    };
    // The field is the number of levels beyond the first, and it counts only if the width can be
    // halved that often. Width 8 with field 3 gives 8, 4, 2, 1, so 4 levels; field 4 would reach 0
    // and falls back to 1. Field 15 gives 1 level even where the width would allow more.
    const Case cases[] = {{0, 64, 1}, {15, 1 << 20, 1}, {3, 8, 4}, {4, 8, 1}, {6, 64, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(ShapeLevelCount(c.field << kShapeBlockLevelShift, c.width), c.levels) << c.field << " " << c.width;
    EXPECT_EQ(ShapeCubeLevelCount(2u << 12, 16), 3u);
    // 4095 sets just the twelve bits below the cube level field, so it must not count as levels.
    EXPECT_EQ(ShapeCubeLevelCount(4095, 16), 1u);
    EXPECT_EQ(ShapeCubeLevelCount(15u << 12, 1 << 20), 1u);
}

TEST(ShapeFile, IdentifyNeedsThirtyTwoBytes) {
    auto score = [](Bytes bytes) {
        TempFolder dir;
        cKRFile* file = OpenBytes(dir, "s.bin", bytes);
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(kCodecRowShape);
        const int32_t s = CodecIdentify(file);
        // The file is released while the lock is still held, after the score has been taken.
        file->Release();
        return s;
    };
    // Twenty bytes hold the magic and the complete 16-byte file header, so the zero score comes
    // from the length alone. Padding the same bytes to 32 raises it to 100.
    Bytes shape(20, 0);
    std::memcpy(shape.data(), "ShpF", 4);
    EXPECT_EQ(score(shape), 0);
    shape.resize(32);
    EXPECT_EQ(score(shape), 100);
    Bytes font(32, 0);
    std::memcpy(font.data(), "FntF", 4);
    EXPECT_EQ(score(font), 98);
}

TEST(ShapeFile, SevenLevelsOpenAsSevenImagesAndRewriteIdentically) {
    std::vector<ShapeInput> inputs;
    for (int j = 0; j < 7; ++j) {
        char name[16];
        // For j = 0 the format has no conversion and the extra argument is ignored, giving "ab";
        // the others become "ab_mm01" to "ab_mm06".
        std::snprintf(name, sizeof name, j ? "ab_mm%02d" : "ab", j);
        // Sides run 64, 32, 16, 8, 4, 2, 1, each half the one before, which the writer needs to
        // merge them into a single entry.
        inputs.push_back(Picture32(name, 64 >> j, 64 >> j, uint32_t(j)));
    }
    const Bytes file = WriteShape(inputs, 7);
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(KRReadBigEndian(file.data() + 8, 4), 1u);  // one entry
    const ShapeOpened opened = OpenShape(file);
    ASSERT_EQ(opened.count, 7);
    std::vector<ShapeInput> again;
    for (int j = 0; j < 7; ++j) {
        const ShapeImage& image = opened.images[size_t(j)];
        EXPECT_STREQ(image.info.base.text, inputs[size_t(j)].info.base.text);
        EXPECT_EQ(image.info.base.width, 64 >> j);
        EXPECT_TRUE(image.read);
        EXPECT_EQ(image.pixels, inputs[size_t(j)].pixels) << j;
        again.push_back({image.info, image.pixels});
    }
    // Equal bytes show that the infos from the reader carry everything the writer needs, including
    // what makes the seven images merge again.
    EXPECT_EQ(WriteShape(again, 7), file);
}

TEST(ShapeFile, MipMergeNeedsHalfTheSize) {
    // The second name has the level suffix, but a level 1 of a 16 x 16 picture would have to be 8
    // x 8.
    std::vector<ShapeInput> inputs = {Picture32("ab", 16, 16, 1), Picture32("ab_mm01", 16, 16, 2)};
    const Bytes file = WriteShape(inputs, 2);
    EXPECT_EQ(KRReadBigEndian(file.data() + 8, 4), 2u);  // no merge: the "level" is not half the size
    EXPECT_EQ(OpenShape(file).count, 2);
}

TEST(ShapeFile, NamesLoseTrailingSpacesOfTheFirstFourCharacters) {
    // In "abc d" the fourth character is a space, so the name ends there and the "d" behind it is
    // lost as well. "ab  " loses both of its spaces.
    const Bytes file = HandFile({{"abc d", IndexImage(0, 2, 2)}, {"ab  ", IndexImage(0, 2, 2)}, {"", IndexImage(0, 2, 2)}});
    // The empty name's record is 9 bytes.
    EXPECT_EQ(KRReadBigEndian(file.data() + 12, 4), uint32_t(9 + 5 + 9 + 4 + 9 + 24));
    const ShapeOpened opened = OpenShape(file);
    ASSERT_EQ(opened.images.size(), 3u);
    EXPECT_STREQ(opened.images[0].info.base.text, "abc");
    EXPECT_STREQ(opened.images[1].info.base.text, "ab");
    EXPECT_STREQ(opened.images[2].info.base.text, "");

    std::vector<ShapeInput> inputs = {Picture32("", 4, 4, 3)};
    const Bytes written = WriteShape(inputs, 1);
    // The writer must arrive at the same directory size as HandFile: 9 bytes for the record of an
    // empty name, plus 24.
    EXPECT_EQ(KRReadBigEndian(written.data() + 12, 4), 9u + 24u);
}

TEST(ShapeFile, CommentOnlyEntryOpensAsAnIndexRamp) {
    const std::string text = "hello";
    Bytes comment(text.begin(), text.end());
    comment.push_back(0);
    // The size 6 includes the terminating zero. With no image block in the chain, the reader
    // supplies a 256 x 1 picture whose pixel values equal their column, and marks it with
    // kShapeEntryNoImage.
    const ShapeOpened opened = OpenShape(HandFile({{"c", SmallBlock(111, 0, 6, comment)}}));
    ASSERT_EQ(opened.images.size(), 1u);
    const ShapeImage& image = opened.images[0];
    EXPECT_EQ(image.info.base.width, 256);
    EXPECT_EQ(image.info.base.height, 1);
    EXPECT_EQ(image.info.base.rowDepth, 8u);
    EXPECT_TRUE(image.info.base.formatVariant & kShapeEntryNoImage);
    EXPECT_STREQ(image.info.base.comment, "hello");
    Bytes ramp(256);
    std::iota(ramp.begin(), ramp.end(), uint8_t(0));
    EXPECT_EQ(image.pixels, ramp);
}

TEST(ShapeFile, LongCommentIsCutTo1023Characters) {
    Bytes comment(5000, 'x');
    comment.push_back(0);
    const ShapeOpened opened = OpenShape(HandFile({{"c", SmallBlock(111, 0, uint32_t(comment.size()), comment)}}));
    ASSERT_EQ(opened.images.size(), 1u);
    // strnlen bounds the search, so a missing terminator would fail the comparison rather than run
    // on.
    EXPECT_EQ(strnlen(opened.images[0].info.base.comment, 9216), 1023u);
}

TEST(ShapeFile, PaletteCountZeroMeans256) {
    Bytes entries(256 * 4);
    // All four bytes of an entry hold its index, so entry 200 reads as 200 in any channel.
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = uint8_t(i / 4);
    const Bytes image = IndexImage(32 + 4, 2, 2);
    Bytes chain = image;
    chain.resize(ShapeRoundUp16(chain.size()), 0);
    // Replaces the distance given to IndexImage. The image block is 32 + 4 = 36 bytes, padding
    // brings it to 48, and the palette block starts there.
    KRWriteLE32(chain.data() + 4, uint32_t(chain.size()));
    // The fifth word, where an image has its width, is the number of entries. It is 0 although the
    // data holds 256 * 4 = 1024 bytes.
    const Bytes palette = BigBlock(42, 1, 0, {32, uint32_t(entries.size()), 0, 0, 0, 1}, entries);
    chain.insert(chain.end(), palette.begin(), palette.end());
    const ShapeOpened opened = OpenShape(HandFile({{"p", chain}}));
    ASSERT_EQ(opened.images.size(), 1u);
    EXPECT_EQ(opened.images[0].info.base.paletteCount, 256u);
    EXPECT_EQ(opened.images[0].info.base.palette[200][0], 200);
    EXPECT_FALSE(opened.images[0].info.base.formatVariant & kShapeEntryNoPalette);
}

TEST(ShapeFile, PointListsOfMoreThan1024PairsAreRefused) {
    // Tests both sides of the limit: 1024 pairs are the last accepted count and 1025 the first
    // refused.
    for (uint32_t pairs : {1024u, 1025u}) {
        Bytes chain = IndexImage(0, 2, 2);
        chain.resize(ShapeRoundUp16(chain.size()), 0);
        KRWriteLE32(chain.data() + 4, uint32_t(chain.size()));
        // A pair takes 8 bytes. The words 7 and 9 are extra values of the block; the 7 comes back
        // as codecWord1 and the pair count as codecWord3.
        const Bytes points = BigBlock(124, 1, 0, {32, pairs * 8, 7, 9, 0, pairs}, Bytes(pairs * 8, 1));
        chain.insert(chain.end(), points.begin(), points.end());
        const ShapeOpened opened = OpenShape(HandFile({{"p", chain}}));
        ASSERT_EQ(opened.count, 1);
        // The entry is still counted by CodecOpen and refused later by GetInfo. A refused entry
        // adds nothing to images, hence the condition before indexing it.
        EXPECT_EQ(opened.infoRefused[0], pairs > 1024) << pairs;
        if (pairs <= 1024) {
            EXPECT_EQ(opened.images[0].info.base.codecWord3, pairs);
            EXPECT_EQ(opened.images[0].info.base.codecWord1, 7u);
        }
    }
}

TEST(ShapeFile, ChainsOnlyGoForward) {
    // Distances that point back (wrapping past zero) or at the block itself end the chain.
    for (uint32_t next : {0xFFFFFFE0u, 0u, 0x7FFFFFFFu}) {
        const ShapeOpened opened = OpenShape(HandFile({{"a", IndexImage(next, 4, 4)}}));
        ASSERT_EQ(opened.count, 1) << next;
        EXPECT_TRUE(opened.images[0].read);
    }
}

TEST(ShapeFile, DirectoryCountWithTheTopBitGivesNoEntries) {
    // A count with the top bit set is not cut down to the records present, as the next count is,
    // but yields nothing.
    EXPECT_EQ(OpenShape(HandFile({{"a", IndexImage(0, 2, 2)}}, 0x80000001u)).count, 0);
    // A count far beyond the records is bounded by the bytes read.
    EXPECT_EQ(OpenShape(HandFile({{"a", IndexImage(0, 2, 2)}}, 0x7FFFFFFFu)).count, 1);
}

TEST(ShapeFile, DataPastTheEndReadsAsZero) {
    Bytes block = IndexImage(0, 4, 4);
    // Ten of the sixteen pixels remain, while the header still promises all of them. Pixel 9 is
    // the last one stored; pixel 15 must come back as 0, neither its old value 15 nor the 0xCD
    // fill.
    block.resize(block.size() - 6);
    const ShapeOpened opened = OpenShape(HandFile({{"a", block}}));
    ASSERT_EQ(opened.images.size(), 1u);
    ASSERT_TRUE(opened.images[0].read);
    EXPECT_EQ(opened.images[0].pixels[9], 9);
    EXPECT_EQ(opened.images[0].pixels[15], 0);
}

TEST(ShapeFile, AHeaderCannotSizeFarMoreThanTheFileHolds) {
    Bytes block = IndexImage(0, 4, 4);
    // Overwrites width and height in the header. At 8 bits that claims 16384 * 16384 = 268435456
    // bytes, against 16 bytes of data. The entry is counted, but its info is refused.
    KRWriteLE32(block.data() + 24, 16384);
    KRWriteLE32(block.data() + 28, 16384);
    const ShapeOpened opened = OpenShape(HandFile({{"a", block}}));
    ASSERT_EQ(opened.count, 1);
    EXPECT_TRUE(opened.infoRefused[0]);
}

TEST(ShapeFile, FontContainersAreWalked) {
    Bytes f;
    auto record = [&](const char* magic, const Bytes& body) {
        Bytes r(8, 0);
        std::memcpy(r.data(), magic, 4);
        r.insert(r.end(), body.begin(), body.end());
        // The stored size includes the 8 bytes of magic and size, so adding it to a record's start
        // gives the next record. The 2 x 2 image record is 8 + 32 + 4 = 44 bytes.
        KRWriteLE32(r.data() + 4, uint32_t(r.size()));
        f.insert(f.end(), r.begin(), r.end());
    };
    record("ShpF", IndexImage(0, 2, 2));
    Bytes font(48, 0);
    // Offset 40 in the body is 48 in the record once the 8-byte record header is added. The body's
    // 48 bytes end at record offset 56, where the image is appended.
    KRWriteLE32(font.data() + 40, 56);  // record offset 48: the chain starts at 56
    const Bytes image = IndexImage(0, 3, 1);
    font.insert(font.end(), image.begin(), image.end());
    record("FntF", font);
    // A record with an unknown magic must add no image to the count.
    record("XXXX", Bytes(8, 0));
    // Makes the file start with the font magic, so that the ShpF record behind it is read as a
    // record holding a bare chain rather than as a file with a directory.
    f.insert(f.begin(), {'F', 'n', 't', 'F', 8, 0, 0, 0});  // an empty font record first
    const ShapeOpened opened = OpenShape(f);
    ASSERT_EQ(opened.count, 2);
    EXPECT_EQ(opened.images[0].info.base.width, 2);
    EXPECT_EQ(opened.images[1].info.base.width, 3);
}

TEST(ShapeFile, LZOnlyWhenSmaller) {
    std::vector<ShapeInput> smooth = {Smooth32("s", 32, 32, kShapeCompressionLZ)};
    std::vector<ShapeInput> noise = {Picture32("n", 32, 32, 5, kShapeCompressionLZ)};
    for (auto* inputs : {&smooth, &noise}) {
        const Bytes file = WriteShape(*inputs, 1);
        ASSERT_FALSE(file.empty());
        // The first directory record starts at byte 16 and opens with the big-endian offset of its
        // chain.
        const uint32_t first = KRReadBigEndian(file.data() + 16, 4);
        const bool compressed = ShapeReadLE24(file.data() + first + 1) & kShapeBlockCompressed;
        EXPECT_EQ(compressed, inputs == &smooth);
        if (compressed) {
            // The same rule as ShapeFillerLength for compressed payloads, checked on a real file.
            EXPECT_EQ((first + 40) % 16, 0u);
        }
        const ShapeOpened opened = OpenShape(file);
        ASSERT_EQ(opened.images.size(), 1u);
        EXPECT_EQ(opened.images[0].pixels, (*inputs)[0].pixels);
        // packed reports how the data is stored, not what was requested: noise that LZ cannot
        // shrink is stored plain and reads back as 0.
        EXPECT_EQ(opened.images[0].info.base.packed, compressed ? kShapeCompressionLZ : 0u);
    }
}

TEST(ShapeFile, S3TCIsWrappedOnlyWhenAsked) {
    for (bool wrapped : {false, true}) {
        std::vector<ShapeInput> inputs = {Smooth32("t", 16, 8, kShapeCompressionS3TC)};
        inputs[0].info.base.alphaBits = 0;
        if (wrapped) inputs[0].info.base.formatVariant |= kShapeEntryWrapped;
        const Bytes file = WriteShape(inputs, 1);
        ASSERT_FALSE(file.empty());
        const uint32_t first = KRReadBigEndian(file.data() + 16, 4);
        if (wrapped) {
            EXPECT_EQ(file[first + 32], 0x18);
            EXPECT_TRUE(ShapeReadLE24(file.data() + first + 1) & kShapeBlockCompressed);
        } else {
            EXPECT_EQ(file[first], 96);
        }
        const ShapeOpened opened = OpenShape(file);
        ASSERT_EQ(opened.images.size(), 1u);
        EXPECT_TRUE(opened.images[0].read);
        EXPECT_EQ(bool(opened.images[0].info.base.formatVariant & kShapeEntryWrapped), wrapped);
        int worst = 0;
        // Compares the three colour bytes and skips the fourth. A 5-bit step is 255 / 31, about 8,
        // and a 6-bit step about 4, so the bound allows roughly one coarse step.
        for (size_t i = 0; i < inputs[0].pixels.size(); i += 4)
            for (size_t c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(int(opened.images[0].pixels[i + c]) - int(inputs[0].pixels[i + c])));
        EXPECT_LE(worst, 8);  // one colour per block: the end points' 5- and 6-bit steps
    }
}

TEST(ShapeFile, CubeFacesReorderBothWays) {
    // Bytes of a single face at each level; six faces make 6 * (16 + 4 + 1) = 126 bytes in all.
    const uint64_t faceLevel[3] = {16, 4, 1};
    Bytes faceMajor;
    for (uint8_t face = 0; face < 6; ++face)
        for (uint8_t level = 0; level < 3; ++level)
            faceMajor.insert(faceMajor.end(), size_t(faceLevel[level]), uint8_t(face * 16 + level));
    Bytes data = faceMajor;
    // True goes from face-major to level-major order and false goes back. Level 1 then starts
    // after six faces of level 0, at byte 96.
    ASSERT_TRUE(ShapeReorderCube(data, faceLevel, 3, true));
    EXPECT_EQ(data[0], 0x00);
    EXPECT_EQ(data[16], 0x10);          // face 1 of level 0
    EXPECT_EQ(data[6 * 16], 0x01);      // face 0 of level 1
    EXPECT_EQ(data[6 * 16 + 4], 0x11);  // face 1 of level 1
    EXPECT_EQ(data.back(), 0x52);       // face 5 of level 2
    ASSERT_TRUE(ShapeReorderCube(data, faceLevel, 3, false));
    EXPECT_EQ(data, faceMajor);
    Bytes shortData(10);
    // Ten bytes cannot hold the 126 that the level sizes call for, so the reorder is refused.
    EXPECT_FALSE(ShapeReorderCube(shortData, faceLevel, 3, true));
}

TEST(ShapeFile, CubeMapsWithLevelsRoundTrip) {
    std::vector<ShapeInput> inputs;
    for (int j = 0; j < 3; ++j) {
        char name[16];
        std::snprintf(name, sizeof name, j ? "cube_mm%02d" : "cube", j);
        // A cube level is one tall picture with its six faces stacked: 8 x 48, then 4 x 24, then 2
        // x 12.
        inputs.push_back(Picture32(name, 8 >> j, 6 * (8 >> j), uint32_t(j + 10)));
        inputs.back().info.base.formatVariant |= kShapeEntryCube;
    }
    const Bytes file = WriteShape(inputs, 3);
    ASSERT_FALSE(file.empty());
    const uint32_t first = KRReadBigEndian(file.data() + 16, 4);
    EXPECT_TRUE(ShapeReadLE24(file.data() + first + 1) & kShapeBlockCube);
    // Face-major in the file: face 1 of level 0 follows face 0's three levels.
    const size_t face0 = (64 + 16 + 4) * 4;
    EXPECT_EQ(Bytes(file.begin() + first + 32 + face0, file.begin() + first + 32 + face0 + 8 * 8 * 4),
              Bytes(inputs[0].pixels.begin() + 8 * 8 * 4, inputs[0].pixels.begin() + 2 * 8 * 8 * 4));
    const ShapeOpened opened = OpenShape(file);
    ASSERT_EQ(opened.images.size(), 3u);
    for (size_t j = 0; j < 3; ++j) EXPECT_EQ(opened.images[j].pixels, inputs[j].pixels) << j;
}

TEST(ShapeFile, AShortWriteMakesCloseWriteFail) {
    TempFolder dir;
    cKRFile* file = OpenBytes(dir, "r.fsh", Bytes(4, 0));  // opened for reading only
    std::vector<ShapeInput> inputs = {Picture32("a", 4, 4, 1)};
    // Starts at a value the test does not expect, so the 0 checked at the end must have come from
    // CodecCloseWrite.
    int32_t closed = -1;
    {
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(kCodecRowShape);
        CodecHandle* handle = nullptr;
        ASSERT_EQ(CodecOpenWrite(&handle, file, 0, 1), 1);
        // Answers 1 although the file takes no writes. Success here does not mean the bytes were
        // stored; a caller has to check CodecCloseWrite as well.
        EXPECT_EQ(CodecWrite(handle, &inputs[0].info.base, inputs[0].pixels.data(), 16), 1);
        EXPECT_EQ(CodecWrite(handle, &inputs[0].info.base, inputs[0].pixels.data(), 16), 0);  // past the capacity
        closed = CodecCloseWrite(handle);
    }
    file->Release();
    EXPECT_EQ(closed, 0);
}

namespace {

// Runs the Python model and returns its output split into lines, without their line ends. A
// non-zero exit status is recorded as a test failure but does not stop the caller, which still
// gets whatever was printed.
std::vector<std::string> RunModel(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"/usr/bin/python3", std::string(KR_SOURCE_DIR) + "/imagecodecs/tests/shape_file_model.py"};
    all.insert(all.end(), args.begin(), args.end());
    const ProgramRun run = RunProgram(all);
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Gives two lower-case digits per byte, high half first, so 0x5A becomes "5a". The digits must
// match the model's output exactly, because the results are compared as text.
std::string Hex(const Bytes& b) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (uint8_t v : b) {
        s += digits[v >> 4];
        s += digits[v & 15];
    }
    return s;
}

}  // namespace

// The model reads every kind of file the writer makes: plain, LZ, mip levels, indexed
// with a palette, wrapped S3TC; pixels agree exactly.
TEST(ShapeFile, TheModelReadsWhatTheWriterWrites) {
    std::vector<ShapeInput> inputs = {Smooth32("lz", 24, 16, kShapeCompressionLZ), Picture32("plain", 5, 3, 7)};
    for (int j = 0; j < 3; ++j) {
        char name[16];
        std::snprintf(name, sizeof name, j ? "m_mm%02d" : "m", j);
        inputs.push_back(Picture32(name, 16 >> j, 8 >> j, uint32_t(20 + j)));
    }
    ShapeInput indexed = Picture32("idx", 6, 2, 9);
    // Turns the 32-bit picture into an indexed one. The resize below then keeps 6 * 2 = 12 of its
    // random bytes, one index per pixel.
    indexed.info.base.rowDepth = indexed.info.base.fileDepth = 8;
    indexed.info.base.paletteCount = 256;
    // Channels use different multiples of the index so that swapped channels show; products wrap,
    // so entry 100 has 400 - 256 = 144 in its last byte.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 4; ++c) indexed.info.base.palette[i][c] = uint8_t(i * (c + 1));
    indexed.pixels.resize(12);
    inputs.push_back(indexed);
    ShapeInput s3tc = Smooth32("dxt", 8, 8, kShapeCompressionS3TC);
    s3tc.info.base.alphaBits = 0;
    s3tc.info.base.formatVariant |= kShapeEntryWrapped;
    inputs.push_back(s3tc);
    const Bytes file = WriteShape(inputs, uint32_t(inputs.size()));
    ASSERT_FALSE(file.empty());
    TempFolder dir;
    WriteHostFile(dir.HostPath("w.fsh"), file);
    const std::vector<std::string> model = RunModel({"read", dir.HostPath("w.fsh")});
    const ShapeOpened opened = OpenShape(file);
    ASSERT_EQ(model.size(), opened.images.size());
    for (size_t i = 0; i < model.size(); ++i) {
        const ShapeImage& image = opened.images[i];
        Bytes bgra = image.pixels;
        // The model prints colours rather than indices, so indexed pixels are expanded through the
        // palette before the comparison.
        if (image.info.base.rowDepth == 8) {
            bgra.clear();
            for (uint8_t p : image.pixels) bgra.insert(bgra.end(), image.info.base.palette[p], image.info.base.palette[p] + 4);
        }
        const std::string expected = std::string(image.info.base.text) + " " + std::to_string(image.info.base.width) + " " +
                                     std::to_string(image.info.base.height);
        EXPECT_EQ(model[i].substr(0, expected.size()), expected);
        // The pixel digits are the last field of the line, so the text after the last space is
        // taken. The message is cut to 40 characters to keep the digits out of the log.
        EXPECT_EQ(model[i].substr(model[i].rfind(' ') + 1), Hex(bgra)) << model[i].substr(0, 40);
    }
}

// The codec reads every file the model writes: plain and LZ data, levels, a palette.
TEST(ShapeFile, TheCodecReadsWhatTheModelWrites) {
    Bytes levels;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < (16 >> j) * (8 >> j); ++i) levels.insert(levels.end(), {uint8_t(i), uint8_t(j), uint8_t(i * 3), 255});
    Bytes indices(9 * 3);
    std::iota(indices.begin(), indices.end(), uint8_t(0));
    Bytes palette(256 * 4);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7);
    // Entries a and b hold the same pixels and differ in the last number before them, which
    // selects plain or LZ data. Entry c has indices followed by a palette block of 256 entries.
    const std::string spec = "entry a 125 16 8 3 0 " + Hex(levels) + "\nentry b 125 16 8 3 1 " + Hex(levels) +
                             "\nentry c 123 9 3 1 1 " + Hex(indices) + " 42 256 " + Hex(palette) + "\n";
    TempFolder dir;
    WriteHostFile(dir.HostPath("spec.txt"), Bytes(spec.begin(), spec.end()));
    RunModel({"write", dir.HostPath("spec.txt"), dir.HostPath("m.fsh")});
    const Bytes file = ReadHostFile(dir.HostPath("m.fsh"));
    ASSERT_FALSE(file.empty());
    const ShapeOpened opened = OpenShape(file);
    // Three levels of a, three of b and the single image of c, in that order; images 3 to 5 must
    // therefore match 0 to 2.
    ASSERT_EQ(opened.images.size(), 7u);
    size_t at = 0;
    for (size_t j = 0; j < 3; ++j) {
        const size_t bytes = size_t(16 >> j) * size_t(8 >> j) * 4;
        const Bytes level(levels.begin() + std::ptrdiff_t(at), levels.begin() + std::ptrdiff_t(at + bytes));
        EXPECT_EQ(opened.images[j].pixels, level) << j;
        EXPECT_EQ(opened.images[3 + j].pixels, level) << j;
        at += bytes;
    }
    EXPECT_STREQ(opened.images[4].info.base.text, "b_mm01");
    EXPECT_EQ(opened.images[3].info.base.packed, kShapeCompressionLZ);
    EXPECT_EQ(opened.images[6].pixels, indices);
    // Entry 3, channel 1 is byte 3 * 4 + 1 = 13 of the palette, which was filled with 13 * 7 = 91.
    EXPECT_EQ(opened.images[6].info.base.palette[3][1], uint8_t(13 * 7));
}

// Block-DCT entries: the model decodes the stream through an MPEG-1 decoder of its own;
// both agree within 4, the bound of the coder's own cross-check with that decoder.
TEST(ShapeFile, TheModelReadsBlockDctEntries) {
    // Both sides end in half of a 16-pixel MPEG-1 macroblock, 40 = 2 * 16 + 8 and 24 = 16 + 8, so
    // partly filled blocks at the edges are covered too.
    std::vector<ShapeInput> inputs = {Smooth32("gm", 40, 24, kShapeCompressionBlockDct)};
    const Bytes file = WriteShape(inputs, 1);
    ASSERT_FALSE(file.empty());
    TempFolder dir;
    WriteHostFile(dir.HostPath("gm.fsh"), file);
    // Set to keep the file, e.g. to renew the picture-export fixture (tests/data/block-dct.fsh).
    if (const char* keep = std::getenv("KR_SHAPE_FIXTURE_OUT")) WriteHostFile(keep, file);
    const std::vector<std::string> model = RunModel({"read", dir.HostPath("gm.fsh")});
    const ShapeOpened opened = OpenShape(file);
    ASSERT_EQ(model.size(), 1u);
    ASSERT_EQ(opened.images.size(), 1u);
    EXPECT_EQ(opened.images[0].info.base.packed, kShapeCompressionBlockDct);
    const std::string hex = model[0].substr(model[0].rfind(' ') + 1);
    // Must hold before the loop, which takes two digits from the text for each pixel byte.
    ASSERT_EQ(hex.size(), opened.images[0].pixels.size() * 2);
    int worst = 0;
    for (size_t i = 0; i < opened.images[0].pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(std::stoi(hex.substr(2 * i, 2), nullptr, 16)) - int(opened.images[0].pixels[i])));
    EXPECT_LE(worst, 4);
}

// What GetInfo reports comes back through the writer: swizzled storage, origins, the
// attachment, point pairs and the comment.
TEST(ShapeFile, InfoFieldsRoundTripThroughTheWriter) {
    std::vector<ShapeInput> inputs = {Picture32("sw", 8, 8, 4)};
    ImageInfo& info = inputs[0].info.base;
    info.formatVariant |= kShapeEntrySwizzled | kShapeEntryAttachment;
    info.xOrigin = -5;
    info.yOrigin = 7;
    info.codecWord1 = 11;
    info.codecWord2 = 12;
    // The number of point pairs; the four integers below make two pairs.
    info.codecWord3 = 2;
    const int32_t pairs[4] = {1, -2, 3, -4};
    // The pairs share the comment buffer and sit behind its first kShapeCommentChars bytes. The
    // text is copied to the front and is far too short to reach them.
    std::memcpy(info.comment + kShapeCommentChars, pairs, sizeof pairs);
    std::strcpy(info.comment, "a note");
    const Bytes file = WriteShape(inputs, 1);
    ASSERT_FALSE(file.empty());
    const uint32_t first = KRReadBigEndian(file.data() + 16, 4);
    // The flag is checked in the raw file because the pixels cannot show it: the reader returns
    // them in ordinary row order, equal to the input.
    EXPECT_TRUE(ShapeReadLE24(file.data() + first + 1) & 0x4000);  // stored swizzled
    const ShapeOpened opened = OpenShape(file);
    ASSERT_EQ(opened.images.size(), 1u);
    const ImageInfo& back = opened.images[0].info.base;
    EXPECT_EQ(opened.images[0].pixels, inputs[0].pixels);
    EXPECT_TRUE(back.formatVariant & kShapeEntrySwizzled);
    EXPECT_TRUE(back.formatVariant & kShapeEntryAttachment);
    EXPECT_EQ(back.xOrigin, -5);
    EXPECT_EQ(back.yOrigin, 7);
    EXPECT_EQ(back.codecWord1, 11u);
    EXPECT_EQ(back.codecWord3, 2u);
    EXPECT_EQ(std::memcmp(back.comment + kShapeCommentChars, pairs, sizeof pairs), 0);
    EXPECT_STREQ(back.comment, "a note");
}

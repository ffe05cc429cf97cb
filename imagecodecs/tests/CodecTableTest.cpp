/*
 * Checks the codec table through its free functions: choice by extension and by content, rows
 * outside the table, and the descriptors rows hand out. The selected row is shared state, so a
 * test takes CodecTableLock before it selects a row and keeps it while calls such as CodecIdentify
 * and CodecAbout depend on that selection. A descriptor from CodecAbout goes back through
 * CodecFree.
 */
#include "imagecodecs/ImageCodec.h"
#include "imagecodecs/tests/ImageTestSupport.h"
#include "framework/threads/KRAutoLock.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(CodecTable, ExtensionMatch) {
    struct Case {
        const char* text;
        int32_t row;
        int32_t entry;
    };
    // Case is ignored, as are one leading '.' or '-' and whatever follows a '?'. A leading space
    // is not skipped, so " tga" finds nothing. "ijpg" must reach its own row although "jpg" is
    // part of it.
    const Case cases[] = {
        {"TGA", kCodecRowTarga, 0}, {".tga", kCodecRowTarga, 0}, {"-tga", kCodecRowTarga, 0},
        {"vst", kCodecRowTarga, 3}, {"Jpeg", kCodecRowJPEG, 1},   {"jpg?x=1", kCodecRowJPEG, 0},
        {"png", kCodecRowPNG, 0},   {"PNG", kCodecRowPNG, 0},     {"", 0, 0},
        {" tga", 0, 0},             {"xyz", 0, 0},                {"ijpg", kCodecRowIntelJPEG, 1},
        {"newfsh", kCodecRowShape, 1}, {"bmp", kCodecRowBMP, 0},
    };
    cKRAutoLock lock(CodecTableLock());
    for (const Case& c : cases) {
        // Starting at -1 shows that a miss writes 0 rather than leaving the entry alone.
        int32_t entry = -1;
        EXPECT_EQ(FindCodecByExtension(c.text, &entry), c.row) << c.text;
        EXPECT_EQ(CurrentCodec(), c.row) << c.text;
        EXPECT_EQ(entry, c.entry) << c.text;
    }
}

TEST(CodecTable, RowsOutsideTheTableSelectNull) {
    cKRAutoLock lock(CodecTableLock());
    EXPECT_EQ(CodecCount(), 50);
    // With 50 rows the last is 49, so 50 and -1 are the nearest values outside on either side.
    for (int32_t row : {50, -1}) {
        SelectCodec(row);
        EXPECT_EQ(CurrentCodec(), 0);
        EXPECT_EQ(CodecIdentify(nullptr), 0);
        EXPECT_EQ(CodecRead(nullptr, nullptr, nullptr, 0), 0);
        EXPECT_EQ(CodecClose(nullptr), 0);
        EXPECT_EQ(CodecWrite(nullptr, nullptr, nullptr, 0), 0);
        EXPECT_EQ(CodecCloseWrite(nullptr), 0);
        CodecDescriptor* d = CodecAbout();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->code, KRFourCC('N', 'U', 'L', 'L'));
        EXPECT_STREQ(d->longName, "Not Vorix");
        CodecFree(d);
    }
}

TEST(CodecTable, DescriptorsOfTheRows) {
    cKRAutoLock lock(CodecTableLock());
    SelectCodec(kCodecRowShape);
    CodecDescriptor* shape = CodecAbout();
    EXPECT_STREQ(shape->versionText, "4.14");
    EXPECT_EQ(shape->flags2, 504u);
    CodecFree(shape);
    SelectCodec(kCodecRowPNG);
    CodecDescriptor* png = CodecAbout();
    EXPECT_EQ(png->code, 0x00504E47u);
    EXPECT_EQ(png->recordSize, 256u);
    EXPECT_EQ(png->version, 345u);
    EXPECT_STREQ(png->extensions[0], ".png");
    EXPECT_STREQ(png->longName, "Portable Network Graphics");
    CodecFree(png);
    SelectCodec(kCodecRowTarga);
    CodecDescriptor* tga = CodecAbout();
    EXPECT_EQ(tga->code, 0x2E544741u);
    CodecFree(tga);
}

TEST(CodecTable, ContentChoicePicksPngAndNothingForGarbage) {
    TempFolder dir;
    PngFixture f;
    f.rows = {{1, 2, 3, 4}};
    cKRFile* png = OpenBytes(dir, "a.dat", MakePng(f));
    EXPECT_EQ(FindCodecByContent(png), kCodecRowPNG);
    png->Release();
    cKRFile* junk = OpenBytes(dir, "b.dat", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    EXPECT_EQ(FindCodecByContent(junk), 0);
    junk->Release();
    // The first four signature bytes alone score 50.
    cKRFile* half = OpenBytes(dir, "c.dat", {0x89, 'P', 'N', 'G', 0, 0, 0, 0});
    cKRAutoLock lock(CodecTableLock());
    // CodecIdentify asks the selected row, so PNG has to be selected first.
    SelectCodec(kCodecRowPNG);
    EXPECT_EQ(CodecIdentify(half), 50);
    half->Release();
}

// Opening font files: the wrapped form, names and style bits, and clean failures.
#include "FontTestSupport.h"

#include "fonts/KRFontFile.h"
#include "fonts/KRFontFileReader.h"
#include "fonts/KRGlyphNameTable.h"

using namespace fonttest;

namespace {

// The tests put plain, scrambled, built or damaged files into a temporary folder and open them on
// two levels: cKRFontFileReader hides the wrapper and serves byte ranges of the font inside, and
// cKRFontFile gives names, style bits and glyphs. A file is written under its HostPath and opened
// under the path Program gives for it, so both must name the same file. Some tests read installed
// fonts, which must be present on the machine.
struct FileCase {
    const char* name;
    uint32_t scrambledLength;  // beyond the font's length reads all of it scrambled
    uint8_t key;
};

TEST(FontFile, WrappedFormReadsLikeThePlainFile) {
    const Bytes plain = ReadHostFile(kDejaVuSans);
    ASSERT_GT(plain.size(), 1000u);
    TempFolder folder;
    // 1000 lies inside the font, so one read can meet both scrambled and plain bytes. 0xFFFFFFF0
    // is close to the top of 32 bits: adding 16 to it there gives 0, so it has to be held against
    // the file's length without wrapping.
    const FileCase cases[] = {
        {"first bytes scrambled", 1000, 0x5A},
        {"scrambled length beyond the file", 0xFFFFFFF0u, 0xA7},
        {"nothing scrambled", 0, 0x33},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHostFile(folder.HostPath("wrapped.qvf"), Scramble(plain, c.scrambledLength, c.key));
        cKRFontFileReader reader;
        std::string error;
        ASSERT_TRUE(reader.Open(folder.Program("wrapped.qvf").c_str(), error)) << error;
        EXPECT_TRUE(reader.IsWrapped());
        // Lengths and offsets count from the font's first byte, as if there were no wrapper.
        EXPECT_EQ(reader.ContentLength(), int64_t(plain.size()));
        // Reads across the scrambled end, wholly past it and at the very end.
        for (int64_t offset : {int64_t(0), int64_t(990), int64_t(1200), int64_t(plain.size()) - 16}) {
            // At offset 990 the first case covers bytes 990 to 1005: ten to be unscrambled and six
            // to be left alone.
            Bytes got(16);
            ASSERT_TRUE(reader.Read(got.data(), offset, 16));
            EXPECT_TRUE(std::equal(got.begin(), got.end(), plain.begin() + offset)) << "offset " << offset;
        }
        // The same file is now opened as a font. Its tables are found by offset, so a family name
        // that reads right needs every offset to be free of the wrapper's length.
        cKRFontFile file;
        ASSERT_TRUE(file.Open(folder.Program("wrapped.qvf").c_str())) << file.GetError();
        cKRString family;
        EXPECT_TRUE(file.GetName(family, kKRFontNameFamily));
        EXPECT_STREQ(family.CStr(), "DejaVu Sans");
    }
}

TEST(FontFile, ReadsOutsideTheWrappedFileAreRefused) {
    TempFolder folder;
    // The font inside is 100 bytes long, which sets the limits below: 36 + 64 = 100 still fits, 37
    // + 64 does not.
    WriteHostFile(folder.HostPath("small.qvf"), Scramble(Bytes(100, 7), 50, 1));
    cKRFontFileReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(folder.Program("small.qvf").c_str(), error));
    Bytes got(64);
    EXPECT_TRUE(reader.Read(got.data(), 36, 64));
    EXPECT_FALSE(reader.Read(got.data(), 37, 64));  // one byte past the end
    EXPECT_FALSE(reader.Read(got.data(), -1, 4));
    // An offset past the end is refused even when no bytes are asked for.
    EXPECT_FALSE(reader.Read(got.data(), 101, 0));
    // The callback checks the same range but answers 1 or -1 instead of true or false: 90 + 20
    // runs past the 100 bytes, 80 + 20 ends exactly on them.
    EXPECT_EQ(cKRFontFileReader::ReadCallback(&reader, got.data(), 90, 20), -1);
    EXPECT_EQ(cKRFontFileReader::ReadCallback(&reader, got.data(), 80, 20), 1);
}

TEST(FontFile, ShortFilesAreNeverTakenForTheWrapper) {
    TempFolder folder;
    // Nine bytes: too short to be looked at, so the magic is font data.
    WriteHostFile(folder.HostPath("nine.qvf"), Bytes{'Q', 'V', 'F', 'N', 0, 0, 0, 4, 9});
    cKRFontFileReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(folder.Program("nine.qvf").c_str(), error));
    EXPECT_FALSE(reader.IsWrapped());
    EXPECT_EQ(reader.ContentLength(), 9);
}

struct NameCase {
    const char* name;
    std::string path;
    const char* family;
    const char* style;
    // 1 is bold, 3 is bold and italic.
    uint32_t styleBits;
};

TEST(FontFile, FaceAndStyleNamesAndStyleBits) {
    TempFolder folder;
    WriteHostFile(folder.HostPath("built.ttf"), NamedFont(u"Family Bold Italic", u"Bold Italic"));
    // The family name is cut at ITALIC, whatever its case, but the words cut off are not carried
    // over: the style name is Regular, so the bits stay 0.
    WriteHostFile(folder.HostPath("italic-first.ttf"), NamedFont(u"Mixed ITALIC bold", u"Regular"));
    const NameCase cases[] = {
        {"regular", Program(kDejaVuSans), "DejaVu Sans", "", 0},
        {"bold", Program(kDejaVuSansBold), "DejaVu Sans", "Bold", 1},
        {"bold italic", Program(kDejaVuSerifBoldItalic), "DejaVu Serif", "Bold Italic", 3},
        {"style words in the family name", folder.Program("built.ttf"), "Family", "Bold Italic", 3},
        {"the earlier style word cuts", folder.Program("italic-first.ttf"), "Mixed", "", 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        cKRFontFile file;
        ASSERT_TRUE(file.Open(c.path.c_str())) << file.GetError();
        EXPECT_EQ(file.Kind(), kKRFontKindTrueType);
        EXPECT_EQ(file.RenderFlags(), 0x8A);
        cKRString family, style;
        EXPECT_TRUE(file.GetName(family, kKRFontNameFamily));
        EXPECT_STREQ(family.CStr(), c.family);
        file.GetName(style, kKRFontNameStyle);
        // A style name without style words reads empty (DejaVu's "Book" has none).
        EXPECT_STREQ(style.CStr(), c.style);
        EXPECT_EQ(file.GetStyleBits(), c.styleBits);
    }
}

TEST(FontFile, FixedPitchComesFromTheFace) {
    cKRFontFile mono, sans;
    ASSERT_TRUE(mono.Open(Program(kDejaVuSansMono).c_str()));
    ASSERT_TRUE(sans.Open(Program(kDejaVuSans).c_str()));
    EXPECT_TRUE(mono.IsFixedPitch());
    EXPECT_FALSE(sans.IsFixedPitch());
}

struct FailureCase {
    const char* name;
    Bytes bytes;
    const char* reason;  // part of the error text
};

TEST(FontFile, UnreadableFilesFailCleanlyWithAReason) {
    TempFolder folder;
    const Bytes font = ReadHostFile(kDejaVuSans);
    // The 33-byte header is enough to be recognised as Type 1, but no PFB segments surround it, so
    // the reason names Type 1 instead of an unknown format.
    Bytes type1(64, ' ');
    const std::string header = "%!PS-AdobeFont-1.0: Test 001.000\n";
    std::copy(header.begin(), header.end(), type1.begin());
    // The reasons tell the stages apart: a file of no known format is turned away as such, while
    // one that starts like a TrueType font gets as far as the scaler.
    const FailureCase cases[] = {
        {"not a font", Bytes(64, 0x11), "not a font file of a known format"},
        {"empty", Bytes{}, "not a font file"},
        {"Type 1 in the ASCII form", type1, "Type 1"},
        {"wrapped, wrong key", Scramble(Bytes(font.begin(), font.begin() + 4096), 4096, 0), "scaler error"},
        {"truncated TrueType", Bytes(font.begin(), font.begin() + 200), "scaler error"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteHostFile(folder.HostPath("bad.ttf"), c.bytes);
        cKRFontFile file;
        EXPECT_FALSE(file.Open(folder.Program("bad.ttf").c_str()));
        EXPECT_FALSE(file.IsOpen());
        EXPECT_NE(file.GetError().find(c.reason), std::string::npos) << file.GetError();
        // A failed open leaves the object closed but with its error text, and asking for a name is
        // then answered with false.
        cKRString name;
        EXPECT_FALSE(file.GetName(name, kKRFontNameFamily));
    }
    cKRFontFile missing;
    EXPECT_FALSE(missing.Open(folder.Program("missing.ttf").c_str()));
    EXPECT_NE(missing.GetError().find("cannot open"), std::string::npos) << missing.GetError();
}

const std::string kNimbusSansType1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// A Type 1 file in PFB segments: the scaler must read exactly the joined payloads, so the
// plain font text is cut into an ASCII, a binary and an ASCII segment at arbitrary points.
Bytes PfbSegments(const Bytes& plain, int32_t firstLengthChange = 0) {
    // The thirds are rounded down and the last piece takes the rest: 100 bytes would become 33, 33
    // and 34, so no byte is lost or doubled.
    const size_t cuts[] = {0, plain.size() / 3, plain.size() * 2 / 3, plain.size()};
    Bytes pfb;
    for (int i = 0; i < 3; ++i) {
        // Only the length written into the header changes, not the bytes that follow, so a
        // positive change makes the first segment claim more than it has.
        const uint32_t length = uint32_t(cuts[i + 1] - cuts[i]) + uint32_t(i == 0 ? firstLengthChange : 0);
        // A segment header is 0x80, the kind (1 text, 2 binary) and the length in four bytes,
        // lowest first.
        pfb.insert(pfb.end(), {0x80, uint8_t(i == 1 ? 2 : 1), uint8_t(length), uint8_t(length >> 8),
                               uint8_t(length >> 16), uint8_t(length >> 24)});
        pfb.insert(pfb.end(), plain.begin() + cuts[i], plain.begin() + cuts[i + 1]);
    }
    // The end marker, 0x80 0x03, carries no length.
    pfb.insert(pfb.end(), {0x80, 0x03});
    return pfb;
}

TEST(FontFile, TypeOneFilesOpenFromTheirSegmentsAndFindCharactersByGlyphName) {
    TempFolder folder;
    WriteHostFile(folder.HostPath("nimbus.pfb"), PfbSegments(ReadHostFile(kNimbusSansType1)));
    cKRFontFile file;
    ASSERT_TRUE(file.Open(folder.Program("nimbus.pfb").c_str())) << file.GetError();
    EXPECT_EQ(file.Kind(), kKRFontKindType1);
    EXPECT_EQ(file.RenderFlags(), 0x0B);
    cKRString family;
    EXPECT_TRUE(file.GetName(family, kKRFontNameFamily));
    EXPECT_STREQ(family.CStr(), "Nimbus Sans");
    // Accented letters by their PostScript names; each name its own glyph, the same on
    // the second (cached) lookup.
    const uint32_t eAcute = file.GlyphForName(0x00E9), eGrave = file.GlyphForName(0x00E8);
    EXPECT_NE(eAcute, 0u);
    EXPECT_NE(eGrave, 0u);
    EXPECT_NE(eAcute, eGrave);
    EXPECT_EQ(file.GlyphForName(0x00E9), eAcute);
    EXPECT_EQ(file.GlyphForName(0x4E00), 0u);  // neither a table name nor a "uni" glyph

    // A segment that claims more than the file holds fails the open with its reason.
    WriteHostFile(folder.HostPath("damaged.pfb"), PfbSegments(ReadHostFile(kNimbusSansType1), 1 << 30));
    cKRFontFile damaged;
    EXPECT_FALSE(damaged.Open(folder.Program("damaged.pfb").c_str()));
    EXPECT_NE(damaged.GetError().find("PFB segments"), std::string::npos) << damaged.GetError();
}

TEST(GlyphNameTable, FirstNameOfACharacterCounts) {
    EXPECT_EQ(KRGlyphNamePairs().size(), 479u);
    const std::pair<uint16_t, const char*> rows[] = {
        {0x0020, "space"},  {0x0027, "quotesingle"}, {0x00B7, "periodcentered"}, {0x03A5, "Upsilon"},
        {0x2206, "increment"}, {0x2223, "braceex"}, {0xEFD6, "trademarksans"},   {0xF000, "apple"},
    };
    for (const auto& [character, name] : rows) {
        ASSERT_NE(KRGlyphNameOf(character), nullptr) << std::hex << character;
        EXPECT_STREQ(KRGlyphNameOf(character), name);
    }
    // A character outside the table gives null, so a caller must check before using the name.
    EXPECT_EQ(KRGlyphNameOf(0x0416), nullptr);
}

}  // namespace

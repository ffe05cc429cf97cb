// Type 1 and CFF fonts of Debian against independent references: charstrings decrypted
// by t1disasm, and glyphs, advances and glyph names of FreeType.
#include "fonts/scaler/CffReader.h"
#include "fonts/scaler/Type1Input.h"
#include "fonts/scaler/Type1Reader.h"
#include "fonts/scaler/tests/PostScriptFixtures.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

// The comparing tests load one font twice, through the scaler's Font fixture and through an
// outside reference, then walk the glyphs and demand agreement. For charstrings the reference is
// the text output of a child process, parsed into lists of words keyed by glyph or subroutine, and
// the decrypted bytes are turned into the same words. For bitmaps both renderings become sets of
// lit pixels in one coordinate system, and each glyph's result is added to a Comparison that the
// test judges after its loop. Both sides must be set to the same pixel size before a glyph is
// compared.
extern char** environ;

using namespace nKRScaler;
using namespace pstest;

namespace {

// The directory strings end in a slash because file names are appended to them directly.
const std::string kUrwType1 = "/usr/share/fonts/type1/urw-base35/";
const std::string kUrwOtf = "/usr/share/fonts/opentype/urw-base35/";
const std::string kGaruda = "/usr/share/fonts/opentype/tlwg/Garuda.otf";

// Runs a program without a shell and answers what it wrote to its standard output.
std::string RunProgram(const std::vector<std::string>& args) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and the child drops the read end,
    // which only the parent uses.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the spawn call; the list must end
    // in a null pointer.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to close its own write end before reading: while any write end is open, read
    // would wait for more instead of reporting the end of the output.
    close(pipeFds[1]);
    std::string out;
    char buffer[65536];
    ssize_t n;
    while (spawned == 0 && (n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    // Waiting comes after the pipe is drained, since a child with more output than the pipe holds
    // would block while the parent waited for it. The exit status is not passed on; a program that
    // could not be started shows up as an empty string.
    if (spawned == 0) waitpid(pid, &status, 0);
    return out;
}

// Our disassembly of a plain Type 1 charstring, in t1disasm's words.
std::vector<std::string> Disassemble(const uint8_t* p, int32_t length) {
    // Two-byte operators begin with 12 and are keyed as 1200 plus their second byte, so the bytes
    // 12 7 look up 1207, "sbw".
    static const std::map<int, std::string> ops = {
        {1, "hstem"}, {3, "vstem"}, {4, "vmoveto"}, {5, "rlineto"}, {6, "hlineto"}, {7, "vlineto"},
        {8, "rrcurveto"}, {9, "closepath"}, {10, "callsubr"}, {11, "return"}, {13, "hsbw"}, {14, "endchar"},
        {21, "rmoveto"}, {22, "hmoveto"}, {30, "vhcurveto"}, {31, "hvcurveto"}, {1200, "dotsection"},
        {1201, "vstem3"}, {1202, "hstem3"}, {1206, "seac"}, {1207, "sbw"}, {1212, "div"},
        {1216, "callothersubr"}, {1217, "pop"}, {1233, "setcurrentpoint"}};
    std::vector<std::string> out;
    const uint8_t* end = p + length;
    while (p < end) {
        const uint8_t v = *p++;
        if (v >= 32) {
            int32_t n;
            // One byte covers -107 to 107, with 139 meaning 0. Two bytes reach 108 to 1131 on
            // either side: 248 10 gives 1 * 256 + 10 + 108 = 374, and 252 10 gives -374.
            if (v <= 246) {
                n = v - 139;
            } else if (v <= 250) {
                n = (v - 247) * 256 + *p++ + 108;
            } else if (v <= 254) {
                n = -(v - 251) * 256 - *p++ - 108;
            } else {
                // Lead byte 255 is followed by a big-endian 32-bit value. It is assembled
                // unsigned, so that shifting a high first byte into the top bit does not overflow
                // a signed int.
                n = int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
                p += 4;
            }
            out.push_back(std::to_string(n));
            continue;
        }
        const int op = v == 12 ? 1200 + *p++ : v;
        const auto it = ops.find(op);
        // An unknown operator becomes a word such as "op15", so it appears as a readable mismatch
        // in the comparison instead of ending the disassembly.
        out.push_back(it == ops.end() ? "op" + std::to_string(op) : it->second);
    }
    return out;
}

// t1disasm's charstrings: "/name {" or "dup N {" up to the closing brace.
std::map<std::string, std::vector<std::string>> T1DisasmCharstrings(const std::string& text) {
    std::map<std::string, std::vector<std::string>> out;
    std::istringstream in(text);
    // An empty current means the parser is between blocks; otherwise it holds the key under which
    // words are collected.
    std::string line, current;
    while (std::getline(in, line)) {
        if (current.empty()) {
            // The length check keeps line.size() - 2 from wrapping below zero. The key is the line
            // without its last two characters: "/A {" is stored as "/A" and "dup 5 {" as "dup 5".
            if (line.size() > 2 && line.compare(line.size() - 2, 2, " {") == 0 &&
                (line[0] == '/' || line.compare(0, 4, "dup ") == 0))
                current = line.substr(0, line.size() - 2);
            continue;
        }
        if (line.find('}') != std::string::npos) {
            current.clear();
            continue;
        }
        std::istringstream words(line);
        std::string w;
        while (words >> w) out[current].push_back(w);
    }
    return out;
}

TEST(PostScriptFonts, DecryptedCharstringsMatchT1Disasm) {
    const std::string path = kUrwType1 + "NimbusSans-Regular.t1";
    const auto reference = T1DisasmCharstrings(RunProgram({"t1disasm", path}));
    // A failed run leaves the map empty, so the test stops here with a hint rather than at the
    // first missing glyph.
    ASSERT_GT(reference.size(), 800u) << "t1disasm (t1utils) gave no charstrings";
    Font f(ReadFile(path), kFormatType1);
    ASSERT_EQ(f.error, 0);
    const Type1Font* t = f.font->type1;
    int compared = 0;
    for (int32_t g = 0; g < t->glyphCount; ++g) {
        const auto it = reference.find(std::string("/") + t->glyphNames[g]);
        ASSERT_NE(it, reference.end()) << t->glyphNames[g];
        // Decrypted Type 1 charstrings start with four filler bytes by default; they are no part
        // of the program and are skipped, with the length reduced to match.
        EXPECT_EQ(Disassemble(t->charstrings[g] + 4, t->charstringLengths[g] - 4), it->second) << t->glyphNames[g];
        ++compared;
    }
    for (int32_t i = 0; i < t->subrCount; ++i) {
        const auto it = reference.find("dup " + std::to_string(i));
        ASSERT_NE(it, reference.end());
        EXPECT_EQ(Disassemble(t->subrs[i] + 4, t->subrLengths[i] - 4), it->second) << "subr " << i;
    }
    // A missing name ends the test earlier, so compared equals the font's glyph count here. The
    // number belongs to the installed font and changes if that font gains or loses glyphs.
    EXPECT_EQ(compared, 855);
}

// --- Bitmaps against FreeType ---

struct FreeType {
    // A face that cannot be opened is left null, which the tests check before use and the
    // destructor relies on.
    explicit FreeType(const std::string& path) {
        FT_Init_FreeType(&library);
        if (FT_New_Face(library, path.c_str(), 0, &face)) face = nullptr;
    }
    // The face is released before the library that owns it.
    ~FreeType() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

using PixelSet = std::set<std::pair<int, int>>;

// Collects lit pixels as (x, y) with y growing upwards, so the first row lies at top - 1. The
// bitmap's origin is divided by 64 to give whole pixels. Bits run from the most significant down:
// column 10 is bit 5 of byte 1.
PixelSet OurPixels(const ScalerRecord* s) {
    PixelSet out;
    const int left = s->bitmapLeft / 64, top = s->bitmapTop / 64;
    for (int j = 0; j < s->bitmapHeight; ++j)
        for (int i = 0; i < s->bitmapWidth; ++i) {
            const uint8_t* row = s->bitmap + size_t(j) * size_t(s->bytesPerRow);
            if ((row[i >> 3] >> (7 - (i & 7))) & 1) out.insert({left + i, top - 1 - j});
        }
    return out;
}

PixelSet FreeTypePixels(FT_Face face) {
    PixelSet out;
    const FT_Bitmap& b = face->glyph->bitmap;
    for (unsigned j = 0; j < b.rows; ++j)
        for (unsigned i = 0; i < b.width; ++i) {
            // The row number is made signed because pitch is a signed int; an unsigned product
            // would go wrong for a negative pitch.
            const unsigned char* row = b.buffer + int(j) * b.pitch;
            if ((row[i >> 3] >> (7 - (i & 7))) & 1)
                out.insert({face->glyph->bitmap_left + int(i), face->glyph->bitmap_top - 1 - int(j)});
        }
    return out;
}

// The worst overlap starts at 1, the highest possible value, so that the first glyph can lower it.
// The sum is divided by glyphs only when the results are judged or printed.
struct Comparison {
    int glyphs = 0, advancesEqual = 0;
    double worstOverlap = 1, overlapSum = 0;
};

// Renders our glyph and FreeType's at 64 pixels per em, unhinted, and compares them.
void CompareGlyph(Font& ours, FT_Face face, uint32_t ourGlyph, FT_UInt theirGlyph, const std::string& what,
                  Comparison* c) {
    // A failed ASSERT leaves only this function: the caller's loop goes on to its next glyph, and
    // the failed one is not counted in c.
    ASSERT_EQ(FT_Load_Glyph(face, theirGlyph, FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO), 0) << what;
    ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO), 0) << what;
    ASSERT_TRUE(ours.Render(ourGlyph, 0, kRenderBitmap | kRenderGlyphIndex)) << what;
    const PixelSet a = OurPixels(ours.scaler), b = FreeTypePixels(face);
    size_t common = 0;
    for (const auto& p : a) common += b.count(p);
    // Size of the union. With 100 and 104 pixels of which 99 are common, it is 105; the overlap is
    // 99 / 105, about 0.943, and 6 pixels differ.
    const size_t all = a.size() + b.size() - common;
    // Two empty bitmaps, as for a space, count as full agreement and avoid a division by zero.
    const double overlap = all ? double(common) / double(all) : 1.0;
    // Both fill the pixels whose centres lie inside the outline; they part only where an
    // edge passes within rounding of a centre: at most about one edge row and column.
    const FT_Bitmap& fb = face->glyph->bitmap;
    EXPECT_LE(all - common, 2 + fb.width + fb.rows) << what;
    c->worstOverlap = std::min(c->worstOverlap, overlap);
    c->overlapSum += overlap;
    // The advance is the charstring's width; a font whose hmtx disagrees differs here.
    const int32_t theirs = int32_t((face->glyph->linearHoriAdvance + 0x8000) >> 16);
    c->advancesEqual += (ours.scaler->advance.x >> 16) == theirs;
    ++c->glyphs;
}

void Report(const char* font, const Comparison& c) {
    std::printf("%s: %d glyphs, mean overlap %.3f, worst %.3f, %d advances equal\n", font, c.glyphs,
                c.overlapSum / c.glyphs, c.worstOverlap, c.advancesEqual);
}

TEST(PostScriptFonts, UrwType1GlyphsMatchFreeTypeAt64Ppem) {
    for (const char* name : {"NimbusSans-Regular.t1", "NimbusRoman-Italic.t1", "URWBookman-Light.t1"}) {
        const std::string path = kUrwType1 + name;
        Bytes pfb = ToPfb(ReadFile(path));
        int64_t length = int64_t(pfb.size());
        int32_t error = 0;
        // The segment headers are removed within the buffer and length is updated, so the buffer
        // must be cut to that length before the font is built from it.
        ASSERT_NE(RemovePfbSegments(pfb.data(), &length, &error), nullptr);
        pfb.resize(size_t(length));
        Font ours(pfb, kFormatType1);
        ASSERT_EQ(ours.error, 0) << name;
        FreeType ft(path);
        ASSERT_NE(ft.face, nullptr);
        ASSERT_TRUE(ours.SetSize(64));
        FT_Set_Pixel_Sizes(ft.face, 0, 64);
        Comparison c;
        const Type1Font* t = ours.font->type1;
        for (int32_t g = 0; g < t->glyphCount; g += 3) {
            // Glyphs are paired by name, since the two readers need not number a Type 1 font's
            // glyphs alike.
            const FT_UInt theirs = FT_Get_Name_Index(ft.face, t->glyphNames[g]);
            CompareGlyph(ours, ft.face, uint32_t(g), theirs, std::string(name) + " " + t->glyphNames[g], &c);
        }
        Report(name, c);
        // Had no glyph been compared, the mean would be 0.0 / 0, which is not a number, and this
        // check would fail.
        EXPECT_GE(c.overlapSum / c.glyphs, 0.98);
        // Integer arithmetic rounds the limit down: of 285 glyphs, 270 advances must be equal.
        EXPECT_GE(c.advancesEqual, c.glyphs * 95 / 100);
    }
}

TEST(PostScriptFonts, CffGlyphsMatchFreeTypeAt64Ppem) {
    for (const std::string& path : {kUrwOtf + "NimbusSans-Regular.otf", kUrwOtf + "C059-Italic.otf", kGaruda}) {
        Font ours(ReadFile(path), kFormatSfntCff);
        ASSERT_EQ(ours.error, 0) << path;
        ASSERT_NE(ours.font->cff, nullptr);
        FreeType ft(path);
        ASSERT_NE(ft.face, nullptr);
        // Glyphs are paired by index below, which makes sense only if both readers see the same
        // number of them.
        ASSERT_EQ(int32_t(ft.face->num_glyphs), ours.font->glyphCount);
        ASSERT_TRUE(ours.SetSize(64));
        FT_Set_Pixel_Sizes(ft.face, 0, 64);
        Comparison c;
        for (int32_t g = 0; g < ours.font->glyphCount; g += 3)
            CompareGlyph(ours, ft.face, uint32_t(g), FT_UInt(g), path + " glyph " + std::to_string(g), &c);
        Report(path.c_str(), c);
        EXPECT_GE(c.overlapSum / c.glyphs, 0.98);
        EXPECT_GE(c.advancesEqual, c.glyphs * 95 / 100);
    }
}

TEST(PostScriptFonts, CffGlyphNamesMatchFreeType) {
    for (const std::string& path : {kUrwOtf + "NimbusSans-Regular.otf", kGaruda}) {
        Font ours(ReadFile(path), kFormatSfntCff);
        ASSERT_EQ(ours.error, 0) << path;
        FreeType ft(path);
        ASSERT_NE(ft.face, nullptr);
        CffFont* cff = ours.font->cff;
        int named = 0;
        for (int32_t g = 0; g < cff->glyphCount; ++g) {
            char theirs[256] = {}, mine[256] = {};
            ASSERT_EQ(FT_Get_Glyph_Name(ft.face, FT_UInt(g), theirs, sizeof theirs), 0);
            ASSERT_TRUE(CffGlyphName(cff, g, mine, sizeof mine)) << g;
            EXPECT_STREQ(mine, theirs) << g;
            // The reverse lookup is compared with FreeType's answer rather than with g, so a name
            // borne by two glyphs need only resolve to the same one in both.
            EXPECT_EQ(CffGlyphForName(cff, theirs), int32_t(FT_Get_Name_Index(ft.face, theirs))) << theirs;
            ++named;
        }
        EXPECT_EQ(named, cff->glyphCount);
    }
    Font ours(ReadFile(kUrwOtf + "NimbusSans-Regular.otf"), kFormatSfntCff);
    FreeType ft(kUrwOtf + "NimbusSans-Regular.otf");
    // A name of the font's own String INDEX.
    const int32_t cyrillic = CffGlyphForName(ours.font->cff, "uni04E8");
    // FreeType answers 0 for an unknown name, so equality alone would not show that the name was
    // found.
    EXPECT_GT(cyrillic, 0);
    EXPECT_EQ(cyrillic, int32_t(FT_Get_Name_Index(ft.face, "uni04E8")));
    EXPECT_EQ(CffGlyphForName(ours.font->cff, "no-such-glyph"), -1);
}

// A font matrix a thousand times the usual makes every glyph a thousand ems: at a request
// of 12 pixels its bitmaps would be hundreds of megabytes, which is damaged data.
TEST(PostScriptFonts, GlyphsFarLargerThanTheRequestedSizeAreBadData) {
    Bytes text = ReadFile(kUrwType1 + "NimbusSans-Regular.t1");
    const std::string usual = "/FontMatrix [0.001 0.0 0.0 0.001 0.0 0.0]";
    // Both strings have the same length, so the copy replaces the matrix in place and moves
    // nothing else in the font.
    const std::string huge = "/FontMatrix [1.000 0.0 0.0 1.000 0.0 0.0]";
    auto at = std::search(text.begin(), text.end(), usual.begin(), usual.end());
    ASSERT_NE(at, text.end());
    std::copy(huge.begin(), huge.end(), at);
    Bytes pfb = ToPfb(text);
    int64_t length = int64_t(pfb.size());
    int32_t error = 0;
    ASSERT_NE(RemovePfbSegments(pfb.data(), &length, &error), nullptr);
    pfb.resize(size_t(length));
    Font ours(pfb, kFormatType1);
    ASSERT_EQ(ours.error, 0);
    ASSERT_TRUE(ours.SetSize(12));
    // Without kRenderGlyphIndex the first argument is a character code. Loading and setting the
    // size succeeded above, so the damage is reported only when a glyph is rendered.
    EXPECT_FALSE(ours.Render(uint32_t('H'), 1, kRenderBitmap));
    EXPECT_EQ(ours.error, kErrBadFontData);
}

}  // namespace

#pragma once
// The font the font benchmarks measure (DejaVu Sans, from Debian's fonts-dejavu-core) and
// FreeType opened on the same bytes, the reference they are timed against.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

inline constexpr const char* kBenchFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline const std::vector<uint8_t>& BenchFontBytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(kBenchFontPath, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// FreeType's face over the benchmark font; the process stops when it cannot open.
struct cBenchFreeTypeFont {
    cBenchFreeTypeFont() {
        FT_Init_FreeType(&library);
        if (FT_New_Memory_Face(library, BenchFontBytes().data(), FT_Long(BenchFontBytes().size()), 0, &face))
            std::abort();
    }
    ~cBenchFreeTypeFont() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    cBenchFreeTypeFont(const cBenchFreeTypeFont&) = delete;
    cBenchFreeTypeFont& operator=(const cBenchFreeTypeFont&) = delete;

    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

#pragma once
// Shared helpers of the font library's tests: font files from Debian packages in their
// program-path form, a scrambler for the wrapped ".qvf" form, small built fonts, pixel
// buffers and a framework that knows the font and buffer classes.
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "fonts/KRFont.h"
#include "fonts/KRFontCOMDirector.h"
#include "fonts/scaler/tests/TrueTypeFixtures.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "platform/Drives.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fonttest {

using Bytes = std::vector<uint8_t>;

inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kDejaVuSansBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline const std::string kDejaVuSerifBoldItalic = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-BoldItalic.ttf";
inline const std::string kDejaVuSansMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
inline const std::string kGaruda = "/usr/share/fonts/truetype/tlwg/Garuda.ttf";

inline std::string Program(const std::string& hostPath) { return platform::ProgramPathFromHostPath(hostPath); }

inline Bytes ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteHostFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The wrapped form: "QVFN", the scrambled length (big-endian), the key, then the font with
// its first scrambledLength bytes XORed with the key.
inline Bytes Scramble(const Bytes& font, uint32_t scrambledLength, uint8_t key) {
    Bytes out{'Q', 'V', 'F', 'N', uint8_t(scrambledLength >> 24), uint8_t(scrambledLength >> 16),
              uint8_t(scrambledLength >> 8), uint8_t(scrambledLength), key};
    for (size_t i = 0; i < font.size(); ++i) out.push_back(i < scrambledLength ? uint8_t(font[i] ^ key) : font[i]);
    return out;
}

// A name table of Windows Unicode English records (UTF-16 big-endian).
inline Bytes NameTable(const std::vector<std::pair<uint16_t, std::u16string>>& names) {
    scalertest::BigEndianWriter records, storage;
    for (const auto& [id, text] : names) {
        records.U16(3).U16(1).U16(0x0409).U16(id).U16(uint32_t(text.size() * 2)).U16(uint32_t(storage.bytes.size()));
        for (char16_t c : text) storage.U16(c);
    }
    scalertest::BigEndianWriter table;
    table.U16(0).U16(uint32_t(names.size())).U16(uint32_t(6 + records.bytes.size()));
    return table.Raw(records.bytes).Raw(storage.bytes).bytes;
}

// A one-glyph TrueType font (glyph 0 empty) with a name table.
inline Bytes NamedFont(const std::u16string& family, const std::u16string& style) {
    scalertest::BigEndianWriter hmtx;
    hmtx.U16(500).U16(0);
    return scalertest::TrueTypeFont({Bytes{}}, 1, hmtx.bytes, false, scalertest::CmapFormat4Bytes(0x41, 0x41, -0x41),
                                    {{"name", NameTable({{1, family}, {2, style}})}});
}

// A framework whose component system knows the font and buffer classes.
class FontFixture : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetTovBufferCOMDirector(), GetKRFontCOMDirector()});
    }

    // A font made by class id, opened on a host file at a size; fails the test when it
    // cannot be made or opened.
    cKRAutoRef<cIKRFont> OpenFont(const std::string& hostPath, uint32_t size, int32_t renderMode = 1,
                                  int32_t encoding = 16) {
        cKRAutoRef<cIKRFont> font;
        EXPECT_TRUE(KRCreateInstance(cKRFont::kCLSID, font.Receive()));
        if (!font) return font;
        font->SetPath(cKRString(Program(hostPath)));
        font->SetSize(size);
        font->SetRenderMode(renderMode);
        font->SetTextEncoding(encoding);
        EXPECT_TRUE(font->Open()) << hostPath;
        return font;
    }

    cKRAutoRef<cITovBuffer> MakeBuffer(int32_t width, int32_t height, uint32_t format) {
        cKRAutoRef<cITovBuffer> buffer;
        EXPECT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()));
        if (buffer) {
            EXPECT_TRUE(buffer->Init(width, height, format, cTovBufferFormat::GetBitsPerPixel(format)));
        }
        return buffer;
    }
};

}  // namespace fonttest

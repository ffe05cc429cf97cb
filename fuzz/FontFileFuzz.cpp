// Opens arbitrary bytes as a font file through the font object (plain or in the scrambled
// ".qvf" wrapping) and uses it: names, style, metrics, measuring and drawing a line of
// text in each render mode into a 32-bit buffer. Damaged files must fail cleanly.
#include "FuzzScratch.h"
#include "buffers2d/TovBuffer.h"
#include "fonts/KRFont.h"
#include "platform/Drives.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const char16_t kText[] = u"Ab \u0E01\u0E48\u0E33 \u0416\u200B.";

// One file per process, rewritten for every input.
const std::string& HostFile() {
    static const cKRFuzzScratch path([] {
        char pattern[] = "/tmp/krfontfuzz-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0) std::abort();
        close(fd);
        return std::string(pattern);
    }());
    return path.Path();
}

void Use(cKRFont* font, cTovBuffer* target) {
    cKRString name;
    font->GetFaceName(name);
    font->GetStyle();
    font->GetLineHeight();
    const uint32_t n = uint32_t(sizeof kText / 2 - 1);
    font->MeasureText(kText, n);
    font->FitWords(kText, n, 30, nullptr, 2);
    for (int32_t mode : {1, 3, 2}) {
        font->SetRenderMode(mode);
        font->DrawText(target, -3, 2, kText, n, 0xFFFFFFFF, kKRFontOwnColor, nullptr, nullptr);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(HostFile().c_str(), "wb");
    if (!file) std::abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);

    static cTovBuffer* target = [] {
        auto* buffer = new cTovBuffer;
        buffer->AddRef();
        if (!buffer->Init(96, 32, kTovFormatA8R8G8B8, 32)) std::abort();
        return buffer;
    }();
    auto* font = static_cast<cKRFont*>(cKRFont::Create());
    font->AddRef();
    font->SetPath(cKRString(platform::ProgramPathFromHostPath(HostFile())));
    font->SetSize(14);
    font->SetTextEncoding(16);
    font->SetStyleBits(kKRFontStyleUnderline | kKRFontStyleStrikeOut, true);
    if (font->Open()) Use(font, target);
    font->Release();
    return 0;
}

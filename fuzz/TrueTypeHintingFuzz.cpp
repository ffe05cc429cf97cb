// Runs arbitrary font programs in the TrueType hinting engine: the input is split into a
// font program, a pre-program and a glyph program, put into a small font of two glyphs
// (a square and a composite of it), and both glyphs are hinted and drawn at a size taken
// from the input. A bad program must end with an error code, never a crash, a hang or a
// leak (the sanitizers check).
#include "fonts/scaler/ScalerRecord.h"
#include "fonts/scaler/tests/TrueTypeFixtures.h"
#include "fuzz/ScalerFuzz.h"

#include <cstdint>
#include <cstdlib>

using namespace nKRScaler;
using namespace scalertest;

namespace {

Bytes Slice(const uint8_t* data, size_t size, size_t at, size_t length) {
    if (at >= size) return {};
    if (length > size - at) length = size - at;
    return Bytes(data + at, data + at + length);
}

Bytes MaxpFor(uint8_t twilight, uint8_t storage) {
    BigEndianWriter w;
    w.U32(0x00010000).U16(2).U16(16).U16(2).U16(16).U16(2).U16(2).U16(twilight);
    w.U16(storage).U16(8).U16(4).U16(48).U16(512).U16(1).U16(1);
    return w.bytes;
}

// Header: ppem, fpgm length, prep length, twilight points, storage; then the programs.
Bytes FontFrom(const uint8_t* data, size_t size, int32_t* ppem) {
    constexpr size_t kHeader = 5;
    *ppem = size > 0 ? 1 + data[0] % 48 : 12;
    const size_t fpgmLength = size > 1 ? data[1] : 0, prepLength = size > 2 ? data[2] : 0;
    const uint8_t twilight = size > 3 ? data[3] % 16 : 4, storage = size > 4 ? data[4] % 16 : 4;
    const Bytes fpgm = Slice(data, size, kHeader, fpgmLength);
    const Bytes prep = Slice(data, size, kHeader + fpgm.size(), prepLength);
    const Bytes glyphProgram = Slice(data, size, kHeader + fpgm.size() + prep.size(), size);

    BigEndianWriter square;
    square.U16(1).U16(0).U16(0).U16(500).U16(500).U16(3).U16(uint32_t(glyphProgram.size())).Raw(glyphProgram);
    square.U8(1).U8(1).U8(1).U8(1).U16(0).U16(0).U16(500).U16(0).U16(0).U16(500).U16(0).U16(uint16_t(-500));
    while (square.bytes.size() % 4) square.U8(0);
    BigEndianWriter composite;
    composite.U16(uint16_t(-1)).U16(0).U16(0).U16(600).U16(500);
    composite.U16(kComponentArgsAreXY | kComponentRoundToGrid | kComponentHasInstructions).U16(0).U16(0x1010);
    composite.U16(uint32_t(glyphProgram.size())).Raw(glyphProgram);
    while (composite.bytes.size() % 4) composite.U8(0);
    const uint32_t squareEnd = uint32_t(square.bytes.size());
    std::vector<std::pair<std::string, Bytes>> tables{
        {"head", HeadTableBytes(1)},
        {"hhea", HheaBytes(2)},
        {"maxp", MaxpFor(twilight, storage)},
        {"loca", LocaBytes({0, squareEnd, squareEnd + uint32_t(composite.bytes.size())}, false)},
        {"glyf", BigEndianWriter().Raw(square.bytes).Raw(composite.bytes).bytes},
        {"hmtx", BigEndianWriter().U16(600).U16(0).U16(600).U16(0).bytes},
        {"cmap", CmapFormat4Bytes(0x41, 0x42, -0x41)},
        {"cvt ", BigEndianWriter().U16(100).U16(uint16_t(-50)).U16(30).U16(7).bytes}};
    if (!fpgm.empty()) tables.push_back({"fpgm", fpgm});
    if (!prep.empty()) tables.push_back({"prep", prep});
    return BuildSfnt(tables);
}

void Run(const uint8_t* data, size_t size) {
    int32_t ppem = 12;
    const Bytes font = FontFrom(data, size, &ppem);
    int32_t error = 0;
    MemoryHandler* handler = CreateMemoryHandler(&error);
    InputStream* stream = OpenMemoryStream(handler, font.data(), int64_t(font.size()), &error);
    if (!stream) return;
    ScalerFontRecord* record = OpenScalerFont(handler, kFormatTrueType, 0, stream, &error);
    if (error) return;
    ScalerRecord* scaler = CreateScaler(handler, record, &error);
    if (error) return;
    const bool stretched = size > 0 && (data[0] & 0x80);
    const int32_t m[4] = {ppem << 16, 0, 0, (stretched ? ppem + 3 : ppem) << 16};
    SetScalerTransform(scaler, true, 72, 72, m, false, &error);
    if (error) return;
    for (uint32_t glyph = 0; glyph < 2; ++glyph) {
        ScalerRenderGlyph(scaler, glyph, 0, 0, int32_t(glyph), kRenderGlyphIndex | kRenderHint | kRenderBitmap, &error);
        if (error) return;
    }
    KRFuzzCloseScaler(handler, stream, record, scaler);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Run(data, size);
    return 0;
}

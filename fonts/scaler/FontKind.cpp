/*
 * Works out a font's format from its leading bytes and, for sfnt data, from its table directory. A
 * ten-byte probe is tried first; the longer one for bare CFF and Type 1 is read only when that
 * settles nothing. Each stage rewinds the stream before reading, and ScalerCall turns a failure
 * into an error code.
 */
#include "fonts/scaler/FontKind.h"

#include "fonts/scaler/SfntDirectory.h"

#include <cstring>

namespace nKRScaler {

namespace {

constexpr int kSfntProbeSize = 10;
constexpr int kCffProbeSize = 150;
constexpr int kType1ProbeSize = 16;

bool IsSfntStart(const uint8_t* b) {
    return std::memcmp(b, "OTTO", 4) == 0 || (b[0] == 0 && (b[1] == 1 || b[1] == 2) && b[2] == 0 && b[3] == 0);
}

// A signed TrueType font carries 'DSIG' too: only a 'CFF ' table makes an sfnt a CFF
// font, or signed TrueType fonts would be read as CFF and lose their glyphs.
int32_t SfntKind(MemoryHandler* handler, InputStream* stream) {
    RewindStream(stream);
    TableDirectory* directory = ReadTableDirectory(handler, stream);
    int32_t kind = kFontKindUnknown;
    if (FindTableRecord(directory, MakeTag('C', 'F', 'F', ' ')))
        kind = kFontKindOpenTypeCff;
    else if (FindTableRecord(directory, MakeTag('l', 'o', 'c', 'a')) ||
             FindTableRecord(directory, MakeTag('s', 'l', 'o', 'c')))
        kind = kFontKindTrueType;
    ReleaseTableDirectory(handler, directory);
    return kind;
}

// Expects one font name with one-byte offsets: c is the name's end offset, and the byte after the
// name must be the zero high byte of the next count. With h = 4 and c = 7 the name fills bytes 9
// to 14 and b[15] is tested. The bound on c keeps that index inside the probe.
bool IsBareCff(const uint8_t* b) {
    const int h = b[2];
    if (b[0] != 1 || h + 4 >= kCffProbeSize) return false;
    const int c = b[h + 4];
    return c > 0 && c < 146 - h && b[h + 4 + c] == 0;
}

// Searches beyond the first byte because a PFB segment header puts six bytes before the "%!".
bool IsType1(const uint8_t* b) {
    for (int i = 0; i <= 13; ++i)
        if (b[i] == '%' && b[i + 1] == '!') return true;
    return false;
}

int32_t Detect(MemoryHandler* handler, InputStream* stream) {
    uint8_t probe[kCffProbeSize];
    RewindStream(stream);
    ReadBytes(stream, probe, kSfntProbeSize);
    if (IsSfntStart(probe)) {
        const int32_t kind = SfntKind(handler, stream);
        if (kind != kFontKindUnknown) return kind;
    }
    if (std::memcmp(probe, "ttcf", 4) == 0 || std::memcmp(probe, "true", 4) == 0) return kFontKindTrueType;
    RewindStream(stream);
    ReadBytes(stream, probe, kCffProbeSize);
    if (IsBareCff(probe)) return kFontKindBareCff;
    if (IsType1(probe)) return kFontKindType1;
    return kFontKindUnknown;
}

}  // namespace

int32_t DetectFontKind(InputStream* stream) {
    MemoryHandler* handler = stream->handler;
    int32_t error = 0;
    const int32_t kind = ScalerCall(handler, &error, int32_t(0), [&] {
        const int32_t result = Detect(handler, stream);
        RewindStream(stream);
        return result;
    });
    return error ? error : kind;
}

}  // namespace nKRScaler

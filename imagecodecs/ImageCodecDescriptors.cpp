/*
 * Builds the descriptor record of a codec table row from constant data. DataOfRow picks the data
 * by row number, and MakeCodecDescriptor copies it into a fresh cleared record that the caller
 * must give back with CodecFree. The clearing matters beyond tidiness: the text fields rely on it
 * for their closing zeros.
 */
#include "imagecodecs/ImageCodecDescriptors.h"

#include <array>
#include <charconv>
#include <cstring>

namespace {

// Source data for one descriptor. A null version selects the numeric version text, and extension
// slots not listed are null and stay empty in the record.
struct sDescriptorData {
    uint32_t code;
    uint32_t typeCode;
    uint32_t typeCode2;
    uint32_t flags;
    uint32_t flags2;
    uint32_t quality;
    const char* version;
    const char* shortName;
    const char* displayName;
    const char* longName;
    std::array<const char*, 8> extensions;
};

constexpr uint32_t kPNGCode = 0x00504E47;
const sDescriptorData kNull{KRFourCC('N', 'U', 'L', 'L'), 0, 0, 0x1000, 0, 100, "0", "Null", "Not", "Not Vorix", {}};

// Returns a reference to static data, so it stays valid after the call. Row 0, the rows from 7 up
// and numbers outside the table all share kNull.
const sDescriptorData& DataOfRow(int32_t row) {
    static const sDescriptorData kShape{KRFourCC('S', 'h', 'p', 'F'), KRFourCC('.', 'f', 's', 'h'), 0, 0x0400B7FF,
                                        504, 75, nullptr, "FSH", "FSH", "PC Shape File", {".fsh", ".newfsh"}};
    static const sDescriptorData kJPEG{KRFourCC('J', 'P', 'E', 'G'), KRFourCC('J', 'P', 'E', 'G'), 0, 0xB3D7, 0, 80,
                                       "1.12", "JPG", "JPeg", "JPeg", {".jpg", ".jpeg", ".jfif"}};
    // Shares ".jpg" with the JPEG row; the extension match keeps the earlier row when scores tie.
    static const sDescriptorData kIntel{KRFourCC('I', 'J', 'P', 'G'), KRFourCC('.', 'j', 'p', 'g'), 0,
                                        0xB317, 0, 80, "1.19", "ijl", "iJPeg",
                                        "Intel JPeg", {".jpg", ".ijpg", ".ijl"}};
    static const sDescriptorData kPNG{kPNGCode, kPNGCode, 0, 0xA3D7, 0, 100, "1.10", "PNG", "PNG",
                                      "Portable Network Graphics", {".png"}};
    static const sDescriptorData kBMP{KRFourCC('.', 'B', 'M', 'P'), KRFourCC('B', 'I', 'N', 'A'),
                                      KRFourCC('.', 'B', 'M', 'P'), 0x93D7, 0, 100, "1.27", "BMP", "BMP",
                                      "Windows BMP", {".bmp"}};
    static const sDescriptorData kTarga{KRFourCC('.', 'T', 'G', 'A'), KRFourCC('T', 'P', 'I', 'C'), 0, 0x93D7, 0, 100,
                                        "1.38", "TGA", "Targa", "Targa", {".tga", ".vda", ".icb", ".vst"}};
    switch (row) {
    case kCodecRowShape: return kShape;
    case kCodecRowJPEG: return kJPEG;
    case kCodecRowIntelJPEG: return kIntel;
    case kCodecRowPNG: return kPNG;
    case kCodecRowBMP: return kBMP;
    case kCodecRowTarga: return kTarga;
    default: return kNull;
    }
}

template <size_t N>
void CopyText(char (&field)[N], const char* text) {
    // Copies at most N - 1 characters, so the last byte keeps the zero of the cleared record.
    // ".newfsh" has 7 characters and just fits a field of 8. Null text leaves the field empty.
    if (text) std::strncpy(field, text, N - 1);
}

}  // namespace

CodecDescriptor* MakeCodecDescriptor(int32_t row) {
    auto* d = CodecAllocCleared<CodecDescriptor>();
    if (!d) return nullptr;
    const sDescriptorData& data = DataOfRow(row);
    d->code = data.code;
    d->recordSize = kCodecDescriptorSize;
    d->version = kCodecInterfaceVersion;
    d->flags = data.flags;
    d->flags2 = data.flags2;
    d->quality = data.quality;
    d->typeCode = data.typeCode;
    d->typeCode2 = data.typeCode2;
    for (size_t e = 0; e < data.extensions.size(); ++e) CopyText(d->extensions[e], data.extensions[e]);
    CopyText(d->author, "Image codec team");
    // The number is written as "4.14". to_chars adds no closing zero, so the last byte is kept out
    // of its range and the cleared record ends the text.
    if (data.version) {
        CopyText(d->versionText, data.version);
    } else {
        // The shape format's version is a number; formatted without the locale's comma.
        std::to_chars(d->versionText, d->versionText + sizeof d->versionText - 1, 4.14, std::chars_format::fixed, 2);
    }
    CopyText(d->shortName, data.shortName);
    CopyText(d->displayName, data.displayName);
    CopyText(d->longName, data.longName);
    return d;
}

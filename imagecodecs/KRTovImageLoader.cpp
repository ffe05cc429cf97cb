/*
 * Turns a BMP or Targa picture from an image reader into a new pixel buffer of a requested format,
 * and copies the pixels of one buffer into another. A load tries the BMP codec row first and the
 * Targa row second; decoding checks the kind of picture and fills the caller's scratch with
 * unpadded rows, and storing then picks a conversion by source and row depth. The steps share one
 * sLoad, whose info belongs to the reader and must be given back before the reader is closed. Each
 * refusal of a picture is logged with its reason.
 */
#include "imagecodecs/KRTovImageLoader.h"

#include "imagecodecs/ImageRefusal.h"
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRPixelConverter.h"
#include "buffers2d/TovBuffer.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "imagecodecs/ImageCodec.h"
#include "imagecodecs/KRImageInterfaces.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kLogGroup = "ImageResource";
constexpr uint32_t kLoadLockBits = 0x8080;
constexpr uint32_t kCopyLockBits = 0x8010;

enum class eSource { Bmp, Targa };

// One load: the decoded picture and where it goes.
struct sLoad {
    // Both references point at the caller's arguments, so an sLoad must not outlive the call that
    // builds it.
    const sKRImageLoadRules& rules;
    const cTovBufferFormat& pair;
    ImageInfo* info = nullptr;
    eSource source = eSource::Bmp;
    // Points into the caller's scratch vector, so it holds only until that vector is resized
    // again.
    const uint8_t* rows = nullptr;
    cITovBuffer* buffer = nullptr;
    bool recognised = false;  // the codec row took the source for its format
};

// The codec row's picture when its kind is one the family reads.
bool Acceptable(const sLoad& l) {
    const ImageInfo& i = *l.info;
    if (l.source == eSource::Bmp) {
        if (i.fileDepth != 4 && i.fileDepth != 8 && i.fileDepth != 24)
            return ImageRefuse(kLogGroup, "BMP of %u bits per pixel is not read into image resources", i.fileDepth);
        // Run-length data passes only at 8 bits and only under the runLength rule; a packed 4-bit
        // file is refused even with that rule set.
        if (i.packed && !(l.rules.runLength && i.fileDepth == 8))
            return ImageRefuse(kLogGroup, "run-length BMP of %u bits is not read here", i.fileDepth);
        return true;
    }
    // The rows must have been expanded to 32 bits, and a file depth of 16 is refused although 15
    // is taken.
    if (i.rowDepth != 32 || (i.fileDepth != 15 && i.fileDepth != 24 && i.fileDepth != 32))
        return ImageRefuse(kLogGroup, "Targa of %u bits is not a true-colour picture read into image resources", i.fileDepth);
    return true;
}

// Opens the reader on one codec row and reads its first picture's rows into scratch.
bool Decode(cIKRImageReader* reader, int32_t row, sLoad& l, std::vector<uint8_t>& scratch) {
    int32_t count = 0;
    if (!reader->OpenByMode(row, &count)) return false;
    l.info = count > 0 ? reader->GetInfo(0) : nullptr;
    if (!l.info) {
        reader->Close();
        return false;
    }
    // Set before the picture is judged, so that a BMP refused below is reported as such and not
    // tried again as a Targa.
    l.recognised = true;
    const ImageInfo& i = *l.info;
    // Computed in 64 bits so that large sizes cannot wrap: 640 x 480 at a row depth of 32 gives
    // 1,228,800. A negative size gives a meaningless product, which the sign tests on the next
    // line reject before it is used.
    const uint64_t bytes = uint64_t(uint32_t(i.width)) * uint32_t(i.height) * (i.rowDepth / 8);
    bool ok = Acceptable(l) && i.width > 0 && i.height > 0 && bytes <= kImageMaxPixels * 4;
    if (ok) {
        scratch.resize(size_t(bytes));
        // The stride is exactly width times bytes per pixel, without padding; the store functions
        // step through the rows on that assumption.
        ok = reader->Read(l.info, scratch.data(), int32_t(uint32_t(i.width) * (i.rowDepth / 8)));
        l.rows = scratch.data();
    }
    // A failed picture leaves the reader closed and info null, so the caller can open the same
    // reader on the next codec row.
    if (!ok) {
        reader->FreeInfo(l.info);
        l.info = nullptr;
        reader->Close();
    }
    return ok;
}

// Entries are held blue, green, red, hence the reversed indices.
uint32_t PaletteColour(cITovBuffer* buffer, const uint8_t* entry) {
    return buffer->PackRGB(entry[2], entry[1], entry[0]);
}

bool StorePalette(const sLoad& l, uint32_t bits) {
    const ImageInfo& i = *l.info;
    const uint32_t width = uint32_t(i.width);
    uint8_t* out = l.buffer->GetData();
    const int32_t pitch = l.buffer->GetPitch();
    // An 8-bit buffer takes the indices unchanged and no colours are looked up. A 4-bit file does
    // not qualify and is refused below for such a buffer.
    if (bits == 8 && i.fileDepth == 8) {
        for (int32_t y = 0; y < i.height; ++y) std::memcpy(out + intptr_t(y) * pitch, l.rows + size_t(y) * width, width);
        return true;
    }
    if (bits != 16 && !(bits == 32 && i.fileDepth == 8 && l.rules.palette8To32))
        return ImageRefuse(kLogGroup, "%u-bit palette picture has no conversion to %u bits", i.fileDepth, bits);
    static const uint8_t kBlack[4] = {0, 0, 0, 0};
    const uint32_t entries = std::min(i.paletteCount, 256u);
    uint32_t table[256];
    // All 256 slots are filled, so any byte in the rows is a valid index: with a 16-colour
    // palette, indices 16 to 255 come out black.
    for (uint32_t p = 0; p < 256; ++p) table[p] = PaletteColour(l.buffer, p < entries ? i.palette[p] : kBlack);
    for (int32_t y = 0; y < i.height; ++y) {
        const uint8_t* s = l.rows + size_t(y) * width;
        uint8_t* d = out + intptr_t(y) * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            if (bits == 16) {
                const uint16_t v = uint16_t(table[s[x]]);
                std::memcpy(d + size_t(x) * 2, &v, 2);
            } else {
                std::memcpy(d + size_t(x) * 4, &table[s[x]], 4);
            }
        }
    }
    return true;
}

// True only when the caller left both format and depth open and the buffer settled on 4-4-4-4
// itself. It reads the requested pair, not the depth passed to Init, because a depth of 0 has been
// replaced by 16 there.
bool Dithered(const sLoad& l) {
    cTovBufferFormat chosen;
    l.buffer->GetFormat(&chosen);
    return l.rules.dither && l.pair.format == kTovFormatAuto && l.pair.bitsPerPixel == 0 &&
           chosen.format == kTovFormatA4R4G4B4;
}

bool StoreBmpColour(const sLoad& l, uint32_t bits) {
    const ImageInfo& i = *l.info;
    const uint32_t width = uint32_t(i.width);
    uint8_t* out = l.buffer->GetData();
    const int32_t pitch = l.buffer->GetPitch();
    if (bits == 16 && Dithered(l)) {
        KRDitherTo4444(l.rows, width, uint32_t(i.height), false, out, pitch);
        return true;
    }
    if (bits != 16 && bits != 32) return ImageRefuse(kLogGroup, "24-bit picture has no conversion to %u bits", bits);
    for (int32_t y = 0; y < i.height; ++y) {
        const uint8_t* s = l.rows + size_t(y) * width * 4;
        uint8_t* d = out + intptr_t(y) * pitch;
        for (uint32_t x = 0; x < width; ++x, s += 4) {
            if (bits == 16) {
                const uint16_t v = uint16_t(l.buffer->PackRGB(s[2], s[1], s[0]));
                std::memcpy(d + size_t(x) * 2, &v, 2);
            } else {
                // Alpha is forced to opaque: blue 0x10, green 0x20, red 0x30 becomes 0xFF302010.
                const uint32_t v = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
                std::memcpy(d + size_t(x) * 4, &v, 4);
            }
        }
    }
    return true;
}

bool StoreTarga(const sLoad& l) {
    const ImageInfo& i = *l.info;
    if (l.buffer->GetBitsPerPixel() == 16 && Dithered(l)) {
        // Alpha is dithered only for 32-bit files; 15- and 24-bit ones are written opaque.
        KRDitherTo4444(l.rows, uint32_t(i.width), uint32_t(i.height), i.fileDepth == 32, l.buffer->GetData(),
                       l.buffer->GetPitch());
        return true;
    }
    cTovBufferFormat chosen;
    l.buffer->GetFormat(&chosen);
    cKRPixelFormatMasks dest;
    dest.SetFromFormat(chosen.format);
    if (dest.bitsPerPixel == 0) return ImageRefuse(kLogGroup, "Targa picture has no conversion to format %u", chosen.format);
    cKRPixelFormatMasks source;
    source.bitsPerPixel = 32;
    source.red = 0xFF0000;
    source.green = 0xFF00;
    source.blue = 0xFF;
    // The top byte counts as alpha only when the picture declares alpha bits; otherwise the source
    // is described as having none.
    source.alpha = i.alphaBits ? 0xFF000000u : 0;
    cKRPixelConverter converter;
    converter.Init(dest, source);
    converter.ConvertRect(l.buffer->GetData(), l.buffer->GetPitch(), l.rows, i.width * 4, uint32_t(i.width),
                          uint32_t(i.height));
    return true;
}

bool Store(const sLoad& l) {
    const uint32_t bits = l.buffer->GetBitsPerPixel();
    // Targa must be sorted out first, since the row depth test below tells only the two BMP kinds
    // apart.
    if (l.source == eSource::Targa) return StoreTarga(l);
    if (l.info->rowDepth == 8) return StorePalette(l, bits);
    return StoreBmpColour(l, bits);
}

}  // namespace

// Keeps the top four bits of each channel and passes the lost low bits on to neighbours, 7/16
// ahead in the row and 3/16, 5/16 and 1/16 in the row below. Masking only rounds down, so errors
// are never negative and clamping at 255 is enough.
void KRDitherTo4444(const uint8_t* rows, uint32_t width, uint32_t height, bool withAlpha, uint8_t* dest,
                    int32_t pitch) {
    const uint32_t channels = withAlpha ? 4 : 3;
    // Errors of this row and the next, per channel, with a guard pixel on each side.
    const size_t span = (size_t(width) + 2) * 4;
    std::vector<int32_t> here(span, 0), below(span, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const bool forward = (y & 1) == 0;
        const int32_t step = forward ? 1 : -1;
        // After the swap this vector still holds the spent errors of the row just finished, so it
        // is cleared before collecting new ones.
        std::fill(below.begin(), below.end(), 0);
        for (uint32_t n = 0; n < width; ++n) {
            const uint32_t x = forward ? n : width - 1 - n;
            const uint8_t* s = rows + (size_t(y) * width + x) * 4;
            // Channels in the order blue, green, red, alpha, as the rows hold them.
            uint32_t kept[4] = {0, 0, 0, 0xF0};
            for (uint32_t c = 0; c < channels; ++c) {
                // The offset of one pixel skips the left guard, so spreading at either edge stays
                // inside the vectors.
                const size_t at = (size_t(x) + 1) * 4 + c;
                const int32_t value = std::min(255, int32_t(s[c]) + here[at]);
                kept[c] = uint32_t(value) & 0xF0;
                // For a value of 0x6F, 0x60 is kept and the error is 15, spread as 6 ahead, then
                // 2, 4 and 0 below; the fractions are dropped.
                const int32_t error = value & 15;
                here[size_t(int64_t(at) + step * 4)] += error * 7 / 16;
                below[size_t(int64_t(at) - step * 4)] += error * 3 / 16;
                below[at] += error * 5 / 16;
                below[size_t(int64_t(at) + step * 4)] += error * 1 / 16;
            }
            // Green already sits in bits 4 to 7 and needs no shift: alpha 0xF0, red 0x30, green
            // 0xA0, blue 0x50 pack to 0xF3A5.
            const uint16_t pixel = uint16_t((kept[3] >> 4) << 12 | (kept[2] >> 4) << 8 | kept[1] | kept[0] >> 4);
            std::memcpy(dest + intptr_t(y) * pitch + intptr_t(x) * 2, &pixel, 2);
        }
        std::swap(here, below);
    }
}

bool KRLoadTovImage(cIKRImageReader* reader, const sKRImageLoadRules& rules, const cTovBufferFormat& format,
                    cITovBuffer** holder, std::vector<uint8_t>& scratch) {
    if (!holder) return false;
    *holder = nullptr;
    if (!reader) return false;
    sLoad l{rules, format};
    if (!Decode(reader, kCodecRowBMP, l, scratch)) {
        // The source was a BMP but was refused or unreadable, so the Targa row is not tried.
        if (l.recognised) return false;
        if (!rules.targa) return ImageRefuse(kLogGroup, "record is not a BMP picture");
        l.source = eSource::Targa;
        if (!Decode(reader, kCodecRowTarga, l, scratch)) return ImageRefuse(kLogGroup, "record is neither a BMP nor a Targa picture");
    }
    cKRAutoRef<cITovBuffer> buffer;
    bool ok = KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive());
    // An open depth means 16 bits for the buffer, while l.pair keeps the 0 that Dithered looks
    // for.
    const uint32_t bits = format.bitsPerPixel ? format.bitsPerPixel : 16;
    ok = ok && buffer->Init(l.info->width, l.info->height, format.format, bits);
    if (ok && (ok = buffer->Lock(kLoadLockBits))) {
        l.buffer = buffer.Get();
        ok = Store(l);
        buffer->Unlock(kLoadLockBits);
    }
    // Copied out now because the message below needs the sizes after the info has been freed.
    const int32_t width = l.info->width, height = l.info->height;
    reader->FreeInfo(l.info);
    reader->Close();
    if (!ok) return ImageRefuse(kLogGroup, "picture of %d x %d could not be loaded into format %u", width, height, format.format);
    *holder = buffer.Detach();
    return true;
}

// Any pixels target held are lost, even when a later step fails. It takes the actual format of
// loaded, not one the caller asked for.
bool KRCopyBufferInto(cITovBuffer* target, cITovBuffer* loaded) {
    cTovBufferFormat format;
    loaded->GetFormat(&format);
    if (target->IsInitialized()) target->Shutdown();
    if (!target->Init(loaded->GetWidth(), loaded->GetHeight(), format.format, format.bitsPerPixel))
        return ImageRefuse(kLogGroup, "buffer of format %u could not be made", format.format);
    if (!target->Lock(kCopyLockBits)) return ImageRefuse(kLogGroup, "buffer cannot be locked");
    const bool sourceLocked = loaded->Lock(0);
    // Only the visible part of a row is copied, because the two buffers may have different
    // pitches.
    const size_t rowBytes = size_t(loaded->GetWidth()) * loaded->GetBytesPerPixel();
    for (int32_t y = 0; sourceLocked && y < loaded->GetHeight(); ++y)
        std::memcpy(target->GetData() + intptr_t(y) * target->GetPitch(),
                    loaded->GetData() + intptr_t(y) * loaded->GetPitch(), rowBytes);
    if (sourceLocked) loaded->Unlock(0);
    target->Unlock(kCopyLockBits);
    return sourceLocked;
}

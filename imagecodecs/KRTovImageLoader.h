#pragma once
#include "buffers2d/TovBufferFormat.h"

#include <cstdint>
#include <vector>

class cIKRImageReader;
class cITovBuffer;

// What an image-resource family's loaders accept beyond plain 4-, 8- and 24-bit BMPs.
struct sKRImageLoadRules {
    bool runLength = false;   // 8-bit run-length BMPs
    bool targa = false;       // Targa when the source is not a BMP
    bool palette8To32 = false;
    bool dither = false;      // 4-4-4-4 buffers chosen for the pair (1, 0) are dithered
};

// Loads the BMP (else, when the rules allow, Targa) picture of a reader's source into a
// new buffer of the format pair, parsed by the codecs and turned into buffer pixels by the
// image resources' own conversion table. scratch holds the decoded rows between calls.
// The holder gets a counted buffer; false (logged, holder empty) on any failure.
bool KRLoadTovImage(cIKRImageReader* reader, const sKRImageLoadRules& rules, const cTovBufferFormat& format,
                    cITovBuffer** holder, std::vector<uint8_t>& scratch);

// Floyd-Steinberg dither of packed blue-green-red-alpha rows into 4-4-4-4 rows, walking
// alternate rows in opposite directions. With withAlpha false every pixel is opaque.
void KRDitherTo4444(const uint8_t* rows, uint32_t width, uint32_t height, bool withAlpha, uint8_t* dest,
                    int32_t pitch);

// Sets target up with the size and format of loaded and copies loaded's pixels into it
// (held locked for writing). False (logged) when target cannot be made.
bool KRCopyBufferInto(cITovBuffer* target, cITovBuffer* loaded);

/*
 * Maps a buffer format code to a newly created span filler, which the caller owns.
 */
#include "buffers2d/spans/TovMakeSpanFiller.h"

#include "buffers2d/TovBufferFormat.h"
#include "buffers2d/spans/TovSpanFiller4444.h"
#include "buffers2d/spans/TovSpanFiller555.h"
#include "buffers2d/spans/TovSpanFiller565.h"
#include "buffers2d/spans/TovSpanFiller8.h"
#include "buffers2d/spans/TovSpanFiller8888.h"

std::unique_ptr<cTovSpanFiller> TovMakeSpanFiller(uint32_t formatCode) {
    switch (formatCode) {
        case kTovFormat8: return std::make_unique<cTovSpanFiller8>();
        case kTovFormatX1R5G5B5:
        // Formats that differ only in whether their top bits are alpha share a filler, which is
        // built without being told which of the two it serves.
        case kTovFormatA1R5G5B5: return std::make_unique<cTovSpanFiller555>();
        case kTovFormatR5G6B5: return std::make_unique<cTovSpanFiller565>();
        case kTovFormatA4R4G4B4: return std::make_unique<cTovSpanFiller4444>();
        case kTovFormatX8R8G8B8:
        case kTovFormatA8R8G8B8: return std::make_unique<cTovSpanFiller8888>();
        default: return nullptr;
    }
}

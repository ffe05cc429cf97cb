#include "imagecodecs/codecs/IntelJpegCodec.h"

#include "imagecodecs/ImageCodecDescriptors.h"
#include "imagecodecs/codecs/CodecSupport.h"
#include "imagecodecs/codecs/JpegCodec.h"

namespace {

// Capability bits 0-9, cleared in the descriptor of a row whose library is missing (its
// extensions then score lower in the extension match).
constexpr uint32_t kCapabilityBits = 0x3FF;

enum class eAvailability { kUntried, kAvailable, kMissing };

// Decided by the first About and kept for the process; read and set under the codec-table
// lock, like every codec call.
eAvailability sAvailability = eAvailability::kUntried;

CodecDescriptor* About() {
    CodecDescriptor* descriptor = MakeCodecDescriptor(kCodecRowIntelJPEG);
    if (sAvailability == eAvailability::kUntried) {
        sAvailability = LoadIntelJpegLibrary() ? eAvailability::kAvailable : eAvailability::kMissing;
        UnloadIntelJpegLibrary();
    }
    if (descriptor && sAvailability == eAvailability::kMissing) descriptor->flags &= ~kCapabilityBits;
    return descriptor;
}

// The library's JPEG data starts as the JPEG row's does; without the library nothing is
// this row's.
int32_t Identify(cIKRFile*) { return LoadIntelJpegLibrary() ? 100 : 0; }

int32_t Open(CodecHandle** handleOut, cIKRFile*, uint32_t, uint32_t) {
    if (handleOut) *handleOut = nullptr;
    return 0;  // reading needs the library
}

ImageInfo* GetInfo(CodecHandle*, int32_t) { return nullptr; }

int32_t Read(CodecHandle*, ImageInfo*, uint8_t*, int32_t) { return 0; }

int32_t Close(CodecHandle* handle) {
    UnloadIntelJpegLibrary();
    if (!handle) return 0;
    CodecFree(handle->codecPrivate);
    CodecFree(handle);
    return 1;
}

int32_t Write(CodecHandle* handle, ImageInfo* info, const uint8_t* pixels, int32_t pitch) {
    if (!info || info->rowDepth <= 8) return 0;
    return JpegCodecWrite(handle, info, pixels, pitch);
}

}  // namespace

int32_t LoadIntelJpegLibrary() { return 0; }

void UnloadIntelJpegLibrary() {}

const ImageCodec& IntelJpegCodecRow() {
    static const ImageCodec sRow{&About, &Identify, &Open, &GetInfo, &Read, &Close,
                                 &CodecDefaultOpenWrite, &Write, &CodecDefaultFree};
    return sRow;
}

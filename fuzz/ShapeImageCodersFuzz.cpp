// Feeds arbitrary bytes to the shape format's two lossy decoders: S3TC blocks (raw under
// each type code, or wrapped) and block-DCT "GM" streams. The first byte picks the decoder,
// the next two the S3TC picture's size; the rest is the data. Decoding must refuse or stay
// inside the picture and the data; a decoded GM stream re-encodes within its limits, and a
// decoded S3TC picture's corner through both S3TC encoders.
#include "FuzzOptions.h"
#include "imagecodecs/codecs/BlockDct.h"
#include "imagecodecs/codecs/S3TCEncoder.h"
#include "imagecodecs/codecs/S3TCImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kPrefixBytes = 3;
// GM pictures up to 64 x 64 macroblocks keep a run's buffer within the fuzzer's memory.
constexpr int32_t kMaxGmMacroblocks = 64;
constexpr uint32_t kRawCodes[] = {kS3TCCodeSuperTiled, kS3TCCodeDXT1, kS3TCCodeDXT3, kS3TCCodeDXT5};

// The decoded picture's top-left corner (kept small: the full encoder's search is slow
// under the sanitizers) goes through both encoders, the alpha bits from the size byte.
constexpr int32_t kMaxS3TCEncodeSide = 16;

void EncodeS3TC(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, uint32_t alphaBits) {
    const int32_t w = std::min(width, kMaxS3TCEncodeSide), h = std::min(height, kMaxS3TCEncodeSide);
    std::vector<uint8_t> out(size_t(S3TCEncodedBytes(w, h, alphaBits)));
    for (S3TCEncoderKind kind : {S3TCEncoderKind::kFull, S3TCEncoderKind::kFast})
        if (S3TCEncodeImage(pixels.data(), w, h, width * 4, alphaBits, kind, out.data(), out.size()) == 0) std::abort();
}

void DecodeS3TC(uint8_t mode, int32_t width, int32_t height, const uint8_t* data, size_t size) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    const int32_t pitch = width * 4;
    bool decoded = false;
    if (mode == 1) {
        decoded = S3TCDecodeWrapped(data, size, width, height, pixels.data(), pitch);
    } else {
        S3TCLayout layout;
        if (!S3TCLayoutForCode(kRawCodes[(mode - 2) % 4], &layout)) std::abort();
        decoded = S3TCDecodeImage(layout, data, size, width, height, pixels.data(), pitch);
    }
    if (decoded) EncodeS3TC(pixels, width, height, uint32_t(width + height) % 9);
}

void DecodeGm(uint8_t trim, const uint8_t* data, size_t size) {
    if (size < kBlockDctHeaderBytes) return;
    const int32_t across = data[2], down = data[3];
    if (across < 1 || down < 1 || across > kMaxGmMacroblocks || down > kMaxGmMacroblocks) return;
    // Any width and height with the header's macroblock counts.
    const int32_t width = across * kBlockDctMacroblock - (trim & 15);
    const int32_t height = down * kBlockDctMacroblock - (trim >> 4);
    const int32_t paddedWidth = across * kBlockDctMacroblock;
    std::vector<uint8_t> pixels(size_t(paddedWidth) * size_t(down * kBlockDctMacroblock) * 4);
    if (!BlockDctDecode(pixels.data(), paddedWidth * 4, data, size, width, height)) return;
    std::vector<uint8_t> stream(pixels.size() + 1024);
    BlockDctEncode(pixels.data(), width, height, paddedWidth * 4, 5, BlockDctAlpha::kEightBit, stream.data(),
                   stream.size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 1 << 16); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kPrefixBytes || size > (1u << 20)) return 0;
    const uint8_t mode = data[0] % 6;
    if (mode == 0) {
        DecodeGm(data[1], data + kPrefixBytes, size - kPrefixBytes);
        return 0;
    }
    DecodeS3TC(mode, int32_t(data[1]) + 1, int32_t(data[2]) + 1, data + kPrefixBytes, size - kPrefixBytes);
    return 0;
}

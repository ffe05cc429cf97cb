// The shape format's lossy coders on a 1024 x 1024 picture, each against its reference in
// the same run: the full S3TC encoder and the decoder against libsquish's cluster fit and
// DecompressImage (DXT1), and the block-DCT coder against TurboJPEG's baseline JPEG (4:2:0,
// decoded with chroma replicated as the block-DCT decoder does) at the quality whose PSNR
// comes closest to the block-DCT coder's at quality 75. Errors
// ("rmse", "psnr") are reported beside the times, each picture decoded by its own decoder;
// the S3TC lines also give "rmse_own", both encoders' blocks decoded by this format's
// decoder (see below).
// Debian's libsquish spreads its work over OpenMP threads: OMP_NUM_THREADS=1 compares one
// thread with one thread.
#include "bench/BenchRatio.h"
#include "imagecodecs/codecs/BlockDct.h"
#include "imagecodecs/codecs/S3TCEncoder.h"
#include "imagecodecs/codecs/S3TCImage.h"

#include <squish.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int32_t kSide = 1024;
constexpr int32_t kPitch = kSide * 4;
constexpr int32_t kGmQuality = 75;

// Gradients, hard edges and a little noise, opaque; blue, green, red, alpha.
const std::vector<uint8_t>& PictureBGRA() {
    static const std::vector<uint8_t> picture = [] {
        std::mt19937 random(1024);
        std::vector<uint8_t> bgra(size_t(kSide) * kSide * 4);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const int noise = int(random() % 8) - 4;
                auto clamp = [](int v) { return uint8_t(std::min(std::max(v, 0), 255)); };
                uint8_t* p = &bgra[(size_t(y) * kSide + size_t(x)) * 4];
                p[0] = ((x / 64 + y / 64) % 2) ? 200 : 40;
                p[1] = clamp(int(128 + 100 * std::sin(double(x + 2 * y) / 37.0)) + noise);
                p[2] = clamp(x / 4 + noise);
                p[3] = 255;
            }
        return bgra;
    }();
    return picture;
}

const std::vector<uint8_t>& PictureRGBA() {
    static const std::vector<uint8_t> rgba = [] {
        std::vector<uint8_t> out(PictureBGRA());
        for (size_t i = 0; i < out.size(); i += 4) std::swap(out[i], out[i + 2]);
        return out;
    }();
    return rgba;
}

// Squared error over the colour channels of two pictures of kSide x kSide at the given
// channel order (red at redAt, blue at 2 - redAt).
double ColourMse(const uint8_t* decoded, int decodedRedAt, int32_t decodedPitch, int decodedBytes) {
    const std::vector<uint8_t>& original = PictureBGRA();
    double sum = 0;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const uint8_t* o = &original[(size_t(y) * kSide + size_t(x)) * 4];
            const uint8_t* d = decoded + size_t(y) * size_t(decodedPitch) + size_t(x) * size_t(decodedBytes);
            const double dr = double(o[2]) - d[decodedRedAt], dg = double(o[1]) - d[1],
                         db = double(o[0]) - d[2 - decodedRedAt];
            sum += dr * dr + dg * dg + db * db;
        }
    return sum / (double(kSide) * kSide * 3);
}

double Psnr(double mse) { return 10.0 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9)); }

// ---- S3TC ----

// The error that counts for S3TC: blocks decoded by this format's own decoder, whose inner
// colours are 5/8 and 3/8 of the end points. That is what every reader of these files
// sees; a standard decoder (2/3 and 1/3) would score the same blocks with weights the
// format does not use, so each encoder's blocks are rated here by the one decoder.
double S3TCOwnDecoderRmse(const std::vector<uint8_t>& wrapped) {
    std::vector<uint8_t> decoded(size_t(kSide) * kPitch);
    S3TCDecodeWrapped(wrapped.data(), wrapped.size(), kSide, kSide, decoded.data(), kPitch);
    return std::sqrt(ColourMse(decoded.data(), 2, kPitch, 4));
}

std::vector<uint8_t> EncodeS3TCOurs() {
    std::vector<uint8_t> out(size_t(S3TCEncodedBytes(kSide, kSide, 0)));
    S3TCEncodeImage(PictureBGRA().data(), kSide, kSide, kPitch, 0, S3TCEncoderKind::kFull, out.data(), out.size());
    return out;
}

void BM_S3TCEncodeFullOurs(benchmark::State& state) {
    std::vector<uint8_t> out(size_t(S3TCEncodedBytes(kSide, kSide, 0)));
    for (auto _ : state) {
        S3TCEncodeImage(PictureBGRA().data(), kSide, kSide, kPitch, 0, S3TCEncoderKind::kFull, out.data(), out.size());
        benchmark::ClobberMemory();
    }
    state.counters["rmse"] = S3TCOwnDecoderRmse(out);
    state.counters["rmse_own"] = S3TCOwnDecoderRmse(out);
}
BENCHMARK(BM_S3TCEncodeFullOurs)->Unit(benchmark::kMillisecond);

void BM_S3TCEncodeSquishClusterFit(benchmark::State& state) {
    std::vector<uint8_t> blocks(size_t(kSide / 4) * (kSide / 4) * 8);
    for (auto _ : state) {
        squish::CompressImage(PictureRGBA().data(), kSide, kSide, blocks.data(),
                              squish::kDxt1 | squish::kColourClusterFit);
        benchmark::ClobberMemory();
    }
    std::vector<uint8_t> decoded(size_t(kSide) * kPitch);
    squish::DecompressImage(decoded.data(), kSide, kSide, blocks.data(), squish::kDxt1);
    state.counters["rmse"] = std::sqrt(ColourMse(decoded.data(), 0, kPitch, 4));
    // The same blocks behind this format's wrapper, through its decoder.
    std::vector<uint8_t> wrapped(kS3TCWrapperBytes + blocks.size());
    S3TCWriteWrapper(wrapped.data(), S3TCVariant::kDXT1, kSide, kSide, blocks.size(), 0);
    std::memcpy(wrapped.data() + kS3TCWrapperBytes, blocks.data(), blocks.size());
    state.counters["rmse_own"] = S3TCOwnDecoderRmse(wrapped);
}
BENCHMARK(BM_S3TCEncodeSquishClusterFit)->Unit(benchmark::kMillisecond);

void BM_S3TCDecodeOurs(benchmark::State& state) {
    const std::vector<uint8_t> wrapped = EncodeS3TCOurs();
    std::vector<uint8_t> decoded(size_t(kSide) * kPitch);
    for (auto _ : state) {
        S3TCDecodeWrapped(wrapped.data(), wrapped.size(), kSide, kSide, decoded.data(), kPitch);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_S3TCDecodeOurs)->Unit(benchmark::kMillisecond);

void BM_S3TCDecodeSquish(benchmark::State& state) {
    const std::vector<uint8_t> wrapped = EncodeS3TCOurs();
    std::vector<uint8_t> decoded(size_t(kSide) * kPitch);
    for (auto _ : state) {
        squish::DecompressImage(decoded.data(), kSide, kSide, wrapped.data() + kS3TCWrapperBytes, squish::kDxt1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_S3TCDecodeSquish)->Unit(benchmark::kMillisecond);

// ---- block-DCT against baseline JPEG ----

std::vector<uint8_t> EncodeGm() {
    std::vector<uint8_t> out(PictureBGRA().size() * 4 + 1024);
    out.resize(BlockDctEncode(PictureBGRA().data(), kSide, kSide, kPitch, BlockDctScaleCode(kGmQuality),
                              BlockDctAlpha::kNone, out.data(), out.size()));
    return out;
}

double GmPsnr(const std::vector<uint8_t>& stream) {
    std::vector<uint8_t> decoded(size_t(kSide) * kPitch);
    if (!BlockDctDecode(decoded.data(), kPitch, stream.data(), stream.size(), kSide, kSide)) return 0;
    return Psnr(ColourMse(decoded.data(), 2, kPitch, 4));
}

std::vector<uint8_t> EncodeJpeg(int quality) {
    tjhandle compressor = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(compressor, PictureBGRA().data(), kSide, kPitch, kSide, TJPF_BGRA, &out, &size, TJSAMP_420, quality,
                TJFLAG_ACCURATEDCT);
    std::vector<uint8_t> bytes(out, out + size);
    tjFree(out);
    tjDestroy(compressor);
    return bytes;
}

double JpegPsnr(const std::vector<uint8_t>& jpeg) {
    tjhandle decompressor = tjInitDecompress();
    std::vector<uint8_t> decoded(size_t(kSide) * kPitch);
    tjDecompress2(decompressor, jpeg.data(), jpeg.size(), decoded.data(), kSide, kPitch, kSide, TJPF_BGRA,
                      TJFLAG_FASTUPSAMPLE);
    tjDestroy(decompressor);
    return Psnr(ColourMse(decoded.data(), 2, kPitch, 4));
}

// The JPEG quality whose PSNR comes closest to the block-DCT coder's.
int MatchedJpegQuality() {
    static const int quality = [] {
        const double target = GmPsnr(EncodeGm());
        int best = 75;
        double bestGap = 1e9;
        for (int q = 10; q <= 100; q += 2) {
            const double gap = std::fabs(JpegPsnr(EncodeJpeg(q)) - target);
            if (gap < bestGap) bestGap = gap, best = q;
        }
        return best;
    }();
    return quality;
}

void BM_GmEncodeOurs(benchmark::State& state) {
    std::vector<uint8_t> out(PictureBGRA().size() * 4 + 1024);
    size_t length = 0;
    for (auto _ : state) {
        length = BlockDctEncode(PictureBGRA().data(), kSide, kSide, kPitch, BlockDctScaleCode(kGmQuality),
                                BlockDctAlpha::kNone, out.data(), out.size());
        benchmark::ClobberMemory();
    }
    out.resize(length);
    state.counters["psnr"] = GmPsnr(out);
    state.counters["bytes"] = double(length);
}
BENCHMARK(BM_GmEncodeOurs)->Unit(benchmark::kMillisecond);

void BM_GmEncodeTurboJpeg(benchmark::State& state) {
    const int quality = MatchedJpegQuality();
    tjhandle compressor = tjInitCompress();
    unsigned char* out = tjAlloc(int(tjBufSize(kSide, kSide, TJSAMP_420)));
    unsigned long size = 0;
    for (auto _ : state) {
        size = tjBufSize(kSide, kSide, TJSAMP_420);
        tjCompress2(compressor, PictureBGRA().data(), kSide, kPitch, kSide, TJPF_BGRA, &out, &size, TJSAMP_420, quality,
                    TJFLAG_NOREALLOC | TJFLAG_ACCURATEDCT);
        benchmark::ClobberMemory();
    }
    std::vector<uint8_t> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(compressor);
    state.counters["psnr"] = JpegPsnr(jpeg);
    state.counters["bytes"] = double(size);
    state.counters["quality"] = quality;
}
BENCHMARK(BM_GmEncodeTurboJpeg)->Unit(benchmark::kMillisecond);

void BM_GmDecodeOurs(benchmark::State& state) {
    const std::vector<uint8_t> stream = EncodeGm();
    std::vector<uint8_t> decoded(size_t(kSide) * kPitch);
    for (auto _ : state) {
        BlockDctDecode(decoded.data(), kPitch, stream.data(), stream.size(), kSide, kSide);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GmDecodeOurs)->Unit(benchmark::kMillisecond);

void BM_GmDecodeTurboJpeg(benchmark::State& state) {
    const std::vector<uint8_t> jpeg = EncodeJpeg(MatchedJpegQuality());
    tjhandle decompressor = tjInitDecompress();
    std::vector<uint8_t> decoded(size_t(kSide) * kPitch);
    for (auto _ : state) {
        tjDecompress2(decompressor, jpeg.data(), jpeg.size(), decoded.data(), kSide, kPitch, kSide, TJPF_BGRA,
                      TJFLAG_FASTUPSAMPLE);
        benchmark::ClobberMemory();
    }
    tjDestroy(decompressor);
}
BENCHMARK(BM_GmDecodeTurboJpeg)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_S3TCEncodeFullOurs", "BM_S3TCEncodeSquishClusterFit"},
                                      {"BM_S3TCDecodeOurs", "BM_S3TCDecodeSquish"},
                                      {"BM_GmEncodeOurs", "BM_GmEncodeTurboJpeg"},
                                      {"BM_GmDecodeOurs", "BM_GmDecodeTurboJpeg"}});
}

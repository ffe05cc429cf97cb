// Uploading a 1024 x 1024 A8R8G8B8 image level into R5G6B5 and A4R4G4B4 textures of the
// stand-in device, as the texture manager's initializers do (memory texture over the
// image's bytes, surface converter into the texture's level), against pixman's SRC
// composite of the same pixels into images of the same formats, in the same run.
#include "bench/BenchRatio.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "graphics/tests/FakeDevice.h"
#include "materials/textures/KRResourceTextureInit.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <pixman.h>

#include <vector>

namespace {

using namespace nKRGraphic4;

// Upload and Pixman each carry two of the four benchmarks, which differ only in destination
// format. Both take their pixels from SourceImage and prepare image, texture or pixman objects
// before the timed loop, so the loop holds just the conversion. Both also count bytes the same
// way, which lets their rates be compared directly.
constexpr uint32_t kSide = 1024;

cKRAutoRef<cIImageData> SourceImage() {
    cKRAutoRef<cIImageData> image;
    if (!cImageData::Create()->QueryInterface(cIImageData::kIID, image.ReceiveVoid()) ||
        !image->Init(kSide, kSide, 1, kSGImageARGB32, 1.0f, 1))
        return {};
    uint8_t* pixels = image->GetLevelPixels(0);
    // The product repeats every 256 bytes, and the shifted term adds one for each further 4096
    // bytes, the size of 1024 four-byte pixels. Byte 1 is 31, for example, and byte 4096 is 0 + 1
    // = 1, so successive blocks of that size differ.
    for (uint32_t i = 0; i < image->GetLevelByteSize(0); ++i) pixels[i] = uint8_t(i * 31 + (i >> 12));
    return image;
}

void Upload(benchmark::State& state, D3DFORMAT format) {
    // Declared before the device and texture so that it is destroyed after them, since locals go
    // in reverse order.
    testing::StandInDirect3D standIn;
    cKRAutoRef<cIDevice> device = new testing::FakeDevice(standIn.device);
    cKRAutoRef<cITexture> texture(static_cast<cITexture*>(cTexture::Create()));
    cKRAutoRef<cIImageData> image = SourceImage();
    cIPixelFormat* pixelFormat = GetPixelFormatRegistry()->GetPixelFormat(uint32_t(format));
    if (!standIn.device || !image || !texture->Create(device, kSide, kSide, pixelFormat, 1, 1.0f, kTextureManaged)) {
        state.SkipWithError("no stand-in texture");
        return;
    }
    for (auto _ : state) {
        if (!KRUploadImageLevels(image, texture)) {
            state.SkipWithError("upload failed");
            // SkipWithError does not leave the loop by itself, so the break is needed.
            break;
        }
        benchmark::ClobberMemory();
    }
    // Counts the four source bytes of a pixel, not the two written: 4,194,304 bytes per pass, as
    // in Pixman.
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}

void Pixman(benchmark::State& state, pixman_format_code_t format) {
    cKRAutoRef<cIImageData> image = SourceImage();
    // Two 16-bit pixels share each 32-bit element, giving 524,288 elements and rows of 2048 bytes.
    std::vector<uint32_t> destination(kSide * kSide / 2);
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide,
                                                      reinterpret_cast<uint32_t*>(image->GetLevelPixels(0)),
                                                      int(image->GetLevelPitch(0)));
    pixman_image_t* target = pixman_image_create_bits(format, kSide, kSide, destination.data(), kSide * 2);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    // Dropping the references frees only pixman's own objects. The pixels belong to the vector and
    // the source image, which must outlive them.
    pixman_image_unref(target);
    pixman_image_unref(source);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}

void BM_UploadR5G6B5(benchmark::State& state) { Upload(state, D3DFMT_R5G6B5); }
void BM_UploadA4R4G4B4(benchmark::State& state) { Upload(state, D3DFMT_A4R4G4B4); }
void BM_PixmanR5G6B5(benchmark::State& state) { Pixman(state, PIXMAN_r5g6b5); }
void BM_PixmanA4R4G4B4(benchmark::State& state) { Pixman(state, PIXMAN_a4r4g4b4); }
BENCHMARK(BM_UploadR5G6B5);
BENCHMARK(BM_PixmanR5G6B5);
BENCHMARK(BM_UploadA4R4G4B4);
BENCHMARK(BM_PixmanA4R4G4B4);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_UploadR5G6B5", "BM_PixmanR5G6B5"}, {"BM_UploadA4R4G4B4", "BM_PixmanA4R4G4B4"}});
}

// Compares layoutview's picture of nested.layout with pixman's picture of the same
// rectangles: each window a solid fill of its area in screen coordinates, clipped to its
// parent's area, painted parent before children and in script order.
//
//   layoutview_check <picture.png>
//
// Exit code 0 when every pixel matches exactly, 1 otherwise (with the count and the first
// differing pixel).
#include <pixman.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Two pictures are brought to the same form, one 0x00RRGGBB word per pixel in row order, and then
// compared word by word. One comes from the PNG named on the command line, the other is painted by
// pixman from a fixed table of rectangles. The size of the PNG is checked before the comparison,
// because both pixel lists are walked with one index.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint32_t kBackground = 0x000000;

// Screen rectangles of nested.layout's visible windows, in painting order, with the
// rectangle they are clipped to (their parent's, itself clipped).
struct sWindow {
    // Right and bottom are exclusive: left 10 and right 310 give a width of 300.
    int left, top, right, bottom;
    int clipLeft, clipTop, clipRight, clipBottom;
    uint32_t rgb;
};
// Later rows paint over earlier ones, so the order matters. Clipping matters too: the fifth row
// spans 160 to 220 by 180 to 230, but its clip leaves only 170 to 220 by 180 to 210.
constexpr sWindow kWindows[] = {
    {10, 10, 310, 230, 0, 0, kWidth, kHeight, 0x282878},
    {30, 30, 150, 110, 10, 10, 310, 230, 0xc81e1e},
    {40, 40, 90, 70, 30, 30, 150, 110, 0x1ec81e},
    {170, 30, 290, 210, 10, 10, 310, 230, 0xe6e628},
    {160, 180, 220, 230, 170, 30, 290, 210, 0x14b4dc},
    {250, 200, 320, 240, 0, 0, kWidth, kHeight, 0xffffff},
};

// Pixman takes 16 bits per channel. Multiplying by 0x101 repeats the byte, so 0xc8 becomes 0xc8c8
// and 0xff becomes 0xffff, and the 8-bit value survives the way back exactly.
pixman_color_t Color(uint32_t rgb) {
    return {uint16_t((rgb >> 16 & 0xff) * 0x101), uint16_t((rgb >> 8 & 0xff) * 0x101), uint16_t((rgb & 0xff) * 0x101),
            0xffff};
}

std::vector<uint32_t> Reference() {
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    // The image draws straight into the vector's memory, so the vector must not be resized while
    // the image exists. The stride is in bytes.
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, pixels.data(), kWidth * 4);
    const pixman_color_t background = Color(kBackground);
    const pixman_rectangle16_t whole = {0, 0, kWidth, kHeight};
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, image, &background, 1, &whole);
    for (const sWindow& window : kWindows) {
        pixman_region32_t clip;
        pixman_region32_init_rect(&clip, window.clipLeft, window.clipTop, unsigned(window.clipRight - window.clipLeft),
                                  unsigned(window.clipBottom - window.clipTop));
        pixman_image_set_clip_region32(image, &clip);
        const pixman_color_t color = Color(window.rgb);
        const pixman_rectangle16_t rect = {int16_t(window.left), int16_t(window.top),
                                           uint16_t(window.right - window.left), uint16_t(window.bottom - window.top)};
        pixman_image_fill_rectangles(PIXMAN_OP_SRC, image, &color, 1, &rect);
        pixman_image_set_clip_region32(image, nullptr);
        pixman_region32_fini(&clip);
    }
    pixman_image_unref(image);
    // The top byte of x8r8g8b8 carries no colour; clearing it lets whole words be compared with
    // those from ReadPNG.
    for (uint32_t& pixel : pixels) pixel &= 0xffffff;
    return pixels;
}

bool ReadPNG(const char* path, std::vector<uint32_t>& pixels, uint32_t& width, uint32_t& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    // The format must be set before PNG_IMAGE_SIZE, which derives the byte count from it.
    image.format = PNG_FORMAT_RGB;
    width = image.width;
    height = image.height;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which the i * 3 indexing below relies on. With
    // no background given, transparent pixels are blended onto the zeroed buffer, that is, onto
    // black.
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
    pixels.resize(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(bytes[i * 3]) << 16 | uint32_t(bytes[i * 3 + 1]) << 8 | bytes[i * 3 + 2];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: layoutview_check <picture.png>\n");
        return 2;
    }
    std::vector<uint32_t> ours;
    uint32_t width = 0, height = 0;
    if (!ReadPNG(argv[1], ours, width, height)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    // This also keeps the loop below within the reference, which holds exactly 320 * 240 = 76800
    // pixels.
    if (width != kWidth || height != kHeight) {
        std::fprintf(stderr, "picture is %ux%u, expected %dx%d\n", width, height, kWidth, kHeight);
        return 1;
    }
    const std::vector<uint32_t> reference = Reference();
    size_t differing = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        if (ours[i] == reference[i]) continue;
        // The old count is tested, so only the first mismatch is printed while all are counted.
        // Index 650 would show as (10,2).
        if (differing++ == 0)
            std::fprintf(stderr, "first difference at (%zu,%zu): %06x, pixman %06x\n", i % kWidth, i / kWidth, ours[i],
                         reference[i]);
    }
    std::printf("%zu of %zu pixels differ from pixman's picture (bound 0)\n", differing, ours.size());
    return differing == 0 ? 0 : 1;
}

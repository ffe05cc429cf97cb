// The preview's cubic resize: its axes and weight tables, exact colours, no bleeding
// from transparent pixels, and pictures as Pillow and ImageMagick resize them.
#include "app/ui/KPResample.h"

#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Pixels = std::vector<uint32_t>;

// Checks the cubic resize from its parts to the whole: first the fixed-point axes and the integer
// weight tables, then pictures whose result is known in advance, and last pictures resized by two
// outside tools as well. A picture is a size plus one packed 32-bit ARGB word per pixel, built by
// small generators and put through a wrapper that also checks the resize's return value. The
// outside comparison exchanges raw RGBA files with a Python script in a child process and uses the
// axis values to leave out pixels near the edges.
struct Picture {
    uint32_t width = 0, height = 0;
    Pixels argb;
};

Picture Resize(const Picture& source, uint32_t width, uint32_t height, bool zeroTransparent = false) {
    // The conspicuous fill makes a pixel that the resize left unwritten show up as a wrong colour
    // instead of passing for a black or transparent one.
    Picture out{width, height, Pixels(size_t(width) * height, 0xDEADBEEF)};
    // Strides are in bytes, hence four times the width, and the destination size goes before the
    // source size. A failure is reported with EXPECT because an ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(KPResampleRows(reinterpret_cast<uint8_t*>(out.argb.data()), int32_t(width * 4),
                               reinterpret_cast<const uint8_t*>(source.argb.data()), int32_t(source.width * 4),
                               width, height, source.width, source.height, nullptr, nullptr, zeroTransparent));
    return out;
}

Picture Uniform(uint32_t width, uint32_t height, uint32_t colour) {
    return {width, height, Pixels(size_t(width) * height, colour)};
}

// Opaque noise from a fixed seed (the engine's raw output is the same everywhere).
Picture Noise(uint32_t width, uint32_t height, uint32_t seed) {
    std::mt19937 engine(seed);
    Picture picture{width, height, Pixels(size_t(width) * height)};
    // Alpha is forced to 255 and the low 24 bits of the engine's output become the colour, so
    // neighbouring pixels differ as sharply as they can.
    for (uint32_t& pixel : picture.argb) pixel = 0xFF000000u | (uint32_t(engine()) & 0xFFFFFF);
    return picture;
}

// Opaque waves of 25 to 70 pixels' period in each channel, times stretch.
Picture Waves(uint32_t width, uint32_t height, double stretch = 1.0) {
    Picture picture{width, height, Pixels(size_t(width) * height)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // The sine swings 120 levels around 127.5, so values run from 8 to 248: they fit a
            // byte and leave room for the cubic's overshoot before clamping. Dividing the angle by
            // stretch lengthens the waves.
            auto channel = [&](double fx, double fy) { return uint32_t(std::lround(127.5 + 120 * std::sin((fx * x + fy * y) / stretch))); };
            picture.argb[size_t(y) * width + x] =
                    0xFF000000u | channel(0.21, 0.13) << 16 | channel(0.09, 0.23) << 8 | channel(0.25, 0.05);
        }
    return picture;
}

// Returned signed, so that the difference of two channels can be negative before its absolute
// value is taken.
int32_t Channel(uint32_t pixel, int shift) { return int32_t((pixel >> shift) & 0xff); }

TEST(ResampleTest, AxesFollowTheRatio) {
    struct Case {
        uint32_t source, dest;
        int32_t taps;
        int64_t start, step;
    };
    const Case cases[] = {
        {256, 128, 8, -163840, 131072}, {64, 128, 4, -81920, 32768},  {128, 128, 4, -65536, 65536},
        {300, 200, 6, -114688, 98304}, {1024, 256, 16, -360448, 262144},
    };
    for (const Case& c : cases) {
        // Start and step are 16.16 fixed point. For 256 -> 128 the step is 2.0 (131072);
        // destination pixel 0 has its centre at 0.5 * 2 - 0.5 = 0.5 in the source, and the first
        // of its 8 taps lies 3 pixels before that, at -2.5 (-163840). For 64 -> 128 the window
        // stays at 4 taps and starts at -0.25 - 1 = -1.25 (-81920).
        const sKPResampleAxis axis = KPResampleAxis(c.source, c.dest);
        EXPECT_EQ(axis.taps, c.taps) << c.source << " -> " << c.dest;
        EXPECT_EQ(axis.start, c.start) << c.source << " -> " << c.dest;
        EXPECT_EQ(axis.step, c.step) << c.source << " -> " << c.dest;
    }
}

TEST(ResampleTest, KernelIsTheCubicConvolution) {
    // The kernel is 1 at 0 and 0 at the other whole distances, so a sample that falls exactly on a
    // source pixel returns that pixel. It is negative between 1 and 2, which is where overshoot
    // comes from.
    const std::pair<double, double> cases[] = {{0, 1}, {0.5, 0.5625}, {-0.5, 0.5625}, {1, 0},
                                               {1.5, -0.0625}, {2, 0}, {3, 0}};
    for (const auto& [x, value] : cases) EXPECT_DOUBLE_EQ(KPCubicKernel(x), value) << x;
}

TEST(ResampleTest, EveryPhaseSumsToOne) {
    for (const uint32_t source : {64u, 100u, 256u, 1024u, 4000u}) {
        const sKPResampleAxis axis = KPResampleAxis(source, 128);
        std::vector<int32_t> table(size_t(kKPFilterPhases) * axis.taps);
        // The table holds one run of taps weights per phase, so weight i of phase p sits at p *
        // taps + i.
        KPBuildFilterTable(kKPFilterPhases, axis.taps, axis.scale, table.data(), KPCubicKernel);
        for (int32_t p = 0; p < kKPFilterPhases; ++p) {
            int32_t sum = 0;
            for (int32_t i = 0; i < axis.taps; ++i) sum += table[size_t(p) * axis.taps + i];
            // The sum has to be exact after rounding to integers: a phase that is off by one unit
            // would let flat areas drift in colour.
            EXPECT_EQ(sum, kKPWeightOne) << source << " -> 128, phase " << p;
        }
    }
    // A magnification's phases 0 and 8 are exact: the centre tap, then the half-way pair.
    std::vector<int32_t> table(size_t(kKPFilterPhases) * 4);
    KPBuildFilterTable(kKPFilterPhases, 4, 1.0f, table.data(), KPCubicKernel);
    // At phase 0 the taps lie at distances 1, 0, 1 and 2 from the sample, so the second one takes
    // the whole weight of 16384.
    EXPECT_EQ(std::vector<int32_t>(table.begin(), table.begin() + 4), (std::vector<int32_t>{0, 16384, 0, 0}));
    // Phase 8 starts at entry 8 * 4 = 32. Its taps lie 1.5, 0.5, 0.5 and 1.5 away: 0.5625 * 16384
    // = 9216 and -0.0625 * 16384 = -1024.
    EXPECT_EQ(std::vector<int32_t>(table.begin() + 32, table.begin() + 36),
              (std::vector<int32_t>{-1024, 9216, 9216, -1024}));
}

TEST(ResampleTest, UniformColourStaysExact) {
    struct Case {
        uint32_t sw, sh, dw, dh;
    };
    // The sizes cover shrinking, enlarging, one direction of each at once, a single source pixel
    // that has to serve for a whole window, and an unchanged width beside a strongly reduced
    // height.
    for (const Case& c : {Case{256, 256, 128, 128}, Case{64, 64, 128, 128}, Case{100, 37, 37, 100},
                          Case{1, 1, 5, 3}, Case{7, 300, 7, 2}}) {
        for (const uint32_t colour : {0xFF123456u, 0x80FFFFFFu, 0x00000000u}) {
            const Picture out = Resize(Uniform(c.sw, c.sh, colour), c.dw, c.dh);
            EXPECT_EQ(out.argb, Pixels(out.argb.size(), colour))
                    << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " colour " << std::hex << colour;
        }
    }
}

TEST(ResampleTest, TransparentPixelsDoNotBleed) {
    // Left half transparent red, right half opaque blue.
    Picture source{16, 4, Pixels(64)};
    // The right half has no red, so red found in a result can only come from the transparent
    // pixels on the left.
    for (uint32_t i = 0; i < source.argb.size(); ++i) source.argb[i] = (i % 16) < 8 ? 0x00FF0000u : 0xFF0000FFu;
    for (const auto& [width, height] : {std::pair{8u, 2u}, std::pair{40u, 9u}}) {
        const Picture zeroed = Resize(source, width, height, true);
        for (const uint32_t pixel : zeroed.argb) EXPECT_EQ(Channel(pixel, 16), 0) << std::hex << pixel;
        const Picture kept = Resize(source, width, height, false);
        EXPECT_GT(Channel(kept.argb[0], 16), 0) << "without the flag the colour of alpha 0 counts";
    }
}

TEST(ResampleTest, RefusesSidesOutOfRange) {
    const Picture source = Uniform(4, 4, 0xFF000000);
    // The buffer holds just 4 x 4 pixels, so a refusal has to come before the first write; the
    // sevens show afterwards that nothing was touched.
    Pixels out(16, 7);
    for (const auto& [dw, sw] : {std::pair{0u, 4u}, std::pair{4u, 0u}, std::pair{kKPResampleMaxSide + 1, 4u}}) {
        EXPECT_FALSE(KPResampleRows(reinterpret_cast<uint8_t*>(out.data()), 16,
                                    reinterpret_cast<const uint8_t*>(source.argb.data()), 16, dw, 4, sw, 4, nullptr,
                                    nullptr, false));
    }
    EXPECT_EQ(out, Pixels(16, 7));
}

// The reference's resize of an opaque picture (bytes R, G, B, A), or nothing.
Picture ReferenceResize(const std::string& tool, const Picture& source, uint32_t width, uint32_t height) {
    TempFolder folder;
    const std::string in = folder.HostPath("in.rgba"), out = folder.HostPath("out.rgba");
    {
        // The stream lives in a block of its own so that it is flushed and closed before the child
        // process opens the file.
        std::ofstream file(in, std::ios::binary);
        for (const uint32_t pixel : source.argb) {
            const char rgba[4] = {char(pixel >> 16), char(pixel >> 8), char(pixel), char(pixel >> 24)};
            file.write(rgba, 4);
        }
    }
    const std::string script = std::string(KR_SOURCE_DIR) + "/app/ui/tests/resample_reference.py";
    // The first entry is a full path because execv does not search PATH. A script that hangs is
    // ended after 120 seconds, which gives a non-zero status and thus an empty picture.
    const std::vector<std::string> args{"/usr/bin/timeout", "120", "/usr/bin/python3", script, tool, in,
                                        std::to_string(source.width), std::to_string(source.height), out,
                                        std::to_string(width), std::to_string(height)};
    // These pointers borrow the strings in args, which therefore have to stay alive and unchanged
    // until the child has started. The list must end in a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output the
        // child inherited from the test process.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    const std::string text = testsupport::ReadHostFile(out);
    // Copied into unsigned bytes first, since a signed char above 127 would spread its sign bits
    // over the other channels when shifted.
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    // The loop below reads four bytes per pixel, so a short or overlong file is turned down here.
    if (bytes.size() != size_t(width) * height * 4) return {};
    Picture picture{width, height, Pixels(size_t(width) * height)};
    for (size_t i = 0; i < picture.argb.size(); ++i)
        picture.argb[i] = uint32_t(bytes[4 * i + 3]) << 24 | uint32_t(bytes[4 * i]) << 16 |
                          uint32_t(bytes[4 * i + 1]) << 8 | bytes[4 * i + 2];
    return picture;
}

// Whether destination pixel d's window lies inside the source with a pixel to spare: the
// references shorten and renormalise windows at the edges where this resize repeats the
// edge pixel, so only windows inside are compared.
bool Inside(const sKPResampleAxis& axis, uint32_t d, uint32_t sourceSize) {
    // The shift rounds down for negative positions too. For 256 -> 128, pixel 0 starts at -3,
    // pixel 1 at -1 and pixel 2 at 1, so pixel 2 is the first compared; pixel 125 starts at 247
    // and is the last.
    const int64_t first = (axis.start + int64_t(d) * axis.step) >> 16;
    return first >= 1 && first + axis.taps + 1 <= int64_t(sourceSize);
}

TEST(ResampleTest, PicturesMatchPillowAndImageMagick) {
    constexpr int32_t kTolerance = 2;
    // Ratios that are not whole put windows between the 16 phases (1/32 pixel off at
    // most), so those pictures change slowly enough for that to stay below a level.
    // Noise overshoots, and the clamped intermediate rows then depend on which pass comes
    // first: Pillow filters rows first as this resize does, ImageMagick whichever pass is
    // cheaper, so it is compared on smooth pictures only.
    struct Case {
        Picture source;
        uint32_t width, height;
        bool noise;
    };
    // Noise appears only with the ratios 2:1, 1:2 and 3:1, whose windows fall exactly on a phase.
    // The 97 x 61 waves are stretched because both of their ratios are fractional.
    const Case cases[] = {
        {Noise(256, 256, 1), 128, 128, true}, {Noise(64, 64, 2), 128, 128, true}, {Noise(120, 90, 3), 40, 30, true},
        {Waves(256, 256), 128, 128, false},   {Waves(64, 64), 128, 128, false},   {Waves(97, 61, 3.0), 40, 150, false},
        {Waves(200, 200), 64, 64, false},
    };
    for (const std::string tool : {"pil", "magick"}) {
        for (const Case& c : cases) {
            if (c.noise && tool == "magick") continue;
            SCOPED_TRACE(tool + " " + std::to_string(c.source.width) + "x" +
                         std::to_string(c.source.height) + " -> " + std::to_string(c.width) + "x" +
                         std::to_string(c.height));
            const Picture reference = ReferenceResize(tool, c.source, c.width, c.height);
            // Ends the test if the tool is missing or failed, and keeps the pixel loop from
            // indexing an empty picture.
            ASSERT_EQ(reference.argb.size(), size_t(c.width) * c.height) << "the reference gave no picture";
            const Picture ours = Resize(c.source, c.width, c.height);
            const sKPResampleAxis axisX = KPResampleAxis(c.source.width, c.width);
            const sKPResampleAxis axisY = KPResampleAxis(c.source.height, c.height);
            int32_t worst = 0;
            uint32_t compared = 0;
            for (uint32_t y = 0; y < c.height; ++y) {
                if (!Inside(axisY, y, c.source.height)) continue;
                for (uint32_t x = 0; x < c.width; ++x) {
                    if (!Inside(axisX, x, c.source.width)) continue;
                    const uint32_t a = ours.argb[size_t(y) * c.width + x], b = reference.argb[size_t(y) * c.width + x];
                    for (const int shift : {0, 8, 16, 24})
                        worst = std::max(worst, std::abs(Channel(a, shift) - Channel(b, shift)));
                    ++compared;
                }
            }
            // Without this a too strict Inside would leave worst at 0 and the case would pass with
            // nothing compared.
            EXPECT_GT(compared, c.width * c.height / 4);
            EXPECT_LE(worst, kTolerance);
        }
    }
}

}  // namespace

// Anti-aliased text on a see-through buffer: a window's buffer is cleared to its colour key,
// text is drawn into it and the buffer is copied over its parent with the key left out. What
// the user sees must be the text over the parent, with no pixel taking the key's tint.
#include "FontTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace fonttest;

namespace {

using Rgb = std::array<double, 3>;

// How far a pixel lies from the straight mix of background and ink, in 8-bit levels of the
// worst channel: 0 for any pixel that is a mix of the two and nothing else.
double OffTheMix(const Rgb& pixel, const Rgb& background, const Rgb& ink) {
    double along = 0, length = 0;
    for (int c = 0; c < 3; ++c) {
        along += (pixel[c] - background[c]) * (ink[c] - background[c]);
        length += (ink[c] - background[c]) * (ink[c] - background[c]);
    }
    const double t = std::clamp(along / length, 0.0, 1.0);
    double worst = 0;
    for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::fabs(pixel[c] - (background[c] + t * (ink[c] - background[c]))));
    return worst;
}

class KeyedTextTest : public FontFixture {
protected:
    Rgb ColourOf(cITovBuffer* buffer, uint32_t value) {
        uint8_t r, g, b;
        EXPECT_TRUE(buffer->UnpackRGB(value, &r, &g, &b));
        return {double(r), double(g), double(b)};
    }
    int32_t CountDifferent(cITovBuffer* buffer, uint32_t value) {
        int32_t n = 0;
        for (int32_t y = 0; y < buffer->GetHeight(); ++y)
            for (int32_t x = 0; x < buffer->GetWidth(); ++x) n += buffer->GetPixel(x, y) != value;
        return n;
    }
};

TEST_F(KeyedTextTest, TextCopiedOverItsParentShowsOnlyInkAndParent) {
    // Off the mix by more than this is a tint the text cannot have come by.
    constexpr double kBound = 3.0;
    constexpr int32_t kWidth = 160, kHeight = 24;
    const std::u16string text = u"0 / 0 Keepall wavy";
    struct Colours {
        const char* name;
        uint8_t ink[3], parent[3];
    } colours[] = {
        {"white on the main menu's blue", {255, 255, 255}, {26, 32, 107}},
        {"black on green", {0, 0, 0}, {40, 200, 60}},
    };
    struct Format {
        const char* name;
        uint32_t code;
    } formats[] = {{"8-8-8-8", kTovFormatA8R8G8B8}, {"5-6-5", kTovFormatR5G6B5}, {"1-5-5-5", kTovFormatA1R5G5B5}};

    auto font = OpenFont(kDejaVuSans, 11, kKRFontRenderBlended);
    for (const Format& format : formats) {
        for (const Colours& c : colours) {
            SCOPED_TRACE(std::string(format.name) + ", " + c.name);
            auto window = MakeBuffer(kWidth, kHeight, format.code);
            auto parent = MakeBuffer(kWidth, kHeight, format.code);
            const uint32_t key = window->PackRGB(255, 0, 255);
            const uint32_t ink = window->PackRGB(c.ink[0], c.ink[1], c.ink[2]);
            const uint32_t behind = parent->PackRGB(c.parent[0], c.parent[1], c.parent[2]);
            window->SetColorKey(key);
            window->Clear(key, nullptr);
            parent->Clear(behind, nullptr);
            const uint32_t length = uint32_t(text.size());
            ASSERT_TRUE(font->DrawText(window.Get(), 4, 4, text.data(), length, ink, 0, nullptr, nullptr));
            const cKRRect all{0, 0, kWidth, kHeight};
            ASSERT_TRUE(parent->Blit(window.Get(), &all, &all, nullptr));

            const Rgb background = ColourOf(parent.Get(), behind), inkRgb = ColourOf(parent.Get(), ink);
            double worst = 0;
            int32_t tinted = 0, worstX = 0, worstY = 0;
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) {
                    const double off = OffTheMix(ColourOf(parent.Get(), parent->GetPixel(x, y)), background, inkRgb);
                    tinted += off > kBound;
                    if (off > worst) worst = off, worstX = x, worstY = y;
                }
            EXPECT_EQ(tinted, 0) << "the worst, " << worst << " levels off, at " << worstX << "," << worstY;
            std::printf("%s, %s: worst pixel %.1f levels off the mix of parent and ink\n", format.name, c.name, worst);

            // The text is all there: at least half the pixels it marks when drawn straight
            // onto the parent, where it knows what lies behind it.
            const int32_t shown = CountDifferent(parent.Get(), behind);
            parent->Clear(behind, nullptr);
            ASSERT_TRUE(font->DrawText(parent.Get(), 4, 4, text.data(), length, ink, 0, nullptr, nullptr));
            const int32_t straight = CountDifferent(parent.Get(), behind);
            EXPECT_GT(straight, 100);
            EXPECT_GE(2 * shown, straight) << shown << " of " << straight;
            EXPECT_LE(shown, straight);
        }
    }
}

TEST_F(KeyedTextTest, TextOnAnOpaqueBufferStillBlendsWithWhatIsThere) {
    // Without a key the edges mix with the buffer's pixels, key-coloured or not.
    auto font = OpenFont(kDejaVuSans, 11, kKRFontRenderBlended);
    auto target = MakeBuffer(60, 20, kTovFormatA8R8G8B8);
    const uint32_t magenta = target->PackRGB(255, 0, 255), white = target->PackRGB(255, 255, 255);
    target->Clear(magenta, nullptr);
    ASSERT_TRUE(font->DrawText(target.Get(), 2, 2, u"0 / 0", 5, white, 0, nullptr, nullptr));
    int32_t mixed = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            const uint32_t p = target->GetPixel(x, y);
            mixed += p != magenta && p != white;
        }
    EXPECT_GT(mixed, 10);
}

}  // namespace

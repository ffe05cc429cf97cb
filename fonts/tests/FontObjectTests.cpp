// The font object: creation by class id, settings and metrics, the glyph caches and the
// conversion of text (with Thai presentation forms).
#include "FontTestSupport.h"

#include "fonts/KRFontRenderer.h"
#include "fonts/KRThaiShaper.h"

#include <algorithm>

using namespace fonttest;

namespace {

// The tests make fonts through the interface cIKRFont and then look behind it: Object casts to
// cKRFont, which is valid only for fonts of that class, to reach glyph entries, caches and text
// conversion. A glyph is drawn into a cache's strip of pixels and described by an entry: x0, x1,
// y0 and y1 give its place in the strip, while left, top and advance place it on the line.
// Changing the scale or the gamma empties caches, and the size can be changed only while no glyph
// is cached.
class FontObjectTest : public FontFixture {
protected:
    static cKRFont* Object(cIKRFont* font) { return static_cast<cKRFont*>(font); }
};

// user must be the address of a uint32_t vector, since the cast cannot check it. The second
// argument is ignored.
void Collect(uint32_t classId, uint32_t, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(classId); }

TEST_F(FontObjectTest, MadeByClassIdAndOpenedOnAFile) {
    cKRFontCOMDirector* director = GetKRFontCOMDirector();
    EXPECT_EQ(director->GetDirectorID(), 0x5AA40BD3u);
    std::vector<uint32_t> classes;
    director->EnumClassObjects(&Collect, &classes);
    EXPECT_NE(std::find(classes.begin(), classes.end(), 0x1AA404ACu), classes.end());
    EXPECT_NE(std::find(classes.begin(), classes.end(), 0x08CDA30Bu), classes.end());

    cKRAutoRef<cIKRFont> font;
    // The order matters from here on: without a path Open fails and measuring gives 0, so the path
    // and the underline are set before the Open that succeeds.
    ASSERT_TRUE(KRCreateInstance(0x1AA404AC, font.Receive()));
    EXPECT_FALSE(font->Open());  // no path yet
    EXPECT_EQ(font->GetSize(), 16u);
    EXPECT_EQ(font->GetRenderMode(), 1);
    EXPECT_EQ(font->MeasureText(u"abc", 3), 0);  // closed fonts measure nothing
    font->SetPath(cKRString(Program(kDejaVuSansBold)));
    font->SetStyleBits(kKRFontStyleUnderline, true);
    ASSERT_TRUE(font->Open());
    cKRString face;
    font->GetFaceName(face);
    EXPECT_STREQ(face.CStr(), "DejaVu Sans");
    EXPECT_EQ(font->GetStyle(), kKRFontStyleBold | kKRFontStyleUnderline);
    EXPECT_EQ(font->GetPitch(), kKRFontPitchVariable);
    ASSERT_NE(font->GetRenderer(), nullptr);  // a default renderer was taken
    void* renderer = nullptr;
    EXPECT_TRUE(font->GetRenderer()->QueryInterface(cIKRFontRenderer::kIID, &renderer));
    // QueryInterface handed out a reference of its own, which has to be given back here.
    static_cast<cIKRFontRenderer*>(renderer)->Release();

    EXPECT_TRUE(font->Close());
    EXPECT_EQ(font->GetRenderer(), nullptr);
    EXPECT_TRUE(font->Open());  // takes a default renderer again

    cKRAutoRef<cIKRFont> missing;
    ASSERT_TRUE(KRCreateInstance(cKRFont::kCLSID, missing.Receive()));
    missing->SetPath(cKRString("Z:\\no\\such\\font.ttf"));
    EXPECT_FALSE(missing->Open());
}

TEST_F(FontObjectTest, SettersClampAndConvert) {
    cKRAutoRef<cIKRFont> font;
    ASSERT_TRUE(KRCreateInstance(cKRFont::kCLSID, font.Receive()));
    // Too large a size is cut to 2048, but 0 is refused instead of being raised to a smallest
    // size.
    EXPECT_TRUE(font->SetSize(5000));
    EXPECT_EQ(font->GetSize(), 2048u);
    EXPECT_FALSE(font->SetSize(0));
    font->SetGamma(-3);
    EXPECT_EQ(font->GetGamma(), 0.0f);
    font->SetContrast(2);
    EXPECT_EQ(font->GetContrast(), 1.0f);
    float x = 0, y = 0, second = 0;
    // Each axis is limited on its own, 0 to 0.01 and 5000 to 1000, so a scale of zero does not get
    // through.
    font->SetScale(0, 5000);
    font->GetScale(&x, &y);
    EXPECT_FLOAT_EQ(x, 0.01f);
    EXPECT_FLOAT_EQ(y, 1000.0f);
    font->SetSpacingScale(0.01f);
    font->GetSpacingScale(&x, &second);
    EXPECT_FLOAT_EQ(x, 0.1f);
    EXPECT_EQ(second, 1.0f);
    int32_t encoding = 0;
    // The negative values are shorthands and read back as what they were turned into: -2 as 8, -1
    // as 1252.
    font->SetTextEncoding(-2);
    font->GetTextEncoding(&encoding);
    EXPECT_EQ(encoding, 8);
    font->SetTextEncoding(-1);
    font->GetTextEncoding(&encoding);
    EXPECT_EQ(encoding, 1252);
    font->SetRenderMode(0);
    EXPECT_EQ(font->GetRenderMode(), 1);
    // 0xFF tries eight bits and 0x3C remains: 0x01 and 0x02 are left to the file, and 0x40 and
    // 0x80 are dropped.
    font->SetStyleBits(0xFF, true);  // bold and italic only come from the file
    EXPECT_EQ(font->GetStyle(), 0x3Cu);
    EXPECT_TRUE(font->HasStyleBits(0x0C));
    EXPECT_FALSE(font->HasStyleBits(0x01));
    EXPECT_TRUE(font->SupportsCodePage(437));  // not in the table: true without a file
    EXPECT_TRUE(font->SupportsCodePage(8));
    EXPECT_FALSE(font->SupportsCodePage(1251));  // in the table, but no file to ask
    EXPECT_TRUE(font->IsFixedPitchValue(2));
    EXPECT_FALSE(font->IsFixedPitchValue(1));
}

// Ascender and descender are 16.16 fixed point, the descender negative, so the height is their
// difference cut to whole pixels: 20.99998 + 7 gives 27. For PostScript 27 + 1 = 28 stays, but 28
// + 1 = 29 is above 28 and becomes 30.
TEST(FontMetrics, LineHeightRule) {
    struct Case {
        int64_t ascender, descender, gap;
        bool postScript;
        uint32_t expected;
    } cases[] = {
        {0, 0, 0, false, 1},                     // nothing: one pixel
        {20 << 16, -7 << 16, 0, false, 27},      // TrueType keeps its height
        {20 << 16, -7 << 16, 0, true, 28},       // PostScript: one more
        {20 << 16, -8 << 16, 0, true, 30},       // and one more again above 28
        {(20 << 16) + 0xFFFF, -7 << 16, 0, false, 27},  // truncated
    };
    for (const Case& c : cases)
        EXPECT_EQ(cKRFont::LineHeightOf(c.ascender, c.descender, c.gap, c.postScript), c.expected)
            << c.ascender << " " << c.descender << " " << c.postScript;
}

TEST_F(FontObjectTest, MetricsFollowTheSizeAndSpacing) {
    // At size 16 the cell comes to 2384 * 16 / 2048 = 18.625 and the baseline to 14.85; both are
    // cut down, to 18 and 14.
    auto font = OpenFont(kDejaVuSans, 16);
    // DejaVu Sans: ascender 1901, descender -483, line gap 0 at 2048 units per em.
    EXPECT_EQ(font->GetCellHeight(), (1901 + 483) * 16 / 2048);
    EXPECT_EQ(font->GetBaseline(), 1901 * 16 / 2048);
    // The 3 widens each advance and the 5 goes above the text: the line grows from 18 to 23 pixels
    // and the baseline moves from 14 to 19, which leaves the descent at 4.
    font->SetSpacing(3, 5);
    EXPECT_EQ(font->GetLineHeight(), font->GetCellHeight() + 5);
    EXPECT_EQ(font->GetBaseline(), 1901 * 16 / 2048 + 5);
    EXPECT_EQ(font->GetDescent(), font->GetLineHeight() - font->GetBaseline());
    // Asking for the glyph also puts it into the cache, and the refused SetSize below depends on
    // that.
    EXPECT_EQ(font->GetCharAdvance(u"a", 1), Object(font.Get())->GetGlyph('a')->advance + 3);

    // Once a glyph is cached the size stays.
    const int32_t height = font->GetCellHeight();
    EXPECT_FALSE(font->SetSize(40));
    EXPECT_EQ(font->GetSize(), 16u);
    EXPECT_EQ(font->GetCellHeight(), height);
    font->SetScale(1.0f, 2.0f);  // empties the caches; the metrics stay
    EXPECT_EQ(font->GetCellHeight(), height);
    EXPECT_TRUE(font->SetSize(40));
    EXPECT_GT(font->GetCellHeight(), height);
}

TEST_F(FontObjectTest, CodePagesNeedTheirSampleCharacters) {
    auto sans = OpenFont(kDejaVuSans, 16);
    auto thai = OpenFont(kGaruda, 16);
    EXPECT_TRUE(sans->SupportsCodePage(1251));
    EXPECT_TRUE(sans->SupportsCodePage(1253));
    EXPECT_FALSE(sans->SupportsCodePage(874));
    EXPECT_FALSE(sans->SupportsCodePage(932));
    EXPECT_TRUE(thai->SupportsCodePage(874));
    // With no characters none is missing, so the answer is true; a single missing one among
    // several makes it false.
    EXPECT_TRUE(sans->HasGlyphs(u"", 0));
    EXPECT_TRUE(sans->HasGlyphs(u"Ab\u0416", 3));
    EXPECT_FALSE(sans->HasGlyphs(u"A\u4E00", 2));
}

struct ShapeCase {
    const char* name;
    std::u16string text;
    std::u16string shaped;
};

// Each form replaces one character by one, so indexes into the text still fit and the map stays
// empty. What stands before a tone decides its form: U+0E48 becomes U+F70A on a plain consonant,
// U+F705 on a tall one and U+F713 above a vowel that was moved left.
TEST(ThaiShaper, PresentationForms) {
    const ShapeCase cases[] = {
        {"tone on a consonant moves down", u"\u0E01\u0E48", u"\u0E01\uF70A"},
        {"tone on a tall consonant moves down and left", u"\u0E1B\u0E48", u"\u0E1B\uF705"},
        {"vowel above a tall consonant moves left, the tone stays up", u"\u0E1B\u0E34\u0E48", u"\u0E1B\uF701\uF713"},
        {"tone above a vowel stays", u"\u0E01\u0E34\u0E48", u"\u0E01\u0E34\u0E48"},
        {"yo ying loses its tail over a vowel below", u"\u0E0D\u0E38", u"\uF70F\u0E38"},
        {"tone after a vowel below a tall consonant", u"\u0E1B\u0E38\u0E48", u"\u0E1B\u0E38\uF705"},
        {"thanthakhat on a consonant", u"\u0E01\u0E4C", u"\u0E01\uF70E"},
        {"no form keeps the character", u"\u0E01\u0E4D", u"\u0E01\u0E4D"},
        {"other text stays", u"abc", u"abc"},
    };
    for (const ShapeCase& c : cases) {
        std::u16string text = c.text;
        std::vector<int32_t> map;
        KRThaiShape(text, &map);
        EXPECT_EQ(text, c.shaped) << c.name;
        EXPECT_TRUE(map.empty()) << c.name;  // nothing was rewritten
    }
}

TEST_F(FontObjectTest, SaraAmIsSplitBeforeTheFormsWithASourceMap) {
    auto font = OpenFont(kGaruda, 16);
    const char16_t text[] = u"\u0E01\u0E48\u0E33";
    // U+0E33 is split into U+0E4D and U+0E32, and the first half moves in front of the tone. As
    // this happens before the forms are chosen, the tone follows a mark above the consonant and
    // keeps its plain code instead of becoming U+F70A.
    const cKRFont::cConvertedText converted = Object(font.Get())->ConvertText(text, 3, 0, true);
    EXPECT_EQ(std::u16string(converted.chars, converted.count), u"\u0E01\u0E4D\u0E48\u0E32");
    // Entry i is the source index of output character i: both halves of the split vowel point to 2
    // and the tone to 1. The fifth entry, 3, stands for the end of the text.
    EXPECT_EQ(Object(font.Get())->SourceMap(), (std::vector<int32_t>{0, 2, 1, 2, 3}));

    // Text without anything to shape is used in place.
    const char16_t latin[] = u"Latin";
    // The same pointer comes back, so nothing was copied and the result lives only as long as the
    // caller's text.
    EXPECT_EQ(Object(font.Get())->ConvertText(latin, 5, 0, false).chars, latin);
    // UTF-8 text converts the same way.
    font->SetTextEncoding(8);
    const std::string utf8 = "\xE0\xB8\x81\xE0\xB9\x88\xE0\xB8\xB3";
    // The length counts bytes, nine for three characters, and the third argument is 1 for byte
    // text where UTF-16 text takes 0.
    const cKRFont::cConvertedText fromUtf8 = Object(font.Get())->ConvertText(utf8.data(), uint32_t(utf8.size()), 1, true);
    EXPECT_EQ(std::u16string(fromUtf8.chars, fromUtf8.count), u"\u0E01\u0E4D\u0E48\u0E32");
}

TEST_F(FontObjectTest, ThaiFaceCarriesThePresentationFormsItIsShapedInto) {
    auto font = OpenFont(kGaruda, 24, 3);
    for (char16_t form = 0xF701; form <= 0xF717; ++form)
        EXPECT_TRUE(font->HasGlyphs(&form, 1)) << std::hex << uint32_t(form);
    // The shifted tone mark sits lower than the plain one and is drawn for it.
    const cKRGlyphEntry* plain = Object(font.Get())->GetGlyph(0x0E48);
    const cKRGlyphEntry* lowered = Object(font.Get())->GetGlyph(0xF70A);
    ASSERT_TRUE(plain && lowered);
    // top counts downwards, so the lower mark has the larger value.
    EXPECT_GT(lowered->top, plain->top);
    EXPECT_TRUE(font->HasGlyphs(u"\u0E01\u0E48\u0E33", 3));
}

TEST_F(FontObjectTest, CharactersWithoutAGlyph) {
    auto font = OpenFont(kDejaVuSans, 16);
    cKRFont* object = Object(font.Get());
    // Unmapped: the replacement, the space, shows nothing, so the hollow square half a
    // line high stands in; control characters keep the space's blank glyph.
    const cKRGlyphEntry* space = object->GetGlyph(' ');
    const cKRGlyphEntry* cjk = object->GetGlyph(0x4E00);
    const cKRGlyphEntry* control = object->GetGlyph(0x01);
    ASSERT_TRUE(space && cjk && control);
    const int32_t half = font->GetCellHeight() / 2;
    EXPECT_EQ(cjk->x1 - cjk->x0, half);
    EXPECT_EQ(cjk->y1 - cjk->y0, half);
    EXPECT_EQ(cjk->advance, half);
    EXPECT_EQ(*object->GetGlyphCache()->At(uint32_t(cjk->x0), 0), 255);
    EXPECT_EQ(control->advance, space->advance);
    EXPECT_EQ(control->x1 - control->x0, 0);
    // Zero-width characters take no room.
    for (uint32_t c : {0x200Bu, 0xFEFFu}) {
        const cKRGlyphEntry* g = object->GetGlyph(c);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->advance, 0) << std::hex << c;
        EXPECT_EQ(g->x1 - g->x0, 0) << std::hex << c;
    }
    EXPECT_EQ(font->MeasureText(u"a\u200Bb", 3), font->MeasureText(u"ab", 2));

    // A face without a space draws a hollow square half a line high.
    TempFolder folder;
    WriteHostFile(folder.HostPath("nospace.ttf"), NamedFont(u"Boxes", u"Regular"));
    auto boxes = OpenFont(folder.HostPath("nospace.ttf"), 20);
    const int32_t w = boxes->GetCellHeight() / 2;
    // A square of two pixels or less has no inside, so its hollow could not be checked.
    ASSERT_GT(w, 2);
    cKRFont* box = Object(boxes.Get());
    const cKRGlyphEntry* g = box->GetGlyph('Z');
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x1 - g->x0, w);
    EXPECT_EQ(g->y1 - g->y0, w);
    EXPECT_EQ(g->advance, w);
    const cKRGlyphCache* cache = box->GetGlyphCache();
    for (int32_t y = 0; y < w; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const bool border = x == 0 || y == 0 || x == w - 1 || y == w - 1;
            EXPECT_EQ(*cache->At(uint32_t(g->x0 + x), uint32_t(y)), border ? 255 : 0) << x << "," << y;
        }
    // Zero width comes first: treated as merely missing, this character would get a box like the Z
    // above.
    const cKRGlyphEntry* zero = box->GetGlyph(0x200B);
    EXPECT_EQ(zero->advance, 0);
    EXPECT_EQ(zero->x1, zero->x0);
}

TEST_F(FontObjectTest, SlightlyTighterSpacingOnlyNarrowsSpaces) {
    auto normal = OpenFont(kDejaVuSans, 32);
    auto tight = OpenFont(kDejaVuSans, 32);
    tight->SetSpacingScale(0.99f);
    for (char16_t c : std::u16string(u"aWm.")) EXPECT_EQ(tight->GetCharAdvance(&c, 1), normal->GetCharAdvance(&c, 1));
    EXPECT_EQ(tight->GetCharAdvance(u" ", 1), normal->GetCharAdvance(u" ", 1) - 1);
    auto wide = OpenFont(kDejaVuSans, 32);
    wide->SetSpacingScale(2.0f);
    // One pixel is allowed for rounding, as scaling before rounding can come out lower than
    // doubling a rounded advance: 10.6 doubled is 21.2, cut to 21, but 11 doubled is 22.
    EXPECT_GE(wide->GetCharAdvance(u"W", 1), 2 * normal->GetCharAdvance(u"W", 1) - 1);
}

TEST_F(FontObjectTest, GammaEmptiesOnlyTheGreyCache) {
    auto font = OpenFont(kDejaVuSans, 16, 1);
    cKRFont* object = Object(font.Get());
    font->PreloadGlyphs(u"ab", 2);
    // Render mode 1 filled the monochrome cache and mode 3 fills the grey one, so the same letters
    // are then held in both.
    font->SetRenderMode(3);
    font->PreloadGlyphs(u"ab", 2);
    EXPECT_TRUE(object->MonochromeCache().HoldsGlyphs());
    EXPECT_TRUE(object->GreyCache().HoldsGlyphs());
    font->SetGamma(2.2f);
    EXPECT_TRUE(object->MonochromeCache().HoldsGlyphs());
    EXPECT_FALSE(object->GreyCache().HoldsGlyphs());
    EXPECT_EQ(object->CoverageTable().size(), 256u);
    EXPECT_EQ(object->CoverageTable()[255], 255);
    EXPECT_LT(object->CoverageTable()[128], 128);  // gamma above 1 darkens the middle
    font->SetGamma(1.0f);
    // Gamma 1 changes no value, so there is no table at all, and code that uses it must expect it
    // to be empty.
    EXPECT_TRUE(object->CoverageTable().empty());
}

TEST_F(FontObjectTest, UnderlineRunsAcrossTheAdvanceAndKeepsTheInkInPlace) {
    auto plain = OpenFont(kDejaVuSans, 16, 1);
    auto underlined = OpenFont(kDejaVuSans, 16, 1);
    underlined->SetStyleBits(kKRFontStyleUnderline, true);
    cKRFont* a = Object(plain.Get());
    cKRFont* b = Object(underlined.Get());
    const cKRGlyphEntry* dot = a->GetGlyph('.');
    const cKRGlyphEntry* barred = b->GetGlyph('.');
    ASSERT_TRUE(dot && barred);
    // Without a bearing there would be nothing to move, and with ink as wide as the advance the
    // bar could not be seen to reach beyond it.
    ASSERT_GT(dot->left, 0);
    ASSERT_LT(dot->x1 - dot->x0, dot->advance);
    // The box starts at the pen and spans the advance plus the moved bearing.
    EXPECT_EQ(barred->left, 0);
    EXPECT_EQ(barred->x1 - barred->x0, dot->advance + dot->left);
    // Under 16 pixels the bar is one row, two from 16 to 25.
    const int32_t row = underlined->GetBaseline() + 2 - barred->top;
    // The bar starts two pixels below the baseline, and taking off the image's top turns that
    // place on the line into a row of the image. At size 16 this row and the next must be full
    // across the whole box.
    for (int32_t x = 0; x < barred->x1 - barred->x0; ++x) {
        EXPECT_EQ(*b->GetGlyphCache()->At(uint32_t(barred->x0 + x), uint32_t(row)), 255) << x;
        EXPECT_EQ(*b->GetGlyphCache()->At(uint32_t(barred->x0 + x), uint32_t(row + 1)), 255) << x;
    }
    // The dot's ink stands at the same pen offset as without the underline.
    for (int32_t y = 0; y < dot->y1; ++y)
        for (int32_t x = 0; x < dot->x1 - dot->x0; ++x)
            EXPECT_EQ(*b->GetGlyphCache()->At(uint32_t(barred->x0 + dot->left + x), uint32_t(y + dot->top - barred->top)),
                      *a->GetGlyphCache()->At(uint32_t(dot->x0 + x), uint32_t(y)))
                << x << "," << y;
}

TEST_F(FontObjectTest, StripGrowsWithoutMovingCachedImages) {
    auto font = OpenFont(kDejaVuSans, 24, 3);
    cKRFont* object = Object(font.Get());
    // The entry is kept and read again after the strip has grown, so entries must stay where they
    // are just like the images.
    const cKRGlyphEntry* w = object->GetGlyph('W');
    std::vector<uint8_t> image;
    for (int32_t y = w->y0; y < w->y1; ++y)
        for (int32_t x = w->x0; x < w->x1; ++x) image.push_back(*object->GreyCache().At(uint32_t(x), uint32_t(y)));
    const uint32_t width = object->GreyCache().Width();
    for (char16_t c = 0x21; c < 0x17F; ++c) object->GetGlyph(c);
    EXPECT_GT(object->GreyCache().Width(), width);
    std::vector<uint8_t> again;
    for (int32_t y = w->y0; y < w->y1; ++y)
        for (int32_t x = w->x0; x < w->x1; ++x) again.push_back(*object->GreyCache().At(uint32_t(x), uint32_t(y)));
    EXPECT_EQ(image, again);
    EXPECT_EQ(object->GetGlyph('W'), w);
}

}  // namespace

namespace {

TEST_F(FontObjectTest, HugeSizesGrowTheStripByFewerImagesAtATime) {
    auto font = OpenFont(kDejaVuSans, 5000, 3);
    EXPECT_EQ(font->GetSize(), 2048u);
    cKRFont* object = static_cast<cKRFont*>(font.Get());
    const cKRGlyphEntry* w = object->GetGlyph('W');
    ASSERT_TRUE(w);
    EXPECT_GT(w->x1 - w->x0, 1000);
    const cKRGlyphCache& cache = object->GreyCache();
    // The limit is 64 << 20 = 67,108,864 pixels. The product is taken in 64 bits, so that an
    // oversized strip fails the check instead of wrapping to a small number.
    EXPECT_LE(uint64_t(cache.Width()) * (cache.Height() + 4), uint64_t(64) << 20);
    EXPECT_GE(cache.Width(), uint32_t(w->x1));
    EXPECT_TRUE(object->GetGlyph('M'));
}

}  // namespace

namespace {

// Counts its references, so that a test sees whether the font let it go.
class CountingRenderer final : public cIKRFontRenderer {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++references; }
    // Counts down without deleting anything, because the test keeps the object on its stack.
    uint32_t Release() override { return --references; }
    bool Attach(cIKRFont*) override { return ++attached, true; }
    bool Detach(cIKRFont*) override { return --attached, true; }
    bool BeginDraw(cIKRFont*, cITovBuffer*, int32_t) override { return true; }
    void EndDraw(cIKRFont*, cITovBuffer*, int32_t) override {}
    bool DrawGlyphs(cIKRFont*, cITovBuffer*, const cKRGlyphPlacement*, uint32_t, int32_t, const uint32_t*,
                    const cKRRect*) override {
        return true;
    }
    // Starts at 0 because the test takes no reference itself, so the number is exactly what the
    // font holds.
    uint32_t references = 0;
    int32_t attached = 0;
};

TEST_F(FontObjectTest, RenderersAreHeldOnceAndLetGoWithTheFont) {
    // Declared before the fonts, so it outlives them and is still there when they release it.
    CountingRenderer renderer;
    {
        cKRAutoRef<cIKRFont> font;
        ASSERT_TRUE(KRCreateInstance(cKRFont::kCLSID, font.Receive()));
        font->SetRenderer(&renderer);
        font->SetRenderer(&renderer);  // the same renderer again changes nothing
        EXPECT_EQ(renderer.references, 1u);
        EXPECT_EQ(renderer.attached, 1);
        EXPECT_EQ(font->GetRenderer(), &renderer);
    }  // never opened: the last release still lets the renderer go
    EXPECT_EQ(renderer.references, 0u);
    EXPECT_EQ(renderer.attached, 0);

    auto font = OpenFont(kDejaVuSans, 12);
    font->SetRenderer(&renderer);
    EXPECT_EQ(renderer.references, 1u);
    font->Close();
    EXPECT_EQ(renderer.references, 0u);
}

}  // namespace

namespace {

// The offset of a table in a built font's directory.
size_t TableOffset(const Bytes& font, const char* tag) {
    // The directory is big-endian: the table count is at byte 4, and records of 16 bytes follow
    // from byte 12, each with the tag first and the offset at its byte 8. Record 2 thus starts at
    // 12 + 32 = 44.
    const size_t count = size_t(font[4] << 8 | font[5]);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* record = font.data() + 12 + 16 * i;
        if (std::equal(tag, tag + 4, record))
            return size_t(record[8]) << 24 | size_t(record[9]) << 16 | size_t(record[10]) << 8 | record[11];
    }
    // 0 is free to mean not found, since the font's header stands there and no table can.
    return 0;
}

TEST_F(FontObjectTest, FaceWithAHugeMaximumAdvanceOpensAndMeasures) {
    Bytes font = NamedFont(u"Wide", u"Regular");
    const size_t hhea = TableOffset(font, "hhea");
    ASSERT_NE(hhea, 0u);
    // 0xE7E8 is 59368 only as an unsigned number; read as signed 16 bits it would be -6168. The
    // bytes are patched into the finished font and its checksums are left as they were.
    font[hhea + 10] = 0xE7;  // advanceWidthMax 59368 units
    font[hhea + 11] = 0xE8;
    TempFolder folder;
    WriteHostFile(folder.HostPath("wide.ttf"), font);
    auto wide = OpenFont(folder.HostPath("wide.ttf"), 40);
    EXPECT_GT(wide->GetLineHeight(), 0);
    EXPECT_GT(wide->MeasureText(u"AB", 2), 0);
}

// A face claiming lines thousands of pixels high at a small size gets lines (and box glyphs
// for characters it lacks) no larger than its size can need.
TEST_F(FontObjectTest, HugeVerticalMetricsAreBoundedByTheSize) {
    Bytes font = NamedFont(u"Tall", u"Regular");
    const size_t hhea = TableOffset(font, "hhea");
    ASSERT_NE(hhea, 0u);
    // The extremes of a signed 16-bit number: 32767, -32768 and 32767. They are written behind the
    // four version bytes of hhea.
    const uint8_t metrics[6] = {0x7F, 0xFF, 0x80, 0x00, 0x7F, 0xFF};  // ascender, descender, line gap
    std::copy(metrics, metrics + 6, font.begin() + long(hhea + 4));
    TempFolder folder;
    WriteHostFile(folder.HostPath("tall.ttf"), font);
    constexpr int32_t kSize = 14;
    auto tall = OpenFont(folder.HostPath("tall.ttf"), kSize);
    EXPECT_GT(tall->GetCellHeight(), kSize);
    // Three metrics of 4 * 14 = 56 pixels make 168, and 2 more are allowed for rounding. The check
    // above shows that the metrics are limited and not thrown away.
    EXPECT_LE(tall->GetCellHeight(), 12 * kSize + 2) << "three metrics of at most four ems";
    const cKRGlyphEntry* box = Object(tall.Get())->GetGlyph(0x4E00);
    ASSERT_NE(box, nullptr);
    EXPECT_LE(box->x1 - box->x0, 6 * kSize + 1);
    EXPECT_GT(tall->MeasureText(u"A\u4E00", 2), 0);
}

}  // namespace

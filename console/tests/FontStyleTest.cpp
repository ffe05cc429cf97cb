/*
 * These tests read font style definitions of the form face, size, attributes, id, and turn them
 * into fonts. The first group checks the parsed fields, the defaults kept for items that are
 * ignored, and the reasons given for refused text. The fixture then starts a framework with the
 * font system, so the same text can be made into real fonts whose sharing and settings are
 * checked. The last test runs the shipped ini through that path and looks for the font ids that
 * the program's windows need.
 */
#include "console/NQFontStyle.h"

#include "buffers2d/TovBufferCOMDirector.h"
#include "buffers2d/tests/PlainGraphicsApp.h"
#include "fonts/IKRFont.h"
#include "fonts/IKRFontSystem.h"
#include "fonts/KRFontCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/tests/FrameWorkTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

bool Read(const std::string& text, sNQFontStyle& style, std::string* reason = nullptr) {
    cKRString why;
    // The text is passed as a start and an end pointer, so its length does not depend on a
    // terminator.
    bool ok = NQReadFontStyle(text.data(), text.data() + text.size(), style, &why);
    if (reason) *reason = why.ToStdString();
    return ok;
}

TEST(FontStyle, FaceSizeAttributesAndHexId) {
    sNQFontStyle style;
    // Commas separate the fields and also the parts of a colour. The last field is the id, so
    // "255,0,0" belongs to the colour and "1A" is read as hexadecimal.
    ASSERT_TRUE(Read("Face,12,bold|italic|color=255,0,0,1A", style));
    EXPECT_EQ(style.face.ToStdString(), "Face");
    EXPECT_EQ(style.size, 12u);
    // Bold is 1 and italic is 2.
    EXPECT_EQ(style.style, 3u);
    EXPECT_TRUE(style.hasColor);
    EXPECT_FALSE(style.hasBackground);
    // The length is given explicitly because the colour holds zero bytes, which would end a C
    // string early.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(style.color), 3), std::string("\xff\0\0", 3));
    EXPECT_EQ(style.id, 0x1Au);
    EXPECT_TRUE(style.shared);

    // Reads into the same object: the colour from the first definition must be gone. Blanks around
    // the fields are dropped, and the id may carry "0x".
    ASSERT_TRUE(Read(" DejaVu Sans , 9 , aa=bg|private , 0x68963C4C", style));
    EXPECT_EQ(style.face.ToStdString(), "DejaVu Sans");
    EXPECT_EQ(style.antialias, 3);
    EXPECT_FALSE(style.shared);
    EXPECT_FALSE(style.hasColor);
    EXPECT_EQ(style.id, 0x68963C4Cu);
}

// Each line's attribute field against what it sets; untouched fields keep their defaults.
TEST(FontStyle, AttributeItems) {
    // The defaults are 1 for the two scales and 0 for the rest. An item that is unknown, malformed
    // or out of bounds leaves its field at the default and does not make the definition fail.
    struct Case {
        const char* attributes;
        uint32_t style;
        int32_t antialias;
        float gamma, sharpness, xScale, yScale;
        int32_t lineSpacing, charSpacing;
    };
    // Style bits add up: underline 4, strike 8 and shadow 16 make 0x1C. Names match in any case
    // but values do not, so "aa=BG" is ignored. Numbers that are too long or too large, such as
    // 1e400, are ignored as well.
    const Case cases[] = {
        {"under|strike|shadow", 0x1C, 0, 0, 0, 1, 1, 0, 0},
        {"UNDERLINE|StrikeThrough|Bold", 0x0D, 0, 0, 0, 1, 1, 0, 0},
        {"aa=none", 0, 1, 0, 0, 1, 1, 0, 0},
        {"aa=color|aa=background", 0, 3, 0, 0, 1, 1, 0, 0},
        {"aa=BG", 0, 0, 0, 0, 1, 1, 0, 0},                        // values are used as written
        {"aa = bg|bold = |gamma =2", 0, 0, 0, 0, 1, 1, 0, 0},     // blanks around "=" ignore the item
        {"gamma=1.8|sharpness=-0.5|xscale=2|yscale=0.5", 0, 0, 1.8f, -0.5f, 2, 0.5f, 0, 0},
        {"gamma=2|gamma=3", 0, 0, 3, 0, 1, 1, 0, 0},              // the last value counts
        {"linespacing=4|charspacing=-2", 0, 0, 0, 0, 1, 1, 4, -2},
        {"linespacing=1001|charspacing=12345678901234567890", 0, 0, 0, 0, 1, 1, 0, 0},  // out of bounds
        {"gamma=1e400|xscale=123456789012345678901234567890123", 0, 0, 0, 0, 1, 1, 0, 0},
        {"=bold|weight=3|", 0, 0, 0, 0, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        sNQFontStyle style;
        ASSERT_TRUE(Read(std::string("Face,10,") + c.attributes + ",0", style));
        EXPECT_EQ(style.style, c.style);
        EXPECT_EQ(style.antialias, c.antialias);
        EXPECT_FLOAT_EQ(style.gamma, c.gamma);
        EXPECT_FLOAT_EQ(style.sharpness, c.sharpness);
        EXPECT_FLOAT_EQ(style.xScale, c.xScale);
        EXPECT_FLOAT_EQ(style.yScale, c.yScale);
        EXPECT_EQ(style.lineSpacing, c.lineSpacing);
        EXPECT_EQ(style.charSpacing, c.charSpacing);
    }
}

TEST(FontStyle, Colours) {
    sNQFontStyle style;
    // Missing parts count as 0: "1,2" gives 1, 2, 0 and ",7" gives 0, 7, 0. The final 1 is the id
    // and not the blue of the second colour.
    ASSERT_TRUE(Read("F,10,bgcolor=1,2|color=,7,1", style));
    EXPECT_TRUE(style.hasBackground);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(style.background), 3), std::string("\1\2\0", 3));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(style.color), 3), std::string("\0\7\0", 3));
    EXPECT_EQ(style.id, 1u);  // the last field is the id
    // 256 and -1 do not fit a colour byte, so both colours are ignored while the definition and
    // its id are still read.
    ASSERT_TRUE(Read("F,10,color=256,0,0|bgcolor=-1,0,0,5", style));
    EXPECT_FALSE(style.hasColor);
    EXPECT_FALSE(style.hasBackground);
    EXPECT_EQ(style.id, 5u);
}

TEST(FontStyle, RefusedDefinitions) {
    // The reason is a part of the expected message. The number of digits is checked before the
    // range, so a size of twenty nines is refused for its length and not as above 2048.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"", "no face and size"},
        {"Face", "no face and size"},
        {",12,bold,1", "no face and size"},
        {"Face,0,bold,1", "size 0 is not within 1-2048"},
        {"Face,2049,,1", "size 2049 is not within 1-2048"},
        {"Face,99999999999999999999,,1", "is not a decimal number of at most 9 digits"},
        {"Face,-12,,1", "is not a decimal number"},
        {"Face,12px,,1", "is not a decimal number"},
        {"a,1,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y", "more than 24 fields"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        sNQFontStyle style;
        std::string reason;
        EXPECT_FALSE(Read(c.text, style, &reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
    sNQFontStyle style;
    // 2048 is the largest size accepted, and the attributes and the id may be left out.
    ASSERT_TRUE(Read("Face,2048", style));
    EXPECT_EQ(style.id, 0u);
}

class FontStyleFonts : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        // The font system comes from these directors, so they are linked and started before it is
        // looked up.
        LinkDirectors({GetTovBufferCOMDirector(), GetKRFontCOMDirector()});
        ASSERT_TRUE(GetKRFontCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_NE(KRGetFontSystem(), nullptr);
    }
    void TearDown() override {
        // Service pointers cached during the test would outlive this framework and be used by the
        // next test.
        KRResetCachedServices();
        FrameWorkFixture::TearDown();
    }
    cKRAutoRef<cIKRFont> Parse(const std::string& text, uint32_t& id) {
        cKRAutoRef<cIKRFont> font;
        // Adopt takes over the reference that the parser returns without adding another, and a
        // refused definition gives an empty reference.
        font.Adopt(NQParseFontStyle(text.data(), text.data() + text.size(), id));
        return font;
    }
};

TEST_F(FontStyleFonts, MakesTheFontOfTheFaceSizeAndStyle) {
    uint32_t id = 0;
    cKRAutoRef<cIKRFont> font = Parse("DejaVu Sans,12,bold|italic|color=255,0,0,1A", id);
    ASSERT_TRUE(font);
    EXPECT_EQ(id, 0x1Au);
    EXPECT_EQ(font->GetSize(), 12u);
    EXPECT_TRUE(font->HasStyleBits(3));
    cKRString face;
    font->GetFaceName(face);
    EXPECT_EQ(face.ToStdString(), "DejaVu Sans");

    // A definition that is refused, or a null range, makes no font and leaves the caller's id as
    // it was.
    id = 7;
    EXPECT_FALSE(Parse("DejaVu Sans,0,bold,1B", id));
    EXPECT_EQ(NQParseFontStyle(nullptr, nullptr, id), nullptr);
    EXPECT_EQ(id, 7u);
}

TEST_F(FontStyleFonts, PrivateFontsAreNotShared) {
    uint32_t id = 0;
    cKRAutoRef<cIKRFont> shared1 = Parse("DejaVu Sans,14,,1", id);
    cKRAutoRef<cIKRFont> shared2 = Parse("DejaVu Sans,14,,1", id);
    cKRAutoRef<cIKRFont> own1 = Parse("DejaVu Sans,14,aa=bg|private,1", id);
    cKRAutoRef<cIKRFont> own2 = Parse("DejaVu Sans,14,aa=bg|private,1", id);
    ASSERT_TRUE(shared1 && shared2 && own1 && own2);
    // The same shared definition gives the same font object twice, while "private" makes a new one
    // for each call.
    EXPECT_EQ(shared1.Get(), shared2.Get());
    EXPECT_NE(own1.Get(), own2.Get());
    EXPECT_NE(own1.Get(), shared1.Get());
}

TEST_F(FontStyleFonts, SettingsGoToTheFontPackedForTheScreen) {
    uint32_t id = 0;
    // A private font, so the settings applied below cannot change one that other code shares.
    cKRAutoRef<cIKRFont> font = Parse("DejaVu Sans,10,private,2", id);
    ASSERT_TRUE(font);
    cKRAutoRef<PlainGraphicsApp> graphics;
    graphics.Adopt(new PlainGraphicsApp);

    sNQFontStyle style;
    ASSERT_TRUE(Read("DejaVu Sans,10,aa=bg|color=255,0,0|gamma=2|sharpness=0.5|xscale=2|charspacing=3,2", style));
    NQApplyFontStyle(font.Get(), style, graphics.Get());
    EXPECT_EQ(font->GetRenderMode(), 3);
    // The colour is stored with alpha in the top byte, so 255,0,0 becomes 0xFFFF0000, fully
    // opaque.
    EXPECT_EQ(font->GetTextColor(), 0xFFFF0000u);
    // With a text colour but no "bgcolor" the background is 0, unlike the definition without any
    // colours further down.
    EXPECT_EQ(font->GetBackgroundColor(), 0u);
    EXPECT_FLOAT_EQ(font->GetGamma(), 2.0f);
    EXPECT_FLOAT_EQ(font->GetContrast(), 0.5f);
    float x = 0, y = 0;
    font->GetScale(&x, &y);
    EXPECT_FLOAT_EQ(x, 2.0f);
    EXPECT_FLOAT_EQ(y, 1.0f);
    int32_t character = 0, line = 0;
    // Character spacing comes first and line spacing second.
    font->GetSpacing(&character, &line);
    EXPECT_EQ(character, 3);
    EXPECT_EQ(line, 0);

    // Without colours: black text on the font's own background.
    ASSERT_TRUE(Read("DejaVu Sans,10,aa=none,2", style));
    // Applied to the same font, so the red text and the zero background from before must be
    // replaced and not merely left alone.
    NQApplyFontStyle(font.Get(), style, graphics.Get());
    EXPECT_EQ(font->GetTextColor(), 0xFF000000u);
    EXPECT_EQ(font->GetBackgroundColor(), sNQFontStyle::kOwnBackground);
    EXPECT_EQ(font->GetRenderMode(), 1);
}

// Every style the program ships makes a font of the machine's faces, and together they
// give every font id the program's windows ask for.
TEST_F(FontStyleFonts, TheShippedStylesAllMakeFonts) {
    std::ifstream file(std::string(KR_DATA_DIR) + "/Res/UI/Fonts/FontStyle.ini");
    ASSERT_TRUE(file);
    std::map<std::string, uint32_t> styles;
    bool inSection = false;
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // The header has to match the whole line; entries of other sections are skipped.
            inSection = line == "[Font Styles]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos) continue;
        // Cuts the blanks before "=": in "main9 = X" the last non-blank before position 6 is at 4,
        // so five characters are kept.
        const std::string name = line.substr(0, line.find_last_not_of(' ', equals - 1) + 1);
        const std::string value = line.substr(line.find_first_not_of(' ', equals + 1));
        uint32_t id = 0;
        cKRAutoRef<cIKRFont> font = Parse(value, id);
        EXPECT_TRUE(font) << name << " = " << value;
        // A name that appears twice keeps the id of its last line.
        styles[name] = id;
    }
    EXPECT_EQ(styles.count("main9"), 1u);
    // Several styles may give the same id. A set holds it once, so a count of 1 below means that
    // at least one style gives it.
    std::set<uint32_t> ids;
    for (const auto& [name, id] : styles) ids.insert(id);
    for (uint32_t wanted : {0x68963C4Cu, 0x68963C54u, 0xE2B14587u, 0x6C17C8F0u, 0xA85F1A83u, 0xE9C86C9Du, 0xC8963C5Cu,
                            0xAD76C7CBu})
        EXPECT_EQ(ids.count(wanted), 1u) << std::hex << wanted;
}

}  // namespace

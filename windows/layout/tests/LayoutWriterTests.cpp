// The layout writer's forms: escaped texts, 32-bit numbers, floats in the C locale, font
// names that read back whole, identities of windows without recorded ids, typed values,
// and the key lists the writer reads back.
#include "framework/text/KRVariant.h"
#include "windows/layout/KRWinScriptResources.h"
#include "windows/layout/KRWinScriptWriter.h"
#include "windows/layout/tests/LayoutTestSupport.h"

#include <gtest/gtest.h>

namespace {

// A fresh line per row makes the comparison cover the whole output, including the blank that
// closes an attribute. The ampersand, the angle brackets and the double quote become entities,
// while a single quote can stay because the value stands between double quotes. An empty text
// still writes its attribute.
TEST(LayoutWriterForms, TextsEscapeTheCharactersThatEndThem) {
    const struct {
        const char* text;
        const char* written;
    } kCases[] = {
        {"A&B", "caption=\"A&amp;B\" "},
        {"<x>", "caption=\"&lt;x&gt;\" "},
        {"say \"hi\"", "caption=\"say &quot;hi&quot;\" "},
        {"plain 'one'", "caption=\"plain 'one'\" "},
        {"", "caption=\"\" "},
    };
    for (const auto& c : kCases) {
        cKRWinScriptLine line(nullptr);
        line.Text("caption", c.text);
        EXPECT_EQ(line.Line(), c.written) << c.text;
    }
}

TEST(LayoutWriterForms, NumbersKeepThirtyTwoBitsAndFloatsUseThePoint) {
    cKRWinScriptLine line(nullptr);
    line.Hex("id", 0xffffffffu);
    line.Dec("x", -5);
    // 4000000000 lies above 2147483647, so a trip through a signed 32-bit number would print it as
    // -294967296.
    line.Unsigned("u", 4000000000u);
    // Key parts are padded to eight hex digits and carry no 0x: 0x12 becomes 00000012. Key writes
    // two parts, FullKey three.
    line.Key("image", 0x856ddbac, 0x12);
    line.FullKey("thumb", 0x856ddbac, 1, 2);
    EXPECT_EQ(line.Line(),
              "id=0xffffffff x=-5 u=4000000000 image={856ddbac,00000012} thumb={856ddbac,00000001,00000002} ");
    EXPECT_EQ(KRWinScriptFormatFloat(1.5), "1.500000");
    EXPECT_EQ(KRWinScriptFormatFloat(-0.25), "-0.250000");
    // Large values stay in plain digits; an exponent form such as 1e+06 would fail here.
    EXPECT_EQ(KRWinScriptFormatFloat(1e6), "1000000.000000");
}

// A plain name such as main9 goes out bare. A blank, an equals sign, an angle bracket or a quote
// in the name brings the quoted form, which then escapes the same way as Text.
TEST(LayoutWriterForms, FontNamesThatWouldNotReadBackWholeAreQuoted) {
    const struct {
        const char* name;
        const char* written;
    } kCases[] = {
        {"main9", "font=main9 "},
        {"Big Font", "font=\"Big Font\" "},
        {"a=b", "font=\"a=b\" "},
        {"x<y>", "font=\"x&lt;y&gt;\" "},
        {"q\"", "font=\"q&quot;\" "},
    };
    for (const auto& c : kCases) {
        cKRWinScriptLine line(nullptr);
        line.FontName("font", c.name);
        EXPECT_EQ(line.Line(), c.written) << c.name;
    }
}

TEST_F(LayoutFixture, WriterNamesWindowsWithoutRecordedIdsByTheirInterfaces) {
    cKRAutoRef<TestWin> window(new TestWin);
    window->SetArea(1, 2, 11, 22);
    cKRString out;
    ASSERT_TRUE(KRWinScriptWriteElement(window.Get(), out));
    // rfind with position 0 tests the start of the text alone: 0 means the line begins so, npos
    // that it does not.
    EXPECT_EQ(std::string(out.CStr()).rfind("<LEGACY clsid=KRWin iid=IKRWin id=", 0), std::string::npos);
    EXPECT_EQ(std::string(out.CStr()).rfind("<LEGACY clsid=KRWin iid=IKRWin area=(1,2,11,22) ", 0), 0u) << out.CStr();
    EXPECT_FALSE(KRWinScriptWriteElement(nullptr, out));
}

TEST_F(LayoutFixture, WriteElementAnswersANewLineAndFalseWithoutAWindow) {
    auto result = Parse("<LEGACY clsid=KRWinCustom id=5 caption=\"A&amp;B\" winflag_fadeeffects=1>");
    ASSERT_TRUE(result && result->GetCount() == 1);
    cKRAutoRef<cIKRWinScriptHolder> holder;
    ASSERT_TRUE(result->GetHolder(0)->QueryInterface(cIKRWinScriptHolder::kIID, holder.ReceiveVoid()));
    cKRAutoRef<cIKRString> line;
    ASSERT_TRUE(holder->WriteElement(line.Receive()));
    const std::string text(line->Data(), line->Length());
    // The script gave the id as 5 and no iid; the writer pads the id to 0x00000005 and supplies
    // the interface name.
    EXPECT_EQ(text.rfind("<LEGACY clsid=KRWinCustom iid=IKRWinCustom id=0x00000005 ", 0), 0u) << text;
    EXPECT_NE(text.find(" caption=\"A&amp;B\" "), std::string::npos);
    // The flag was read as 1 and comes back as yes, right before the closing bracket and the line
    // end. A flag the script did not name is left out, as the next check shows.
    EXPECT_NE(text.find(" winflag_fadeeffects=yes >\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("winflag_sizeable"), std::string::npos);

    cKRAutoRef<cIKRWinScriptHolder> empty;
    cKRAutoRef<cIKRWinScriptElement> fresh;
    // Adopt takes the pointer without counting it, so the AddRef after it supplies the reference
    // that fresh gives back at the end.
    fresh.Adopt(static_cast<cIKRWinScriptElement*>(cKRWinLegacyHandler::Create()));
    fresh->AddRef();
    ASSERT_TRUE(fresh->QueryInterface(cIKRWinScriptHolder::kIID, empty.ReceiveVoid()));
    cIKRString* nothing = nullptr;
    EXPECT_FALSE(empty->WriteElement(&nothing));
    EXPECT_EQ(nothing, nullptr);
}

TEST_F(LayoutFixture, TypedValuesOfTheWrittenRangeAreWrittenWithTheirTypeNames) {
    // The uint64 is 2 to the power 64 minus 1, the largest there is, so a detour through a signed
    // or floating type would change its digits.
    auto result = Parse(
        "<LEGACY clsid=KRWinCustom wparam=\"0x03000001,sint8,-3\" wparam=\"0x03000002,uint64,18446744073709551615\" "
        "wparam=\"0x03000003,bool,1\" wparam=\"0x03000004,float64,0.5\" wparam=\"0x04000000,uint8,1\">");
    ASSERT_TRUE(result && result->GetWindow(0));
    cKRString out;
    ASSERT_TRUE(KRWinScriptWriteElement(result->GetWindow(0), out));
    const std::string text = out.CStr();
    for (const char* expected :
         {"wparam=\"0x03000001,sint8,-3\" ", "wparam=\"0x03000002,uint64,18446744073709551615\" ",
          "wparam=\"0x03000003,bool,1\" ", "wparam=\"0x03000004,float64,0.500000\" "})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in " << text;
    EXPECT_EQ(text.find("0x04000000"), std::string::npos);  // outside the written range
}

TEST_F(LayoutFixture, KeyListsInsertAtAnyPlaceUpToTheirEnd) {
    cKRAutoRef<TestWin> window(new TestWin);
    constexpr uint32_t kList = 0x2c64e5c4;
    const cKRResKey a(1, 2, 3), b(4, 5, 6), c(7, 8, 9);
    EXPECT_TRUE(KRWinScriptInsertKey(window.Get(), kList, 5, a));  // a new list takes any index
    // Inserting b at 0 pushes a to 1. Index 2 then equals the count and appends c, giving b, a, c;
    // index 4 lies past the end at 3 and is refused.
    EXPECT_TRUE(KRWinScriptInsertKey(window.Get(), kList, 0, b));
    EXPECT_TRUE(KRWinScriptInsertKey(window.Get(), kList, 2, c));
    EXPECT_FALSE(KRWinScriptInsertKey(window.Get(), kList, 4, c));
    cKRResKey read;
    const cKRResKey expected[] = {b, a, c};
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(KRWinScriptGetRecordedKeyAt(window.Get(), kList, i, read));
        EXPECT_EQ(read, expected[i]) << i;
    }
    EXPECT_FALSE(KRWinScriptGetRecordedKeyAt(window.Get(), kList, 3, read));
    EXPECT_FALSE(KRWinScriptGetRecordedKey(window.Get(), kList, read));  // not exactly one key
}

}  // namespace

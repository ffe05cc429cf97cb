#include "windows/layout/tests/LayoutTestSupport.h"

// Script fragments as the element handler receives them: attribute ids in hexadecimal,
// numbers as 0x..., texts quoted. Parses that fail give "error".
TEST_F(LayoutFixture, FragmentsReachTheElementAsResolvedAttributes) {
    struct Case {
        const char* script;
        std::vector<std::string> records;
    };
    const std::vector<Case> cases = {
        {"<REC clsid=KRWinText visible>", {"ffffffff=0x592"}},
        {"<rec CLSID=krwintext>", {"ffffffff=0x592"}},
        {"<REC caption=Hello caption=yes caption=12 caption=\"12\">", {"105='Hello' 105=0x1 105=0xc 105='12'"}},
        {"<REC fillcolor=(255,128,0) transparent>", {"104='(255,128,0)' 107=none"}},
        {"<REC caption=\"&amp;lt;\" comments=\"&lt;&gt;&amp;&quot;&apos;\">", {"105='&lt;' 108='<>&\"''"}},
        {"<REC caption=\"&averylongname;&nbsp;&\">", {"105='&averylongname;&nbsp;&'"}},
        {"<!-- a --><REC id=1>", {"100=0x1"}},
        {"<REC id=0x10", {}},                      // the open start tag at the end is dropped
        {"<REC 0x100=7 4294967296=1>", {"100=0x7"}},  // numeric names; too large names nothing
        {"<REC id=4294967296>", {"100='4294967296'"}},
        // A defined word resolves as a value too, so it is removed by its quoted name.
        {"<define name=RED val=\"(255,0,0)\"><REC fillcolor=RED><define name=\"RED\"><REC fillcolor=RED>",
         {"104='(255,0,0)'", "104='RED'"}},
        {"<define name=yes val=0><REC winflag_visible=yes>", {"f01a=0x1"}},
        // Defines rename attributes too, unless a keyword has the name.
        {"<define name=thing val=0x10><define name=id val=0x11><REC thing=2 id=thing>", {"10=0x2 100=0x10"}},
        {"<\"x\">", {"error"}},
        {"<REC id = = 1>", {"error"}},
        {"<REC id=1><REC <", {"error"}},
    };
    for (const Case& c : cases) {
        RecordingElement::Records().clear();
        auto result = Parse(c.script);
        std::vector<std::string> got = RecordingElement::Records();
        if (!result) got = {"error"};
        EXPECT_EQ(got, c.records) << c.script;
    }
}

TEST_F(LayoutFixture, DefinesLastOneParse) {
    Parse("<define name=RED val=\"(255,0,0)\"><REC fillcolor=RED>");
    Parse("<REC fillcolor=RED>");
    EXPECT_EQ(RecordingElement::Records(), (std::vector<std::string>{"104='(255,0,0)'", "104='RED'"}));
}


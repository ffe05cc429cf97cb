/*
 * Feeds short markup to cKRMarkupReader and compares the callbacks it makes with an expected list.
 * Recorder is the handler and turns each callback into one line of events; the fixture binds the
 * tag name item to 5 and the attribute name size to 7, the numbers seen in those lines. The
 * dictionary tests work on cKRMarkupDictionary directly and hold it against a plain map and the
 * case rule.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/readers/KRMarkupReader.h"
#include "platform/AsciiCase.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Null is an attribute written without a value. Otherwise the type shows how the reader took the
// value: in these tests 6 is a whole number, 11 a bound double and 32782 text.
std::string Describe(cIKRVariant* value) {
    if (!value) return "none";
    cKRString text;
    value->GetAsString(text, 0, ' ');
    return "type " + std::to_string(value->GetType()) + " '" + text.ToStdString() + "'";
}

// Records every callback of the three handler interfaces as one line.
class Recorder final : public cIKRMarkupDocumentHandler,
                       public cIKRMarkupElementHandler,
                       public cIKRMarkupElementSink {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        switch (iid) {
            case cIKRUnknown::kIID:
            case cIKRMarkupDocumentHandler::kIID: return KRAnswerInterface<cIKRMarkupDocumentHandler>(this, out);
            case cIKRMarkupElementHandler::kIID: return KRAnswerInterface<cIKRMarkupElementHandler>(this, out);
            // Only this interface depends on withComplete, so one class can also act as a handler
            // that takes tags but has no completion callback.
            case cIKRMarkupElementSink::kIID:
                return withComplete && KRAnswerInterface<cIKRMarkupElementSink>(this, out);
            default: return false;
        }
    }
    uint32_t AddRef() override { return ++refs; }
    // Counts without deleting, as the recorder is a member of the fixture; TearDown uses the count
    // to find references that were not given back.
    uint32_t Release() override { return --refs; }

    bool StartDocument(cIKRMarkupReader*) override { return Add("start document"); }
    bool EndDocument(cIKRMarkupReader*, bool ok) override { return Add(ok ? "end document ok" : "end document error"); }
    bool Text(cIKRMarkupReader* reader, const cKRString& text) override {
        if (onText) onText(reader);
        return Add("text '" + text.ToStdString() + "'");
    }
    bool StartTag(cIKRMarkupReader*, uint32_t tag) override { return Add("start tag " + std::to_string(tag)); }
    bool EndTag(cIKRMarkupReader*, uint32_t tag) override { return Add("end tag " + std::to_string(tag)); }
    bool Attribute(cIKRMarkupReader*, uint32_t attribute, cIKRVariant* value) override {
        // Holds a reference, so tests can compare the variant itself and not only its text. An
        // attribute without a value leaves the former one in place, and so does the start of
        // another parse.
        if (value) lastValue = value;
        return Add("attribute " + std::to_string(attribute) + " " + Describe(value));
    }
    bool TagComplete(cIKRMarkupReader*, uint32_t tag, const tKRMarkupAttributeList& attributes) override {
        std::string line = "complete " + std::to_string(tag) + " with";
        for (const auto& a : attributes) line += " " + std::to_string(a.number);
        return Add(line);
    }

    std::vector<std::string> events;
    bool withComplete = true;
    uint32_t refs = 0;
    cKRAutoRef<cIKRVariant> lastValue;
    std::function<void(cIKRMarkupReader*)> onText;

private:
    bool Add(std::string line) {
        events.push_back(std::move(line));
        return true;
    }
};

class MarkupReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        reader.Adopt(static_cast<cKRMarkupReader*>(cKRMarkupReader::Create()));
        reader->AddRef();
        reader->SetHandler(&recorder);
        reader->SetNumber("item", 5);
        reader->SetNumber("size", 7);
    }
    void TearDown() override {
        // The reader goes first, because it holds the recorder as its handler; only then must the
        // count be 0.
        reader.Reset();
        recorder.lastValue.Reset();
        EXPECT_EQ(recorder.refs, 0u);
    }
    bool Parse(const std::string& text) {
        recorder.events.clear();
        return reader->ParseText(cKRString(text));
    }

    Recorder recorder;
    cKRAutoRef<cKRMarkupReader> reader;
};

TEST_F(MarkupReaderTest, ExampleCallbackSequence) {
    // The end tag event comes at the '>' of the same tag, with no closing tag needed, and the
    // completion with the attribute numbers follows it. "&lt;" has already been turned into '<'.
    ASSERT_TRUE(Parse("abc<item size=\"1&lt;2\">"));
    const std::vector<std::string> expected = {
        "start document", "text 'abc'", "start tag 5", "attribute 7 type 32782 '1<2'",
        "end tag 5",      "complete 5 with 7", "end document ok",
    };
    EXPECT_EQ(recorder.events, expected);
}

// A tag with an unbound name such as other is skipped without events, and the '>' inside its
// quotes does not end it. An unbound attribute is dropped, a repeated one is reported twice, and a
// plain number serves as a name: "9=1" is attribute 9. Not every reference is decoded: "&amp;"
// becomes '&', while "&copy;" and "&#65;" stay as written.
TEST_F(MarkupReaderTest, Sequences) {
    struct Case {
        const char* input;
        bool ok;
        std::vector<std::string> middle;  // between start document and end document
    };
    // A '<' inside a tag makes the parse fail after the start tag was reported, while input that
    // merely stops inside a tag succeeds, also without an end tag. 0x100000007 cut to 32 bits
    // would be 7, the number of size, so it must name nothing; 4294967295 is the largest number
    // that fits.
    const std::vector<Case> cases = {
        {"<other a=\">\" b> after", true, {"text ' after'"}},
        {"<!-- size=1 --><?item?>x", true, {"text 'x'"}},
        {"<item size>", true, {"start tag 5", "attribute 7 none", "end tag 5", "complete 5 with 7"}},
        {"<item size=0x10 unknown=3 size=word>", true,
         {"start tag 5", "attribute 7 type 6 '16'", "attribute 7 type 32782 'word'", "end tag 5",
          "complete 5 with 7 7"}},
        {"<item 9=1 unknown size=\"a&amp;b&copy;&#65;\">", true,
         {"start tag 5", "attribute 9 type 6 '1'", "attribute 7 type 32782 'a&b&copy;&#65;'", "end tag 5",
          "complete 5 with 9 7"}},
        {"<>", true, {}},
        {"<item <", false, {"start tag 5"}},
        {"<item size = = >", false, {"start tag 5"}},
        {"<item size=\"open", true, {"start tag 5"}},  // end of text inside a tag: no end tag
        {"<item size=\"", true, {"start tag 5"}},      // a quote as the last character ends the input
        {"> text", true, {"text '> text'"}},  // content runs up to the next "<"
        {"<\"q\">", false, {}},
        {"<0x20>", true, {"start tag 32", "end tag 32", "complete 32 with"}},
        // Numbers beyond 32 bits name nothing and are no numbers.
        {"<4294967296 size=1>", true, {}},
        {"<item 0x100000007=1 size=0x1FFFFFFFF>", true,
         {"start tag 5", "attribute 7 type 32782 '0x1FFFFFFFF'", "end tag 5", "complete 5 with 7"}},
        {"<item size=4294967295x>", true,
         {"start tag 5", "attribute 7 type 6 '4294967295'", "end tag 5", "complete 5 with 7"}},
        {"  \r\n", true, {"text '  \r\n'"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Parse(c.input), c.ok) << c.input;
        std::vector<std::string> expected = {"start document"};
        expected.insert(expected.end(), c.middle.begin(), c.middle.end());
        expected.push_back(c.ok ? "end document ok" : "end document error");
        EXPECT_EQ(recorder.events, expected) << c.input;
    }
}

TEST_F(MarkupReaderTest, DictionariesResolveWithoutCaseAndShadow) {
    cKRAutoRef<cKRVariant> bound(new cKRVariant(1.5));
    ASSERT_TRUE(reader->SetValue("half", bound));
    EXPECT_FALSE(reader->SetNumber("ITEM", 6));  // bound already, whatever the case
    cKRAutoRef<cIKRMarkupDictionary> top(static_cast<cKRMarkupDictionary*>(cKRMarkupDictionary::Create()));
    ASSERT_TRUE(top->SetNumber("Size", 8));
    ASSERT_TRUE(top->SetValue("text", bound));  // a tag name bound to a non-number does not resolve
    ASSERT_TRUE(reader->PushDictionary(top));
    // ITEM is not in the top dictionary and resolves to 5 in the reader's own; SIZE is found on
    // top first and gives 8, not 7. The bare value half is looked up too and gives the bound 1.5.
    ASSERT_TRUE(Parse("<ITEM SIZE=half><text size=1>"));
    EXPECT_EQ(recorder.events[1], "start tag 5");
    EXPECT_EQ(recorder.events[2], "attribute 8 type 11 '1.5'");
    EXPECT_EQ(recorder.lastValue.Get(), bound.Get());  // the dictionary's own variant
    EXPECT_EQ(recorder.events.size(), 6u);
    EXPECT_TRUE(reader->PopDictionary());
    EXPECT_FALSE(reader->PopDictionary());  // the reader's own dictionary stays
    ASSERT_TRUE(Parse("<item size=2>"));
    EXPECT_EQ(recorder.events[2], "attribute 7 type 6 '2'");
    EXPECT_TRUE(reader->Remove("size"));
    EXPECT_FALSE(reader->Remove("size"));
    EXPECT_TRUE(reader->Clear());
    ASSERT_TRUE(Parse("<item>"));
    EXPECT_EQ(recorder.events.size(), 2u);
    EXPECT_FALSE(reader->PushDictionary(nullptr));
}

// The dictionary's table against a plain map of folded names, through growth and removals
// that move probed entries back (names that collide in a small table included).
TEST(MarkupDictionary, BindsLooksUpAndRemovesLikeAPlainMap) {
    cKRAutoRef<cIKRMarkupDictionary> dictionary(static_cast<cKRMarkupDictionary*>(cKRMarkupDictionary::Create()));
    std::map<std::string, uint32_t> plain;
    // 7919 shares no factor with 1000, so i from 0 to 999 gives 1000 different keys in scattered
    // order: 1 gives "Key919" and 3 "kEY757".
    auto name = [](uint32_t i) { return (i % 3 ? "Key" : "kEY") + std::to_string(i * 7919 % 1000); };
    auto expectSame = [&] {
        for (uint32_t i = 0; i < 1000; ++i) {
            const std::string key = name(i);
            const auto found = plain.find(platform::FoldedAscii(key));
            // Lookup takes a ready hash and returns a bare pointer, Find fills a reference; both
            // must give the same variant, or null for a missing name. A failed ASSERT leaves only
            // this lambda, and the test goes on.
            cIKRVariant* looked = dictionary->Lookup(key, KRMarkupNameHash(key));
            cKRAutoRef<cIKRVariant> value;
            ASSERT_EQ(dictionary->Find(key.c_str(), value.Receive()), found != plain.end()) << key;
            ASSERT_EQ(looked, value.Get()) << key;
            if (value) {
                EXPECT_EQ(value->GetUint32(), found->second) << key;
            }
        }
        EXPECT_EQ(static_cast<cKRMarkupDictionary*>(dictionary.Get())->Count(), plain.size());
    };
    for (uint32_t i = 0; i < 600; ++i) {
        const std::string key = name(i);
        const bool added = plain.emplace(platform::FoldedAscii(key), i).second;
        EXPECT_EQ(dictionary->SetNumber(key.c_str(), i), added) << key;
    }
    expectSame();
    // Takes out the numbers ending in 0, 1, 3 and 7: the steps from 0 are 1, 2, 4 and 3, then the
    // same again from 10. Of 600 names 360 stay.
    for (uint32_t i = 0; i < 600; i += (i % 5) + 1) {
        const std::string key = name(i);
        EXPECT_EQ(dictionary->Remove(key.c_str()), plain.erase(platform::FoldedAscii(key)) == 1) << key;
    }
    expectSame();
    // From 300 to 599 the 120 removed names are added again and the other 180 refused; 300 more
    // are new, so 780 are bound.
    for (uint32_t i = 300; i < 900; ++i) {
        const std::string key = name(i);
        const bool added = plain.emplace(platform::FoldedAscii(key), i).second;
        EXPECT_EQ(dictionary->SetNumber(key.c_str(), i), added) << key;
    }
    expectSame();
    EXPECT_TRUE(dictionary->Clear());
    plain.clear();
    expectSame();
}

// Names are hashed and compared eight bytes at a time: every byte pair, alone and in the
// second word of a longer name, matches exactly when the one case rule folds them together.
TEST(MarkupDictionary, MatchesEveryBytePairAsTheCaseRuleFolds) {
    // The '#' gives way to the byte under test. In the longer name it is at index 8, the first
    // byte of the second group of eight.
    for (const std::string& around : {std::string("#"), std::string("Name_of_#_bytes")}) {
        const size_t at = around.find('#');
        for (int a = 1; a < 256; ++a) {
            cKRAutoRef<cIKRMarkupDictionary> dictionary(
                static_cast<cKRMarkupDictionary*>(cKRMarkupDictionary::Create()));
            std::string bound = around;
            bound[at] = char(a);
            ASSERT_TRUE(dictionary->SetNumber(bound.c_str(), 1));
            for (int b = 1; b < 256; ++b) {
                std::string asked = around;
                asked[at] = char(b);
                // 'A' (65) and 'a' (97) differ by 32 and must match; '@' (64) and '`' (96) also
                // differ by 32 but are no letters and must not.
                const bool same = platform::FoldAscii(char(a)) == platform::FoldAscii(char(b));
                ASSERT_EQ(dictionary->Lookup(asked, KRMarkupNameHash(asked)) != nullptr, same) << a << " " << b;
            }
        }
    }
}

// Value variants nobody kept serve later tags again; one a handler kept stays as it was
// while many tags follow, and later values are not it.
TEST_F(MarkupReaderTest, AKeptValueIsNeverGivenToALaterAttribute) {
    std::string script = "<item size=\"kept\">";
    for (int i = 0; i < 100; ++i) script += "<item size=" + std::to_string(i) + " size=\"t" + std::to_string(i) + "\">";
    cKRAutoRef<cIKRVariant> kept;
    size_t seen = 0;
    // The first parse covers only the tag whose value is kept; the second covers the 100 others,
    // with two size attributes each, hence 200.
    ASSERT_TRUE(Parse(script.substr(0, script.find('>') + 1)));
    kept = recorder.lastValue;
    ASSERT_TRUE(Parse(script.substr(script.find('>') + 1)));
    for (const std::string& event : recorder.events) seen += event.rfind("attribute 7", 0) == 0;
    EXPECT_EQ(seen, 200u);
    EXPECT_EQ(Describe(kept), "type 32782 'kept'");
    EXPECT_NE(recorder.lastValue.Get(), kept.Get());
    EXPECT_EQ(Describe(recorder.lastValue), "type 32782 't99'");
}

TEST_F(MarkupReaderTest, HandlerWithoutTagInterfacesAndNestedParse) {
    recorder.withComplete = false;
    // Set again after the flag changes, so that the reader deals with a recorder that now refuses
    // cIKRMarkupElementSink.
    reader->SetHandler(&recorder);
    // The inner parse is refused, and the outer one still runs to its normal end.
    recorder.onText = [&](cIKRMarkupReader* r) { EXPECT_FALSE(r->ParseText(cKRString("<item>"))); };
    ASSERT_TRUE(Parse("a<item size=1>"));
    EXPECT_EQ(recorder.events.back(), "end document ok");
    EXPECT_EQ(recorder.events[recorder.events.size() - 2], "end tag 5");
    recorder.onText = nullptr;
    cKRAutoRef<cIKRUnknown> user(new cKRString("user"));
    reader->SetUserObject(user);
    EXPECT_EQ(reader->GetUserObject(), user.Get());
    reader->SetUserObject(nullptr);
    reader->SetHandler(nullptr);
    EXPECT_TRUE(reader->ParseText(cKRString("<item>")));
}

TEST_F(MarkupReaderTest, ParseFile) {
    TempFolder folder;
    // The stream is a temporary, closed at the end of the statement, so the content is in the file
    // before ParseFile opens it.
    std::ofstream(folder.HostPath("layout.txt")) << "<item size=3>";
    std::ofstream(folder.HostPath("empty.txt")) << "";
    EXPECT_TRUE(reader->ParseFile(folder.Program("layout.txt").c_str()));
    EXPECT_EQ(recorder.events[2], "attribute 7 type 6 '3'");
    EXPECT_FALSE(reader->ParseFile(folder.Program("empty.txt").c_str()));
    EXPECT_FALSE(reader->ParseFile(folder.Program("missing.txt").c_str()));
}

TEST(MarkupReaderDirector, MakesReaderAndDictionary) {
    cKRMarkupReaderCOMDirector* director = KRGetMarkupReaderCOMDirector();
    cKRAutoRef<cIKRMarkupReader> reader;
    ASSERT_TRUE(director->GetClassObject(cKRMarkupReader::kCLSID, cIKRMarkupReader::kIID, reader.ReceiveVoid()));
    cKRAutoRef<cIKRMarkupDictionary> dictionary;
    ASSERT_TRUE(director->GetClassObject(cKRMarkupDictionary::kCLSID, cIKRMarkupDictionary::kIID,
                                         dictionary.ReceiveVoid()));
    // A dictionary made through the director must be accepted by a reader made the same way.
    EXPECT_TRUE(reader->PushDictionary(dictionary));
}

}  // namespace

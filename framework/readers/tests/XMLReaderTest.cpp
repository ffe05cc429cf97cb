/*
 * Feeds small in-memory documents to the XML reader and checks the callbacks, error state and
 * refusals that come back. A Recorder turns the callbacks into text lines that the tests compare
 * with an expected list, while MakeReader supplies the reader and ParseAll hands it a whole
 * document in one final call. A content handler has to be set before anything is parsed. The
 * reader keeps references to its handlers, so a test that uses a Recorder declares it before the
 * reader, which is then destroyed first.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/readers/KRXMLReader.h"
#include "platform/tests/TempFolder.h"

#include <expat.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Records every callback as one line of text.
class Recorder final : public cIKRXMLContentHandler,
                       public cIKRXMLDTDHandler,
                       public cIKRXMLDefaultTextHandler,
                       public cIKRXMLCommentHandler,
                       public cIKRXMLProcessingInstructionHandler {
public:
    explicit Recorder(std::string tag = "") : mTag(std::move(tag)) {}

    // Knows only the IDs of the unknown and content handler interfaces. The others are reached by
    // ordinary conversion when a test passes &recorder to the matching setter.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRUnknown::kIID || iid == cIKRXMLContentHandler::kIID)
            return KRAnswerInterface<cIKRXMLContentHandler>(this, out);
        return false;
    }
    // The count starts at 0 and reaching 0 deletes nothing, so refs is the number of references
    // others still hold.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }  // lives on the stack

    bool StartElement(const char* name, const char** attributes, int32_t count, int32_t specified) override {
        std::string line = mTag + "start " + name;
        // attributes is a flat list of name, value, name, value, and count is the number of
        // entries, not of pairs, hence the step of 2.
        for (int32_t i = 0; i < count; i += 2) line += std::string(" ") + attributes[i] + "=" + attributes[i + 1];
        line += " (" + std::to_string(count) + "/" + std::to_string(specified) + ")";
        events.push_back(line);
        return true;
    }
    bool EndElement(const char* name) override { return Add("end " + std::string(name)); }
    bool Characters(const char* text, int32_t length) override {
        text_.append(text, size_t(length));
        // The parser may deliver one run of text in several calls, for instance around an entity
        // reference, so a piece that follows a text event is joined to it. rfind at position 0 is
        // a starts-with test; the tag belongs to the prefix because Add puts it there.
        if (!events.empty() && events.back().rfind(mTag + "text ", 0) == 0)
            events.back().append(text, size_t(length));
        else
            Add("text " + std::string(text, size_t(length)));
        return true;
    }
    bool StartCDATA() override { return Add("cdata{"); }
    bool EndCDATA() override { return Add("}cdata"); }
    bool InternalEntityDecl(const char* name, const char* replacement) override {
        return Add("entity " + std::string(name) + "=" + replacement);
    }
    bool StartDoctypeDecl(const char* name, const char*, const char*, bool internalSubset) override {
        return Add("doctype " + std::string(name) + (internalSubset ? " [..]" : ""));
    }
    bool UnparsedEntityDecl(const char* name, const char*, const char*, const char*, const char*) override {
        return Add("unparsed " + std::string(name));
    }
    bool DefaultText(const char* text, int32_t length) override {
        // Kept apart from events, so that markup without a handler of its own does not disturb the
        // expected order.
        defaultText.append(text, size_t(length));
        return true;
    }
    bool Comment(const char* text) override { return Add("comment " + std::string(text)); }
    bool ProcessingInstruction(const char* target, const char* data) override {
        return Add("pi " + std::string(target) + " " + data);
    }

    std::vector<std::string> events;
    std::string text_, defaultText;
    uint32_t refs = 0;

private:
    // Puts the tag in front, which tells two recorders in one test apart. StartElement pushes its
    // line directly because it has already added the tag.
    bool Add(std::string line) {
        events.push_back(mTag + line);
        return true;
    }
    std::string mTag;
};

cKRAutoRef<cKRXMLReader> MakeReader() {
    cKRAutoRef<cKRXMLReader> reader;
    reader.Adopt(static_cast<cKRXMLReader*>(cKRXMLReader::Create()));
    // This is the reference the returned holder gives back: PushAndPopRestoreAllHandlers resets
    // the holder and then expects the handlers' counts to be 0.
    reader->AddRef();
    return reader;
}

bool ParseAll(cIKRXMLReader& reader, const std::string& document) {
    // The last argument marks the final piece, so each call is a complete document.
    return reader.Parse(document.data(), uint32_t(document.size()), true);
}

TEST(XMLReader, NoContentHandlerNoParser) {
    Recorder recorder;
    auto reader = MakeReader();
    // The document is well formed and 4 bytes fit the buffer asked for, so these calls fail only
    // for want of a content handler.
    EXPECT_FALSE(ParseAll(*reader, "<a/>"));
    EXPECT_EQ(reader->GetBuffer(16), nullptr);
    EXPECT_FALSE(reader->ParseBuffer(4, true));
    EXPECT_TRUE(reader->SetPlainNames(true));  // still idle
    reader->SetContentHandler(&recorder);
    // A handler is set now, so these two fail for their arguments: a null pointer with a length,
    // then a length of 0.
    EXPECT_FALSE(reader->Parse(nullptr, 4, true));
    EXPECT_FALSE(reader->Parse("<a/>", 0, true));
    EXPECT_TRUE(recorder.events.empty());
    reader->SetContentHandler(nullptr);
    EXPECT_EQ(recorder.refs, 0u);
}

TEST(XMLReader, CallbacksInDocumentOrder) {
    Recorder recorder;  // outlives the reader, which holds it
    auto reader = MakeReader();
    reader->SetContentHandler(&recorder);
    reader->SetCommentHandler(&recorder);
    reader->SetProcessingInstructionHandler(&recorder);
    reader->SetDTDHandler(&recorder);
    reader->SetDefaultTextHandler(&recorder);
    // pic is an unparsed entity because of NDATA, which has to name a declared notation. The
    // attribute kind is not written in the item tag and comes from the ATTLIST default.
    const std::string document =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE root [<!ENTITY who \"world\"><!NOTATION gif SYSTEM \"gif\">"
        "<!ENTITY pic SYSTEM \"p.gif\" NDATA gif><!ATTLIST item kind CDATA \"plain\">]>\n"
        "<root xmlns=\"urn:x\" xmlns:p=\"urn:p\">"
        "<?style sheet?><!-- note --><item p:id=\"1\">hello &who;</item>"
        "<![CDATA[<raw>]]></root>";
    ASSERT_TRUE(ParseAll(*reader, document));
    // Names appear as namespace, '@', local name. p:id becomes urn:p@id, while kind stays bare
    // because a default namespace does not apply to attributes. The xmlns declarations are not
    // counted, hence (0/0) for root; item has two attributes, one of them defaulted, hence (4/2).
    const std::vector<std::string> expected = {
        "doctype root [..]",
        "entity who=world",
        "unparsed pic",
        "start urn:x@root (0/0)",
        "pi style sheet",
        "comment  note ",
        "start urn:x@item urn:p@id=1 kind=plain (4/2)",
        "text hello world",
        "end urn:x@item",
        "cdata{",
        "text <raw>",
        "}cdata",
        "end urn:x@root",
    };
    EXPECT_EQ(recorder.events, expected);
    // The XML declaration has no handler of its own, so it arrives as default text. Expat can stop
    // expanding internal entities once a default handler is set; the "hello world" event above
    // checks that &who; is still expanded.
    EXPECT_NE(recorder.defaultText.find("<?xml"), std::string::npos);
    EXPECT_EQ(reader->GetErrorCode(), 0u);
}

TEST(XMLReader, ErrorsKeepCodeAndPositionAfterTheParserIsGone) {
    Recorder recorder;  // outlives the reader, which holds it
    auto reader = MakeReader();
    reader->SetContentHandler(&recorder);
    struct Case {
        const char* document;
        uint32_t code, line, column;
    };
    for (const Case& c : {Case{"<a>\n  <b></a>", 7, 2, 7}, Case{"<a x='1' x='2'/>", 8, 1, 9},
                          Case{"<a>&nope;</a>", 11, 1, 3}, Case{"<a></a><b/>", 9, 1, 7}}) {
        // One reader takes all four documents, so a failure must leave it ready for a new one.
        EXPECT_FALSE(ParseAll(*reader, c.document)) << c.document;
        EXPECT_EQ(reader->GetErrorCode(), c.code) << c.document;
        EXPECT_EQ(reader->GetLineNumber(), c.line) << c.document;
        EXPECT_EQ(reader->GetColumnNumber(), c.column) << c.document;
        cKRString message;
        EXPECT_TRUE(reader->GetErrorString(message, c.code));
        EXPECT_FALSE(message.IsEmpty());
    }
    cKRString untouched("keep");
    // Code 0 stands for no error: there is no message, and the caller's string must stay as it
    // was.
    EXPECT_FALSE(reader->GetErrorString(untouched, 0));
    EXPECT_EQ(untouched.ToStdString(), "keep");
    // The next document starts afresh; a success does not erase the last error's position.
    EXPECT_TRUE(ParseAll(*reader, "<ok/>"));
    EXPECT_TRUE(reader->SetPlainNames(true));
}

TEST(XMLReader, PlainNamesAndPieces) {
    Recorder recorder;  // outlives the reader, which holds it
    auto reader = MakeReader();
    reader->SetContentHandler(&recorder);
    ASSERT_TRUE(reader->SetPlainNames(true));
    // The split falls inside the word "text", so the two pieces must come out as one run.
    const std::string first = "<p:b xmlns:p='urn:x'>t", second = "ext</p:b>";
    ASSERT_TRUE(reader->Parse(first.data(), uint32_t(first.size()), false));
    EXPECT_FALSE(reader->SetPlainNames(false));  // a document is in progress
    EXPECT_EQ(reader->GetLineNumber(), 1u);
    // The second way to feed data: the caller writes straight into the memory handed out, and
    // ParseBuffer is told how many bytes were filled. It continues the document begun with Parse.
    void* buffer = reader->GetBuffer(uint32_t(second.size()));
    ASSERT_NE(buffer, nullptr);
    std::memcpy(buffer, second.data(), second.size());
    ASSERT_TRUE(reader->ParseBuffer(uint32_t(second.size()), true));
    // With plain names the prefix stays as written and xmlns:p is reported as an ordinary
    // attribute, so one attribute gives (2/2).
    const std::vector<std::string> expected = {"start p:b xmlns:p=urn:x (2/2)", "text text", "end p:b"};
    EXPECT_EQ(recorder.events, expected);
    EXPECT_TRUE(reader->SetPlainNames(false));
}

TEST(XMLReader, DeclaredEncodingIsIgnoredUnlessSetBefore) {
    const std::string document = "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xC3\xA9</a>";
    Recorder recorder;  // outlives the reader, which holds it
    auto reader = MakeReader();
    reader->SetContentHandler(&recorder);
    ASSERT_TRUE(ParseAll(*reader, document));
    // Read as UTF-8, the bytes C3 A9 are one character and come back unchanged, although the
    // document declares ISO-8859-1.
    EXPECT_EQ(recorder.text_, "\xC3\xA9");
    // text_ grows across documents, so it is emptied before the second parse.
    recorder.text_.clear();
    reader->SetEncoding(cKRString("ISO-8859-1"));
    ASSERT_TRUE(ParseAll(*reader, document));
    // Read as ISO-8859-1, each byte is a character of its own: C3 becomes C3 83 in UTF-8, and A9
    // becomes C2 A9.
    EXPECT_EQ(recorder.text_, "\xC3\x83\xC2\xA9");
}

TEST(XMLReader, PushAndPopRestoreAllHandlers) {
    Recorder first("1:"), second("2:");
    auto reader = MakeReader();
    reader->SetContentHandler(&first);
    reader->SetCommentHandler(&first);
    reader->PushHandlers();
    reader->SetContentHandler(&second);
    // With no comment handler, comment c shows up in neither list. Comment d reaching first shows
    // that the pop brought this handler back along with the content handler.
    reader->SetCommentHandler(nullptr);
    ASSERT_TRUE(ParseAll(*reader, "<a><!--c--></a>"));
    reader->PopHandlers();
    ASSERT_TRUE(ParseAll(*reader, "<b><!--d--></b>"));
    EXPECT_EQ(second.events, (std::vector<std::string>{"2:start a (0/0)", "2:end a"}));
    EXPECT_EQ(first.events, (std::vector<std::string>{"1:start b (0/0)", "1:comment d", "1:end b"}));
    reader->PopHandlers();  // more pops than pushes change nothing
    // Dropping the reader while both recorders are alive lets the test see that it gave back the
    // references from the pushed and the current set.
    reader.Reset();
    EXPECT_EQ(first.refs, 0u);
    EXPECT_EQ(second.refs, 0u);
}

// Nested entities that would expand to gigabytes are stopped by the parser's amplification
// limit long before that: the handlers see a bounded amount of text.
TEST(XMLReader, BillionLaughsIsRefused) {
    std::string document = "<!DOCTYPE lolz [<!ENTITY lol0 \"lollollollollollollollollollol\">";
    // Each level refers ten times to the one below, so lol9 stands for 10^9 copies of lol0, from a
    // document of under a kilobyte.
    for (int i = 1; i < 10; ++i)
        document += "<!ENTITY lol" + std::to_string(i) + " \"" + [&] {
            std::string refs;
            for (int j = 0; j < 10; ++j) refs += "&lol" + std::to_string(i - 1) + ";";
            return refs;
        }() + "\">";
    document += "]><lolz>&lol9;</lolz>";
    Recorder recorder;  // outlives the reader, which holds it
    auto reader = MakeReader();
    reader->SetContentHandler(&recorder);
    reader->SetDefaultTextHandler(&recorder);
    EXPECT_FALSE(ParseAll(*reader, document));
    EXPECT_EQ(reader->GetErrorCode(), uint32_t(XML_ERROR_AMPLIFICATION_LIMIT_BREACH));
    cKRString message;
    EXPECT_TRUE(reader->GetErrorString(message, reader->GetErrorCode()));
    // Both sinks are added up, since output could arrive as character data or as default text. The
    // bound is 64 MiB.
    EXPECT_LT(recorder.text_.size() + recorder.defaultText.size(), size_t(64) << 20);
}

TEST(XMLReader, ExternalEntitiesAreNeverLoaded) {
    TempFolder folder;
    const std::string secret = folder.HostPath("secret.txt");
    // The temporary stream is destroyed at the end of the statement, so the file is written and
    // closed before any parsing.
    std::ofstream(secret) << "SECRET";
    std::ofstream(folder.HostPath("ext.dtd")) << "<!ENTITY leak SYSTEM \"file://" + secret + "\">";
    Recorder recorder;  // outlives the reader, which holds it
    auto reader = MakeReader();
    reader->SetContentHandler(&recorder);
    reader->SetDTDHandler(&recorder);
    reader->SetDefaultTextHandler(&recorder);
    // Three routes to the file: a general entity used in content, a parameter entity that would
    // pull in ext.dtd, and ext.dtd as the external subset that declares leak.
    const std::string documents[] = {
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret + "\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + folder.HostPath("ext.dtd") + "\"> %p;]><a>x</a>",
        "<!DOCTYPE a SYSTEM \"file://" + folder.HostPath("ext.dtd") + "\"><a>&leak;</a>",
    };
    for (const std::string& document : documents) {
        // The result is ignored on purpose: a document may parse or fail, as long as the file's
        // content does not come through.
        ParseAll(*reader, document);
        EXPECT_EQ(recorder.text_.find("SECRET"), std::string::npos) << document;
        EXPECT_EQ(recorder.defaultText.find("SECRET"), std::string::npos) << document;
    }
}

TEST(XMLReader, OversizedDocumentIsRefused) {
    Recorder recorder;  // outlives the reader, which holds it
    auto reader = MakeReader();
    reader->SetContentHandler(&recorder);
    reader->SetMaxDocumentBytes(64);
    // A piece is 3 + 40 = 43 bytes. The first fits the limit of 64; the second would make 86. A
    // nested <a> is well formed, so only the size can cause the refusal.
    const std::string piece = "<a>" + std::string(40, 'x');
    EXPECT_TRUE(reader->Parse(piece.data(), uint32_t(piece.size()), false));
    EXPECT_FALSE(reader->Parse(piece.data(), uint32_t(piece.size()), false));
    EXPECT_EQ(reader->GetErrorCode(), cKRXMLReader::kErrorTooLarge);
    cKRString message;
    EXPECT_TRUE(reader->GetErrorString(message, cKRXMLReader::kErrorTooLarge));
    EXPECT_EQ(message.ToStdString(), "document larger than the limit of 64 bytes");
    EXPECT_TRUE(ParseAll(*reader, "<small/>"));  // the next document starts again from zero
}

TEST(XMLReader, DirectorMakesReaderAndDefaultHandler) {
    cKRXMLReaderCOMDirector* director = KRGetXMLReaderCOMDirector();
    EXPECT_EQ(director->GetDirectorID(), cKRXMLReaderCOMDirector::kDirectorID);
    cKRAutoRef<cIKRXMLReader> reader;
    ASSERT_TRUE(director->GetClassObject(cKRXMLReader::kCLSID, cIKRXMLReader::kIID, reader.ReceiveVoid()));
    cKRAutoRef<cIKRXMLContentHandler> handler;
    ASSERT_TRUE(director->GetClassObject(cKRXMLDefaultHandler::kCLSID, cIKRXMLContentHandler::kIID,
                                         handler.ReceiveVoid()));
    cKRAutoRef<cIKRXMLCommentHandler> comments;
    // The comment interface is asked of the same handler object, so one default handler serves
    // both setters.
    ASSERT_TRUE(handler->QueryInterface(cIKRXMLCommentHandler::kIID, comments.ReceiveVoid()));
    reader->SetContentHandler(handler);
    reader->SetCommentHandler(comments);
    EXPECT_TRUE(ParseAll(*reader, "<a><!--x--></a>"));
}

}  // namespace

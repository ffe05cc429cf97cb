/*
 * Builds documents through the XML writer and checks them in three ways: by exact text, by reading
 * them back with Expat and by running xmllint. MakeWriter gets a writer from the COM director, and
 * Output copies what it has produced so far. The calls have an order to keep: StartDocument first,
 * then one root element, with attributes before any content and each end matching the open
 * element.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/readers/KRXMLReader.h"
#include "framework/readers/KRXMLWriter.h"
#include "platform/tests/TempFolder.h"

#include <expat.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program. RunProgram passes it on so that the child inherits
// the environment.
extern char** environ;

namespace {

cKRAutoRef<cIKRXMLWriter> MakeWriter() {
    cKRAutoRef<cIKRXMLWriter> writer;
    // ASSERT macros return without a value and cannot be used in a function that returns one, so a
    // failure is only recorded here.
    EXPECT_TRUE(KRGetXMLReaderCOMDirector()->GetClassObject(cKRXMLWriter::kCLSID, cIKRXMLWriter::kIID,
                                                            writer.ReceiveVoid()));
    return writer;
}

std::string Output(cIKRXMLWriter* writer) {
    cKRAutoRef<cIKRXMLWriterOutput> output;
    EXPECT_TRUE(writer->QueryInterface(cIKRXMLWriterOutput::kIID, output.ReceiveVoid()));
    // Copies by length into a string of its own, which stays valid after the output reference is
    // released.
    return std::string(output->GetData(), output->GetLength());
}

// What Expat, an independent parser, reads back: "name[attr=value]{text}" per element, in
// the order elements end.
struct Collected {
    // A start adds the name with its attributes, an end adds '/' and the element's own text: <a
    // x="1">t</a> gives "a[x=1]", then "/t".
    std::vector<std::string> elements;
    // A stack with one entry for each open element, above a bottom entry that is there before the
    // root opens.
    std::vector<std::string> texts{""};
};

std::string ReadBack(const std::string& document, bool* ok) {
    Collected collected;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &collected);
    // Expat takes plain function pointers, so the lambdas capture nothing and reach collected
    // through the user data pointer.
    XML_SetElementHandler(
        parser,
        [](void* user, const char* name, const char** attributes) {
            auto* c = static_cast<Collected*>(user);
            std::string line = name;
            for (int i = 0; attributes[i]; i += 2) line += std::string("[") + attributes[i] + "=" + attributes[i + 1] + "]";
            c->elements.push_back(line);
            c->texts.push_back("");
        },
        [](void* user, const char*) {
            auto* c = static_cast<Collected*>(user);
            c->elements.push_back("/" + c->texts.back());
            c->texts.pop_back();
        });
    XML_SetCharacterDataHandler(parser, [](void* user, const char* text, int length) {
        static_cast<Collected*>(user)->texts.back().append(text, size_t(length));
    });
    *ok = XML_Parse(parser, document.data(), int(document.size()), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    std::string all;
    for (const auto& e : collected.elements) all += e + " ";
    return all;
}

TEST(XMLWriter, EscapedValuesAndTextReadBackUnchanged) {
    auto writer = MakeWriter();
    ASSERT_TRUE(writer);
    // Holds the characters that markup reserves, plus a tab and a CR LF pair, which a parser would
    // normalise if they were written raw, and "]]>", which may not stand in text and would end a
    // CDATA section.
    const std::string tricky = "a<b & \"c\" > 'd'\tline\r\nend ]]> x";
    ASSERT_TRUE(writer->StartDocument());
    ASSERT_TRUE(writer->StartElement("Root"));
    ASSERT_TRUE(writer->Attribute("type", tricky.c_str()));
    ASSERT_TRUE(writer->StartElement("Plain"));
    ASSERT_TRUE(writer->Text(cKRString(tricky.c_str())));
    ASSERT_TRUE(writer->EndElement("Plain"));
    ASSERT_TRUE(writer->StartElement("Block"));
    ASSERT_TRUE(writer->TextBlock(cKRString(tricky.c_str())));
    ASSERT_TRUE(writer->EndElement("Block"));
    ASSERT_TRUE(writer->StartElement("Empty"));
    ASSERT_TRUE(writer->EndElement("Empty"));
    ASSERT_TRUE(writer->EndElement("Root"));

    bool ok = false;
    const std::string read = ReadBack(Output(writer.Get()), &ok);
    ASSERT_TRUE(ok) << Output(writer.Get());
    // Empty yields a bare "/". The last entry is Root's own text, the writer's indentation: a line
    // break and two spaces before each of the three children, then a line break before the end
    // tag.
    EXPECT_EQ(read, "Root[type=" + tricky + "] Plain /" + tricky + " Block /" + tricky + " Empty / /\n  \n  \n  \n ")
        << Output(writer.Get());
}

TEST(XMLWriter, RefusesWhatWouldBreakTheDocument) {
    auto writer = MakeWriter();
    EXPECT_FALSE(writer->StartElement("BeforeDocument"));
    ASSERT_TRUE(writer->StartDocument());
    EXPECT_FALSE(writer->Text(cKRString("outside")));
    EXPECT_FALSE(writer->StartElement("1bad"));
    EXPECT_FALSE(writer->StartElement("has space"));
    ASSERT_TRUE(writer->StartElement("a"));
    // XML 1.0 allows neither this control character nor the one below, not even as a character
    // reference, so escaping is no way out.
    EXPECT_FALSE(writer->Attribute("x", "bell\x07"));
    EXPECT_FALSE(writer->Text(cKRString("nul\x01")));
    ASSERT_TRUE(writer->Text(cKRString("t")));
    EXPECT_FALSE(writer->Attribute("late", "v"));  // after content
    EXPECT_FALSE(writer->EndElement("b"));        // not the open element
    ASSERT_TRUE(writer->EndElement("a"));
    EXPECT_FALSE(writer->EndElement("a"));
    EXPECT_FALSE(writer->StartElement("second"));  // one root per document
    // The refused calls have left no trace in the output, and the writer stayed usable after each
    // of them.
    EXPECT_EQ(Output(writer.Get()), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a>t</a>\n");
    // A new document starts afresh.
    ASSERT_TRUE(writer->StartDocument());
    EXPECT_TRUE(writer->StartElement("second"));
}

// Runs a program without a shell; its exit status, or -1 when it cannot be started.
int RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the call. The cast is needed because
    // posix_spawnp takes non-const strings.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A child ended by a signal has no exit status, so it also gives -1.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(XMLWriter, OutputIsWellFormedForXmllint) {
    // A program that is not installed gives -1, or 127 where the failure shows only in the child;
    // both lead to the skip.
    if (RunProgram({"xmllint", "--version"}) != 0) GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    auto writer = MakeWriter();
    ASSERT_TRUE(writer->StartDocument());
    ASSERT_TRUE(writer->StartElement("Root"));
    ASSERT_TRUE(writer->Attribute("q", "\"<&>'"));
    ASSERT_TRUE(writer->StartElement("Child"));
    // Two CDATA end marks, the second with an extra bracket in front, and a trailing carriage
    // return.
    ASSERT_TRUE(writer->TextBlock(cKRString("x]]>y]]]>z\r")));
    ASSERT_TRUE(writer->EndElement("Child"));
    ASSERT_TRUE(writer->StartElement("Text"));
    ASSERT_TRUE(writer->Text(cKRString("caf\xc3\xa9 <&>")));
    ASSERT_TRUE(writer->EndElement("Text"));
    ASSERT_TRUE(writer->EndElement("Root"));
    TempFolder folder;
    const std::string path = folder.HostPath("out.xml");
    // Binary mode keeps the bytes as they are, and the temporary stream closes the file before
    // xmllint opens it.
    std::ofstream(path, std::ios::binary) << Output(writer.Get());
    EXPECT_EQ(RunProgram({"xmllint", "--noout", path}), 0) << Output(writer.Get());
}

}  // namespace

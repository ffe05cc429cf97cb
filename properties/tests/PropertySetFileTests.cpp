/*
 * Checks that property sets survive storage in binary and XML form, and what is left of them when
 * the stored bytes are wrong. Bytes are wrapped as a record, a serializer reads them into a new
 * set, and Describe turns the set into text lines for comparison. Written bytes are compared with
 * data files, given to xmllint or read back into another set. For damaged input the tests look at
 * the result, the problem text and the properties that were kept.
 */
#include "properties/KRPropertySetSerializer.h"
#include "properties/tests/PropertySetTestSupport.h"
#include "framework/files/KRMemoryStream.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <sstream>

// POSIX has the program declare this variable itself; it hands the test's own environment on to
// xmllint.
extern char** environ;

namespace {

// The properties the independent writer put into a file (expected.txt).
std::vector<std::string> Expected(const std::string& file) {
    // A line holds a file name, a tab and a property as Describe prints it. For names.bin the nine
    // letters and the tab are cut off, so the rest starts at offset 10. A file that cannot be
    // opened gives an empty list.
    std::ifstream in(std::string(KR_TEST_DATA_DIR) + "/expected.txt");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(file + "\t", 0) == 0) lines.push_back(line.substr(file.size() + 1));
    return lines;
}

// xmllint's verdict on a document: 0 when it is well-formed.
int XmlLint(const std::vector<uint8_t>& document) {
    // The folder has to last until xmllint has ended, so it is held for the whole function. A
    // result of -1 means there is no verdict: xmllint did not start, could not be waited for or
    // did not exit normally.
    TempFolder folder;
    const std::string path = folder.HostPath("set.xml");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before xmllint opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(document.data()), document.size());
    const char* argv[] = {"xmllint", "--noout", path.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PropertySetFiles : public PropertySetFixture {
protected:
    // Returns the set's lines even when the read failed, so a test can see what was kept; success
    // goes out through the optional pointer.
    template <class Set, class Serializer>
    std::vector<std::string> ReadFile(const std::string& name, bool* result = nullptr) {
        auto set = MakeSet<Set>();
        auto serializer = MakeObject<Serializer>();
        auto record = RecordOver(DataFile(name));
        const bool read = serializer->Read(record->GetIStream(), set.Get());
        if (result) *result = read;
        return Describe(*set);
    }
};

TEST_F(PropertySetFiles, FilesOfAnIndependentWriterReadBack) {
    // One serializer class is given both files, so it has to tell the form from the bytes.
    for (const char* file : {"names.bin", "names.xml"}) {
        bool read = false;
        EXPECT_EQ((ReadFile<cKRPropertySetString, cKRPropertySetStringSerializer>(file, &read)), Expected(file)) << file;
        EXPECT_TRUE(read) << file;
    }
    for (const char* file : {"ids.bin", "ids.xml"}) {
        bool read = false;
        EXPECT_EQ((ReadFile<cKRPropertySetUint32, cKRPropertySetUint32Serializer>(file, &read)), Expected(file)) << file;
        EXPECT_TRUE(read) << file;
    }
    // Guards the comparisons above: without expected.txt both sides could be empty and still be
    // equal.
    EXPECT_EQ(Expected("names.bin").size(), 9u);
}

TEST_F(PropertySetFiles, StreamsThatAreNoRecordReadAsXML) {
    auto set = MakeSet<cKRPropertySetString>();
    auto serializer = MakeObject<cKRPropertySetStringSerializer>();
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    const std::vector<uint8_t> document = DataFile("names.xml");
    // Nothing is rewound between writing and reading, as the stream keeps a read position of its
    // own.
    stream->WriteBytes(document.data(), uint32_t(document.size()));
    EXPECT_TRUE(serializer->Read(stream->GetIStream(), static_cast<cIKRPropertySet*>(set.Get())));
    EXPECT_EQ(Describe(*set), Expected("names.xml"));
}

TEST_F(PropertySetFiles, BinaryWriterMatchesTheIndependentBytes) {
    auto names = MakeSet<cKRPropertySetString>();
    auto ids = MakeSet<cKRPropertySetUint32>();
    auto nameSerializer = MakeObject<cKRPropertySetStringSerializer>();
    auto idSerializer = MakeObject<cKRPropertySetUint32Serializer>();
    // The record is a temporary that lasts to the end of the full expression, so its stream can be
    // used during the whole Read.
    ASSERT_TRUE(nameSerializer->Read(RecordOver(DataFile("names.bin"))->GetIStream(), names.Get()));
    ASSERT_TRUE(idSerializer->Read(RecordOver(DataFile("ids.bin"))->GetIStream(), ids.Get()));
    // Starts from an empty record, so the comparison covers exactly the bytes this Write produced.
    auto out = RecordOver({});
    ASSERT_TRUE(nameSerializer->Write(out->GetOStream(), names.Get(), true));
    EXPECT_EQ(out->Bytes(), DataFile("names.bin"));
    out = RecordOver({});
    ASSERT_TRUE(idSerializer->Write(out->GetOStream(), ids.Get(), true));
    EXPECT_EQ(out->Bytes(), DataFile("ids.bin"));
}

TEST_F(PropertySetFiles, WrittenXMLPassesXmllintAndReadsBackEqual) {
    auto names = MakeSet<cKRPropertySetString>();
    auto serializer = MakeObject<cKRPropertySetStringSerializer>();
    ASSERT_TRUE(serializer->Read(RecordOver(DataFile("names.bin"))->GetIStream(), names.Get()));
    // Texts that need escaping, line breaks kept inside, and a member with markup.
    names->SetProperty("lines", AnyString("first\r\nsecond"));
    // GetProperty gives the stored value itself, so Add changes the set in place. The cast is
    // unchecked and relies on names.bin holding a string set under "tags". XML allows neither a
    // bare "<" or "&" nor "]]>" in text. The CR LF above is a similar trial, because an XML parser
    // turns a plain one into a single LF.
    static_cast<AnyStringSet*>(names->GetProperty("tags"))->Add("a]]>b<&");
    auto out = RecordOver({});
    ASSERT_TRUE(serializer->Write(out->GetOStream(), names.Get(), false));
    EXPECT_EQ(XmlLint(out->Bytes()), 0) << std::string(out->Bytes().begin(), out->Bytes().end());
    auto again = MakeSet<cKRPropertySetString>();
    EXPECT_TRUE(serializer->Read(RecordOver(out->Bytes())->GetIStream(), again.Get()));
    EXPECT_EQ(Describe(*again), Describe(*names));

    auto ids = MakeSet<cKRPropertySetUint32>();
    auto idSerializer = MakeObject<cKRPropertySetUint32Serializer>();
    ASSERT_TRUE(idSerializer->Read(RecordOver(DataFile("ids.bin"))->GetIStream(), ids.Get()));
    out = RecordOver({});
    ASSERT_TRUE(idSerializer->Write(out->GetOStream(), ids.Get(), false));
    EXPECT_EQ(XmlLint(out->Bytes()), 0);
    auto idsAgain = MakeSet<cKRPropertySetUint32>();
    EXPECT_TRUE(idSerializer->Read(RecordOver(out->Bytes())->GetIStream(), idsAgain.Get()));
    EXPECT_EQ(Describe(*idsAgain), Describe(*ids));
}

TEST_F(PropertySetFiles, TextsXMLCannotCarryLeaveTheStreamUntouched) {
    auto set = MakeSet<cKRPropertySetString>();
    auto serializer = MakeObject<cKRPropertySetStringSerializer>();
    set->SetProperty("ok", AnyUint32(1));
    // XML 1.0 has no place for the control character 0x07, and a lone 0xe9 at the end of a text is
    // not valid UTF-8.
    for (const char* bad : {"bell\x07", "latin1 \xe9"}) {
        set->SetProperty("text", AnyString(bad));
        auto out = RecordOver(BytesOf("old"));
        EXPECT_FALSE(serializer->Write(out->GetOStream(), set.Get(), false)) << bad;
        // The old bytes must still be there, so the refusal has to leave the record as it was,
        // even though the property "ok" could be written.
        EXPECT_EQ(out->Bytes(), BytesOf("old"));
        EXPECT_NE(serializer->GetXML().LastProblem().View().find("property text"), std::string_view::npos);
        // The binary form carries any bytes.
        EXPECT_TRUE(serializer->Write(out->GetOStream(), set.Get(), true));
        set->RemoveProperty("text");
    }
}

TEST_F(PropertySetFiles, ATagOfTheOtherKindFails) {
    // Starts as true, so the false below must come from the read.
    bool read = true;
    EXPECT_TRUE((ReadFile<cKRPropertySetString, cKRPropertySetStringSerializer>("ids.bin", &read)).empty());
    EXPECT_FALSE(read);
    auto serializer = MakeObject<cKRPropertySetStringBinarySerializer>();
    auto set = MakeSet<cKRPropertySetString>();
    EXPECT_FALSE(serializer->Read(RecordOver(DataFile("ids.bin"))->GetIStream(), set.Get()));
    // The tag found in the file comes first, the one this serializer wants second.
    EXPECT_EQ(serializer->LastProblem().ToStdString(), "tag 0x2bea4862 is not 0xcbe750e0");
}

TEST_F(PropertySetFiles, VersionsAboveTwoAreRefused) {
    std::vector<uint8_t> bytes = DataFile("names.bin");
    // The version follows the four tag bytes with its low byte first, so 3 at offset 4 makes
    // version 3. Setting it to 0 further down shows that there is an upper limit but no lower one
    // at 1.
    bytes[4] = 3;
    auto serializer = MakeObject<cKRPropertySetStringBinarySerializer>();
    auto set = MakeSet<cKRPropertySetString>();
    EXPECT_FALSE(serializer->Read(RecordOver(bytes)->GetIStream(), set.Get()));
    EXPECT_EQ(serializer->LastProblem().ToStdString(), "version 3 is above 2");
    bytes[4] = 0;
    EXPECT_TRUE(serializer->Read(RecordOver(bytes)->GetIStream(), set.Get()));
}

// Every cut of a stored set fails cleanly and keeps the properties read before the cut,
// in order.
TEST_F(PropertySetFiles, ARecordCutAtEveryLengthKeepsWhatCameBefore) {
    for (const char* file : {"names.bin", "names.xml"}) {
        const std::vector<uint8_t> whole = DataFile(file);
        const std::vector<std::string> expected = Expected(file);
        const bool binary = std::string(file).ends_with(".bin");
        // Runs from an empty record to one byte short of the whole, so the complete file is not
        // among the cuts.
        for (size_t length = 0; length < whole.size(); ++length) {
            auto set = MakeSet<cKRPropertySetString>();
            auto serializer = MakeObject<cKRPropertySetStringSerializer>();
            auto record = RecordOver(std::vector<uint8_t>(whole.begin(), whole.begin() + long(length)));
            const bool read = serializer->Read(record->GetIStream(), set.Get());
            // Only the final line break of the document may go missing unnoticed.
            if (binary || length + 1 < whole.size()) {
                // For XML, the cut that drops just the last byte is left out of this check,
                // because the root element is already closed there.
                EXPECT_FALSE(read) << file << " cut at " << length;
            }
            const std::vector<std::string> got = Describe(*set);
            // Stops the test before the loop can index past the end of the expected lines.
            ASSERT_LE(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                // A cut inside a set's members leaves the members read so far.
                const bool partialSet = i + 1 == got.size() && got[i].find("AnyStringSet") != std::string::npos;
                // A string set in last place is skipped even if it is complete, as its line does
                // not tell whether members were lost. All lines before it must match.
                if (!partialSet) {
                    EXPECT_EQ(got[i], expected[i]) << file << " cut at " << length;
                }
            }
        }
    }
}

TEST_F(PropertySetFiles, ALengthOfAllOnesFailsWithoutAllocating) {
    // 40 bytes: header, one AnyString property whose name claims 4294967295 bytes.
    std::vector<uint8_t> bytes = {0xe0, 0x50, 0xe7, 0xcb, 2, 0, 1, 0, 0, 0, 0x18, 0xea, 0x8b, 0x0b,
                                  0xff, 0xff, 0xff, 0xff};
    // The header takes 10 bytes (tag 4, version 2, count 4), and the type and the name length take
    // 4 each. That makes 18 of the 40 bytes, which leaves the 22 named in the problem text.
    bytes.resize(40, 'x');
    auto serializer = MakeObject<cKRPropertySetStringBinarySerializer>();
    auto set = MakeSet<cKRPropertySetString>();
    EXPECT_FALSE(serializer->Read(RecordOver(bytes)->GetIStream(), set.Get()));
    EXPECT_EQ(serializer->LastProblem().ToStdString(), "property name length: 4294967295 bytes needed, 22 left");
    // A property count no record of this size can hold fails at once.
    bytes[6] = bytes[7] = bytes[8] = bytes[9] = 0xff;
    EXPECT_FALSE(serializer->Read(RecordOver(bytes)->GetIStream(), set.Get()));
    EXPECT_NE(serializer->LastProblem().View().find("property count 4294967295"), std::string_view::npos);
}

TEST_F(PropertySetFiles, AnEmptySetCutsTheRecordSoNothingStaleStays) {
    auto serializer = MakeObject<cKRPropertySetStringSerializer>();
    auto empty = MakeSet<cKRPropertySetString>();
    auto record = RecordOver(DataFile("names.bin"));
    ASSERT_TRUE(serializer->Write(record->GetOStream(), empty.Get(), true));
    // Ten bytes are the whole binary form of an empty set: tag, version 2 and count 0. The record
    // held a longer set before, so equality shows that the rest was cut off.
    EXPECT_EQ(record->Bytes(), (std::vector<uint8_t>{0xe0, 0x50, 0xe7, 0xcb, 2, 0, 0, 0, 0, 0}));
    record = RecordOver(DataFile("names.xml"));
    ASSERT_TRUE(serializer->Write(record->GetOStream(), empty.Get(), false));
    const std::string text(record->Bytes().begin(), record->Bytes().end());
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cKRPropertySetString/>\n");
    auto again = MakeSet<cKRPropertySetString>();
    // A root element without content is a valid empty set, so the read succeeds and stores
    // nothing.
    EXPECT_TRUE(serializer->Read(RecordOver(record->Bytes())->GetIStream(), again.Get()));
    EXPECT_EQ(again->Count(), 0u);
}

TEST_F(PropertySetFiles, AKindWithoutAStoredFormWritesNothing) {
    auto set = MakeSet<cKRPropertySetString>();
    set->SetProperty("first", AnyUint32(1));
    AnyValue* target = set->GetProperty("first");
    // The value points at another property of the same set. That one could be stored and this one
    // cannot, so a writer that stored as it went would leave half a set in place of "kept".
    set->SetProperty("pointer", AnyAny(target));
    auto serializer = MakeObject<cKRPropertySetStringSerializer>();
    for (bool binary : {true, false}) {
        auto record = RecordOver(BytesOf("kept"));
        EXPECT_FALSE(serializer->Write(record->GetOStream(), set.Get(), binary));
        EXPECT_EQ(record->Bytes(), BytesOf("kept"));
    }
}

// A document with the outcome wanted from it. The flag wellFormed is what Read must return, so it
// is true even for documents whose content is ignored; properties are the lines Describe must give
// afterwards.
struct sXMLCase {
    const char* name;
    std::string document;
    bool wellFormed;
    std::vector<std::string> properties;
};

TEST_F(PropertySetFiles, XMLReadingFollowsTheStoredFilesRules) {
    const std::string u = "type=\"0xeb61e4f7\"";
    // The type attribute decides the kind, not the element's name: the element x is read as a
    // boolean, and its "yes" counts as false. Numbers are read as far as they go, so "12abc" gives
    // 12 and "abc" gives no property. In the case with the child element, 5 is stored, 6 is
    // dropped and "c" is no longer read. In the last case "b" is missing because its end tag does
    // not come.
    const sXMLCase cases[] = {
        {"a keyless property ends the set",
         "<cKRPropertySetString><AnyUint32 key=\"a\" " + u + ">1</AnyUint32><AnyUint32 " + u +
             ">2</AnyUint32><AnyUint32 key=\"c\" " + u + ">3</AnyUint32></cKRPropertySetString>",
         true, {"a\tAnyUint32\t1"}},
        {"another root adds nothing", "<Other><AnyUint32 key=\"a\" " + u + ">1</AnyUint32></Other>", true, {}},
        {"a Sint32 that is no number stores nothing",
         "<cKRPropertySetString><AnySint32 key=\"n\" type=\"0x0c264712\">abc</AnySint32><AnySint32 key=\"m\" "
         "type=\"0x0c264712\">12abc</AnySint32></cKRPropertySetString>",
         true, {"m\tAnySint32\t12"}},
        {"blanks are trimmed, line breaks stay",
         "<cKRPropertySetString><AnyString key=\"s\" type=\"0x0b8bea18\"> \t\n x \n\t </AnyString>"
         "</cKRPropertySetString>",
         true, {"s\tAnyString\t\n x \n"}},
        {"names and kinds in any case",
         "<CKRPROPERTYSETSTRING><anyboolean KEY=\"flag\" Type=\"CBA908E1\">TRUE</anyboolean><x key=\"no\" "
         "type=\"0xcba908e1\">yes</x></CKRPROPERTYSETSTRING>",
         true, {"flag\tAnyBoolean\ttrue", "no\tAnyBoolean\tfalse"}},
        {"a child of a scalar completes it and its end tag ends the set",
         "<cKRPropertySetString><AnyUint32 key=\"a\" " + u + ">5<b/>6</AnyUint32><AnyUint32 key=\"c\" " + u +
             ">7</AnyUint32></cKRPropertySetString>",
         true, {"a\tAnyUint32\t5"}},
        {"members keep their blanks",
         "<cKRPropertySetString><AnyStringSet key=\"t\" type=\"0xad9a861e\"> <Element> a </Element>"
         "<element>b</element><Other>c</Other></AnyStringSet></cKRPropertySetString>",
         true, {"t\tAnyStringSet\t a |b"}},
        {"an unknown kind stores nothing",
         "<cKRPropertySetString><AnyAny key=\"p\" type=\"0xae24d4f7\">1</AnyAny><AnyUint32 key=\"q\" " + u +
             ">2</AnyUint32></cKRPropertySetString>",
         true, {"q\tAnyUint32\t2"}},
        {"a document that is not well-formed keeps what came before",
         "<cKRPropertySetString><AnyUint32 key=\"a\" " + u + ">1</AnyUint32><AnyUint32 key=\"b\" " + u + ">2<",
         false, {"a\tAnyUint32\t1"}},
    };
    // One serializer serves all the cases, so a state left over from one document would show in
    // the next.
    auto serializer = MakeObject<cKRPropertySetStringXMLSerializer>();
    for (const sXMLCase& c : cases) {
        auto set = MakeSet<cKRPropertySetString>();
        // The set is compared after a failed read too, since the properties completed before the
        // error must be there.
        EXPECT_EQ(serializer->Read(RecordOver(BytesOf(c.document))->GetIStream(), set.Get()), c.wellFormed) << c.name;
        EXPECT_EQ(Describe(*set), c.properties) << c.name;
    }
}

// A read after a malformed document starts outside the set again.
TEST_F(PropertySetFiles, EveryXMLReadStartsAfresh) {
    // The first document breaks off inside an open property. Both reads share the serializer and
    // the set, so a leftover state or a half-read "a" would spoil the comparison with names.xml.
    auto serializer = MakeObject<cKRPropertySetStringXMLSerializer>();
    auto set = MakeSet<cKRPropertySetString>();
    EXPECT_FALSE(serializer->Read(
        RecordOver(BytesOf("<cKRPropertySetString><AnyUint32 key=\"a\" type=\"0xeb61e4f7\">1"))->GetIStream(),
        set.Get()));
    EXPECT_TRUE(serializer->Read(RecordOver(DataFile("names.xml"))->GetIStream(), set.Get()));
    EXPECT_EQ(Describe(*set), Expected("names.xml"));
}

TEST_F(PropertySetFiles, IdKeysAreHexadecimalInXML) {
    auto serializer = MakeObject<cKRPropertySetUint32XMLSerializer>();
    auto set = MakeSet<cKRPropertySetUint32>();
    EXPECT_TRUE(serializer->Read(
        RecordOver(BytesOf("<cKRPropertySetUint32><AnyUint32 key=\"1F\" type=\"0xeb61e4f7\">1</AnyUint32>"
                           "<AnyUint32 key=\"0x00000002\" type=\"0xeb61e4f7\">2</AnyUint32></cKRPropertySetUint32>"))
            ->GetIStream(),
        set.Get()));
    // The key 1F has no prefix and is still read as hexadecimal, giving 31. The lines come in
    // order of id, not in the document's order.
    EXPECT_EQ(Describe(*set), (std::vector<std::string>{"0x00000002\tAnyUint32\t2", "0x0000001f\tAnyUint32\t1"}));
}

// A stored set in the making, its numbers in either byte order (floats little-endian, as
// streams read them).
struct StoredSet {
    // Set before the first number is added, because bytes already appended do not change with it.
    bool little = true;
    std::vector<uint8_t> bytes;
    StoredSet& U8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    StoredSet& Number(uint32_t v, int count, bool inOrder) {
        // Picks the byte to append by shifting. U16(0x0102) in big-endian order shifts by 8 and
        // then by 0, giving 01 02; in little-endian order it gives 02 01. With inOrder false the
        // low byte goes first whatever the order.
        for (int i = 0; i < count; ++i) U8(uint8_t(v >> (8 * (inOrder && !little ? count - 1 - i : i))));
        return *this;
    }
    StoredSet& U16(uint16_t v) { return Number(v, 2, true); }
    StoredSet& U32(uint32_t v) { return Number(v, 4, true); }
    StoredSet& F32(float v) {
        uint32_t bits = 0;
        // Copies the bit pattern, since a cast would convert the number. 1.5f is 0x3fc00000 and is
        // stored as 00 00 c0 3f in both orders.
        std::memcpy(&bits, &v, 4);
        return Number(bits, 4, false);
    }
    StoredSet& Text(const std::string& text) {
        // The length goes first and no terminator follows, so a text may hold zero bytes.
        U32(uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // Adds just the type and the key; the caller has to append a value that fits the type.
    StoredSet& Property(uint32_t type, const std::string& key) { return U32(type).Text(key); }
};

// A record's set is read from its bytes in memory; a stream that is no record is read
// number by number. Both give the same properties, the same problem and leave the stream at
// the same place, in either byte order, for whole, damaged and cut sets and sets with bytes
// after them.
TEST_F(PropertySetFiles, ARecordReadFromMemoryEqualsAReadThroughTheStream) {
    for (bool little : {true, false}) {
        // The count is written as given, so the caller must add that many properties, unless a
        // wrong count is the point of the case.
        const auto head = [little](uint32_t tag, uint16_t version, uint32_t count) {
            return StoredSet{little, {}}.U32(tag).U16(version).U32(count);
        };
        // The count 7 matches the seven properties that follow.
        StoredSet all = head(kKRPropertySetStringTag, 2, 7);
        all.Property(AnyUint32::kTypeId, "cost").U32(12);
        all.Property(AnySint32::kTypeId, "Offset").U32(uint32_t(-5));
        all.Property(AnyFloat32::kTypeId, "height").F32(1.5f);
        // A byte that is neither 0 nor 1, so both ways of reading must agree on what it means.
        all.Property(AnyBoolean::kTypeId, "shown").U8(2);
        // The length 11 is given because a string made from the bare literal would end at the zero
        // byte, after "name".
        all.Property(AnyString::kTypeId, std::string("name\0hidden", 11)).Text("Floor");
        all.Property(AnyStringSet::kTypeId, "tags").U32(3).Text("a").Text("b").Text("a");
        // Differs from "cost" in case and in kind, so both reads meet the same clash of names.
        all.Property(AnyString::kTypeId, "COST").Text("another kind");
        std::vector<std::vector<uint8_t>> cases = {all.bytes};
        cases.push_back(all.bytes);
        cases.back().insert(cases.back().end(), {'t', 'a', 'i', 'l'});
        // Adds every cut, from no bytes at all to one byte short of the whole.
        for (size_t length = 0; length < all.bytes.size(); ++length)
            cases.emplace_back(all.bytes.begin(), all.bytes.begin() + long(length));
        // Damage that cuts do not produce: the other kind's tag, version 3, a count of all ones, a
        // type outside the known kinds, and a string set that claims 1000 members with none
        // following.
        cases.push_back(head(kKRPropertySetUint32Tag, 2, 0).bytes);
        cases.push_back(head(kKRPropertySetStringTag, 3, 0).bytes);
        cases.push_back(head(kKRPropertySetStringTag, 2, 0xffffffffu).bytes);
        cases.push_back(head(kKRPropertySetStringTag, 2, 1).Property(0x12345678, "odd").U32(0).bytes);
        cases.push_back(head(kKRPropertySetStringTag, 2, 1).Property(AnyStringSet::kTypeId, "t").U32(1000).bytes);
        for (size_t c = 0; c < cases.size(); ++c) {
            auto fromRecord = MakeSet<cKRPropertySetString>();
            auto recordSerializer = MakeObject<cKRPropertySetStringBinarySerializer>();
            auto record = RecordOver(cases[c]);
            // The order is set on the record's stream before reading; the memory stream below gets
            // the same order through its constructor.
            record->GetIStream()->SetByteOrder(little);
            const bool recordRead = recordSerializer->Read(record->GetIStream(), fromRecord.Get());

            auto fromStream = MakeSet<cKRPropertySetString>();
            auto streamSerializer = MakeObject<cKRPropertySetStringBinarySerializer>();
            cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream(little));
            // An empty vector may have a null data pointer, so nothing is written for the case of
            // length 0.
            if (!cases[c].empty()) stream->WriteBytes(cases[c].data(), uint32_t(cases[c].size()));
            const bool streamRead = streamSerializer->Read(stream->GetIStream(), fromStream.Get());

            const std::string where = std::string(little ? "little" : "big") + "-endian case " + std::to_string(c);
            // The two reads are held against each other, not against fixed results, so a case
            // needs no expected value of its own.
            EXPECT_EQ(recordRead, streamRead) << where;
            EXPECT_EQ(recordSerializer->LastProblem().ToStdString(), streamSerializer->LastProblem().ToStdString())
                << where;
            EXPECT_EQ(Describe(*fromRecord), Describe(*fromStream)) << where;
            // Equal positions mean that bytes after a set, like "tail", are found at the same
            // place whichever way the set was read.
            EXPECT_EQ(record->GetPosition(), stream->GetReadPosition()) << where;
        }
    }
}

}  // namespace

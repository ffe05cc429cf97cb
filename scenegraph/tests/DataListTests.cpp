/*
 * Checks data list nodes, which hold either one typed value or a list of child nodes, by reading
 * and writing them as text and as binary. Small helpers wrap each direction in a stream of its
 * own, so the tests compare plain strings and byte vectors. Trees are built by appending named
 * children and must come back unchanged from both formats. Malformed input, down to excessive
 * counts and nesting, has to be refused by the same readers. The last test reaches the nodes
 * through the extension, which finds values by name under one root list.
 */
#include "framework/files/KRMemoryStream.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"
#include "scenegraph/extensions/DataListExtension.h"
#include "scenegraph/extensions/SGDataList.h"
#include "scenegraph/extensions/SGTextLineIStream.h"
#include "scenegraph/extensions/SGTextStringOStream.h"
#include "scenegraph/tests/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

cKRAutoRef<cSGDataList> Node() { return cKRAutoRef<cSGDataList>(new cSGDataList); }

// A node of no kind also counts as written: WriteText succeeds and the text is empty.
std::string TextOf(cISGDataList* node, uint32_t depth = 0) {
    cKRAutoRef<cSGTextStringOStream> out(new cSGTextStringOStream);
    EXPECT_TRUE(node->WriteText(out, depth));
    return out->GetText();
}

// The node read from text, and whether the read succeeded.
bool ReadText(cISGDataList* node, const std::string& text) {
    cKRAutoRef<cSGTextLineIStream> in(new cSGTextLineIStream(text));
    return node->ReadText(in);
}

Bytes BinaryOf(cISGDataList* node) {
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    EXPECT_TRUE(node->WriteBinary(stream->GetOStream()));
    return Bytes(stream->GetData(), stream->GetData() + stream->GetSize());
}

bool ReadBinary(cISGDataList* node, const Bytes& bytes) {
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    if (!bytes.empty()) stream->WriteBytes(bytes.data(), uint32_t(bytes.size()));
    return node->ReadBinary(stream->GetIStream());
}

// Each line read as one node, then written back as text: what the reader made of it.
TEST(DataListTest, TextLinesReadAsTheirKindsSay) {
    using namespace std::string_literals;
    // The written text is compared only where the read succeeds. Kind names match by exact case,
    // so "bool" is refused, while TRUE is a readable Bool that gives false. A string ends at its
    // second quote. A byte array starts with its count and takes values up to 255. Names end at
    // the first NUL, so "\0\0" is an empty name and is refused, while "a\0b" becomes "a"; the s
    // suffix keeps those NULs in the literal.
    const struct {
        std::string line;
        bool read;
        const char* written;
    } cases[] = {
        {"Vector3f pos = 1, 2.5, -3", true, "Vector3f pos = 1, 2.5, -3\r\n"},
        {"Vector3f pos = 1, 2.5", false, ""},
        {"Vector3f pos = 1 , 2.5, 3", false, ""},
        {"Bool visible = TRUE", true, "Bool visible = false\r\n"},
        {"   Bool visible = true\r\n", true, "Bool visible = true\r\n"},
        {"String s = 'it's'", true, "String s = 'it'\r\n"},
        {"String s = abc", true, "String s = ''\r\n"},
        {"ByteArray b = 3 1 2 300", false, ""},
        {"ByteArray b = 3 1 2 255", true, "ByteArray b = 3 1 2 255\r\n"},
        {"ByteArray b = 0", true, "ByteArray b = 0\r\n"},
        {"ByteArray b = -1", false, ""},
        {"ByteArray b = 2147483647 1 2", false, ""},
        {"Sint32 n = -12x", true, "Sint32 n = -12\r\n"},
        {"Sint32 n = 99999999999", false, ""},
        {"Float32 f = 1e-7", true, "Float32 f = 1e-07\r\n"},
        {"Quaternionf q = 0, 0, 0.6, 0.8", true, "Quaternionf q = 0, 0, 0.6, 0.8\r\n"},
        {"Vector2f uv = +0.25,-1", true, "Vector2f uv = 0.25, -1\r\n"},
        {"Sint32 n == 3", false, ""},
        {"Bool  = true", false, ""},
        {"Undefined u = 1", false, ""},
        {"bool b = true", false, ""},
        {"List l -1", false, ""},
        {"Sint32", false, ""},
        {"Bool \0\0 = true"s, false, ""},
        {"Bool a\0b = true"s, true, "Bool a = true\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh node for each line, so a value left by an earlier case cannot pass for this
        // one's result.
        cKRAutoRef<cSGDataList> node = Node();
        EXPECT_EQ(ReadText(node, c.line), c.read);
        if (c.read) {
            EXPECT_EQ(TextOf(node), c.written);
        }
    }
}

// The parent need not be a list yet: appending turns a node of another kind into one.
cKRAutoRef<cSGDataList> Child(cSGDataList* parent, const char* name) {
    cKRAutoRef<cSGDataList> child = Node();
    child->SetName(name);
    parent->AppendChild(child);
    return child;
}

// A list with a value of every kind, a nested list and a child of no kind.
cKRAutoRef<cSGDataList> SampleTree() {
    cKRAutoRef<cSGDataList> root = Node();
    root->SetName("root");
    root->SetList();
    Child(root, "f")->SetFloat32(1.5f);
    Child(root, "s")->SetString("abc");
    // Has a name but no kind, so both writers leave it out.
    Child(root, "nothing");
    // Becomes a list with its first child below, without a call to SetList.
    cKRAutoRef<cSGDataList> inner = Child(root, "inner");
    Child(inner, "on")->SetBool(true);
    Child(inner, "n")->SetSint32(-4);
    Child(inner, "uv")->SetVector2f(0.5f, 2.0f);
    Child(inner, "pos")->SetVector3f({1.0f, -2.0f, 1e10f});
    Child(inner, "q")->SetQuaternionf({0.0f, 0.0f, 0.6f, 0.8f});
    const uint8_t bytes[] = {0, 7, 255};
    Child(inner, "b")->SetByteArray(bytes, 3);
    return root;
}

TEST(DataListTest, TreesRoundTripInTextAndBinaryWithoutTheirEmptyNodes) {
    cKRAutoRef<cSGDataList> root = SampleTree();
    const std::string text = TextOf(root);
    // The 47 characters are 13 for the list line, 20 for the Float32 line and 14 up to the
    // string's value. Root has four children, but the count written is 3.
    EXPECT_EQ(text.substr(0, 47), "List root 3\r\n   Float32 f = 1.5\r\n   String s = ") << "the child of no kind is not counted";
    // Indentation is three spaces per level, so a value inside inner has six.
    EXPECT_NE(text.find("      Vector3f pos = 1, -2, 1e+10\r\n"), std::string::npos);
    cKRAutoRef<cSGDataList> fromText = Node();
    ASSERT_TRUE(ReadText(fromText, text));
    EXPECT_EQ(TextOf(fromText), text);
    EXPECT_EQ(fromText->GetChildCount(), 3u);

    const Bytes binary = BinaryOf(root);
    cKRAutoRef<cSGDataList> fromBinary = Node();
    ASSERT_TRUE(ReadBinary(fromBinary, binary));
    EXPECT_EQ(BinaryOf(fromBinary), binary);
    EXPECT_EQ(TextOf(fromBinary), text);

    cKRAutoRef<cSGDataList> empty = Node();
    // BinaryOf also expects the write to succeed, so an empty node is a valid write of no bytes.
    EXPECT_TRUE(BinaryOf(empty).empty());
    EXPECT_TRUE(TextOf(empty).empty());
}

TEST(DataListTest, AStringIsItsKindItsNameAndItsText) {
    cKRAutoRef<cSGDataList> node = Node();
    node->SetName("s");
    node->SetString("abc");
    // One byte for the kind, then the name and the text, each behind a length byte and without a
    // terminator.
    EXPECT_EQ(BinaryOf(node), (Bytes{0x06, 0x01, 's', 0x03, 'a', 'b', 'c'}));
    node->SetSint32(5);
    EXPECT_EQ(node->GetKind(), uint32_t(kSGDataSint32));
    // Setting a value of another kind drops the old one, and the getter for the old kind answers
    // null.
    EXPECT_EQ(node->GetString(), nullptr);
}

TEST(DataListTest, ChildrenAreFoundByExactName) {
    cKRAutoRef<cSGDataList> list = Node();
    list->SetFloat32(1.0f);
    list->SetList();
    EXPECT_EQ(list->GetKind(), uint32_t(kSGDataList));
    EXPECT_EQ(list->GetChildCount(), 0u);
    // Duplicate names are allowed. FindChild returns the first match, index 0 for "a", and tells
    // "A" apart.
    for (const char* name : {"a", "A", "a"}) Child(list, name);
    EXPECT_EQ(list->FindChild("a"), 0);
    EXPECT_EQ(list->FindChild("A"), 1);
    EXPECT_EQ(list->FindChild("b"), -1);
    cKRAutoRef<cSGDataList> flag = Node();
    flag->SetBool(true);
    cKRAutoRef<cSGDataList> child = Node();
    // Appending to a Bool node makes it a list and returns the new child's index. The old value
    // gives way to the children.
    EXPECT_EQ(flag->AppendChild(child), 0);
    EXPECT_EQ(flag->GetKind(), uint32_t(kSGDataList));
    EXPECT_EQ(flag->IndexOfChild(child), 0);
    EXPECT_EQ(flag->GetChild(1), nullptr);
}

// Each list announces one child, which is the next line, and a Bool closes the chain. The lines
// are not indented, so the reader must go by the counts.
std::string Nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "List l 1\r\n";
    return text + "Bool b = true\r\n";
}

Bytes NestedBinary(int depth) {
    Bytes bytes;
    // The binary form of "List l 1": kind, name length, name, then the count as four bytes with
    // the lowest first.
    for (int i = 0; i < depth; ++i) bytes.insert(bytes.end(), {7, 1, 'l', 1, 0, 0, 0});
    bytes.insert(bytes.end(), {1, 1, 'b', 1});
    return bytes;
}

// Counts, lengths and nesting from outside are checked before anything is made.
TEST(DataListTest, HostileCountsLengthsAndNestingFail) {
    cKRAutoRef<cSGDataList> node = Node();
    EXPECT_TRUE(ReadText(node, Nested(64))) << "a list at depth 63 holds the last value";
    EXPECT_FALSE(ReadText(node, Nested(65)));
    // Depth this large has to fail at the nesting limit rather than by exhausting the stack
    // through recursion.
    EXPECT_FALSE(ReadText(node, Nested(10000)));
    EXPECT_TRUE(ReadBinary(node, NestedBinary(64)));
    EXPECT_FALSE(ReadBinary(node, NestedBinary(65)));
    EXPECT_FALSE(ReadBinary(node, NestedBinary(10000)));
    EXPECT_FALSE(ReadText(node, "List l 3\r\nBool a = true\r\n")) << "the text ends early";
    EXPECT_FALSE(ReadText(node, "List l 2147483647\r\n"));
    // Announces 4,294,967,295 children with two bytes left to read; the next line does the same
    // with a byte array's length.
    EXPECT_FALSE(ReadBinary(node, Bytes{7, 1, 'l', 0xff, 0xff, 0xff, 0xff, 1, 0}));
    EXPECT_FALSE(ReadBinary(node, Bytes{9, 1, 'b', 0xff, 0xff, 0xff, 0xff, 1, 2, 3}));
    EXPECT_FALSE(ReadBinary(node, Bytes{10, 0})) << "no kind 10";
    EXPECT_FALSE(ReadBinary(node, Bytes{5, 1, 'v', 0, 0, 0x80, 0x3f})) << "short";
    // The same node has been through all the failed reads above and must still take a valid one.
    EXPECT_TRUE(ReadBinary(node, Bytes{9, 1, 'b', 2, 0, 0, 0, 4, 5}));
    uint32_t length = 0;
    const uint8_t* data = node->GetByteArray(&length);
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(data[1], 5);
}

TEST(DataListTest, TheExtensionSetsAndGetsValuesByName) {
    cKRAutoRef<cDataListExtension> extension(new cDataListExtension);
    extension->SetFloat32("speed", 2.0f);
    extension->SetFloat32("speed", 3.0f);
    EXPECT_EQ(extension->GetChildCount(), 1u);
    float speed = 0.0f;
    EXPECT_TRUE(extension->GetFloat32("speed", &speed));
    EXPECT_EQ(speed, 3.0f);
    // Replaces the value and its kind under the same name, after which the Float32 getter fails
    // instead of converting.
    extension->SetSint32("speed", 3);
    EXPECT_FALSE(extension->GetFloat32("speed", &speed));
    bool missing = true;
    EXPECT_FALSE(extension->GetBool("missing", &missing));
    // A failed getter leaves the caller's variable as it was.
    EXPECT_TRUE(missing);
    EXPECT_EQ(extension->GetKind("missing"), 0u);

    extension->SetName("ik");
    extension->SetString("a", "first");
    extension->SetBool("b", true);
    cKRAutoRef<cSGDataList> second = Node();
    second->SetName("a");
    second->SetSint32(2);
    // Goes past the setters, which would have replaced the existing "a", to get two children of
    // that name.
    extension->GetRoot()->AppendChild(second);
    extension->Remove("speed");
    extension->Remove("a");
    cKRString text;
    extension->GetName(text);
    // The name followed by the child count. Four children less "speed" and the first "a" leave 2.
    EXPECT_STREQ(text.CStr(), "(ik n2)");
    int32_t number = 0;
    EXPECT_TRUE(extension->GetSint32("a", &number)) << "only the first a went";

    cKRAutoRef<cIExtension> clone;
    clone.Adopt(extension->Clone());
    // Changes the original after cloning, so the copy shows true only if it has its own nodes.
    extension->SetBool("b", false);
    cKRAutoRef<cIDataListExtension> copy;
    ASSERT_TRUE(clone->QueryInterface(cIDataListExtension::kIID, copy.ReceiveVoid()));
    bool b = false;
    EXPECT_TRUE(copy->GetBool("b", &b));
    EXPECT_TRUE(b) << "the clone keeps its values";
    EXPECT_STREQ(copy->GetName(), "ik");
}

}  // namespace

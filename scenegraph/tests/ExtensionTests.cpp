/*
 * Drives nodes and their extensions through building, lookup, cloning, saving and loading, and
 * compares the results with expected values, some of them produced by a Python script. A test
 * makes extensions by class id with Make, adds them to a node and reaches the concrete class
 * through As. Save turns a node resource into bytes and Load turns bytes into a new resource;
 * Word, PutWord and NodeCountOffset let a test read or patch the bytes in between. New extensions
 * go to the front of a node's list, so saving and reloading, like cloning, gives the reverse
 * order.
 */
#include "scenegraph/extensions/BoneDataExtension.h"
#include "scenegraph/extensions/DataListExtension.h"
#include "scenegraph/extensions/SkinExtension.h"
#include "scenegraph/extensions/TagExtension.h"
#include "scenegraph/tests/NodeTestSupport.h"

#include <cstring>

namespace {

using namespace nodetest;

// Reads four bytes, lowest first: 03 00 00 00 gives 3. The bytes are widened to uint32_t before
// the shift, so a high bit in the last one does not land in a signed int's sign bit. Indexing is
// unchecked, so at + 3 must lie inside the record.
uint32_t Word(const Bytes& bytes, size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// Inverse of Word: overwrites four existing bytes, lowest first, and does not grow the record.
void PutWord(Bytes& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

// Where the node part's extension count sits: after its class header.
size_t NodeCountOffset(const Bytes& record) {
    // A length byte of 16 and the 16 letters of the class name, 17 bytes without the terminator.
    // The literal is split because "c" is a hex digit and would otherwise be taken into the \x10
    // escape.
    static const char kHeader[] = "\x10" "cObjectGraphNode";
    const auto at = std::search(record.begin(), record.end(), kHeader, kHeader + 17);
    // Skips the header and the eight bytes after it. The result is usable only for a record that
    // holds the header.
    return size_t(at - record.begin()) + 17 + 8;
}

// Creates an extension through its registered class id rather than with new, so the class
// registration is tested too. EXPECT_TRUE does not stop the test: on failure the caller gets an
// empty reference.
template <class T>
cKRAutoRef<cIExtension> Make() {
    cKRAutoRef<cIExtension> extension;
    EXPECT_TRUE(KRCreateInstance(T::kCLSID, extension.Receive()));
    return extension;
}

// Converts by way of cIObjectGraphNode, so the pointers handed to a skin and those later compared
// with its getters are made by the same base conversion.
cIKRUnknown* Unknown(TestNode* node) { return static_cast<cIObjectGraphNode*>(node); }

// Gives null when the extension is of another class, so it serves both as access to the concrete
// class and as a type check. No reference is added; the caller's reference must outlive the
// result.
template <class T>
T* As(cIExtension* extension) {
    return dynamic_cast<T*>(extension);
}

class ExtensionTest : public NodeFixture {};

TEST_F(ExtensionTest, ExtensionsAreListedNewestFirstWrittenSoAndReadBackReversed) {
    cKRAutoRef<NodeResource> resource(new NodeResource);
    cKRAutoRef<cIExtension> a = Make<cBoneDataExtension>(), b = Make<cSkinExtension>();
    // Adding a and then b gives the list b, a. The record holds that order, and reading puts each
    // one in front again, which gives a, b.
    ASSERT_TRUE(resource->node->AddExtension(a));
    ASSERT_TRUE(resource->node->AddExtension(b));
    EXPECT_EQ(resource->node->GetFirstExtension(), b.Get());
    EXPECT_EQ(b->GetNext(), a.Get());
    EXPECT_EQ(a->GetOwner(), static_cast<cIObjectGraphNode*>(resource->node.Get()));

    const Bytes record = Save(resource, "Order_test");
    // The last word read below starts at byte 20 and ends before byte 24, so this bound covers the
    // unchecked Word calls.
    ASSERT_GE(record.size(), 24u);
    EXPECT_EQ(Word(record, 8), 3u) << "the resource and its two extensions";
    EXPECT_EQ(Word(record, 16), cSkinExtension::kCLSID) << "written B first";
    EXPECT_EQ(Word(record, 20), cBoneDataExtension::kCLSID);

    cKRAutoRef<NodeResource> loaded = Load("Order_test", record);
    ASSERT_TRUE(loaded);
    cIExtension* first = loaded->node->GetFirstExtension();
    ASSERT_TRUE(first && first->GetNext());
    EXPECT_TRUE(As<cBoneDataExtension>(first)) << "read A, B";
    EXPECT_TRUE(As<cSkinExtension>(first->GetNext()));
    EXPECT_EQ(first->GetNext()->GetNext(), nullptr);
}

// QueryInterface and IsSupportedInterface agree on ordinary interface ids but differ on the
// identity id: the query answers it while the support check denies it. The identity answer carries
// no reference, so it must not be released.
TEST_F(ExtensionTest, TheIdentityIsAnsweredButNotSupported) {
    const struct {
        uint32_t classId, own;
    } cases[] = {{cTagExtension::kCLSID, cITagExtension::kIID},
                 {cSkinExtension::kCLSID, cISkinExtension::kIID},
                 {cBoneDataExtension::kCLSID, cIBoneDataExtension::kIID},
                 {cDataListExtension::kCLSID, cIDataListExtension::kIID}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.classId);
        cKRAutoRef<cIExtension> extension;
        ASSERT_TRUE(KRCreateInstance(c.classId, extension.Receive()));
        // The answer lives inside the loop so that its reference is dropped each round; one kept
        // longer would upset the count of 1 expected below.
        for (uint32_t iid : {c.own, 1u, cIKRConnectable::kIID, cIKRSerializable::kIID, cIKRPersistObject::kIID,
                             cIExtension::kIID}) {
            cKRAutoRef<cIKRUnknown> answer;
            EXPECT_TRUE(extension->IsSupportedInterface(iid)) << std::hex << iid;
            EXPECT_TRUE(extension->QueryInterface(iid, answer.ReceiveVoid())) << std::hex << iid;
        }
        // A raw pointer, because an automatic reference would release something that was not
        // added.
        void* identity = nullptr;
        EXPECT_FALSE(extension->IsSupportedInterface(cIKRConnectable::kIdentityIID));
        EXPECT_TRUE(extension->QueryInterface(cIKRConnectable::kIdentityIID, &identity));
        EXPECT_EQ(static_cast<cKRConnectable*>(As<cExtension>(extension))->GetRefCount(), 1u) << "no reference added";
        EXPECT_FALSE(extension->IsSupportedInterface(0x12345678));
        EXPECT_EQ(As<cExtension>(extension)->GetIdentity(), nullptr) << "unowned";
    }
    cKRAutoRef<TestNode> node(new TestNode);
    void* identity = nullptr;
    EXPECT_FALSE(node->IsSupportedInterface(cIKRConnectable::kIdentityIID));
    EXPECT_TRUE(node->QueryInterface(cIKRConnectable::kIdentityIID, &identity));
    EXPECT_TRUE(node->IsSupportedInterface(cIObjectGraphNode::kIID));
    EXPECT_EQ(node->GetRefCount(), 1u);
}

TEST_F(ExtensionTest, ListsRefuseExtensionsOfOtherListsAndLetRemovedOnesGo) {
    cKRAutoRef<TestNode> first(new TestNode), second(new TestNode);
    cKRAutoRef<cIExtension> kept = Make<cSkinExtension>();
    EXPECT_FALSE(first->AddExtension(nullptr));
    ASSERT_TRUE(first->AddExtension(kept));
    // An extension can be on one list at a time. The refused calls must leave the first node's
    // list as it was, which the two HasExtension checks confirm.
    EXPECT_FALSE(second->AddExtension(kept)) << "already on a list";
    EXPECT_FALSE(second->RemoveExtension(kept)) << "not on this list";
    EXPECT_TRUE(first->HasExtension(kept));
    EXPECT_FALSE(second->HasExtension(kept));

    // An extension held only by the list dies when it is removed.
    cIExtension* alone = Make<cBoneDataExtension>().Detach();
    ASSERT_TRUE(first->AddExtension(alone));
    alone->Release();
    cKRAutoRef<cIBoneDataExtension> found;
    ASSERT_TRUE(first->FindExtension(cIBoneDataExtension::kIID, found.ReceiveVoid(), nullptr));
    // The lookup added a reference of its own. It has to go before RemoveExtension, or the
    // extension would outlive its removal from the list.
    found.Reset();
    ASSERT_TRUE(first->RemoveExtension(alone));
    EXPECT_FALSE(first->FindExtension(cIBoneDataExtension::kIID, found.ReceiveVoid(), nullptr));
    EXPECT_EQ(first->GetFirstExtension(), kept.Get());

    cKRAutoRef<cISkinExtension> skin;
    // The third argument is where the search starts, and that extension is itself examined. If it
    // is not on the node's own list, the search finds nothing, even though the start would match.
    EXPECT_TRUE(first->FindExtension(cISkinExtension::kIID, skin.ReceiveVoid(), kept)) << "start included";
    EXPECT_FALSE(second->FindExtension(cISkinExtension::kIID, skin.ReceiveVoid(), kept)) << "start of another list";
}

// Used as a temporary in AddExtension(Tag("Root")): this reference ends with the statement,
// leaving the list's own.
cKRAutoRef<cIExtension> Tag(const char* text) {
    cKRAutoRef<cIExtension> tag = Make<cTagExtension>();
    As<cTagExtension>(tag)->SetTag(text);
    return tag;
}

TEST_F(ExtensionTest, ANodeWithoutANameTakesItsTagOrDropsItWhenNamed) {
    cKRAutoRef<TestNode> root(new TestNode);
    root->AddExtension(Tag("Root"));
    // GetName on a node without a name moves the tag's text into the node and removes the tag. The
    // second call below shows that the name now comes from the node, since no tag is left.
    EXPECT_STREQ(root->GetName(), "Root");
    EXPECT_EQ(root->GetFirstExtension(), nullptr) << "the tag is gone";
    EXPECT_STREQ(root->GetName(), "Root");

    cKRAutoRef<TestNode> hip(new TestNode);
    hip->AddExtension(Tag("Thigh"));
    hip->SetName("Hip");
    // Checked before GetName is called, so it is SetName that dropped the tag; "Thigh" does not
    // replace the name just set.
    EXPECT_EQ(hip->GetFirstExtension(), nullptr);
    EXPECT_STREQ(hip->GetName(), "Hip");

    cKRAutoRef<TestNode> unnamed(new TestNode);
    // With neither name nor tag the answer is null, not an empty string.
    EXPECT_EQ(unnamed->GetName(), nullptr);
    EXPECT_TRUE(unnamed->GetNameHandle().IsEmpty());
}

TEST_F(ExtensionTest, AnOldRecordKeepsTheNodeNameInATag) {
    for (const char* version : {"3", "4"}) {
        SCOPED_TRACE(version);
        const Bytes record = FromHex(RunTestScript("sgrecord.py", {"tagnode", "Arm_test", "Arm", version}));
        ASSERT_FALSE(record.empty());
        cKRAutoRef<NodeResource> loaded = Load("Arm_test", record);
        ASSERT_TRUE(loaded);
        // The name is asked for before the list is checked, because GetName is a point at which a
        // tag is taken up and removed.
        EXPECT_STREQ(loaded->node->GetName(), "Arm");
        EXPECT_EQ(loaded->node->GetFirstExtension(), nullptr);
    }
}

TEST_F(ExtensionTest, TagsKeepTheirCaseAndHashTheLowerCase) {
    cKRAutoRef<cIExtension> extension = Tag("Hand_L");
    cTagExtension* tag = As<cTagExtension>(extension);
    EXPECT_STREQ(tag->GetTag(), "Hand_L");
    // The expected hash comes from the Python script as hexadecimal text, hence base 16, so both
    // implementations must agree on the value.
    EXPECT_EQ(tag->GetTagHash(), std::stoul(RunTestScript("sgrecord.py", {"taghash", "Hand_L"}), nullptr, 16));
    EXPECT_STREQ(extension->GetTypeName(), "tag");
    cKRAutoRef<cIExtension> clone;
    // Clone returns a reference that the caller owns; Adopt takes it over without adding a second
    // one.
    clone.Adopt(extension->Clone());
    EXPECT_STREQ(As<cTagExtension>(clone)->GetTag(), "Hand_L");
    EXPECT_EQ(As<cTagExtension>(clone)->GetTagHash(), tag->GetTagHash());
    tag->SetTag("");
    EXPECT_STREQ(tag->GetTag(), "");
    EXPECT_EQ(tag->GetTagHash(), 0u);
}

TEST_F(ExtensionTest, NamePairsBindOneMaterialPerPart) {
    cKRAutoRef<cIExtension> extension = Make<cSkinExtension>();
    cSkinExtension* skin = As<cSkinExtension>(extension);
    // Writes the pairs as "first/second;" in index order, so that one string comparison checks
    // count, order and content together.
    auto pairs = [skin] {
        std::string text;
        for (uint32_t i = 0; i < skin->GetNamePairCount(); ++i)
            text += std::string(skin->GetNamePairFirst(i)) + "/" + skin->GetNamePairSecond(i) + ";";
        return text;
    };
    // The second argument is the key and both are kept in lower case: "BODY" matches the stored
    // "body", so Red replaces Gold instead of adding a pair. A null part replaces the whole list
    // with one pair whose part is empty.
    skin->SetNamePair("Gold", "Body");
    skin->SetNamePair("Red", "BODY");
    EXPECT_EQ(pairs(), "red/body;");
    skin->SetNamePair("Green", "Legs");
    EXPECT_EQ(pairs(), "red/body;green/legs;");
    skin->SetNamePair("Blue", nullptr);
    EXPECT_EQ(pairs(), "blue/;");
}

TEST_F(ExtensionTest, RemovingAnAttachmentShiftsTheRestAndLetsItsObjectsGo) {
    cKRAutoRef<cIExtension> extension = Make<cSkinExtension>();
    cSkinExtension* skin = As<cSkinExtension>(extension);
    cKRAutoRef<TestNode> nodes[6];
    for (auto& node : nodes) node = new TestNode;
    // Attachment i holds node 2i as parent and node 2i + 1 as child. Removing attachment 0 lets
    // nodes 0 and 1 go, and moves nodes 2 and 3 to index 0 and nodes 4 and 5 to index 1.
    for (int i = 0; i < 3; ++i) skin->AddAttachment(Unknown(nodes[2 * i]), Unknown(nodes[2 * i + 1]));
    EXPECT_EQ(nodes[0]->GetRefCount(), 2u);
    skin->RemoveAttachment(0);
    EXPECT_EQ(nodes[0]->GetRefCount(), 1u);
    EXPECT_EQ(nodes[1]->GetRefCount(), 1u);
    ASSERT_EQ(skin->GetAttachmentCount(), 2u);
    EXPECT_EQ(skin->GetAttachmentParent(0), Unknown(nodes[2]));
    EXPECT_EQ(skin->GetAttachmentChildNode(1), Unknown(nodes[5]));
    EXPECT_EQ(skin->GetAttachmentParent(2), nullptr) << "past the end";

    skin->SetSkinName("Gold");
    skin->SetUserValue(7);
    skin->AddAddedExtension(Tag("x"));
    cKRAutoRef<cIExtension> clone;
    clone.Adopt(extension->Clone());
    cSkinExtension* copy = As<cSkinExtension>(clone);
    EXPECT_STREQ(copy->GetSkinName(), "Gold");
    EXPECT_EQ(copy->GetUserValue(), 7u);
    // The source still has two attachments and one added extension here, so a sum of 0 shows that
    // a clone takes the skin name and user value but not these lists.
    EXPECT_EQ(copy->GetAttachmentCount() + copy->GetNamePairCount() + copy->GetAddedExtensionCount(), 0u);
}

TEST_F(ExtensionTest, ACloneOfANodeHasClonesOfItsExtensionsInReverseAndItsName) {
    cKRAutoRef<TestNode> node(new TestNode);
    cKRAutoRef<cIExtension> bone = Make<cBoneDataExtension>(), skin = Make<cSkinExtension>();
    As<cBoneDataExtension>(bone)->SetAxisS(2);
    As<cBoneDataExtension>(bone)->SetRotation({0.0f, 0.6f, 0.0f, 0.8f});
    node->AddExtension(bone);
    node->AddExtension(skin);
    node->SetName("Hip");
    cKRAutoRef<cIObjectGraphNode> clone;
    ASSERT_TRUE(node->Clone(0, cIObjectGraphNode::kIID, clone.ReceiveVoid(), nullptr));
    EXPECT_STREQ(clone->GetName(), "Hip");
    // The source list is skin, bone. Cloning walks it from the front and puts each copy first, so
    // the clone has bone, skin.
    cIExtension* first = clone->GetFirstExtension();
    ASSERT_TRUE(first && first->GetNext());
    cBoneDataExtension* copy = As<cBoneDataExtension>(first);
    ASSERT_TRUE(copy);
    EXPECT_NE(first, bone.Get());
    EXPECT_TRUE(As<cSkinExtension>(first->GetNext()));
    EXPECT_EQ(copy->GetAxisS(), 2);
    // Changing the copy and then reading the source shows that the two do not share a rotation.
    copy->SetRotation({});
    EXPECT_EQ(As<cBoneDataExtension>(bone)->GetRotation().y, 0.6f) << "the source keeps its rotation";

    // Starts with text in it, so the check proves that GetName clears the string rather than
    // leaving it untouched.
    cKRString name("x");
    skin->GetName(name);
    EXPECT_STREQ(name.CStr(), "") << "extensions without a display text";
}

// Axes 0, 1 and 2 print as X, Y and Z, and the values 3 and 7 as N. The factor is left out only
// when it is exactly 1: 1.0001 still prints, as ":1.00". The float nearest -12.345 lies slightly
// beyond it, so two decimals give -12.35.
TEST_F(ExtensionTest, BoneDataPrintsItsAxesAndFactor) {
    const struct {
        int32_t h, m, s;
        float factor;
        const char* text;
    } cases[] = {{3, 0, 1, 1.0f, "(HN MX SY)"},      {3, 0, 1, 0.5f, "(HN MX SY:0.50)"},
                 {7, 7, 7, 1.0f, "(HN MX SN)"},      {0, 1, 2, 1.0001f, "(HX MY SZ:1.00)"},
                 {2, 2, 0, -12.345f, "(HZ MZ SX:-12.35)"}};
    for (const auto& c : cases) {
        cKRAutoRef<cIExtension> extension = Make<cBoneDataExtension>();
        cBoneDataExtension* bone = As<cBoneDataExtension>(extension);
        bone->SetAxisH(c.h);
        bone->SetAxisM(c.m);
        bone->SetAxisS(c.s);
        bone->SetFactorS(c.factor);
        cKRString text;
        extension->GetName(text);
        EXPECT_STREQ(text.CStr(), c.text);
    }
}

TEST_F(ExtensionTest, AnOldBoneBlockKeepsTheIdentityRotationAndIsWrittenNew) {
    const Bytes old = FromHex(RunTestScript("sgrecord.py", {"bonenode", "Bone_test", "3"}));
    const Bytes current = FromHex(RunTestScript("sgrecord.py", {"bonenode", "Bone_test", "4"}));
    ASSERT_FALSE(old.empty());
    cKRAutoRef<NodeResource> loaded = Load("Bone_test", old);
    ASSERT_TRUE(loaded);
    cKRAutoRef<cIBoneDataExtension> bone;
    ASSERT_TRUE(loaded->node->FindExtension(cIBoneDataExtension::kIID, bone.ReceiveVoid(), nullptr));
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(bone->GetRotation(), (Quaternionf{0, 0, 0, 1}));
    EXPECT_EQ(bone->GetAxisH(), 1);
    EXPECT_EQ(bone->GetFactorS(), 2.0f);
    // Saving does not keep the older layout: the result must equal, byte for byte, the record the
    // script writes for version 4.
    EXPECT_EQ(Save(loaded, "Bone_test"), current);
}

// The named node resource the Python encoder writes, with a skin, a data list holding
// every kind and bone data, reads back and writes the same bytes again. Reading puts
// each extension first, so a read and a write give the list reversed; a second read and
// write give the record as it was.
TEST_F(ExtensionTest, APythonNodeRecordReadsBackAndWritesTheSameBytes) {
    const Bytes record = FromHex(RunTestScript("sgrecord.py", {"node", "Doll_test", "Hip"}));
    ASSERT_FALSE(record.empty());
    cKRAutoRef<NodeResource> loaded = Load("Doll_test", record);
    ASSERT_TRUE(loaded);
    // Borrowed from the loaded resource, which therefore has to stay alive while node is used.
    TestNode* node = loaded->node;
    EXPECT_STREQ(node->GetName(), "Hip");
    cKRAutoRef<cISkinExtension> skin;
    ASSERT_TRUE(node->FindExtension(cISkinExtension::kIID, skin.ReceiveVoid(), nullptr));
    EXPECT_STREQ(skin->GetSkinName(), "Gold");
    EXPECT_EQ(skin->GetUserValue(), 7u);
    cKRAutoRef<cIBoneDataExtension> bone;
    ASSERT_TRUE(node->FindExtension(cIBoneDataExtension::kIID, bone.ReceiveVoid(), nullptr));
    EXPECT_EQ(bone->GetAxisM(), 7);
    EXPECT_EQ(bone->GetFactorS(), 0.5f);
    EXPECT_EQ(bone->GetRotation().y, 0.6f);
    cKRAutoRef<cIDataListExtension> data;
    ASSERT_TRUE(node->FindExtension(cIDataListExtension::kIID, data.ReceiveVoid(), nullptr));
    EXPECT_STREQ(data->GetName(), "ik");
    EXPECT_EQ(data->GetChildCount(), 9u);
    Vector3f position;
    EXPECT_TRUE(data->GetVector3f("pos", &position));
    EXPECT_EQ(position.z, -3.0f);
    cKRString label;
    EXPECT_TRUE(data->GetString("label", &label));
    EXPECT_STREQ(label.CStr(), "abc");
    cKRAutoRef<cISGDataList> targets;
    ASSERT_TRUE(data->GetList("targets", targets.Receive()));
    EXPECT_EQ(targets->GetChildCount(), 2u);
    cKRAutoRef<cIExtension> dataExtension;
    // The display text comes from the extension interface; GetName on the data list interface
    // gives the bare list name instead. Here the text joins the name "ik" and the count of 9
    // children.
    ASSERT_TRUE(data->QueryInterface(cIExtension::kIID, dataExtension.ReceiveVoid()));
    cKRString description;
    dataExtension->GetName(description);
    EXPECT_STREQ(description.CStr(), "(ik n9)");

    const Bytes reversed = FromHex(RunTestScript("sgrecord.py", {"node", "Doll_test", "Hip", "reversed"}));
    const Bytes once = Save(loaded, "Doll_test");
    EXPECT_EQ(once, reversed);
    cKRAutoRef<NodeResource> again = Load("Doll_test", once);
    ASSERT_TRUE(again);
    EXPECT_EQ(Save(again, "Doll_test"), record);
}

// Records from strangers: a count beyond the record, an extension listed twice, a byte
// array longer than the record and lists nested too deep fail; a null reference is
// skipped.
TEST_F(ExtensionTest, DamagedNodePartsFailAndNullReferencesAreSkipped) {
    const Bytes record = FromHex(RunTestScript("sgrecord.py", {"node", "Hostile_test", "Hip"}));
    ASSERT_FALSE(record.empty());
    const size_t count = NodeCountOffset(record);
    // Confirms that the offset really points at the count before bytes around it are patched.
    ASSERT_EQ(Word(record, count), 3u);

    Bytes huge = record;
    PutWord(huge, count, 0xffffffffu);
    EXPECT_FALSE(Load("Hostile_test", huge));

    Bytes twice = record;
    // The count takes 4 bytes and a reference 6, so the second reference starts at count + 10. Its
    // object number lies 2 bytes further in, at count + 12.
    PutWord(twice, count + 4 + 6 + 2, 1);  // the second reference names the first extension
    EXPECT_FALSE(Load("Hostile_test", twice));

    Bytes longBytes = record;
    // Split for the same reason as the class header, since "b" is a hex digit. The five letters
    // and their length byte make 6, and the array's own length follows directly.
    static const char kName[] = "\x05" "bytes";
    const auto at = std::search(longBytes.begin(), longBytes.end(), kName, kName + 6);
    ASSERT_NE(at, longBytes.end());
    PutWord(longBytes, size_t(at - longBytes.begin()) + 6, 0xffffffffu);
    EXPECT_FALSE(Load("Hostile_test", longBytes));

    // Data lists nest 64 deep at most in records too.
    for (const char* depth : {"64", "65", "10000"}) {
        SCOPED_TRACE(depth);
        const Bytes deep = FromHex(RunTestScript("sgrecord.py", {"deepnode", "Hostile_test", depth}));
        ASSERT_FALSE(deep.empty());
        // Only the depth of exactly 64 may load. One level more is refused, and 10000 must be
        // refused too instead of exhausting the stack.
        EXPECT_EQ(bool(Load("Hostile_test", deep)), std::string(depth) == "64");
    }

    Bytes withNull = record;
    const size_t second = count + 4 + 6;
    // A null reference is a single 0 byte where a full one takes 6. Five bytes are cut out and the
    // remaining one is cleared, so the count of 3 stays true.
    withNull.erase(withNull.begin() + long(second) + 1, withNull.begin() + long(second) + 6);
    withNull[second] = 0;
    cKRAutoRef<NodeResource> loaded = Load("Hostile_test", withNull);
    ASSERT_TRUE(loaded);
    cKRAutoRef<cIDataListExtension> data;
    // The second reference was the data list, so that one is missing while its two neighbours are
    // still read.
    EXPECT_FALSE(loaded->node->FindExtension(cIDataListExtension::kIID, data.ReceiveVoid(), nullptr));
    ASSERT_TRUE(loaded->node->GetFirstExtension());
    EXPECT_TRUE(loaded->node->GetFirstExtension()->GetNext());
}

}  // namespace

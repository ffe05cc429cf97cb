/*
 * Checks how a graph of objects is written to a flat record and rebuilt from it, byte for byte. A
 * record holds an optional version marker, the keys of outside dependencies, the class id of each
 * object with the root first, and then one data block per object. The fixture registers the node
 * class and creates a writer, a reader and a fake resource manager; reading asks that manager for
 * the dependencies, and its log of keys shows which lookups were tried and in what order. Tests
 * build records by hand to cover older headers, group conversion and damage. Nodes are counted
 * while alive, and the teardown fails a test that leaks one.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/files/KRMemoryStream.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/persist/KRPersistableClasses.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/tests/GraphNode.h"
#include "resdb/tests/MemorySegment.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kRootGroup = 0x7f000042;
constexpr cKRResKey kRootKey{kGraphNodeClass, kRootGroup, 0x100, 0};
// The high word is not zero, so a written record shows whether that word was kept.
constexpr cKRResKey kDepKey{kGraphNodeClass, 0x7f000043, 0x200, 0x3};
constexpr uint32_t kDefault = kKRDefaultResourceGroup;
constexpr uint32_t kUnknownClass = 0x7e57ffff;
// Registered with the component system but never declared persistable.
constexpr uint32_t kNotPersistableClass = 0x7e57fffe;
int sNotPersistableMade = 0;
// What a node's read saw of its skips, in order.
std::vector<bool> sSerializerSkipAnswers;

// A resource manager that answers GetResource from a fixed map and writes down every key
// it was asked for.
class FakeManager final : public cKRPersistResourceManager {
public:
    bool GetResource(const cKRResKey& key, uint32_t iid, void** out, uint32_t, uint32_t) override {
        // The key is logged before the lookup, so failed attempts are recorded too. A key missing
        // from the map returns false and leaves out untouched.
        asked.push_back(key);
        auto it = resources.find(key);
        return it != resources.end() && it->second->QueryInterface(iid, out);
    }
    std::vector<cKRResKey> asked;
    std::map<cKRResKey, cKRAutoRef<GraphNode>, cKRResKeyLess> resources;
};

// A segment's key converter: a group value, and stored keys that differ from program
// keys by their group's low bit.
class FlipConverter final : public cIKRResKeyConverter {
public:
    explicit FlipConverter(uint32_t group) : groupValue(group) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        // The count starts at zero, so the first holder must add a reference; the release that
        // brings it back to zero deletes the converter.
        const uint32_t left = --mRefCount;
        if (left == 0) delete this;
        return left;
    }
    // Flipping a bit twice restores it, so the same code serves both directions: stored group
    // 0x7f000061 becomes program group 0x7f000060 and back again.
    bool ToStoredKey(const cKRResKey& in, cKRResKey& out) override {
        out = in;
        out.mGroup ^= 1;
        return true;
    }
    bool FromStoredKey(const cKRResKey& in, cKRResKey& out) override { return ToStoredKey(in, out); }
    uint32_t GetGroupValue() override { return groupValue; }
    void SetGroupValue(uint32_t value) override { groupValue = value; }
    uint32_t groupValue;

private:
    uint32_t mRefCount = 0;
};

using Bytes = GraphBytes;

// Reads a little-endian 32-bit value. The index counts words, not bytes: index 2 covers bytes 8 to
// 11. An index past the end throws from at().
uint32_t Word(const std::vector<uint8_t>& bytes, size_t index) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(bytes.at(index * 4 + i)) << (8 * i);
    return v;
}

class SerializerTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        // The module and the flag are static because the global director keeps the registration
        // across tests, while a new fixture is built for each one. The flag stops the classes from
        // being added twice.
        static cKRCOMDirector module(0x7e570601);
        static bool linked = false;
        if (!linked) {
            module.AddClass(kGraphNodeClass, CreateGraphNode);
            // This class also produces graph nodes, so a record naming it could be read if the
            // persistable list were not consulted. The counter tells whether it was ever made.
            module.AddClass(kNotPersistableClass, []() -> cIKRUnknown* {
                ++sNotPersistableMade;
                return CreateGraphNode();
            });
            KRAddPersistableClass(kGraphNodeClass);
            KRGetCOMDirector()->AddDirector(&module);
            KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
            linked = true;
        }
        mManager = new FakeManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(mManager));
        ASSERT_TRUE(KRCreateInstance(cKRPersistOutputSerializer::kCLSID, mWriter.Receive()));
        ASSERT_TRUE(KRCreateInstance(cKRPersistInputSerializer::kCLSID, mReader.Receive()));
        mSegment = new MemorySegment;
    }
    // All references must go before the node count is compared. The manager's map is emptied
    // explicitly because the framework was given the manager too, so resetting this pointer alone
    // need not free the nodes in the map.
    void TearDown() override {
        mWriter.Reset();
        mReader.Reset();
        mSegment.Reset();
        mManager->resources.clear();
        mManager.Reset();
        FrameWorkFixture::TearDown();
        EXPECT_EQ(GraphNode::sLive, mNodesBefore) << "a node leaked";
    }

    // A node with its own key and no owner acts as a dependency or a root. One with an empty key
    // and an owner is part of that owner's graph and is written inside the same record.
    cKRAutoRef<GraphNode> NewNode(const cKRResKey& key, GraphNode* owner = nullptr) {
        cKRAutoRef<GraphNode> node(new GraphNode(owner));
        node->SetKey(key);
        return node;
    }
    // The bytes are copied out because the stream ends with this call. A failed write is reported
    // but does not stop the test, so the caller still gets whatever was written.
    std::vector<uint8_t> Write(GraphNode* root, cIKRDBSegment* segment = nullptr) {
        cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
        EXPECT_TRUE(mWriter->WriteGraph(root, stream.Get(), segment));
        return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetSize());
    }
    // Returns the reader's verdict without checking it, since several tests expect a failure. An
    // empty vector skips the write and leaves the stream empty.
    bool Read(GraphNode* root, const std::vector<uint8_t>& bytes, cIKRDBSegment* segment = nullptr) {
        cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
        if (!bytes.empty()) stream->WriteBytes(bytes.data(), uint32_t(bytes.size()));
        return mReader->ReadGraph(root, static_cast<cKRBinaryIStream*>(stream.Get()), segment);
    }

    // Set when the fixture is constructed, before SetUp or the test body can make a node.
    const int mNodesBefore = GraphNode::sLive;
    cKRAutoRef<FakeManager> mManager;
    cKRAutoRef<cIKRPersistOutputSerializer> mWriter;
    cKRAutoRef<cIKRPersistInputSerializer> mReader;
    cKRAutoRef<MemorySegment> mSegment;
};

TEST_F(SerializerTest, RootOnlyGraphIsMarkerNoDependenciesOneObjectAndItsBlock) {
    cKRAutoRef<GraphNode> root = NewNode(kRootKey);
    root->value = 7;
    const std::vector<uint8_t> bytes = Write(root);
    // Four header words come before the block: marker, 0 dependencies, 1 object and the root's
    // class id.
    EXPECT_EQ(bytes, Bytes().U32(0xffff0001).U32(0).U32(1).U32(kGraphNodeClass).Node(7).data);

    cKRAutoRef<GraphNode> back = NewNode(kRootKey);
    ASSERT_TRUE(Read(back, bytes));
    EXPECT_EQ(back->value, 7u);
    EXPECT_FALSE(mManager->IsCached(kRootKey)) << "the root is registered only while it is read";
}

TEST_F(SerializerTest, SharedDependencyIsWrittenOnceAndBothReferencesResolveToIt) {
    cKRAutoRef<GraphNode> dependency = NewNode(kDepKey);
    cKRAutoRef<GraphNode> root = NewNode(kRootKey);
    cKRAutoRef<GraphNode> first = NewNode({}, root);
    cKRAutoRef<GraphNode> second = NewNode({}, root);
    first->refs = {dependency.Get()};
    second->refs = {dependency.Get(), first.Get()};
    root->refs = {first.Get(), second.Get()};

    const std::vector<uint8_t> bytes = Write(root);
    Bytes expected;
    // A dependency is stored as group, instance, high instance, type, which is not the order of
    // the key's own fields.
    expected.U32(0xffff0001).U32(1).U32(kDepKey.mGroup).U32(kDepKey.mInstance).U32(kDepKey.mHighInstance);
    expected.U32(kDepKey.mType).U32(3).U32(kGraphNodeClass).U32(kGraphNodeClass).U32(kGraphNodeClass);
    // Each pair is a table and an index: 0 means an object of this record, 1 a dependency. Object
    // 0 is the root, 1 is first and 2 is second, so {1, 0}, {0, 1} in the last block means the
    // shared dependency followed by first.
    expected.Node(0, {{0, 1}, {0, 2}}).Node(0, {{1, 0}}).Node(0, {{1, 0}, {0, 1}});
    EXPECT_EQ(bytes, expected.data);
    EXPECT_EQ(dependency->flushes, 1) << "a dependency saves itself after the graph";

    // The record holds just the dependency's key, so the manager must supply the object when the
    // graph is read back.
    mManager->resources[kDepKey] = dependency;
    cKRAutoRef<GraphNode> back = NewNode(kRootKey);
    ASSERT_TRUE(Read(back, bytes));
    ASSERT_EQ(back->refs.size(), 2u);
    auto* readFirst = static_cast<GraphNode*>(back->refs[0].Get());
    auto* readSecond = static_cast<GraphNode*>(back->refs[1].Get());
    ASSERT_TRUE(readFirst && readSecond);
    EXPECT_EQ(readFirst->refs[0].Get(), static_cast<cIKRPersistObject*>(dependency.Get()));
    EXPECT_EQ(readSecond->refs[0].Get(), static_cast<cIKRPersistObject*>(dependency.Get()));
    EXPECT_EQ(readSecond->refs[1].Get(), back->refs[0].Get());
    // The read graph refers to itself through its objects: break the cycle-free tree.
    back->refs.clear();
}

// The first word is either a marker or, in the form without one, the dependency count itself. A
// marker moves the count to the second word, and version 1 adds the high instance before the type.
TEST_F(SerializerTest, DependencyFormsByFirstWord) {
    const cKRResKey a{kGraphNodeClass, 0x7f000051, 0x11, 0};
    const cKRResKey b{kGraphNodeClass, 0x7f000052, 0x22, 0};
    const cKRResKey high{kGraphNodeClass, 0x7f000053, 0x33, 0x44};
    for (const cKRResKey& key : {a, b, high}) mManager->resources[key] = NewNode(key);
    struct Case {
        const char* name;
        Bytes header;
        std::vector<cKRResKey> asked;
    };
    const Case cases[] = {
        {"no marker: three words each", Bytes().U32(2).U32(a.mGroup).U32(a.mInstance).U32(a.mType).U32(b.mGroup)
                                            .U32(b.mInstance).U32(b.mType), {a, b}},
        {"marker of version 0: three words", Bytes().U32(0xffff0000).U32(1).U32(a.mGroup).U32(a.mInstance)
                                                 .U32(a.mType), {a}},
        {"marker of version 1: four words", Bytes().U32(0xffff0001).U32(1).U32(high.mGroup).U32(high.mInstance)
                                                .U32(high.mHighInstance).U32(high.mType), {high}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mManager->asked.clear();
        Bytes record = c.header;
        // Each header gets the same tail. Reading one word too many or too few from the header
        // would shift this tail, so a value of 5 shows that the header was measured correctly.
        record.U32(1).U32(kGraphNodeClass).Node(5);
        cKRAutoRef<GraphNode> root = NewNode(kRootKey);
        ASSERT_TRUE(Read(root, record.data));
        EXPECT_EQ(root->value, 5u);
        ASSERT_EQ(mManager->asked.size(), c.asked.size());
        for (size_t i = 0; i < c.asked.size(); ++i) EXPECT_TRUE(mManager->asked[i] == c.asked[i]) << i;
    }
}

// The stored group is first converted to its program form, and a group that would be tried twice
// is asked once. With local group 0x7f000071 and stored group 0x7f000061 the lookups are
// 0x7f000071, 0x7f000060, then the default. If the local group is already 0x7f000060, two lookups
// remain.
TEST_F(SerializerTest, UnloadableDependencyTriesLocalGroupThenOwnThenDefault) {
    struct Case {
        uint32_t groupValue;  // of the segment's converter; 0: no segment
        uint32_t storedGroup;
        std::vector<uint32_t> asked;
    };
    // The converter flips the low group bit between stored and program keys.
    const Case cases[] = {
        {0, 0x7f000060, {0x7f000060, kDefault}},
        {0x7f000071, 0x7f000061, {0x7f000071, 0x7f000060, kDefault}},
        {0x7f000060, 0x7f000061, {0x7f000060, kDefault}},
        {0x7f000071, kDefault ^ 1, {0x7f000071, kDefault}},
        {0, kDefault, {kDefault}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedGroup);
        mManager->asked.clear();
        cKRAutoRef<MemorySegment> segment(new MemorySegment);
        segment->converter = new FlipConverter(c.groupValue);
        const Bytes record = Bytes().U32(0xffff0001).U32(1).U32(c.storedGroup).U32(9).U32(0).U32(kGraphNodeClass)
                                 .U32(1).U32(kGraphNodeClass).Node(1, {{1, 0}});
        cKRAutoRef<GraphNode> root = NewNode(kRootKey);
        // A group value of 0 passes no segment, so no conversion takes place and the stored group
        // is used as it stands.
        ASSERT_TRUE(Read(root, record.data, c.groupValue ? segment.Get() : nullptr));
        // The failed dependency keeps its place in the reference list, so later references would
        // not move up.
        ASSERT_EQ(root->refs.size(), 1u);
        EXPECT_FALSE(root->refs[0]) << "a dependency that cannot be loaded reads as null";
        std::vector<uint32_t> groups;
        for (const cKRResKey& key : mManager->asked) groups.push_back(key.mGroup);
        EXPECT_EQ(groups, c.asked);
    }
}

TEST_F(SerializerTest, UnsetLocalGroupIsTheRootsDuringTheReadAndUnsetAfter) {
    cKRAutoRef<MemorySegment> segment(new MemorySegment);
    // All bits set means that the segment has no local group yet.
    auto* converter = new FlipConverter(0xffffffffu);
    segment->converter = converter;
    cKRAutoRef<GraphNode> root = NewNode(kRootKey);
    const Bytes record = Bytes().U32(0xffff0001).U32(0).U32(1).U32(kGraphNodeClass).Node(3);
    ASSERT_TRUE(Read(root, record.data, segment));
    // The node noted the converter's group value during its own read. The root's group is in place
    // at that moment, and the converter must have its unset value back once the read returns.
    EXPECT_EQ(root->seenGroupValue, kRootGroup);
    EXPECT_EQ(converter->groupValue, 0xffffffffu);

    // Writing keeps dependencies in their stored form.
    cKRAutoRef<GraphNode> dependency = NewNode(kDepKey);
    root->refs = {dependency.Get()};
    const std::vector<uint8_t> bytes = Write(root, segment);
    // Word 0 is the marker and word 1 the count, so word 2 is the first dependency's group:
    // 0x7f000043 is stored as 0x7f000042.
    EXPECT_EQ(Word(bytes, 2), kDepKey.mGroup ^ 1);
}

TEST_F(SerializerTest, DamagedRecordsFailOrReadAsNull) {
    // A header with no dependencies and two objects. The first two cases add a root block with one
    // bad and one good reference, so the good one shows that reading went on after the bad one.
    const Bytes good = Bytes().U32(0xffff0001).U32(0).U32(2).U32(kGraphNodeClass).U32(kGraphNodeClass);
    struct Case {
        const char* name;
        Bytes record;
        bool readable;
    };
    // The huge counts are chosen for their sizes: 0x10000000 dependencies of 16 bytes and
    // 0x40000000 class ids of 4 bytes each come to 2^32, which is 0 in 32-bit arithmetic. A bounds
    // check that multiplied in 32 bits would accept them.
    const Case cases[] = {
        {"local index out of range", Bytes(good).Node(1, {{0, 9}, {0, 1}}).Node(2), true},
        {"dependency index out of range", Bytes(good).Node(1, {{1, 0}, {0, 1}}).Node(2), true},
        {"dependency count beyond the record", Bytes().U32(0xffff0001).U32(0x10000000).U32(1), false},
        {"object count beyond the record", Bytes().U32(0xffff0001).U32(0).U32(0x40000000).U32(kGraphNodeClass), false},
        {"no objects", Bytes().U32(0xffff0001).U32(0).U32(0), false},
        {"class that cannot be created", Bytes().U32(0xffff0001).U32(0).U32(3).U32(kGraphNodeClass).U32(kUnknownClass)
                                             .U32(kGraphNodeClass).Node(1).Node(2).Node(3), false},
        {"record ends inside a block", Bytes(good).Node(1, {{0, 1}}), false},
        {"empty record", Bytes(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cKRAutoRef<GraphNode> root = NewNode(kRootKey);
        EXPECT_EQ(Read(root, c.record.data), c.readable);
        // For a failed read the result is checked here, and the teardown's node count shows
        // whether objects made along the way were freed.
        if (!c.readable) continue;
        ASSERT_EQ(root->refs.size(), 2u);
        EXPECT_FALSE(root->refs[0]) << "an index outside its table is a null reference";
        ASSERT_TRUE(root->refs[1]);
        EXPECT_EQ(static_cast<GraphNode*>(root->refs[1].Get())->value, 2u);
        root->refs.clear();
    }
}

// A failed read leaves nodes that refer to each other and to the root; once every node has
// let go of its references, nothing of the record stays alive.
TEST_F(SerializerTest, NodesOfAFailedReadThatReferToEachOtherCanAllBeFreed) {
    // Object 1 refers to itself, to object 2 and to the root, while object 2 refers back to object
    // 1. Reference counting alone cannot free such cycles.
    Bytes record = Bytes().U32(0xffff0001).U32(0).U32(3).U32(kGraphNodeClass).U32(kGraphNodeClass)
                       .U32(kGraphNodeClass).Node(0, {{0, 1}}).Node(1, {{0, 1}, {0, 2}, {0, 0}}).Node(2, {{0, 1}, {0, 0}});
    record.data.resize(record.data.size() - 6);  // the last reference of the last block is cut off
    {
        cKRAutoRef<GraphNode> root = NewNode(kRootKey);
        EXPECT_FALSE(Read(root, record.data));
        // The root and the two nodes made from the record are still alive after the failure, held
        // by their references to each other.
        EXPECT_EQ(GraphNode::sLive, mNodesBefore + 3);
        // Dropping the references breaks the cycles. The root's own pointer goes at the end of
        // this scope, so the final count is taken outside it.
        GraphNode::ReleaseAllReferences();
    }
    EXPECT_EQ(GraphNode::sLive, mNodesBefore);
}

// The component system would make the class; the record still may not name it, and the
// class ids after it are not made either.
TEST_F(SerializerTest, ClassNotDeclaredPersistableFailsTheRecordBeforeAnythingIsMade) {
    // Shows that the class can be created, so a later refusal must come from the persistable
    // check. The temporary pointer frees the node at the end of the statement, and the counter is
    // reset because this call raised it.
    ASSERT_TRUE(KRCreateInstance(kNotPersistableClass, cKRAutoRef<cIKRPersistObject>().Receive()));
    sNotPersistableMade = 0;
    const int liveBefore = GraphNode::sLive;
    // The refused class comes last, after one that could be made. The live count therefore shows
    // that every class id is checked before the first object is created.
    const Bytes record = Bytes().U32(0xffff0001).U32(0).U32(3).U32(kGraphNodeClass).U32(kGraphNodeClass)
                             .U32(kNotPersistableClass).Node(1).Node(2).Node(3);
    cKRAutoRef<GraphNode> root = NewNode(kRootKey);
    EXPECT_FALSE(Read(root, record.data));
    EXPECT_EQ(sNotPersistableMade, 0);
    EXPECT_EQ(GraphNode::sLive, liveBefore + 1) << "only the root exists";
}

// A read-only package record refuses a seek to its end, where readers often skip nothing
// to ask whether the read is still sound: the read of a whole record must not fail there.
TEST_F(SerializerTest, SkippingNothingAtTheEndOfAPackageRecordKeepsTheReadSound) {
    TempFolder folder;
    auto* segment = new cKRDBSegmentPackedFile();
    // The segment is held by a plain pointer, so this reference is paired with the Release at the
    // end of the test.
    segment->AddRef();
    segment->Init();
    segment->SetPath(cKRString(folder.Program("skip.package").c_str()));
    segment->SetOptions(kKRPackedDefaultOptions);
    ASSERT_TRUE(segment->Open(true, true));
    const Bytes record = Bytes().U32(0xffff0001).U32(0).U32(1).U32(kGraphNodeClass).Node(5);
    ASSERT_TRUE(segment->WriteRecord(kRootKey, record.data.data(), uint32_t(record.data.size())));
    ASSERT_TRUE(segment->Flush());

    cIKRDBRecord* opened = nullptr;
    ASSERT_TRUE(segment->OpenRecord(kRootKey, &opened, kKRDBAccessRead));
    cKRAutoRef<cIKRIStream> stream;
    ASSERT_TRUE(opened->QueryInterface(cIKRIStream::kIID, stream.ReceiveVoid()));
    cKRAutoRef<GraphNode> root = NewNode(kRootKey);
    sSerializerSkipAnswers.clear();
    // The lambda captures nothing and passes its answers out through the namespace-level vector,
    // which is cleared first.
    root->onRead = [](cIKRPersistInputSerializer* serializer) {
        sSerializerSkipAnswers.push_back(serializer->Skip(0));
        // The block has been read in full by now, so a single byte already goes past the end. The
        // failure sticks: the next Skip(0) is refused although the same call succeeded before.
        sSerializerSkipAnswers.push_back(serializer->Skip(1));
        sSerializerSkipAnswers.push_back(serializer->Skip(0));
    };
    EXPECT_FALSE(mReader->ReadGraph(root, stream, nullptr)) << "the skip past the end fails the read";
    // The value was read before the failing skip, so it stays in the root even though the read as
    // a whole reports failure.
    EXPECT_EQ(root->value, 5u);
    // At the end: sound; past it: failed; after a failure nothing is sound.
    EXPECT_EQ(sSerializerSkipAnswers, (std::vector<bool>{true, false, false}));
    opened->Close();
    opened->Release();
    segment->Release();
}

}  // namespace

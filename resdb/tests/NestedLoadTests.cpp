// Loads nested through graph records' dependencies: bounded in depth, with the reason, and
// a key that failed is not loaded again within the load that met it.
#include "framework/com/KRAutoRef.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/files/KRDBRecord.h"
#include "framework/log/tests/MessageCapture.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/managers/KRResourceLoadScope.h"
#include "resdb/persist/KRPersistResourceFactory.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/tests/GraphNode.h"
#include "resdb/tests/MemorySegment.h"
#include "resdb/tests/PackedTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kGroup = 0x7f000001;
constexpr uint32_t kFactoryClass = 0x7e570700;
constexpr uint32_t kLimit = cKRResourceLoadScope::kMaxDepth;
constexpr char kDepthReason[] = "loads nested 33 deep, the limit is 32";

cKRResKey KeyOf(uint32_t instance, uint32_t type = kGraphNodeClass) { return {type, kGroup, instance, 0}; }

// A graph record: its dependencies, then the root node referring to each of them in turn;
// without the root (no objects) the record fails once its dependencies are loaded.
std::vector<uint8_t> GraphRecord(const std::vector<cKRResKey>& dependencies, bool withRoot = true) {
    GraphBytes bytes;
    bytes.U32(0xffff0001).U32(uint32_t(dependencies.size()));
    for (const cKRResKey& key : dependencies)
        bytes.U32(key.mGroup).U32(key.mInstance).U32(key.mHighInstance).U32(key.mType);
    if (!withRoot) return bytes.U32(0).data;
    std::vector<std::pair<int, int>> refs;
    for (size_t i = 0; i < dependencies.size(); ++i) refs.emplace_back(1, int(i));
    return bytes.U32(1).U32(kGraphNodeClass).Node(0, refs).data;
}

// Makes graph nodes and reads their records through the input serializer, as the scene
// graph's factory does.
class GraphFactory final : public cKRPersistResourceFactory {
public:
    GraphFactory() {
        cKRAutoRef<cIKRUnknown> made(cKRPersistInputSerializer::Create());
        made->QueryInterface(cIKRPersistInputSerializer::kIID, mReader.ReceiveVoid());
    }
    bool ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) override {
        cKRAutoRef<cIKRIStream> input;
        cKRAutoRef<cIKRPersistObject> root;
        cKRAutoRef<cIKRDBSegment> segment;
        record->QuerySegment(cIKRDBSegment::kIID, segment.ReceiveVoid());
        return record->QueryInterface(cIKRIStream::kIID, input.ReceiveVoid()) &&
               resource->QueryInterface(cIKRPersistObject::kIID, root.ReceiveVoid()) &&
               mReader->ReadGraph(root, input, segment);
    }
    bool DoCreateResource(uint32_t, uint32_t iid, void** out) override {
        cKRAutoRef<GraphNode> node(new GraphNode);
        return node->QueryInterface(iid, out);
    }
    bool DoReadResource(cIKRPersistResource*, cIKRDBRecordStream*) override { return false; }
    bool DoWriteResource(cIKRPersistResource*, cIKRDBRecordStream*) override { return false; }

private:
    cKRAutoRef<cIKRPersistInputSerializer> mReader;
};

// A manager whose caches take nothing: a graph's root cannot be registered while it is
// read, so a record that depends on itself, or on one that depends back, is loaded again.
class UncachingManager final : public cKRPersistResourceManager {
public:
    bool AddToCaches(const cKRResKey&, cIKRPersistResource*) override { return false; }
};

// The framework's resource manager with the graph factory, over a segment of records.
class NestedLoadTest : public FrameWorkFixture {
protected:
    void TearDown() override {
        if (mManager) mManager->Shutdown();
        mManager.Reset();
        mSegment.Reset();
        FrameWorkFixture::TearDown();
        GraphNode::ReleaseAllReferences();  // nodes of cycles hold each other
        EXPECT_EQ(GraphNode::sLive, mNodesBefore) << "a node leaked";
    }
    void UseManager(cKRPersistResourceManager* manager, uint32_t type = kGraphNodeClass) {
        mManager = manager;
        ASSERT_TRUE(mFrameWork->AddSystemService(mManager));
        ASSERT_TRUE(mManager->RegisterFactory(kFactoryClass, type, new GraphFactory));
        mSegment = new MemorySegment;
        ASSERT_TRUE(mManager->AddSegment(mSegment));
    }
    cKRAutoRef<GraphNode> Get(const cKRResKey& key) {
        cKRAutoRef<GraphNode> node;
        cKRAutoRef<cIKRPersistResource> resource;
        if (mManager->GetResource(key, cIKRPersistResource::kIID, resource.ReceiveVoid(), 0, 0))
            node = static_cast<GraphNode*>(static_cast<cKRPersistResource*>(resource.Get()));
        return node;
    }
    // How often the segment opened the record of key.
    size_t Opens(const cKRResKey& key) {
        const std::vector<cKRResKey> opened = mSegment->OpenedKeys();
        return size_t(std::count(opened.begin(), opened.end(), key));
    }

    const int mNodesBefore = GraphNode::sLive;
    cKRAutoRef<cKRPersistResourceManager> mManager;
    cKRAutoRef<MemorySegment> mSegment;
};

// Chains, a record depending on itself and a cycle of two, with the roots registered while
// they are read (the manager caches) and without: each load ends, loading nothing deeper
// than the limit; where it reaches past the limit, that load fails with depth and limit.
TEST_F(NestedLoadTest, DependenciesNestOnlyToTheLimit) {
    struct Case {
        const char* name;
        uint32_t records;  // record i (from 1) depends on record next[i - 1]; 0: none
        std::vector<uint32_t> next;
        bool caching;
        size_t opens;  // records opened by the load of record 1
        bool pastTheLimit;
    };
    auto chain = [](uint32_t n) {
        std::vector<uint32_t> next;
        for (uint32_t i = 1; i <= n; ++i) next.push_back(i < n ? i + 1 : 0);
        return next;
    };
    const Case cases[] = {
        {"chain within the limit", kLimit, chain(kLimit), true, kLimit, false},
        {"chain past the limit", kLimit + 1, chain(kLimit + 1), true, kLimit, true},
        {"chain within the limit, nothing cached", kLimit, chain(kLimit), false, kLimit, false},
        {"chain past the limit, nothing cached", kLimit + 1, chain(kLimit + 1), false, kLimit, true},
        {"itself", 1, {1}, true, 1, false},
        {"cycle of two", 2, {2, 1}, true, 2, false},
        {"itself, nothing cached", 1, {1}, false, kLimit, true},
        {"cycle of two, nothing cached", 2, {2, 1}, false, kLimit, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();  // a fresh framework and manager for each case
        SetUp();
        UseManager(c.caching ? new cKRPersistResourceManager : new UncachingManager);
        for (uint32_t i = 1; i <= c.records; ++i) {
            const uint32_t next = c.next[i - 1];
            mSegment->Put(KeyOf(i), GraphRecord(next ? std::vector<cKRResKey>{KeyOf(next)} : std::vector<cKRResKey>{}));
        }
        MessageCapture messages;
        cKRAutoRef<GraphNode> first = Get(KeyOf(1));
        ASSERT_TRUE(first) << "a dependency that cannot be loaded reads as null";
        EXPECT_EQ(mSegment->OpenedKeys().size(), c.opens);
        EXPECT_EQ(messages.Count(kDepthReason) != 0, c.pastTheLimit) << messages.Text();
        // The graph as read: each node refers to the next one loaded, the deepest to none.
        size_t depth = 1;
        for (GraphNode* node = first.Get(); node->refs.size() == 1 && node->refs[0] && depth <= kLimit; ++depth)
            node = static_cast<GraphNode*>(node->refs[0].Get());
        if (c.caching && !c.pastTheLimit && c.records < kLimit) EXPECT_GT(depth, kLimit) << "the graph refers back";
        else EXPECT_EQ(depth, size_t(c.pastTheLimit || c.records == kLimit ? kLimit : c.records));
    }
}

// A load remembers the keys that failed inside it: a failed chain that two records depend
// on is walked once. A later load tries the chain again.
TEST_F(NestedLoadTest, KeyThatFailedIsNotLoadedAgainWithinTheLoad) {
    UseManager(new cKRPersistResourceManager);
    constexpr uint32_t kChain = 10;  // records 1..10, each without objects, depending on the next
    for (uint32_t i = 1; i <= kChain; ++i)
        mSegment->Put(KeyOf(i), GraphRecord(i < kChain ? std::vector<cKRResKey>{KeyOf(i + 1)} : std::vector<cKRResKey>{},
                                            false));
    const cKRResKey root = KeyOf(100);
    mSegment->Put(root, GraphRecord({KeyOf(1), KeyOf(5), KeyOf(1)}));
    cKRAutoRef<GraphNode> node = Get(root);
    ASSERT_TRUE(node);
    ASSERT_EQ(node->refs.size(), 3u);
    EXPECT_FALSE(node->refs[0] || node->refs[1] || node->refs[2]);
    for (uint32_t i = 1; i <= kChain; ++i) EXPECT_EQ(Opens(KeyOf(i)), 1u) << "record " << i;
    EXPECT_FALSE(Get(KeyOf(5)));
    EXPECT_EQ(Opens(KeyOf(5)), 2u) << "a separate load tries again";
    EXPECT_EQ(Opens(KeyOf(kChain)), 2u);
}

// Records of 28 bytes in a package, each naming the next: every load of a member ends
// after the limit with the reason, whichever member it starts at.
TEST_F(NestedLoadTest, PackageOfThousandsOfChainedRecordsLoadsToTheLimit) {
    constexpr uint32_t kRecords = 3000;
    constexpr uint32_t kChainType = 0xac4f8687;
    TempFolder folder;
    cKRAutoRef<cKRDBSegmentPackedFile> package;
    package.Adopt(OpenSegment(cKRString(folder.Program("chain.package").c_str()), true));
    ASSERT_TRUE(package);
    for (uint32_t i = 1; i <= kRecords; ++i) {
        const std::vector<uint8_t> record = GraphRecord({KeyOf(i + 1, kChainType)}, false);
        ASSERT_EQ(record.size(), 28u);
        ASSERT_TRUE(package->WriteRecord(KeyOf(i, kChainType), record.data(), uint32_t(record.size())));
    }
    ASSERT_TRUE(package->Flush());
    UseManager(new cKRPersistResourceManager, kChainType);
    ASSERT_TRUE(mManager->AddSegment(package));
    MessageCapture messages;
    constexpr uint32_t kLoads = 8;
    for (uint32_t n = 0; n < kLoads; ++n) {
        cKRAutoRef<cIKRPersistResource> resource;
        EXPECT_FALSE(mManager->GetResource(KeyOf(1 + n * 97, kChainType), cIKRPersistResource::kIID,
                                           resource.ReceiveVoid(), 0, 0));
    }
    EXPECT_GE(messages.Count(kDepthReason), kLoads);
    mManager->RemoveSegment(package);
    package->Close();
}

}  // namespace

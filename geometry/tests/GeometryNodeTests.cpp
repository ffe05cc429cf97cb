// The geometry node without a device: its record in every version, the builder chain and
// rebuilds, listeners, part names, and the placement and parts of its device data.
#include "geometry/tests/NodeTestSupport.h"

#include "framework/text/KRAnyValue.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "geometry/builders/ProcessDeformationsBuilder.h"

#include <utility>

using namespace geomtest;
using namespace nodetest;

namespace {

// Builds geometry nodes from containers made in memory or from encoded records, then checks what
// the node derives from them: parts, stream layouts, flags, container key and builder chain. Load
// and Save both go through the fixture's one memory segment, and StoredContainer has to run before
// the load of a record that refers to its container, because it is what puts that container there.
// A node filled by hand gets its container first and then a Rebuild, or a SetFlags with a new
// value, before its parts are read. Listener tests attach after the container is set, so their
// counts begin at zero.
class GeometryNodeTest : public GeometryFixture {
protected:
    // Null stands for a failed read; the damaged-record test depends on that, and the others
    // assert on it before they touch the node.
    cKRAutoRef<cGeometryNode> Load(const char* name, const Bytes& record) {
        return sgtest::LoadFromSegment<cGeometryNode, cIGeometryNode>(mManager, mSegment, name, kNodeType, record);
    }
    // Goes through the manager as a real write does, so saving a node can also name its container
    // and store it in the same segment. Tests take empty bytes as a failed write.
    Bytes Save(cGeometryNode* node, const char* name) {
        return sgtest::SaveToSegment(mManager, mSegment, node, name, kNodeType);
    }
    // Puts the encoder's fixed container in the segment as "geo_gmdc"; the record option
    // that makes it the node's container.
    std::string StoredContainer() {
        // KeyOf hashes the name with the container's class id as type. The option string carries
        // group, instance and high instance but not the type.
        const cKRResKey key = KeyOf("geo_gmdc");
        mSegment->Put(key, FixtureRecord("geo_gmdc", 4));
        return "container=" + std::to_string(key.mGroup) + "," + std::to_string(key.mInstance) + "," +
               std::to_string(key.mHighInstance);
    }

    // One list of four vertices with two triangles in "Body" and a line in "Seam".
    static ContainerMaker Quad() {
        ContainerMaker maker;
        const uint32_t list = maker.AddList(4, {Pos(4)});
        // The triangles 0-1-2 and 2-3-0 share the edge between vertices 0 and 2.
        maker.AddGroup(kGeometryTriangleList, "Body", list, {0, 1, 2, 2, 3, 0});
        // The line joins 1 and 3, the two vertices the triangles do not share, so both groups draw
        // from the same list.
        maker.AddGroup(kGeometryLineList, "Seam", list, {1, 3});
        return maker;
    }
};

TEST_F(GeometryNodeTest, AVersion12RecordRoundTrips) {
    auto node = NewNode();
    ContainerMaker quad = Quad();
    node->SetGeometryDataContainer(quad.container);
    // The value differs from a new node's 0, so this call also rebuilds the node. The extra bit
    // 0x10 is there to be lost in the round trip.
    node->SetFlags(cGeometryNode::kFlagVisualize | 0x10);
    const Bytes record = Save(node, "abc_gmnd");
    ASSERT_FALSE(record.empty());
    // Read after Save on purpose: a container set by hand has no key until the write gives it one.
    const cKRResKey key = node->GetContainerKey();
    EXPECT_EQ(key.mType, cGeometryDataContainer::kCLSID);

    auto loaded = Load("abc_gmnd", record);
    ASSERT_TRUE(loaded);
    // Only the visualisation bit is stored.
    EXPECT_EQ(loaded->GetFlags(), cGeometryNode::kFlagVisualize);
    // Compares every field of the key at once; the check above covers the type alone.
    EXPECT_EQ(std::memcmp(&loaded->GetContainerKey(), &key, sizeof key), 0);
    EXPECT_EQ(loaded->CountPartsNamed("body"), 1u);
    EXPECT_EQ(loaded->CountPartsNamed("seam"), 1u);
    // The container comes back by key on request, and the node keeps none between rebuilds.
    EXPECT_FALSE(loaded->HoldsContainer());
    cKRAutoRef<cIGeometryDataContainer> container;
    EXPECT_TRUE(loaded->GetGeometryDataContainer(container.Receive()));
    // The same object is expected, not an equal copy: quad still keeps the container alive, and
    // the stored key leads back to it.
    EXPECT_EQ(container.Get(), quad.container.Get());
}

TEST_F(GeometryNodeTest, AContainerMadeForAWriteIsNamedAfterTheNode) {
    // The cases show that five trailing characters are cut whatever they are: "abcdefg" has seven
    // and leaves "ab". A name of five or fewer stays whole, so "abcde" becomes "abcde_gmdc" and an
    // empty name gives the bare suffix.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"abc_gmnd", "abc_gmdc"}, {"abc", "abc_gmdc"}, {"abcde", "abcde_gmdc"}, {"abcdefg", "ab_gmdc"}, {"", "_gmdc"}};
    for (const auto& [node, container] : cases) EXPECT_EQ(cGeometryNode::ContainerNameFor(node), container) << node;

    // A container set by hand has no key: the write names it after the node.
    auto node = NewNode();
    ContainerMaker quad = Quad();
    node->SetGeometryDataContainer(quad.container);
    // The returned bytes are not needed. The write is made for its effect on the container, which
    // gets a name and is stored too.
    Save(node, "abc");
    cKRAutoRef<cISGResource> resource;
    // The name is reached through the resource interface, so the container has to answer for it
    // before the check can go on.
    ASSERT_TRUE(quad.container->QueryInterface(cISGResource::kIID, resource.ReceiveVoid()));
    EXPECT_STREQ(resource->GetName(), "abc_gmdc");
    // Marked modified, it was saved with the node.
    EXPECT_FALSE(mSegment->Get(KeyOf("abc_gmdc")).empty());
}

TEST_F(GeometryNodeTest, OldRecordsKeepTheirContainerAndDropTheirBuilders) {
    // Version 8 stores builders and a container: the container holds what they made.
    auto node = Load("geo_gmnd", NodeRecord(8, "geo_gmnd", {"builders=mesh,compactor", StoredContainer()}));
    ASSERT_TRUE(node);
    // The record lists two builders, and none may survive: a later rebuild through them would
    // replace what the stored container holds.
    EXPECT_EQ(node->GetBuilderCount(), 0u);
    const cKRResKey key = KeyOf("geo_gmdc");
    EXPECT_EQ(std::memcmp(&node->GetContainerKey(), &key, sizeof key), 0);
    EXPECT_EQ(node->CountPartsNamed("body"), 1u);
    // "body" and "subset1" are the groups of the encoder's container. Had the mesh builder run
    // instead, the part would be called "front".
    EXPECT_EQ(node->CountPartsNamed("subset1"), 1u);
    // Known by key, the container is loaded again on request rather than held.
    EXPECT_FALSE(node->HoldsContainer());
    cKRAutoRef<cIGeometryDataContainer> container;
    EXPECT_TRUE(node->GetGeometryDataContainer(container.Receive()));
    EXPECT_EQ(container->GetGroupCount(), 2u);
}

TEST_F(GeometryNodeTest, UnnamedRecordsOfVersions5To7RebuildFromTheirBuilders) {
    for (uint32_t version : {5u, 6u, 7u}) {
        // The empty name argument makes the record unnamed. No container is stored then, so the
        // parts have to come from running the two builders.
        auto node = Load("geo_gmnd", NodeRecord(version, "", {"builders=mesh,compactor"}));
        ASSERT_TRUE(node) << version;
        EXPECT_EQ(node->GetBuilderCount(), 2u) << version;
        // Even a container that the node's own builders filled is let go after the rebuild, yet
        // the request below still has to deliver one.
        EXPECT_FALSE(node->HoldsContainer()) << version;
        EXPECT_EQ(node->CountPartsNamed("front"), 1u) << version;
        cKRAutoRef<cIGeometryDataContainer> container;
        EXPECT_TRUE(node->GetGeometryDataContainer(container.Receive())) << version;
    }
    // Named, the same versions store the container.
    auto named = Load("geo_gmnd", NodeRecord(7, "geo_gmnd", {"builders=mesh", StoredContainer(), "flag"}));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->GetBuilderCount(), 0u);
    EXPECT_EQ(named->CountPartsNamed("body"), 1u);
    EXPECT_EQ(named->GetFlags(), cGeometryNode::kFlagVisualize);
}

TEST_F(GeometryNodeTest, Version3RecordsGainADeformationsBuilderOnce) {
    struct sCase {
        const char* builders;
        uint32_t count;
    };
    // With "mesh" one builder is added, giving 2. With "mesh,deform" the list already has it and
    // stays at 2. An empty list ends with the added builder alone, giving 1.
    for (const sCase& c : {sCase{"builders=mesh", 2}, sCase{"builders=mesh,deform", 2}, sCase{"builders=", 1}}) {
        auto node = Load("geo_gmnd", NodeRecord(3, "geo_gmnd", {c.builders}));
        ASSERT_TRUE(node) << c.builders;
        ASSERT_EQ(node->GetBuilderCount(), c.count) << c.builders;
        cKRAutoRef<cIKRUnknown> deformations;
        // In each case the deformations builder must be the last in the chain, at count - 1. It is
        // recognised by an interface id of its own, not by position alone.
        EXPECT_TRUE(node->GetBuilder(c.count - 1)
                        ->QueryInterface(cProcessDeformationsBuilder::kOwnIID, deformations.ReceiveVoid()))
            << c.builders;
    }
}

// Versions 5 and up take the container of a named node, and 7 and up also take the flag. Version 3
// is absent from the table because the test above covers it.
TEST_F(GeometryNodeTest, EveryVersionReadsItsSkippedAndOptionalFields) {
    struct sCase {
        uint32_t version;
        bool container;  // the version stores the container of a named node
        bool flag;
    };
    for (const sCase& c : {sCase{1, false, false}, sCase{2, false, false}, sCase{4, false, false},
                           sCase{5, true, false}, sCase{6, true, false}, sCase{7, true, true},
                           sCase{8, true, true}, sCase{9, true, true}, sCase{10, true, true},
                           sCase{11, true, true}, sCase{12, true, true}}) {
        // Every version gets the same options, so the differences in the result come from the
        // version alone. For 5 and 6 the flag is asked for and still has to read as 0.
        auto node = Load("geo_gmnd", NodeRecord(c.version, "geo_gmnd", {"builders=mesh", StoredContainer(), "flag"}));
        ASSERT_TRUE(node) << c.version;
        EXPECT_EQ(node->GetFlags(), c.flag ? cGeometryNode::kFlagVisualize : 0u) << c.version;
        // The stored container has two groups; the builder's mesh has one named "front".
        EXPECT_EQ(node->CountPartsNamed(c.container ? "body" : "front"), 1u) << c.version;
    }
}

TEST_F(GeometryNodeTest, BuilderListsKeepOnlyBuilders) {
    // An empty entry (class id 0) and a container embedded where a builder belongs.
    auto node = Load("geo_gmnd", NodeRecord(4, "", {"builders=zero,gmdc,mesh"}));
    ASSERT_TRUE(node);
    // Three entries go in and one stays. That "front" is built as well shows the reader kept its
    // place in the record after passing over the two unwanted entries.
    EXPECT_EQ(node->GetBuilderCount(), 1u);
    EXPECT_EQ(node->CountPartsNamed("front"), 1u);
}

TEST_F(GeometryNodeTest, DamagedRecordsFailCleanly) {
    for (const char* rule : {"bad=count", "bad=version", "bad=cut"}) {
        // A damaged record must give no node at all, rather than one that is half filled.
        EXPECT_FALSE(Load("geo_gmnd", NodeRecord(8, "geo_gmnd", {"builders=mesh", StoredContainer(), rule}))) << rule;
    }
    for (const char* rule : {"bad=version", "bad=cut"})
        EXPECT_FALSE(Load("geo_gmnd", NodeRecord(12, "geo_gmnd", {StoredContainer(), rule}))) << rule;
}

TEST_F(GeometryNodeTest, SetFlagsRebuildsOnlyForAChangedValue) {
    auto node = NewNode();
    ContainerMaker quad = Quad();
    // Set before the listener is attached, so that nothing this call may send is counted.
    node->SetGeometryDataContainer(quad.container);
    UpdateListener listener;
    // The listener lives on the stack. The reference taken here keeps a release by the node from
    // bringing its count to zero.
    listener.AddRef();
    node->AddMessageListener(&listener);
    // Equal to the value a new node has, so no rebuild follows and no update is sent.
    node->SetFlags(0);
    EXPECT_EQ(listener.updates, 0);
    node->SetFlags(4);
    EXPECT_EQ(listener.updates, 1);
    EXPECT_EQ(listener.queries, 1);
    node->SetFlags(4);
    EXPECT_EQ(listener.updates, 1);
    node->RemoveMessageListener(&listener);
    node->RemoveMessageListener(&listener);  // absent: nothing happens
    // A real rebuild, unlike the repeated SetFlags(4) above. The count stays at 1 because the
    // listener has left.
    node->Rebuild();
    EXPECT_EQ(listener.updates, 1);
}

// On the update it takes another listener off the node, as a shape does that drops the
// level of a node another listener is about to leave.
class RemovingListener final : public cKRConnectable {
public:
    RemovingListener(cGeometryNode* node, cIKRConnectable* removed) : mNode(node), mRemoved(removed) {}
    void HandleMessage(uint32_t id, uintptr_t word, void* data, cIKRConnectable* source) override {
        cKRConnectable::HandleMessage(id, word, data, source);
        // Other messages reach the base class above but must not count as updates or set off the
        // removal.
        if (id != kGeometryMsgNodeUpdated) return;
        ++updates;
        // The exchange clears mRemoved before the node is called, so neither a nested message nor
        // the next update can remove the same listener twice.
        if (mRemoved) mNode->RemoveMessageListener(std::exchange(mRemoved, nullptr));
    }
    int updates = 0;

private:
    cGeometryNode* mNode;
    // Null once the removal has been made.
    cIKRConnectable* mRemoved;
};

TEST_F(GeometryNodeTest, AListenerRemovedDuringAWalkIsNotCalledAfterwards) {
    auto node = NewNode();
    ContainerMaker quad = Quad();
    node->SetGeometryDataContainer(quad.container);
    UpdateListener removed;
    removed.AddRef();
    RemovingListener remover(node.Get(), &removed);
    remover.AddRef();
    // The order of these two calls is the point of the test: the remover is called first and takes
    // the other off while the node is still walking its list.
    node->AddMessageListener(&remover);
    node->AddMessageListener(&removed);
    node->Rebuild();
    EXPECT_EQ(remover.updates, 1);
    // Its turn would have come right after the remover's in the same walk, so zero shows that the
    // walk sees the removal at once.
    EXPECT_EQ(removed.updates, 0);
    EXPECT_EQ(removed.queries, 0);
    node->Rebuild();  // the gap closed: the remaining listener still hears every build
    EXPECT_EQ(remover.updates, 2);
    EXPECT_EQ(removed.updates, 0);
    // Locals are destroyed in reverse order, so the listener goes before the node and must leave
    // its list first. The other one is already off.
    node->RemoveMessageListener(&remover);
}

TEST_F(GeometryNodeTest, ANodeWithoutAContainerAnswersFalseAndWritesNoReference) {
    auto node = NewNode();
    UpdateListener listener;
    listener.AddRef();
    node->AddMessageListener(&listener);
    // There is nothing to build from, so the listener must hear no update.
    node->Rebuild();
    EXPECT_EQ(listener.updates, 0);
    cKRAutoRef<cIGeometryDataContainer> container;
    EXPECT_FALSE(node->GetGeometryDataContainer(container.Receive()));
    // A null receiver is answered with false too.
    EXPECT_FALSE(node->GetGeometryDataContainer(nullptr));
    // Writing still succeeds without a container: the record has bytes, and loading it gives a
    // node with no parts.
    const Bytes record = Save(node, "empty_gmnd");
    ASSERT_FALSE(record.empty());
    auto loaded = Load("empty_gmnd", record);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetData().description.parts.size(), 0u);
    node->RemoveMessageListener(&listener);
}

TEST_F(GeometryNodeTest, PartNamesAreFoundWithoutRegardToCase) {
    auto node = NewNode();
    ContainerMaker maker;
    const uint32_t list = maker.AddList(3, {Pos(3)});
    maker.AddGroup(kGeometryTriangleList, "Body", list, {0, 1, 2});
    maker.AddGroup(kGeometryTriangleList, "Hair", list, {2, 1, 0});
    // Differs from the first name in case alone. The two stay separate parts and are not merged.
    maker.AddGroup(kGeometryTriangleList, "BODY", list, {0, 2, 1});
    node->SetGeometryDataContainer(maker.container);
    node->Rebuild();
    for (const char* name : {"body", "BODY", "Body"}) EXPECT_EQ(node->CountPartsNamed(name), 2u) << name;
    // A prefix is not a match; the whole name has to agree.
    EXPECT_EQ(node->CountPartsNamed("bod"), 0u);
    // Part names are kept in lower case, whatever the group's spelling was.
    EXPECT_STREQ(node->GetPartName(1), "hair");
    cGeometryPartIndexRange parts;
    node->FindPartsNamed(&parts, "BoDy");
    // Part indices in ascending order: "Body" is part 0 and "BODY" part 2, with "hair" between
    // them.
    EXPECT_EQ(Walk(parts), (std::vector<uint32_t>{0, 2}));
    cGeometryNameRange names;
    node->GetAllPartNames(&names);
    std::vector<std::string> texts;
    for (const char* text : Walk(names)) texts.push_back(text);
    // Sorted first so that the test does not depend on the order in which the node lists names.
    // "body" appears twice, once for each part.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"body", "body", "hair"}));
}

TEST_F(GeometryNodeTest, ListsArePlacedAtWholeVertexBasesOfBothStreams) {
    auto node = NewNode();
    ContainerMaker maker;
    using namespace nGeometryElement;
    // Stream 0 of 32 bytes, no stream 1; then stream 0 of 20 bytes and stream 1 of 8.
    const uint32_t a = maker.AddList(3, {Pos(3), {kNormal, kGeometryFloat3, Repeated(3, {0, 0, 1}), {}},
                                         {kTexCoord, kGeometryFloat2, Repeated(3, {0.5f, 0.5f}), {}}});
    // Position and texture coordinate take 12 + 8 = 20 bytes in stream 0. The packed bone indices
    // and one weight take 4 + 4 = 8 in stream 1.
    const uint32_t b = maker.AddList(2, {Pos(2), {kTexCoord, kGeometryFloat2, Repeated(2, {0, 1}), {}},
                                         {kBlendIndices, kGeometryPacked, {}, {0, 0}},
                                         {kWeights, kGeometryFloat1, {1.0f, 1.0f}, {}}});
    maker.AddGroup(kGeometryTriangleList, "a", a, {0, 1, 2});
    // Repeats vertex 1, since the list has two vertices and a triangle needs three indices.
    maker.AddGroup(kGeometryTriangleList, "b", b, {0, 1, 1});
    node->SetGeometryDataContainer(maker.container);
    node->Rebuild();
    // Layouts are indexed by element list, not by part.
    const auto& layouts = node->GetData().description.streamLayouts;
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[0].vertexFormat->GetStreamStride(0), 32u);
    EXPECT_EQ(layouts[1].vertexFormat->GetStreamStride(0), 20u);
    EXPECT_EQ(layouts[1].vertexFormat->GetStreamStride(1), 8u);
    EXPECT_EQ(layouts[0].baseVertex, 0u);
    // 96 bytes of stream 0 round up to 100, five 20-byte vertices; stream 1 follows to 5.
    EXPECT_EQ(layouts[1].baseVertex, 5u);
    // One base vertex serves both streams, so with a stride of 8 this list's stream 1 data starts
    // at byte 5 * 8 = 40.
    EXPECT_EQ(node->GetData().description.parts[1].stride1, 8u);
}

TEST_F(GeometryNodeTest, GroupsThatCannotBeDrawnGetNoPart) {
    auto node = NewNode();
    ContainerMaker maker;
    using namespace nGeometryElement;
    const uint32_t flat = maker.AddList(3, {{kPosition, kGeometryFloat2, Repeated(3, {1, 2}), {}}});
    const uint32_t drawn = maker.AddList(3, {Pos(3)});
    const uint32_t shortList = maker.AddList(3, {Pos(2)});  // vertex 2 has no position
    maker.AddGroup(1, "strip", drawn, {0, 1, 2});               // primitive type 1
    maker.AddGroup(kGeometryTriangleList, "flat", flat, {0, 1, 2});  // no three-float "pos"
    maker.AddGroup(kGeometryTriangleList, "past", drawn, {0, 1, 3});  // vertex 3 of 3
    maker.AddGroup(kGeometryTriangleList, "", drawn, {});              // no indices
    // The single valid group stands among the refused ones, so a refusal must not end the walk
    // over the groups.
    maker.AddGroup(kGeometryTriangleList, "kept", drawn, {0, 1, 2});
    maker.AddGroup(kGeometryTriangleList, "short", shortList, {0, 1, 2});
    node->SetGeometryDataContainer(maker.container);
    node->Rebuild();
    // Six groups give one part. Part numbers count the parts that were made, not the groups: group
    // 4 is part 0.
    ASSERT_EQ(node->GetData().description.parts.size(), 1u);
    EXPECT_STREQ(node->GetPartName(0), "kept");
    // The flat list takes no room: the drawn list starts at vertex 0.
    EXPECT_FALSE(node->GetData().description.streamLayouts[flat].vertexFormat);
    EXPECT_EQ(node->GetData().description.streamLayouts[drawn].baseVertex, 0u);
}

TEST_F(GeometryNodeTest, BoneIndicesPastTheBoneCountAreDropped) {
    auto node = NewNode();
    ContainerMaker maker;
    const uint32_t list = maker.AddList(3, {Pos(3)});
    maker.AddBones(2);
    // With two bones the valid indices are 0 and 1. Of 0, 5, 1, 2 the 5 and the 2 are dropped, and
    // the rest keep their order.
    maker.AddGroup(kGeometryTriangleList, "skin", list, {0, 1, 2}, {0, 5, 1, 2});
    node->SetGeometryDataContainer(maker.container);
    node->Rebuild();
    const sGeometryPart& part = node->GetData().description.parts.at(0);
    EXPECT_EQ(part.boneIndexList, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(part.boneCount, 2u);
    EXPECT_EQ(node->GetBoneBounds()->boxCount, 2u);
}

TEST_F(GeometryNodeTest, SkippedTangentsLeaveTheFormatsButNotTheNormalsVisualisation) {
    using namespace nGeometryElement;
    // Has to be set before the node builds its vertex formats, which here happens in SetFlags.
    mProperties->SetProperty("skipTangentsInVertexData", AnyBoolean(true));
    auto node = NewNode();
    ContainerMaker maker;
    const uint32_t list = maker.AddList(3, {Pos(3), {kNormal, kGeometryFloat3, Repeated(3, {0, 0, 1}), {}},
                                            {kTangent, kGeometryFloat3, Repeated(3, {1, 0, 0}), {}},
                                            {kBinormal, kGeometryFloat3, Repeated(3, {0, 1, 0}), {}}});
    maker.AddGroup(kGeometryTriangleList, "Body", list, {0, 1, 2});
    node->SetGeometryDataContainer(maker.container);
    // Turns the visualisation on and rebuilds in one step, so no separate Rebuild is needed.
    node->SetFlags(cGeometryNode::kFlagVisualize);
    nKRGraphic4::cIVertexFormat* format = node->GetData().description.streamLayouts[0].vertexFormat.Get();
    nKRGraphic4::sVertexElement element;
    format->FindElement(&element, kTangent, 0);
    // An element type of none is how the format reports that it lacks the element.
    EXPECT_EQ(element.type, nKRGraphic4::kElementNone);
    format->FindElement(&element, kBinormal, 0);
    EXPECT_EQ(element.type, nKRGraphic4::kElementNone);
    EXPECT_EQ(node->CountPartsNamed("VisualizeNormals"), 1u);
    EXPECT_EQ(node->CountPartsNamed("VisualizeTangents"), 1u);
    const sGeometryPart& lines = node->GetData().description.parts.at(1);
    // Each of the three vertices gets one line with two ends: 3 * 2 = 6 vertices and 3 primitives.
    EXPECT_EQ(lines.vertexSpan, 6u);
    EXPECT_EQ(lines.primitiveCount, 3u);
    // These lines come from no group of the container, so there is no group index to give.
    EXPECT_EQ(lines.groupIndex, -1);
    mProperties->RemoveProperty("skipTangentsInVertexData");
}

TEST_F(GeometryNodeTest, WithoutADeviceThePartsExistWithZeroBoxesAndCannotBePrepared) {
    auto node = NewNode();
    ContainerMaker quad = Quad();
    node->SetGeometryDataContainer(quad.container);
    node->Rebuild();
    ASSERT_EQ(node->GetData().description.parts.size(), 2u);
    for (const auto& part : node->GetData().description.parts) EXPECT_EQ(part.box, cKRBoundingBox{});
    EXPECT_EQ(node->GetData().description.box, cKRBoundingBox{});
    // Counts come from the container and need no device; boxes and buffers stay empty without one.
    EXPECT_EQ(node->GetData().description.parts[0].vertexSpan, 4u);
    EXPECT_FALSE(node->GetData().stream0Buffer);
}

// A record listing the mesh, the alpha-sort and the optimized-geometry builders rebuilds
// the mesh, stores the sort entry's flags in "front" (so the optimizer leaves its order)
// and rewrites every drawn element one value per vertex.
TEST_F(GeometryNodeTest, ARecordWithTheAlphaSortAndOptimizerBuildersRebuildsThroughBoth) {
    // Unnamed at version 7, so the record's builders are kept and run rather than giving way to a
    // stored container.
    auto node = Load("geo_gmnd", NodeRecord(7, "", {"builders=mesh,alphasort,optimize"}));
    ASSERT_TRUE(node);
    ASSERT_EQ(node->GetBuilderCount(), 3u);
    cKRAutoRef<cIGeometryDataContainer> c;
    ASSERT_TRUE(node->GetGeometryDataContainer(c.Receive()));
    ASSERT_EQ(c->GetGroupCount(), 1u);
    sGeometryGroupInfo group;
    c->GetGroup(&group, 0);
    EXPECT_STREQ(group.name, "front");
    EXPECT_EQ(group.flags, 5);
    cGeometryIndexRange indices;
    c->GetGroupVertexIndices(&indices, 0);
    // The triangle's index order is unchanged, which shows that the optimizer left this group
    // alone.
    EXPECT_EQ(Walk(indices), (std::vector<uint16_t>{0, 1, 2}));
    // With one value per vertex, a vertex's number selects its position directly, and the list
    // needs no position indices any more.
    EXPECT_FALSE(c->HasListClassIndices(group.elementList, kGeometryPositionClass));
    const sGeometryElementInfo pos =
        FindVertexElement(c.Get(), group.elementList, nGeometryElement::kPosition, 0, kGeometryFloat3);
    // Asserted, not just expected, because the index is used below to fetch the values.
    ASSERT_NE(pos.index, kGeometryNoElement);
    EXPECT_EQ(pos.classKind, uint32_t(kGeometryPerVertex));
    cGeometryVector3Range positions;
    c->GetVector3Values(&positions, pos.index);
    EXPECT_EQ(Walk(positions), (std::vector<Vector3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    EXPECT_EQ(node->CountPartsNamed("front"), 1u);
}

}  // namespace

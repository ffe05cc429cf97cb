// Spatial partitioning of a scene: filing, moving (queue and flush; 1,000 objects a round)
// and box queries over 10,000 and 100,000 explicitly bounded nodes in a scene with a loose
// octree, against libspatialindex's R*-tree (insert, delete plus insert, intersection
// query) on the same boxes. Bytes per object are reported as counters (the octree's entries and cells; the
// R*-tree's heap growth). Queries are also timed with the same work per object on both sides:
// the R*-tree handing each found box's node to the octree query's visitor, and the octree
// with a visitor that only counts its offers, as the R*-tree's counting visitor does.
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "math/KRShapeVolumes.h"
#include "scenegraph/nodes/ExplicitBoundNode.h"
#include "scenegraph/nodes/LooseOctreePartitionNode.h"
#include "scenegraph/nodes/SceneNode.h"

#include <malloc.h>
#include <spatialindex/SpatialIndex.h>

#include <memory>
#include <random>
#include <vector>

namespace {

constexpr float kWorldHalf = 500.0f;
constexpr float kOctreeEdge = 1024.0f;
constexpr float kQueryHalf = 100.0f;
constexpr int kQueriesPerIteration = 20;
constexpr float kStep = 0.75f;

struct sBox {
    Vector3f centre;
    Vector3f half;
};

std::vector<sBox> MakeBoxes(int count) {
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> place(-kWorldHalf, kWorldHalf), size(0.5f, 2.0f);
    std::vector<sBox> boxes(static_cast<size_t>(count));
    for (sBox& box : boxes) {
        box.centre = {place(random), place(random), place(random)};
        box.half = {size(random), size(random), size(random)};
    }
    return boxes;
}

std::vector<Vector3f> MakeQueries() {
    std::mt19937 random(127);
    std::uniform_real_distribution<float> place(-kWorldHalf, kWorldHalf);
    std::vector<Vector3f> centres(kQueriesPerIteration);
    for (Vector3f& c : centres) c = {place(random), place(random), place(random)};
    return centres;
}

template <class T>
cKRAutoRef<T> NewVolume() {
    return cKRAutoRef<T>(static_cast<T*>(static_cast<cIKRIntersectionVolume*>(T::Create())));
}

// A scene with one octree over the world and a bounded node per box.
struct sOctreeScene {
    cKRAutoRef<cISceneNode> scene{static_cast<cISceneNode*>(cSceneNode::Create())};
    cKRAutoRef<cILooseOctreePartitionNode> octree{
        static_cast<cILooseOctreePartitionNode*>(cLooseOctreePartitionNode::Create())};
    std::vector<cKRAutoRef<cIExplicitBoundNode>> nodes;

    explicit sOctreeScene(const std::vector<sBox>& boxes) {
        octree->SetSize(kOctreeEdge);
        scene->AddChild(octree);
        scene->FlushPartitioningUpdates();
        cKRAutoRef<cKRAxisBoxVolume> volume = NewVolume<cKRAxisBoxVolume>();
        for (const sBox& box : boxes) {
            cKRAutoRef<cIExplicitBoundNode> node(static_cast<cIExplicitBoundNode*>(cExplicitBoundNode::Create()));
            volume->Block() = {box.half, {}};
            node->SetBoundingVolume(volume);
            node->SetTranslation(box.centre);
            nodes.push_back(node);
        }
    }
    void AttachAll() {
        for (auto& node : nodes) scene->AddChild(node);
    }
};

// Counts the offered nodes that really meet the volume.
class cCountingVisitor final : public cKRUnknownOf<cISGVolumeVisitor> {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    int VisitVolume(cIBoundedNode* node, cIKRIntersectionVolume* volume, const cKRTransform& t) override {
        count += node->IntersectsVolume(volume, t);
        return 0;
    }
    int VisitTester(cIBoundedNode*, cIKRIntersectionVolume*) override { return 0; }
    size_t count = 0;
};

// Counts every offered node, as the R*-tree's counting visitor counts every box found.
class cOfferCountingVisitor final : public cKRUnknownOf<cISGVolumeVisitor> {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    int VisitVolume(cIBoundedNode*, cIKRIntersectionVolume*, const cKRTransform&) override {
        ++count;
        return 0;
    }
    int VisitTester(cIBoundedNode*, cIKRIntersectionVolume*) override { return 0; }
    size_t count = 0;
};

SpatialIndex::Region RegionOf(const Vector3f& centre, const Vector3f& half) {
    const double low[3] = {centre.x - half.x, centre.y - half.y, centre.z - half.z};
    const double high[3] = {centre.x + half.x, centre.y + half.y, centre.z + half.z};
    return SpatialIndex::Region(low, high, 3);
}

// An R*-tree in memory with the library's usual fill factor and capacities.
struct sRStarTree {
    std::unique_ptr<SpatialIndex::IStorageManager> storage{
        SpatialIndex::StorageManager::createNewMemoryStorageManager()};
    std::unique_ptr<SpatialIndex::ISpatialIndex> tree;
    sRStarTree() {
        SpatialIndex::id_type indexId = 0;
        tree.reset(SpatialIndex::RTree::createNewRTree(*storage, 0.7, 100, 100, 3, SpatialIndex::RTree::RV_RSTAR,
                                                       indexId));
    }
    void InsertAll(const std::vector<sBox>& boxes) {
        for (size_t i = 0; i < boxes.size(); ++i)
            tree->insertData(0, nullptr, RegionOf(boxes[i].centre, boxes[i].half), SpatialIndex::id_type(i));
    }
};

class cCountingRTreeVisitor final : public SpatialIndex::IVisitor {
public:
    void visitNode(const SpatialIndex::INode&) override {}
    void visitData(const SpatialIndex::IData&) override { ++count; }
    void visitData(std::vector<const SpatialIndex::IData*>& v) override { count += v.size(); }
    size_t count = 0;
};

// Hands each found box's node to the octree benchmark's visitor, so both sides do the same
// work per object found: the index answers which nodes to look at, the visitor tests each.
class cNodeTestingRTreeVisitor final : public SpatialIndex::IVisitor {
public:
    cNodeTestingRTreeVisitor(const std::vector<cKRAutoRef<cIExplicitBoundNode>>& nodes, cCountingVisitor* visitor,
                             cIKRIntersectionVolume* query)
        : mNodes(nodes), mVisitor(visitor), mQuery(query) {}
    void visitNode(const SpatialIndex::INode&) override {}
    void visitData(const SpatialIndex::IData& data) override { Offer(data.getIdentifier()); }
    void visitData(std::vector<const SpatialIndex::IData*>& v) override {
        for (const SpatialIndex::IData* data : v) Offer(data->getIdentifier());
    }

private:
    void Offer(SpatialIndex::id_type id) { mVisitor->VisitVolume(mNodes[size_t(id)].Get(), mQuery, mIdentity); }
    const std::vector<cKRAutoRef<cIExplicitBoundNode>>& mNodes;
    cCountingVisitor* mVisitor;
    cIKRIntersectionVolume* mQuery;
    cKRTransform mIdentity{};
};

size_t HeapInUse() { return mallinfo2().uordblks + mallinfo2().hblkhd; }

void BM_OctreeInsert(benchmark::State& state) {
    const std::vector<sBox> boxes = MakeBoxes(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<sOctreeScene>(boxes);
        scene->AttachAll();
        state.ResumeTiming();
        scene->scene->FlushPartitioningUpdates();
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    sOctreeScene measured(boxes);
    measured.AttachAll();
    measured.scene->FlushPartitioningUpdates();
    auto* octree = dynamic_cast<cLooseOctreePartitionNode*>(measured.octree.Get());
    const double bytes = double(octree->GetStoredCellCount() * cLooseOctreePartitionNode::GetCellBytes() +
                                boxes.size() * cLooseOctreePartitionNode::GetEntryBytes());
    state.counters["bytes_per_object"] = bytes / double(boxes.size());
}
BENCHMARK(BM_OctreeInsert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RStarInsert(benchmark::State& state) {
    const std::vector<sBox> boxes = MakeBoxes(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<sRStarTree>();
        state.ResumeTiming();
        tree->InsertAll(boxes);
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    const size_t before = HeapInUse();
    auto tree = std::make_unique<sRStarTree>();
    tree->InsertAll(boxes);
    state.counters["bytes_per_object"] = double(HeapInUse() - before) / double(boxes.size());
}
BENCHMARK(BM_RStarInsert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Each round moves the next kMovesPerRound objects of the list a step along x (back and
// forth on alternate visits): the octree queues them and files them at one flush, the
// R*-tree deletes and inserts each. A fixed number of moves per round keeps the R*-tree's
// slow deletes in bounds at 100,000 objects while each move still works in a full tree.
constexpr size_t kMovesPerRound = 1000;

// The x offset an object moves to next, and the one it has now.
struct sMoveState {
    std::vector<float> offsets;
    size_t next = 0;
    explicit sMoveState(size_t count) : offsets(count, 0.0f) {}
};

void BM_OctreeMove(benchmark::State& state) {
    const std::vector<sBox> boxes = MakeBoxes(int(state.range(0)));
    sOctreeScene scene(boxes);
    scene.AttachAll();
    scene.scene->FlushPartitioningUpdates();
    sMoveState moves(boxes.size());
    for (auto _ : state) {
        for (size_t k = 0; k < kMovesPerRound; ++k, moves.next = (moves.next + 1) % boxes.size()) {
            const size_t i = moves.next;
            float& offset = moves.offsets[i];
            offset = offset > 0 ? 0.0f : kStep;
            scene.nodes[i]->SetTranslation({boxes[i].centre.x + offset, boxes[i].centre.y, boxes[i].centre.z});
        }
        scene.scene->FlushPartitioningUpdates();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kMovesPerRound));
}
BENCHMARK(BM_OctreeMove)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RStarMove(benchmark::State& state) {
    const std::vector<sBox> boxes = MakeBoxes(int(state.range(0)));
    sRStarTree tree;
    tree.InsertAll(boxes);
    sMoveState moves(boxes.size());
    for (auto _ : state) {
        for (size_t k = 0; k < kMovesPerRound; ++k, moves.next = (moves.next + 1) % boxes.size()) {
            const size_t i = moves.next;
            const auto id = SpatialIndex::id_type(i);
            const Vector3f& c = boxes[i].centre;
            float& offset = moves.offsets[i];
            tree.tree->deleteData(RegionOf({c.x + offset, c.y, c.z}, boxes[i].half), id);
            offset = offset > 0 ? 0.0f : kStep;
            tree.tree->insertData(0, nullptr, RegionOf({c.x + offset, c.y, c.z}, boxes[i].half), id);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kMovesPerRound));
}
BENCHMARK(BM_RStarMove)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The octree's query over the boxes, offers handed to a visitor of the class.
template <class Visitor>
void RunOctreeBoxQuery(benchmark::State& state) {
    const std::vector<sBox> boxes = MakeBoxes(int(state.range(0)));
    const std::vector<Vector3f> centres = MakeQueries();
    sOctreeScene scene(boxes);
    scene.AttachAll();
    scene.scene->FlushPartitioningUpdates();
    cKRAutoRef<cKRAxisBoxVolume> query = NewVolume<cKRAxisBoxVolume>();
    cKRAutoRef<Visitor> visitor(new Visitor);
    for (auto _ : state) {
        for (const Vector3f& centre : centres) {
            query->Block() = {{kQueryHalf, kQueryHalf, kQueryHalf}, centre};
            scene.scene->QueryVolume(visitor, query, cKRTransform{});
        }
        benchmark::DoNotOptimize(visitor->count);
    }
    state.counters["found_per_query"] = double(visitor->count) / double(state.iterations() * centres.size());
}

void BM_OctreeBoxQuery(benchmark::State& state) { RunOctreeBoxQuery<cCountingVisitor>(state); }
BENCHMARK(BM_OctreeBoxQuery)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The octree's query with a visitor that only counts what it is offered: the index's own
// work, as the R*-tree's counting query measures its own. The count equals the boxes met
// when the octree offers exactly those.
void BM_OctreeBoxQueryCountingOffers(benchmark::State& state) { RunOctreeBoxQuery<cOfferCountingVisitor>(state); }
BENCHMARK(BM_OctreeBoxQueryCountingOffers)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_RStarBoxQuery(benchmark::State& state) {
    const std::vector<sBox> boxes = MakeBoxes(int(state.range(0)));
    const std::vector<Vector3f> centres = MakeQueries();
    sRStarTree tree;
    tree.InsertAll(boxes);
    cCountingRTreeVisitor visitor;
    for (auto _ : state) {
        for (const Vector3f& centre : centres)
            tree.tree->intersectsWithQuery(RegionOf(centre, {kQueryHalf, kQueryHalf, kQueryHalf}), visitor);
        benchmark::DoNotOptimize(visitor.count);
    }
    state.counters["found_per_query"] = double(visitor.count) / double(state.iterations() * centres.size());
}
BENCHMARK(BM_RStarBoxQuery)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The R*-tree query with the octree benchmark's per-node work: every box found is handed, as
// its node, to the same counting visitor, which tests the node's own volume as the octree's
// offers are tested. The nodes sit in an attached scene, as in the octree benchmark.
void BM_RStarBoxQueryTestingNodes(benchmark::State& state) {
    const std::vector<sBox> boxes = MakeBoxes(int(state.range(0)));
    const std::vector<Vector3f> centres = MakeQueries();
    sOctreeScene scene(boxes);
    scene.AttachAll();
    scene.scene->FlushPartitioningUpdates();
    sRStarTree tree;
    tree.InsertAll(boxes);
    cKRAutoRef<cKRAxisBoxVolume> query = NewVolume<cKRAxisBoxVolume>();
    cKRAutoRef<cCountingVisitor> counter(new cCountingVisitor);
    cNodeTestingRTreeVisitor visitor(scene.nodes, counter.Get(), query.Get());
    for (auto _ : state) {
        for (const Vector3f& centre : centres) {
            query->Block() = {{kQueryHalf, kQueryHalf, kQueryHalf}, centre};
            tree.tree->intersectsWithQuery(RegionOf(centre, {kQueryHalf, kQueryHalf, kQueryHalf}), visitor);
        }
        benchmark::DoNotOptimize(counter->count);
    }
    state.counters["found_per_query"] = double(counter->count) / double(state.iterations() * centres.size());
}
BENCHMARK(BM_RStarBoxQueryTestingNodes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_OctreeInsert/10000", "BM_RStarInsert/10000"},
                                      {"BM_OctreeInsert/100000", "BM_RStarInsert/100000"},
                                      {"BM_OctreeMove/10000", "BM_RStarMove/10000"},
                                      {"BM_OctreeMove/100000", "BM_RStarMove/100000"},
                                      {"BM_OctreeBoxQuery/10000", "BM_RStarBoxQuery/10000"},
                                      {"BM_OctreeBoxQuery/100000", "BM_RStarBoxQuery/100000"},
                                      {"BM_OctreeBoxQuery/10000", "BM_RStarBoxQueryTestingNodes/10000"},
                                      {"BM_OctreeBoxQuery/100000", "BM_RStarBoxQueryTestingNodes/100000"},
                                      {"BM_OctreeBoxQueryCountingOffers/10000", "BM_RStarBoxQuery/10000"},
                                      {"BM_OctreeBoxQueryCountingOffers/100000", "BM_RStarBoxQuery/100000"}});
}

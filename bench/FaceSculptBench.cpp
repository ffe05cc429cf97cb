// Face sculpting on a 5,000-triangle face in one run:
// - a morph slider step (the last of 20 entries re-applied in place on the current face)
//   against re-blending the face from its neutral mesh with all 20 entries, what every
//   step would cost without the step-by-step blend. Goal: the step at most a tenth.
// - saving a face record of 20,000 vectors with the filed search for equal vectors against
//   the walk from the table's start for every vector, both writing the same bytes. Goal:
//   the filed search at most a fiftieth.
#include "bench/BenchRatio.h"
#include "catalogs/parts/NQPartItemFaceModifier.h"
#include "catalogs/parts/NQPartItemFaceNeutral.h"
#include "characters/faces/NQFaceRecord.h"
#include "characters/faces/NQFaceResource.h"
#include "characters/faces/NQFaceSystem.h"
#include "characters/tests/FaceTestCatalog.h"
#include "characters/tests/FaceTestGrid.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/readers/KRXMLReader.h"
#include "geometry/GeometryClasses.h"
#include "geometry/node/GeometryNode.h"
#include "platform/tests/TempFolder.h"
#include "resdb/packagesets/NQPersistSystem.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/tests/FoldersApp.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/Shape.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds one process-wide world, with a resource manager, a test catalog and a face system, and
// times slider steps and full re-blends on the face blended there. The save pair does without that
// world: it packs a synthetic vector list into a face resource and writes it to memory records by
// two routes. Both sculpting benchmarks work on shared state, so the re-blend resets the
// geometry's progress in each iteration, and the slider step checks that it left the entry list at
// its length. Setup failures and differing saves end the process through Fail.
constexpr uint32_t kSide = 50;  // 50 x 50 quads: 5,000 triangles
constexpr uint32_t kMorphs = 19;  // with one region entry, 20 entries
constexpr int32_t kAdult = 3;
// StoredFace adds these in pairs, a difference and a texture coordinate, so half of them, 10,000,
// are of each kind.
constexpr size_t kSavedVectors = 20000;

void Fail(const char* what) {
    std::fprintf(stderr, "FaceSculptBench: %s\n", what);
    std::exit(1);
}

// The number goes into the last word, so different numbers give different families. A modifier and
// its morph entry meet only if both are made from the same number, the modifier by GUID and the
// entry by its text form.
cNQGUID Family(uint32_t n) { return cNQGUID{{0x5ace0000, 0, 0, n}}; }
std::string FamilyText(uint32_t n) {
    cKRString text;
    GUIDToString(Family(n), text);
    return text.CStr();
}

struct sWorld {
    TempFolder root;
    cKRAutoRef<cNQPersistSystem> manager;
    cFaceTestCatalog* catalog = nullptr;
    cNQFaceSystem* faces = nullptr;
    // The last instance number handed out. AddShape raises it before each use and takes two per
    // call, so the neutral face gets 0x101 for its container and 0x102 for its shape, and the
    // first modifier 0x103 and 0x104.
    uint32_t instance = 0x100;
};

// Puts the grid's geometry into a node, the node into a shape, and files both the container and
// the shape with the manager. The returned shape key is what the catalog parts store, so the
// manager must be initialised before the first call.
cKRResKey AddShape(sWorld& world, const sFaceTestGrid& grid) {
    cKRAutoRef<cIGeometryDataContainer> container = grid.Build();
    const cKRResKey containerKey{cGeometryDataContainer::kCLSID, 0x7f000010, ++world.instance, 0};
    cKRAutoRef<cIKRPersistResource> resource;
    container->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid());
    // The resource is given the very key it is filed under, so the two cannot differ; the shape
    // below is treated alike.
    resource->SetKey(containerKey);
    world.manager->AddResourceWithKey(containerKey, resource);
    cKRAutoRef<cIShape> shape;
    cKRAutoRef<cIGeometryNode> node;
    // Instances are requested by class ID, which is why World registers the geometry and scene
    // graph classes before it calls AddShape.
    if (!KRCreateInstance(cShape::kCLSID, shape.Receive()) || !KRCreateInstance(cGeometryNode::kCLSID, node.Receive()))
        Fail("no shapes or geometry nodes");
    node->SetGeometryDataContainer(container);
    shape->AddGeometry(node, 0);
    const cKRResKey shapeKey{cShape::kCLSID, 0x7f000010, ++world.instance, 0};
    cKRAutoRef<cIKRPersistResource> shapeResource;
    shape->QueryInterface(cIKRPersistResource::kIID, shapeResource.ReceiveVoid());
    shapeResource->SetKey(shapeKey);
    world.manager->AddResourceWithKey(shapeKey, shapeResource);
    return shapeKey;
}

// A neutral face of 5,000 triangles and 19 modifiers of different bumps; the face holds a
// region entry and a morph of each modifier, blended once.
sWorld& World() {
    // The lambda runs on the first call only and its result is kept by pointer without being
    // deleted, so later calls get the same face with its entries as the earlier benchmarks left
    // them.
    static sWorld* world = [] {
        auto* made = new sWorld;
        auto* framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(KRGetXMLReaderCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        GeometryAddClasses();
        KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
        if (!GetKRSceneGraphCOMDirector()->OnStart(framework->GetCOM()) || !framework->StartServices(1))
            Fail("the scene graph does not start");
        KRSetApp(new FoldersApp);
        made->manager.Adopt(cNQPersistSystem::Make());
        if (!made->manager->Init() || !framework->AddSystemService(made->manager)) Fail("no resource manager");
        made->catalog = new cFaceTestCatalog;
        framework->AddSystemService(made->catalog);
        // Going through the service interface lets the second cast adjust the pointer from that
        // base to the start of the whole object.
        made->faces = static_cast<cNQFaceSystem*>(static_cast<cIKRSystemService*>(cNQFaceSystem::Create()));
        framework->AddSystemService(made->faces);
        if (!made->faces->Init()) Fail("the face system does not start");
        sFaceTestGrid neutral;
        neutral.n = kSide;
        cKRAutoRef<cNQPartItemFaceNeutral> face(new cNQPartItemFaceNeutral);
        face->SetShapeKey(AddShape(*made, neutral));
        made->catalog->neutrals.emplace_back(face.Get());
        for (uint32_t m = 0; m < kMorphs; ++m) {
            sFaceTestGrid bump;
            bump.n = kSide;
            // The factor m + 1 gives each modifier its own surface, with heights between -0.01 and
            // 0.01. For m = 0, the point i = 2, j = 1 gets 0.01 * sin(3), about 0.0014.
            bump.height = [m](uint32_t i, uint32_t j) { return 0.01f * std::sin(float(i * (m + 1) + j)); };
            cKRAutoRef<cNQPartItemFaceModifier> modifier(new cNQPartItemFaceModifier);
            modifier->SetFamily(Family(m));
            modifier->SetAge(0x1F);
            modifier->SetCompareAge(0x08);
            modifier->SetPositiveScale(1);
            modifier->SetNegativeScale(1);
            // The 0.5 given to each morph below and the slider's steps of 0.01 lie well inside
            // these limits.
            modifier->SetPositiveLimit(1);
            modifier->SetNegativeLimit(-1);
            modifier->SetShapeKey(AddShape(*made, bump));
            made->catalog->modifiers.emplace_back(modifier.Get());
        }
        // The region entry goes in first, so the morph of family kMorphs - 1 ends up last in the
        // list. BM_MorphSliderStep depends on that order, because it moves exactly this entry.
        made->faces->AddRegionEntry("none;");
        for (uint32_t m = 0; m < kMorphs; ++m) made->faces->AddMorphEntry(FamilyText(m).c_str(), 0.5f);
        made->faces->RebuildFace(kAdult, 0, false);
        cNQFaceGeometry* geometry = made->faces->GetFaceGeometry(kAdult, 0, 0);
        // Confirms the size and state that the timings assume: 2 * 50 * 50 = 5,000 triangles, and
        // a progress of 20, one for the region entry and 19 for the morphs.
        if (!geometry || geometry->triangles.empty() || geometry->triangles[0].size() != 2 * kSide * kSide ||
            geometry->progress != int32_t(kMorphs + 1))
            Fail("the face is not blended");
        return made;
    }();
    return *world;
}

// Adds the family that is already last in the list, which changes that entry in place. The sign of
// the step flips every time, so the changes cancel out instead of building up, however many
// iterations the library chooses to run.
void BM_MorphSliderStep(benchmark::State& state) {
    sWorld& world = World();
    const std::string last = FamilyText(kMorphs - 1);
    float step = 0.01f;
    for (auto _ : state) {
        world.faces->AddMorphEntry(last.c_str(), step);
        step = -step;
    }
    // A count still at 20 shows that the calls re-applied the existing entry. Appended entries
    // would have made the list, and with it the work per step, grow during the run.
    if (world.faces->GetEntryCount() != kMorphs + 1) Fail("the step appended an entry");
}
BENCHMARK(BM_MorphSliderStep)->Unit(benchmark::kMicrosecond);

void BM_ReblendAllEntries(benchmark::State& state) {
    sWorld& world = World();
    cNQFaceGeometry* geometry = world.faces->GetFaceGeometry(kAdult, 0, 0);
    for (auto _ : state) {
        // With the progress back at -1 the blend starts over from the neutral mesh and goes
        // through all 20 entries. Left at 20, it would count as already blended.
        geometry->progress = -1;
        world.faces->BlendFace(*geometry);
        benchmark::DoNotOptimize(geometry->groups[0][7].position);
    }
}
BENCHMARK(BM_ReblendAllEntries)->Unit(benchmark::kMicrosecond);

// A stored form as the face system makes it: per vertex a difference (most of them zero)
// and its texture coordinate.
cKRAutoRef<cNQFaceResource> StoredFace() {
    cKRAutoRef<cNQFaceResource> face;
    face.Adopt(static_cast<cNQFaceResource*>(static_cast<cKRPersistResource*>(cNQFaceResource::Create())));
    face->AddRef();
    std::vector<Vector3f> list;
    for (size_t k = 0; k < kSavedVectors / 2; ++k) {
        // Every third difference is a multiple of 0.001 and the rest are zero: k = 99 gives 0.002
        // and k = 100 gives 0. As 3 and 97 share no factor, all 97 remainders turn up, zero among
        // them.
        const float bump = k % 3 == 0 ? 0.001f * float(k % 97) : 0.0f;
        list.push_back(Vector3f{0, 0, bump});
        // The coordinates form a 100 x 100 grid without repeats, ending at (0.99, 0.99) for k =
        // 9,999. Counted by exact value, the list holds 97 + 10,000 - 1 = 10,096 different
        // vectors, since the zero vector occurs in both kinds.
        list.push_back(Vector3f{float(k % 100) / 100.0f, float(k / 100) / 100.0f, 0});
    }
    face->Add(NQPackFaceId(kAdult, 0, 0, true), &list);
    return face;
}

// The walk of the format's own description: every vector searched from the table's start.
std::vector<uint8_t> WalkSave(cINQFaceResource* stored) {
    // One table serves the lists of all ids, so a vector that occurs under several ids is stored
    // once and the lists refer to it by index.
    std::vector<Vector3f> table;
    std::vector<std::vector<uint32_t>> lists;
    for (uint32_t id : stored->GetIds()) {
        lists.emplace_back();
        NQAppendUniqueVectors(*stored->Find(id), lists.back(), table);
    }
    // The vector count and the indexes are written as 16-bit values further down, so the table's
    // size has to be checked before anything is narrowed.
    if (table.size() > kNQFaceRecordMaxVectors) Fail("the table overflows");
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(1));
    const std::vector<uint32_t>& ids = stored->GetIds();
    // From here on the order and width of each write must match NQWriteFaceRecord byte for byte,
    // because BM_SaveFiledSearch compares the two results.
    record->WriteUint32(kNQFaceRecordVersion);
    record->WriteUint32(uint32_t(ids.size()));
    record->WriteUint32Array(ids.data(), uint32_t(ids.size()));
    record->WriteUint32(kNQFaceRecordVectorTag);
    record->WriteUint16(uint16_t(table.size()));
    // Writes the vectors as one run of floats, three to a vector, which relies on Vector3f being
    // x, y and z without padding.
    record->WriteFloatArray(&table.data()->x, uint32_t(table.size() * 3));
    record->WriteUint32(kNQFaceRecordIndexTag);
    for (const auto& list : lists) {
        const std::vector<uint16_t> narrow(list.begin(), list.end());
        record->WriteUint16(uint16_t(narrow.size()));
        record->WriteUint16Array(narrow.data(), uint32_t(narrow.size()));
    }
    record->WriteUint32(kNQFaceRecordEndTag);
    return record->Bytes();
}

// Each call writes to a new record, so the bytes returned are those of one save.
std::vector<uint8_t> FiledSave(cINQFaceResource* stored) {
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(1));
    if (!NQWriteFaceRecord(record.Get(), stored)) Fail("the face does not save");
    return record->Bytes();
}

void BM_SaveFiledSearch(benchmark::State& state) {
    cKRAutoRef<cNQFaceResource> stored = StoredFace();
    // Compared before the loop, so the slow walk does not count towards the filed search's time.
    if (FiledSave(stored) != WalkSave(stored)) Fail("the two saves differ");
    for (auto _ : state) benchmark::DoNotOptimize(FiledSave(stored).size());
}
BENCHMARK(BM_SaveFiledSearch)->Unit(benchmark::kMillisecond);

void BM_SaveWalkSearch(benchmark::State& state) {
    cKRAutoRef<cNQFaceResource> stored = StoredFace();
    for (auto _ : state) benchmark::DoNotOptimize(WalkSave(stored).size());
}
BENCHMARK(BM_SaveWalkSearch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_MorphSliderStep", "BM_ReblendAllEntries"},
                                      {"BM_SaveFiledSearch", "BM_SaveWalkSearch"}});
}

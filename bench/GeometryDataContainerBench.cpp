// Reading a geometry data container of about 20 MB from a package through the persist
// reader (every count and index checked, its collision mesh's tree built), against reading
// the same record's bytes into one buffer. The package is made once in a private
// temporary folder and removed at exit. Both run under the program's heap policy, which
// keeps freed blocks for the next read.
#include "BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRDBRecord.h"
#include "framework/text/KRString.h"
#include "geometry/GeometryClasses.h"
#include "geometry/container/GeometryDataContainer.h"
#include "math/KRShapeVolumes.h"
#include "platform/Drives.h"
#include "platform/HeapPolicy.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// With 65535 vertices, each index drawn as random() % kVertices lies between 0 and 65534, so the
// casts to uint16_t below lose nothing.
constexpr uint32_t kVertices = 65535;
constexpr uint32_t kElements = 24;       // three floats each: 24 x 786 KB
constexpr uint32_t kTriangles = 120000;  // in two groups
constexpr uint32_t kMeshVertices = 4096;
constexpr uint32_t kMeshTriangles = 8000;
const cKRResKey kKey(cGeometryDataContainer::kCLSID, 0x7f000001, 1, 0);

// BM_GeometryRead calls this inside its timed loop, so getting the factory is part of the measured
// time.
cKRAutoRef<cKRSceneGraphResourceFactory> Factory() {
    cKRAutoRef<cKRSceneGraphResourceFactory> factory;
    factory.Adopt(cKRSceneGraphResourceFactory::Get());
    return factory;
}

// The fixed seed and order of draws give the same data on each run of one build, so runs can be
// compared. Adding or moving a random() call changes everything drawn after it.
cKRAutoRef<cGeometryDataContainer> MakeContainer() {
    std::mt19937 random(20);
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    c->AddElementList();
    c->SetListVertexCount(0, kVertices);
    std::vector<float> values(size_t(kVertices) * 3);
    for (uint32_t e = 0; e < kElements; ++e) {
        for (float& v : values) v = float(random() % 1000) / 7.0f;
        const uint32_t element = c->AddVertexElement(0x5b830781, e, 2, e % 3);
        // The size is in bytes: 65535 x 3 floats x 4 = 786,420 for one element, about 18.9 MB for
        // all 24.
        c->SetVertexElementData(element, kVertices, values.data(), uint32_t(values.size() * 4), nullptr, 0);
        c->AddElementToList(0, element);
    }
    std::vector<uint16_t> classes(kVertices);
    for (uint32_t kind = 0; kind < 3; ++kind) {
        for (uint16_t& i : classes) i = uint16_t(random() % kVertices);
        c->SetListClassIndices(0, kind, classes.data(), kVertices);
    }
    // Each group gets half the triangles: 120000 x 3 / 2 = 180,000 indices.
    std::vector<uint16_t> indices(size_t(kTriangles) * 3 / 2);
    for (int g = 0; g < 2; ++g) {
        for (uint16_t& i : indices) i = uint16_t(random() % kVertices);
        c->AddGroup(2, g ? "hair" : "body", 0, -1);
        const uint16_t bones[] = {0, 1, 2};
        c->SetGroupIndices(uint32_t(g), indices.data(), uint32_t(indices.size()), bones, 3);
    }
    for (int b = 0; b < 3; ++b) c->AddBoneTransform(cKRRigidTransform{});
    cKRAutoRef<cKRTriangleTreeVolume> volume(
        static_cast<cKRTriangleTreeVolume*>(static_cast<cIKRIntersectionVolume*>(cKRTriangleTreeVolume::Create())));
    cKRTriangleMesh& mesh = volume->Block();
    mesh.SetSize(kMeshVertices, kMeshTriangles);
    for (uint32_t v = 0; v < kMeshVertices; ++v)
        mesh.SetVertex(v, {float(random() % 100), float(random() % 100), float(random() % 100)});
    // The three corners are drawn separately, so a few triangles may repeat a vertex. C++ leaves
    // open the order in which the arguments call random(), so another compiler may build a
    // different mesh from the same seed.
    for (uint32_t t = 0; t < kMeshTriangles; ++t)
        mesh.SetTriangle(t, uint16_t(random() % kMeshVertices), uint16_t(random() % kMeshVertices),
                         uint16_t(random() % kMeshVertices));
    mesh.BuildTree();
    c->SetBoundingMesh(static_cast<cIKRShapeVolume*>(volume.Get()));
    return c;
}

class Package {
public:
    // Sets up the framework and class directors before any record is written, then writes the
    // package, closes it and opens it again for the benchmarks. A failed step aborts, as there
    // would be nothing to time without the record.
    Package() {
        platform::KeepFreedHeapForReuse();  // as the program does at start
        KRSetFrameWork(mFrameWork);
        mFrameWork->GetCOM()->Init();
        GeometryAddClasses();
        KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/geometry_bench_XXXXXX";
        if (!mkdtemp(pattern)) std::abort();
        mFolder = pattern;
        const cKRString path(platform::ProgramPathFromHostPath(mFolder + "/bench.package"));
        auto* writing = KRDBSegmentPackedFileOpen(path, true, true);
        if (!writing) std::abort();
        // Stored uncompressed, so that neither side's time includes unpacking.
        writing->SetCompressAll(false);
        cKRAutoRef<cIKRDBRecord> record;
        // The || keeps WriteResource from running without a record, and the temporary container
        // lives until the whole condition has been evaluated.
        if (!writing->GetSegment()->CreateRecord(kKey, record.Receive()) ||
            !Factory()->WriteResource(MakeContainer().Get(), record))
            std::abort();
        writing->GetSegment()->CloseRecord(record);
        if (!KRDBSegmentPackedFileClose(writing)) std::abort();
        mSegment = KRDBSegmentPackedFileOpen(path, true, false);
        if (!mSegment) std::abort();
    }
    // The package file is closed before its folder is deleted.
    ~Package() {
        KRDBSegmentPackedFileClose(mSegment);
        std::filesystem::remove_all(mFolder);
    }

    cIKRDBSegment* Segment() const { return mSegment->GetSegment(); }

private:
    cKRFrameWork* mFrameWork = new cKRFrameWork;  // lives for the process
    std::string mFolder;
    cKRDBSegmentPackedFile* mSegment = nullptr;
};

// Built at the first call and shared by both benchmarks, which call it before their timed loops,
// so writing the package is not measured. As a static object it is destroyed at normal exit.
Package& ThePackage() {
    static Package package;
    return package;
}

void BM_GeometryRead(benchmark::State& state) {
    cIKRDBSegment* segment = ThePackage().Segment();
    for (auto _ : state) {
        cKRAutoRef<cIKRDBRecord> record;
        if (!segment->OpenRecord(kKey, record.Receive(), kKRDBAccessRead)) std::abort();
        // Assigned, not added, so the counter shows the size of one record however many iterations
        // run.
        state.counters["bytes"] = double(record->GetSize());
        cKRAutoRef<cGeometryDataContainer> container(new cGeometryDataContainer);
        if (!Factory()->ReadResource(container.Get(), record)) std::abort();
        segment->CloseRecord(record);
        benchmark::DoNotOptimize(container->GetVertexElementCount());
    }
}

// The vector is made inside the loop, so its allocation, zero fill and release count towards the
// reference time along with opening and reading the record.
void BM_GeometryRecordBytes(benchmark::State& state) {
    cIKRDBSegment* segment = ThePackage().Segment();
    for (auto _ : state) {
        cKRAutoRef<cIKRDBRecord> record;
        if (!segment->OpenRecord(kKey, record.Receive(), kKRDBAccessRead)) std::abort();
        std::vector<uint8_t> bytes(record->GetSize());
        if (!record->Read(bytes.data(), uint32_t(bytes.size()))) std::abort();
        segment->CloseRecord(record);
        benchmark::DoNotOptimize(bytes.data());
    }
}

BENCHMARK(BM_GeometryRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeometryRecordBytes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // These strings must match the names of the registered functions, ours first and the reference
    // second.
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_GeometryRead", "BM_GeometryRecordBytes"}});
}

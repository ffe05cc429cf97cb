// Reads arbitrary bytes as the block of a geometry builder embedded in a stored record: the
// first byte picks the optimized-geometry, the alpha-sort or the face-mesh settings
// builder, the rest is its block. A builder that reads runs over a small container with
// marked triangle, line and named groups, and is written again.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRServiceLookups.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/PersistFuzzSupport.h"
#include "geometry/GeometryClasses.h"
#include "geometry/builders/AlphaSortBuilder.h"
#include "geometry/builders/NQFaceGeometryBuilder.h"
#include "geometry/builders/OptimizedGeometryBuilder.h"
#include "geometry/container/GeometryDataContainer.h"
#include "geometry/tests/BuilderResource.h"
#include "geometry/tests/OptimizerTestSupport.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"

#include <cstdint>
#include <vector>

namespace {

constexpr size_t kMaxLen = 1 << 14;
constexpr uint32_t kClasses[] = {cOptimizedGeometryBuilder::kCLSID, cAlphaSortBuilder::kCLSID,
                                 cNQFaceGeometryBuilder::kCLSID};

cIKRPersistInputSerializer* Reader() {
    return PersistFuzzReader([] {
        GeometryAddClasses();
        static cKRCOMDirector common(0x7e5a0131), character(0x7e5a0132);
        GeometryAddGameClasses(&common, &character);
        KRGetCOMDirector()->AddDirector(&common);
        KRGetCOMDirector()->AddDirector(&character);
    }, [] {
        KRGetFrameWork()->AddSystemService(new optimizertest::MeshSystem);
        KRResetCachedServices();
    });
}

// A 4 x 4 grid in a group "glass" marked for reordering, a line group over part of it and
// a group of another list with position classes.
cKRAutoRef<cGeometryDataContainer> SampleContainer() {
    using namespace optimizertest;
    using namespace nGeometryElement;
    const Grid grid = MakeGrid(4, 4, true);
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    const uint32_t pos = AddElement(c.Get(), kPosition, kGeometryFloat3, kGeometryPerVertex, grid.positions);
    std::vector<float> normals;
    for (uint32_t v = 0; v < grid.vertexCount; ++v) normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
    const uint32_t norm = AddElement(c.Get(), kNormal, kGeometryFloat3, kGeometryPerVertex, normals);
    const uint32_t list = AddList(c.Get(), grid.vertexCount, {pos, norm});
    AddGroup(c.Get(), kGeometryTriangleList, "glass", list, -1, grid.indices);
    AddGroup(c.Get(), kGeometryLineList, "edges", list, -1, {0, 1, 1, 2, 2, 7});
    const uint32_t shared = AddElement(c.Get(), kPosition, kGeometryFloat3, kGeometryPositionClass,
                                       {0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 0});
    const uint32_t other = AddList(c.Get(), 5, {shared});
    const uint16_t classes[] = {0, 1, 2, 3, 2};
    c->SetListClassIndices(other, kGeometryPositionClass, classes, 5);
    AddGroup(c.Get(), kGeometryTriangleList, "Glass", other, 0, {0, 1, 2, 4, 1, 3, 0, 2, 3});
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cIKRPersistInputSerializer* reader = Reader();
    if (!reader || size == 0) return 0;
    const uint32_t classId = kClasses[data[0] % 3];
    const buildertest::Bytes record = buildertest::RecordAround(classId, {data + 1, data + size});
    cKRAutoRef<cIGeometryBuilder> builder = buildertest::ReadRecord(reader, record);
    if (!builder) return 0;
    cKRAutoRef<cGeometryDataContainer> container = SampleContainer();
    builder->BuildGeometry(container.Get());
    builder->BuildGeometry(container.Get());
    buildertest::WriteRecord(builder.Get());
    return 0;
}

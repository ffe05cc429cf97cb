// Reads arbitrary bytes as the block of a geometry builder embedded in a stored record: the
// first byte picks the indexed mesh, the bounding-volume or the tangent-space builder, the
// rest is its block. A block that reads is closed again (the mesh), built into a container
// with the bounding volumes and tangents of its groups, and written again.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/PersistFuzzSupport.h"
#include "geometry/GeometryClasses.h"
#include "geometry/builders/BoundingVolumeBuilder.h"
#include "geometry/builders/IndexedMeshBuilder.h"
#include "geometry/builders/TangentSpaceBuilder.h"
#include "geometry/container/GeometryDataContainer.h"
#include "geometry/tests/BuilderResource.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"

#include <cstdint>
#include <vector>

namespace {

constexpr size_t kMaxLen = 1 << 16;
constexpr uint32_t kClasses[] = {cIndexedMeshBuilder::kCLSID, cBoundingVolumeBuilder::kCLSID,
                                 cTangentSpaceBuilder::kCLSID};

cIKRPersistInputSerializer* Reader() {
    return PersistFuzzReader([] {
        GeometryAddClasses();
    });
}

// A small skinned mesh whose groups are named as the seeds name theirs.
cKRAutoRef<cGeometryDataContainer> SampleContainer() {
    cKRAutoRef<cIndexedMeshBuilder> mesh(new cIndexedMeshBuilder);
    mesh->BeginMesh(false);
    const Vector3f points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->AddPositions(3, points);
    mesh->AddNormal({0, 0, 1});
    const float uv[] = {0, 0, 1, 0, 0, 1};
    mesh->AddTexCoords(3, uv, 0);
    mesh->SetBoneCount(1);
    mesh->AddBoneInfluence(0, 1, 1.0f);
    mesh->SetGroupName("front");
    mesh->BeginPolygon();
    const int32_t corners[] = {0, 1, 2};
    mesh->AddIndices(0x01 | 0x04, 3, corners, 0);
    mesh->AddNormalIndex(0);
    mesh->EndPolygon();
    mesh->EndMesh();
    cKRAutoRef<cGeometryDataContainer> c(new cGeometryDataContainer);
    mesh->BuildGeometry(c.Get());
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
    cKRAutoRef<cGeometryDataContainer> container;
    if (auto* mesh = dynamic_cast<cIndexedMeshBuilder*>(builder.Get())) {
        container = new cGeometryDataContainer;
        mesh->BuildGeometry(container.Get());
        mesh->BeginMesh(true);
        mesh->EndMesh();
        mesh->BuildGeometry(cKRAutoRef<cGeometryDataContainer>(new cGeometryDataContainer).Get());
        cKRAutoRef<cBoundingVolumeBuilder> volumes(new cBoundingVolumeBuilder);
        volumes->BuildGeometry(container.Get());
        cKRAutoRef<cTangentSpaceBuilder> tangents(new cTangentSpaceBuilder);
        for (const std::string& name : mesh->GetMeshData().groupNames) tangents->AddGroupName(name.c_str());
        tangents->BuildGeometry(container.Get());
    } else {
        container = SampleContainer();
        builder->BuildGeometry(container.Get());
    }
    buildertest::WriteRecord(builder.Get());
    return 0;
}

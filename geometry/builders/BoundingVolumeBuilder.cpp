/*
 * Builds triangle tree meshes around a container's geometry: a single mesh when there are no raw
 * bone weights, otherwise one for each bone that triangles depend on. The selected triangle-list
 * groups are walked twice by the same code; the first walk counts triangles and vertices, the
 * meshes are then allocated, and the second walk fills them. Both walks must see the same groups
 * and data, because the sizes found by the first bound the writes of the second. The trees are
 * built last and handed to the container.
 */
#include "geometry/builders/BoundingVolumeBuilder.h"

#include "framework/com/KRAutoRef.h"
#include "geometry/access/GeometryCollect.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "geometry/access/SGGeometrySelection.h"
#include "geometry/builders/GroupNameRecord.h"
#include "math/KRShapeVolumes.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/api/IGeometryDataContainer.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace {

// The version that added the flag and the names.
constexpr uint32_t kNamesVersion = 2;
constexpr uint32_t kTriangleCorners = 3;
// Position class entries are 16-bit numbers: the dominant-bone tables need no more.
constexpr uint32_t kMaxPositionEntries = 65536;
// Lies below zero so that a raw weight of 0 still beats the start value and claims its entry.
constexpr float kNoWeight = -1.0f;

// Per position class entry: the bone with the largest raw weight (-1 when none reached it).
std::vector<int32_t> DominantBones(cIGeometryDataContainer* c) {
    cSGGeometrySelection raw;
    raw.SelectElements(c, nGeometryElement::kRawBoneWeight, kGeometryFloat1, kGeometryPositionClass,
                       cSGGeometrySelection::kAny);
    std::vector<int32_t> dominant;
    std::vector<float> largest;
    const uint32_t boneCount = c->GetBoneTransformCount();
    for (uint32_t r = 0; r < raw.GetCount(); ++r) {
        const sGeometryElementInfo element = raw.GetElement(r);
        // The first raw element sets the table size for all of them, even if its own bone is then
        // skipped as out of range. If no table is made, the empty result sends the triangles to
        // the whole mesh.
        if (r == 0) {
            const uint32_t entries = std::min(element.valueCount, kMaxPositionEntries);
            dominant.assign(entries, -1);
            largest.assign(entries, kNoWeight);
        }
        if (element.usageIndex >= boneCount) continue;
        cGeometryFloatRange values;
        c->GetFloatValues(&values, element.index);
        cGeometryIndexRange indices;
        c->GetVertexElementIndices(&indices, element.index);
        const std::vector<float> weights = GeometryCollect(values);
        const std::vector<uint16_t> entries = GeometryCollect(indices);
        for (size_t i = 0; i < weights.size() && i < entries.size(); ++i) {
            const uint16_t k = entries[i];
            // Value i belongs to position entry entries[i]. The strict comparison leaves a tie
            // with the earlier element: 0.5 for bone 2 followed by 0.5 for bone 6 keeps bone 2.
            if (k < dominant.size() && weights[i] > largest[k]) {
                dominant[k] = int32_t(element.usageIndex);
                largest[k] = weights[i];
            }
        }
    }
    return dominant;
}

// One mesh being counted, then filled. The whole mesh numbers its vertices by position
// class entry; a bone mesh numbers them in order of first use, so that many bones, each
// reaching a few high entries, cost memory in proportion to their triangles rather than a
// 65,536-vertex array each.
struct sMeshPlan {
    uint32_t triangles = 0;
    uint32_t largest = 0;
    bool compact = false;
    std::unordered_map<uint16_t, uint16_t> numbers;  // entry to vertex, when compact
    cKRAutoRef<cKRTriangleTreeVolume> volume;

    std::array<uint16_t, kTriangleCorners> Number(std::array<uint16_t, kTriangleCorners> corners) {
        if (!compact) return corners;
        // A new entry gets the current count as its number and a known one keeps its own: corners
        // 700, 20, 9 become 0, 1, 2, and a following 20, 700, 31 becomes 1, 0, 3.
        for (uint16_t& c : corners) c = numbers.emplace(c, uint16_t(numbers.size())).first->second;
        return corners;
    }
    void Add(const std::array<uint16_t, kTriangleCorners>& entries, const std::array<Vector3f, kTriangleCorners>& at) {
        const std::array<uint16_t, kTriangleCorners> corners = Number(entries);
        // No volume exists during the counting run. In the filling run triangles doubles as the
        // slot to write, so Restart has to bring it back to 0 in between.
        if (volume) {
            cKRTriangleMesh& mesh = volume->Block();
            for (uint32_t k = 0; k < kTriangleCorners; ++k) mesh.SetVertex(corners[k], at[k]);
            mesh.SetTriangle(triangles, corners[0], corners[1], corners[2]);
        }
        for (uint16_t c : corners) largest = std::max<uint32_t>(largest, c);
        ++triangles;
    }
    // First run: a mesh of the counted size with every vertex at the origin.
    void Create() {
        if (triangles == 0) return;
        volume = cKRAutoRef<cKRTriangleTreeVolume>(
            static_cast<cKRTriangleTreeVolume*>(static_cast<cIKRIntersectionVolume*>(cKRTriangleTreeVolume::Create())));
        cKRTriangleMesh& mesh = volume->Block();
        // largest is a vertex number, hence the one extra. The whole mesh can contain unused
        // vertices: a highest entry of 120 gives 121 vertices, however few the triangles touch.
        mesh.SetSize(largest + 1, triangles);
        std::fill(mesh.vertices.begin(), mesh.vertices.end(), Vector3f{});
    }
    // Leaves numbers alone, because the second run has to meet the same vertex numbers that the
    // mesh size was based on.
    void Restart() {
        triangles = 0;
        largest = 0;
    }
};

// Working state of one BuildGeometry call. bones and perBone both follow the container's bone
// order, so a bone number from dominant addresses either.
struct sBuild {
    cIGeometryDataContainer* c = nullptr;
    std::vector<int32_t> dominant;
    std::vector<cKRRigidTransform> bones;
    sMeshPlan whole;
    std::vector<sMeshPlan> perBone;

    void Triangle(const std::array<uint16_t, kTriangleCorners>& corners, const std::array<Vector3f, kTriangleCorners>& at) {
        if (dominant.empty()) {
            whole.Add(corners, at);
            return;
        }
        // A triangle enters the mesh of each distinct bone among its corners once: corner bones 4,
        // 4, 7 add it to bones 4 and 7. A corner without a dominant bone counts as bone 0, and the
        // start values of -1 cannot match because bone is never negative.
        std::array<int32_t, kTriangleCorners> seen{-1, -1, -1};
        for (uint32_t k = 0; k < kTriangleCorners; ++k) {
            const int32_t d = corners[k] < dominant.size() ? dominant[corners[k]] : -1;
            const int32_t bone = std::max(d, 0);
            if (std::find(seen.begin(), seen.end(), bone) != seen.end()) continue;
            seen[k] = bone;
            if (size_t(bone) >= perBone.size()) continue;
            // Each bone starts from a new copy, since TransformPoint changes the point in place
            // and transforms would otherwise pile up.
            std::array<Vector3f, kTriangleCorners> placed = at;
            for (Vector3f& p : placed) bones[size_t(bone)].TransformPoint(p);
            perBone[size_t(bone)].Add(corners, placed);
        }
    }

    void Group(const sGeometryGroupInfo& group) {
        const sGeometryElementInfo pos =
            FindVertexElement(c, group.elementList, nGeometryElement::kPosition, 0, kGeometryFloat3);
        if (pos.index == kGeometryNoElement) return;
        cGeometryVector3Range values;
        c->GetVector3Values(&values, pos.index);
        const std::vector<Vector3f> positions = GeometryCollect(values);
        cGeometryIndexRange classRange;
        c->GetListClassIndices(&classRange, group.elementList, pos.classKind);
        const std::vector<uint16_t> classes = GeometryCollect(classRange);
        cGeometryIndexRange indexRange;
        c->GetGroupVertexIndices(&indexRange, group.index);
        const std::vector<uint16_t> indices = GeometryCollect(indexRange);
        for (size_t t = 0; t + kTriangleCorners <= indices.size(); t += kTriangleCorners) {
            std::array<uint16_t, kTriangleCorners> corners;
            std::array<Vector3f, kTriangleCorners> at;
            bool present = true;
            for (uint32_t k = 0; k < kTriangleCorners && present; ++k) {
                // The path runs from vertex number to class entry to position: if classes[12] is
                // 5, index 12 gives corner 5 at positions[5]. The same class entry indexes
                // dominant. One corner out of range drops the whole triangle.
                const uint16_t v = indices[t + k];
                present = v < classes.size() && classes[v] < positions.size();
                if (present) {
                    corners[k] = classes[v];
                    at[k] = positions[classes[v]];
                }
            }
            if (present) Triangle(corners, at);
        }
    }
};

}  // namespace

cIKRUnknown* cBoundingVolumeBuilder::Create() { return static_cast<cIGeometryBuilder*>(new cBoundingVolumeBuilder); }

bool cBoundingVolumeBuilder::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIBoundingVolumeBuilder::kIID) return KRAnswerInterface<cIBoundingVolumeBuilder>(this, out);
    return cGeometryBuilder::QueryInterface(iid, out);
}

void cBoundingVolumeBuilder::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cBoundingVolumeBuilder::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo own;
    if (!ReadHeaders(serializer, &own)) return false;
    // Data of an older version ends after the headers, so both members keep the values they
    // already have.
    if (own.mVersion < kNamesVersion) return true;
    if (serializer->GetBytesLeft() < 1) return false;
    mListedOnly = serializer->ReadBool();
    return ReadGroupNames(serializer, mNames, kClassName);
}

bool cBoundingVolumeBuilder::Write(cIKRPersistOutputSerializer* serializer) {
    // The order of headers, flag and names must match Read. The chain stops at the first step that
    // fails.
    return WriteHeaders(serializer) && serializer->WriteBool(mListedOnly) && WriteGroupNames(serializer, mNames);
}

void cBoundingVolumeBuilder::BuildGeometry(cIGeometryDataContainer* c) {
    if (!c || c->GetGroupCount() == 0 || c->GetElementListCount() == 0) return;
    sBuild build;
    build.c = c;
    build.dominant = DominantBones(c);
    for (uint32_t b = 0; b < c->GetBoneTransformCount(); ++b) {
        cKRRigidTransform transform;
        c->GetBoneTransform(&transform, b);
        build.bones.push_back(transform);
    }
    build.perBone.resize(build.bones.size());
    // Has to precede the first run, since it decides how the vertices are numbered and so how
    // large each mesh becomes.
    for (sMeshPlan& plan : build.perBone) plan.compact = true;
    std::vector<sGeometryGroupInfo> used;
    for (uint32_t g = 0; g < c->GetGroupCount(); ++g) {
        sGeometryGroupInfo group;
        c->GetGroup(&group, g);
        const bool listed = !mListedOnly || mNames.count(group.name ? group.name : "") != 0;
        if (listed && group.primitiveType == kGeometryTriangleList && group.indexCount > 0) used.push_back(group);
    }
    // The first run counts and creates the meshes, the second fills them.
    for (const sGeometryGroupInfo& group : used) build.Group(group);
    build.whole.Create();
    for (sMeshPlan& plan : build.perBone) plan.Create();
    build.whole.Restart();
    for (sMeshPlan& plan : build.perBone) plan.Restart();
    for (const sGeometryGroupInfo& group : used) build.Group(group);
    // The tree is built only now because the corners are in place only after the second run. The
    // returned pointer is borrowed from the plan, whose own reference ends when build goes out of
    // scope.
    auto finish = [](sMeshPlan& plan) -> cIKRShapeVolume* {
        if (!plan.volume) return nullptr;
        plan.volume->Block().BuildTree();
        return plan.volume.Get();
    };
    // Triangles went either to whole or to perBone, so at least one of the two sides passes null
    // throughout. Each bone is set, including those without triangles, which also get null.
    c->SetBoundingMesh(finish(build.whole));
    for (uint32_t b = 0; b < build.perBone.size(); ++b) c->SetBoneBoundingMesh(b, finish(build.perBone[b]));
}

// The face system's conversions between face resources and its faces: the stored form of
// a face record (differences from the neutral faces) and the export.
#include "characters/faces/NQFaceConverter.h"

#include "characters/faces/INQFaceResource.h"
#include "characters/faces/NQFaceBlending.h"
#include "characters/faces/NQFaceCodes.h"
#include "characters/faces/NQFaceGeometryCache.h"
#include "characters/faces/NQFaceRecord.h"
#include "characters/faces/NQFaceVectorGrid.h"
#include "scenegraph/resources/IShape.h"

#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kNQFaceConvertMaleGender = 0;
constexpr uint32_t kNQFaceConvertFemaleGender = 1;
// Age code 7 needs no pass of its own in the export, because the geometry cache folds it to 3.
constexpr uint32_t kNQFaceConvertLastAge = 5;

struct sNQFaceConvertId {
    uint32_t age = 0;
    uint32_t gender = 0;
    uint32_t level = 0;
};

sNQFaceConvertId NQFaceConvertUnpack(cINQFaceResource* face, uint32_t id) {
    sNQFaceConvertId out;
    face->UnpackId(id, &out.age, &out.gender, &out.level);
    return out;
}

// -1, 0 or 1: a texture coordinate matches a stored one only on the same side of zero.
int NQFaceConvertSign(float value) { return value < 0.0f ? -1 : (value > 0.0f ? 1 : 0); }

// Both coordinates must agree in sign and lie within the tolerance. Zero counts as a side of its
// own, so 0 doesn't match even a tiny positive value, which keeps points on and beside the axis
// apart.
bool NQFaceConvertSameTexture(float u, float v, const Vector3f& stored) {
    return NQFaceConvertSign(u) == NQFaceConvertSign(stored.x) && NQFaceConvertSign(v) == NQFaceConvertSign(stored.y) &&
           std::fabs(u - stored.x) < kNQFaceTolerance && std::fabs(v - stored.y) < kNQFaceTolerance;
}

// Versions 3 and 4 stored some faces that were not meant to be kept.
bool NQFaceConvertIgnored(uint32_t version, const sNQFaceConvertId& id) {
    constexpr uint32_t kElderAge = 5;
    constexpr uint32_t kAdultAge = 4;
    constexpr uint32_t kFemale = 1;
    constexpr uint32_t kDamagedLevel = 15;
    // Version 3 loses all of age code 5, and of age code 4 only gender 1 at level 15. Version 4
    // loses age code 5 alone, and other versions lose nothing.
    if (version == 3) return id.age == kElderAge || (id.age == kAdultAge && id.gender == kFemale && id.level == kDamagedLevel);
    return version == 4 && id.age == kElderAge;
}

}  // namespace

// Source lists hold two vectors per vertex, with the position first. The second one is not read;
// the neutral vertex's texture coordinate takes its place in the output. A neutral position of (1,
// 2, 3) and a source position of (1, 2.5, 3) store (0, 0.5, 0).
void cNQFaceConverter::EncodeFaceResource(cINQFaceResource* source, cINQFaceResource* target) {
    // The target is cleared before the source is read, so the two must be different objects.
    if (!source || !target || source == target) return;
    target->Clear();
    for (uint32_t id : source->GetIds()) {
        const cINQFaceResource::tVectors* list = source->Find(id);
        if (!list || list->empty()) continue;
        const sNQFaceConvertId code = NQFaceConvertUnpack(source, id);
        cINQFaceResource::tVectors out(list->size());
        cNQFaceGeometry* geometry = mGeometry.GetFaceGeometry(int32_t(code.age), int32_t(code.gender), int32_t(code.level));
        size_t k = 0;
        // A list shorter than the face leaves the vertices past it out.
        for (size_t group = 0; geometry && group < geometry->groups.size(); ++group)
            for (const cNQFaceVertex& vertex : geometry->groups[group]) {
                // The test looks at the second vector of the pair, so an incomplete pair is never
                // touched: a list of 5 vectors fills two vertices and stops at k = 2. The break
                // leaves one group only, but k no longer grows, so later groups stop at once.
                if (2 * k + 1 >= out.size()) break;
                out[2 * k] = (*list)[2 * k] - vertex.basePosition;
                out[2 * k + 1] = Vector3f{vertex.u, vertex.v, 0.0f};
                ++k;
            }
        target->Add(id, &out);
    }
}

// Differences are matched to vertices purely by position in the list, so the neutral mesh must
// have the vertex order it had when the face was stored.
void cNQFaceConverter::DecodeFaceResourceV2(cINQFaceResource* stored, cINQFaceResource* target) {
    if (!stored || !target || stored == target) return;
    target->Clear();
    for (uint32_t id : stored->GetIds()) {
        const cINQFaceResource::tVectors* list = stored->Find(id);
        if (!list || list->empty()) continue;
        const sNQFaceConvertId code = NQFaceConvertUnpack(stored, id);
        // Each difference becomes a pair, so 3 differences give 6 vectors, of which only the even
        // ones are written here.
        cINQFaceResource::tVectors out(2 * list->size());
        cNQFaceGeometry* geometry = mGeometry.GetFaceGeometry(int32_t(code.age), int32_t(code.gender), int32_t(code.level));
        size_t k = 0;
        for (size_t group = 0; geometry && group < geometry->groups.size(); ++group)
            for (const cNQFaceVertex& vertex : geometry->groups[group]) {
                if (k >= list->size()) break;
                out[2 * k] = vertex.basePosition + (*list)[k];
                ++k;
            }
        target->Add(id, &out);
    }
}

// The output follows the neutral face's vertices and not the stored list, so the two may differ in
// order and count. Corners with equal texture coordinates get the same difference, and a vertex
// without a match keeps its neutral position.
void cNQFaceConverter::DecodeFaceResource(cINQFaceResource* stored, cINQFaceResource* target, uint32_t version) {
    if (!stored || !target || stored == target) return;
    target->Clear();
    cNQFaceVectorGrid grid;
    for (uint32_t id : stored->GetIds()) {
        const cINQFaceResource::tVectors* list = stored->Find(id);
        if (!list || list->empty()) continue;
        const sNQFaceConvertId code = NQFaceConvertUnpack(stored, id);
        // An ignored face is still added to the target, but with plain neutral positions.
        const bool ignored = NQFaceConvertIgnored(version, code);
        // The stored pairs filed by texture coordinate: the first pair that matches wins.
        grid.Clear();
        // Pair n has its difference at 2n and its texture coordinate at 2n + 1. An odd vector at
        // the end is left out: 5 vectors give pairs 0 and 1. The grid must be refilled for each id
        // because pair numbers refer to the current list.
        for (size_t j = 0; j + 1 < list->size(); j += 2)
            grid.Insert(Vector3f{(*list)[j + 1].x, (*list)[j + 1].y, 0.0f}, uint32_t(j / 2));
        cINQFaceResource::tVectors out;
        cNQFaceGeometry* geometry = mGeometry.GetFaceGeometry(int32_t(code.age), int32_t(code.gender), int32_t(code.level));
        for (size_t group = 0; geometry && group < geometry->groups.size(); ++group)
            for (const cNQFaceVertex& vertex : geometry->groups[group]) {
                Vector3f position = vertex.basePosition;
                if (!ignored) {
                    const uint32_t pair = grid.FindFirst(Vector3f{vertex.u, vertex.v, 0.0f}, [&](uint32_t n) {
                        return NQFaceConvertSameTexture(vertex.u, vertex.v, (*list)[2 * size_t(n) + 1]);
                    });
                    if (pair != cNQFaceVectorGrid::kNone) position = position + (*list)[2 * size_t(pair)];
                }
                // Every vertex is written, matched or not, so the pairs stay in the order of the
                // neutral face.
                out.push_back(position);
                out.push_back(Vector3f{vertex.u, vertex.v, 0.0f});
            }
        target->Add(id, &out);
    }
}

void cNQFaceConverter::ExportFace(cINQFaceResource* face) {
    if (!face) return;
    face->Clear();
    for (uint32_t gender : {kNQFaceConvertMaleGender, kNQFaceConvertFemaleGender})
        for (uint32_t age = 0; age <= kNQFaceConvertLastAge; ++age) {
            cIShape* shape = mGeometry.GetNeutralFaceShape(int32_t(age), int32_t(gender));
            if (!shape) continue;
            std::vector<int32_t> levels;
            shape->GetLevels(&levels);
            for (int32_t level : levels) {
                cNQFaceGeometry* geometry = mGeometry.GetFaceGeometry(int32_t(age), int32_t(gender), level);
                if (!geometry) continue;
                // Both calls work on the cache's own record, not on a copy. Blending goes first so
                // that the normals are computed from the blended positions.
                mBlending.BlendFace(*geometry);
                mBlending.RecomputeFaceNormals(*geometry);
                cINQFaceResource::tVectors list;
                // Positions and normals alternate, group by group. The encoder walks vertices in
                // the same order and reads just the positions, so an exported list can be passed
                // to it.
                for (const auto& group : geometry->groups)
                    for (const cNQFaceVertex& vertex : group) {
                        list.push_back(vertex.position);
                        list.push_back(vertex.normal);
                    }
                face->Add(face->PackId(age, gender, uint32_t(level), true), &list);
            }
        }
}

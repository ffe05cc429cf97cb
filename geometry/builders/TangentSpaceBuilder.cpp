/*
 * Computes per-vertex tangents in two phases. BuildGeometry first walks the selected groups and
 * lets AddTriangle sum weighted frames into one accumulator per element list; only then does it
 * turn each sum into a unit vector with Tangent and store the values. Groups that share a list
 * therefore add to the same frames and share one tangent element. The group names come from
 * AddGroupName or from a record, and must be in place before the build.
 */
#include "geometry/builders/TangentSpaceBuilder.h"

#include "geometry/access/GeometryCollect.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "geometry/access/SGGeometrySelection.h"
#include "geometry/builders/GroupNameRecord.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/api/IGeometryDataContainer.h"

#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace {

constexpr uint32_t kTriangleCorners = 3;
// Texture frames with a smaller determinant are degenerate.
constexpr float kMinDeterminant = 1.1920929e-10f;
// Accumulated vectors with a smaller squared length are treated as missing.
constexpr float kMinSquaredLength = 1.4210856e-20f;
constexpr float kHalf = 0.5f;
// Lists are addressed by 16-bit vertex numbers.
constexpr uint32_t kMaxListVertices = 65536;

// Per vertex: accumulated tangent, bitangent and normal.
struct sFrame {
    Vector3f t, b, n;
};

// One processed list: its frames and its tangent element.
struct sAccumulator {
    uint32_t list = 0;
    uint32_t element = 0;
    std::vector<sFrame> frames;
};

// The values of the element at that position of the list, one per list vertex.
template <class tRange, class tGet>
auto ListValues(cIGeometryDataContainer* c, uint32_t list, int32_t position, tGet get) {
    // The position counts within the list's entries, not within the container's element table.
    tRange range;
    get(&range, c, list, uint32_t(position));
    return GeometryCollect(range);
}

// Adds one triangle's frame to its three corners. The corner numbers index all four vectors
// unchecked, so the caller must have bounded them by the shortest.
void AddTriangle(std::vector<sFrame>& frames, const std::array<uint16_t, kTriangleCorners>& i,
                 const std::vector<Vector3f>& p, const std::vector<sGeometryVector2>& uv, const std::vector<Vector3f>& normals) {
    const Vector3f e1 = p[i[1]] - p[i[0]], e2 = p[i[2]] - p[i[0]];
    const float du1 = uv[i[1]].x - uv[i[0]].x, dv1 = uv[i[1]].y - uv[i[0]].y;
    const float du2 = uv[i[2]].x - uv[i[0]].x, dv2 = uv[i[2]].y - uv[i[0]].y;
    // Twice the signed area of the triangle in texture space, negative when the texture is
    // mirrored. With e1 = (2,0,0), e2 = (0,2,0) and texture corners (0,0), (1,0), (0,1), det is 1,
    // t is (2,0,0) and b is (0,2,0).
    const float det = du1 * dv2 - dv1 * du2;
    Vector3f t, b;
    if (std::fabs(det) > kMinDeterminant) {
        const float r = 1.0f / det;
        t = (e1 * dv2 - e2 * dv1) * r;
        b = (e2 * du1 - e1 * du2) * r;
    }
    Vector3f n = Vector3fCross(e1, e2);
    // The cross product's length is twice the triangle's area. In the example above it is 4, so
    // the weight is 2 and the corners receive t = (4,0,0).
    const float area = kHalf * Vector3fLength(n);
    t = t * area;
    b = b * area;
    n = n * area;
    for (uint16_t v : i) {
        frames[v].t = frames[v].t + t;
        frames[v].b = frames[v].b + b;
        frames[v].n = frames[v].n + n;
    }
    // The vertex normal replaces the accumulated face normals.
    for (uint16_t v : i) frames[v].n = normals[v];
}

// A unit vector orthogonal to n, from n alone.
Vector3f FromNormal(const Vector3f& n) {
    // Both forms have a zero dot product with n. Choosing by the largest component keeps the
    // result from being zero: n = (0,0,1) gives (1,0,0), n = (0,1,0) gives (1,0,0) through the
    // second form. A zero n would divide by zero, so Tangent replaces such a normal first.
    const Vector3f t = std::fabs(n.z) > std::max(std::fabs(n.x), std::fabs(n.y)) ? Vector3f{n.z, 0.0f, -n.x}
                                                                                : Vector3f{n.y, -n.x, 0.0f};
    return t * (1.0f / Vector3fLength(t));
}

// Takes the frame by value because a missing normal is replaced in the local copy, leaving the
// accumulated one as it was.
Vector3f Tangent(sFrame f) {
    if (std::fabs(Vector3fDot(f.n, f.n)) <= kMinSquaredLength) f.n = {0.0f, 0.0f, 1.0f};
    // The bitangent does not enter the result, but it must be present for the texture frame to
    // count. Opposed contributions, as along a mirrored seam, can cancel out and end up at the
    // fallback.
    if (Vector3fDot(f.t, f.t) > kMinSquaredLength && Vector3fDot(f.b, f.b) > kMinSquaredLength) {
        // For a unit normal the length factor is 1 and this takes away the part of t along n: n =
        // (0,0,1) and t = (3,0,4) leave (3,0,0), normalised to (1,0,0).
        const Vector3f off = f.t - f.n * (Vector3fLength(f.n) * Vector3fDot(f.n, f.t));
        const float length = Vector3fLength(off);
        // A tangent along the normal has no direction off it: the normal decides instead.
        if (length > 0.0f && std::isfinite(length)) return off * (1.0f / length);
    }
    return FromNormal(f.n);
}

}  // namespace

cIKRUnknown* cTangentSpaceBuilder::Create() { return static_cast<cIGeometryBuilder*>(new cTangentSpaceBuilder); }

bool cTangentSpaceBuilder::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cITangentSpaceBuilder::kIID) return KRAnswerInterface<cITangentSpaceBuilder>(this, out);
    return cGeometryBuilder::QueryInterface(iid, out);
}

void cTangentSpaceBuilder::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cTangentSpaceBuilder::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo own;
    // The names follow the headers, in the order Write puts them; a failed header read leaves the
    // names unread.
    return ReadHeaders(serializer, &own) && ReadGroupNames(serializer, mNames, kClassName);
}

bool cTangentSpaceBuilder::Write(cIKRPersistOutputSerializer* serializer) {
    return WriteHeaders(serializer) && WriteGroupNames(serializer, mNames);
}

void cTangentSpaceBuilder::BuildGeometry(cIGeometryDataContainer* c) {
    if (!c) return;
    // Maps a list number to a position in the vector below. Positions stay valid when the vector
    // grows, while pointers would not.
    std::map<uint32_t, size_t> accumulatorOf;
    std::vector<sAccumulator> accumulators;
    for (const std::string& name : mNames) {
        cSGGeometrySelection groups;
        groups.SelectGroups(c, cSGGeometrySelection::kAny, name.c_str(), kGeometryTriangleList);
        for (uint32_t s = 0; s < groups.GetCount(); ++s) {
            const sGeometryGroupInfo group = groups.GetGroup(s);
            const uint32_t list = group.elementList;
            using namespace nGeometryElement;
            const int32_t pos = FindVertexElementIndex(c, list, kPosition, 0, kGeometryFloat3);
            const int32_t norm = FindVertexElementIndex(c, list, kNormal, 0, kGeometryFloat3);
            const int32_t tc = FindVertexElementIndex(c, list, kTexCoord, 0, kGeometryFloat2);
            // A negative position means the list has no such element. The test comes before
            // AddVertexElement, so a skipped group adds no tangent element.
            if (pos < 0 || norm < 0 || tc < 0 || GetListVertexElement(c, list, uint32_t(norm)).valueCount == 0) continue;
            sGeometryListInfo info;
            c->GetElementList(&info, list);
            // A count of exactly 65536 passes, as its last vertex number is 65535.
            if (info.vertexCount > kMaxListVertices) continue;
            auto found = accumulatorOf.find(list);
            if (found == accumulatorOf.end()) {
                sAccumulator made;
                made.list = list;
                made.frames.resize(info.vertexCount);
                // The element is created without values; the final loop fills it. It is appended
                // at the end of the list, so the positions found above still hold.
                made.element = c->AddVertexElement(kTangent, 0, kGeometryFloat3, kGeometryPerVertex);
                c->AddElementToList(list, made.element);
                // The size before push_back is the position the new accumulator is about to take.
                found = accumulatorOf.emplace(list, accumulators.size()).first;
                accumulators.push_back(std::move(made));
            }
            std::vector<sFrame>& frames = accumulators[found->second].frames;
            const auto positions = ListValues<cGeometryVector3Range>(c, list, pos, GetElementVector3Range);
            const auto normals = ListValues<cGeometryVector3Range>(c, list, norm, GetElementVector3Range);
            const auto uv = ListValues<cGeometryVector2Range>(c, list, tc, GetElementVector2Range);
            // Value arrays may be shorter than the list's vertex count, so the shortest one bounds
            // the corner numbers.
            const size_t known = std::min({frames.size(), positions.size(), normals.size(), uv.size()});
            cGeometryIndexRange indexRange;
            c->GetGroupVertexIndices(&indexRange, group.index);
            const std::vector<uint16_t> indices = GeometryCollect(indexRange);
            // Leftover indices that form no full triangle are ignored: seven indices give two
            // triangles.
            for (size_t t = 0; t + kTriangleCorners <= indices.size(); t += kTriangleCorners) {
                const std::array<uint16_t, kTriangleCorners> corners{indices[t], indices[t + 1], indices[t + 2]};
                // One corner out of bounds drops the whole triangle.
                if (corners[0] < known && corners[1] < known && corners[2] < known)
                    AddTriangle(frames, corners, positions, uv, normals);
            }
        }
    }
    // Runs after all names and groups, since a later group may still add to an earlier list.
    // Vertices that no triangle touched also get a value, so the element holds one per list
    // vertex.
    for (const sAccumulator& a : accumulators) {
        std::vector<Vector3f> tangents;
        tangents.reserve(a.frames.size());
        for (const sFrame& f : a.frames) tangents.push_back(Tangent(f));
        c->SetVertexElementData(a.element, uint32_t(tangents.size()), tangents.data(),
                                uint32_t(tangents.size() * sizeof(Vector3f)), nullptr, 0);
    }
}

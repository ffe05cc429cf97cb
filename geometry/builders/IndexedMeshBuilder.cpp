/*
 * Collects attribute arrays, bones, morph targets and polygons into one mesh between BeginMesh and
 * EndMesh. Callers number vertices from the start of the current mesh, and base offsets taken in
 * BeginMesh shift those numbers past any kept data. Corner indices gather in per-attribute lists
 * until EndPolygon turns them into list vertices and triangles of the face group with the same
 * attributes. EndMesh closes the last range, runs the mesh passes, checks that 16-bit indices can
 * reach everything and notifies the owner and listeners.
 */
#include "geometry/builders/IndexedMeshBuilder.h"

#include "framework/log/BQDebugMessage.h"
#include "geometry/builders/IndexedMeshPasses.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char kLogGroup[] = "KRSceneGraph";
constexpr int32_t kLogLevelError = 2;
// The container's index arrays are 16-bit: numbers 0 .. 65,535.
constexpr size_t kMaxAddressable = 65536;
constexpr float kColourScale = 256.0f;
constexpr float kColourMax = 255.0f;
constexpr int kColourComponents = 4;
constexpr int kBitsPerByte = 8;

// The corner list's entry for corner i: the single entry for every corner, else entry i
// (the last one when the list is short), plus base.
int32_t CornerEntry(const std::vector<int32_t>& list, size_t i, int32_t base) {
    // The list must not be empty, or size() - 1 would wrap. With entries {7, 9} and base 100,
    // corners 0 to 3 get 107, 109, 109 and 109.
    return base + list[std::min(i, list.size() - 1)];
}

// Adds only the caller's offset; the base of the current mesh is added later, by EndPolygon.
void AppendOffset(std::vector<int32_t>& to, int32_t count, const int32_t* indices, int32_t offset) {
    if (!indices) return;
    for (int32_t i = 0; i < count; ++i) to.push_back(indices[i] + offset);
}

bool Within(int32_t index, size_t size) { return index >= 0 && size_t(index) < size; }

}  // namespace

cIKRUnknown* cIndexedMeshBuilder::Create() { return static_cast<cIGeometryBuilder*>(new cIndexedMeshBuilder); }

bool cIndexedMeshBuilder::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIIndexedMeshBuilder::kIID) return KRAnswerInterface<cIIndexedMeshBuilder>(this, out);
    return cGeometryBuilder::QueryInterface(iid, out);
}

void cIndexedMeshBuilder::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

uint32_t cIndexedMeshBuilder::PackColour(const float* rgba) {
    uint32_t packed = 0;
    for (int k = 0; k < kColourComponents; ++k) {
        const float n = std::nearbyint(kColourScale * rgba[k]);  // ties to even in the default mode
        const float clamped = n > 0.0f ? std::min(n, kColourMax) : 0.0f;  // NaN too becomes 0
        packed |= uint32_t(clamped) << (kBitsPerByte * (kColourComponents - 1 - k));
    }
    return packed;
}

// ---- attribute arrays ------------------------------------------------------------------

void cIndexedMeshBuilder::SetPlacement(const cKRTransform& placement) {
    // Affects only what is added afterwards, since positions and normals are stored already
    // placed.
    mPlacement = placement;
    Matrix3f inverse;
    Matrix3f::Invert(inverse, placement.matrix);  // zero when singular
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling:
    // where the matrix doubles x, the normal matrix halves it. For a singular matrix it is zero,
    // and PlaceNormal then answers zero vectors.
    Matrix3f::Transpose(mNormalMatrix, inverse);
}

Vector3f cIndexedMeshBuilder::Place(const Vector3f& p) const {
    Vector3f out;
    mPlacement.TransformPoint(out, p);
    return out;
}

Vector3f cIndexedMeshBuilder::PlaceNormal(const Vector3f& n) const {
    const Vector3f mapped = mNormalMatrix.Apply(n);
    const float length = Vector3fLength(mapped);
    // A normal that vanishes under the matrix stays zero rather than becoming NaN.
    return length > 0.0f ? mapped * (1.0f / length) : Vector3f{};
}

void cIndexedMeshBuilder::AddPositions(int32_t count, const Vector3f* positions) {
    if (!positions) return;
    for (int32_t i = 0; i < count; ++i) mMesh.positions.push_back(Place(positions[i]));
}

void cIndexedMeshBuilder::AddNormals(int32_t count, const Vector3f* normals) {
    if (!normals) return;
    for (int32_t i = 0; i < count; ++i) mMesh.normals.push_back(PlaceNormal(normals[i]));
}

void cIndexedMeshBuilder::AddTexCoords(int32_t count, const float* uv, int32_t set) {
    if (!uv || !ValidTexSet(set)) return;
    for (int32_t i = 0; i < count; ++i) mMesh.texCoords[size_t(set)].push_back({uv[2 * i], uv[2 * i + 1]});
}

void cIndexedMeshBuilder::AddColors(int32_t count, const float* rgba, int32_t set) {
    if (!rgba || !ValidColourSet(set)) return;
    for (int32_t i = 0; i < count; ++i) mMesh.colours[size_t(set)].push_back(PackColour(rgba + kColourComponents * i));
}

// Counts only what was added since BeginMesh: with 40 kept entries and 10 new ones the answer is
// 10. An invalid set answers 0.
int32_t cIndexedMeshBuilder::GetTexCoordCount(int32_t set) {
    return ValidTexSet(set) ? int32_t(mMesh.texCoords[size_t(set)].size()) - mTexBases[size_t(set)] : 0;
}

int32_t cIndexedMeshBuilder::GetColorCount(int32_t set) {
    return ValidColourSet(set) ? int32_t(mMesh.colours[size_t(set)].size()) - mColourBases[size_t(set)] : 0;
}

// ---- bones and morphs ------------------------------------------------------------------

sMeshBoneInfluences* cIndexedMeshBuilder::Bone(int32_t bone) {
    // Null for a number out of range, which makes the adding methods ignore that bone. Use the
    // pointer at once: a later SetBoneCount can move the entries.
    return Within(bone, mMesh.boneInfluences.size()) ? &mMesh.boneInfluences[size_t(bone)] : nullptr;
}

sMeshMorphTarget* cIndexedMeshBuilder::Target(int32_t target) {
    return Within(target, mMesh.morphTargets.size()) ? &mMesh.morphTargets[size_t(target)] : nullptr;
}

void cIndexedMeshBuilder::SetBoneCount(int32_t count) {
    const size_t n = size_t(std::max(count, 0));
    // Both arrays are resized together so that one bone number fits both. Shrinking drops the
    // bones past the new count, and a negative count counts as zero.
    mMesh.boneInfluences.resize(n);
    mMesh.boneTransforms.resize(n);
}

void cIndexedMeshBuilder::SetBoneTransform(int32_t bone, const cKRRigidTransform& transform) {
    if (Within(bone, mMesh.boneTransforms.size())) mMesh.boneTransforms[size_t(bone)] = transform;
}

void cIndexedMeshBuilder::AddBoneInfluences(int32_t bone, int32_t count, const int32_t* vertices,
                                            const float* weights) {
    if (!vertices || !weights) return;
    for (int32_t i = 0; i < count; ++i) AddBoneInfluence(bone, vertices[i], weights[i]);
}

void cIndexedMeshBuilder::AddBoneInfluence(int32_t bone, int32_t vertex, float weight) {
    if (sMeshBoneInfluences* b = Bone(bone)) {
        // The vertex is shifted to the current mesh but not looked up, so influences may be added
        // before their positions. Index and weight are pushed as a pair to keep the two arrays
        // parallel.
        b->indices.push_back(mPositionBase + vertex);
        b->weights.push_back(weight);
    }
}

void cIndexedMeshBuilder::SetMorphTargetCount(int32_t count) { mMesh.morphTargets.resize(size_t(std::max(count, 0))); }

void cIndexedMeshBuilder::SetMorphTargetNames(int32_t target, const char* group, const char* channel) {
    if (sMeshMorphTarget* t = Target(target)) {
        t->groupName = group ? group : "";
        t->channelName = channel ? channel : "";
    }
}

void cIndexedMeshBuilder::AddPositionMorphs(int32_t target, int32_t count, const Vector3f* positions) {
    if (!positions) return;
    // Entry i is the full morphed position of vertex i, not a delta; AddPositionMorph does the
    // subtraction.
    for (int32_t i = 0; i < count; ++i) AddPositionMorph(target, i, positions[i]);
}

void cIndexedMeshBuilder::AddNormalMorphs(int32_t target, int32_t count, const Vector3f* normals) {
    if (!normals) return;
    for (int32_t i = 0; i < count; ++i) AddNormalMorph(target, i, normals[i]);
}

void cIndexedMeshBuilder::SetPositionMorphDeltas(int32_t target, int32_t count, const Vector3f* deltas,
                                                 const int32_t* vertices) {
    sMeshMorphTarget* t = Target(target);
    if (!t || !deltas || !vertices) return;
    // Replaces the target's earlier position deltas, unlike AddPositionMorphDelta, which appends.
    // Null arrays have already returned and leave the old deltas; a zero count with valid arrays
    // empties them.
    t->positionIndices.clear();
    t->positionDeltas.clear();
    for (int32_t i = 0; i < count; ++i) AddPositionMorphDelta(target, vertices[i], deltas[i]);
}

void cIndexedMeshBuilder::SetNormalMorphDeltas(int32_t target, int32_t count, const Vector3f* deltas,
                                               const int32_t* vertices) {
    sMeshMorphTarget* t = Target(target);
    if (!t || !deltas || !vertices) return;
    t->normalIndices.clear();
    t->normalDeltas.clear();
    // The normal matrix without the placement's scale (the length of its first column).
    const Vector3f column{mNormalMatrix.At(0, 0), mNormalMatrix.At(1, 0), mNormalMatrix.At(2, 0)};
    const float scale = Vector3fLength(column);
    // Cancels the scale so that the deltas are only turned: a uniform placement scale of 2 gives
    // columns of length 0.5, and the factor 2 here restores them to 1. A zero column gives factor
    // 0, and so zero deltas, instead of a division by zero.
    const float inverse = scale > 0.0f ? 1.0f / scale : 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        t->normalIndices.push_back(mNormalBase + vertices[i]);
        t->normalDeltas.push_back(mNormalMatrix.Apply(deltas[i]) * inverse);
    }
}

void cIndexedMeshBuilder::AddPositionMorph(int32_t target, int32_t vertex, const Vector3f& position) {
    sMeshMorphTarget* t = Target(target);
    const int32_t index = mPositionBase + vertex;
    // The base position must have been added before, because the delta is measured against it; a
    // vertex that is not there yet is skipped.
    if (!t || !Within(index, mMesh.positions.size())) return;
    t->positionIndices.push_back(index);
    // Both points are placed, so a translation cancels out: under a pure move by (5, 0, 0), base
    // (1, 0, 0) and target (1, 2, 0) become (6, 0, 0) and (6, 2, 0), and the delta is (0, 2, 0).
    t->positionDeltas.push_back(Place(position) - mMesh.positions[size_t(index)]);
}

void cIndexedMeshBuilder::AddNormalMorph(int32_t target, int32_t vertex, const Vector3f& normal) {
    sMeshMorphTarget* t = Target(target);
    const int32_t index = mNormalBase + vertex;
    if (!t || !Within(index, mMesh.normals.size())) return;
    t->normalIndices.push_back(index);
    // PlaceNormal gives both normals unit length before the subtraction, so the delta does not
    // depend on the length of the normal passed in.
    t->normalDeltas.push_back(PlaceNormal(normal) - mMesh.normals[size_t(index)]);
}

void cIndexedMeshBuilder::AddPositionMorphDelta(int32_t target, int32_t vertex, const Vector3f& delta) {
    if (sMeshMorphTarget* t = Target(target)) {
        t->positionIndices.push_back(mPositionBase + vertex);
        Vector3f mapped;
        mPlacement.TransformVector(mapped, delta);  // a delta moves, it is not placed
        t->positionDeltas.push_back(mapped);
    }
}

void cIndexedMeshBuilder::AddNormalMorphDelta(int32_t target, int32_t vertex, const Vector3f& delta) {
    if (sMeshMorphTarget* t = Target(target)) {
        t->normalIndices.push_back(mNormalBase + vertex);
        t->normalDeltas.push_back(mNormalMatrix.Apply(delta));
    }
}

// ---- polygons --------------------------------------------------------------------------

void cIndexedMeshBuilder::SetGroupName(const char* name) {
    const std::string text = name ? name : "";
    // A repeated name gets its earlier number back instead of a second entry. The number applies
    // to polygons ended from now on, as EndPolygon reads it through TrackRange.
    const auto found = mNameLookup.find(text);
    if (found != mNameLookup.end()) {
        mCurrentName = found->second;
        return;
    }
    mCurrentName = int32_t(mMesh.groupNames.size());
    mMesh.groupNames.push_back(text);
    mNameLookup.emplace(text, mCurrentName);
}

void cIndexedMeshBuilder::RebuildNameLookup() {
    // Derives the lookup afresh from the stored names, so that SetGroupName also finds names it
    // did not add itself.
    mNameLookup.clear();
    for (size_t g = 0; g < mMesh.groupNames.size(); ++g) mNameLookup.emplace(mMesh.groupNames[g], int32_t(g));
}

void cIndexedMeshBuilder::AddPositionIndices(int32_t count, const int32_t* indices, int32_t offset) {
    AppendOffset(mPositionCorners, count, indices, offset);
}

void cIndexedMeshBuilder::AddNormalIndices(int32_t count, const int32_t* indices, int32_t offset) {
    AppendOffset(mNormalCorners, count, indices, offset);
}

void cIndexedMeshBuilder::AddTexCoordIndices(int32_t count, const int32_t* indices, int32_t set, int32_t offset) {
    if (ValidTexSet(set)) AppendOffset(mTexCorners[size_t(set)], count, indices, offset);
}

void cIndexedMeshBuilder::AddColorIndices(int32_t count, const int32_t* indices, int32_t set, int32_t offset) {
    if (ValidColourSet(set)) AppendOffset(mColourCorners[size_t(set)], count, indices, offset);
}

namespace {
// Bits of the index masks of AddIndices and AddIndex.
constexpr uint32_t kIndexPositions = 0x01;
constexpr uint32_t kIndexNormals = 0x02;
constexpr uint32_t kIndexFirstTexCoord = 0x04;
constexpr uint32_t kIndexFirstColour = 0x40;
}  // namespace

// One index list can serve several attributes: mask 0x47 is 0x01 + 0x02 + 0x04 + 0x40 and feeds
// positions, normals, the first texture set and the first colour set.
void cIndexedMeshBuilder::AddIndices(uint32_t mask, int32_t count, const int32_t* indices, int32_t offset) {
    if (mask & kIndexPositions) AddPositionIndices(count, indices, offset);
    if (mask & kIndexNormals) AddNormalIndices(count, indices, offset);
    for (int32_t k = 0; k < kMeshTexCoordSets; ++k) {
        if (mask & (kIndexFirstTexCoord << k)) AddTexCoordIndices(count, indices, k, offset);
    }
    for (int32_t k = 0; k < kMeshColourSets; ++k) {
        if (mask & (kIndexFirstColour << k)) AddColorIndices(count, indices, k, offset);
    }
}

void cIndexedMeshBuilder::AddIndex(uint32_t mask, int32_t index) { AddIndices(mask, 1, &index, 0); }

void cIndexedMeshBuilder::AddTexCoordIndex(int32_t index, int32_t set) {
    if (ValidTexSet(set)) mTexCorners[size_t(set)].push_back(index);
}

void cIndexedMeshBuilder::AddColorIndex(int32_t index, int32_t set) {
    if (ValidColourSet(set)) mColourCorners[size_t(set)].push_back(index);
}

int32_t cIndexedMeshBuilder::FaceGroupFor(uint32_t mask) {
    // Starts after the groups kept by BeginMesh, so new polygons do not join those. Within the
    // current mesh there is one group per attribute mask.
    for (size_t f = size_t(std::max(mFirstJoinable, 0)); f < mMesh.faceGroups.size(); ++f) {
        if (mMesh.faceGroups[f].mask == mask) return int32_t(f);
    }
    sMeshFaceGroup group;
    group.mask = mask;
    // Can move the existing groups in memory, so references to them must be taken after this call.
    mMesh.faceGroups.push_back(std::move(group));
    return int32_t(mMesh.faceGroups.size() - 1);
}

void cIndexedMeshBuilder::TrackRange(int32_t faceGroup) {
    // Polygons in a row with the same name and face group extend the open range.
    if (faceGroup == mRangeFaceGroup && mCurrentName == mRangeName) return;
    // A range is a span of one face group's corners. If the name changes after 30 corners of the
    // same group, the old range ends at 30 and the new one starts there.
    if (mRangeFaceGroup >= 0 && !mMesh.ranges.empty())
        mMesh.ranges.back().end = int32_t(mMesh.faceGroups[size_t(mRangeFaceGroup)].corners.size());
    const int32_t first = int32_t(mMesh.faceGroups[size_t(faceGroup)].corners.size());
    // An end of -1 marks the range as open until the next change or EndMesh fills it in.
    mMesh.ranges.push_back({mCurrentName, faceGroup, first, -1});
    mRangeName = mCurrentName;
    mRangeFaceGroup = faceGroup;
}

void cIndexedMeshBuilder::EndPolygon() {
    // The mask records which attributes have corner entries, so a face group holds only vertices
    // with the same set of attributes and its index lists stay equally long. Positions have no bit
    // in it.
    uint32_t mask = mNormalCorners.empty() ? 0 : nMeshMask::kNormals;
    for (int32_t k = 0; k < kMeshTexCoordSets; ++k) {
        if (!mTexCorners[size_t(k)].empty()) mask |= nMeshMask::kFirstTexCoord << k;
    }
    for (int32_t k = 0; k < kMeshColourSets; ++k) {
        if (!mColourCorners[size_t(k)].empty()) mask |= nMeshMask::kFirstColour << k;
    }
    const int32_t f = FaceGroupFor(mask);
    // Taken after FaceGroupFor, which may have grown the vector.
    sMeshFaceGroup& group = mMesh.faceGroups[size_t(f)];
    const size_t n = mPositionCorners.size();
    const int32_t b = group.vertexCount;
    // The position corners set the vertex count; entries beyond it in the other lists are ignored,
    // and shorter lists repeat their last entry.
    for (size_t i = 0; i < n; ++i) {
        group.positionClass.push_back(mPositionBase + mPositionCorners[i]);
        if (!mNormalCorners.empty()) group.surfaceClass.push_back(CornerEntry(mNormalCorners, i, mNormalBase));
        for (size_t k = 0; k < size_t(kMeshTexCoordSets); ++k) {
            if (!mTexCorners[k].empty())
                group.texCoordIndices[k].push_back(CornerEntry(mTexCorners[k], i, mTexBases[k]));
        }
        for (size_t k = 0; k < size_t(kMeshColourSets); ++k) {
            if (!mColourCorners[k].empty())
                group.colourIndices[k].push_back(CornerEntry(mColourCorners[k], i, mColourBases[k]));
        }
    }
    group.vertexCount = int32_t(group.positionClass.size());
    // Must come before the corners are added, because a new range starts at the group's present
    // corner count.
    TrackRange(f);
    // Splits the polygon into a fan around its first vertex, which suits convex polygons: a quad
    // with b = 8 gives (8, 9, 10) and (8, 10, 11). With fewer than three corners no triangle is
    // added.
    for (int32_t k = 2; k < int32_t(n); ++k) {
        group.corners.push_back(b);
        group.corners.push_back(b + k - 1);
        group.corners.push_back(b + k);
    }
    // Leftover entries would set mask bits for the next polygon and shift its corners.
    mPositionCorners.clear();
    mNormalCorners.clear();
    for (auto& list : mTexCorners) list.clear();
    for (auto& list : mColourCorners) list.clear();
    mInPolygon = false;
}

// ---- opening and closing ---------------------------------------------------------------

void cIndexedMeshBuilder::BeginMesh(bool keep) {
    mOpen = true;
    mUnaddressable = false;
    if (keep) {
        for (sMeshFaceGroup& group : mMesh.faceGroups) {
            // Bits outside the stored ones and the deformation bits are dropped from the kept
            // groups; EndMesh updates the deformation flags again once new bones and morphs are
            // in.
            group.mask &= nMeshMask::kStored & ~nMeshMask::kDeformations;
            for (int32_t k = 0; k < kMeshTexCoordSets; ++k) {
                // Each set the group uses gets its own copy of the shared material index list, so
                // kept groups again carry one list per set, as the groups filled by EndPolygon do.
                if (group.mask & (nMeshMask::kFirstTexCoord << k)) group.texCoordIndices[size_t(k)] = group.materialClass;
            }
            for (int32_t k = 0; k < kMeshColourSets; ++k) {
                if (group.mask & (nMeshMask::kFirstColour << k)) group.colourIndices[size_t(k)] = group.materialClass;
            }
            group.materialClass.clear();
        }
    } else {
        mMesh = sIndexedMeshData{};
        mNameLookup.clear();
    }
    // Taken after the keep branch, so it is the number of kept groups, or 0 for a fresh mesh.
    mFirstJoinable = int32_t(mMesh.faceGroups.size());
    // The bases let callers count from 0 again: with 100 kept positions, position index 3 is
    // stored as 103. Each attribute has its own base because the arrays differ in length.
    mPositionBase = int32_t(mMesh.positions.size());
    mNormalBase = int32_t(mMesh.normals.size());
    for (size_t k = 0; k < size_t(kMeshTexCoordSets); ++k) mTexBases[k] = int32_t(mMesh.texCoords[k].size());
    for (size_t k = 0; k < size_t(kMeshColourSets); ++k) mColourBases[k] = int32_t(mMesh.colours[k].size());
    mMesh.materialTupleCount = 0;
    mRangeName = -1;
    mRangeFaceGroup = -1;
}

bool cIndexedMeshBuilder::Addressable() const {
    if (mMesh.positions.size() > kMaxAddressable || mMesh.normals.size() > kMaxAddressable ||
        mMesh.materialTupleCount > kMaxAddressable)
        return false;
    // The limit holds for each face group's vertex list on its own, not for their sum. Raising
    // negative counts to 0 keeps them from turning into huge sizes in the cast.
    return std::all_of(mMesh.faceGroups.begin(), mMesh.faceGroups.end(),
                       [](const sMeshFaceGroup& g) { return size_t(std::max(g.vertexCount, 0)) <= kMaxAddressable; });
}

void cIndexedMeshBuilder::EndMesh() {
    // The last range has no following change to close it, so it is closed here, before the passes
    // see the ranges.
    if (Within(mRangeFaceGroup, mMesh.faceGroups.size()) && !mMesh.ranges.empty())
        mMesh.ranges.back().end = int32_t(mMesh.faceGroups[size_t(mRangeFaceGroup)].corners.size());
    // The open range is closed now; a polygon ended before the next BeginMesh opens its own.
    mRangeFaceGroup = -1;
    mRangeName = -1;
    MeshUnifyMaterialTuples(mMesh);
    MeshWeldVertices(mMesh);
    MeshUpdateDeformationFlags(mMesh);
    MeshMergeFaceGroups(mMesh);
    MeshRegroupPrimitiveRanges(mMesh);
    // Checked after the passes, so the sizes are those of the mesh as they leave it. A size of
    // exactly 65,536 still passes, as its last number is 65,535.
    mUnaddressable = !Addressable();
    if (mUnaddressable) {
        size_t largest = 0;
        // Finds the longest vertex list for the message only; the decision is already made.
        for (const sMeshFaceGroup& g : mMesh.faceGroups) largest = std::max(largest, size_t(std::max(g.vertexCount, 0)));
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError,
                 "indexed mesh: %zu vertices in one list, %zu positions, %zu normals, %u tuples; 16-bit indices "
                 "address at most %zu: no geometry is built\n",
                 largest, mMesh.positions.size(), mMesh.normals.size(), mMesh.materialTupleCount, kMaxAddressable);
    }
    // The mesh is marked closed before the notification, so a listener that calls back finds the
    // final state. The notification is sent for an unaddressable mesh as well.
    mOpen = false;
    NotifyChanged();
}

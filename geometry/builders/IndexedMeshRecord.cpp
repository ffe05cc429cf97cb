// The indexed mesh's persisted block: written as version 10, read in versions 1-10. A
// read checks every count against the bytes left before sizing anything by it and every
// index against the array it addresses before any pass runs over it; the mesh changes only
// when the whole block was sound.
#include "framework/text/KRString.h"
#include "geometry/builders/IndexedMeshBuilder.h"
#include "geometry/builders/IndexedMeshPasses.h"
#include "geometry/builders/RecordString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "resdb/persist/KRRecordRead.h"

namespace {

// Versions below this store bone rotations as a flagged 3x3 matrix.
constexpr uint32_t kQuaternionVersion = 9;
// Versions below this leave the deformation bits to the reader.
constexpr uint32_t kDeformationBitsVersion = 10;
constexpr uint64_t kFloat = 4;
constexpr uint64_t kWord = 4;
constexpr uint64_t kVectorBytes = 3 * kFloat;
constexpr uint64_t kTexCoordBytes = 2 * kFloat;
// A flag word, nine rotation floats and three translation floats make 4 + 36 + 12 = 52 bytes per
// bone before version 9; the quaternion form below takes 28.
constexpr uint64_t kMatrixBoneBytes = kWord + 9 * kFloat + 3 * kFloat;
constexpr uint64_t kQuaternionBoneBytes = 7 * kFloat;
constexpr uint64_t kMinMorphBytes = 1 + 1 + 2 * kWord;  // two empty strings, two zero counts
// The smallest face group is its mask and four array counts, all of them zero: 20 bytes. Adding a
// field to the face group layout means changing this too, because it bounds the group count before
// the resize.
constexpr uint64_t kMinFaceGroupBytes = 5 * kWord;
constexpr uint64_t kRangeBytes = 4 * kWord;
constexpr uint64_t kMinNameBytes = 1;
constexpr uint32_t kMatrixFloats = 9;
// The container addresses 16-bit numbers.
constexpr uint64_t kMaxAddressable = 65536;

// Adds typed array reads to the base record reader and carries the record version for the parts
// whose layout depends on it. The helpers return false on failure, so callers chain them with ||
// and stop at the first one that fails.
struct sMeshRead : sKRRecordRead {
    uint32_t version = 0;

    sMeshRead(cIKRPersistInputSerializer* input, uint32_t recordVersion) : sKRRecordRead(input), version(recordVersion) {
        SetSubject("indexed mesh record (version %u)", version);
    }
    // A zero count succeeds without touching the serializer, since the data pointer of an empty
    // vector may be null.
    bool Floats(float* out, uint64_t count) { return count == 0 || serializer->ReadFloat32Array(out, uint32_t(count)); }
    // The count comes from the caller, so this also serves arrays that share a count stored
    // earlier. The size check has to precede the resize, or a damaged count could ask for a huge
    // allocation. The cast relies on Vector3f being exactly three packed floats.
    bool Vectors(std::vector<Vector3f>& out, uint32_t count, const char* what) {
        if (!Fits(count, kVectorBytes, what)) return false;
        out.resize(count);
        return Floats(reinterpret_cast<float*>(out.data()), uint64_t(count) * 3);
    }
    bool CountedVectors(std::vector<Vector3f>& out, const char* what) {
        uint32_t count = 0;
        return Word(count, what) && Vectors(out, count, what);
    }
    bool Indices(std::vector<int32_t>& out, uint32_t count, const char* what) {
        if (!Fits(count, kWord, what)) return false;
        out.resize(count);
        return count == 0 || serializer->ReadSint32Array(out.data(), count);
    }
    bool CountedIndices(std::vector<int32_t>& out, const char* what) {
        uint32_t count = 0;
        return Word(count, what) && Indices(out, count, what);
    }
    // The mesh parses its strings itself (RecordString.h).
    bool MeshString(std::string& out) {
        if (!ReadRecordString(serializer, out)) return Damaged("a string runs past the record");
        return true;
    }
};

// No number of sets is stored for texture coordinates or colours: the loops run over the sets the
// mesh type holds, so changing that number changes the block's layout.
bool ReadAttributes(sMeshRead& r, sIndexedMeshData& m) {
    if (!r.CountedVectors(m.positions, "positions") || !r.CountedVectors(m.normals, "normals")) return false;
    for (auto& set : m.texCoords) {
        uint32_t count = 0;
        if (!r.Count(count, kTexCoordBytes, "texture coordinates")) return false;
        set.resize(count);
        if (!r.Floats(reinterpret_cast<float*>(set.data()), uint64_t(count) * 2)) return false;
    }
    for (auto& set : m.colours) {
        uint32_t count = 0;
        if (!r.Count(count, kWord, "colours")) return false;
        set.resize(count);
        if (count && !r.serializer->ReadUint32Array(set.data(), count)) return false;
    }
    // This count sizes nothing here; CheckMesh limits it and uses it as the bound for the material
    // class indices.
    return r.Word(m.materialTupleCount, "the tuple count");
}

// Either layout ends up as a quaternion plus translation, so code after this point need not know
// the version.
bool ReadBoneTransform(sMeshRead& r, cKRRigidTransform& t) {
    if (r.version >= kQuaternionVersion) {
        float q[4];
        if (!r.Floats(q, 4)) return false;
        t.rotation = {q[0], q[1], q[2], q[3]};
    } else {
        // The word still has to be consumed, or the nine matrix floats after it would be read one
        // word too early.
        r.serializer->ReadUint32();  // a flag word without meaning here
        Matrix3f rotation;
        // Reads all nine floats in one go from the first element, which relies on the matrix
        // storing its elements contiguously.
        if (!r.Floats(&rotation.At(0, 0), kMatrixFloats)) return false;
        Quaternionf::FromMatrix3(t.rotation, rotation);
    }
    return r.Floats(&t.translation.x, 3);
}

// The block holds the influences of all bones first and then all transforms, hence two loops over
// arrays of the same length.
bool ReadBones(sMeshRead& r, sIndexedMeshData& m) {
    uint32_t count = 0;
    const uint64_t transformBytes = r.version >= kQuaternionVersion ? kQuaternionBoneBytes : kMatrixBoneBytes;
    // Each bone needs at least its influence count and its transform: 4 + 28 = 32 bytes in the
    // quaternion form, 4 + 52 = 56 in the matrix form. With 320 bytes left, a count of 11
    // quaternion bones is already too many.
    if (!r.Count(count, kWord + transformBytes, "bones")) return false;
    m.boneInfluences.resize(count);
    m.boneTransforms.resize(count);
    for (sMeshBoneInfluences& bone : m.boneInfluences) {
        uint32_t n = 0;
        // One count covers both arrays, so an influence is charged 8 bytes, 4 for the index and 4
        // for the weight. That is why the weights below are sized without a check of their own.
        if (!r.Count(n, 2 * kWord, "bone influences") || !r.Indices(bone.indices, n, "bone influences")) return false;
        bone.weights.resize(n);
        if (!r.Floats(bone.weights.data(), n)) return false;
    }
    // The check at the top assumed empty influence lists; the lists read since then have used up
    // bytes, so the transforms are checked again against what remains.
    if (!r.Fits(count, transformBytes, "bone transforms")) return false;
    for (cKRRigidTransform& t : m.boneTransforms) {
        if (!ReadBoneTransform(r, t)) return false;
    }
    return true;
}

bool ReadMorphs(sMeshRead& r, sIndexedMeshData& m) {
    uint32_t count = 0;
    if (!r.Count(count, kMinMorphBytes, "morph targets")) return false;
    m.morphTargets.resize(count);
    for (sMeshMorphTarget& t : m.morphTargets) {
        uint32_t n = 0;
        if (!r.MeshString(t.groupName) || !r.MeshString(t.channelName)) return false;
        // Indices and deltas share one stored count, so an entry costs 4 + 12 = 16 bytes and both
        // arrays always come out the same length. Ten position deltas need 160 bytes: ten indices,
        // then ten vectors.
        if (!r.Count(n, kWord + kVectorBytes, "position deltas") || !r.Indices(t.positionIndices, n, "position deltas") ||
            !r.Vectors(t.positionDeltas, n, "position deltas"))
            return false;
        if (!r.Count(n, kWord + kVectorBytes, "normal deltas") || !r.Indices(t.normalIndices, n, "normal deltas") ||
            !r.Vectors(t.normalDeltas, n, "normal deltas"))
            return false;
    }
    return true;
}

bool ReadFaceGroups(sMeshRead& r, sIndexedMeshData& m) {
    uint32_t count = 0;
    if (!r.Count(count, kMinFaceGroupBytes, "face groups")) return false;
    m.faceGroups.resize(count);
    for (sMeshFaceGroup& g : m.faceGroups) {
        if (!r.Word(g.mask, "a mask")) return false;
        // Bits outside the stored set are dropped here, so they cannot reach the passes that sort
        // and merge face groups by mask.
        g.mask &= nMeshMask::kStored;
        if (!r.CountedIndices(g.positionClass, "position class indices") ||
            !r.CountedIndices(g.surfaceClass, "surface class indices") ||
            !r.CountedIndices(g.materialClass, "material class indices") ||
            !r.CountedIndices(g.corners, "triangle corners"))
            return false;
        // The vertex count is not in the block; it follows from the position class array, which
        // holds one entry per vertex. CheckMesh holds the other per-vertex arrays to the same
        // length.
        g.vertexCount = int32_t(g.positionClass.size());
    }
    return true;
}

// Ranges come before the names they refer to, so their name indices cannot be checked while
// reading; CheckMesh does that once everything is loaded.
bool ReadRangesAndNames(sMeshRead& r, sIndexedMeshData& m) {
    uint32_t count = 0;
    if (!r.Count(count, kRangeBytes, "primitive ranges")) return false;
    m.ranges.resize(count);
    for (sMeshPrimitiveRange& range : m.ranges) {
        int32_t words[4];
        if (!r.serializer->ReadSint32Array(words, 4)) return false;
        // The stored order is group name, face group, first corner, end corner, the same as in
        // WriteFaceGroupsRangesAndNames.
        range = {words[0], words[1], words[2], words[3]};
    }
    if (!r.Count(count, kMinNameBytes, "group names")) return false;
    m.groupNames.resize(count);
    for (std::string& name : m.groupNames) {
        if (!r.MeshString(name)) return false;
    }
    return true;
}

// The first index of the array not below size, or -1.
int64_t FirstOutside(const std::vector<int32_t>& indices, uint64_t size) {
    for (size_t i = 0; i < indices.size(); ++i) {
        // An index equal to the size is already outside: for size 3, the values 0 to 2 pass, while
        // 3 and -1 stop the search.
        if (indices[i] < 0 || uint64_t(indices[i]) >= size) return int64_t(i);
    }
    return -1;
}

// Reports the position of the bad entry as well as its value. For the indices 0, 5 and a size of
// 4, the message says entry 1 is 5, limit 4. An empty array passes whatever the size.
bool CheckArray(sMeshRead& r, const std::vector<int32_t>& indices, uint64_t size, const char* what, size_t owner) {
    const int64_t at = FirstOutside(indices, size);
    if (at < 0) return true;
    return r.Damaged("%s of %zu: entry %lld is %d, limit %llu", what, owner, (long long)at, indices[size_t(at)],
                     (unsigned long long)size);
}

// Every index addresses an entry of its array; sizes fit the container's 16-bit numbers.
bool CheckMesh(sMeshRead& r, const sIndexedMeshData& m) {
    const uint64_t positions = m.positions.size(), normals = m.normals.size();
    // The limit is a number of entries, so exactly 65536 is accepted: its highest index, 65535,
    // still fits in 16 bits.
    if (positions > kMaxAddressable || normals > kMaxAddressable || m.materialTupleCount > kMaxAddressable)
        return r.Damaged("%llu positions, %llu normals, %u tuples: limit %llu", (unsigned long long)positions,
                         (unsigned long long)normals, m.materialTupleCount, (unsigned long long)kMaxAddressable);
    for (size_t b = 0; b < m.boneInfluences.size(); ++b) {
        if (!CheckArray(r, m.boneInfluences[b].indices, positions, "influences of bone", b)) return false;
    }
    for (size_t t = 0; t < m.morphTargets.size(); ++t) {
        if (!CheckArray(r, m.morphTargets[t].positionIndices, positions, "position deltas of target", t) ||
            !CheckArray(r, m.morphTargets[t].normalIndices, normals, "normal deltas of target", t))
            return false;
    }
    for (size_t f = 0; f < m.faceGroups.size(); ++f) {
        const sMeshFaceGroup& g = m.faceGroups[f];
        const uint64_t v = g.positionClass.size();
        if (v > kMaxAddressable) return r.Damaged("face group %zu: %llu vertices, limit %llu", f, (unsigned long long)v,
                                                  (unsigned long long)kMaxAddressable);
        // Surface and material indices may be absent altogether, but if present there must be one
        // per vertex, because the arrays are parallel to the position class array.
        if ((!g.surfaceClass.empty() && g.surfaceClass.size() != v) ||
            (!g.materialClass.empty() && g.materialClass.size() != v))
            return r.Damaged("face group %zu: %zu surface and %zu material indices for %llu vertices", f,
                             g.surfaceClass.size(), g.materialClass.size(), (unsigned long long)v);
        // The three class arrays address data shared by the whole mesh, whereas corners address
        // the vertices of their own face group, so their bound is v and not the number of
        // positions.
        if (!CheckArray(r, g.positionClass, positions, "position class indices of face group", f) ||
            !CheckArray(r, g.surfaceClass, normals, "surface class indices of face group", f) ||
            !CheckArray(r, g.materialClass, m.materialTupleCount, "material class indices of face group", f) ||
            !CheckArray(r, g.corners, v, "triangle corners of face group", f))
            return false;
    }
    for (size_t q = 0; q < m.ranges.size(); ++q) {
        const sMeshPrimitiveRange& range = m.ranges[q];
        const bool groupOk = range.faceGroup >= 0 && size_t(range.faceGroup) < m.faceGroups.size();
        // The group index is used only once it is known to be valid; a bad one gets a corner count
        // of 0, which also serves the message below.
        const int64_t corners = groupOk ? int64_t(m.faceGroups[size_t(range.faceGroup)].corners.size()) : 0;
        // A name index of -1 is accepted and means the range has no name. Comparing as signed
        // 64-bit matters: against an unsigned size, -1 would turn into a huge number and fail.
        const bool nameOk = range.groupName >= -1 && int64_t(range.groupName) < int64_t(m.groupNames.size());
        // The end is exclusive, and -1 is accepted in its place. In a group of 12 corners, 0 to
        // 12, 6 to -1 and the empty 12 to 12 pass, while 6 to 3 and 6 to 13 are refused.
        const bool spanOk = range.first >= 0 && range.first <= corners &&
                            (range.end == -1 || (range.end >= range.first && range.end <= corners));
        if (!groupOk || !nameOk || !spanOk)
            return r.Damaged("range %zu: name %d of %zu, face group %d of %zu, corners %d to %d of %lld", q,
                             range.groupName, m.groupNames.size(), range.faceGroup, m.faceGroups.size(), range.first,
                             range.end, (long long)corners);
    }
    return true;
}

// Writes the count and then the values, the form CountedIndices reads back.
bool WriteIndices(cIKRPersistOutputSerializer* s, const std::vector<int32_t>& values) {
    return s->WriteUint32(uint32_t(values.size())) && s->WriteSint32Array(values.data(), uint32_t(values.size()));
}

// Writes no count. Callers either write one first or, for morph deltas, rely on the count of the
// index array before it, so the two arrays must have equal lengths.
bool WriteVectors(cIKRPersistOutputSerializer* s, const std::vector<Vector3f>& values) {
    return s->WriteFloat32Array(reinterpret_cast<const float*>(values.data()), uint32_t(values.size() * 3));
}

// The transforms decide the number of bones. With three transforms and two influence lists, the
// third bone is written with a zero influence count, which keeps the lists in step with the
// transforms for ReadBones.
bool WriteBones(cIKRPersistOutputSerializer* s, const sIndexedMeshData& m) {
    if (!s->WriteUint32(uint32_t(m.boneTransforms.size()))) return false;
    for (size_t b = 0; b < m.boneTransforms.size(); ++b) {
        const sMeshBoneInfluences none;
        const sMeshBoneInfluences& bone = b < m.boneInfluences.size() ? m.boneInfluences[b] : none;
        // The weights go out without a count of their own; the reader expects as many as there are
        // indices.
        if (!WriteIndices(s, bone.indices) || !s->WriteFloat32Array(bone.weights.data(), uint32_t(bone.weights.size())))
            return false;
    }
    for (const cKRRigidTransform& t : m.boneTransforms) {
        // Rotation x, y, z, w and then translation, seven floats matching kQuaternionBoneBytes.
        // The matrix form is never written.
        const float words[] = {t.rotation.x,    t.rotation.y,    t.rotation.z,   t.rotation.w,
                               t.translation.x, t.translation.y, t.translation.z};
        if (!s->WriteFloat32Array(words, 7)) return false;
    }
    return true;
}

bool WriteMorphs(cIKRPersistOutputSerializer* s, const sIndexedMeshData& m) {
    if (!s->WriteUint32(uint32_t(m.morphTargets.size()))) return false;
    for (const sMeshMorphTarget& t : m.morphTargets) {
        if (!s->WriteString(cKRString(t.groupName.data(), uint32_t(t.groupName.size()))) ||
            !s->WriteString(cKRString(t.channelName.data(), uint32_t(t.channelName.size()))) ||
            !WriteIndices(s, t.positionIndices) || !WriteVectors(s, t.positionDeltas) ||
            !WriteIndices(s, t.normalIndices) || !WriteVectors(s, t.normalDeltas))
            return false;
    }
    return true;
}

// The vertex count is left out, since ReadFaceGroups derives it from the position class array.
bool WriteFaceGroupsRangesAndNames(cIKRPersistOutputSerializer* s, const sIndexedMeshData& m) {
    if (!s->WriteUint32(uint32_t(m.faceGroups.size()))) return false;
    for (const sMeshFaceGroup& g : m.faceGroups) {
        if (!s->WriteUint32(g.mask) || !WriteIndices(s, g.positionClass) || !WriteIndices(s, g.surfaceClass) ||
            !WriteIndices(s, g.materialClass) || !WriteIndices(s, g.corners))
            return false;
    }
    if (!s->WriteUint32(uint32_t(m.ranges.size()))) return false;
    for (const sMeshPrimitiveRange& range : m.ranges) {
        const int32_t words[] = {range.groupName, range.faceGroup, range.first, range.end};
        if (!s->WriteSint32Array(words, 4)) return false;
    }
    if (!s->WriteUint32(uint32_t(m.groupNames.size()))) return false;
    for (const std::string& name : m.groupNames) {
        if (!s->WriteString(cKRString(name.data(), uint32_t(name.size())))) return false;
    }
    return true;
}

}  // namespace

// Everything is read into a local mesh, so any failure returns with the builder's current mesh
// untouched.
bool cIndexedMeshBuilder::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo own;
    if (!ReadHeaders(serializer, &own)) return false;
    sMeshRead r{serializer, own.mVersion};
    sIndexedMeshData read;
    // The order of these calls is the order of the sections in the block. CheckMesh comes last
    // because it compares arrays from different sections with each other.
    if (!ReadAttributes(r, read) || !ReadBones(r, read) || !ReadMorphs(r, read) || !ReadFaceGroups(r, read) ||
        !ReadRangesAndNames(r, read) || !CheckMesh(r, read))
        return false;
    // Has to follow CheckMesh, since the pass works through indices that must be known to be in
    // range. From version 10 on, the bits are taken from the stored masks as they are.
    if (r.version < kDeformationBitsVersion) MeshUpdateDeformationFlags(read);
    // The lookup rebuilt below depends on the new group names, so the mesh has to be in place
    // first.
    mMesh = std::move(read);
    mUnaddressable = false;
    // A stored name set again later keeps its index.
    RebuildNameLookup();
    return true;
}

// Must mirror the reading functions section by section; a change to the layout here needs a new
// version and a matching branch in the reader. Masks are written as they stand, and a version 10
// reader does not recompute their deformation bits.
bool cIndexedMeshBuilder::Write(cIKRPersistOutputSerializer* s) {
    if (!WriteHeaders(s) || !s->WriteUint32(uint32_t(mMesh.positions.size())) || !WriteVectors(s, mMesh.positions) ||
        !s->WriteUint32(uint32_t(mMesh.normals.size())) || !WriteVectors(s, mMesh.normals))
        return false;
    for (const auto& set : mMesh.texCoords) {
        if (!s->WriteUint32(uint32_t(set.size())) || !s->WriteFloat32Array(reinterpret_cast<const float*>(set.data()), uint32_t(set.size() * 2)))
            return false;
    }
    for (const auto& set : mMesh.colours) {
        if (!s->WriteUint32(uint32_t(set.size())) || !s->WriteUint32Array(set.data(), uint32_t(set.size())))
            return false;
    }
    return s->WriteUint32(mMesh.materialTupleCount) && WriteBones(s, mMesh) && WriteMorphs(s, mMesh) &&
           WriteFaceGroupsRangesAndNames(s, mMesh);
}

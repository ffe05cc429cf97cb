/*
 * Reorders the triangles of chosen groups for blending, driven by a table of group names and flags
 * that is filled by SetGroupFlags or read from a record. For each table entry the builder selects
 * the triangle lists of that name, gathers their corner positions, asks AlphaSortOrder for a
 * sequence and writes the rearranged indices back with the flags. A group that cannot be sorted is
 * skipped whole, before anything in it changes.
 */
#include "geometry/builders/AlphaSortBuilder.h"

#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "geometry/access/GeometryCollect.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "geometry/access/SGGeometrySelection.h"
#include "geometry/builders/AlphaSortOrder.h"
#include "geometry/builders/RecordString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "resdb/persist/KRRecordRead.h"
#include "scenegraph/api/IGeometryDataContainer.h"

#include <vector>

namespace {

constexpr uint32_t kAlphaSortCorners = 3;
// An entry's smallest record: an empty name's length byte and the flags word.
constexpr uint64_t kAlphaSortMinEntryBytes = 1 + sizeof(int32_t);

void AlphaSortLog(const char* format, uint32_t a, uint32_t b, uint32_t c) {
    cBQDebugMessage(8, "KRSceneGraphAlphaSortBuilder", __LINE__).Log("AlphaSortBuilder", 2, format, a, b, c);
}

// The group's triangles with their corners' positions; false (logged) when a corner
// reaches past the list's position classes or the positions.
bool AlphaSortTriangles(cIGeometryDataContainer* c, const sGeometryGroupInfo& group, uint32_t element,
                        const std::vector<uint16_t>& corners, std::vector<sAlphaSortTriangle>* out) {
    cGeometryVector3Range positionRange;
    c->GetVector3Values(&positionRange, element);
    // Positions are collected in the element's own order and reached through the class indices. A
    // corner with class index 7 therefore uses positions[7], whatever its vertex number is.
    const std::vector<Vector3f> positions = GeometryCollect(positionRange);
    cGeometryIndexRange classRange;
    c->GetListClassIndices(&classRange, group.elementList, kGeometryPositionClass);
    const std::vector<uint16_t> classes = GeometryCollect(classRange);
    // Whole triangles only: seven indices give two triangles, and the last index is ignored.
    const size_t triangles = corners.size() / kAlphaSortCorners;
    out->resize(triangles);
    for (size_t t = 0; t < triangles; ++t)
        for (uint32_t k = 0; k < kAlphaSortCorners; ++k) {
            const uint16_t corner = corners[kAlphaSortCorners * t + k];
            // The class number is checked before it is used as an index. On failure the output is
            // only partly filled, so the caller must not use it.
            if (corner >= classes.size() || classes[corner] >= positions.size()) {
                AlphaSortLog("alpha sort: group %u corner %u has no position (list %u); group left as it is\n",
                             group.index, corner, group.elementList);
                return false;
            }
            (*out)[t].positionIndex[k] = classes[corner];
            (*out)[t].at[k] = positions[classes[corner]];
        }
    return true;
}

void AlphaSortGroup(cIGeometryDataContainer* c, const sGeometryGroupInfo& group, int32_t flags) {
    using namespace nGeometryElement;
    // Sorting needs a three-float position with usage index 0; a list without one leaves the group
    // as it is, with no log line.
    const int32_t place = FindVertexElementIndex(c, group.elementList, kPosition, 0, kGeometryFloat3);
    if (place < 0) return;
    const uint32_t element = GetListVertexElement(c, group.elementList, uint32_t(place)).index;
    const uint64_t triangleCount = group.indexCount / kAlphaSortCorners;
    // Checked before any index is copied, since the work grows with the square of the count: 8192
    // triangles already make 33,550,336 pairs.
    if (triangleCount > cAlphaSortBuilder::kMaxTriangles) {
        AlphaSortLog("alpha sort: group %u has %u triangles, more than %u; group left as it is\n", group.index,
                     uint32_t(triangleCount), cAlphaSortBuilder::kMaxTriangles);
        return;
    }
    cGeometryIndexRange indexRange;
    c->GetGroupVertexIndices(&indexRange, group.index);
    const std::vector<uint16_t> corners = GeometryCollect(indexRange);
    std::vector<sAlphaSortTriangle> triangles;
    if (!AlphaSortTriangles(c, group, element, corners, &triangles)) return;
    std::vector<uint16_t> sorted;
    sorted.reserve(triangles.size() * kAlphaSortCorners);
    // Triangles move as units and their three corners keep their order, so the winding, and with
    // it the facing, is unchanged.
    for (uint32_t t : AlphaSortOrder(triangles))
        for (uint32_t k = 0; k < kAlphaSortCorners; ++k) sorted.push_back(corners[kAlphaSortCorners * t + k]);
    // The flags are stored together with the new order, so a group that returned earlier keeps its
    // old flags as well.
    c->SetGroupVertexIndicesAndFlags(group.index, sorted.data(), uint32_t(sorted.size()), flags);
}

}  // namespace

// The cast decides which base supplies the returned cIKRUnknown pointer: the cIGeometryBuilder
// one.
cIKRUnknown* cAlphaSortBuilder::Create() { return static_cast<cIGeometryBuilder*>(new cAlphaSortBuilder); }

bool cAlphaSortBuilder::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIAlphaSortBuilder::kIID) return KRAnswerInterface<cIAlphaSortBuilder>(this, out);
    return cGeometryBuilder::QueryInterface(iid, out);
}

void cAlphaSortBuilder::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// The layout must match Write: headers, entry count, then a name and its flags for each entry.
bool cAlphaSortBuilder::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo own;
    if (!ReadHeaders(serializer, &own)) return false;
    sKRRecordRead read(serializer);
    read.SetSubject("%s record", kClassName);
    uint32_t count = 0;
    if (!read.Count(count, kAlphaSortMinEntryBytes, "sort entries")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        if (!ReadRecordString(serializer, name) || !read.Need(sizeof(int32_t), "a sort entry's flags")) return false;
        // Entries go straight into the table. A repeated name takes the last flags, and entries
        // read before a failure stay.
        mTable[name] = serializer->ReadSint32();
    }
    return true;
}

bool cAlphaSortBuilder::Write(cIKRPersistOutputSerializer* serializer) {
    if (!WriteHeaders(serializer) || !serializer->WriteUint32(uint32_t(mTable.size()))) return false;
    // The map iterates in name order, so the order in which entries were added does not affect the
    // record.
    for (const auto& [name, flags] : mTable)
        if (!serializer->WriteString(cKRString(name.data(), uint32_t(name.size()))) || !serializer->WriteSint32(flags))
            return false;
    return true;
}

void cAlphaSortBuilder::BuildGeometry(cIGeometryDataContainer* c) {
    if (!c) return;
    for (const auto& [name, flags] : mTable) {
        cSGGeometrySelection groups;
        // The name passed is never null, so an empty one does not select every group.
        groups.SelectGroups(c, cSGGeometrySelection::kAny, name.c_str(), kGeometryTriangleList);
        for (uint32_t s = 0; s < groups.GetCount(); ++s) AlphaSortGroup(c, groups.GetGroup(s), flags);
    }
}

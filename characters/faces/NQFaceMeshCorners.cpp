/*
 * Reads texture coordinates, and on request positions, normals and packed colours, for one group
 * of a mesh, as parallel lists with one value per corner. The group's index list is drained once,
 * and each element is then resolved through the same two steps, from corner to class index to
 * value. The first element that is missing or points past its data ends the read with false, which
 * can leave the output partly filled.
 */
#include "characters/faces/NQFaceMeshCorners.h"

#include "geometry/access/SGGeometryElementAccess.h"
#include "scenegraph/api/IGeometryDataContainer.h"

namespace {

template <class tValue>
std::vector<tValue> NQFaceMeshCornersDrain(cGeometryValueRange<tValue>& range) {
    std::vector<tValue> values;
    // A range without both iterators yields an empty list, which the bounds checks then treat as
    // no data.
    if (!range.first || !range.end) return values;
    for (; !range.first->Equals(range.end.Get()); range.first->Next()) values.push_back(range.first->Get());
    return values;
}

// The value of each of the group's corners for one element; false when the element is
// missing or a corner reaches past its class indices or its values.
template <class tValue>
bool NQFaceMeshCornersRead(cIGeometryDataContainer* container, uint32_t list, uint32_t id, uint32_t format,
                           const std::vector<uint16_t>& corners, std::vector<tValue>& out) {
    const sGeometryElementInfo info = FindVertexElement(container, list, id, 0, format);
    if (info.index == kGeometryNoElement) return false;
    cGeometryIndexRange classRange;
    container->GetListClassIndices(&classRange, list, info.classKind);
    const std::vector<uint16_t> classes = NQFaceMeshCornersDrain(classRange);
    cGeometryValueRange<tValue> valueRange;
    if constexpr (std::is_same_v<tValue, Vector3f>) container->GetVector3Values(&valueRange, info.index);
    else if constexpr (std::is_same_v<tValue, uint32_t>) container->GetPackedValues(&valueRange, info.index);
    else container->GetVector2Values(&valueRange, info.index);
    const std::vector<tValue> values = NQFaceMeshCornersDrain(valueRange);
    out.clear();
    out.reserve(corners.size());
    for (uint16_t corner : corners) {
        // Corner 7 with classes[7] = 3 needs at least 8 classes and 4 values. The first test has
        // to run before classes is indexed.
        if (corner >= classes.size() || classes[corner] >= values.size()) return false;
        out.push_back(values[classes[corner]]);
    }
    return true;
}

}  // namespace

bool NQReadFaceMeshCorners(cIGeometryDataContainer* container, uint32_t group, uint32_t wanted,
                           sNQFaceMeshCorners& out) {
    if (!container || group >= container->GetGroupCount()) return false;
    sGeometryGroupInfo info;
    container->GetGroup(&info, group);
    cGeometryIndexRange range;
    container->GetGroupVertexIndices(&range, group);
    const std::vector<uint16_t> corners = NQFaceMeshCornersDrain(range);
    // Texture coordinates are read whatever wanted holds, and into a local list, so a failure here
    // leaves out untouched.
    std::vector<sGeometryVector2> texture;
    if (!NQFaceMeshCornersRead(container, info.elementList, nGeometryElement::kTexCoord, kGeometryFloat2, corners,
                               texture))
        return false;
    out.u.clear();
    out.v.clear();
    for (const sGeometryVector2& at : texture) {
        out.u.push_back(at.x);
        out.v.push_back(at.y);
    }
    // Lists not asked for stay as they were, so a reused out can still hold an earlier group's
    // values in them.
    if ((wanted & sNQFaceMeshCorners::kPositions) &&
        !NQFaceMeshCornersRead(container, info.elementList, nGeometryElement::kPosition, kGeometryFloat3, corners,
                               out.positions))
        return false;
    if ((wanted & sNQFaceMeshCorners::kNormals) &&
        !NQFaceMeshCornersRead(container, info.elementList, nGeometryElement::kNormal, kGeometryFloat3, corners,
                               out.normals))
        return false;
    if ((wanted & sNQFaceMeshCorners::kColours) &&
        !NQFaceMeshCornersRead(container, info.elementList, nGeometryElement::kColour, kGeometryPacked, corners,
                               out.colours))
        return false;
    return true;
}

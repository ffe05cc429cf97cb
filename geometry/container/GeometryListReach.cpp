/*
 * Takes the maximum over a list's class index arrays and the elements it names, so the one that
 * reaches furthest decides and a list with neither reaches 0.
 */
#include "geometry/container/GeometryListReach.h"

#include "geometry/node/GeometryIndexBounds.h"

#include <algorithm>

uint64_t GeometryListReach(const sGeometryElementList& list, const std::vector<sGeometryElement>& elements) {
    uint64_t reach = 0;
    for (const std::vector<uint16_t>& indices : list.classIndices) reach = std::max<uint64_t>(reach, indices.size());
    for (uint16_t entry : list.elements) {
        if (entry >= elements.size()) continue;
        const sGeometryElement& element = elements[entry];
        const std::vector<uint16_t>& sparse = element.elemIndices;
        // A sparse element with class indices {0, 5} reaches 6 vertices, its largest index plus
        // one.
        const uint64_t reached =
            sparse.empty() ? element.valueCount : uint64_t(FindIndexRange(sparse.data(), sparse.size()).largest) + 1;
        reach = std::max(reach, reached);
    }
    return reach;
}

#pragma once
#include "geometry/node/GeometryNodeData.h"
#include "math/KRBoundingBox.h"

#include <cstdint>

class cIGeometryDataContainer;

// The box of a list's drawn positions (every vertex's, grown from the first vertex to the
// last), when the fill could take it on the way.
struct sListPositionBox {
    bool known = false;
    cKRBoundingBox box;
};

// Writes every vertex of an element list into the locked stream buffers at the layout's
// base: each element whose (id, usage index) the layout's format holds, value by value
// through the list's class index arrays (a zero value where a class index reaches past the
// element's values). Bytes of the list's vertices that no element fills are zeroed. With
// positions, the box of the positions written is taken where the stream's vertices are
// written one by one from the container's own arrays (and left unknown elsewhere).
void FillListVertices(cIGeometryDataContainer* container, uint32_t list, const sGeometryStreamLayout& layout,
                      uint8_t* stream0, uint8_t* stream1, sListPositionBox* positions = nullptr);

// Whether every vertex of the list reaches a value of each element the format draws (its
// class index below the element's value count); otherwise *element is the first element
// that falls short.
bool ListValuesCoverVertices(cIGeometryDataContainer* container, uint32_t list, const sGeometryStreamLayout& layout,
                             uint32_t* element);

// How many of the list's vertices the container's class index arrays and element values
// reach (see GeometryListReach); vertices past the reach are backed by nothing.
uint64_t ListVertexReach(cIGeometryDataContainer* container, uint32_t list);

// Writes the visualisation vertices (two per vertex of every list with a normal, tangent
// or binormal: the position with w 0 and zero vectors, then with w 1 and the vectors) and
// their line indices from startIndex on.
void FillVisualization(const sGeometryNodeData& data, uint32_t visualizationLayout, uint32_t startIndex,
                       uint8_t* stream0, uint16_t* indices);

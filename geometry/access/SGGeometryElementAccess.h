#pragma once
#include "scenegraph/api/IGeometryDataContainer.h"

#include <cstdint>
#include <vector>

// The questions builders, nodes and character code ask of an element list: which of its
// elements has an id, usage index and format, and the element's values walked in the
// list's vertex order. A vertex's value is the one its class index (the list's index
// array of the element's class kind; the vertex number itself for kind 3 or an empty
// array) addresses.

inline constexpr uint32_t kGeometryNoElement = 0xFFFFFFFFu;

// The description of the element at that position of the list (index kGeometryNoElement
// when the position is past the list).
sGeometryElementInfo GetListVertexElement(cIGeometryDataContainer* container, uint32_t list, uint32_t position);
// The first position of the list whose element has exactly that id, usage index and
// format; -1 when none.
int32_t FindVertexElementIndex(cIGeometryDataContainer* container, uint32_t list, uint32_t id, uint32_t usageIndex,
                               uint32_t format);
// That element's description; index kGeometryNoElement when none.
sGeometryElementInfo FindVertexElement(cIGeometryDataContainer* container, uint32_t list, uint32_t id,
                                       uint32_t usageIndex, uint32_t format);

// The values of the element at that position of the list, one per vertex in list order
// (a zero value where the class index reaches past the element's values). One form per
// value kind; the caller picks the one of the element's format.
cGeometryFloatRange* GetElementFloatRange(cGeometryFloatRange* out, cIGeometryDataContainer* container, uint32_t list,
                                          uint32_t position);
cGeometryVector2Range* GetElementVector2Range(cGeometryVector2Range* out, cIGeometryDataContainer* container,
                                              uint32_t list, uint32_t position);
cGeometryVector3Range* GetElementVector3Range(cGeometryVector3Range* out, cIGeometryDataContainer* container,
                                              uint32_t list, uint32_t position);
cGeometryWords4Range* GetElementWords4Range(cGeometryWords4Range* out, cIGeometryDataContainer* container,
                                            uint32_t list, uint32_t position);
cGeometryPackedRange* GetElementPackedRange(cGeometryPackedRange* out, cIGeometryDataContainer* container,
                                            uint32_t list, uint32_t position);

// For an element that stores values for some class indices only (its "elemIndices" names
// the class index of each value): every list vertex whose class index has a value gives
// its vertex number and that value, in vertex order. Indices past the element's values are
// skipped.
void GatherSparseFloats(cIGeometryDataContainer* container, uint32_t list, uint32_t position,
                        std::vector<uint16_t>& vertices, std::vector<float>& values);
void GatherSparseVectors(cIGeometryDataContainer* container, uint32_t list, uint32_t position,
                         std::vector<uint16_t>& vertices, std::vector<Vector3f>& values);

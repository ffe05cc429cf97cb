#pragma once
#include "geometry/container/GeometryTables.h"

#include <cstdint>
#include <vector>

// How many vertices of a list what the container holds can reach: a class index array
// gives one vertex per entry, a dense element's values reach one vertex each (through
// the identity), and a sparse element reaches up to its largest class index. Vertices
// past all of them would take no value from anything; a vertex count past the reach is
// not backed by any byte of the record, and a vertex buffer sized by it would be zeros.
uint64_t GeometryListReach(const sGeometryElementList& list, const std::vector<sGeometryElement>& elements);

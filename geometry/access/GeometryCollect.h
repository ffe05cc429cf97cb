#pragma once
#include "scenegraph/api/IGeometryValueIterator.h"

#include <vector>

// Everything a range walks from its first iterator to its end, in order.
template <class tValue>
std::vector<tValue> GeometryCollect(cGeometryValueRange<tValue>& range) {
    std::vector<tValue> values;
    for (; !range.first->Equals(range.end.Get()); range.first->Next()) values.push_back(range.first->Get());
    return values;
}

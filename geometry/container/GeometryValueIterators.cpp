/*
 * Builds index ranges that need no stored array, one counting and one empty. Each range gets a
 * begin, an end and a clone of begin, a separate object that can be moved while begin stays put.
 */
#include "geometry/container/GeometryValueIterators.h"

#include <typeinfo>

cIGeometryValueIterator<uint16_t>* cGeometryCountingIterator::Clone() {
    auto* copy = new cGeometryCountingIterator(mCounter);
    // The caller receives this reference and must release it; the range functions hand it to first
    // through Adopt.
    copy->AddRef();
    return copy;
}

bool cGeometryCountingIterator::Equals(cIGeometryValueIterator<uint16_t>* other) {
    if (!other || typeid(*other) != typeid(cGeometryCountingIterator)) return false;  // final: an exact match
    return static_cast<cGeometryCountingIterator*>(other)->mCounter == mCounter;
}

cIGeometryValueIterator<uint16_t>* cGeometryEmptyIterator::Clone() {
    auto* copy = new cGeometryEmptyIterator;
    copy->AddRef();
    return copy;
}

cGeometryIndexRange* GeometryCountingRange(cGeometryIndexRange* out, uint32_t count) {
    out->list = new cGeometryCountingIterator(0);
    out->end = new cGeometryCountingIterator(uint16_t(count));
    out->first.Adopt(out->list->Clone());
    return out;
}

cGeometryIndexRange* GeometryEmptyRange(cGeometryIndexRange* out) {
    out->list = new cGeometryEmptyIterator;
    out->end = new cGeometryEmptyIterator;
    out->first.Adopt(out->list->Clone());
    return out;
}

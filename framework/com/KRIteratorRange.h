#pragma once
#include "framework/com/KRAutoRef.h"

// A walk over a reference-counted collection: a cursor at the first element, the
// collection, and a cursor at its end, each holding its own reference. The walker reads
// and advances `first` until it stands where `end` stands.
template <class tCursor, class tList = tCursor>
struct cKRIteratorRange {
    cKRAutoRef<tCursor> first;
    cKRAutoRef<tList> list;
    cKRAutoRef<tCursor> end;
};

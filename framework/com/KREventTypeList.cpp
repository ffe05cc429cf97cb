/*
 * Copies a table's descriptions into a reference-counted list and spans it with a first and an end
 * cursor, so later changes to the table do not reach a range already handed out.
 */
#include "framework/com/KREventTypeList.h"

cKREventTypeList::cKREventTypeList(const cKREventTypeTable& table) {
    mTypes.reserve(table.size());
    for (const auto& entry : table) mTypes.push_back(entry.second);
}

cKREventTypeCursor* cKREventTypeList::NewCursor(size_t index) { return new cKREventTypeCursor(this, index); }

cKREventTypeRange KRMakeEventTypeRange(const cKREventTypeTable& table) {
    cKREventTypeRange range;
    range.list = new cKREventTypeList(table);
    range.first = range.list->NewCursor(0);
    range.end = range.list->NewCursor(range.list->GetCount());
    return range;
}

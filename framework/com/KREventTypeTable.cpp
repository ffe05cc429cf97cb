/*
 * Builds the process-wide table of event descriptions on first use, and gives the adding and
 * finding by id that work on any table passed in.
 */
#include "framework/com/KREventTypeTable.h"

namespace {

cKREventTypeTable& BaseTable() {
    // A function-local static: built once; a construction that throws is retried by the
    // next call.
    static cKREventTypeTable sTable = [] {
        cKREventTypeTable table;
        KRAddEventType(table, kKREventConnectionChanged);
        KRAddEventType(table, kKREventAttributeInfosUpdated);
        return table;
    }();
    return sTable;
}

}  // namespace

void KRAddEventType(cKREventTypeTable& table, const sKREventType& description) {
    if (description.id == 0) return;
    sKREventType copy = description;
    // Keeps the rule that a stored name is never null.
    if (!copy.name) copy.name = "";
    table.insert_or_assign(copy.id, copy);
}

const cKREventTypeTable& RegisterEventType(uint32_t id, const sKREventType& description) {
    cKREventTypeTable& table = BaseTable();
    if (id != 0) {
        sKREventType copy = description;
        // The id argument wins over the one inside the description, so the key and the stored
        // record agree.
        copy.id = id;
        KRAddEventType(table, copy);
    }
    return table;
}

const cKREventTypeTable& GetEventTypeTable() { return RegisterEventType(0, {}); }

sKREventType KRFindEventType(const cKREventTypeTable& table, uint32_t id) {
    auto found = table.find(id);
    return found == table.end() ? sKREventType{} : found->second;
}

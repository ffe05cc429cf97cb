/*
 * Builds one message table per service and lets descriptions be added to it. Each Register
 * function keeps its table in a function static, so the first call creates it with the listed
 * messages and then handles the id it was given. A description added to one table does not show in
 * the others.
 */
#include "graphics/base/KRGraphic4ObjectBase.h"

#include "graphics/base/KRGraphic4Messages.h"

namespace nKRGraphic4 {

// The process-wide table is copied first and the class's own descriptions go in afterwards, so
// they win where an id is already present.
cClassMessageTable::cClassMessageTable(std::initializer_list<sKREventType> own) : mTable(GetEventTypeTable()) {
    for (const sKREventType& description : own) KRAddEventType(mTable, description);
}

const cKREventTypeTable& cClassMessageTable::RegisterEventType(uint32_t id, const sKREventType& description) {
    if (id != 0) {
        // The description is const and may carry a different id; the copy is filed under the id
        // argument.
        sKREventType copy = description;
        copy.id = id;
        KRAddEventType(mTable, copy);
    }
    return mTable;
}

const cKREventTypeTable& RegisterDraw2DEventType(uint32_t id, const sKREventType& description) {
    static cClassMessageTable sTable{kEventCurrentDevice};
    return sTable.RegisterEventType(id, description);
}

const cKREventTypeTable& RegisterInputServiceEventType(uint32_t id, const sKREventType& description) {
    static cClassMessageTable sTable{kEventCurrentDevice, kEventCurrentDeviceRenderScene, kEventCanvas, kEventMouse,
                                     kEventKey};
    return sTable.RegisterEventType(id, description);
}

const cKREventTypeTable& RegisterAppEventType(uint32_t id, const sKREventType& description) {
    static cClassMessageTable sTable{kEventCurrentDevice};
    return sTable.RegisterEventType(id, description);
}

}  // namespace nKRGraphic4

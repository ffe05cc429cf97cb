#pragma once
#include "framework/com/KRConnectable.h"
#include "framework/com/KREventTypeTable.h"

#include <initializer_list>

namespace nKRGraphic4 {

// The base of the graphics front's message-connected objects: the connectable base, with
// the process-wide message table. Classes that describe messages of their own answer
// from their class table by overriding GetEventTable.
class cObjectBase : public cKRConnectable {
protected:
    ~cObjectBase() override = default;
};

// A class's message table: a copy of the process-wide table made on first use, plus the
// class's own descriptions. Registering an id again replaces its description.
class cClassMessageTable {
public:
    explicit cClassMessageTable(std::initializer_list<sKREventType> own);
    // Stores the description under the id unless it is 0; answers the table.
    const cKREventTypeTable& RegisterEventType(uint32_t id, const sKREventType& description);
    const cKREventTypeTable& GetTable() const { return mTable; }

private:
    cKREventTypeTable mTable;
};

// The tables of the 2D drawing service, the input service and the graphics application
// service (each: the process-wide table plus its own messages), made on first use and
// kept until exit. Called with id 0 they only answer the table.
const cKREventTypeTable& RegisterDraw2DEventType(uint32_t id, const sKREventType& description);
const cKREventTypeTable& RegisterInputServiceEventType(uint32_t id, const sKREventType& description);
const cKREventTypeTable& RegisterAppEventType(uint32_t id, const sKREventType& description);

}  // namespace nKRGraphic4

#pragma once
#include <cstdint>
#include <map>

// The description of one event (message) type that connectable objects send: what a
// listener may expect on a port. Copied by value; the name points at a constant text.
struct sKREventType {
    uint32_t id = 0;              // event (message) id; 0 in the empty description
    const char* name = "";        // constant text, never null
    uint32_t parameterCount = 0;  // 1 in every registered description
    uint32_t parameterType = 0;   // type id of the parameter record
    uint32_t parameterKind = 0;   // 2 for event parameters, 3 for attribute values
    uint32_t parameterSize = 0;   // bytes of the parameter record
};

// The scene graph's and the animation's name for the same record: an attribute or event
// description (id, name, kind, value type id, mode, extent).
using cKRAttributeInfo = sKREventType;

// Event types ordered by id (unsigned ascending).
using cKREventTypeTable = std::map<uint32_t, sKREventType>;

// The two events every connectable object knows.
inline constexpr uint32_t kKRMsgConnectionChanged = 0x5b51e806;
inline constexpr uint32_t kKRMsgAttributeInfosUpdated = 0xe9dd42cf;
inline constexpr uint32_t kKRTypeConnectionChanged = 0xdb27d6d4;
inline constexpr uint32_t kKRTypeEmptyValue = 0x7b256782;

inline constexpr sKREventType kKREventConnectionChanged{kKRMsgConnectionChanged, "ConnectionChanged", 1,
                                                        kKRTypeConnectionChanged, 2, 4};
inline constexpr sKREventType kKREventAttributeInfosUpdated{kKRMsgAttributeInfosUpdated, "AttributeInfosUpdated",
                                                            1, kKRTypeEmptyValue, 2, 12};

// Stores the description under the id (replacing one already there) unless the id is 0,
// and returns the process-wide table. The table is made on first use holding
// ConnectionChanged and AttributeInfosUpdated and lives until process exit. Main thread.
const cKREventTypeTable& RegisterEventType(uint32_t id, const sKREventType& description);
// RegisterEventType with id 0: the table as it is.
const cKREventTypeTable& GetEventTypeTable();

// Adds the description to a table (replacing one of the same id); id 0 is ignored. The
// per-class tables of derived libraries are filled with this.
void KRAddEventType(cKREventTypeTable& table, const sKREventType& description);

// The description of the id in the table, or the empty description (id 0, empty name).
sKREventType KRFindEventType(const cKREventTypeTable& table, uint32_t id);

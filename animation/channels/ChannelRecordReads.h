#pragma once
#include "framework/com/KRAutoRef.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

#include <cstdint>
#include <span>

// Checks shared by the readers of animation records: a damaged record fails its read with
// a logged reason naming the field and the value.

// Reads an embedded object (class id, 0 for none, then its block) whose class must be one
// of allowed: any other id fails before anything is created. The object is created by
// class id through the component system, read, and answered as iid into out (null for 0).
bool ReadAnimEmbeddedObject(cIKRPersistInputSerializer* serializer, const char* field,
                            std::span<const uint32_t> allowed, uint32_t iid, void** out);
// Whether count elements of at least leastSize bytes each fit in the bytes left; logs when not.
bool CheckAnimRecordCount(cIKRPersistInputSerializer* serializer, const char* field, uint32_t count,
                          uint32_t leastSize);
// Logs the reason a record read failed.
void LogAnimRecordFailure(const char* field, const char* reason, uint64_t value);

// The least bytes of one reference in a record: a null reference is its "present" byte.
inline constexpr uint32_t kAnimRecordLeastRefBytes = 1;

// Reads a count (uint32) and that many references, each asked for Interface and handed
// to add, which makes the reader its owner. A null reference, or one to an object of
// another interface, is skipped. An object that already has an owner fails the read:
// owners are plain pointers, so one of two owners would outlive the object's use of it.
template <class Interface, class Add>
bool ReadAnimOwnedRefs(cIKRPersistInputSerializer* serializer, const char* field, Add add) {
    const uint32_t count = serializer->ReadUint32();
    if (!CheckAnimRecordCount(serializer, field, count, kAnimRecordLeastRefBytes)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        cKRAutoRef<Interface> object;
        // A failed read fails the whole graph; the loop is bounded by the bytes left.
        if (!serializer->ReadRef(Interface::kIID, object.ReceiveVoid()) || !object) continue;
        if (object->GetOwner()) {
            LogAnimRecordFailure(field, "gives a second owner to the object at position", i);
            return false;
        }
        add(object.Get());
    }
    return true;
}

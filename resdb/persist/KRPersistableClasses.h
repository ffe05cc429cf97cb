#pragma once
#include <cstdint>

// The classes a graph record may name. Records come from strangers, and the component
// system creates any registered class (services included): the input serializer creates
// only classes that their module declared persistable here, and fails a record that names
// any other id before anything is constructed.
//
// Thread-safe: modules declare their classes at start-up while loader threads may read.

// Declares class id persistable; declaring it again changes nothing.
void KRAddPersistableClass(uint32_t classId);
// Whether class id was declared persistable.
bool KRIsPersistableClass(uint32_t classId);

#pragma once
#include "geometry/builders/GroupNameLess.h"

class cIKRPersistInputSerializer;
class cIKRPersistOutputSerializer;

// A name set in a builder's block: uint32 count, then the names in set order.
bool WriteGroupNames(cIKRPersistOutputSerializer* serializer, const tGroupNameSet& names);
// Inserts each name read; a count larger than the bytes left could hold fails, logged.
bool ReadGroupNames(cIKRPersistInputSerializer* serializer, tGroupNameSet& names, const char* builder);

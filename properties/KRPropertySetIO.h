#pragma once
#include "framework/text/KRString.h"

class cIKROStream;

// What the property-set serializers share besides the forms themselves.

// Reports why a property set could not be read or written (the serializer, the field and
// the values) to the log's "KRPropertySet" group.
void KRLogPropertySetProblem(const char* serializer, const cKRString& problem);

// Writes a whole stored set (its bytes were built first, so a set that cannot be written
// leaves the stream untouched). When the stream is a database record written in place, the
// record is then cut after the set, so nothing older stays behind it; records that only
// append are left as they are. False, with the reason, when the stream refuses.
bool KRWriteStoredSet(cIKROStream& out, const void* data, uint32_t size, cKRString& problem);

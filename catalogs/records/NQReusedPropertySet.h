#pragma once
// A property set a factory reads one record after another into. Each read empties the set
// instead of making a new one: the names records share stay pooled and indexed, so a
// record's read neither allocates nor indexes them again, and the set's own storage stays.
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRPropertySet.h"
#include "properties/KRPropertySetSerializer.h"

#include <cstdint>

class cIKRDBRecord;

class cNQReusedPropertySet {
public:
    // The record's one property set, as a new set would read it: into the kept set, emptied
    // first, while nobody else holds that set, else into a new set of its own (the kept one
    // stays). False when the record has no input stream or its set does not read. Not for
    // two threads at once.
    bool Read(cIKRDBRecord* record, cKRAutoRef<cIKRPropertySet>& set);

private:
    // The kept set pools every name it ever took; once the records read into it pass this
    // many bytes it is let go, so that strangers' names cannot pile up without end.
    static constexpr uint64_t kMaxBytesPerSet = uint64_t(1) << 20;

    // The kept set (and its serializer) ready to take a record of the size, emptied; a new
    // one past the byte limit.
    void Prepare(uint32_t recordSize);

    cKRAutoRef<cKRPropertySetString> mSet;
    cKRAutoRef<cKRPropertySetStringSerializer> mSerializer;
    uint64_t mBytesRead = 0;
};

/*
 * Reads a record's stream into a property set and hands the caller a reference to it. Read takes
 * the kept set when this object is its only holder and a fresh one otherwise; Prepare empties or
 * replaces the kept set and counts the bytes read into it. The reference given out is what makes
 * the next Read see whether the caller is done.
 */
#include "catalogs/records/NQReusedPropertySet.h"

#include "framework/files/KRDBRecord.h"
#include "framework/files/KRStream.h"

namespace {

bool ReadInto(cIKRIStream* in, cKRPropertySetStringSerializer& serializer, cKRPropertySetString* target,
              cKRAutoRef<cIKRPropertySet>& set) {
    // The caller's reference is set before the read, so after a failed read it holds whatever was
    // taken up to then.
    set = cKRAutoRef<cIKRPropertySet>(target);
    return serializer.Read(in, target);
}

}  // namespace

void cNQReusedPropertySet::Prepare(uint32_t recordSize) {
    // With 1000000 bytes counted, a record of 48576 bytes still fits the limit of 1048576, while
    // one of 48577 starts a new set. A record above the limit by itself is still read, into a new
    // set.
    if (mSet && mBytesRead + recordSize <= kMaxBytesPerSet) {
        mSet->Clear();
    } else {
        mSet = cKRAutoRef<cKRPropertySetString>(new cKRPropertySetString);
        mSerializer = cKRAutoRef<cKRPropertySetStringSerializer>(new cKRPropertySetStringSerializer);
        mBytesRead = 0;
    }
    mBytesRead += recordSize;
}

bool cNQReusedPropertySet::Read(cIKRDBRecord* record, cKRAutoRef<cIKRPropertySet>& set) {
    cKRAutoRef<cIKRIStream> in;
    if (!record || !record->QueryInterface(cIKRIStream::kIID, in.ReceiveVoid())) return false;
    // Held by someone besides this (a read inside another): a set of its own, the kept one
    // left as it is.
    if (mSet && mSet->GetRefCount() != 1) {
        // A caller that passes the variable still holding the last set lands here too, since that
        // reference counts until ReadInto replaces it.
        cKRAutoRef<cKRPropertySetString> own(new cKRPropertySetString);
        cKRAutoRef<cKRPropertySetStringSerializer> serializer(new cKRPropertySetStringSerializer);
        return ReadInto(in, *serializer, own.Get(), set);
    }
    Prepare(record->GetSize());
    return ReadInto(in, *mSerializer, mSet.Get(), set);
}

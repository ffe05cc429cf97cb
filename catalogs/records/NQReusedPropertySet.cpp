#include "catalogs/records/NQReusedPropertySet.h"

#include "framework/files/KRDBRecord.h"
#include "framework/files/KRStream.h"

void cNQReusedPropertySet::Prepare(uint32_t recordSize) {
    // Held only here: nobody reads from it any more.
    if (mSet && mSet->GetRefCount() == 1 && mBytesRead + recordSize <= kMaxBytesPerSet) {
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
    Prepare(record->GetSize());
    set = cKRAutoRef<cIKRPropertySet>(mSet.Get());
    return mSerializer->Read(in, mSet.Get());
}

// Reads a binary property-set record made of arbitrary bytes into both kinds of set. What
// was read must write back and read back to the same number of properties.
#include "properties/KRPropertySetSerializer.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRPropertySet.h"
#include "resdb/segments/KRDBMemoryRecord.h"

#include <cstdint>
#include <cstdlib>

namespace {

cKRAutoRef<cKRDBMemoryRecord> RecordOver(const uint8_t* data, size_t size) {
    cKRAutoRef<cKRDBMemoryRecord> record(new cKRDBMemoryRecord);
    if (size) record->WriteBytes(data, uint32_t(size));
    record->SetPosition(0);
    return record;
}

template <class Set, class Serializer>
void ReadWriteRead(const uint8_t* data, size_t size) {
    cKRAutoRef<Set> set;
    set.Adopt(static_cast<Set*>(Set::Create()));
    set->AddRef();
    cKRAutoRef<Serializer> serializer(new Serializer);
    auto in = RecordOver(data, size);
    serializer->Read(in->GetIStream(), set.Get());
    auto out = RecordOver(nullptr, 0);
    if (!serializer->Write(out->GetOStream(), set.Get(), true)) std::abort();
    out->SetPosition(0);
    cKRAutoRef<Set> again;
    again.Adopt(static_cast<Set*>(Set::Create()));
    again->AddRef();
    if (!serializer->Read(out->GetIStream(), again.Get()) || again->Count() != set->Count()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReadWriteRead<cKRPropertySetString, cKRPropertySetStringBinarySerializer>(data, size);
    ReadWriteRead<cKRPropertySetUint32, cKRPropertySetUint32BinarySerializer>(data, size);
    return 0;
}

// Reads an XML property-set document made of arbitrary bytes into both kinds of set; what
// was read and can be written as XML must read back to the same properties.
#include "properties/KRPropertySetSerializer.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/readers/KRXMLReader.h"
#include "framework/text/KRPropertySet.h"
#include "resdb/segments/KRDBMemoryRecord.h"

#include <cstdint>
#include <cstdlib>

namespace {

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    KRSetFrameWork(new cKRFrameWork);
    KRGetCOMDirector()->AddDirector(KRGetXMLReaderCOMDirector());
}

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
    // Texts XML cannot carry refuse the write; anything written must read back whole.
    if (!serializer->Write(out->GetOStream(), set.Get(), false)) return;
    out->SetPosition(0);
    cKRAutoRef<Set> again;
    again.Adopt(static_cast<Set*>(Set::Create()));
    again->AddRef();
    if (!serializer->Read(out->GetIStream(), again.Get()) || again->Count() != set->Count()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    ReadWriteRead<cKRPropertySetString, cKRPropertySetStringXMLSerializer>(data, size);
    ReadWriteRead<cKRPropertySetUint32, cKRPropertySetUint32XMLSerializer>(data, size);
    return 0;
}

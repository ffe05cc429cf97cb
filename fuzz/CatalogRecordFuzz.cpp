// Reads arbitrary bytes as a catalog record of every type the material and pattern
// catalogs serve, through their item factories as the catalogs load a package's records;
// an item that loads is saved and must load again from what it wrote.
#include "FuzzOptions.h"
#include "catalogs/materials/INQMaterialItem.h"
#include "catalogs/materials/NQMaterialItemFactory.h"
#include "catalogs/patterns/INQPatternItem.h"
#include "catalogs/patterns/NQPatternItemFactory.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/readers/KRXMLReader.h"
#include "resdb/segments/KRDBMemoryRecord.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The text form of a property set needs the XML reader component.
void StartFrameWork() {
    static cKRFrameWork* framework = [] {
        auto* made = new cKRFrameWork;
        KRSetFrameWork(made);
        made->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(KRGetXMLReaderCOMDirector());
        return made;
    }();
    (void)framework;
}

template <class Factory>
cKRAutoRef<cIKRPersistResourceFactory> MakeFactory() {
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    factory.Adopt(static_cast<cIKRPersistResourceFactory*>(static_cast<cKRPersistResourceFactory*>(Factory::Create())));
    factory->AddRef();
    return factory;
}

cKRAutoRef<cKRDBMemoryRecord> RecordOf(uint32_t type, const uint8_t* data, size_t size) {
    cKRAutoRef<cKRDBMemoryRecord> record(new cKRDBMemoryRecord);
    record->SetKey({type, 0x7f000001, 1, 0});
    if (size) record->WriteBytes(data, uint32_t(size));
    record->SetPosition(0);
    return record;
}

// Loads the record as an item of its type; when it loads, saves it into a new record and
// loads that: a saved item must read back.
void LoadSaveLoad(cIKRPersistResourceFactory* factory, uint32_t type, uint32_t iid, const uint8_t* data,
                  size_t size) {
    cKRAutoRef<cIKRPersistResource> loaded;
    if (!factory->CreateFromRecordDefault(RecordOf(type, data, size), iid, loaded.ReceiveVoid())) return;
    if (!loaded) std::abort();
    cKRAutoRef<cKRDBMemoryRecord> saved = RecordOf(type, nullptr, 0);
    if (!factory->WriteResource(loaded, saved)) return;
    saved->SetPosition(0);
    cKRAutoRef<cIKRPersistResource> again;
    if (!factory->CreateFromRecordDefault(saved, iid, again.ReceiveVoid())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 1 << 14); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartFrameWork();
    static const auto materials = MakeFactory<cNQMaterialItemFactory>();
    static const auto patterns = MakeFactory<cNQPatternItemFactory>();
    LoadSaveLoad(materials, kNQModelMaterialType, cINQMaterialItem::kIID, data, size);
    for (uint32_t type : cNQPatternItemFactory::Types()) LoadSaveLoad(patterns, type, cINQPatternItem::kIID, data, size);
    return 0;
}

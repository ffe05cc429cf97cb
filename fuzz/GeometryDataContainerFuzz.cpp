// Reads arbitrary bytes as the record of a geometry data container through the persist
// serializer; a record that reads is walked through its ranges, cloned, rewritten by the
// compactor and the deformations builder (on the clone) and written again.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/GeometryFuzzUse.h"
#include "fuzz/PersistFuzzSupport.h"
#include "geometry/GeometryClasses.h"
#include "geometry/container/GeometryDataContainer.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"

#include <cstdint>
#include <vector>

namespace {

constexpr size_t kMaxLen = 1 << 16;

cIKRPersistInputSerializer* Reader() {
    return PersistFuzzReader([] {
        GeometryAddClasses();
    });
}

cIKRPersistOutputSerializer* Writer() { return PersistFuzzWriter(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cIKRPersistInputSerializer* reader = Reader();
    if (!reader) return 0;
    cKRAutoRef<cGeometryDataContainer> container(new cGeometryDataContainer);
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    container->SetKey({cGeometryDataContainer::kCLSID, 0x7f000001, 1, 0});
    if (!reader->ReadGraph(static_cast<cISGResource*>(container.Get()), record->GetIStream(), nullptr)) return 0;
    FuzzUseContainer(container.Get());
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(static_cast<cISGResource*>(container.Get()), out->GetOStream(), nullptr);
    return 0;
}

// Reads arbitrary bytes as the record of a material definition through the persist
// serializer, as a record of the default group and of another one; a record that reads
// is looked up, merged and cloned, and written again.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/MaterialFuzzUse.h"
#include "fuzz/PersistFuzzSupport.h"
#include "materials/KRMaterialsLibrary.h"
#include "materials/definitions/MaterialDefinition.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/tests/MemorySegment.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <cstdint>
#include <vector>

namespace {

constexpr size_t kMaxLen = 1 << 14;
constexpr uint32_t kOtherGroup = 0x12345678;

// Keys unchanged; reports the group of the record being read.
class GroupConverter final : public cIKRResKeyConverter {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool ToStoredKey(const cKRResKey& in, cKRResKey& out) override {
        out = in;
        return true;
    }
    bool FromStoredKey(const cKRResKey& in, cKRResKey& out) override { return ToStoredKey(in, out); }
    uint32_t GetGroupValue() override { return kOtherGroup; }
    void SetGroupValue(uint32_t) override {}
};

cIKRPersistInputSerializer* Reader() {
    return PersistFuzzReader([] {
        KRLinkMaterialsLibrary();
    }, [] {
        cKRSceneGraphNameRegistry::Get()->Init();
    });
}

cIKRPersistOutputSerializer* Writer() { return PersistFuzzWriter(); }

MemorySegment* GroupSegment() {
    static MemorySegment* const sSegment = [] {
        auto* segment = new MemorySegment;  // lives for the process
        segment->AddRef();
        segment->converter = new GroupConverter;
        return segment;
    }();
    return sSegment;
}

void ReadAs(const uint8_t* data, size_t size, cIKRDBSegment* segment) {
    cKRAutoRef<cMaterialDefinition> d(new cMaterialDefinition);
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    d->SetKey({cMaterialDefinition::kCLSID, segment ? kOtherGroup : 0x1c0532fau, 1, 0});
    if (!Reader()->ReadGraph(static_cast<cISGResource*>(d.Get()), record->GetIStream(), segment)) return;
    FuzzUseMaterialDefinition(d.Get());
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(static_cast<cISGResource*>(d.Get()), out->GetOStream(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Reader()) return 0;
    ReadAs(data, size, nullptr);
    ReadAs(data, size, GroupSegment());
    return 0;
}

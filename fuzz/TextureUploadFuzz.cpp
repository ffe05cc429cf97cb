// Reads arbitrary bytes as a "_txtr" record through the persist serializer and hands the
// image to the texture initializer the texture manager makes for it (plain, or cube for
// six faces), which chooses a format and size for a device over the stand-in Direct3D
// device and uploads every level (every face) through the surface converter.
#include "app/ui/KPRecordIStream.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRDBRecord.h"
#include "graphics/tests/FakeDevice.h"
#include "graphics/tests/QuietSystem.h"
#include "materials/textures/KRResourceTextureInit.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/ISGResource.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/resources/ImageData.h"

#include <cstdint>
#include <vector>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

constexpr uint32_t kCubeFaces = 6;

// The graphics system of the one fake device, current for the whole run.
class OneDevice final : public QuietSystem {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cISystem::kIID) return KRAnswerInterface<cISystem>(this, out);
        return QuietSystem::QueryInterface(iid, out);
    }
    int32_t GetCurrentDeviceIndex() override { return 0; }
    int32_t GetDeviceCount() override { return 1; }
    cIDevice* GetDevice(int32_t) override { return device; }
    cIDevice* device = nullptr;

private:
    ~OneDevice() override = default;
};

struct sWorld {
    cIKRPersistInputSerializer* reader = nullptr;
    StandInDirect3D* standIn = nullptr;
    FakeDevice* device = nullptr;
};

const sWorld& World() {
    static const sWorld sWorldOnce = [] {
        sWorld world;
        auto* framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
        framework->AddSystemService(new cKRPersistResourceManager);
        world.standIn = new StandInDirect3D(64, 32);  // lives for the process
        world.device = new FakeDevice(world.standIn->device);
        world.device->AddRef();
        world.device->caps->limits = kBothProcessingLimits;
        auto* system = new OneDevice;
        system->device = world.device;
        framework->AddSystemService(system);
        KRCreateInstance(cKRPersistInputSerializer::kCLSID, &world.reader);
        return world;
    }();
    return sWorldOnce;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const sWorld& world = World();
    if (!world.reader || !world.device) return 0;
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    cKRAutoRef<cIKRDBRecordStream> typed;
    if (!record->QueryInterface(cIKRDBRecordStream::kIID, typed.ReceiveVoid())) return 0;
    cKRAutoRef<cImageData> image(new cImageData);
    image->SetKey({cImageData::kCLSID, 0x7f000001, 1, 0});
    cKRAutoRef<cISGResource> graph;
    if (!image->QueryInterface(cISGResource::kPersistResource2IID, graph.ReceiveVoid())) return 0;
    cKRAutoRef<cKRBinaryIStream> stream(new cKPRecordIStream(typed));
    world.reader->ReadGraph(graph, stream.Get(), nullptr);

    const bool cube = image->GetFaceCount() == kCubeFaces;
    cKRAutoRef<cKRResourceTextureInit> init(
        new cKRResourceTextureInit(cube ? cIKRTextureInit::kKindCube : cIKRTextureInit::kKind2D));
    init->SetImageData(image, 0);
    // A texture that exists was made no larger than its image along either side (cubes:
    // than the longer one).
    if (init->HasDeviceResources()) {
        cIBaseTexture* texture = init->GetDeviceTexture(0);
        if (!texture) __builtin_trap();
        const uint32_t width = image->GetLevelWidth(0), height = image->GetLevelHeight(0);
        const uint32_t longest = width > height ? width : height;
        if (texture->GetLevelWidth(0) > (cube ? longest : width) || (!cube && texture->GetLevelHeight(0) > height))
            __builtin_trap();
    }
    init->ReleaseDeviceResources();
    world.device->registry->ReleaseAll();
    return 0;
}

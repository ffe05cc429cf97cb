// Opens arbitrary bytes as a content package the way the item reader opens a content file
// (read only, a damaged file left as it is, read beside writers) and puts it in front of
// the resource manager, whose cache keeps what loads. The scene-graph resource factory
// serves its types and the texture recipe's (as the game's set-up registers it), the
// materials library is linked and a device is current. Records are loaded by key through
// the manager, so their dependencies and the names they give resolve inside the package,
// and each resource is used as the engine uses it: a geometry node's parts and names asked,
// its device data built and its parts drawn; a container walked and a clone rewritten by
// builders; a builder run on a fresh container; a material definition queried, then taken
// by name through the material manager with its textures acquired through the texture
// manager and made on the device; an image or texture recipe handed to a texture
// initializer and uploaded; a shape bound and its levels used; collections, scenes, lights
// and viewers as the scene-graph targets use them. Each is then written back through its
// factory into a memory segment. Afterwards the cache lets go of everything, the managers
// let go of what they took, and the package leaves the manager.
#include "app/items/KPAssetInfoReader.h"
#include "characters/NQCharactersCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceRef.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/FuzzStandInDevice.h"
#include "fuzz/GeometryFuzzUse.h"
#include "fuzz/MaterialFuzzUse.h"
#include "fuzz/PersistFuzzSupport.h"
#include "fuzz/SceneGraphFuzzUse.h"
#include "geometry/GeometryClasses.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "materials/KRMaterialsLibrary.h"
#include "materials/textures/KRResourceTextureInit.h"
#include "platform/Drives.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRPersistResourceFactory.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/tests/MemorySegment.h"
#include "scenegraph/api/IGeometryBuilder.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"
#include "scenegraph/resources/IImageData.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

// Packages of up to 64 KiB: room for a header, an index and a few small records of each kind.
constexpr size_t kMaxLen = 1 << 16;
// Records loaded from one package: a shape, its levels, their containers, materials and
// textures, and a few more.
constexpr uint32_t kMaxRecords = 64;
// The class (and type) of texture recipes, which the game's set-up gives the scene graph.
constexpr uint32_t kTextureRecipeType = 0x6aede879;
constexpr uint32_t kCubeFaces = 6;

const std::string& HostPath() {
    static const std::string path = "/tmp/package_load_fuzz_" + std::to_string(getpid()) + ".package";
    return path;
}

// The engine, started once: the geometry, materials and character classes, the scene-graph
// system with its factory, the device, and the texture recipe type.
bool StartEngine() {
    static const bool started = PersistFuzzReader(
        [] {
            GeometryAddClasses();
            KRLinkMaterialsLibrary();
            KRGetCOMDirector()->AddDirector(GetNQCharactersCOMDirector());
        },
        [] {
            FuzzStandInDevice();
            GetKRSceneGraphCOMDirector()->OnStart(KRGetCOM());
            KRGetFrameWork()->StartServices(1);
            cKRServiceRef<cIKRSceneGraphSystem> sceneGraph(cIKRSceneGraphSystem::kServiceID);
            cIKRPersistResourceFactory* factory = sceneGraph ? sceneGraph->GetResourceFactory() : nullptr;
            cKRAutoRef<cIKRSceneGraphResourceFactory> types;
            if (factory && factory->QueryInterface(cIKRSceneGraphResourceFactory::kIID, types.ReceiveVoid()))
                types->RegisterType(kTextureRecipeType);
        }) != nullptr;
    return started;
}

cIKRPersistResourceManager* Manager() {
    static cKRServiceRef<cIKRPersistResourceManager> sManager(cKRPersistResourceManager::kServiceID);
    return sManager.Get();
}

// The image made a device texture by a texture initializer, as the texture manager does.
void UploadImage(cIImageData* image) {
    const bool cube = image->GetFaceCount() == kCubeFaces;
    cKRAutoRef<cKRResourceTextureInit> init(
        new cKRResourceTextureInit(cube ? cIKRTextureInit::kKindCube : cIKRTextureInit::kKind2D));
    init->SetImageData(image, 0);
    init->InitDeviceResources();
    init->ReleaseDeviceResources();
}

// The definition queried, then taken by its name through the material manager, whose
// textures are acquired through the texture manager and made on the device.
void UseMaterial(cIMaterialDefinition* definition) {
    FuzzUseMaterialDefinition(definition);
    cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
    cIKRSceneGraphTextureManager* textures = GetSGTextureManager();
    if (!materials || !textures) return;
    const int32_t material = materials->AcquireMaterial(definition->GetName());
    materials->GetMaterialParameters(material);
    if (cIMaterialDefinition* taken = materials->GetDefinition(material)) {
        for (uint32_t i = 0; i < taken->GetTextureCount(); ++i) {
            const int32_t texture = textures->AcquireTexture(taken->GetTextureName(i));
            nKRGraphic4::cTextureFilterState filter;
            nKRGraphic4::cTextureMipFilterState mip;
            textures->GetSamplingStates(&filter, &mip, textures->GetTexture(texture));
            textures->ReleaseTexture(texture);
        }
    }
    materials->ReleaseMaterial(material);
}

// A builder run on a fresh container, which is then walked.
void RunBuilder(cIGeometryBuilder* builder) {
    cKRAutoRef<cIGeometryDataContainer> made;
    if (!KRCreateInstance(cGeometryDataContainer::kCLSID, made.Receive()) || !made) return;
    builder->BuildGeometry(made.Get());
    FuzzWalkContainer(made.Get());
}

// Whatever the resource is, it is used as the engine uses its kind.
void Use(cIKRPersistResource* resource) {
    cKRAutoRef<cIKRUnknown> as;
    const auto is = [&](uint32_t iid) {
        as.Reset();
        return resource->QueryInterface(iid, as.ReceiveVoid()) && as;
    };
    if (is(cIGeometryNode::kIID)) FuzzUseGeometryNode(static_cast<cIGeometryNode*>(as.Get()));
    else if (is(cIGeometryDataContainer::kIID)) FuzzUseContainer(static_cast<cIGeometryDataContainer*>(as.Get()));
    else if (is(cIGeometryBuilder::kIID)) RunBuilder(static_cast<cIGeometryBuilder*>(as.Get()));
    else if (is(cIMaterialDefinition::kIID)) UseMaterial(static_cast<cIMaterialDefinition*>(as.Get()));
    else if (is(cIImageData::kIID)) UploadImage(static_cast<cIImageData*>(as.Get()));
    else if (is(cIShape::kIID)) sgfuzz::UseShape(static_cast<cIShape*>(as.Get()));
    else if (is(cISceneNode::kIID)) sgfuzz::QueryScene(static_cast<cISceneNode*>(as.Get()));
    else if (is(cIResourceNode::kIID)) sgfuzz::UseCollection(static_cast<cIResourceNode*>(as.Get()));
    else if (is(cILight::kIID)) sgfuzz::UseLight(static_cast<cILight*>(as.Get()));
    else if (is(cIViewer::kIID)) sgfuzz::UseViewer(static_cast<cIViewer*>(as.Get()));
}

// Every record of the package that a factory serves, loaded by key, used and written back.
void LoadAndUse(cIKRDBSegment* package) {
    cIKRPersistResourceManager* manager = Manager();
    manager->AddSegment(package);
    cKRResKeyList keys;
    package->GetRecordKeys(&keys, nullptr);
    cKRAutoRef<MemorySegment> written(new MemorySegment);
    uint32_t loaded = 0;
    for (const cKRResKey& key : keys) {
        cKRAutoRef<cIKRPersistResourceFactory> factory;
        if (loaded == kMaxRecords) break;
        if (!manager->GetFactoryForKey(key, factory.Receive())) continue;
        ++loaded;
        cKRAutoRef<cIKRPersistResource> resource;
        if (!manager->GetResource(key, cIKRPersistResource::kIID, resource.ReceiveVoid(), 0, 0) || !resource) continue;
        Use(resource);
        manager->SaveResource(resource, key, written);
    }
    cKRResKeyList cached;
    manager->GetCachedKeys(&cached, nullptr);
    for (const cKRResKey& key : cached) manager->RemoveResource(key);
    if (cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager()) materials->ReleasePendingMaterials();
    manager->RemoveSegment(package);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!StartEngine() || !Manager()) return 0;
    {
        std::ofstream out(HostPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    if (cKRAutoRef<cKRDBSegmentPackedFile> package =
            KPOpenContentPackage(platform::ProgramPathFromHostPath(HostPath()), nullptr)) {
        LoadAndUse(static_cast<cIKRDBSegment*>(static_cast<cKRDBSegment*>(package.Get())));
        package->Close();
        package->Shutdown();
    }
    unlink(HostPath().c_str());
    return 0;
}

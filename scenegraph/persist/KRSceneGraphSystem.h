#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"
#include "scenegraph/api/SGLODInterfaces.h"

#include <cstdint>
#include <set>

class cIKRCommandFileParser;
class cIKRNameIndexRegistry;
class cIKRSceneGraphMaterialParser;
class cIKRSceneGraphResourceFactory;
class cIDisplayList;
class cIKRLODManager;

// The scene-graph system service: starts after the resource manager and the graphics
// system, registers the scene-graph resource types with the one factory, owns the
// library's long-lived objects and hands them out.
class cKRSceneGraphSystem final : public cKRSystemService, public cIKRSceneGraphSystem {
public:
    static constexpr uint32_t kCLSID = 0x65074b5e;
    static constexpr int32_t kPriority = 200000;
    // Also answered with the system interface.
    static constexpr uint32_t kSystemIID2 = 0x894978cd;
    // The resource types the factory serves (the environment-cube, linear-fog and
    // draw-state lights are not among them).
    static constexpr uint32_t kResourceTypes[] = {
        0x25232b11, 0xe519c933, 0xfc6eb1f7, 0xc9c81b9b, 0xc9c81ba3, 0xc9c81ba9, 0xc9c81bad,
        0xbca76ddc, 0x7ba3838c, 0xac4f8687, 0x9bffc10d, 0xdcdda078, 0x1cfeceb8, 0x5d054225,
        0x5ce7e026, 0xac689a41, 0x49596978, 0x1c4a276c, 0xed534136};
    // Objects of the materials code made by class id.
    static constexpr uint32_t kDisplayListCLSID = 0x49d02f15;
    static constexpr uint32_t kDisplayListIID = 0x49d02f0b;
    static constexpr uint32_t kLODManagerCLSID = 0x2c674b2c;
    static constexpr uint32_t kLODManagerIID = 0x2c674b25;

    cKRSceneGraphSystem();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool Init() override;
    bool Shutdown() override;
    // Ticks the material manager.
    bool OnTick(uint32_t tick) override;

    std::vector<cIKRUnknown*> GetScenes() override;
    cIKRPersistResourceFactory* GetResourceFactory() override;
    cIKRSceneGraphMaterialManager* GetMaterialManager() override;
    cIKRSceneGraphTextureManager* GetTextureManager() override;
    cIKRNameIndexRegistry* GetNameIndexRegistry() override { return mNameIndexRegistry.Get(); }
    cIKRSceneGraphNameRegistry* GetNameRegistry() override;
    cIDisplayList* GetDisplayList() override { return mDisplayList.Get(); }
    cIKRCommandFileParser* GetCommandFileParser() override { return mCommandFileParser.Get(); }
    cIKRSceneGraphMaterialParser* GetMaterialParser() override { return mMaterialParser.Get(); }
    cIKRLODManager* GetLODManager() override { return mLODManager.Get(); }
    bool RegisterScene(cIKRUnknown* scene) override;
    uint32_t UnregisterScene(cIKRUnknown* scene) override;

private:
    ~cKRSceneGraphSystem() override;

    std::set<cIKRUnknown*> mScenes;
    cKRAutoRef<cIKRSceneGraphResourceFactory> mFactory;
    cKRAutoRef<cIKRNameIndexRegistry> mNameIndexRegistry;
    cKRAutoRef<cIDisplayList> mDisplayList;
    cKRAutoRef<cIKRCommandFileParser> mCommandFileParser;
    cKRAutoRef<cIKRSceneGraphMaterialParser> mMaterialParser;
    cKRAutoRef<cIKRLODManager> mLODManager;
};

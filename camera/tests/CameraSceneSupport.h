#pragma once
// A scene-graph system for the camera tests that hands out the managers a test gives it
// (material manager, texture manager, material parser); the getters' caches are cleared
// when it goes, so the next test's system is asked again.
#include "framework/com/KRSystemService.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <vector>

namespace camerascene {

class SceneSystem final : public cKRSystemService, public cIKRSceneGraphSystem {
public:
    SceneSystem() : cKRSystemService(kServiceID, 200000) {}
    ~SceneSystem() override { SGClearCachedGetters(); }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRSceneGraphSystem::kIID) return KRAnswerInterface<cIKRSceneGraphSystem>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    std::vector<cIKRUnknown*> GetScenes() override { return {}; }
    cIKRPersistResourceFactory* GetResourceFactory() override { return nullptr; }
    cIKRSceneGraphMaterialManager* GetMaterialManager() override { return materials; }
    cIKRSceneGraphTextureManager* GetTextureManager() override { return textures; }
    cIKRNameIndexRegistry* GetNameIndexRegistry() override { return nullptr; }
    cIKRSceneGraphNameRegistry* GetNameRegistry() override { return nullptr; }
    cIDisplayList* GetDisplayList() override { return nullptr; }
    cIKRCommandFileParser* GetCommandFileParser() override { return nullptr; }
    cIKRSceneGraphMaterialParser* GetMaterialParser() override { return parser; }
    cIKRLODManager* GetLODManager() override { return nullptr; }
    bool RegisterScene(cIKRUnknown*) override { return false; }
    uint32_t UnregisterScene(cIKRUnknown*) override { return 0; }

    cIKRSceneGraphMaterialManager* materials = nullptr;
    cIKRSceneGraphTextureManager* textures = nullptr;
    cIKRSceneGraphMaterialParser* parser = nullptr;
};

}  // namespace camerascene

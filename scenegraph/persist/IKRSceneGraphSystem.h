#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>
#include <utility>
#include <vector>

class cIKRCommandFileParser;
class cIKRNameIndexRegistry;
class cIKRPersistResourceFactory;
class cIKRSceneGraphMaterialManager;
class cIKRSceneGraphMaterialParser;
class cIKRSceneGraphNameRegistry;
class cIDisplayList;
class cIKRLODManager;
class cIKRSceneGraphTextureManager;

// The scene-graph system service: the library's managers and long-lived objects, and the
// scenes that exist. Getters add no reference; objects of the materials code answer null
// until that library is linked.
class cIKRSceneGraphSystem : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x25074b4d;
    static constexpr uint32_t kServiceID = 0xe5074b6b;

    // The registered scenes, in pointer order.
    virtual std::vector<cIKRUnknown*> GetScenes() = 0;
    virtual cIKRPersistResourceFactory* GetResourceFactory() = 0;
    virtual cIKRSceneGraphMaterialManager* GetMaterialManager() = 0;
    virtual cIKRSceneGraphTextureManager* GetTextureManager() = 0;
    virtual cIKRNameIndexRegistry* GetNameIndexRegistry() = 0;
    virtual cIKRSceneGraphNameRegistry* GetNameRegistry() = 0;
    virtual cIDisplayList* GetDisplayList() = 0;
    virtual cIKRCommandFileParser* GetCommandFileParser() = 0;
    virtual cIKRSceneGraphMaterialParser* GetMaterialParser() = 0;
    virtual cIKRLODManager* GetLODManager() = 0;
    // Whether the scene was new.
    virtual bool RegisterScene(cIKRUnknown* scene) = 0;
    // The number removed (0 or 1).
    virtual uint32_t UnregisterScene(cIKRUnknown* scene) = 0;
};

// Cached getters: each looks the system up once and keeps what it answers (no
// reference) until the system shuts down. Null before the system exists (or while its
// object is absent).
cIKRSceneGraphMaterialManager* GetSGMaterialManager();
cIKRSceneGraphTextureManager* GetSGTextureManager();
cIKRSceneGraphNameRegistry* GetSGNameRegistry();
cIKRSceneGraphMaterialParser* GetSGMaterialParser();
cIKRNameIndexRegistry* GetSGNameIndexRegistry();
// Forgets every cached object; the system calls it when it shuts down.
void SGClearCachedGetters();

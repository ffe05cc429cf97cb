#include "framework/com/KRServiceRef.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/registries/KRNameIndexRegistry.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <atomic>

namespace {

// Looks the system up until it answers an object, then keeps that object until the system
// shuts down (SGClearCachedGetters): a later system hands out objects of its own.
template <class T, class Getter>
T* CachedFromSystem(std::atomic<T*>& cache, Getter getter) {
    if (T* known = cache.load(std::memory_order_acquire)) return known;
    cKRServiceRef<cIKRSceneGraphSystem> system(cIKRSceneGraphSystem::kServiceID);
    T* found = system ? getter(system.Get()) : nullptr;
    if (found) cache.store(found, std::memory_order_release);
    return found;
}

std::atomic<cIKRSceneGraphMaterialManager*> sMaterialManager{nullptr};
std::atomic<cIKRSceneGraphTextureManager*> sTextureManager{nullptr};
std::atomic<cIKRSceneGraphMaterialParser*> sMaterialParser{nullptr};
std::atomic<cIKRNameIndexRegistry*> sNameIndexRegistry{nullptr};
std::atomic<cIDisplayList*> sDisplayList{nullptr};

// The system holds the object.
cIDisplayList* DisplayListOf(cIKRSceneGraphSystem* system) { return system->GetDisplayList(); }

}  // namespace

cIKRSceneGraphMaterialManager* GetSGMaterialManager() {
    return CachedFromSystem(sMaterialManager, [](cIKRSceneGraphSystem* s) { return s->GetMaterialManager(); });
}

cIKRSceneGraphTextureManager* GetSGTextureManager() {
    return CachedFromSystem(sTextureManager, [](cIKRSceneGraphSystem* s) { return s->GetTextureManager(); });
}

// The registry is function-static and the system hands out this same object, so names
// work before the system exists (and in its absence answer -1 until Init).
cIKRSceneGraphNameRegistry* GetSGNameRegistry() { return cKRSceneGraphNameRegistry::Get(); }

cIKRSceneGraphMaterialParser* GetSGMaterialParser() {
    return CachedFromSystem(sMaterialParser, [](cIKRSceneGraphSystem* s) { return s->GetMaterialParser(); });
}

cIKRNameIndexRegistry* GetSGNameIndexRegistry() {
    return CachedFromSystem(sNameIndexRegistry, [](cIKRSceneGraphSystem* s) { return s->GetNameIndexRegistry(); });
}

cIDisplayList* GetSGDisplayList() { return CachedFromSystem(sDisplayList, DisplayListOf); }

uint32_t SGDisplayListFrameStamp() {
    cIDisplayList* list = GetSGDisplayList();
    return list ? list->GetFrameStamp() : 0;
}

void SGClearCachedGetters() {
    sMaterialManager.store(nullptr, std::memory_order_release);
    sTextureManager.store(nullptr, std::memory_order_release);
    sMaterialParser.store(nullptr, std::memory_order_release);
    sNameIndexRegistry.store(nullptr, std::memory_order_release);
    sDisplayList.store(nullptr, std::memory_order_release);
}

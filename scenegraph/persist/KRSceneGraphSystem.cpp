/*
 * Implements the service that holds the scene-graph library's shared objects between Init and
 * Shutdown. Init registers the resource types, creates the registry, the parsers, the display list
 * and the level-of-detail manager, then joins the tick list; from there OnTick updates the
 * material manager until Shutdown leaves the list and drops the objects. The material and texture
 * managers are not held here but fetched from the materials library at each call, and are null
 * without it. The set of scenes is separate: neither Init nor Shutdown touches it.
 */
#include "scenegraph/persist/KRSceneGraphSystem.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/script/KRCommandFileParser.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/registries/KRNameIndexRegistry.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

namespace {

constexpr char kLogGroup[] = "KRSceneGraph";
constexpr int32_t kLogLevelError = 2;
constexpr int32_t kMessageLevel = 8;

void LogMissing(const char* what, uint32_t classId) {
    cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
        .Log(kLogGroup, kLogLevelError, "scene-graph system: %s (class 0x%08x) cannot be created\n", what, classId);
}

}  // namespace

cKRSceneGraphSystem::cKRSceneGraphSystem() : cKRSystemService(cIKRSceneGraphSystem::kServiceID, kPriority) {
    cKRSceneGraphResourceFactory* factory = cKRSceneGraphResourceFactory::Get();
    mFactory = static_cast<cIKRSceneGraphResourceFactory*>(factory);
    // Get handed over a reference and mFactory has taken its own, so the extra one is given back.
    factory->Release();
}

cKRSceneGraphSystem::~cKRSceneGraphSystem() = default;

// The class reaches cIKRUnknown through both of its bases; the cast names which one, as the
// conversion would otherwise be ambiguous.
cIKRUnknown* cKRSceneGraphSystem::Create() { return static_cast<cIKRSystemService*>(new cKRSceneGraphSystem); }

bool cKRSceneGraphSystem::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRSceneGraphSystem::kIID || iid == kSystemIID2) return KRAnswerInterface<cIKRSceneGraphSystem>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

// No missing object fails the start: it is logged or simply left null, and the result is true.
// Users of the getters must therefore expect null.
bool cKRSceneGraphSystem::Init() {
    // Uses the factory taken in the constructor. Shutdown drops it, so Init has to come before
    // Shutdown on the same object.
    for (uint32_t type : kResourceTypes) mFactory->RegisterType(type);
    cKRSceneGraphNameRegistry::Get()->Init();

    mNameIndexRegistry.Reset();
    if (!KRCreateInstance(cKRNameIndexRegistry::kCLSID, mNameIndexRegistry.Receive()))
        LogMissing("name-index registry", cKRNameIndexRegistry::kCLSID);

    cISGMaterialsLibrary* materials = SGGetMaterialsLibrary();
    mMaterialParser.Reset();
    if (materials) {
        // The library hands over a new parser with one reference: take it without another.
        cIKRSceneGraphMaterialParser* parser = materials->CreateMaterialParser();
        mMaterialParser = parser;
        if (parser) parser->Release();
    }

    mCommandFileParser.Reset();
    if (!KRCreateInstance(cKRCommandFileParser::kCLSID, mCommandFileParser.Receive()))
        LogMissing("command-file parser", cKRCommandFileParser::kCLSID);

    if (cIKRSceneGraphTextureManager* textures = GetTextureManager()) textures->Init();
    if (cIKRSceneGraphMaterialManager* materialsManager = GetMaterialManager()) materialsManager->Init();

    // The display list and the level-of-detail manager come with the materials code;
    // until it is linked they are absent.
    mDisplayList.Reset();
    if (KRGetCOM() && KRGetCOM()->CreateInstance(kDisplayListCLSID, kDisplayListIID, mDisplayList.ReceiveVoid()))
        mDisplayList->Init();

    if (mCommandFileParser) {
        mCommandFileParser->Init();
        // Both parsers must exist by now. Without a materials library the command-file parser is
        // still initialized, just with no material command parser attached.
        if (mMaterialParser) mCommandFileParser->SetParser(mMaterialParser->GetCommandParser(), true);
    }

    mLODManager.Reset();
    if (KRGetCOM() && KRGetCOM()->CreateInstance(kLODManagerCLSID, kLODManagerIID, mLODManager.ReceiveVoid()))
        mLODManager->Init();

    // Joined last, so that a tick cannot find the managers before their Init calls have been made.
    if (cIKRFrameWork* framework = KRGetFrameWork()) framework->AddToTickList(this);
    return true;
}

bool cKRSceneGraphSystem::Shutdown() {
    // Leaving the tick list comes first, so OnTick is not called on managers that are being shut
    // down.
    if (cIKRFrameWork* framework = KRGetFrameWork()) framework->RemoveFromTickList(this);
    if (cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID); manager)
        manager->FlushUnusedCaches();
    if (mDisplayList) mDisplayList->Shutdown();
    mDisplayList.Reset();
    if (cIKRSceneGraphMaterialManager* materials = GetMaterialManager()) materials->Shutdown();
    if (cIKRSceneGraphTextureManager* textures = GetTextureManager()) textures->Shutdown();
    mFactory.Reset();
    mNameIndexRegistry.Reset();
    if (mCommandFileParser) mCommandFileParser->Shutdown();
    mCommandFileParser.Reset();
    mMaterialParser.Reset();
    if (mLODManager) mLODManager->Shutdown();
    mLODManager.Reset();
    cKRSceneGraphNameRegistry::Get()->Shutdown();
    // The objects just dropped must not be handed out after the stop.
    SGClearCachedGetters();
    return true;
}

bool cKRSceneGraphSystem::OnTick(uint32_t) {
    if (cIKRSceneGraphMaterialManager* materials = GetMaterialManager()) materials->Update();
    return true;
}

// The result is a copy, so scenes may be registered or unregistered while a caller walks it. The
// set holds plain pointers without references: a scene has to be unregistered before it is
// destroyed.
std::vector<cIKRUnknown*> cKRSceneGraphSystem::GetScenes() { return {mScenes.begin(), mScenes.end()}; }

cIKRPersistResourceFactory* cKRSceneGraphSystem::GetResourceFactory() {
    // Null once Shutdown has dropped the factory.
    return mFactory ? mFactory->GetFactory() : nullptr;
}

cIKRSceneGraphMaterialManager* cKRSceneGraphSystem::GetMaterialManager() {
    cISGMaterialsLibrary* materials = SGGetMaterialsLibrary();
    return materials ? materials->GetMaterialManager() : nullptr;
}

cIKRSceneGraphTextureManager* cKRSceneGraphSystem::GetTextureManager() {
    cISGMaterialsLibrary* materials = SGGetMaterialsLibrary();
    return materials ? materials->GetTextureManager() : nullptr;
}

cIKRSceneGraphNameRegistry* cKRSceneGraphSystem::GetNameRegistry() { return cKRSceneGraphNameRegistry::Get(); }

// A null scene is refused. Registering the same scene twice answers true, then false, and leaves
// one entry, so a single UnregisterScene removes it and answers 1; a second one answers 0.
bool cKRSceneGraphSystem::RegisterScene(cIKRUnknown* scene) { return scene && mScenes.insert(scene).second; }

uint32_t cKRSceneGraphSystem::UnregisterScene(cIKRUnknown* scene) { return uint32_t(mScenes.erase(scene)); }

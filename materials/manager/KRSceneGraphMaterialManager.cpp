#include "materials/manager/KRSceneGraphMaterialManager.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "framework/threads/KRMainThread.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/resources/KRGraphic4IBuffer.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"
#include "materials/definitions/MaterialDefinition.h"
#include "materials/shaders/IKRMaterialAttributeTable.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <cstring>
#include <string>

namespace {

constexpr char kLogGroup[] = "MaterialManager";
constexpr int32_t kLogLevel = 3;
constexpr int32_t kMessageLevel = 8;
// Initial capacities, not limits: both vectors grow past them.
constexpr size_t kIndexReserve = 100;
constexpr size_t kFreeReserve = 50;
// Appended to a material name to form its resource name, so "brick" is looked up as "brick_txmt".
constexpr char kSuffix[] = "_txmt";

// A new empty definition named after the material: what stands in for one that cannot
// be found.
cKRAutoRef<cIMaterialDefinition> MakeDummy(const char* name) {
    cKRAutoRef<cIMaterialDefinition> dummy;
    // Creation through the class ID is tried first. Direct construction covers both a failed call
    // and a success that delivers no object, so SetName has an object to work on.
    if (!KRCreateInstance(cMaterialDefinition::kCLSID, dummy.Receive()) || !dummy) {
        dummy = static_cast<cIMaterialDefinition*>(new cMaterialDefinition);
    }
    dummy->SetName(name);
    return dummy;
}

cIKRSceneGraphNameRegistry* Names() { return cKRSceneGraphNameRegistry::Get(); }

}  // namespace

cKRSceneGraphMaterialManager* GetKRSceneGraphMaterialManager() {
    static cKRSceneGraphMaterialManager manager;
    return &manager;
}

cKRSceneGraphMaterialManager::cKRSceneGraphMaterialManager() {
    mIndexTable.reserve(kIndexReserve);
    mFreeList.reserve(kFreeReserve);
}

// Defined here because destroying the entries releases their definitions, and the header only
// forward-declares that type.
cKRSceneGraphMaterialManager::~cKRSceneGraphMaterialManager() = default;

bool cKRSceneGraphMaterialManager::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // The casts matter: the two interfaces are separate bases, so each needs its own pointer
    // before it becomes a void pointer. No reference is added here.
    if (iid == cIKRSceneGraphMaterialManager::kIID || iid == 1) {
        *out = static_cast<cIKRSceneGraphMaterialManager*>(this);
        return true;
    }
    if (iid == cIKRMaterialUnloader::kIID) {
        *out = static_cast<cIKRMaterialUnloader*>(this);
        return true;
    }
    *out = nullptr;
    return false;
}

cKRSceneGraphMaterialManager::sEntry* cKRSceneGraphMaterialManager::Live(int32_t index) const {
    // The sign is tested before the cast, since -1 as size_t would become a huge value.
    if (index < 0 || size_t(index) >= mIndexTable.size()) return nullptr;
    return mIndexTable[size_t(index)];
}

cKRSceneGraphMaterialManager::sEntry* cKRSceneGraphMaterialManager::Find(const char* name) {
    if (!name) return nullptr;
    // Passes the same false as the name handle in RegisterDefinition, so both arrive at the same
    // key. Using find rather than operator[] keeps a failed lookup from creating an entry.
    const int32_t key = Names()->Intern(name, false);
    auto at = mTable.find(key);
    return at == mTable.end() ? nullptr : at->second.get();
}

// Returns an index without taking a reference; callers that keep it pair AddRefMaterial with
// ReleaseMaterial. An entry that was acquired but not referenced does not start its countdown by
// itself.
int32_t cKRSceneGraphMaterialManager::AcquireMaterial(const char* name) {
    KR_ASSERT(KRIsMainThread());
    if (!name) name = "";
    if (sEntry* entry = Find(name)) return entry->index;
    LoadDefinition(name);
    // Looks in the table again instead of trusting the load result, because a loaded definition is
    // registered under its own name, which may differ from the one requested.
    if (sEntry* entry = Find(name)) return entry->index;
    if (name[0] != '#') return RegisterDummy(name);
    // A group-qualified name falls back to the name without its group.
    cKRString groupFree;
    SGResourceKeyToName(&groupFree, name, 0, nullptr);
    // Recurses only if stripping the group changed the name; with an unchanged name the call would
    // repeat itself without end.
    if (std::strcmp(groupFree.CStr(), name) != 0) return AcquireMaterial(groupFree.CStr());
    return RegisterDummy(name);
}

int32_t cKRSceneGraphMaterialManager::RegisterDummy(const char* name) {
    cKRAutoRef<cIMaterialDefinition> dummy = MakeDummy(name);
    return RegisterDefinition(dummy.Get(), kDummyFlags);
}

bool cKRSceneGraphMaterialManager::LoadDefinition(const char* name) {
    if (!nKRGraphic4::GetCurrentDevice()) return false;
    cKRServiceRef<cIKRPersistResourceManager> resources(cKRPersistResourceManager::kServiceID);
    if (!resources) return false;
    const std::string resourceName = std::string(name) + kSuffix;
    cKRResKey key{};
    SGResourceNameToKey(&key, resourceName.c_str(), kDefinitionType, nullptr);
    cKRAutoRef<cIMaterialDefinition> definition;
    if (!resources->GetResource(key, cIMaterialDefinition::kIID, definition.ReceiveVoid(), 0, 0) || !definition)
        return false;
    // A definition of another group answers to the name it was asked by.
    if (key.mGroup != kSGDefaultGroup) definition->SetName(name);
    RegisterDefinition(definition.Get(), kLoadedFlags);
    return true;
}

int32_t cKRSceneGraphMaterialManager::RegisterDefinition(cIMaterialDefinition* definition, uint32_t flags) {
    KR_ASSERT(KRIsMainThread());
    if (!definition) return -1;
    const char* text = definition->GetName();
    cSGNameHandle name(text ? text : "", false);
    // The map holds the entry through a unique_ptr, so its address stays fixed while the map grows
    // and the plain pointers in mIndexTable and mPending remain good.
    std::unique_ptr<sEntry>& slot = mTable[name.GetIndex()];
    if (!slot) slot = std::make_unique<sEntry>();
    sEntry* entry = slot.get();
    // An index of -1 marks an entry made just now. Freed indices are reused last in, first out:
    // with 0, 1 and 2 in use, removing 1 makes the next new material 1, and the one after it 3.
    if (entry->index == -1) {
        if (!mFreeList.empty()) {
            entry->index = mFreeList.back();
            mFreeList.pop_back();
            mIndexTable[size_t(entry->index)] = entry;
        } else {
            entry->index = int32_t(mIndexTable.size());
            mIndexTable.push_back(entry);
        }
        if (flags & kFlagStale)
            cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
                .Log(kLogGroup, kLogLevel,
                     "Unknown material definition '%s', handle %d -- substituting dummy material definition\n",
                     name.GetString(), entry->index);
    } else {
        if (flags & kFlagStale)
            cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
                .Log(kLogGroup, kLogLevel, "Substituting dummy material definition for '%s', handle %d\n",
                     name.GetString(), entry->index);
        // The shaders of an earlier definition that is not equivalent go with it.
        mPending.erase(entry);
        // Must run before the new definition is stored below, as it compares against the old one.
        // An equivalent definition keeps the shaders already built.
        if (entry->definition && entry->definition.Get() != definition &&
            !entry->definition->IsEquivalent(definition))
            ResetShaders(entry);
    }
    // The index and reference count are left alone, so holders of the index see the new definition
    // without acquiring again.
    entry->name = name;
    entry->definition = definition;
    entry->flags = flags;
    entry->countdown = 0;
    // What the definition declares for its shaders, read now: a script's definition runs
    // its attributes inside the script's own run.
    ReadAttributes(entry);
    return entry->index;
}

void cKRSceneGraphMaterialManager::AddRefMaterial(int32_t index) {
    KR_ASSERT(KRIsMainThread());
    if (!mInitialized) return;
    sEntry* entry = Live(index);
    if (!entry) return;
    // A first reference rescues an entry still waiting for removal. The erase does nothing if the
    // entry was not pending.
    if (entry->referenceCount == 0) {
        mPending.erase(entry);
        entry->countdown = 0;
    }
    ++entry->referenceCount;
}

void cKRSceneGraphMaterialManager::ReleaseMaterial(int32_t index) {
    KR_ASSERT(KRIsMainThread());
    if (!mInitialized) return;
    sEntry* entry = Live(index);
    if (!entry || entry->referenceCount <= 0) return;  // more releases than references
    // An entry without the releasable flag stays in the table at zero references.
    if (--entry->referenceCount == 0 && (entry->flags & kFlagReleasable)) {
        entry->countdown = int32_t(kRemovalDelay);
        mPending.insert(entry);
    }
}

void cKRSceneGraphMaterialManager::Update() {
    KR_ASSERT(KRIsMainThread());
    RunBuildQueue();
    std::vector<sEntry*> due;
    for (sEntry* entry : mPending) {
        // The countdown starts at 10 and drops before the test, so the tenth Update after the
        // release brings it to 0 and removes the entry. Due entries are collected first because
        // Remove erases from the set being walked.
        if (--entry->countdown <= 0) due.push_back(entry);
    }
    for (sEntry* entry : due) Remove(entry);
}

void cKRSceneGraphMaterialManager::ReleasePendingMaterials() {
    KR_ASSERT(KRIsMainThread());
    // Works on a copy for the same reason as Update, but ignores the countdowns.
    const std::vector<sEntry*> all(mPending.begin(), mPending.end());
    for (sEntry* entry : all) Remove(entry);
}

void cKRSceneGraphMaterialManager::Remove(sEntry* entry) {
    // Comes first because the set orders entries by index and the entry must still exist to be
    // found.
    mPending.erase(entry);
    if (!(entry->flags & kFlagReleasable)) return;
    const int32_t index = entry->index;
    ResetShaders(entry);
    mIndexTable[size_t(index)] = nullptr;
    mFreeList.push_back(index);
    // Destroys the entry, so it comes last, and callers must not use their pointer afterwards.
    mTable.erase(entry->name.GetIndex());
}

bool cKRSceneGraphMaterialManager::UnloadMaterial(const char* name, uint32_t) {
    KR_ASSERT(KRIsMainThread());
    sEntry* entry = Find(name);
    // A held material stays: its holders' indices must keep naming it.
    if (!entry || entry->referenceCount > 0 || !(entry->flags & kFlagReleasable)) return false;
    Remove(entry);
    return true;
}

void cKRSceneGraphMaterialManager::InvalidateDefinitions() {
    KR_ASSERT(KRIsMainThread());
    for (auto& [key, entry] : mTable) {
        // Only marks: the old definition and its shaders stay in use until the reload. Entries
        // registered without the resource flag have nothing to reload from and are skipped.
        if (entry->flags & kFlagFromResource) entry->flags |= kFlagStale;
    }
}

void cKRSceneGraphMaterialManager::ReloadInvalidDefinitions() {
    KR_ASSERT(KRIsMainThread());
    // Collected up front because the reloads below register definitions and may add to the table.
    std::vector<sEntry*> stale;
    for (auto& [key, entry] : mTable) {
        if (entry->flags & kFlagStale) stale.push_back(entry.get());
    }
    for (sEntry* entry : stale) {
        // Copied because a successful registration assigns the entry's name while this text is
        // still in use.
        const std::string name = entry->name.GetString();
        if (LoadDefinition(name.c_str())) continue;
        const char* current = entry->definition ? entry->definition->GetName() : nullptr;
        RegisterDummy(current ? current : name.c_str());
    }
}

bool cKRSceneGraphMaterialManager::IsDefinitionCurrent(const char* name) {
    const sEntry* entry = Find(name);
    return entry && !(entry->flags & kFlagStale);
}

bool cKRSceneGraphMaterialManager::DefinitionExists(const char* name) {
    if (IsDefinitionCurrent(name)) return true;
    if (!name) return false;
    cKRServiceRef<cIKRPersistResourceManager> resources(cKRPersistResourceManager::kServiceID);
    if (!resources) return false;
    cKRResKey key{};
    SGResourceNameToKey(&key, (std::string(name) + kSuffix).c_str(), kDefinitionType, nullptr);
    // Asks for the record without loading the definition, so this needs no graphics device and
    // leaves the table unchanged.
    return resources->HasRecord(key);
}

std::vector<int32_t> cKRSceneGraphMaterialManager::EnumerateMaterials() {
    std::vector<int32_t> live;
    for (size_t i = 0; i < mIndexTable.size(); ++i) {
        // Removed indices leave null gaps: with 2 removed from a table of four, the result is 0,
        // 1, 3.
        if (mIndexTable[i]) live.push_back(int32_t(i));
    }
    return live;
}

cIMaterialDefinition* cKRSceneGraphMaterialManager::GetDefinition(int32_t index) {
    const sEntry* entry = Live(index);
    return entry ? entry->definition.Get() : nullptr;
}

const sSGMaterialParameters* cKRSceneGraphMaterialManager::GetMaterialParameters(int32_t index) {
    const sEntry* entry = Live(index);
    // Points into the entry itself, so it must not be kept beyond the material's removal.
    return entry && entry->attributes ? &entry->parameters : nullptr;
}

const char* cKRSceneGraphMaterialManager::GetMaterialName(int32_t index) {
    const sEntry* entry = Live(index);
    return entry ? entry->name.GetString() : nullptr;
}

int32_t cKRSceneGraphMaterialManager::GetReferenceCount(int32_t index) const {
    const sEntry* entry = Live(index);
    return entry ? entry->referenceCount : -1;
}

int32_t cKRSceneGraphMaterialManager::GetFlags(int32_t index) const {
    const sEntry* entry = Live(index);
    return entry ? int32_t(entry->flags) : -1;
}

void cKRSceneGraphMaterialManager::Shutdown() {
    KR_ASSERT(KRIsMainThread());
    for (const auto& [key, entry] : mTable) {
        // Only reported: entries still referenced are destroyed below along with the rest.
        if (entry->referenceCount != 0)
            cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
                .Log(kLogGroup, kLogLevel, "Material '%s' was not released before material manager shutdown\n",
                     entry->name.GetString());
    }
    // The shaders go with their device objects; the textures are not made again, since the
    // texture manager stops right after and the device may be gone already.
    FlushShaders(nullptr, 0);
    for (auto& buffer : mBufferObjects) buffer.Reset();
    // These are plain copies of the pointers just released, and GetValidationBuffers hands them
    // out, so they are cleared together.
    mBuffers.fill(nullptr);
    mBuffersValid = false;
    StopListening();
    // The pending set goes before the table that owns its entries.
    mPending.clear();
    mTable.clear();
    mIndexTable.clear();
    mFreeList.clear();
    // From here on AddRefMaterial and ReleaseMaterial return at once, so late releases from
    // remaining holders do nothing.
    mInitialized = false;
}

cKRSharedObjectPool& cKRSceneGraphMaterialManager::PoolOf(cIKRShareableRenderObject* object) {
    // The shader type test answers without a reference.
    void* shader = nullptr;
    // The choice depends on the object alone, so sharing and unsharing the same object reach the
    // same pool.
    return object->QueryInterface(cIKRSceneGraphShader::kTypeTestIID, &shader) ? mShaderPool : mControllerPool;
}

bool cKRSceneGraphMaterialManager::ShareObject(cIKRShareableRenderObject* object, uint32_t iid, void** out) {
    if (out == nullptr) return false;
    *out = nullptr;
    if (object == nullptr) return false;
    return PoolOf(object).Share(object, iid, out);
}

void cKRSceneGraphMaterialManager::UnshareObject(cIKRShareableRenderObject* object) {
    if (object != nullptr) PoolOf(object).Unshare(object);
}

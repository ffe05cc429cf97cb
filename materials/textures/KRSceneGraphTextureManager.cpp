/*
 * Keeps a table of named textures and hands out integer indices for them. AcquireTexture finds a
 * name or loads its image, with a placeholder on failure, and RegisterTexture enters the
 * initializer; AddRefTexture and ReleaseTexture then count users by index. mTable owns the entries
 * and mIndices points into it, while mFreeList holds indices ready for reuse, so the three have to
 * change together. A device event remakes the entries flagged for it, and GetSamplingStates makes
 * a missing device texture on demand. The calls that change the table assert the main thread.
 */
#include "materials/textures/KRSceneGraphTextureManager.h"

#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/threads/KRMainThread.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4System.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "graphics/resources/KRGraphic4TextureFitting.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "materials/textures/KRImageTextureInit.h"
#include "materials/textures/KRResourceTextureInit.h"
#include "scenegraph/imagesources/SGMissingTextureInit.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/IImageData.h"
#include "scenegraph/imagesources/SGWhiteTextureInit.h"

#include <cstring>
#include <string>

namespace {

using namespace nKRGraphic4;

constexpr char kLogGroup[] = "TextureManager";
constexpr int32_t kLogLevelWarning = 3;
constexpr int32_t kMessageLevel = 8;
constexpr char kResourceSuffix[] = "_txtr";
constexpr uint32_t kCubeFaces = 6;
constexpr size_t kIndexReserve = 100;
constexpr size_t kFreeListReserve = 50;
constexpr int32_t kDeviceBecameUsable = 1;
// The event kind is read as 32 bits this many bytes into the message data.
constexpr size_t kEventKindOffset = 4;
// The white texture: 1 x 1, one level, 16 colour and 4 alpha bits.
constexpr int32_t kWhiteColourBits = 16;
constexpr int32_t kWhiteAlphaBits = 4;
constexpr int32_t kPlaceholderColourBits = 16;
constexpr float kFullScale = 1.0f;

enum eFilter : uint8_t { kFilterPoint = 0, kFilterLinear = 1, kFilterAnisotropic = 2 };
enum eMipFilter : uint8_t { kMipNone = 0, kMipPoint = 1, kMipLinear = 2 };

struct sQualityFilters {
    uint8_t filter;
    uint32_t maxAnisotropy;
    uint8_t mip;
};
// Indexed by filter quality, 0 to 3. The last row asks for an anisotropy of 999, which
// GetSamplingStates passes on to be fitted to the device.
constexpr sQualityFilters kQualityFilters[] = {
    {kFilterPoint, 1, kMipPoint},
    {kFilterLinear, 1, kMipPoint},
    {kFilterLinear, 1, kMipLinear},
    {kFilterAnisotropic, 999, kMipLinear},
};

// The table key is the index of the interned name; the handle goes back as well, so the caller
// holds the name while it uses the key. A null name counts as the empty one.
int32_t InternedKey(const char* name, cSGNameHandle* handle) {
    *handle = cSGNameHandle(name ? name : "", false);
    return handle->GetIndex();
}

cKRAutoRef<cIImageData> LoadImage(const cKRResKey& key) {
    cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
    cKRAutoRef<cIImageData> image;
    if (manager) manager->GetResource(key, cIImageData::kIID, image.ReceiveVoid(), 0, 0);
    return image;
}

}  // namespace

// ---- device events ----------------------------------------------------------------------

void cKRSceneGraphTextureManager::cDeviceListener::HandleMessage(uint32_t messageId, uintptr_t word, void* data,
                                                                 cIKRConnectable* source) {
    cKRConnectable::HandleMessage(messageId, word, data, source);
    if (messageId != kMsgCurrentDeviceEvent || !data) return;
    int32_t kind = 0;
    std::memcpy(&kind, static_cast<const uint8_t*>(data) + kEventKindOffset, sizeof kind);
    if (kind == kDeviceBecameUsable) mOwner->ReinitializeTextures();
}

void cKRSceneGraphTextureManager::ListenToDevice() {
    cKRServiceRef<cIKRConnectable> system(kSystemServiceID, cISystem::kIID);
    if (!system) return;
    // The system of a framework started again may sit where the stopped one was: the
    // connection is made afresh rather than trusted from the address.
    system->Disconnect(kMsgCurrentDeviceEvent, mListener.Get(), kMsgCurrentDeviceEvent);
    system->Connect(kMsgCurrentDeviceEvent, mListener.Get(), kMsgCurrentDeviceEvent);
    mDeviceSource = system.Get();
}

void cKRSceneGraphTextureManager::StopListening() {
    if (!mDeviceSource) return;
    // Only while the same system still runs: a stopped framework took its connections along.
    cKRServiceRef<cIKRConnectable> system(kSystemServiceID, cISystem::kIID);
    if (system.Get() == mDeviceSource)
        mDeviceSource->Disconnect(kMsgCurrentDeviceEvent, mListener.Get(), kMsgCurrentDeviceEvent);
    mDeviceSource = nullptr;
}

// ---- life -------------------------------------------------------------------------------

cKRSceneGraphTextureManager::cKRSceneGraphTextureManager() : mListener(new cDeviceListener(this)) {
    mIndices.reserve(kIndexReserve);
    mFreeList.reserve(kFreeListReserve);
    // Registered with or without a device: the scene graph starts before the program opens
    // its device, and the texture is made at the first device event.
    RegisterDefaultWhite();
    ListenToDevice();
}

cKRSceneGraphTextureManager::~cKRSceneGraphTextureManager() = default;

void cKRSceneGraphTextureManager::RegisterDefaultWhite() {
    cKRAutoRef<cIKRImageSource> white(new cSGWhiteTextureInit);
    cKRAutoRef<cIKRImageTextureInit> init(new cKRImageTextureInit);
    if (!init->Setup2DByBits(white, 1, 1, 1, kWhiteColourBits, kWhiteAlphaBits, kFullScale)) return;
    // Flagged for remaking too, so the first usable device gives it its texture.
    RegisterTexture(init, kDefaultWhiteName, kDefaultTexture | kReinitialize);
}

bool cKRSceneGraphTextureManager::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRSceneGraphTextureManager::kIID)
        return KRAnswerInterface<cIKRSceneGraphTextureManager>(this, out);
    return false;
}

bool cKRSceneGraphTextureManager::Init() {
    KR_ASSERT(KRIsMainThread());
    // AddRefTexture and ReleaseTexture ignore calls while this is false, whereas registering and
    // acquiring work regardless.
    mInitialized = true;
    // The manager lives for the process: started again after a shutdown (which empties the
    // table) it needs its white texture as much as at its first start.
    if (!HasTexture(kDefaultWhiteName)) RegisterDefaultWhite();
    ListenToDevice();
    return true;
}

bool cKRSceneGraphTextureManager::Shutdown() {
    KR_ASSERT(KRIsMainThread());
    mInitialized = false;
    for (auto& [key, entry] : mTable)
        if (entry.refCount != 0)
            cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
                .Log(kLogGroup, kLogLevelWarning, "Texture '%s' was not released before texture manager shutdown\n",
                     entry.name.GetString());
    // Entries go even if users still hold their indices. The pointers in mIndices would dangle, so
    // it is emptied with the table.
    mTable.clear();
    mIndices.clear();
    mFreeList.clear();
    StopListening();
    return true;
}

// ---- entries ----------------------------------------------------------------------------

cKRSceneGraphTextureManager::sEntry* cKRSceneGraphTextureManager::Live(int32_t index) const {
    // A freed slot holds null, so a negative, too large or released index all come back as null.
    if (index < 0 || size_t(index) >= mIndices.size()) return nullptr;
    return mIndices[size_t(index)];
}

// Registering a known name again keeps its index and reference count and swaps only the
// initializer and flags, so users holding the index get the new texture.
int32_t cKRSceneGraphTextureManager::RegisterTexture(cIKRTextureInit* init, const char* name, uint32_t flags) {
    KR_ASSERT(KRIsMainThread());
    cSGNameHandle handle;
    const int32_t key = InternedKey(name, &handle);
    auto [found, added] = mTable.try_emplace(key);
    sEntry& entry = found->second;
    if (added) {
        entry.name = handle;
        if (!mFreeList.empty()) {
            // The index freed last is reused first: after 3 and then 5 are freed, the next new
            // name gets 5.
            entry.index = mFreeList.back();
            mFreeList.pop_back();
            // The slot keeps the entry's address, so mTable has to be a container that does not
            // move its entries when it grows.
            mIndices[size_t(entry.index)] = &entry;
        } else {
            entry.index = int32_t(mIndices.size());
            mIndices.push_back(&entry);
        }
    }
    entry.init = init;
    entry.flags = flags;
    return entry.index;
}

int32_t cKRSceneGraphTextureManager::AcquireTexture(const char* name) {
    KR_ASSERT(KRIsMainThread());
    if (!name) name = "";
    cSGNameHandle handle;
    auto found = mTable.find(InternedKey(name, &handle));
    // No reference is added, here or for a new entry; the caller counts itself in with
    // AddRefTexture.
    if (found != mTable.end()) return found->second.index;
    ListenToDevice();
    cKRAutoRef<cIKRTextureInit> init = LoadTexture(name);
    if (!init) {
        cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelWarning, "Cannot load texture '%s'\n", name);
        // The placeholder is entered under the wanted name, so later calls find it and do not try
        // the load again while the entry lasts.
        init = MakePlaceholder(name);
    }
    // kReinitialize is not among the flags, so ReinitializeTextures passes these entries over.
    return RegisterTexture(init, name, kRemoveOnLastRelease);
}

cKRAutoRef<cIKRTextureInit> cKRSceneGraphTextureManager::LoadTexture(const char* name) {
    if (!*name) return {};
    const std::string resourceName = std::string(name) + kResourceSuffix;
    cKRResKey key{};
    if (!SGResourceNameToKey(&key, resourceName.c_str(), kTextureType, nullptr)) return {};
    cKRAutoRef<cIImageData> image = LoadImage(key);
    if (!image && key.mGroup != kDefaultGroup) {
        key.mGroup = kDefaultGroup;
        image = LoadImage(key);
    }
    if (!image) return {};
    // Exactly six faces make a cube; an image with another count becomes a 2D texture of its face
    // 0.
    const bool cube = image->GetFaceCount() == kCubeFaces;
    cKRAutoRef<cKRResourceTextureInit> init(
        new cKRResourceTextureInit(cube ? cIKRTextureInit::kKindCube : cIKRTextureInit::kKind2D));
    init->SetImageData(image, 0);
    return cKRAutoRef<cIKRTextureInit>(static_cast<cIKRTextureInit*>(init.Get()));
}

cKRAutoRef<cIKRTextureInit> cKRSceneGraphTextureManager::MakePlaceholder(const char* name) {
    cKRAutoRef<cIKRImageSource> source(new cSGMissingTextureInit(name));
    cKRAutoRef<cIKRImageTextureInit> init(new cKRImageTextureInit);
    // The result is not needed: if no format fits, the initializer stays without a texture, and
    // GetSamplingStates falls back to point sampling for it.
    init->Setup2DByBits(source, kPlaceholderSide, kPlaceholderSide, 1, kPlaceholderColourBits, 0, kFullScale);
    return cKRAutoRef<cIKRTextureInit>(init.Get());
}

void cKRSceneGraphTextureManager::AddRefTexture(int32_t index) {
    KR_ASSERT(KRIsMainThread());
    if (!mInitialized) return;
    if (sEntry* entry = Live(index)) ++entry->refCount;
}

void cKRSceneGraphTextureManager::ReleaseTexture(int32_t index) {
    KR_ASSERT(KRIsMainThread());
    sEntry* entry = mInitialized ? Live(index) : nullptr;
    // A count already at 0 stays there, so surplus releases do nothing. Going from 2 to 1 returns
    // here, and only 1 to 0 continues.
    if (!entry || entry->refCount <= 0 || --entry->refCount > 0) return;
    if (entry->flags & kRemoveOnLastRelease) {
        // The key is copied because the erase destroys the entry that holds the name.
        const int32_t key = entry->name.GetIndex();
        // From here the index can be given to another name, so a user must not keep it beyond the
        // last release.
        mIndices[size_t(index)] = nullptr;
        mFreeList.push_back(index);
        mTable.erase(key);
    } else if (entry->init) {
        // Entries without the removal flag stay registered and give up only their device
        // resources, which InitDeviceResources can bring back.
        entry->init->ReleaseDeviceResources();
    }
}

void cKRSceneGraphTextureManager::ReinitializeTextures() {
    KR_ASSERT(KRIsMainThread());
    for (auto& [key, entry] : mTable) {
        if (!entry.init || !(entry.flags & kReinitialize)) continue;
        // InitDeviceResources leaves a valid texture alone, so without the release nothing would
        // be remade.
        entry.init->ReleaseDeviceResources();
        entry.init->InitDeviceResources();
    }
}

// ---- queries ----------------------------------------------------------------------------

cIKRTextureInit* cKRSceneGraphTextureManager::GetTexture(int32_t index) {
    KR_ASSERT(KRIsMainThread());
    sEntry* entry = Live(index);
    return entry ? entry->init.Get() : nullptr;
}

void cKRSceneGraphTextureManager::GetTextureInfo(int32_t index, const char** name, int32_t* refCount) {
    sEntry* entry = mInitialized ? Live(index) : nullptr;
    if (name) *name = entry ? entry->name.GetString() : nullptr;
    if (refCount) *refCount = entry ? entry->refCount : 0;
}

bool cKRSceneGraphTextureManager::HasTexture(const char* name) {
    cSGNameHandle handle;
    return mTable.contains(InternedKey(name, &handle));
}

std::vector<int32_t> cKRSceneGraphTextureManager::EnumerateTextures() {
    std::vector<int32_t> live;
    for (size_t i = 0; i < mIndices.size(); ++i)
        if (mIndices[i]) live.push_back(int32_t(i));
    return live;
}

// ---- settings ---------------------------------------------------------------------------

void cKRSceneGraphTextureManager::SetTextureSettings(uint32_t formatFlags, int32_t filterQuality, float mipBias) {
    KR_ASSERT(KRIsMainThread());
    // The values are only stored: filter quality and bias take effect at the next
    // GetSamplingStates, and no texture is remade here.
    mFormatFlags = formatFlags;
    mFilterQuality = filterQuality;
    mMipBias = mipBias;
}

void cKRSceneGraphTextureManager::GetTextureSettings(uint32_t* formatFlags, int32_t* filterQuality, float* mipBias) {
    if (formatFlags) *formatFlags = mFormatFlags;
    if (filterQuality) *filterQuality = mFilterQuality;
    if (mipBias) *mipBias = mMipBias;
}

void cKRSceneGraphTextureManager::GetSamplingStates(cTextureFilterState* filter, cTextureMipFilterState* mip,
                                                    cIKRTextureInit* init) {
    if (!filter || !mip) return;
    // Makes a missing device texture on demand, which is how one acquired before the device was
    // usable gets its texture.
    if (init) init->InitDeviceResources();
    cIBaseTexture* texture = init ? init->GetDeviceTexture(0) : nullptr;
    if (!init || !init->HasDeviceResources() || !texture) {
        filter->magnification = filter->minification = kFilterPoint;
        filter->maxAnisotropy = 1;
        mip->filter = kMipNone;
        mip->lodBias = 0.0f;
        return;
    }
    // A quality outside the table leaves the caller's filters and anisotropy as passed in; the mip
    // bias is still set.
    if (mFilterQuality >= 0 && size_t(mFilterQuality) < std::size(kQualityFilters)) {
        const sQualityFilters& chosen = kQualityFilters[mFilterQuality];
        filter->magnification = filter->minification = chosen.filter;
        filter->maxAnisotropy = chosen.maxAnisotropy;
        mip->filter = chosen.mip;
    }
    mip->lodBias = mMipBias;
    cIDevice* device = GetCurrentDevice();
    if (!device) return;
    // The casts rely on GetKind matching the object behind the base pointer; a kind other than
    // cube is handled as a 2D texture.
    if (init->GetKind() == cIKRTextureInit::kKindCube)
        FitCubeTextureSamplingToCaps(device, *filter, *mip, static_cast<cICubeTexture*>(texture));
    else
        FitTextureSamplingToCaps(device, *filter, *mip, static_cast<cITexture*>(texture));
}

cKRSceneGraphTextureManager* GetKRSceneGraphTextureManager() {
    // Built at the first call. The constructor registers the white texture, which asserts the main
    // thread, so that first call belongs there.
    static cKRSceneGraphTextureManager manager;
    return &manager;
}

/*
 * Sets up the console's game components at Init and later answers questions about the installation
 * from the registry. Init creates the view controller, effects component and render-target manager
 * into members that stay null when a class cannot be created, so Shutdown tests each one. The
 * registry methods share one path: find a game key through an App Paths entry, append the optional
 * sub-key, read into a fixed buffer, then check or convert. Numbers come from the active
 * executable's key, texts from the first pack's. The package metadata service is looked up on the
 * first version query and kept.
 */
#include "console/NQGameSetupService.h"

#include "console/NQCollisionShapes.h"
#include "console/NQGameInstall.h"
#include "console/NQPropertySetCommands.h"
#include "content/INQPackageMetadata.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRAppDirectories.h"
#include "framework/files/KRFileSystem.h"
#include "framework/text/KRTextEncoding.h"
#include "platform/Registry.h"
#include "resdb/packagesets/INQDirectoryManager.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/persist/SGTextureNames.h"

#include <cstdio>
#include <cstring>

namespace {

// The constructor looks up the property set under this ID once; OnTick reads the collision
// switches from it.
constexpr uint32_t kApplicationPropertiesID = 0x0ac1887e;
constexpr uint32_t kConfigPfxDirectory = 0xac9f786b;
constexpr const char* kEffectsFileName = "main.fx";
// Registries of the package metadata service that come before the products' (the user's).
constexpr uint32_t kUserRegistries = 1;

// A value read from the registry: its type and bytes (at most the capacity asked for).
struct sRegistryValue {
    uint32_t type = 0;
    uint32_t size = 0;
    // The read writes straight into this array, so no caller may ask QueryValue for more than its
    // 259 bytes.
    uint8_t data[kNQRegistryKeyBytes] = {};
};

// The key with the sub-key below it. False when the key, its terminating zero and the
// sub-key pass 258 bytes, or when there is no key to put it below.
bool WithSubKey(std::string& key, const char* subKey) {
    // A null sub-key leaves the key as it is, even an empty one, and counts as success.
    if (!subKey) return true;
    // The 1 reserves room for a separator and is counted even when none is added. A 200-byte key
    // takes a sub-key of up to 57 bytes (200 + 1 + 57 = 258), which leaves the last of the 259
    // bytes for the zero.
    if (key.empty() || key.size() + 1 + std::strlen(subKey) > kNQRegistryKeyBytes - 1) return false;
    if (key.back() != '\\' && subKey[0] != '\\') key += '\\';
    key += subKey;
    return true;
}

// Reads name from the key into at most capacity bytes; false when the key or the value is
// missing or the value is larger.
bool QueryValue(platform::RegistryHandle hive, const std::string& key, const char* name, uint32_t capacity,
                sRegistryValue& value) {
    platform::RegistryHandle handle = 0;
    if (platform::RegistryOpenKey(hive, key.c_str(), platform::kRegistryRead, handle) != platform::kRegistrySuccess)
        return false;
    // The size goes in as the room available and comes back as the value's size, so it must be set
    // before the call.
    value.size = capacity;
    const bool read =
        platform::RegistryQueryValue(handle, name, &value.type, value.data, &value.size) == platform::kRegistrySuccess;
    platform::RegistryCloseKey(handle);
    // TextOf scans size bytes of data, so a size beyond the capacity must not get through.
    return read && value.size <= capacity;
}

// The bytes read up to the first zero (none for an empty value), as UTF-8.
void TextOf(const sRegistryValue& value, cIKRString& out) {
    // Registry text may be stored without a terminating zero, so the search is bounded by the size
    // read. The three bytes of "US" with its zero give length 2, and so do the two bytes without
    // it.
    const void* zero = std::memchr(value.data, 0, value.size);
    const uint32_t length = zero ? uint32_t(static_cast<const uint8_t*>(zero) - value.data) : value.size;
    cKRString text;
    KRConvertBufferToUTF8String(value.data, length, kKREncodingAnsi, text);
    out.AssignChars(text.CStr(), text.Length());
}

// The "Game Registry" value of the executable's App Paths entry; empty when unread.
std::string GameKeyOf(const char* executable) {
    char key[kNQRegistryKeyBytes] = {};
    uint32_t size = sizeof key;
    if (!NQReadGameAppPaths(executable, key, &size, nullptr, nullptr, nullptr, nullptr, nullptr)) return {};
    return key;
}

}  // namespace

cNQGameSetupService::cNQGameSetupService() : cKRSystemService(kServiceID, kPriority) {
    // Detach and Adopt hand the reference over to the member. If the set is not found the member
    // stays null and OnTick does nothing.
    cKRServiceRef<cIKRPropertySet> properties(kApplicationPropertiesID);
    mProperties.Adopt(properties.Detach());
}

cIKRUnknown* cNQGameSetupService::Create() { return static_cast<cIKRSystemService*>(new cNQGameSetupService); }

bool cNQGameSetupService::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // Other interfaces are left to the base class. The pointer handed out must be the
    // cINQGameSetupService part of the object, hence the cast, and it carries a reference that the
    // caller releases.
    if (iid != cINQGameSetupService::kIID) return cKRSystemService::QueryInterface(iid, out);
    *out = static_cast<cINQGameSetupService*>(this);
    AddRef();
    return true;
}

// Succeeds even when a component could not be created; the matching getter then returns null.
bool cNQGameSetupService::Init() {
    RegisterTextureRecipeType();
    if (KRCreateInstance(cINQViewController::kCLSID, mViewController.Receive())) mViewController->Start();
    SetUpEffects();
    if (KRCreateInstance(cINQRenderTargetTextureManager::kCLSID, mRenderTargets.Receive()))
        mRenderTargets->Initialise();
    return true;
}

// Images built from texture recipes load through the scene graph's resource factory.
void cNQGameSetupService::RegisterTextureRecipeType() {
    cKRServiceRef<cIKRSceneGraphSystem> sceneGraph(cIKRSceneGraphSystem::kServiceID);
    cIKRPersistResourceFactory* factory = sceneGraph ? sceneGraph->GetResourceFactory() : nullptr;
    cKRAutoRef<cIKRSceneGraphResourceFactory> types;
    // Without the scene graph, its factory or this interface the type stays unregistered, and Init
    // carries on.
    if (factory && factory->QueryInterface(cIKRSceneGraphResourceFactory::kIID, types.ReceiveVoid()))
        types->RegisterType(kTextureRecipeImageDataCLSID);
}

void cNQGameSetupService::SetUpEffects() {
    // When the class cannot be created nothing below happens, so the property commands are not
    // registered either.
    if (!KRCreateInstance(cINQEffectsComponent::kCLSID, mEffects.Receive())) return;
    mEffects->Init();
    tNQPathList sources;
    NQGetDirectoryPathList(kConfigPfxDirectory, &sources);
    // The list may name files that do not exist; those present are added in list order.
    for (const cKRString& path : sources)
        if (KRFileExists(path)) mEffects->AddConfigurationSource(path.CStr());
    cKRString effectsFile;
    if (cIKRDirectories* directories = KRGetDirectories()) effectsFile = directories->GetPlugInDirectory();
    // Joined without a separator, so the directory text has to end in one. With no directories
    // service the name stands alone as "main.fx".
    effectsFile += kEffectsFileName;
    mEffects->SetEffectsFile(effectsFile.CStr());
    cKRAutoRef<cINQPointTransformer> pin;
    pin.Adopt(NQCreatePinToFloor());
    mEffects->RegisterTransformer("pinToFloor", pin.Get());
    const struct {
        const char* name;
        tNQConstraint constraint;
    } shapes[] = {{"wallsAndFloors", NQWallsAndFloorsConstraint},
                  {"walls", NQWallsConstraint},
                  {"floors", NQFloorsConstraint}};
    // Each constraint becomes a shape registered under its name; the local reference is dropped at
    // the end of each pass.
    for (const auto& shape : shapes) {
        cKRAutoRef<cINQCollisionShape> made;
        made.Adopt(NQCreateCollisionShape(shape.constraint));
        mEffects->RegisterShape(shape.name, made.Get());
    }
    NQRegisterAppPropertyCommands(mEffects->GetCommandParser());
}

bool cNQGameSetupService::Shutdown() {
    // Each component is shut down while still referenced, then released. The property set is
    // fetched in the constructor alone, so OnTick has nothing to read after this, even if Init
    // runs again.
    if (mViewController) mViewController->Shutdown();
    mViewController.Reset();
    if (mEffects) mEffects->Shutdown();
    mEffects.Reset();
    if (mRenderTargets) mRenderTargets->Shutdown();
    mRenderTargets.Reset();
    mPackages.Reset();
    mProperties.Reset();
    return true;
}

bool cNQGameSetupService::OnTick(uint32_t) {
    if (!mProperties) return true;
    // Both start from the current switches, and a switch is written only when its property was
    // read, so a missing property changes nothing.
    AnyBoolean floors(NQFloorCollisionsOn()), walls(NQWallCollisionsOn());
    if (mProperties->GetPropertyValue("floorCollisions", floors)) NQSetFloorCollisions(floors.Get());
    if (mProperties->GetPropertyValue("wallCollisions", walls)) NQSetWallCollisions(walls.Get());
    return true;
}

// Appends one key per material texture name found under the node and keeps the keys already in the
// list. False also when the component is not a composition tree node or has no names.
bool cNQGameSetupService::GetTextureKeys(cIKRUnknown* component, std::vector<cKRResKey>* keys) {
    cKRAutoRef<cIKRUnknown> node;
    if (!component || !keys || !component->QueryInterface(kSGCompositionTreeNodeIID, node.ReceiveVoid())) return false;
    std::vector<cKRString> names;
    CollectMaterialTextureNames(names, node.Get());
    for (cKRString& name : names) {
        // The key is built from the suffixed name: "brick" becomes "brick_txtr".
        name += "_txtr";
        cKRResKey key;
        SGResourceNameToKey(&key, name.CStr(), 0, nullptr);
        keys->push_back(key);
    }
    return !names.empty();
}

uint32_t cNQGameSetupService::NextSerial() {
    // The counter starts at 1, so the first call returns 2. Once it wraps from 4294967295 to 0 it
    // stays there, and every later call returns 0 instead of repeating old numbers.
    if (mSerial != 0) ++mSerial;
    return mSerial;
}

bool cNQGameSetupService::ReadMachineDword(const char* name, uint32_t* value, const char* subKey) {
    // Without an installation there is no executable whose key could be read.
    char active[kNQSlotBytes] = {};
    if (!value || !NQGetActiveGameExecutable(active)) return false;
    std::string key = GameKeyOf(active);
    sRegistryValue read;
    // With a capacity of 4 a larger value already fails here; the next test rejects shorter values
    // and other types. The caller's value is written on success alone.
    if (!WithSubKey(key, subKey) || !QueryValue(platform::kRegistryLocalMachine, key, name, 4, read)) return false;
    if (read.type != kRegDword || read.size != 4) return false;
    std::memcpy(value, read.data, 4);
    return true;
}

std::string cNQGameSetupService::PackKeyPath(const char* fallback) {
    std::string key = GameKeyOf(kNQFirstPackExecutable);
    // A missing entry and an empty key look the same here, and both take the fallback.
    return key.empty() && fallback ? std::string(fallback) : key;
}

bool cNQGameSetupService::ReadMachineString(const char* name, cIKRString& value, const char* subKey) {
    if (!name) return false;
    std::string key = PackKeyPath(nullptr);
    sRegistryValue read;
    if ((subKey && !WithSubKey(key, subKey)) ||
        !QueryValue(platform::kRegistryLocalMachine, key, name, kNQRegistryKeyBytes, read) || read.type != kRegString)
        return false;
    TextOf(read, value);
    return true;
}

bool cNQGameSetupService::ReadUserString(const char* name, cIKRString& value, const char* subKey) {
    if (!name) return false;
    // The path found for the machine key is reused under the current user, with the fixed key when
    // the first pack names none.
    std::string key = PackKeyPath(kNQFixedUserKey);
    sRegistryValue read;
    if (!WithSubKey(key, subKey) || !QueryValue(platform::kRegistryCurrentUser, key, name, kNQRegistryKeyBytes, read))
        return false;
    TextOf(read, value);
    return true;
}

bool cNQGameSetupService::WriteUserString(const char* name, const cIKRString& value, const char* subKey) {
    if (!name) return false;
    std::string key = PackKeyPath(kNQFixedUserKey);
    if (!WithSubKey(key, subKey)) return false;
    cKRString ansi;
    KRConvertStringFromUTF8(cKRString(value), ansi, kKREncodingAnsi);
    platform::RegistryHandle handle = 0;
    // Creating rather than just opening lets the first write succeed when the key does not exist
    // yet.
    if (platform::RegistryCreateKey(platform::kRegistryCurrentUser, key.c_str(), platform::kRegistryAllAccess,
                                    handle) != platform::kRegistrySuccess)
        return false;
    // The size counts the terminating zero.
    const bool written = platform::RegistrySetValue(handle, name, kRegString,
                                                    reinterpret_cast<const uint8_t*>(ansi.CStr()),
                                                    ansi.Length() + 1) == platform::kRegistrySuccess;
    platform::RegistryCloseKey(handle);
    return written;
}

uint32_t cNQGameSetupService::GetEditionIndex() {
    cKRString region;
    if (!ReadMachineString("Region", region, nullptr)) return 0;
    // The result is one-based so that 0 can mean no listed code: "UK" sits at position 2 and gives
    // 3.
    for (uint32_t i = 0; i < std::size(kNQEditionCodes); ++i)
        if (region.View() == kNQEditionCodes[i]) return i + 1;
    return 0;
}

// The region is filled in either way; the result tells whether it came from the registry. A code
// outside the edition list is passed through, although GetEditionIndex gives 0 for it.
bool cNQGameSetupService::GetRegion(cIKRString& region) {
    if (ReadMachineString("Region", region, nullptr) && region.Length() != 0) return true;
    region.AssignChars(kNQDefaultEditionCode, uint32_t(std::strlen(kNQDefaultEditionCode)));
    return false;
}

bool cNQGameSetupService::GetPackVersions(cIKRString& versions) {
    // A failed lookup leaves the member null, so the next call tries again.
    if (!mPackages) {
        cKRServiceRef<cINQPackageMetadata> packages(kNQPackageMetadataServiceID);
        mPackages.Adopt(packages.Detach());
    }
    // The service's first registry is the user's own; product p's is the one after it.
    const uint32_t registries = mPackages ? mPackages->GetRegistryCount() : 0;
    // The comparison keeps the unsigned subtraction from wrapping when there are no registries.
    // Four registries give three products, and the loop then reads registries 2 and 3 for products
    // 1 and 2.
    const uint32_t products = registries > kUserRegistries ? registries - kUserRegistries : 0;
    std::string text;
    // Product 0, the base game, is not a pack. Only versions read are joined.
    for (uint32_t product = 1; product < products && product + kUserRegistries <= UINT16_MAX; ++product) {
        uint32_t version[3] = {};
        if (!mPackages->GetRegistryVersion(uint16_t(product + kUserRegistries), version)) continue;
        // The longest piece is a comma, three 10-digit numbers, two dots and the zero, 34 bytes in
        // all.
        char number[40];
        std::snprintf(number, sizeof number, "%s%u.%u.%u", text.empty() ? "" : ",", version[0], version[1],
                      version[2]);
        text += number;
    }
    if (text.empty()) return false;
    versions.AssignChars(text.data(), uint32_t(text.size()));
    return true;
}

#pragma once
#include "framework/com/KRUnknown.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class cIKRCommandParser;
class cIKROStream;
class cIMaterialDefinition;
class cIKRTextureInit;
struct cKRDisplayListEntry;
struct cKRRenderContext;
struct cKRRenderShaderContext;
struct cKRShaderDescription;
namespace nKRGraphic4 {
class cIBuffer;
class cIDevice;
class cTextureFilterState;
class cTextureMipFilterState;
}

// The long-lived objects of the materials code that the scene-graph system starts, stops
// and hands out. Their library builds on this one, so it reaches them through these
// interfaces and the hook below; until that library is linked they are absent.

// Textures by name; handles hold indices with one reference each. Indices outside the
// table or freed are ignored by the reference changes and the getters. Main thread only
// (asserted): a resource read on the loader thread must not make texture handles.
class cIKRSceneGraphTextureManager : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4b05e995;

    virtual bool Init() = 0;
    // Reports the textures still referenced and empties the table.
    virtual bool Shutdown() = 0;
    // Finds the texture of that name (any case) or loads its image, else a placeholder
    // showing the name; no reference is added.
    virtual int32_t AcquireTexture(const char* name) = 0;
    virtual void AddRefTexture(int32_t index) = 0;
    virtual void ReleaseTexture(int32_t index) = 0;
    // Puts the initializer under the name (a reference added) with the entry flags.
    virtual int32_t RegisterTexture(cIKRTextureInit* init, const char* name, uint32_t flags) = 0;
    // Makes the device textures of the entries flagged for it again.
    virtual void ReinitializeTextures() = 0;
    virtual void SetTextureSettings(uint32_t formatFlags, int32_t filterQuality, float mipBias) = 0;
    // Without a reference; null for an invalid index.
    virtual cIKRTextureInit* GetTexture(int32_t index) = 0;
    // (null, 0) for an invalid index or an uninitialised manager.
    virtual void GetTextureInfo(int32_t index, const char** name, int32_t* refCount) = 0;
    virtual bool HasTexture(const char* name) = 0;
    virtual void GetTextureSettings(uint32_t* formatFlags, int32_t* filterQuality, float* mipBias) = 0;
    // The sampling records for the texture, fitted to the device; neutral without one.
    virtual void GetSamplingStates(nKRGraphic4::cTextureFilterState* filter, nKRGraphic4::cTextureMipFilterState* mip,
                                   cIKRTextureInit* init) = 0;
    // The live indices in index order.
    virtual std::vector<int32_t> EnumerateTextures() = 0;
};

// What a shader tells the display list about itself (filled when it validates).
struct cKRShaderRenderInfo {
    const void* firstPass = nullptr;  // null when the shader has no pass
    int32_t layer = 0;                // the first pass's layer; odd layers are alpha-sorted
    uint32_t passCount = 0;
    bool anyHardwareStreams = false;  // some pass uses hardware vertex processing and sets streams
    bool anyHardware = false;
    bool anyModifiedEachFrame = false;
    bool anyRenderEachFrame = false;
    bool anyRestoreControllers = false;
    uint32_t hash = 0;
};

// What the material manager's shared-object pools hold (shaders, shader controllers, pass
// renderers): equal objects are kept once, found by hash and equality.
class cIKRShareableRenderObject : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x9c544810;

    // Drops what binds the object to the device.
    virtual void ReleaseDeviceResources() = 0;
    // Set while the object is in a pool; a shared object leaves it when released.
    virtual void SetShared(bool shared) = 0;
    virtual bool IsShared() = 0;
    virtual uint32_t GetHash() = 0;
    virtual bool IsEqual(cIKRShareableRenderObject* other) = 0;
    // Stands for the object where its identity is hashed or ordered: stable from run to
    // run, unlike its address.
    virtual uint32_t GetCreationSerial() = 0;

protected:
    ~cIKRShareableRenderObject() override = default;
};

// A material's shader for one render shader context, bound to the device: passes with
// their programs, states, textures and controllers. The materials library makes them.
class cIKRSceneGraphShader : public cIKRShareableRenderObject {
public:
    static constexpr uint32_t kCLSID = 0xebfb3834;
    static constexpr uint32_t kIID = 0xfc17e651;
    // Answered without a reference: the type test of the shader pool.
    static constexpr uint32_t kTypeTestIID = 0xcd2e1781;
    // Entries of the validation buffer array: 16 hardware vertex buffers, 16 software ones,
    // the hardware and the software index buffer.
    static constexpr uint32_t kValidationBufferCount = 34;

    // Binds the description's passes to the device and checks them (one logged message per
    // failure when verbose); without a usable device or buffers only the light ranges and
    // the hash.
    virtual bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDevice* device, const cKRShaderDescription& description,
                                                nKRGraphic4::cIBuffer* const* buffers,
                                                const cKRRenderShaderContext& context, bool verbose) = 0;
    virtual const cKRShaderRenderInfo& GetRenderInfo() = 0;
    // Whether the shader, built for reference, can draw with context.
    virtual bool IsSupported(const cKRRenderShaderContext& reference, const cKRRenderShaderContext& context,
                             nKRGraphic4::cIBuffer* const* buffers, nKRGraphic4::cIDevice* device) = 0;
    // Draws the entry pass by pass.
    virtual void Render(cKRRenderContext* context, const cKRDisplayListEntry* entry) = 0;
    virtual void Dump(cIKROStream* stream, int32_t indent) = 0;

protected:
    ~cIKRSceneGraphShader() override = default;
};

// A material's parameters as shape reference nodes lay them out in their blocks: its data size and,
// per parameter, the float count (1 to 4), the byte offset in the material's data, the
// default floats and the (material, parameter) names its row is listed under.
struct sSGMaterialParameter {
    std::string name;
    uint32_t floatCount = 1;
    uint32_t offset = 0;
    std::array<float, 4> defaults{};
};
struct sSGMaterialParameters {
    // True when the node leaves the material out of its block.
    bool excluded = false;
    uint32_t dataSize = 0;
    std::vector<sSGMaterialParameter> parameters;
};

// Materials by name, ticked every frame. Names resolve to small indices (what material
// handles hold); behind each stands the material's definition. Indices outside the table
// or removed are ignored by the reference changes. Main thread only (asserted): a resource
// read on the loader thread (a shape binding its materials) must not make material handles.
class cIKRSceneGraphMaterialManager : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xdbf985f7;
    // Entry flags: the definition came from a resource; removed ten updates after its last
    // release; stale or a stand-in (tried again by ReloadInvalidDefinitions).
    static constexpr uint32_t kFlagFromResource = 1;
    static constexpr uint32_t kFlagReleasable = 2;
    static constexpr uint32_t kFlagStale = 4;

    virtual void Init() = 0;
    // Reports the materials still referenced and empties the table.
    virtual void Shutdown() = 0;
    // Counts down the unreferenced materials and removes those whose time is up.
    virtual void Update() = 0;
    virtual void ReleasePendingMaterials() = 0;
    // The index of the name (any case): its entry, its loaded definition, the group-free
    // name's, else a logged stand-in; no reference is added.
    virtual int32_t AcquireMaterial(const char* name) = 0;
    virtual void AddRefMaterial(int32_t index) = 0;
    virtual void ReleaseMaterial(int32_t index) = 0;
    // Puts the definition under its name with the flags; the index (references unchanged).
    virtual int32_t RegisterDefinition(cIMaterialDefinition* definition, uint32_t flags) = 0;
    virtual void InvalidateDefinitions() = 0;
    virtual void ReloadInvalidDefinitions() = 0;
    virtual bool IsDefinitionCurrent(const char* name) = 0;
    virtual bool DefinitionExists(const char* name) = 0;
    // The live indices in index order.
    virtual std::vector<int32_t> EnumerateMaterials() = 0;
    // The definition behind the index (no reference); null for an invalid index.
    virtual cIMaterialDefinition* GetDefinition(int32_t index) = 0;
    // The material's name as it was acquired (lower case); null for an invalid index.
    virtual const char* GetMaterialName(int32_t index) = 0;
    // The material's parameters; null for an invalid index or a material without them.
    virtual const sSGMaterialParameters* GetMaterialParameters(int32_t index) = 0;
    // The material's shader for the context (its variant), built on demand or queued when
    // precaching; no reference added; null when there is none (yet).
    virtual cIKRSceneGraphShader* GetShader(int32_t index, const cKRRenderShaderContext& context, bool precache,
                                            uint32_t transformCount, uint32_t morphTargetCount) = 0;
    // The shaders built for the material so far (no references), in no fixed order.
    virtual std::vector<cIKRSceneGraphShader*> EnumerateShaders(int32_t index) = 0;
    // The pooled object equal to this one (by hash and equality), or this one entered into
    // its pool (shaders and other objects have a pool each) and marked shared; out receives
    // the instance's interface iid with a reference. False when it does not answer iid.
    virtual bool ShareObject(cIKRShareableRenderObject* object, uint32_t iid, void** out) = 0;
    // Removes the object from its pool when the pool's equal member is this very object.
    virtual void UnshareObject(cIKRShareableRenderObject* object) = 0;
};

class cIKRMaterialAttributeTable;

// What a material's definition declares before any shader is built. The pointers stay
// valid until the parser's ReleaseAttributeResults.
struct cKRMaterialAttributeResults {
    cIKRMaterialAttributeTable* attributes = nullptr;  // may be null
    uint32_t renderTypeCount = 0;
    const int32_t* renderTypes = nullptr;  // null when none
    uint32_t lightCountSetCount = 0;
    const int32_t* lightCountSets = nullptr;  // 12 values per set; null when none
    bool deformations = false;
};

// The parser of the material-definition language: runs a material's definition macro
// with its properties as variables into attributes or a validated shader.
class cIKRSceneGraphMaterialParser : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4959875c;
    // CreateShader's statuses; CreateErrorShader also takes kStatusInconsistentContexts.
    static constexpr int32_t kStatusOK = 0;
    static constexpr int32_t kStatusValidationFailed = 1;
    static constexpr int32_t kStatusNoDefinition = 2;
    static constexpr int32_t kStatusParseFailure = 3;
    static constexpr int32_t kStatusInconsistentContexts = 4;

    // material null means every material.
    virtual void SetParameter(const char* material, const char* name, const char* value) = 0;
    // name null empties the material's (or the global) parameters.
    virtual void RemoveParameter(const char* material, const char* name) = 0;
    virtual void SetDefinitionOverride(const char* material, const char* definition) = 0;
    virtual void RemoveDefinitionOverride(const char* material) = 0;
    virtual cKRMaterialAttributeResults ParseMaterialAttributes(cIMaterialDefinition* definition) = 0;
    virtual void ReleaseAttributeResults() = 0;
    // out receives the shader with a reference, or null.
    virtual int32_t CreateShader(cIKRSceneGraphShader** out, cIMaterialDefinition* definition,
                                 nKRGraphic4::cIBuffer* const* buffers, const cKRRenderShaderContext& context) = 0;
    virtual void CreateErrorShader(cIKRSceneGraphShader** out, cIMaterialDefinition* definition,
                                   nKRGraphic4::cIBuffer* const* buffers, const cKRRenderShaderContext& context,
                                   int32_t status) = 0;
    virtual bool IsParsingAttributes() = 0;
    // The command interface the command-file parser runs scripts through (no reference).
    virtual cIKRCommandParser* GetCommandParser() = 0;
};

// What the materials library installs when it is linked.
class cISGMaterialsLibrary {
public:
    virtual ~cISGMaterialsLibrary() = default;
    // Function-static managers of the library (no reference).
    virtual cIKRSceneGraphTextureManager* GetTextureManager() = 0;
    virtual cIKRSceneGraphMaterialManager* GetMaterialManager() = 0;
    // A new material parser with one reference (constructed with the flag 1).
    virtual cIKRSceneGraphMaterialParser* CreateMaterialParser() = 0;
};

// Installs the materials library (null removes it); the system's next Init uses it.
void SGSetMaterialsLibrary(cISGMaterialsLibrary* library);
cISGMaterialsLibrary* SGGetMaterialsLibrary();

#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/script/KRCommandParser.h"
#include "graphics/shaders/KRGraphic4ShaderConstantTable.h"
#include "materials/shaders/IKRMaterialAttributeTable.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "materials/shaders/IKRMaterialShaderSet.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class cIKRMaterialShaderSet;
namespace nKRGraphic4 {
class cIShaderProgramsManager;
}  // namespace nKRGraphic4

// Where a shader or default-state block stands: which of its nested blocks are open, the
// pass and stage being built and the sampler registers the texture commands address.
struct sKRMaterialBlockState {
    // One entry of a pass's output vertex format: element type, usage and usage index.
    struct sOutputElement {
        int32_t type = 0;
        uint32_t usage = 0;
        uint32_t usageIndex = 0;
    };

    bool inShader = false;
    bool inPass = false;
    bool inStage = false;
    bool inSampler = false;
    bool fixedFunction = false;  // the open pass
    bool stageDeclared = false;  // the open pass has a stage block
    int32_t passIndex = -1;
    int32_t stageIndex = -1;
    std::vector<uint32_t> samplers;
    std::vector<sOutputElement> outputFormat;

    // What a pass's opening and end leave: no stage, sampler or fixed-function state.
    void ClearPassState() {
        inStage = inSampler = fixedFunction = stageDeclared = false;
        stageIndex = -1;
        samplers.clear();
        outputFormat.clear();
    }
};

// The material-definition language: the command language with the material commands. A
// material's definition macro runs in the material's namespace with its properties,
// the global parameters and its own parameters as variables; shader blocks leave a
// validated shader behind, or the run falls back to later blocks, the default
// material, or an error material.
class cKRSceneGraphMaterialParser final : public cKRCommandParser, public cIKRSceneGraphMaterialParser {
public:
    // Its own class id (only the interface id is fixed by the callers).
    static constexpr uint32_t kCLSID = 0x4959875d;
    static constexpr int32_t kVersionMinimum = 1;
    static constexpr int32_t kVersionMaximum = 4;
    // Viewer render types 0-15 have default states; 16 is one no context has.
    static constexpr int32_t kRenderTypeCount = 16;
    // Device mode flags of the program commands.
    static constexpr uint32_t kModeFlagSoftwareVertexPrograms = 4;
    static constexpr uint32_t kModeFlagVertexProgramDebugging = 2;
    static constexpr uint32_t kModeFlagPixelProgramDebugging = 8;

    enum eMode : int32_t {
        kModeTopLevel = 0,
        kModeAttributes = 1,
        kModeCreatingShader = 2,
        kModeDefaultState = 3,
        kModeShader = 4,
        kModeShaderValid = 5,
        kModeValidationFailed = 6,
    };

    static cIKRUnknown* Create();

    // Both bases count on the command parser's reference count.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRCommandParser::AddRef(); }
    uint32_t Release() override { return cKRCommandParser::Release(); }

    bool Init(bool caseSensitive) override;
    void ResetParseState() override;
    // A failed line also ends the definition and default-state blocks it was in.
    void RecoverAfterError() override;

    cIKRCommandParser* GetCommandParser() override { return this; }
    void SetParameter(const char* material, const char* name, const char* value) override;
    void RemoveParameter(const char* material, const char* name) override;
    void SetDefinitionOverride(const char* material, const char* definition) override;
    void RemoveDefinitionOverride(const char* material) override;
    cKRMaterialAttributeResults ParseMaterialAttributes(cIMaterialDefinition* definition) override;
    void ReleaseAttributeResults() override;
    int32_t CreateShader(cIKRSceneGraphShader** out, cIMaterialDefinition* definition,
                         nKRGraphic4::cIBuffer* const* buffers, const cKRRenderShaderContext& context) override;
    void CreateErrorShader(cIKRSceneGraphShader** out, cIMaterialDefinition* definition,
                           nKRGraphic4::cIBuffer* const* buffers, const cKRRenderShaderContext& context,
                           int32_t status) override;
    bool IsParsingAttributes() override { return mMode == kModeAttributes; }

    // For the material commands.
    int32_t GetMode() const { return mMode; }
    void SetMode(int32_t mode) { mMode = mode; }
    bool IsVerbose() const { return mVerbose; }
    const cKRRenderShaderContext& GetShaderContext() const { return mContext; }
    nKRGraphic4::cIBuffer* const* GetDeviceBuffers() const { return mBuffers; }
    const std::string& GetCurrentMaterialName() const { return mMaterialName; }
    // The resource group of the material being run (0 when it has no resource key).
    uint32_t GetMaterialGroup() const { return mMaterialGroup; }
    // A shader block hands over what it validated.
    void SetShader(cIKRSceneGraphShader* shader) { mShader = shader; }
    cIKRSceneGraphShader* GetShader() { return mShader.Get(); }
    void SetDefaultMaterialName(const char* name) { mDefaultMaterial = name ? name : ""; }
    std::vector<int32_t>& RenderTypes() { return mRenderTypes; }
    std::vector<int32_t>& LightCountSets() { return mLightCountSets; }
    void SetDeformations(bool on) { mDeformations = on; }
    void SetAttributeTable(cIKRMaterialAttributeTable* table) { mAttributes = table; }
    cIKRMaterialAttributeTable* GetAttributeTable() { return mAttributes.Get(); }
    // The shader set of the open shader or default-state block (null outside them).
    cIKRMaterialShaderSet* GetShaderSet() { return mShaderSet.Get(); }
    void SetShaderSet(cIKRMaterialShaderSet* set) { mShaderSet = set; }
    sKRMaterialBlockState& BlockState() { return mBlock; }
    // The default state of a viewer render type; null when none was defined.
    cIKRMaterialShaderSet* GetDefaultState(uint32_t renderType) const;
    void SetDefaultState(uint32_t renderType, cIKRMaterialShaderSet* set);
    void ClearDefaultStates() { mDefaultStates.clear(); }
    // The definition a materialDefinition block is building (null outside one).
    cIMaterialDefinition* GetDefinitionUnderConstruction() { return mNewDefinition.Get(); }
    void SetDefinitionUnderConstruction(cIMaterialDefinition* definition) { mNewDefinition = definition; }
    void SetProgramDebugging(bool on) { mProgramDebugging = on; }
    bool IsProgramDebugging() const { return mProgramDebugging; }
    // What shaderProgram blocks build with: the process-wide programs manager unless a
    // test hands in one with scripted fragment tools (not owned; null: the process's).
    nKRGraphic4::cIShaderProgramsManager* GetProgramsManager() const;
    void SetProgramsManager(nKRGraphic4::cIShaderProgramsManager* manager) { mProgramsManager = manager; }
    // The last pixel program's constant table, for sampler names (null without one).
    nKRGraphic4::cIShaderConstantTable* GetPixelConstantTable() { return mPixelConstants.Get(); }
    void SetPixelConstantTable(nKRGraphic4::cIShaderConstantTable* table);
    // Verbose within a material's run; at top level the property decides.
    bool IsVerboseNow() const { return mMode == kModeTopLevel ? ReadVerboseProperty() : mVerbose; }

    // A definition name that can stand in "create D()" as one word: a plain macro name.
    static bool IsPlainMacroName(const std::string& name);
    // The material name as it may enter namespace paths: ':' and control bytes become '_'.
    static std::string NamespaceName(const char* name);

private:
    using cParameters = std::vector<std::pair<std::string, std::string>>;

    ~cKRSceneGraphMaterialParser() override = default;

    std::string DefinitionNameOf(cIMaterialDefinition* definition);
    void BeginRun(cIMaterialDefinition* definition, nKRGraphic4::cIBuffer* const* buffers,
                  const cKRRenderShaderContext& context, bool verbose);
    void SetMaterialVariables(cIMaterialDefinition* definition);
    void RunDefinition(const std::string& definition);
    // "create definition()" that must leave the block stack as it found it.
    void RunMacro(const std::string& definition);
    void EndShaderRun();
    bool MakeEmptyShader(cIKRSceneGraphShader** out);
    static bool ReadVerboseProperty();
    void AddMaterialCommands();
    static void SetInto(cParameters& parameters, const char* name, const char* value);

    int32_t mMode = kModeTopLevel;
    std::string mMaterialName;  // lower case
    uint32_t mMaterialGroup = 0;
    std::string mDefaultMaterial;
    nKRGraphic4::cIBuffer* const* mBuffers = nullptr;
    cKRRenderShaderContext mContext{};
    bool mVerbose = false;
    cKRAutoRef<cIKRMaterialAttributeTable> mAttributes;
    std::vector<int32_t> mRenderTypes;
    std::vector<int32_t> mLightCountSets;
    bool mDeformations = false;
    cKRAutoRef<cIKRMaterialShaderSet> mShaderSet;
    cKRAutoRef<cIKRSceneGraphShader> mShader;
    sKRMaterialBlockState mBlock;
    std::vector<cKRAutoRef<cIKRMaterialShaderSet>> mDefaultStates;
    cKRAutoRef<cIMaterialDefinition> mNewDefinition;
    bool mProgramDebugging = false;
    nKRGraphic4::cIShaderProgramsManager* mProgramsManager = nullptr;
    cKRAutoRef<nKRGraphic4::cIShaderConstantTable> mPixelConstants;
    cParameters mGlobalParameters;
    std::map<std::string, cParameters> mMaterialParameters;
    std::map<std::string, std::string> mDefinitionOverrides;
};

/*
 * Turns a material definition into a shader by running the script macro it names, inside a
 * namespace made from the material's name. A shader run starts with BeginRun, sets variables,
 * executes the macro and ends with EndShaderRun, which purges the namespace and goes back to top
 * level. Script commands and run methods share their state through members such as mMode,
 * mShaderSet, mShader and mBlock. CreateErrorShader runs a fixed definition chosen by a failure
 * status. ParseMaterialAttributes uses the same macros, but its results stay in the parser until
 * ReleaseAttributeResults.
 */
#include "materials/parser/KRSceneGraphMaterialParser.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRAnyValue.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/shaders/KRGraphic4ShaderConstantTable.h"
#include "graphics/shaders/KRGraphic4ShaderProgramsManager.h"
#include "materials/parser/KRMaterialCommand.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "materials/parser/KRMaterialExprFunctions.h"
#include "materials/shaders/IKRMaterialAttributeTable.h"
#include "materials/shaders/KRMaterialShaderSet.h"
#include "materials/shaders/KRSceneGraphShader.h"
#include "properties/KPPropertyService.h"
#include "resdb/persist/ISGResource.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr char kMPParserGroup[] = "MaterialParser";
constexpr char kMPValidationGroup[] = "Shader validation";
// Levels passed to Log. Caught script errors use kMPErrorLevel; a failed validation or a missing
// shader is logged at kMPVerboseLevel in a verbose run and at kMPQuietLevel otherwise.
constexpr int32_t kMPErrorLevel = 2;
constexpr int32_t kMPQuietLevel = 3;
constexpr int32_t kMPVerboseLevel = 4;
constexpr int32_t kMPMessageLevel = 8;
constexpr char kMPVerboseProperty[] = "verboseShaderValidation";
constexpr char kMPMaterialNameVariable[] = "currentMaterialName";

// The error materials by CreateShader status; index 0 has none.
constexpr const char* kMPErrorDefinitions[] = {
    nullptr,
    "VisualizeValidationFailure",
    "VisualizeUnknownMaterialNameError",
    "VisualizeParseMaterialFailure",
    "VisualizeInconsistentSupportedRenderShaderContexts",
};

std::string MPLower(const char* text) {
    std::string out = text ? text : "";
    // The cast is needed: std::tolower is undefined for negative values, which bytes above 0x7f
    // are where char is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Whether NamespaceName would change the name beyond its case (a ':' or a control byte),
// told without building either string.
bool MPNameLeavesItsScope(const char* name) {
    for (const char* c = name; *c; ++c) {
        const auto u = static_cast<unsigned char>(*c);
        if (u == ':' || u < 0x20 || u == 0x7f) return true;
    }
    return false;
}

void MPLog(const char* group, int32_t level, const char* format, const char* a, const char* b = "") {
    cBQDebugMessage(kMPMessageLevel, __FILE__, __LINE__).Log(group, level, format, a, b);
}

// One run at a time: whatever happened, the parser leaves the namespace it entered.
class cMPNamespaceGuard {
public:
    // Keeps a plain pointer, so the guard must not outlive the parser. When an error is thrown,
    // the namespace is left during unwinding, before the catch block runs.
    cMPNamespaceGuard(cKRCommandParser* parser, const std::string& name) : mParser(parser) {
        mParser->EnterNamespace(name.c_str());
    }
    ~cMPNamespaceGuard() { mParser->LeaveNamespace(); }
    cMPNamespaceGuard(const cMPNamespaceGuard&) = delete;
    cMPNamespaceGuard& operator=(const cMPNamespaceGuard&) = delete;

private:
    cKRCommandParser* mParser;
};

// The group of the definition's resource key; 0 for a definition that is no resource.
uint32_t MPMaterialGroupOf(cIMaterialDefinition* definition) {
    // A successful QueryInterface hands over a reference, which Release gives back below. A
    // resource whose key cannot be read also counts as group 0.
    cISGResource* resource = nullptr;
    if (!definition->QueryInterface(cISGResource::kIID, reinterpret_cast<void**>(&resource)) || resource == nullptr)
        return 0;
    cKRResKey key;
    const uint32_t group = resource->GetResourceKey(&key) ? key.mGroup : 0;
    resource->Release();
    return group;
}

}  // namespace

cIKRUnknown* cKRSceneGraphMaterialParser::Create() {
    return static_cast<cIKRCommandParser*>(new cKRSceneGraphMaterialParser);
}

bool cKRSceneGraphMaterialParser::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRSceneGraphMaterialParser::kIID) return KRAnswerInterface<cIKRSceneGraphMaterialParser>(this, out);
    return cKRCommandParser::QueryInterface(iid, out);
}

// The base class is initialised first, as the functions and commands that follow are added to it.
bool cKRSceneGraphMaterialParser::Init(bool caseSensitive) {
    cKRCommandParser::Init(caseSensitive);
    SetVersionRange(kVersionMinimum, kVersionMaximum);
    KRAddMaterialExprFunctions(this);
    AddMaterialCommands();
    return true;
}

cIKRMaterialShaderSet* cKRSceneGraphMaterialParser::GetDefaultState(uint32_t renderType) const {
    // Null both for a type past the end of the list and for one whose state was never set, so
    // callers need a single test.
    return renderType < mDefaultStates.size() ? mDefaultStates[renderType].Get() : nullptr;
}

void cKRSceneGraphMaterialParser::SetDefaultState(uint32_t renderType, cIKRMaterialShaderSet* set) {
    if (renderType >= static_cast<uint32_t>(kRenderTypeCount)) return;
    // The list grows only as far as needed: type 5 in an empty list makes six entries, of which 0
    // to 4 stay null. Types from kRenderTypeCount up are ignored without an error.
    if (mDefaultStates.size() <= renderType) mDefaultStates.resize(renderType + 1);
    mDefaultStates[renderType] = set;
}

nKRGraphic4::cIShaderProgramsManager* cKRSceneGraphMaterialParser::GetProgramsManager() const {
    return mProgramsManager ? mProgramsManager : nKRGraphic4::GetShaderProgramsManager();
}

void cKRSceneGraphMaterialParser::SetPixelConstantTable(nKRGraphic4::cIShaderConstantTable* table) {
    // EndShaderRun drops the table, so it has to be set again for each shader run.
    mPixelConstants = table;
}

void cKRSceneGraphMaterialParser::ResetParseState() {
    // Clears what a single parse builds up. Default states, parameters and definition overrides
    // are not touched here, so they carry over to later parses.
    cKRCommandParser::ResetParseState();
    mMode = kModeTopLevel;
    mAttributes.Reset();
    mShaderSet.Reset();
    mShader.Reset();
    mRenderTypes.clear();
    mLightCountSets.clear();
    mDeformations = false;
    mVerbose = false;
    mBlock = sKRMaterialBlockState{};
    mNewDefinition.Reset();
    mBuffers = nullptr;
    mContext = cKRRenderShaderContext{};
}

void cKRSceneGraphMaterialParser::RecoverAfterError() {
    cKRCommandParser::RecoverAfterError();
    // Dropping the definition keeps a broken block from being registered and lets the next
    // materialDefinition pass its test for nesting.
    mNewDefinition.Reset();
    mBlock = sKRMaterialBlockState{};
    // Only an interrupted default state goes back to top level here. After a shader run
    // EndShaderRun resets the mode, and after an attribute parse ReleaseAttributeResults does.
    if (mMode == kModeDefaultState) {
        mMode = kModeTopLevel;
        mShaderSet.Reset();
    }
}

// ---- parameters ---------------------------------------------------------------------------

void cKRSceneGraphMaterialParser::SetInto(cParameters& parameters, const char* name, const char* value) {
    // The list is sorted by name, which the binary search relies on, so entries must be added only
    // through here. A name occurs once, with its case kept; a second value replaces the first.
    const std::string key = name;
    auto at = std::lower_bound(parameters.begin(), parameters.end(), key,
                               [](const auto& entry, const std::string& k) { return entry.first < k; });
    if (at != parameters.end() && at->first == key) {
        at->second = value;
        return;
    }
    parameters.insert(at, {key, value});
}

void cKRSceneGraphMaterialParser::SetParameter(const char* material, const char* name, const char* value) {
    if (name == nullptr) return;
    // A null material means the global list. Material names are lowered, so "Gold" and "gold"
    // share one list, which is created on first use.
    cParameters& target = material ? mMaterialParameters[MPLower(material)] : mGlobalParameters;
    SetInto(target, name, value ? value : "");
}

void cKRSceneGraphMaterialParser::RemoveParameter(const char* material, const char* name) {
    cParameters* target = &mGlobalParameters;
    if (material) {
        // Uses find and not operator[], so removing from an unknown material does not create an
        // empty list for it.
        auto found = mMaterialParameters.find(MPLower(material));
        if (found == mMaterialParameters.end()) return;
        target = &found->second;
    }
    // A null name clears the whole list, either the material's or the global one.
    if (name == nullptr) {
        target->clear();
        return;
    }
    std::erase_if(*target, [name](const auto& entry) { return entry.first == name; });
}

void cKRSceneGraphMaterialParser::SetDefinitionOverride(const char* material, const char* definition) {
    if (material == nullptr || definition == nullptr) return;
    // The macro name keeps its case: a case-sensitive parser would not find it otherwise.
    mDefinitionOverrides[MPLower(material)] = definition;
}

void cKRSceneGraphMaterialParser::RemoveDefinitionOverride(const char* material) {
    if (material) mDefinitionOverrides.erase(MPLower(material));
}

// ---- names --------------------------------------------------------------------------------

bool cKRSceneGraphMaterialParser::IsPlainMacroName(const std::string& name) {
    // RunMacro pastes the name into a script line, so a blank or a bracket in it would change what
    // the line says. "Glass_01" passes; "1glass", "a b" and an empty name do not.
    if (name.empty()) return false;
    const auto first = static_cast<unsigned char>(name[0]);
    if (!std::isalpha(first) && first != '_') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || u == '_';
    });
}

std::string cKRSceneGraphMaterialParser::NamespaceName(const char* name) {
    // "Metal:Brushed" becomes "metal_brushed": one namespace level, whatever the name holds. A
    // null name gives an empty string.
    std::string out = MPLower(name);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u == ':' || u < 0x20 || u == 0x7f) c = '_';
    }
    return out;
}

std::string cKRSceneGraphMaterialParser::DefinitionNameOf(cIMaterialDefinition* definition) {
    const char* type = definition->GetMaterialType();
    std::string name = type ? type : "";
    // Overrides are rare: without any, the material's name is not lowered to look one up.
    if (mDefinitionOverrides.empty()) return name;
    // An override also applies to a definition that names no type, so such a material can still
    // get a shader.
    auto override = mDefinitionOverrides.find(MPLower(definition->GetName()));
    if (override != mDefinitionOverrides.end()) name = override->second;
    return name;
}

// ---- runs ---------------------------------------------------------------------------------

bool cKRSceneGraphMaterialParser::ReadVerboseProperty() {
    // The answer stays false without the property service or its property set.
    AnyBoolean value(false);
    if (cKRServiceRef<cIKPPropertyService> properties(kKRApplicationPropertiesServiceID); properties) {
        if (cIKRPropertySet* set = properties->GetPropertySet()) set->GetPropertyValue(kMPVerboseProperty, value);
    }
    return value.Get();
}

void cKRSceneGraphMaterialParser::BeginRun(cIMaterialDefinition* definition, nKRGraphic4::cIBuffer* const* buffers,
                                           const cKRRenderShaderContext& context, bool verbose) {
    // The name must be set before the namespace guard and SetMaterialVariables, which both use it.
    mMaterialName = NamespaceName(definition->GetName());
    mMaterialGroup = MPMaterialGroupOf(definition);
    // Only the pointer is kept, so the caller's array must stay valid until the run ends. The
    // context is copied.
    mBuffers = buffers;
    mContext = context;
    mVerbose = verbose;
}

void cKRSceneGraphMaterialParser::SetMaterialVariables(cIMaterialDefinition* definition) {
    // The later value wins: properties come first, then global parameters, then the material's
    // own. With a property tint of 1, a global tint of 2 and an own tint of 3, the macro sees 3.
    SetVariable(kMPMaterialNameVariable, mMaterialName.c_str());
    const uint32_t count = definition->GetPropertyCount();
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        // A property name must stay one variable of this namespace: none reaches another.
        if (!definition->GetProperty(i, &name, &value) || name == nullptr) continue;
        if (MPNameLeavesItsScope(name)) continue;
        SetVariable(name, value ? value : "");
    }
    for (const auto& [name, value] : mGlobalParameters) SetVariable(name.c_str(), value.c_str());
    auto own = mMaterialParameters.find(mMaterialName);
    if (own != mMaterialParameters.end())
        for (const auto& [name, value] : own->second) SetVariable(name.c_str(), value.c_str());
}

void cKRSceneGraphMaterialParser::RunDefinition(const std::string& definition) {
    // The results of the last run must go first, because callers test mShader to learn whether
    // this macro made a shader.
    mShaderSet.Reset();
    mShader.Reset();
    RunMacro(definition);
}

void cKRSceneGraphMaterialParser::RunMacro(const std::string& definition) {
    // Runs the macro through a line such as "create glass()", so the name must have passed
    // IsPlainMacroName or be one of the fixed error definitions.
    const size_t depth = mCommandSets.size();
    ParseLine(("create " + definition + "()").c_str());
    // A definition that leaves a block open would leave its commands to every later line.
    if (mCommandSets.size() != depth) {
        // Sets left open are dropped. If the macro closed more than it opened, there is nothing to
        // cut off and only the error is raised.
        if (mCommandSets.size() > depth) mCommandSets.resize(depth);
        throw nKRCommandParser::cError("Unbalanced block command in material definition '%s'", definition.c_str());
    }
}

void cKRSceneGraphMaterialParser::EndShaderRun() {
    // mShader is not reset here, because CreateShader detaches it only after this call.
    // mMaterialName is kept as well.
    PurgeNamespace((mMaterialName + ":").c_str());
    mMode = kModeTopLevel;
    mShaderSet.Reset();
    mBlock = sKRMaterialBlockState{};
    mAttributes.Reset();
    mPixelConstants.Reset();
    mBuffers = nullptr;
    mContext = cKRRenderShaderContext{};
}

bool cKRSceneGraphMaterialParser::MakeEmptyShader(cIKRSceneGraphShader** out) {
    // Builds a shader from a set without any content. *out is written only on success. mBuffers
    // and mContext are read, so this must come before EndShaderRun clears them.
    cKRAutoRef<cIKRMaterialShaderSet> set;
    if (!KRCreateInstance(cKRMaterialShaderSet::kCLSID, set.Receive()) || !set) return false;
    cKRAutoRef<cIKRSceneGraphShader> shader;
    if (!KRCreateInstance(cIKRSceneGraphShader::kCLSID, shader.Receive()) || !shader) return false;
    shader->InitDeviceResourcesAndValidate(nKRGraphic4::GetCurrentDevice(), set->GetDescription(), mBuffers, mContext,
                                           false);
    *out = shader.Detach();
    return true;
}

cKRMaterialAttributeResults cKRSceneGraphMaterialParser::ParseMaterialAttributes(cIMaterialDefinition* definition) {
    // The mode outlasts this method, so ReleaseAttributeResults must follow even if there was no
    // definition or the parse failed.
    mMode = kModeAttributes;
    const std::string type = definition ? DefinitionNameOf(definition) : std::string();
    if (!type.empty() && IsPlainMacroName(type)) {
        BeginRun(definition, nullptr, cKRRenderShaderContext{}, ReadVerboseProperty());
        try {
            cMPNamespaceGuard scope(this, mMaterialName);
            SetMaterialVariables(definition);
            RunMacro(type);
        } catch (const nKRCommandParser::cError& error) {
            // The error is logged and not passed on; whatever the macro gathered before it is
            // still returned.
            MPLog(kMPParserGroup, kMPErrorLevel, "Parse error whilst parsing attributes for material definition '%s':%s\n",
                mMaterialName.c_str(), error.GetMessage());
        }
    }
    cKRMaterialAttributeResults results;
    // The results point into the parser and are not copies of the lists. They hold until
    // ReleaseAttributeResults or until another parse changes the lists.
    results.attributes = mAttributes.Get();
    results.renderTypeCount = static_cast<uint32_t>(mRenderTypes.size());
    results.renderTypes = mRenderTypes.empty() ? nullptr : mRenderTypes.data();
    // Twelve entries make one set, and an incomplete one at the end is not counted: 30 entries
    // give 2 sets. Below 12 the count is 0 and the pointer null.
    results.lightCountSetCount = static_cast<uint32_t>(mLightCountSets.size() / 12);
    results.lightCountSets = mLightCountSets.size() < 12 ? nullptr : mLightCountSets.data();
    results.deformations = mDeformations;
    return results;
}

void cKRSceneGraphMaterialParser::ReleaseAttributeResults() {
    // Needed before the next material too: ParseMaterialAttributes does not empty the lists when
    // it starts.
    mMode = kModeTopLevel;
    mAttributes.Reset();
    mDeformations = false;
    mRenderTypes.clear();
    mLightCountSets.clear();
}

int32_t cKRSceneGraphMaterialParser::CreateShader(cIKRSceneGraphShader** out, cIMaterialDefinition* definition,
                                                  nKRGraphic4::cIBuffer* const* buffers,
                                                  const cKRRenderShaderContext& context) {
    *out = nullptr;
    // The returns up to BeginRun have no run to end. After it, every way out has to pass through
    // EndShaderRun.
    if (definition == nullptr) return kStatusNoDefinition;
    const std::string type = DefinitionNameOf(definition);
    if (type.empty()) return kStatusNoDefinition;
    if (!IsPlainMacroName(type)) {
        MPLog(kMPParserGroup, kMPErrorLevel, "Material '%s' names definition '%s', which is not a plain macro name\n",
            NamespaceName(definition->GetName()).c_str(), type.c_str());
        return kStatusNoDefinition;
    }
    BeginRun(definition, buffers, context, ReadVerboseProperty());
    nKRGraphic4::cIDevice* device = nKRGraphic4::GetCurrentDevice();
    // Without a usable device the caller gets an empty shader and kStatusOK, so a missing device
    // does not count as a fault of the material.
    if (device == nullptr || !device->IsUsable()) {
        const bool made = MakeEmptyShader(out);
        EndShaderRun();
        return made ? kStatusOK : kStatusParseFailure;
    }
    int32_t status = kStatusOK;
    const int32_t level = mVerbose ? kMPVerboseLevel : kMPQuietLevel;
    try {
        // Removes variables still held under this name, for instance from ParseMaterialAttributes,
        // which does not purge the namespace.
        PurgeNamespace((mMaterialName + ":").c_str());
        {
            cMPNamespaceGuard scope(this, mMaterialName);
            SetMaterialVariables(definition);
            mMode = kModeCreatingShader;
            RunDefinition(type);
            if (!mShader && !mDefaultMaterial.empty() && IsPlainMacroName(mDefaultMaterial)) {
                // Set again because a kModeValidationFailed left by the first run would be taken
                // for the result of the second.
                mMode = kModeCreatingShader;
                RunDefinition(mDefaultMaterial);
            }
        }
        // The mode is judged before mShader, since a run that failed validation may still hold a
        // shader, which is dropped here.
        if (mMode == kModeValidationFailed) {
            status = kStatusValidationFailed;
            mShader.Reset();
            MPLog(kMPValidationGroup, level, "*** Failed to validate a shader for material '%s' using '%s' as definition! ***\n",
                mMaterialName.c_str(), type.c_str());
        } else if (!mShader) {
            status = kStatusParseFailure;
            MPLog(kMPParserGroup, level, "Material definition '%s' has no shader block, encountered whilst parsing material '%s'\n",
                type.c_str(), mMaterialName.c_str());
        } else if (mVerbose) {
            cBQDebugMessage(kMPMessageLevel, __FILE__, __LINE__).Log(kMPValidationGroup, kMPVerboseLevel, "Validated shader OK\n");
        }
    } catch (const nKRCommandParser::cError& error) {
        status = kStatusParseFailure;
        MPLog(kMPParserGroup, kMPErrorLevel, "Error whilst parsing material definition '%s':%s\n", mMaterialName.c_str(),
            error.GetMessage());
    }
    EndShaderRun();
    *out = mShader.Detach();
    return status;
}

void cKRSceneGraphMaterialParser::CreateErrorShader(cIKRSceneGraphShader** out, cIMaterialDefinition* definition,
                                                    nKRGraphic4::cIBuffer* const* buffers,
                                                    const cKRRenderShaderContext& context, int32_t status) {
    *out = nullptr;
    // The status is the index into kMPErrorDefinitions, so each status up to
    // kStatusInconsistentContexts needs its entry there. Any other value gives null, and then no
    // definition is run.
    const char* name = (status >= 1 && status <= kStatusInconsistentContexts) ? kMPErrorDefinitions[status] : nullptr;
    if (definition) BeginRun(definition, buffers, context, false);
    nKRGraphic4::cIDevice* device = nKRGraphic4::GetCurrentDevice();
    try {
        PurgeNamespace((mMaterialName + ":").c_str());
        if (device != nullptr && device->IsUsable() && name != nullptr) {
            {
                cMPNamespaceGuard scope(this, mMaterialName);
                // Only the name variable is set: the material's own properties and parameters do
                // not reach the error definition.
                SetVariable(kMPMaterialNameVariable, mMaterialName.c_str());
                mMode = kModeCreatingShader;
                RunDefinition(name);
            }
            if (!mShader)
                MPLog(kMPParserGroup, kMPErrorLevel, "No shader was created for error state visualization material definition '%s'\n",
                    mMaterialName.c_str());
        }
    } catch (const nKRCommandParser::cError& error) {
        // A shader made before the error is dropped, so that the empty one below takes its place.
        mShader.Reset();
        MPLog(kMPParserGroup, kMPErrorLevel, "Failed to create error state visualization shader -- error:%s\n",
            error.GetMessage());
    }
    if (mMode == kModeValidationFailed) mShader.Reset();
    cIKRSceneGraphShader* made = mShader.Detach();
    // Must run before EndShaderRun, as it uses the run's buffers and context. If even the empty
    // shader cannot be made, the caller gets null.
    if (made == nullptr) MakeEmptyShader(&made);
    EndShaderRun();
    *out = made;
}

void cKRSceneGraphMaterialParser::AddMaterialCommands() { KRAddMaterialTopLevelCommands(this); }

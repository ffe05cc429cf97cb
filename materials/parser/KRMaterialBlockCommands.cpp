// The blocks of a material definition: material, its attributes and preCreate parts, the
// shader blocks tried in order, and their passes with stages and samplers.
#include "framework/com/KRCOM.h"
#include "framework/com/KRTypedValue.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/script/KRCommandError.h"
#include "framework/script/KRExprEvaluator.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/shaders/KRGraphic4ShaderConstantTable.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "materials/parser/KRMaterialCommand.h"
#include "materials/shaders/KRMaterialAttributeTable.h"
#include "materials/shaders/KRMaterialShaderSet.h"
#include "materials/shaders/KRShaderDescription.h"
#include "materials/shaders/ShaderControllerFixedFunctionPass.h"

#include <array>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

using nKRCommandParser::cError;
using cParser = cKRSceneGraphMaterialParser;

namespace {

constexpr char kMaterialBlockValidationGroup[] = "Shader validation";
constexpr int32_t kMaterialBlockVerboseLevel = 4;
constexpr int32_t kMaterialBlockMessageLevel = 8;
// Also the length of one record in the parser's light count sets: every -lights switch that is
// accepted appends this many numbers.
constexpr uint32_t kMaterialBlockLightTypes = 12;
// preCreate -lights: standard lights (types 0-3) and the others (4-11) each have a limit.
constexpr uint32_t kMaterialBlockFirstSpecialLight = 4;
constexpr int32_t kMaterialBlockMaxStandardLights = 8;
constexpr int32_t kMaterialBlockMaxSpecialLights = 4;
constexpr uint32_t kMaterialBlockMaxSwitchArgs = std::numeric_limits<uint32_t>::max();

// The attribute kinds by their type names.
struct sMaterialBlockAttributeType {
    const char* name;
    uint32_t kind;
    // How many values a default expression must yield for this type.
    uint32_t floats;
};
constexpr sMaterialBlockAttributeType kMaterialBlockAttributeTypes[] = {
    {"float1", kKRTypedFloat1, 1},
    {"float2", kKRTypedFloat2, 2},
    {"float3", kKRTypedFloat3, 3},
    {"float4", kKRTypedFloat4, 4},
};

// The pass being built of the open shader block; null before any setter made it.
const cKRShaderPassDescription* MaterialBlockCurrentPass(cKRSceneGraphMaterialParser* parser) {
    cIKRMaterialShaderSet* set = parser->GetShaderSet();
    const int32_t pass = parser->BlockState().passIndex;
    if (set == nullptr || pass < 0) return nullptr;
    const cKRShaderDescription& description = set->GetDescription();
    return static_cast<size_t>(pass) < description.passes.size() ? &description.passes[size_t(pass)] : nullptr;
}

// Reads the shader set's description rather than the block state, so the answer follows the set as
// built so far. The stage and sampler blocks depend on it at the moment they open.
bool MaterialBlockHasPixelProgram(cKRSceneGraphMaterialParser* parser) {
    const cKRShaderPassDescription* pass = MaterialBlockCurrentPass(parser);
    return pass != nullptr && pass->pixelProgram;
}

// "attribute name type [default]" inside attributes.
class cMaterialAttributeCommand final : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    const char* GetName() override { return "attribute"; }
    int32_t Execute(cKRCommandArgs& args) override {
        RequireMode({cParser::kModeAttributes, cParser::kModeCreatingShader});
        uint32_t count = 0;
        const char** given = Arguments(args, &count, 2, 3);
        const sMaterialBlockAttributeType* type = nullptr;
        for (const auto& entry : kMaterialBlockAttributeTypes)
            if (std::strcmp(entry.name, given[1]) == 0) type = &entry;
        if (type == nullptr) throw cError("Unknown material attribute type");
        cKRTypedFloat4 value;  // the widest kind; its kind word is set below
        value.kind = type->kind;
        if (count == 3) {
            cKRExprValue evaluated;
            KRExprEvaluate(Parser()->GetEvaluator(), evaluated, given[2]);
            // A default must have exactly the width of its type: for float3, two elements are too
            // few and four are too many. Nothing is padded or cut off.
            if (evaluated.count > static_cast<int32_t>(type->floats)) throw cError("too many elements in expression");
            if (evaluated.count < static_cast<int32_t>(type->floats)) throw cError("too few elements in expression");
            for (uint32_t i = 0; i < type->floats; ++i) value.values[i] = evaluated.v[i];
        }
        cIKRMaterialAttributeTable* table = Parser()->GetAttributeTable();
        // Without a table the declaration has still been checked, but nothing is stored.
        if (table == nullptr) return 0;
        // The lookup passes the declared kind along with the name; whatever else the table refuses
        // is reported by the AddAttribute test that follows.
        if (table->FindAttribute(given[0], type->kind).name != nullptr)
            throw cError("Material attribute already defined");
        if (!table->AddAttribute(given[0], value)) throw cError("Cannot add material attribute '%s'", given[0]);
        return 0;
    }
};

// "attributes": a new attribute table named after the material.
class cMaterialAttributesBlock final : public cKRMaterialBlockCommand {
public:
    using cKRMaterialBlockCommand::cKRMaterialBlockCommand;
    const char* GetName() override { return "attributes"; }
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        const int32_t result = cKRMaterialBlockCommand::SetParser(parser, context);
        Own(new cMaterialAttributeCommand(Parser()));
        return result;
    }
    int32_t Execute(cKRCommandArgs& args) override {
        Arguments(args, nullptr, 0, 0);
        cKRAutoRef<cIKRMaterialAttributeTable> table;
        if (!KRCreateInstance(cKRMaterialAttributeTable::kCLSID, table.Receive()) || !table)
            throw cError("Cannot create the attribute table");
        table->SetName(Parser()->GetCurrentMaterialName().c_str());
        Parser()->SetAttributeTable(table.Get());
        // Opened only once the new table is with the parser, so the attribute commands inside add
        // to this table and not to an earlier one.
        Open();
        return 0;
    }
};

// "preCreate -viewerRenderType t -lights type count ... -deformations": what the shader
// cache precaches the material for.
class cMaterialPreCreateCommand final : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    const char* GetName() override { return "preCreate"; }
    int32_t Execute(cKRCommandArgs& args) override {
        // Precache hints are gathered in the attributes mode alone. In another mode the command
        // returns before it reads its arguments, so it adds nothing to the lists and does not
        // report bad switches either.
        if (Mode() != cParser::kModeAttributes) return 0;
        Arguments(args, nullptr, 0, 0);
        // The switch may be repeated: each turn takes one occurrence, and a null result ends the
        // loop.
        while (const char** type = args.GetSwitchArgs("viewerRenderType", 1))
            Parser()->RenderTypes().push_back(RenderType(type[0]));
        uint32_t count = 0;
        // Any number of words is let through here, because AddLightCountSet checks that they form
        // pairs. Each occurrence of the switch becomes one light count set.
        while (const char** lights = args.GetSwitchArgs("lights", &count, 0, kMaterialBlockMaxSwitchArgs))
            AddLightCountSet(lights, count);
        if (args.TakeSwitch("deformations")) Parser()->SetDeformations(true);
        // Has to come after all the switches above were taken, or known ones would count as
        // unhandled.
        args.CheckUnhandledSwitches();
        return 0;
    }

private:
    // Turns pairs of light type and count into one record of twelve counts, indexed by type, and
    // appends it to the parser's flat list, where record k of these starts at 12 * k. The append
    // comes last, so a refused pair leaves the list as it was.
    void AddLightCountSet(const char** words, uint32_t count) {
        if (count < 2 || count % 2 != 0) throw cError("Bad -lights switch param count");
        std::array<int32_t, kMaterialBlockLightTypes> counts{};
        int32_t standard = 0;
        int32_t special = 0;
        for (uint32_t i = 0; i < count; i += 2) {
            // Unsigned, so that a negative keyword value would turn into a huge one and fail the
            // range test below, which guards the index into counts.
            const auto type = static_cast<uint32_t>(Keyword(eKRMaterialKeywords::kLightTypes, words[i]));
            const int32_t n = Parser()->EvalInt(words[i + 1]);
            // A negative count would make the running totals of the contexts wrap.
            if (n < 0) throw cError("Bad light count %d", n);
            if (type >= kMaterialBlockLightTypes) throw cError("Unknown enum '%s'", words[i]);
            // Each sum is checked before the next is added: no overflow however many pairs.
            int32_t& group = type < kMaterialBlockFirstSpecialLight ? standard : special;
            const int32_t limit = type < kMaterialBlockFirstSpecialLight ? kMaterialBlockMaxStandardLights
                                                                         : kMaterialBlockMaxSpecialLights;
            // With 6 standard lights already counted, limit - group is 2: a further 2 is accepted
            // and makes 8, while a further 3 throws. The special lights have their own total, so
            // they take nothing from this one.
            if (n > limit - group) throw cError("Too many lights");
            group += n;
            // Added, not assigned, because a type may come in more than one pair: counts of 1 and
            // 2 for the same type make 3.
            counts[type] += n;
        }
        std::vector<int32_t>& sets = Parser()->LightCountSets();
        sets.insert(sets.end(), counts.begin(), counts.end());
    }
};

// "stage": one texture stage of a fixed-function cascade.
class cMaterialStageBlock final : public cKRMaterialBlockCommand {
public:
    using cKRMaterialBlockCommand::cKRMaterialBlockCommand;
    const char* GetName() override { return "stage"; }
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        const int32_t result = cKRMaterialBlockCommand::SetParser(parser, context);
        KRAddMaterialSamplerCommands(Parser(), this, true);
        return result;
    }
    int32_t Execute(cKRCommandArgs& args) override {
        // Opened before the mode test: in a mode that builds no shader the stage is still entered
        // as a block, and only its own work is skipped. The sampler, pass and shader blocks do the
        // same.
        Open();
        if (Mode() != cParser::kModeShader) return 0;
        Arguments(args, nullptr, 0, 0);
        sKRMaterialBlockState& block = Parser()->BlockState();
        if (block.inStage) throw cError("Nested stage block");
        if (MaterialBlockHasPixelProgram(Parser()))
            throw cError("Cannot use texture stage state cascade with a pixel program");
        // The device has no more stages than samplers.
        if (block.stageIndex + 1 >= static_cast<int32_t>(kShaderTextureStages)) throw cError("Too many texture stages");
        block.inStage = true;
        // Unlike inStage this stays set when the stage closes. The sampler block and the end of
        // the pass use it to refuse a mix, which also catches a pixel program that comes after the
        // stages.
        block.stageDeclared = true;
        // Raised only after the limit test, so the highest index is kShaderTextureStages - 1 and a
        // refused stage does not change the state.
        ++block.stageIndex;
        // A stage works on one sampler, the one with its own number; a sampler block can put
        // several registers in this list.
        block.samplers.assign(1, static_cast<uint32_t>(block.stageIndex));
        return 0;
    }
    void EndBlock() override {
        sKRMaterialBlockState& block = Parser()->BlockState();
        // stageIndex is left alone, so the next stage block goes on counting from it.
        block.inStage = false;
        block.samplers.clear();
    }
};

// "sampler name-or-register": the sampler registers of a programmable pass.
class cMaterialSamplerBlock final : public cKRMaterialBlockCommand {
public:
    using cKRMaterialBlockCommand::cKRMaterialBlockCommand;
    const char* GetName() override { return "sampler"; }
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        const int32_t result = cKRMaterialBlockCommand::SetParser(parser, context);
        KRAddMaterialSamplerCommands(Parser(), this, false);
        return result;
    }
    int32_t Execute(cKRCommandArgs& args) override {
        Open();
        if (Mode() != cParser::kModeShader) return 0;
        const char** given = Arguments(args, nullptr, 1, 1);
        sKRMaterialBlockState& block = Parser()->BlockState();
        if (block.inSampler) throw cError("Nested sampler block");
        // The pixel program has to stand before its samplers in the pass, since the test looks at
        // what the shader set holds now.
        if (!MaterialBlockHasPixelProgram(Parser())) throw cError("No pixel program defined");
        if (block.stageDeclared) throw cError("Cannot mix sampler definitions with texture stage state cascade");
        // The word is first looked up as a sampler name of the pixel program. Only when that
        // yields no register is it evaluated as a number, so a sampler's name wins over an
        // expression spelled the same.
        std::vector<uint32_t> registers = NamedRegisters(given[0]);
        if (registers.empty()) {
            const int32_t reg = Parser()->EvalInt(given[0]);
            if (reg < 0 || reg >= static_cast<int32_t>(kShaderTextureStages)) throw cError("Bad sampler #");
            registers.assign(1, static_cast<uint32_t>(reg));
        }
        // The state changes only after all the checks and lookups have passed, so an error leaves
        // no half-opened sampler behind.
        block.inSampler = true;
        block.samplers = std::move(registers);
        return 0;
    }
    void EndBlock() override {
        sKRMaterialBlockState& block = Parser()->BlockState();
        block.inSampler = false;
        block.samplers.clear();
    }

private:
    // The registers of the pixel program's sampler of that name; none when there is no
    // such sampler.
    std::vector<uint32_t> NamedRegisters(const char* name) const {
        std::vector<uint32_t> registers;
        nKRGraphic4::cIShaderConstantTable* table = Parser()->GetPixelConstantTable();
        if (table == nullptr) return registers;
        nKRGraphic4::sShaderSampler sampler;
        table->FindSampler(&sampler, name);
        // A null name is how a failed lookup shows; the empty list then makes Execute read the
        // word as a register number.
        if (sampler.name == nullptr) return registers;
        // One name may stand for several registers, and all of them become the block's samplers. A
        // register outside the stage range refuses the whole name instead of being dropped.
        for (int32_t i = 0; i < sampler.count; ++i) {
            const int32_t reg = sampler.registers[i];
            if (reg < 0 || reg >= static_cast<int32_t>(kShaderTextureStages)) throw cError("Bad sampler #");
            registers.push_back(static_cast<uint32_t>(reg));
        }
        return registers;
    }
};

// "pass -fixedFunction -useGeomVertexDataState -modifiedEachFrameHint -renderEachFrame
// -renderAlways -clipAlways".
class cMaterialPassBlock final : public cKRMaterialBlockCommand {
public:
    using cKRMaterialBlockCommand::cKRMaterialBlockCommand;
    const char* GetName() override { return "pass"; }
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        const int32_t result = cKRMaterialBlockCommand::SetParser(parser, context);
        Own(new cMaterialStageBlock(Parser()));
        Own(new cMaterialSamplerBlock(Parser()));
        // The shader block owns such a command too, so a program may stand inside a pass or
        // directly in the shader.
        Own(KRNewShaderProgramBlockCommand(Parser()));
        KRAddMaterialControllerCommands(Parser(), this);
        KRAddMaterialRenderStateCommands(Parser(), this);
        KRAddMaterialTransformCommands(Parser(), this);
        return result;
    }
    int32_t Execute(cKRCommandArgs& args) override {
        Open();
        if (Mode() != cParser::kModeShader) return 0;
        Arguments(args, nullptr, 0, 0);
        sKRMaterialBlockState& block = Parser()->BlockState();
        if (block.inPass) throw cError("Nested pass block");
        cIKRMaterialShaderSet* set = Parser()->GetShaderSet();
        if (set == nullptr) throw cError("Syntax error -- unexpected command");
        block.ClearPassState();
        // The constant table of an earlier pass must not resolve sampler names in this one.
        Parser()->SetPixelConstantTable(nullptr);
        block.inPass = true;
        // Passes are numbered in the order they appear, and the highest index accepted is
        // kMaxPasses - 1. The number is kept when the pass ends, so the next pass takes the one
        // after it.
        const int32_t pass = ++block.passIndex;
        if (pass >= cIKRMaterialShaderSet::kMaxPasses) throw cError("Too many passes");
        // Made here, so that a pass without switches exists as well.
        set->SetUseGeomVertexDataState(pass, args.TakeSwitch("useGeomVertexDataState"));
        // When this switch is missing the set keeps the flag it has, for instance from a cloned
        // default state, whereas useGeomVertexDataState above is written either way.
        if (args.TakeSwitch("modifiedEachFrameHint")) set->SetModifiedEachFrameHint(pass, true);
        // Taken into a variable first. Inside the || below, a given -renderAlways would skip the
        // second call, and -renderEachFrame would stay behind for CheckUnhandledSwitches to
        // refuse.
        const bool eachFrame = args.TakeSwitch("renderEachFrame");
        if (args.TakeSwitch("renderAlways") || eachFrame) set->SetRenderEachFrame(pass, true);
        if (args.TakeSwitch("clipAlways")) set->SetClipAlways(pass, true);
        if (args.TakeSwitch("fixedFunction")) MakeFixedFunction(set, pass);
        args.CheckUnhandledSwitches();
        return 0;
    }
    // Makes the checks that need the whole pass: its programs, stages and output format may come
    // in varying order, so only now is it known what is missing. An output format and a preprocess
    // vertex program require each other, and a vertex program may be absent only in a
    // fixed-function pass.
    void EndBlock() override {
        sKRMaterialBlockState& block = Parser()->BlockState();
        if (Mode() != cParser::kModeShader || !block.inPass) return;
        // Turned off before the checks, so that an error thrown by one of them does not leave the
        // pass marked as open.
        block.inPass = false;
        const cKRShaderPassDescription* pass = MaterialBlockCurrentPass(Parser());
        const bool vertexProgram = pass != nullptr && pass->vertexProgram;
        const bool preprocess = pass != nullptr && pass->preprocessVertexProgram;
        const bool pixelProgram = pass != nullptr && pass->pixelProgram;
        if (!block.fixedFunction && !vertexProgram) throw cError("Missing vertex program");
        if (!block.outputFormat.empty() && !preprocess) throw cError("Missing preprocess vertex program");
        if (preprocess && block.outputFormat.empty()) throw cError("Missing output vertex format");
        if (pixelProgram && block.stageDeclared)
            throw cError("Cannot use texture stage state cascade with a pixel program");
        // Reads the collected elements and the pass index from the block state, so it has to run
        // before ClearPassState.
        if (!block.outputFormat.empty()) SetOutputFormat(block);
        Parser()->SetPixelConstantTable(nullptr);
        block.ClearPassState();
    }

private:
    void MakeFixedFunction(cIKRMaterialShaderSet* set, int32_t pass) {
        cKRAutoRef<cIShaderController> controller;
        if (!KRCreateInstance(cShaderControllerFixedFunctionPass::kCLSID, controller.Receive()) || !controller)
            throw cError("Cannot create the fixed-function pass controller");
        set->AddPassController(pass, controller.Get());
        set->SetVertexProgram(pass, nullptr);
        // EndBlock accepts this flag in place of a vertex program, and RequireFixedFunctionPass
        // tests it. It is set last, so a controller that cannot be created leaves it off.
        Parser()->BlockState().fixedFunction = true;
    }
    void SetOutputFormat(const sKRMaterialBlockState& block) {
        nKRGraphic4::cIVertexFormatRegistry* registry = nKRGraphic4::GetVertexFormatRegistry();
        // The format is put together in the registry itself, between BeginFormat and CommitFormat.
        // If another one is under way there, this is an error, so that the elements of the two do
        // not mix.
        if (registry->IsBuilding()) throw cError("Cannot build the output vertex format");
        registry->BeginFormat();
        for (const auto& element : block.outputFormat)
            registry->AddElement(0, element.type, element.usage, element.usageIndex);
        cKRAutoRef<nKRGraphic4::cIVertexFormat> format;
        registry->CommitFormat(format.Receive());
        // A format that stays null after the commit is the sign that the registry could not build
        // it.
        if (!format) throw cError("Cannot build the output vertex format");
        Parser()->GetShaderSet()->SetOutputVertexFormat(block.passIndex, format.Get());
    }
};

// "shader -layer n -ignoreDefaultState": one try at a validated shader.
class cMaterialShaderBlock final : public cKRMaterialBlockCommand {
public:
    using cKRMaterialBlockCommand::cKRMaterialBlockCommand;
    const char* GetName() override { return "shader"; }
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        const int32_t result = cKRMaterialBlockCommand::SetParser(parser, context);
        KRAddMaterialPredicateCommands(Parser(), this, true);
        Own(KRNewPassBlockCommand(Parser()));
        Own(KRNewShaderProgramBlockCommand(Parser()));
        return result;
    }
    int32_t Execute(cKRCommandArgs& args) override {
        Open();
        // Shader blocks are tried in order until one validates. If the first of three fails, the
        // mode is kModeValidationFailed and the second is tried; if that one passes, the mode is
        // kModeShaderValid and the third is skipped here without being built.
        if (!ModeIs({cParser::kModeCreatingShader, cParser::kModeValidationFailed})) {
            if (Mode() == cParser::kModeShader) throw cError("Nested shader block");
            return 0;
        }
        Arguments(args, nullptr, 0, 0);
        int32_t layer = 0;
        if (const char** value = args.GetSwitchArgs("layer", 1)) layer = Parser()->EvalInt(value[0]);
        const bool ignoreDefault = args.TakeSwitch("ignoreDefaultState");
        args.CheckUnhandledSwitches();
        // The mode changes only after the arguments have been checked, so a bad switch leaves it
        // as it was. From here on the pass, stage and sampler commands inside do their work.
        Parser()->SetMode(cParser::kModeShader);
        sKRMaterialBlockState& block = Parser()->BlockState();
        // Drops everything an earlier try left behind, the pass index included, so the passes of
        // this shader are numbered anew.
        block = sKRMaterialBlockState{};
        block.inShader = true;
        if (Parser()->IsVerbose())
            cBQDebugMessage(kMaterialBlockMessageLevel, __FILE__, __LINE__)
                .Log(kMaterialBlockValidationGroup, kMaterialBlockVerboseLevel,
                     "Creating/validating shader for material '%s'\n", Parser()->GetCurrentMaterialName().c_str());
        cKRAutoRef<cIKRMaterialShaderSet> set;
        // The shader starts from the default state of the current render type, if there is one and
        // -ignoreDefaultState is not given; otherwise it starts from a new set. The default is
        // cloned, so that the commands of this block do not alter it for later shaders.
        cIKRMaterialShaderSet* base =
            ignoreDefault ? nullptr : Parser()->GetDefaultState(Parser()->GetShaderContext().GetRenderType());
        const bool made = base != nullptr ? base->Clone(cIKRMaterialShaderSet::kIID, set.ReceiveVoid())
                                          : KRCreateInstance(cKRMaterialShaderSet::kCLSID, set.Receive());
        if (!made || !set) throw cError("Cannot create the shader set");
        // Written even without -layer, so a layer that came with the cloned default state is
        // replaced by 0.
        set->SetLayer(layer);
        Parser()->SetShaderSet(set.Get());
        return 0;
    }
    void EndBlock() override {
        if (Mode() != cParser::kModeShader) return;
        // Held here before the parser lets go of the set, because its description is still needed
        // for the validation below.
        cKRAutoRef<cIKRMaterialShaderSet> set(Parser()->GetShaderSet());
        Parser()->SetShaderSet(nullptr);
        Parser()->BlockState() = sKRMaterialBlockState{};
        cKRAutoRef<cIKRSceneGraphShader> shader;
        bool valid = set && KRCreateInstance(cIKRSceneGraphShader::kCLSID, shader.Receive()) && shader;
        // Each step runs only if the one before succeeded, so a missing set or shader counts as a
        // failed validation and is never called.
        valid = valid && shader->InitDeviceResourcesAndValidate(nKRGraphic4::GetCurrentDevice(), set->GetDescription(),
                                                                Parser()->GetDeviceBuffers(),
                                                                Parser()->GetShaderContext(), Parser()->IsVerbose());
        if (valid) {
            Parser()->SetShader(shader.Get());
            Parser()->SetMode(cParser::kModeShaderValid);
        } else {
            // A shader that does not validate is no parse error: nothing is thrown, and this mode
            // lets the next shader block have its try.
            Parser()->SetMode(cParser::kModeValidationFailed);
        }
    }
};

// "material": groups a definition's attributes, preCreate and shader parts.
class cMaterialBlock final : public cKRMaterialBlockCommand {
public:
    using cKRMaterialBlockCommand::cKRMaterialBlockCommand;
    const char* GetName() override { return "material"; }
    // The command tree grows from here: this block makes attributes, preCreate and shader, shader
    // makes pass, and pass makes stage and sampler, each in its own SetParser.
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        const int32_t result = cKRMaterialBlockCommand::SetParser(parser, context);
        Own(new cMaterialAttributesBlock(Parser()));
        Own(new cMaterialPreCreateCommand(Parser()));
        Own(KRNewShaderBlockCommand(Parser()));
        return result;
    }
    int32_t Execute(cKRCommandArgs& args) override {
        // Unlike the stage, sampler and pass blocks, which quietly skip their work in other modes,
        // a material in a wrong mode is an error, raised before the block opens.
        RequireMode({cParser::kModeAttributes, cParser::kModeCreatingShader});
        Arguments(args, nullptr, 0, 0);
        Open();
        return 0;
    }
};

}  // namespace

// The block classes are local to this file, so other code gets them through these functions. The
// caller takes charge of the new command, as the blocks above do by handing it to Own.
cIKRCommand* KRNewMaterialBlockCommand(cKRSceneGraphMaterialParser* parser) { return new cMaterialBlock(parser); }
cIKRCommand* KRNewShaderBlockCommand(cKRSceneGraphMaterialParser* parser) { return new cMaterialShaderBlock(parser); }
cIKRCommand* KRNewPassBlockCommand(cKRSceneGraphMaterialParser* parser) { return new cMaterialPassBlock(parser); }

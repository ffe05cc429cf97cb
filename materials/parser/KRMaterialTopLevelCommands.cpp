// The top-level commands of the material language: definitions, default states, the
// default material and the switches of the program machinery.
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/script/KRCommandError.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/shaders/KRGraphic4ShaderProgramsManager.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "materials/manager/KRSceneGraphMaterialManager.h"
#include "materials/parser/KRMaterialCommand.h"
#include "materials/shaders/IShaderControllerContextPredicate.h"
#include "materials/shaders/KRMaterialShaderSet.h"

#include <string>

using nKRCommandParser::cError;
using cParser = cKRSceneGraphMaterialParser;

namespace {

constexpr char kMaterialTopValidationGroup[] = "Shader validation";
// The level given to Log; kMaterialTopMessageLevel is the one the message object itself is built
// with.
constexpr int32_t kMaterialTopVerboseLevel = 4;
constexpr int32_t kMaterialTopMessageLevel = 8;
// The flags a script's definition is registered with.
constexpr uint32_t kMaterialTopDefinitionFlags = 1;
// The render type no context has: a default state that failed never validates.
constexpr int32_t kMaterialTopNoRenderType = 16;

// "flushMaterials": forgets the default states and material, marks every definition stale
// and drops the program fragments and cached programs.
class cMaterialFlushCommand final : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    const char* GetName() override { return "flushMaterials"; }
    // Both checks come before the first change, so a refused call leaves the default states, the
    // definitions and the programs as they were.
    int32_t Execute(cKRCommandArgs& args) override {
        RequireTopLevel();
        Arguments(args, nullptr, 0, 0);
        Parser()->ClearDefaultStates();
        Parser()->SetDefaultMaterialName("");
        // The definitions are only marked here. bindMaterials is the command that loads them
        // again, so a script runs it after this one.
        GetKRSceneGraphMaterialManager()->InvalidateDefinitions();
        nKRGraphic4::GetShaderProgramsManager()->Reset();
        return 0;
    }
};

// "bindMaterials": loads the stale definitions again.
class cMaterialBindCommand final : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    const char* GetName() override { return "bindMaterials"; }
    int32_t Execute(cKRCommandArgs& args) override {
        RequireTopLevel();
        Arguments(args, nullptr, 0, 0);
        GetKRSceneGraphMaterialManager()->ReloadInvalidDefinitions();
        return 0;
    }
};

// "enableSoftwareVertexPrograms": turns on one mode flag of the current device. It takes no
// argument and passes true only, so it cannot turn the flag off again.
class cMaterialSoftwareProgramsCommand final : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    const char* GetName() override { return "enableSoftwareVertexPrograms"; }
    int32_t Execute(cKRCommandArgs& args) override {
        RequireTopLevel();
        Arguments(args, nullptr, 0, 0);
        nKRGraphic4::ChangeDeviceModeFlags(cParser::kModeFlagSoftwareVertexPrograms, true);
        return 0;
    }
};

// "enableShaderProgramDebugging -vertex -pixel": programs are built with debug information.
class cMaterialProgramDebuggingCommand final : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    const char* GetName() override { return "enableShaderProgramDebugging"; }
    int32_t Execute(cKRCommandArgs& args) override {
        RequireTopLevel();
        Arguments(args, nullptr, 0, 0);
        const bool vertex = args.TakeSwitch("vertex");
        const bool pixel = args.TakeSwitch("pixel");
        // Both known switches must be taken before this check, since a switch still in args counts
        // as unhandled. A misspelt one is thus caught before any setting changes.
        args.CheckUnhandledSwitches();
        if (!vertex && !pixel) throw cError("Must specify one or more switches");
        Parser()->SetProgramDebugging(true);
        nKRGraphic4::ChangeDeviceModeFlags(
            pixel ? cParser::kModeFlagPixelProgramDebugging : cParser::kModeFlagVertexProgramDebugging, true);
        return 0;
    }
};

// "defaultMaterial name": the definition that CreateShader runs when a material's own definition
// made no shader. The name is stored as given; whether it is a plain macro name is tested only
// when it is used, so a bad name passes here without an error.
class cMaterialDefaultMaterialCommand final : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    const char* GetName() override { return "defaultMaterial"; }
    int32_t Execute(cKRCommandArgs& args) override {
        RequireTopLevel();
        const char** given = Arguments(args, nullptr, 1, 1);
        Parser()->SetDefaultMaterialName(given[0]);
        return 0;
    }
};

// "setDefinition" inside materialDefinition: the definition's material type.
class cMaterialSetDefinitionCommand final : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    const char* GetName() override { return "setDefinition"; }
    // The type set here is the name of the macro that the parser later runs for the material (see
    // DefinitionNameOf). It can be set once: a second setDefinition in the same block is an error
    // and leaves the first type in place.
    int32_t Execute(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 1, 1);
        cIMaterialDefinition* definition = Parser()->GetDefinitionUnderConstruction();
        if (definition == nullptr) return 0;
        const char* type = definition->GetMaterialType();
        if (type != nullptr && type[0] != '\0') throw cError("Multiple setShaders encountered");
        definition->SetMaterialType(given[0]);
        return 0;
    }
};

// "addParam name value" inside materialDefinition: stores a property of the definition. When a
// shader is made, SetMaterialVariables turns each property into a script variable of the
// material's namespace, but passes over names with a ':' or a control byte.
class cMaterialAddParamCommand final : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    const char* GetName() override { return "addParam"; }
    int32_t Execute(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 2, 2);
        if (cIMaterialDefinition* definition = Parser()->GetDefinitionUnderConstruction())
            definition->SetProperty(given[0], given[1]);
        return 0;
    }
};

// "materialDefinition name": a definition built in the script's own namespace of that name
// and registered with the material manager at its end.
class cMaterialDefinitionBlock final : public cKRMaterialBlockCommand {
public:
    using cKRMaterialBlockCommand::cKRMaterialBlockCommand;
    const char* GetName() override { return "materialDefinition"; }
    // The inner commands are made here and owned by the block, after the base class has been given
    // the parser they work through.
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        const int32_t result = cKRMaterialBlockCommand::SetParser(parser, context);
        Own(new cMaterialSetDefinitionCommand(Parser()));
        Own(new cMaterialAddParamCommand(Parser()));
        return result;
    }
    int32_t Execute(cKRCommandArgs& args) override {
        RequireTopLevel();
        const char** given = Arguments(args, nullptr, 1, 1);
        // One definition at a time: a nested block would leave the outer one half-made.
        if (Parser()->GetDefinitionUnderConstruction() != nullptr) throw cError("Nested materialDefinition block");
        // The object is created before the namespace is entered and before the parser learns of
        // it, so a failure here leaves nothing to undo.
        cKRAutoRef<cIMaterialDefinition> definition;
        if (!KRCreateInstance(cKRSceneGraphMaterialManager::kDefinitionType, definition.Receive()) || !definition)
            throw cError("Cannot create material definition '%s'", given[0]);
        definition->SetName(given[0]);
        Parser()->EnterNamespace(NamespaceOf(given[0]).c_str());
        Parser()->SetDefinitionUnderConstruction(definition.Get());
        Open();
        return 0;
    }
    // The local reference is taken before the parser's is dropped, so the definition survives
    // until it is registered. RecoverAfterError clears the parser's definition after an error,
    // hence the null test: a broken block registers nothing.
    void EndBlock() override {
        cKRAutoRef<cIMaterialDefinition> definition(Parser()->GetDefinitionUnderConstruction());
        Parser()->SetDefinitionUnderConstruction(nullptr);
        Parser()->LeaveNamespace();
        if (definition) GetKRSceneGraphMaterialManager()->RegisterDefinition(definition.Get(), kMaterialTopDefinitionFlags);
    }

private:
    // The name as one namespace level: ':' and control bytes would reach other scopes.
    static std::string NamespaceOf(const char* name) {
        // "Stone:Wet" becomes "Stone_Wet". Letters keep their case here, and bytes of 0x80 and
        // above pass unchanged.
        std::string out = name;
        for (char& c : out) {
            const auto u = static_cast<unsigned char>(c);
            if (u == ':' || u < 0x20 || u == 0x7f) c = '_';
        }
        return out;
    }
};

// "defaultState renderType": the states every shader block of that viewer render type
// starts from (unless it ignores them).
class cMaterialDefaultStateBlock final : public cKRMaterialBlockCommand {
public:
    using cKRMaterialBlockCommand::cKRMaterialBlockCommand;
    const char* GetName() override { return "defaultState"; }
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        const int32_t result = cKRMaterialBlockCommand::SetParser(parser, context);
        KRAddMaterialPredicateCommands(Parser(), this, false);
        KRAddMaterialRenderStateCommands(Parser(), this);
        KRAddMaterialDefaultSamplerCommands(Parser(), this);
        return result;
    }
    // The new shader set is stored as the default state at once, before the block's commands run.
    // They fill the stored object, so EndBlock has nothing left to store, and an earlier state of
    // the same render type is replaced as soon as the block opens.
    int32_t Execute(cKRCommandArgs& args) override {
        RequireTopLevel();
        const char** given = Arguments(args, nullptr, 1, 1);
        const int32_t type = RenderType(given[0]);
        if (Parser()->IsVerboseNow())
            cBQDebugMessage(kMaterialTopMessageLevel, __FILE__, __LINE__)
                .Log(kMaterialTopValidationGroup, kMaterialTopVerboseLevel, "Creating/validating default state setup\n");
        cKRAutoRef<cIKRMaterialShaderSet> set;
        if (!KRCreateInstance(cKRMaterialShaderSet::kCLSID, set.Receive()) || !set)
            throw cError("Cannot create the default state of render type %d", type);
        // RecoverAfterError looks for this mode to find an interrupted default state and bring the
        // parser back to top level.
        Parser()->SetMode(cParser::kModeDefaultState);
        Parser()->SetDefaultState(static_cast<uint32_t>(type), set.Get());
        Parser()->SetShaderSet(set.Get());
        sKRMaterialBlockState& block = Parser()->BlockState();
        block.samplers.clear();
        // The block starts with every texture stage in the list, 0 up to kShaderTextureStages - 1,
        // in place of whatever an earlier block left there. EndBlock empties the list again.
        for (uint32_t r = 0; r < kShaderTextureStages; ++r) block.samplers.push_back(r);
        Open();
        return 0;
    }
    // A state that failed validation is still stored in the parser, since Execute put it there. It
    // is not taken out but given a render type requirement that no context meets. The mode has to
    // be read before it is set back to top level, or the failure would be lost.
    void EndBlock() override {
        if (Mode() == cParser::kModeValidationFailed) {
            if (cKRAutoRef<cIShaderControllerContextPredicate> predicate = Predicate())
                predicate->SetViewerRenderTypeRequirement(kMaterialTopNoRenderType);
        }
        Parser()->SetMode(cParser::kModeTopLevel);
        Parser()->SetShaderSet(nullptr);
        Parser()->BlockState().samplers.clear();
    }
};

}  // namespace

// Called from the parser's Init by way of AddMaterialCommands. Only commands that may stand at top
// level belong here; setDefinition and addParam are added by their block in its SetParser, so they
// are not known outside it.
void KRAddMaterialTopLevelCommands(cKRSceneGraphMaterialParser* parser) {
    cIKRCommand* const commands[] = {
        new cMaterialFlushCommand(parser),
        new cMaterialBindCommand(parser),
        new cMaterialSoftwareProgramsCommand(parser),
        new cMaterialProgramDebuggingCommand(parser),
        new cMaterialDefinitionBlock(parser),
        new cMaterialDefaultStateBlock(parser),
        new cMaterialDefaultMaterialCommand(parser),
        KRNewMaterialBlockCommand(parser),
        KRNewShaderProgramBlockCommand(parser),
    };
    // held keeps a reference to the new command while it is added and lets go at the end of each
    // round, which leaves the parser as the owner.
    for (cIKRCommand* command : commands) {
        cKRAutoRef<cIKRCommand> held(command);
        parser->AddCommand(held.Get());
    }
}

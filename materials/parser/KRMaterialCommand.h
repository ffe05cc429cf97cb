#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/script/KRCommand.h"
#include "framework/script/KRCommandArgs.h"
#include "framework/script/KRCommandSet.h"
#include "materials/parser/KRMaterialKeywordTables.h"
#include "materials/parser/KRSceneGraphMaterialParser.h"
#include "materials/shaders/ShaderControllerParameters.h"

#include <cstdint>
#include <initializer_list>

class cIShaderControllerContextPredicate;

// What the commands of the material language share: their parser (the owner that
// registered them), the checks of mode and argument count, and the expression readers
// whose messages the language fixes.
class cKRMaterialCommandSupport {
public:
    explicit cKRMaterialCommandSupport(cKRSceneGraphMaterialParser* parser) : mParser(parser) {}

protected:
    cKRSceneGraphMaterialParser* Parser() const { return mParser; }
    int32_t Mode() const { return mParser->GetMode(); }
    bool ModeIs(std::initializer_list<int32_t> modes) const;
    // "Must appear as a top level command" outside top level.
    void RequireTopLevel() const;
    // "Syntax error -- unexpected command" outside the modes.
    void RequireMode(std::initializer_list<int32_t> modes) const;
    // The plain arguments, "Wrong number of arguments" outside [minimum, maximum].
    static const char** Arguments(cKRCommandArgs& args, uint32_t* count, uint32_t minimum, uint32_t maximum);
    // A keyword of one of the language's tables ("Unknown enum '%s'").
    static int32_t Keyword(eKRMaterialKeywords table, const char* word);
    // The nearest integer, the int32 bounds for values beyond them (0 for not-a-number).
    static int32_t RoundedInt(float value);
    // A viewer render type 0-15 ("Viewer render type out of range").
    int32_t RenderType(const char* expression) const;
    // An expression of 1 or 2 elements: first and count (1 when absent); "Too many
    // elements in expression" for more, "Too few elements in expression" for none.
    void IndexRange(const char* expression, int32_t* first, int32_t* count, bool* hasCount) const;
    // A value or "@" attribute reference: a scalar takes a float1 attribute; a colour a
    // float4 (alpha 12 bytes on) or a float3 (alpha 1.0), or a constant of 3 or 4 elements.
    // "unknown attribute name" for a name not in the table or without a table.
    sShaderScalarSource ScalarSource(const char* word) const;
    void ColorSource(const char* word, sShaderColorSource* rgb, sShaderScalarSource* alpha) const;
    // The open pass of the open shader block; "Syntax error -- unexpected command" without.
    int32_t CurrentPass() const;
    // "Not in a fixed function pass section" unless the open pass is fixed-function.
    void RequireFixedFunctionPass() const;
    // A new controller of the class, added to the open pass; out receives its parameter
    // interface.
    void AddPassController(uint32_t classId, uint32_t parameterIID, void** out) const;
    // The context predicate of the open shader or default-state set, made when missing;
    // null outside those blocks.
    cKRAutoRef<cIShaderControllerContextPredicate> Predicate() const;

private:
    cKRSceneGraphMaterialParser* mParser;
};

// A plain command of the language.
class cKRMaterialCommand : public cKRCommand, protected cKRMaterialCommandSupport {
public:
    using cKRMaterialCommandSupport::cKRMaterialCommandSupport;

protected:
    ~cKRMaterialCommand() override = default;
};

// A block command of the language: Execute opens the block (also when it does nothing in
// the current mode, so that its end always matches), its sub-commands are found inside.
class cKRMaterialBlockCommand : public cKRCommandSet, protected cKRMaterialCommandSupport {
public:
    using cKRMaterialCommandSupport::cKRMaterialCommandSupport;

protected:
    ~cKRMaterialBlockCommand() override = default;
    void Open() { GetParser()->PushCommandSet(this); }
    // Registers a new command object under this block.
    void Own(cIKRCommand* command) {
        cKRAutoRef<cIKRCommand> held(command);
        AddCommand(held.Get());
    }
};

// The command groups (one file each); the parser registers the top-level ones and they
// register their blocks' commands.
void KRAddMaterialTopLevelCommands(cKRSceneGraphMaterialParser* parser);
cIKRCommand* KRNewMaterialBlockCommand(cKRSceneGraphMaterialParser* parser);
cIKRCommand* KRNewShaderBlockCommand(cKRSceneGraphMaterialParser* parser);
cIKRCommand* KRNewPassBlockCommand(cKRSceneGraphMaterialParser* parser);
// The shaderProgram block (top level, shader and pass blocks) with its source, fragment
// and constant-binding commands.
cIKRCommand* KRNewShaderProgramBlockCommand(cKRSceneGraphMaterialParser* parser);
// The pass commands that attach the fixed-function, colour and state controllers.
void KRAddMaterialControllerCommands(cKRSceneGraphMaterialParser* parser, cIKRCommandSet* pass);
// The render-shader-context predicates: all of them for the shader block, only
// validateRenderShaderContext for the default-state block.
void KRAddMaterialPredicateCommands(cKRSceneGraphMaterialParser* parser, cIKRCommandSet* block, bool all);
// The render-state commands of default states and passes (renderTarget among them).
void KRAddMaterialRenderStateCommands(cKRSceneGraphMaterialParser* parser, cIKRCommandSet* block);
cIKRCommand* KRNewMaterialRenderTargetCommand(cKRSceneGraphMaterialParser* parser);
// The texture and sampler commands of a sampler block, with the fixed-function stage
// commands for a stage block; the default state's textureAddressing.
void KRAddMaterialSamplerCommands(cKRSceneGraphMaterialParser* parser, cIKRCommandSet* block, bool stage);
void KRAddMaterialDefaultSamplerCommands(cKRSceneGraphMaterialParser* parser, cIKRCommandSet* block);
// The texture-animation pass commands and the output vertex format; ffTextureMatrix for stages.
void KRAddMaterialTransformCommands(cKRSceneGraphMaterialParser* parser, cIKRCommandSet* pass);
cIKRCommand* KRNewMaterialTextureMatrixCommand(cKRSceneGraphMaterialParser* parser);

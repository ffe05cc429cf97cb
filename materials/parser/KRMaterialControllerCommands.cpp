// The pass commands that attach the fixed-function, colour and state controllers. Each
// acts only in a shader block's pass and is silent otherwise.
#include "framework/com/KRAutoRef.h"
#include "framework/script/KRCommandError.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "framework/com/KRCOM.h"
#include "materials/parser/KRMaterialCommand.h"
#include "materials/shaders/IKRMaterialShaderSet.h"
#include "materials/shaders/KRClipSpaceRectRenderer.h"
#include "materials/shaders/ShaderControllerColor.h"
#include "materials/shaders/ShaderControllerFixedFunction.h"
#include "materials/shaders/ShaderControllerFixedFunctionPass.h"
#include "materials/shaders/ShaderControllerStates.h"

using nKRCommandParser::cError;
using cParser = cKRSceneGraphMaterialParser;

namespace {

// lightRadiance takes only the standard types (ambient, directional, point, spot).
constexpr int32_t kControllerCommandsStandardLightTypes = 4;

// A controller command: Act runs in mode kModeShader only.
class cMaterialControllerCommand : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    // Returns 0 whether or not the command acted; a failure leaves as an exception thrown from
    // Act. Outside kModeShader the arguments are not looked at, so a wrong count or an unknown
    // switch goes unreported there.
    int32_t Execute(cKRCommandArgs& args) override {
        if (Mode() != cParser::kModeShader) return 0;
        Act(args);
        return 0;
    }

protected:
    // Implementations that take switches ask for each one they know before calling Done, because a
    // switch not taken by then counts as unhandled. Values are read before the controller is
    // added, so an error in one does not leave a half-configured controller in the pass.
    virtual void Act(cKRCommandArgs& args) = 0;
    // Every switch of the line was taken, else "Unhandled switches".
    static void Done(cKRCommandArgs& args) { args.CheckUnhandledSwitches(); }
};

class cMaterialDepthOffsetCommand final : public cMaterialControllerCommand {
public:
    using cMaterialControllerCommand::cMaterialControllerCommand;
    const char* GetName() override { return "ffDepthOffset"; }
    void Act(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 1, 1);
        Done(args);
        const int32_t offset = Parser()->EvalInt(given[0]);
        cKRAutoRef<cIShaderControllerFFDepthOffset> controller;
        AddPassController(cShaderControllerFFDepthOffset::kCLSID, cIShaderControllerFFDepthOffset::kIID,
                          controller.ReceiveVoid());
        controller->SetOffset(offset);
    }
};

// Takes two plain arguments: a word looked up in the light type table, then an index that is
// evaluated as an expression and so may be computed.
class cMaterialNonStandardLightCommand final : public cMaterialControllerCommand {
public:
    using cMaterialControllerCommand::cMaterialControllerCommand;
    const char* GetName() override { return "nonStandardLight"; }
    void Act(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 2, 2);
        Done(args);
        const int32_t type = Keyword(eKRMaterialKeywords::kLightTypes, given[0]);
        const int32_t index = Parser()->EvalInt(given[1]);
        cKRAutoRef<cIShaderControllerNonStandardLight> controller;
        AddPassController(cShaderControllerNonStandardLight::kCLSID, cIShaderControllerNonStandardLight::kIID,
                          controller.ReceiveVoid());
        controller->SetLight(type, index);
    }
};

// "renderClipSpaceRect": the pass draws a rectangle covering clip space in place of the
// entry's geometry.
class cMaterialClipSpaceRectCommand final : public cMaterialControllerCommand {
public:
    using cMaterialControllerCommand::cMaterialControllerCommand;
    const char* GetName() override { return "renderClipSpaceRect"; }
    void Act(cKRCommandArgs& args) override {
        Arguments(args, nullptr, 0, 0);
        Done(args);
        // Asked for first, so that without an open pass the command throws before a renderer is
        // created.
        const int32_t pass = CurrentPass();
        cKRAutoRef<cIKRPassRenderer> renderer;
        // A failed call and a successful one that yields no object are treated alike; past this
        // check the renderer is known to be non-null.
        if (!KRCreateInstance(cKRClipSpaceRectRenderer::kCLSID, renderer.Receive()) || !renderer)
            throw cError("Cannot create the clip-space rectangle renderer (class 0x%08x)",
                         cKRClipSpaceRectRenderer::kCLSID);
        // The renderer is set on the shader set by pass number and does not go through
        // AddPassController, since it takes over the drawing and is not a controller.
        Parser()->GetShaderSet()->SetPassRenderer(pass, renderer);
    }
};

// "ffIdentityModelTransform": the fixed-function pass draws in camera space.
class cMaterialIdentityModelCommand final : public cMaterialControllerCommand {
public:
    using cMaterialControllerCommand::cMaterialControllerCommand;
    const char* GetName() override { return "ffIdentityModelTransform"; }
    void Act(cKRCommandArgs& args) override {
        Arguments(args, nullptr, 0, 0);
        Done(args);
        // CurrentPass goes first so that a missing pass is reported as an unexpected command; the
        // fixed-function check then concerns a pass known to be open.
        const int32_t pass = CurrentPass();
        RequireFixedFunctionPass();
        // This command adds no controller. It finds the one that already represents the
        // fixed-function pass and changes its setting, so a pass without that controller gets the
        // same message as a pass of the wrong kind.
        cKRAutoRef<cIShaderControllerFixedFunctionPass> controller;
        if (!Parser()->GetShaderSet()->FindPassController(pass, cIShaderControllerFixedFunctionPass::kIID,
                                                          controller.ReceiveVoid()) ||
            !controller)
            throw cError("Not in a fixed function pass section");
        controller->SetUseGeometryTransform(false);
    }
};

class cMaterialScaleModelCommand final : public cMaterialControllerCommand {
public:
    using cMaterialControllerCommand::cMaterialControllerCommand;
    const char* GetName() override { return "ffScaleModelTransform"; }
    void Act(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 1, 1);
        Done(args);
        // Called only for its check: the result is dropped, but it throws when no pass is open,
        // ahead of the fixed-function message.
        CurrentPass();
        RequireFixedFunctionPass();
        // May be a constant or an "@" attribute reference, so the controller receives a source to
        // read from and not necessarily a fixed number.
        const sShaderScalarSource scale = ScalarSource(given[0]);
        cKRAutoRef<cIShaderControllerFFScaleModelTransform> controller;
        AddPassController(cShaderControllerFFScaleModelTransform::kCLSID,
                          cIShaderControllerFFScaleModelTransform::kIID, controller.ReceiveVoid());
        controller->SetScale(scale);
    }
};

// "ffLighting -enable b -localViewer b -normalizeNormals b".
class cMaterialLightingCommand final : public cMaterialControllerCommand {
public:
    using cMaterialControllerCommand::cMaterialControllerCommand;
    const char* GetName() override { return "ffLighting"; }
    void Act(cKRCommandArgs& args) override {
        Arguments(args, nullptr, 0, 0);
        // A switch left out takes the default given here. A bare "ffLighting" therefore means
        // lighting 1, localViewer 1 and normalizeNormals 0.
        const bool enable = Flag(args, "enable", true);
        const bool localViewer = Flag(args, "localViewer", true);
        const bool normalize = Flag(args, "normalizeNormals", false);
        Done(args);
        const int32_t pass = CurrentPass();
        nKRGraphic4::cFFLightingState state;
        state.lighting = enable ? 1 : 0;
        state.localViewer = localViewer ? 1 : 0;
        state.normalizeNormals = normalize ? 1 : 0;
        // The state is recorded for both values of enable, so that "-enable" with a false value
        // explicitly turns lighting off for the pass.
        Parser()->GetShaderSet()->AddPassState(pass, state);
        // Turning lighting off needs no controller and is accepted in any open pass; only turning
        // it on requires a fixed-function pass.
        if (!enable) return;
        RequireFixedFunctionPass();
        cKRAutoRef<cIShaderControllerFFLighting> controller;
        // Adding the controller is the whole effect. It has no settings to pass on here, so the
        // received interface is simply released at the end of the scope.
        AddPassController(cShaderControllerFFLighting::kCLSID, cIShaderControllerFFLighting::kIID,
                          controller.ReceiveVoid());
    }

private:
    // GetSwitchArgs gives null for a switch that is not on the line, which selects the default;
    // otherwise its one word is evaluated as a boolean expression. The call also marks the switch
    // as taken, so it must come before Done.
    bool Flag(cKRCommandArgs& args, const char* name, bool otherwise) const {
        const char** value = args.GetSwitchArgs(name, 1);
        return value ? Parser()->EvalBool(value[0]) : otherwise;
    }
};

// "ffMatCoef -amb c -diff c -spec c -emit c -ambAlpha a ... -specPow p -applyShapeColor i".
class cMaterialMatCoefCommand final : public cMaterialControllerCommand {
public:
    using cMaterialControllerCommand::cMaterialControllerCommand;
    const char* GetName() override { return "ffMatCoef"; }
    // Works in two phases: first all switches are read into local arrays, indexed 0 to 3 for
    // ambient, diffuse, specular and emissive, then the controller is added and only the values
    // that were given are set. The has flags carry the difference between "not given" and "given"
    // from one phase to the other.
    void Act(cKRCommandArgs& args) override {
        Arguments(args, nullptr, 0, 0);
        CurrentPass();
        RequireFixedFunctionPass();
        cKRAutoRef<cIShaderControllerFFMatCoef> c;
        // Read before the controller is added: a bad value leaves the pass as it was.
        sShaderColorSource rgb[4];
        // The alpha that comes with a colour: its fourth element, or 1.0 when the colour has
        // three. An alpha from its own switch is kept apart in alphaOnly, so that either can be
        // given without the other.
        sShaderScalarSource alpha[4];
        bool hasColor[4] = {};
        static constexpr const char* kColors[4] = {"amb", "diff", "spec", "emit"};
        static constexpr const char* kAlphas[4] = {"ambAlpha", "diffAlpha", "specAlpha", "emitAlpha"};
        sShaderScalarSource alphaOnly[4];
        bool hasAlpha[4] = {};
        for (int i = 0; i < 4; ++i) {
            if (const char** word = args.GetSwitchArgs(kColors[i], 1)) {
                ColorSource(word[0], &rgb[i], &alpha[i]);
                hasColor[i] = true;
            }
            if (const char** word = args.GetSwitchArgs(kAlphas[i], 1)) {
                alphaOnly[i] = ScalarSource(word[0]);
                hasAlpha[i] = true;
            }
        }
        const char** power = args.GetSwitchArgs("specPow", 1);
        const sShaderScalarSource powerSource = power ? ScalarSource(power[0]) : sShaderScalarSource{};
        const char** shape = args.GetSwitchArgs("applyShapeColor", 1);
        // The -1 is only a filler: without the switch SetShapeColorIndex is not called at all.
        const int32_t shapeIndex = shape ? Parser()->EvalInt(shape[0]) : -1;
        Done(args);
        AddPassController(cShaderControllerFFMatCoef::kCLSID, cIShaderControllerFFMatCoef::kIID, c.ReceiveVoid());
        // Plain calls: arrays of member-function pointers trip the sanitizer's bounds check.
        if (hasColor[0]) c->SetAmbient(rgb[0], alpha[0]);
        // The index must match the position in kColors and kAlphas; reordering those arrays
        // without these calls would send a colour to the wrong coefficient.
        if (hasColor[1]) c->SetDiffuse(rgb[1], alpha[1]);
        if (hasColor[2]) c->SetSpecular(rgb[2], alpha[2]);
        if (hasColor[3]) c->SetEmissive(rgb[3], alpha[3]);
        // The separate alphas are set after the colours, so they have the last word. With a
        // four-element "-diff" ending in 1.0 and "-diffAlpha 0.5", SetDiffuse passes 1.0 first and
        // SetDiffuseAlpha then passes 0.5.
        if (hasAlpha[0]) c->SetAmbientAlpha(alphaOnly[0]);
        if (hasAlpha[1]) c->SetDiffuseAlpha(alphaOnly[1]);
        if (hasAlpha[2]) c->SetSpecularAlpha(alphaOnly[2]);
        if (hasAlpha[3]) c->SetEmissiveAlpha(alphaOnly[3]);
        if (power) c->SetPower(powerSource);
        if (shape) c->SetShapeColorIndex(shapeIndex);
    }
};

// "forceDepthTestFailCondition condition -else function".
class cMaterialDepthFailCommand final : public cMaterialControllerCommand {
public:
    using cMaterialControllerCommand::cMaterialControllerCommand;
    const char* GetName() override { return "forceDepthTestFailCondition"; }
    void Act(cKRCommandArgs& args) override {
        // Exactly one condition and one switch are required, so "-else" is not optional; the next
        // steps rely on these counts.
        if (args.GetArgCount() != 1) throw cError("Wrong number of non-switch arguments");
        if (args.GetSwitchCount() != 1) throw cError("Wrong number of switch arguments");
        const char** given = args.GetArgs(1);
        const char** function = args.GetSwitchArgs("else", 1);
        // Must stay ahead of the use of function[0]. If the single switch is something other than
        // "-else", function is null, and this check throws for the untaken switch before the
        // pointer is read.
        Done(args);
        const int32_t mode = Keyword(eKRMaterialKeywords::kDepthFailConditions, given[0]);
        const int32_t compare = Keyword(eKRMaterialKeywords::kDepthTestFunctions, function[0]);
        cKRAutoRef<cIShaderControllerForceDepthTestFail> controller;
        AddPassController(cShaderControllerForceDepthTestFail::kCLSID, cIShaderControllerForceDepthTestFail::kIID,
                          controller.ReceiveVoid());
        controller->SetMode(mode);
        controller->SetDepthFunction(compare);
    }
};

class cMaterialReflectionStencilCommand final : public cMaterialControllerCommand {
public:
    using cMaterialControllerCommand::cMaterialControllerCommand;
    const char* GetName() override { return "applyStencilStateForOverlappingReflections"; }
    void Act(cKRCommandArgs& args) override {
        if (args.GetArgCount() != 0) throw cError("Wrong number of non-switch arguments");
        // With no switches allowed on the line there is none left to be unhandled, so Done is not
        // needed. The controller takes no settings either; adding it is the whole effect.
        if (args.GetSwitchCount() != 0) throw cError("Wrong number of switch arguments");
        cKRAutoRef<cIShaderControllerReflectionStencil> controller;
        AddPassController(cShaderControllerReflectionStencil::kCLSID, cIShaderControllerReflectionStencil::kIID,
                          controller.ReceiveVoid());
    }
};

// "colorScalar": animated alpha, a standard light's radiance, or a colour from values.
class cMaterialColorScalarCommand final : public cMaterialControllerCommand {
public:
    using cMaterialControllerCommand::cMaterialControllerCommand;
    const char* GetName() override { return "colorScalar"; }
    void Act(cKRCommandArgs& args) override {
        // The form is chosen by the switch present, with "-animAlpha" tried first. If
        // "-lightRadiance" is on the same line, it stays untaken and AnimAlpha's call of Done
        // rejects the line.
        if (const char** animation = args.GetSwitchArgs("animAlpha", 4)) return AnimAlpha(args, animation);
        if (const char** light = args.GetSwitchArgs("lightRadiance", 3)) return LightRadiance(args, light);
        Plain(args);
    }

private:
    // The four words are waveform, frequency, phase and a two-element range. A plain argument, if
    // there is one, is the base colour.
    void AnimAlpha(cKRCommandArgs& args, const char** words) {
        uint32_t count = 0;
        const char** given = Arguments(args, &count, 0, 1);
        Done(args);
        const int32_t wave = Keyword(eKRMaterialKeywords::kWaveforms, words[0]);
        const float frequency = Parser()->EvalFloat(words[1]);
        const float phase = Parser()->EvalFloat(words[2]);
        float range[2] = {0.0f, 0.0f};
        Parser()->EvalVector2(range, words[3], 2);
        uint32_t base = 0;
        // Kept apart from base because 0 can itself be a packed colour and so cannot stand for
        // "not given".
        bool hasBase = false;
        if (count == 1) {
            float argb[4];
            Parser()->EvalColorARGB(argb, given[0]);
            base = ShaderPackARGB(argb[0], argb[1], argb[2], argb[3]);
            hasBase = true;
        }
        cKRAutoRef<cIShaderControllerAnimAlpha> controller;
        AddPassController(cShaderControllerAnimAlpha::kCLSID, cIShaderControllerAnimAlpha::kIID,
                          controller.ReceiveVoid());
        // The order differs from the command line: the waveform is the first word there but the
        // last parameter here, and the range is split into its two ends.
        controller->SetAnimation(frequency, phase, range[0], range[1], wave);
        if (hasBase) controller->SetBaseColor(base);
    }
    void LightRadiance(cKRCommandArgs& args, const char** words) {
        if (args.GetArgCount() != 0) throw cError("Syntax error");
        Done(args);
        const int32_t type = Keyword(eKRMaterialKeywords::kLightTypes, words[0]);
        // Relies on the standard types holding the lowest values in the keyword table: 3 passes, 4
        // is refused.
        if (type >= kControllerCommandsStandardLightTypes) throw cError("Requires a standard light type");
        const int32_t index = Parser()->EvalInt(words[1]);
        // EvalColor fills four elements, but a radiance has no alpha, so only the first three
        // reach SetLight.
        float rgba[4];
        Parser()->EvalColor(rgba, words[2]);
        cKRAutoRef<cIShaderControllerLightRadiance> controller;
        AddPassController(cShaderControllerLightRadiance::kCLSID, cIShaderControllerLightRadiance::kIID,
                          controller.ReceiveVoid());
        controller->SetLight(type, index, rgba[0], rgba[1], rgba[2]);
    }
    // One argument gives the colour with the alpha it carries; a second one gives an alpha of its
    // own. Both switches are optional and may be combined.
    void Plain(cKRCommandArgs& args) {
        uint32_t count = 0;
        const char** given = Arguments(args, &count, 1, 2);
        sShaderColorSource rgb;
        sShaderScalarSource alpha;
        ColorSource(given[0], &rgb, &alpha);
        const sShaderScalarSource ownAlpha = count == 2 ? ScalarSource(given[1]) : sShaderScalarSource{};
        const char** shape = args.GetSwitchArgs("applyShapeColor", 1);
        const int32_t shapeIndex = shape ? Parser()->EvalInt(shape[0]) : -1;
        const char** light = args.GetSwitchArgs("applyTextureLightColor", 2);
        // The switch names the colour first and the light number second, while SetTextureLight
        // takes them the other way round. For "-applyTextureLightColor 2 5" the call is
        // SetTextureLight(5, 2).
        const int32_t lightColor = light ? Parser()->EvalInt(light[0]) : -1;
        const int32_t lightNumber = light ? Parser()->EvalInt(light[1]) : 0;
        Done(args);
        cKRAutoRef<cIShaderControllerTextureLightColor> controller;
        AddPassController(cShaderControllerTextureLightColor::kCLSID, cIShaderControllerTextureLightColor::kIID,
                          controller.ReceiveVoid());
        controller->SetColor(rgb, alpha);
        // Comes after SetColor, which also passes an alpha, so that the second argument is the one
        // set last.
        if (count == 2) controller->SetAlpha(ownAlpha);
        // Called even without the switch, when it passes -1, unlike in ffMatCoef, where the call
        // is skipped.
        controller->SetShapeColorIndex(shapeIndex);
        if (light) controller->SetTextureLight(lightNumber, lightColor);
    }
};

}  // namespace

// Creates one object per command, bound to the parser, and hands each to the pass block, where the
// parser finds it by the name GetName returns.
void KRAddMaterialControllerCommands(cKRSceneGraphMaterialParser* parser, cIKRCommandSet* pass) {
    cIKRCommand* const commands[] = {
        new cMaterialColorScalarCommand(parser),   new cMaterialDepthOffsetCommand(parser),
        new cMaterialNonStandardLightCommand(parser), new cMaterialIdentityModelCommand(parser),
        new cMaterialScaleModelCommand(parser),    new cMaterialLightingCommand(parser),
        new cMaterialMatCoefCommand(parser),       new cMaterialDepthFailCommand(parser),
        new cMaterialReflectionStencilCommand(parser), new cMaterialClipSpaceRectCommand(parser),
    };
    for (cIKRCommand* command : commands) {
        // Holds a reference while AddCommand runs and releases it at the end of each turn; from
        // then on the command lives through the block's reference.
        cKRAutoRef<cIKRCommand> held(command);
        pass->AddCommand(held.Get());
    }
}

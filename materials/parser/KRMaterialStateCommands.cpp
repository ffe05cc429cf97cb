// The render-state commands of default states and passes: each builds one render-state
// value and adds it to the default state's shader set or to the open pass. They act in
// those two modes and are silent otherwise.
#include "framework/script/KRCommandError.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "materials/parser/KRMaterialCommand.h"

#include <algorithm>
#include <cstring>
#include <limits>

using nKRCommandParser::cError;
using cParser = cKRSceneGraphMaterialParser;
using eStateCommandKeywords = eKRMaterialKeywords;

namespace {

// Four bits, one per channel: red is bit 0, green bit 1, blue bit 2 and alpha bit 3, following the
// order of kChannels in colorWriteEnable. 15 therefore leaves every channel writable.
constexpr uint8_t kStateCommandsAllChannels = 15;
constexpr uint32_t kStateCommandsRenderTargets = 4;
constexpr uint32_t kStateCommandsAllBits = 0xffffffffu;
constexpr int32_t kStateCommandsMaxReference = 255;
constexpr uint32_t kStateCommandsMaxWraps = 4;
constexpr int32_t kStateCommandsCoordinateSets = 16;
// Given as the upper word count of a colour switch, so that a list that is too long gets as far as
// the command's own check, whose error names the channel and the limit.
constexpr uint32_t kStateCommandsAnyCount = std::numeric_limits<uint32_t>::max();
constexpr int32_t kStateCommandsSideSource = 0;
constexpr int32_t kStateCommandsOperationSub = 1;
// Operation value that alphaBlend stores when a subtraction is written with the destination first.
// The text has no separate word for it; the order of the sides selects it.
constexpr uint8_t kStateCommandsReverseSub = 2;

// A render-state command: Act runs in a default state or a shader block only.
class cMaterialStateCommand : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    // The mode test comes before the arguments are touched, so in other modes even a malformed
    // line passes without an error. Act reports bad input by throwing, and the return value is 0
    // on every path.
    int32_t Execute(cKRCommandArgs& args) override {
        if (!ModeIs({cParser::kModeDefaultState, cParser::kModeShader})) return 0;
        Act(args);
        return 0;
    }

protected:
    // Each Act here reads its words and switches first, then calls CheckUnhandledSwitches, and
    // adds its state as the last step. Keep that order: a switch read after the check would count
    // as unhandled, and a bad word must throw before a state has been added.
    virtual void Act(cKRCommandArgs& args) = 0;
    // To the default state's set, or to the open pass.
    void AddState(const nKRGraphic4::cStateValue& value) const {
        if (Mode() == cParser::kModeDefaultState) {
            // With no shader set the value is dropped without an error.
            if (cIKRMaterialShaderSet* set = Parser()->GetShaderSet()) set->AddShaderState(value);
            return;
        }
        const int32_t pass = CurrentPass();
        Parser()->GetShaderSet()->AddPassState(pass, value);
    }
    bool Bool(const char* word) const { return Parser()->EvalBool(word); }
    // A switch's one boolean, or the default.
    bool BoolSwitch(cKRCommandArgs& args, const char* name, bool otherwise) const {
        // A null result means that the switch is absent. This is how an omitted switch is told
        // apart from one given with a false value.
        const char** value = args.GetSwitchArgs(name, 1);
        return value ? Bool(value[0]) : otherwise;
    }
    uint32_t UintSwitch(cKRCommandArgs& args, const char* name, uint32_t otherwise) const {
        // The default is returned as it is, without going through the evaluator, so an all-ones
        // mask needs no textual form.
        const char** value = args.GetSwitchArgs(name, 1);
        return value ? Parser()->EvalUint(value[0]) : otherwise;
    }
    // The cast keeps the low eight bits, so only tables whose values fit in a byte may be used
    // here.
    static uint8_t KeywordByte(eStateCommandKeywords table, const char* word) { return static_cast<uint8_t>(Keyword(table, word)); }
};

// A command of one keyword argument setting one byte field.
template <class tState, eStateCommandKeywords tTable, uint8_t tState::*tField>
class cMaterialKeywordStateCommand final : public cMaterialStateCommand {
public:
    // The name pointer is kept, not the text, so it must outlive the command. The registration at
    // the end of the file passes string literals.
    cMaterialKeywordStateCommand(cParser* parser, const char* name) : cMaterialStateCommand(parser), mName(name) {}
    const char* GetName() override { return mName; }
    void Act(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 1, 1);
        args.CheckUnhandledSwitches();
        tState state;
        // The template arguments fix both the table and the field. "cullmode", for example, looks
        // its word up in kCullModes and writes cCullModeState::mode, while "shading" uses
        // kShadeModes and writes cShadeModeState::smooth.
        state.*tField = KeywordByte(tTable, given[0]);
        AddState(state);
    }

private:
    const char* mName;
};

// "colorWriteEnable -red b... -green b... -blue b... -alpha b...": the i-th boolean of a
// channel's switch is for render target i.
class cMaterialColorWriteCommand final : public cMaterialStateCommand {
public:
    using cMaterialStateCommand::cMaterialStateCommand;
    const char* GetName() override { return "colorWriteEnable"; }
    // Builds one 4-bit mask per render target by starting from all channels and clearing bits.
    // With a green switch whose values are true and false, target 0 stays at 15 and target 1
    // becomes 15 & ~2 = 13; targets 2 and 3 also stay at 15.
    void Act(cKRCommandArgs& args) override {
        Arguments(args, nullptr, 0, 0);
        static constexpr const char* kChannels[] = {"red", "green", "blue", "alpha"};
        nKRGraphic4::cColorWriteEnableState state;
        // Everything starts writable, so an omitted switch, or a list shorter than four targets,
        // leaves the remaining targets unchanged for that channel.
        std::fill(std::begin(state.masks), std::end(state.masks), kStateCommandsAllChannels);
        for (uint32_t channel = 0; channel < 4; ++channel) {
            uint32_t count = 0;
            const char** values = args.GetSwitchArgs(kChannels[channel], &count, 1, kStateCommandsAnyCount);
            if (values == nullptr) continue;
            // The masks exist for render targets 0-3 only.
            if (count > kStateCommandsRenderTargets)
                throw cError("Too many render targets for -%s: %u (at most %u)", kChannels[channel], count,
                             kStateCommandsRenderTargets);
            // The count was checked against the four masks just above, so the index stays inside
            // the array. A true value needs no action because its bit is already set.
            for (uint32_t target = 0; target < count; ++target)
                if (!Bool(values[target])) state.masks[target] &= static_cast<uint8_t>(~(1u << channel));
        }
        args.CheckUnhandledSwitches();
        AddState(state);
    }
};

// "alphaBlend side factor operation side factor".
class cMaterialAlphaBlendCommand final : public cMaterialStateCommand {
public:
    using cMaterialStateCommand::cMaterialStateCommand;
    const char* GetName() override { return "alphaBlend"; }
    // Words 0 and 3 name the sides, 1 and 4 their factors, and word 2 the operation between them.
    // The sides may come in either order; the result is stored by side, not by position.
    void Act(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 5, 5);
        args.CheckUnhandledSwitches();
        const int32_t firstSide = Keyword(eStateCommandKeywords::kBlendSides, given[0]);
        const int32_t secondSide = Keyword(eStateCommandKeywords::kBlendSides, given[3]);
        // Naming one side twice would leave the other without a factor, so the line is refused.
        if (firstSide == secondSide) throw cError("Syntax error");
        const uint8_t firstFactor = KeywordByte(eStateCommandKeywords::kBlendFactors, given[1]);
        const uint8_t secondFactor = KeywordByte(eStateCommandKeywords::kBlendFactors, given[4]);
        const int32_t operation = Keyword(eStateCommandKeywords::kBlendOperations, given[2]);
        nKRGraphic4::cAlphaBlendState state;
        state.enabled = 1;
        // The order decides two things: which factor goes to which side, and the direction of a
        // subtraction. Operation 1 stays 1 with the source first and becomes 2 with the
        // destination first; the other operations are stored as looked up in both orders.
        const bool sourceFirst = firstSide == kStateCommandsSideSource;
        state.source = sourceFirst ? firstFactor : secondFactor;
        state.destination = sourceFirst ? secondFactor : firstFactor;
        // Destination first, "sub" subtracts the source from the destination.
        state.operation = !sourceFirst && operation == kStateCommandsOperationSub ? kStateCommandsReverseSub
                                                                                 : static_cast<uint8_t>(operation);
        AddState(state);
    }
};

// Takes an enable boolean and an integer reference, both required. The comparison is a separate
// state, set by "alphaTestFunction", so either line can be given without the other.
class cMaterialAlphaTestCommand final : public cMaterialStateCommand {
public:
    using cMaterialStateCommand::cMaterialStateCommand;
    const char* GetName() override { return "alphaTest"; }
    void Act(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 2, 2);
        args.CheckUnhandledSwitches();
        nKRGraphic4::cAlphaTestState state;
        state.enabled = Bool(given[0]) ? 1 : 0;
        // Clamped before the narrowing cast: 300 becomes 255 and -5 becomes 0. The cast alone
        // would turn 300 into 44.
        state.reference = static_cast<uint8_t>(std::clamp(Parser()->EvalInt(given[1]), 0, kStateCommandsMaxReference));
        AddState(state);
    }
};

class cMaterialDepthTestCommand final : public cMaterialStateCommand {
public:
    using cMaterialStateCommand::cMaterialStateCommand;
    const char* GetName() override { return "depthTest"; }
    void Act(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 1, 1);
        nKRGraphic4::cDepthTestState state;
        state.testEnabled = Bool(given[0]) ? 1 : 0;
        // Writing does not follow the test flag: a false argument without this switch still stores
        // writeEnabled as 1. Turning writes off takes an explicit false here.
        state.writeEnabled = BoolSwitch(args, "enableDepthWrite", true) ? 1 : 0;
        args.CheckUnhandledSwitches();
        AddState(state);
    }
};

// Sets the enable flag and the write mask only. The comparison and the operations are states of
// their own, added by the next two commands.
class cMaterialStencilCommand final : public cMaterialStateCommand {
public:
    using cMaterialStateCommand::cMaterialStateCommand;
    const char* GetName() override { return "stencil"; }
    void Act(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 1, 1);
        nKRGraphic4::cStencilTestState state;
        state.enabled = Bool(given[0]) ? 1 : 0;
        // Without the switch all 32 bits are writable.
        state.writeMask = UintSwitch(args, "writeMask", kStateCommandsAllBits);
        args.CheckUnhandledSwitches();
        AddState(state);
    }
};

class cMaterialStencilFunctionCommand final : public cMaterialStateCommand {
public:
    using cMaterialStateCommand::cMaterialStateCommand;
    const char* GetName() override { return "stencilFunction"; }
    // Only the comparison word is required. Without switches the reference is 0 and the mask has
    // all bits set, so the mask hides nothing.
    void Act(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 1, 1);
        nKRGraphic4::cStencilTestFunction state;
        state.function = KeywordByte(eStateCommandKeywords::kStencilFunctions, given[0]);
        state.reference = UintSwitch(args, "refValue", 0);
        state.mask = UintSwitch(args, "mask", kStateCommandsAllBits);
        args.CheckUnhandledSwitches();
        AddState(state);
    }
};

class cMaterialStencilOperationCommand final : public cMaterialStateCommand {
public:
    using cMaterialStateCommand::cMaterialStateCommand;
    const char* GetName() override { return "stencilOperation"; }
    // Takes switches only. All three fields are written each time, so an outcome that is not named
    // gets 0 and does not keep the value of an earlier stencilOperation line.
    void Act(cKRCommandArgs& args) override {
        Arguments(args, nullptr, 0, 0);
        nKRGraphic4::cStencilOperationState state;
        state.onFail = Operation(args, "onFail");
        state.onDepthFail = Operation(args, "onDepthTestFail");
        state.onPass = Operation(args, "onPass");
        args.CheckUnhandledSwitches();
        AddState(state);
    }

private:
    // A missing switch gives 0 without a table lookup; an unknown word goes through Keyword like
    // any other.
    static uint8_t Operation(cKRCommandArgs& args, const char* name) {
        const char** value = args.GetSwitchArgs(name, 1);
        return value ? KeywordByte(eStateCommandKeywords::kStencilOperations, value[0]) : 0;
    }
};

// "fog enable rangeBased perPixel mode (r, g, b) start end density".
class cMaterialFogCommand final : public cMaterialStateCommand {
public:
    using cMaterialStateCommand::cMaterialStateCommand;
    const char* GetName() override { return "fog"; }
    // All eight words are required, even when the first one disables fog. The colour counts as one
    // word, so its three components must arrive together as a single argument.
    void Act(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 8, 8);
        args.CheckUnhandledSwitches();
        nKRGraphic4::cFogState state;
        state.enabled = Bool(given[0]) ? 1 : 0;
        state.rangeFog = Bool(given[1]) ? 1 : 0;
        state.perPixel = Bool(given[2]) ? 1 : 0;
        state.mode = KeywordByte(eStateCommandKeywords::kFogModes, given[3]);
        float color[3];
        Parser()->EvalVector3(color, given[4], 3);
        state.red = color[0];
        state.green = color[1];
        state.blue = color[2];
        state.start = Parser()->EvalFloat(given[5]);
        state.end = Parser()->EvalFloat(given[6]);
        state.density = Parser()->EvalFloat(given[7]);
        AddState(state);
    }
};

class cMaterialAddSpecularCommand final : public cMaterialStateCommand {
public:
    using cMaterialStateCommand::cMaterialStateCommand;
    const char* GetName() override { return "addSpecular"; }
    void Act(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 1, 1);
        args.CheckUnhandledSwitches();
        nKRGraphic4::cSpecularAddState state;
        state.enabled = Bool(given[0]) ? 1 : 0;
        AddState(state);
    }
};

// "texCoordInterpolation set [wrap...]".
class cMaterialTexCoordInterpolationCommand final : public cMaterialStateCommand {
public:
    using cMaterialStateCommand::cMaterialStateCommand;
    const char* GetName() override { return "texCoordInterpolation"; }
    // The count includes the set itself, so one to five words are accepted: the set and up to four
    // wrap words.
    void Act(cKRCommandArgs& args) override {
        uint32_t count = 0;
        const char** given = Arguments(args, &count, 1, 1 + kStateCommandsMaxWraps);
        args.CheckUnhandledSwitches();
        nKRGraphic4::cTexCoordInterpolationState state;
        const int32_t set = Parser()->EvalInt(given[0]);
        // Tested while still a signed integer: after the cast to a byte, -1 would look like 255.
        // Sets 0 to 15 pass and 16 is refused.
        if (set < 0 || set >= kStateCommandsCoordinateSets)
            throw cError("Bad texture coordinate set %d (0 to %d)", set, kStateCommandsCoordinateSets - 1);
        state.coordinateSet = static_cast<uint8_t>(set);
        // Wrap words are combined with OR, so their order does not matter and a repeated word
        // changes nothing. With the set alone the loop does not run and wrap keeps its initial
        // value.
        for (uint32_t i = 1; i < count; ++i) state.wrap |= KeywordByte(eStateCommandKeywords::kCoordinateWrapping, given[i]);
        AddState(state);
    }
};

// "ffPerVertexColor -enable b -amb s -diff s -spec s -emit s".
class cMaterialPerVertexColorCommand final : public cMaterialStateCommand {
public:
    using cMaterialStateCommand::cMaterialStateCommand;
    const char* GetName() override { return "ffPerVertexColor"; }
    void Act(cKRCommandArgs& args) override {
        Arguments(args, nullptr, 0, 0);
        // Only an open pass can be tested for being fixed-function; a default state has none, so
        // there the command goes ahead without the test.
        if (Mode() == cParser::kModeShader) RequireFixedFunctionPass();
        nKRGraphic4::cFFMaterialSourceState state;
        state.colorVertex = BoolSwitch(args, "enable", true) ? 1 : 0;
        // The last argument is the source used when the switch is missing. It is a value of the
        // kColorSources table, as a given word would produce, and differs by component: 0, 1, 2
        // and 0.
        state.ambient = Source(args, "amb", 0);
        state.diffuse = Source(args, "diff", 1);
        state.specular = Source(args, "spec", 2);
        state.emissive = Source(args, "emit", 0);
        args.CheckUnhandledSwitches();
        AddState(state);
    }

private:
    static uint8_t Source(cKRCommandArgs& args, const char* name, uint8_t otherwise) {
        const char** value = args.GetSwitchArgs(name, 1);
        return value ? KeywordByte(eStateCommandKeywords::kColorSources, value[0]) : otherwise;
    }
};

using cMaterialStateCullModeCommand =
    cMaterialKeywordStateCommand<nKRGraphic4::cCullModeState, eStateCommandKeywords::kCullModes, &nKRGraphic4::cCullModeState::mode>;
using cMaterialStateFillModeCommand =
    cMaterialKeywordStateCommand<nKRGraphic4::cFillModeState, eStateCommandKeywords::kFillModes, &nKRGraphic4::cFillModeState::mode>;
using cMaterialStateShadingCommand =
    cMaterialKeywordStateCommand<nKRGraphic4::cShadeModeState, eStateCommandKeywords::kShadeModes, &nKRGraphic4::cShadeModeState::smooth>;
using cMaterialStateAlphaTestFunctionCommand =
    cMaterialKeywordStateCommand<nKRGraphic4::cAlphaTestFunction, eStateCommandKeywords::kAlphaTestFunctions,
                                 &nKRGraphic4::cAlphaTestFunction::function>;
using cMaterialStateDepthTestFunctionCommand =
    cMaterialKeywordStateCommand<nKRGraphic4::cDepthTestFunction, eStateCommandKeywords::kDepthTestFunctions,
                                 &nKRGraphic4::cDepthTestFunction::function>;

}  // namespace

// Creates one command object per keyword and hands each to the block. A new render-state command
// has to be listed here, or its name will not be known to the block.
void KRAddMaterialRenderStateCommands(cKRSceneGraphMaterialParser* parser, cIKRCommandSet* block) {
    cIKRCommand* const commands[] = {
        new cMaterialStateCullModeCommand(parser, "cullmode"),
        new cMaterialStateFillModeCommand(parser, "fillmode"),
        new cMaterialStateShadingCommand(parser, "shading"),
        new cMaterialColorWriteCommand(parser),
        new cMaterialAlphaBlendCommand(parser),
        new cMaterialAlphaTestCommand(parser),
        new cMaterialStateAlphaTestFunctionCommand(parser, "alphaTestFunction"),
        new cMaterialDepthTestCommand(parser),
        new cMaterialStateDepthTestFunctionCommand(parser, "depthTestFunction"),
        new cMaterialStencilCommand(parser),
        new cMaterialStencilFunctionCommand(parser),
        new cMaterialStencilOperationCommand(parser),
        new cMaterialFogCommand(parser),
        new cMaterialAddSpecularCommand(parser),
        new cMaterialTexCoordInterpolationCommand(parser),
        new cMaterialPerVertexColorCommand(parser),
        KRNewMaterialRenderTargetCommand(parser),
    };
    for (cIKRCommand* command : commands) {
        // Holds the new command for the length of the AddCommand call and lets go at the end of
        // the round, so the block has to keep a reference of its own.
        cKRAutoRef<cIKRCommand> held(command);
        block->AddCommand(held.Get());
    }
}

// The render-shader-context predicates of shader and default-state blocks, and the light
// ranges a shader declares it supports.
#include "framework/script/KRCommandError.h"
#include "framework/script/KRExprEvaluator.h"
#include "materials/parser/KRMaterialCommand.h"
#include "materials/shaders/IShaderControllerContextPredicate.h"
#include "materials/shaders/ShaderControllerStates.h"

#include <limits>

using nKRCommandParser::cError;
using cParser = cKRSceneGraphMaterialParser;

namespace {

// The limit is exclusive: Transforms accepts 127 and throws at 128.
constexpr int32_t kMaterialPredicateMaxTransforms = 128;
// Exclusive as well: MorphTargets accepts 63 and throws at 64.
constexpr int32_t kMaterialPredicateMaxMorphTargets = 64;
// One past the highest value of the light type keywords, which run from 0 to 11. It ends the
// -allLights loop and must follow that table.
constexpr uint32_t kMaterialPredicateLightTypes = 12;
constexpr int32_t kMaterialPredicateMaxLightRange = 255;
// Stands for no upper limit where a command or switch takes a list of open length.
constexpr uint32_t kMaterialPredicateMaxSwitchArgs = std::numeric_limits<uint32_t>::max();
constexpr uint8_t kMaterialPredicateMaxUsageIndex = 255;

// The requirement value of a "required"/"unsupported" keyword or a boolean.
uint8_t MaterialPredicateElementRequirement(bool required) {
    return required ? cIShaderControllerContextPredicate::kElementRequired
                    : cIShaderControllerContextPredicate::kElementUnsupported;
}

// A predicate command: acts in the modes given (shader, or also default state), silent
// otherwise.
class cMaterialPredicateCommand : public cKRMaterialCommand {
public:
    // inDefaultState widens the command to default-state blocks; with false it acts in shader
    // blocks alone.
    cMaterialPredicateCommand(cKRSceneGraphMaterialParser* parser, bool inDefaultState)
        : cKRMaterialCommand(parser), mInDefaultState(inDefaultState) {}

protected:
    // The commands test this before they read an argument, so in any other mode they return 0
    // without evaluating expressions or looking up keywords.
    bool Acts() const {
        return Mode() == cParser::kModeShader || (mInDefaultState && Mode() == cParser::kModeDefaultState);
    }
    // Turns a missing predicate into a script error, so the callers can use the result without
    // testing it. The returned reference holds the predicate until the end of the statement that
    // uses it.
    cKRAutoRef<cIShaderControllerContextPredicate> Target() const {
        cKRAutoRef<cIShaderControllerContextPredicate> predicate = Predicate();
        if (!predicate) throw cError("Syntax error -- unexpected command");
        return predicate;
    }
    // Element requirements for indices first .. first + count - 1 (count from a 2-element
    // index, nothing when it is 0 or less).
    void AddElements(const char* element, const char* index, uint8_t requirement) const {
        const auto usage = static_cast<uint32_t>(Keyword(eKRMaterialKeywords::kVertexElements, element));
        // With a plain index the range is that single element, so "2" sets a requirement for index
        // 2 alone.
        int32_t first = 0, count = 1;
        bool hasCount = false;
        IndexRange(index, &first, &count, &hasCount);
        // An explicit count of 0 or less ends here, before the range check and before a predicate
        // is needed. A script can therefore compute a count that turns out empty.
        if (hasCount && count <= 0) return;
        // Without a given count, the range is one element whatever IndexRange left in count.
        if (!hasCount || count < 1) count = 1;
        // Usage indices are bytes: a range past them is the script's error, not a long loop.
        if (first < 0 || first > kMaterialPredicateMaxUsageIndex || count > kMaterialPredicateMaxUsageIndex + 1 - first)
            throw cError("Bad vertex element index %d", first);
        // By now first + count is at most 256, so the cast to a byte below cannot wrap. With first
        // 250 the limit is 255 + 1 - 250 = 6: a count of 6 covers 250 to 255 and a count of 7
        // throws. Subtracting from the limit, rather than adding first and count, also keeps a
        // huge count from overflowing.
        cKRAutoRef<cIShaderControllerContextPredicate> predicate = Target();
        for (int32_t i = 0; i < count; ++i)
            predicate->AddElementRequirement(usage, static_cast<uint8_t>(first + i), requirement);
    }
    // Evaluates the expression and refuses too large a count before it reaches the predicate. The
    // switch and the separate command both come through here, so they share one limit.
    int32_t Transforms(const char* expression) const {
        const int32_t n = Parser()->EvalInt(expression);
        if (n >= kMaterialPredicateMaxTransforms) throw cError("Too many transforms");
        return n;
    }
    int32_t MorphTargets(const char* expression) const {
        const int32_t n = Parser()->EvalInt(expression);
        if (n >= kMaterialPredicateMaxMorphTargets) throw cError("Too many morph targets");
        return n;
    }

private:
    bool mInDefaultState;
};

// "validateRenderShaderContext -vertexFormat e i r -flag f r -numLights t n
// -numTransforms n -numMorphTargets n -viewerRenderType t".
class cMaterialValidateContextCommand final : public cMaterialPredicateCommand {
public:
    using cMaterialPredicateCommand::cMaterialPredicateCommand;
    const char* GetName() override { return "validateRenderShaderContext"; }
    int32_t Execute(cKRCommandArgs& args) override {
        if (!Acts()) return 0;
        // No positional arguments are taken; everything comes in switches.
        Arguments(args, nullptr, 0, 0);
        // Each call hands out one occurrence of the switch and null ends the loop, so the switch
        // may be repeated. Requirements are applied by kind of switch in the order of these loops,
        // not in the order the script wrote them.
        while (const char** a = args.GetSwitchArgs("vertexFormat", 3))
            AddElements(a[0], a[1],
                        MaterialPredicateElementRequirement(Keyword(eKRMaterialKeywords::kRequirements, a[2]) != 0));
        // The keyword's number is passed on as it is, 1 for required and 0 for unsupported, while
        // -vertexFormat first maps it to the predicate's own element constants.
        while (const char** a = args.GetSwitchArgs("flag", 2))
            Target()->SetFlagRequirement(static_cast<uint32_t>(Keyword(eKRMaterialKeywords::kGeometryFlags, a[0])),
                                         Keyword(eKRMaterialKeywords::kRequirements, a[1]));
        while (const char** a = args.GetSwitchArgs("numLights", 2))
            Target()->SetLightCountRequirement(static_cast<uint32_t>(Keyword(eKRMaterialKeywords::kLightTypes, a[0])),
                                               Parser()->EvalInt(a[1]));
        while (const char** a = args.GetSwitchArgs("numTransforms", 1))
            Target()->SetPoseTransformsRequirement(Transforms(a[0]));
        while (const char** a = args.GetSwitchArgs("numMorphTargets", 1))
            Target()->SetMorphChannelsRequirement(MorphTargets(a[0]));
        while (const char** a = args.GetSwitchArgs("viewerRenderType", 1))
            Target()->SetViewerRenderTypeRequirement(RenderType(a[0]));
        // Must follow all the loops, since a switch that has not been taken yet would count as
        // unhandled.
        args.CheckUnhandledSwitches();
        return 0;
    }
};

// "vertexFormatPred element index required": further arguments are not used.
class cMaterialVertexFormatPredicate final : public cMaterialPredicateCommand {
public:
    using cMaterialPredicateCommand::cMaterialPredicateCommand;
    const char* GetName() override { return "vertexFormatPred"; }
    int32_t Execute(cKRCommandArgs& args) override {
        if (!Acts()) return 0;
        const char** given = Arguments(args, nullptr, 3, kMaterialPredicateMaxSwitchArgs);
        // The index may be a pair: "1, 2" starts at 1 with a count of 2 and so covers usage
        // indices 1 and 2. The requirement is a boolean expression here, not the required or
        // unsupported keyword of the -vertexFormat switch.
        AddElements(given[0], given[1], MaterialPredicateElementRequirement(Parser()->EvalBool(given[2])));
        return 0;
    }
};

// Sets the same requirement as the -flag switch, but takes the state as a boolean expression and
// maps it to kFlagSet or kFlagClear. Both arguments are read before the predicate is fetched, so a
// bad argument is reported first.
class cMaterialFlagPredicate final : public cMaterialPredicateCommand {
public:
    using cMaterialPredicateCommand::cMaterialPredicateCommand;
    const char* GetName() override { return "flagPred"; }
    int32_t Execute(cKRCommandArgs& args) override {
        if (!Acts()) return 0;
        const char** given = Arguments(args, nullptr, 2, 2);
        const auto flag = static_cast<uint32_t>(Keyword(eKRMaterialKeywords::kGeometryFlags, given[0]));
        const bool set = Parser()->EvalBool(given[1]);
        Target()->SetFlagRequirement(flag, set ? cIShaderControllerContextPredicate::kFlagSet
                                               : cIShaderControllerContextPredicate::kFlagClear);
        return 0;
    }
};

// The single-type form of -numLights: one command sets the count for one light type, so several
// types need several commands.
class cMaterialNumLightsPredicate final : public cMaterialPredicateCommand {
public:
    using cMaterialPredicateCommand::cMaterialPredicateCommand;
    const char* GetName() override { return "numLightsPred"; }
    int32_t Execute(cKRCommandArgs& args) override {
        if (!Acts()) return 0;
        const char** given = Arguments(args, nullptr, 2, 2);
        const auto type = static_cast<uint32_t>(Keyword(eKRMaterialKeywords::kLightTypes, given[0]));
        Target()->SetLightCountRequirement(type, Parser()->EvalInt(given[1]));
        return 0;
    }
};

// "numPoseTransformsPred n [-upperBound]" and "numMorphTargetsPred n [-upperBound]".
class cMaterialCountPredicate final : public cMaterialPredicateCommand {
public:
    // One class serves two commands. morphs picks the name, the limit and the requirement that is
    // set, and both forms also act in default-state blocks.
    cMaterialCountPredicate(cKRSceneGraphMaterialParser* parser, bool morphs)
        : cMaterialPredicateCommand(parser, true), mMorphs(morphs) {}
    const char* GetName() override { return mMorphs ? "numMorphTargetsPred" : "numPoseTransformsPred"; }
    int32_t Execute(cKRCommandArgs& args) override {
        if (!Acts()) return 0;
        const char** given = Arguments(args, nullptr, 1, 1);
        args.TakeSwitch("upperBound");  // accepted; the requirement is exact either way
        // Runs after -upperBound has been taken, otherwise that accepted switch would be counted
        // as unhandled.
        args.CheckUnhandledSwitches();
        if (mMorphs)
            Target()->SetMorphChannelsRequirement(MorphTargets(given[0]));
        else
            Target()->SetPoseTransformsRequirement(Transforms(given[0]));
        return 0;
    }

private:
    bool mMorphs;
};

// "viewerRenderTypePred type [on]": nothing when on is false.
class cMaterialRenderTypePredicate final : public cMaterialPredicateCommand {
public:
    // Passing false keeps this command out of default-state blocks, unlike the other predicate
    // commands registered below.
    cMaterialRenderTypePredicate(cKRSceneGraphMaterialParser* parser) : cMaterialPredicateCommand(parser, false) {}
    const char* GetName() override { return "viewerRenderTypePred"; }
    int32_t Execute(cKRCommandArgs& args) override {
        if (!Acts()) return 0;
        uint32_t count = 0;
        const char** given = Arguments(args, &count, 1, 2);
        // The type is evaluated even when the second argument turns out false, so an error in its
        // expression still shows.
        const int32_t type = Parser()->EvalInt(given[0]);
        // A single argument means on. With a false second argument, any requirement set earlier
        // stays as it was.
        if (count == 2 && !Parser()->EvalBool(given[1])) return 0;
        Target()->SetViewerRenderTypeRequirement(type);
        return 0;
    }
};

// "supportedRenderShaderContexts -lightCounts type "min, max" ... | -allLights".
class cMaterialSupportedContextsCommand final : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    const char* GetName() override { return "supportedRenderShaderContexts"; }
    int32_t Execute(cKRCommandArgs& args) override {
        if (Mode() != cParser::kModeShader) return 0;
        Arguments(args, nullptr, 0, 0);
        cIKRMaterialShaderSet* set = Parser()->GetShaderSet();
        uint32_t count = 0;
        // The minimum of 0 lets a short list through to the count check below, which reports it
        // with its own message. A null result means the switch was not given, which differs from
        // an empty list.
        const char** pairs = args.GetSwitchArgs("lightCounts", &count, 0, kMaterialPredicateMaxSwitchArgs);
        const bool all = args.TakeSwitch("allLights");
        args.CheckUnhandledSwitches();
        if (pairs != nullptr && all) throw cError("Conflicting -lightCounts/-allLights switches");
        if (all) {
            // Starts at 1, so type 0, ambient, keeps the range it had. Types 1 to 11 get 0 to 255.
            for (uint32_t type = 1; type < kMaterialPredicateLightTypes; ++type)
                set->SetLightRange(type, 0, kMaterialPredicateMaxLightRange);
            return 0;
        }
        if (pairs == nullptr) return 0;
        // Arguments come in pairs of type and range, so an empty list or an odd one, such as three
        // words, is refused before any range is set.
        if (count < 2 || count % 2 != 0) throw cError("Bad -lightCounts switch param count");
        for (uint32_t i = 0; i < count; i += 2) {
            const auto type = static_cast<uint32_t>(Keyword(eKRMaterialKeywords::kLightTypes, pairs[i]));
            float range[2] = {0, 0};
            Parser()->EvalVector2(range, pairs[i + 1], 2);
            const int32_t min = RoundedInt(range[0]);
            const int32_t max = RoundedInt(range[1]);
            // Equal ends are allowed and ask for an exact count: "2, 2" means two lights. The
            // check runs pair by pair, so pairs before a bad one have already been set.
            if (min > max || min < 0) throw cError("Bad light counts");
            set->SetLightRange(type, min, max);
        }
        return 0;
    }
};

// "sendNotifyString text": a notification for every draw of the open pass (none outside a
// pass).
class cMaterialSendNotifyCommand final : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    const char* GetName() override { return "sendNotifyString"; }
    int32_t Execute(cKRCommandArgs& args) override {
        if (Mode() != cParser::kModeShader) return 0;
        const char** given = Arguments(args, nullptr, 1, 1);
        // The argument is read before this test, so it is checked outside a pass as well, though
        // no controller is added there.
        if (!Parser()->BlockState().inPass) return 0;
        cKRAutoRef<cIShaderControllerSendNotifyString> controller;
        AddPassController(cShaderControllerSendNotifyString::kCLSID, cIShaderControllerSendNotifyString::kIID,
                          controller.ReceiveVoid());
        controller->SetText(given[0]);
        return 0;
    }
};

}  // namespace

// With all false the block gets validateRenderShaderContext alone; with all true it gets the
// separate predicate commands, the light ranges and the notification too.
void KRAddMaterialPredicateCommands(cKRSceneGraphMaterialParser* parser, cIKRCommandSet* block, bool all) {
    auto add = [block](cIKRCommand* command) {
        // Keeps the new command referenced while the block takes it over.
        cKRAutoRef<cIKRCommand> held(command);
        block->AddCommand(held.Get());
    };
    add(new cMaterialValidateContextCommand(parser, true));
    if (!all) return;
    add(new cMaterialVertexFormatPredicate(parser, true));
    add(new cMaterialFlagPredicate(parser, true));
    add(new cMaterialNumLightsPredicate(parser, true));
    // The same class twice: false gives numPoseTransformsPred and true gives numMorphTargetsPred.
    add(new cMaterialCountPredicate(parser, false));
    add(new cMaterialCountPredicate(parser, true));
    add(new cMaterialRenderTypePredicate(parser));
    add(new cMaterialSupportedContextsCommand(parser));
    add(new cMaterialSendNotifyCommand(parser));
}

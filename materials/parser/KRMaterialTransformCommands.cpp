// The pass and stage commands that animate or transform texture coordinates, and the
// pass's output vertex format. Each acts only in a shader block's pass.
#include "framework/com/KRTypedValue.h"
#include "framework/script/KRCommandError.h"
#include "materials/parser/KRMaterialCommand.h"
#include "materials/shaders/IKRMaterialAttributeTable.h"
#include "materials/shaders/ShaderControllerFFTextureMatrix.h"
#include "materials/shaders/ShaderControllerTextureAnimation.h"

#include <cstring>

using nKRCommandParser::cError;
using cParser = cKRSceneGraphMaterialParser;

namespace {

// The target type that Target demands in a fixed-function pass, where the target is a stage and
// not a register.
constexpr int32_t kTransformCommandsFixedFunction = 0;
constexpr uint32_t kTransformCommandsMaxOrderLetters = 4;
constexpr int kTransformCommandsOrderDigitBits = 4;
// The low two bits of the ASCII letters already number the components: 'x' (0x78) gives 0, 'y' 1,
// 'z' 2 and 'w' (0x77) gives 3, so OrderCode needs no table.
constexpr uint16_t kTransformCommandsOrderLetterMask = 3;

// Where a texture-animation command writes: a stage in a fixed-function pass, else the
// registers the switch names.
struct sTransformCommandsTarget {
    int32_t type = 0;
    int32_t stageOrRegister = 0;
};

// Base of the commands below: Execute tests the mode once and the command's work goes into Act. In
// any mode but kModeShader the line is accepted unread, so a bad argument shows up only while a
// shader is being built.
class cMaterialTransformCommand : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    int32_t Execute(cKRCommandArgs& args) override {
        if (Mode() != cParser::kModeShader) return 0;
        Act(args);
        return 0;
    }

protected:
    virtual void Act(cKRCommandArgs& args) = 0;
    // The index of the stage block the command stands in. It throws outside a stage block and for
    // a negative index, so callers can rely on 0 or more.
    int32_t OpenStage() const {
        const sKRMaterialBlockState& block = Parser()->BlockState();
        if (!block.inStage || block.stageIndex < 0) throw cError("Bad texture stage #");
        return block.stageIndex;
    }
    // Reads -targetType and, unless the pass is fixed-function, -targetRegister. In a
    // fixed-function pass the open stage is the target and a -targetRegister is not taken, so it
    // stays behind for CheckUnhandledSwitches. Callers must therefore run that check after this
    // method.
    sTransformCommandsTarget Target(cKRCommandArgs& args) const {
        sTransformCommandsTarget target;
        const char** type = args.GetSwitchArgs("targetType", 1);
        if (type == nullptr) throw cError("Must specify -targetType switch");
        target.type = Keyword(eKRMaterialKeywords::kControllerTargets, type[0]);
        if (Parser()->BlockState().fixedFunction) {
            if (target.type != kTransformCommandsFixedFunction)
                throw cError("Must specify fixed function target in fixed function pass");
            target.stageOrRegister = OpenStage();
            return target;
        }
        const char** reg = args.GetSwitchArgs("targetRegister", 1);
        if (reg == nullptr) throw cError("Must use -targetRegister (reg) switch when destination is a constant register");
        target.stageOrRegister = Parser()->EvalInt(reg[0]);
        if (target.stageOrRegister < 0) throw cError("Bad target register %d", target.stageOrRegister);
        return target;
    }
    void Pair(const char* word, float out[2]) const { Parser()->EvalVector2(out, word, 2); }
    // A 2- or 3-vector, or a float2 or float3 attribute ("unknown attribute name").
    template <class tSource>
    tSource VectorSource(const char* word, uint32_t kind, uint32_t count) const {
        // A word that starts with '@', such as "@uvScale", names an attribute; any other word is
        // evaluated as a literal. The source carries the value itself or, for an attribute, the
        // offset at which it is found.
        tSource source;
        if (word[0] != '@') {
            float values[3] = {0.0f, 0.0f, 0.0f};
            if (count == 2)
                Parser()->EvalVector2(values, word, 2);
            else
                Parser()->EvalVector3(values, word, 3);
            // Copies as many floats as the source type holds. values has room for three, so
            // tSource must not be larger, and count must agree with it.
            std::memcpy(source.value, values, sizeof source.value);
            return source;
        }
        cIKRMaterialAttributeTable* table = Parser()->GetAttributeTable();
        // Without an attribute table the location stays empty, which ends in the same error as a
        // name the table does not know.
        const sKRAttributeLocation found = table ? table->FindAttribute(word + 1, kind) : sKRAttributeLocation{};
        if (found.name == nullptr) throw cError("unknown attribute name");
        source.offset = found.offset;
        return source;
    }
    template <class tInterface>
    cKRAutoRef<tInterface> Add(uint32_t classId) const {
        // Creates the controller and adds it to the open pass in one step. The commands call this
        // only after their switches have been read and checked, so a bad argument leaves no
        // half-set controller behind.
        cKRAutoRef<tInterface> controller;
        AddPassController(classId, tInterface::kIID, controller.ReceiveVoid());
        return controller;
    }
};

// "textureTileAnimation rate -targetType t [-targetRegister r] [-tiles (columns, rows)]".
class cMaterialTileAnimationCommand final : public cMaterialTransformCommand {
public:
    using cMaterialTransformCommand::cMaterialTransformCommand;
    const char* GetName() override { return "textureTileAnimation"; }
    void Act(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 1, 1);
        // The result is not used: the call serves as a test for an open pass before any switch is
        // read.
        CurrentPass();
        const float rate = Parser()->EvalFloat(given[0]);
        const sTransformCommandsTarget target = Target(args);
        const char** tiles = args.GetSwitchArgs("tiles", 1);
        int32_t columns = 0, rows = 0;
        if (tiles != nullptr) {
            float values[2];
            Pair(tiles[0], values);
            // The pair is evaluated as floats, so the limits are tested on the rounded numbers,
            // which are the ones SetTiles gets. "(4, 2)" gives 8 tiles, while "(4, 0)" is refused.
            columns = RoundedInt(values[0]);
            rows = RoundedInt(values[1]);
            // The tile is the time modulo columns x rows: there must be one.
            if (columns < 1 || rows < 1) throw cError("Bad -tiles %d x %d (at least 1 x 1)", columns, rows);
        }
        args.CheckUnhandledSwitches();
        cKRAutoRef<cIShaderControllerTextureTileAnimation> controller =
            Add<cIShaderControllerTextureTileAnimation>(cShaderControllerTextureTileAnimation::kCLSID);
        controller->SetTarget(target.type, target.stageOrRegister);
        controller->SetRate(rate);
        // Called only for a given -tiles. Otherwise columns and rows are still 0, which must not
        // reach the controller.
        if (tiles != nullptr) controller->SetTiles(columns, rows);
    }
};

// "textureMatrixAnimation -targetType t [-targetRegister r] [-arot w f p (a0, a1)]
// [-atrans w f p pair0 pair1] [-ascale w f p pair] [-ascalev w f p pair0 pair1] [-aorigin pair]".
class cMaterialMatrixAnimationCommand final : public cMaterialTransformCommand {
public:
    using cMaterialTransformCommand::cMaterialTransformCommand;
    const char* GetName() override { return "textureMatrixAnimation"; }
    // Rotation, scroll and scale are optional and independent of each other. Read tells whether a
    // part was given, and only the given parts are handed to the controller.
    void Act(cKRCommandArgs& args) override {
        Arguments(args, nullptr, 0, 0);
        CurrentPass();
        const sTransformCommandsTarget target = Target(args);
        sPart rotation, scroll, scale;
        const bool rotates = Read(args, "arot", 4, 1, &rotation);
        const bool scrolls = Read(args, "atrans", 5, 2, &scroll);
        bool scales = Read(args, "ascale", 4, 1, &scale);
        // -ascale and -ascalev fill the same part, and -ascale is looked for first. If both are
        // given, -ascalev is not taken and is left for CheckUnhandledSwitches.
        if (!scales) scales = Read(args, "ascalev", 5, 2, &scale);
        if (scales) {
            // All four numbers can be tested for either switch, because Read copies the one pair
            // of -ascale into pair1. "(1, 0)" is refused, since one zero is enough to flatten the
            // texture.
            for (float value : {scale.pair0[0], scale.pair0[1], scale.pair1[0], scale.pair1[1]})
                if (value == 0.0f) throw cError("Bad scale 0 (the texture would have no size)");
        }
        // Only a starting value for Pair: SetCentre is called just for a given -aorigin, so
        // without that switch the controller keeps its own centre.
        float centre[2] = {0.5f, 0.5f};
        const char** origin = args.GetSwitchArgs("aorigin", 1);
        if (origin != nullptr) Pair(origin[0], centre);
        args.CheckUnhandledSwitches();
        cKRAutoRef<cIShaderControllerTextureMatrixAnimation> controller =
            Add<cIShaderControllerTextureMatrixAnimation>(cShaderControllerTextureMatrixAnimation::kCLSID);
        controller->SetTarget(target.type, target.stageOrRegister);
        // The pair of a rotation holds two angles and not a u and a v, so its numbers are passed
        // singly and pair1 is not needed.
        if (rotates)
            controller->SetRotation(rotation.frequency, rotation.phase, rotation.pair0[0], rotation.pair0[1],
                                    rotation.wave);
        if (scrolls) controller->SetScroll(scroll.frequency, scroll.phase, scroll.pair0, scroll.pair1, scroll.wave);
        if (scales) controller->SetScale(scale.frequency, scale.phase, scale.pair0, scale.pair1, scale.wave);
        if (origin != nullptr) controller->SetCentre(centre);
    }

private:
    // What one switch says about a rotation, a scroll or a scale. The contents count only if Read
    // returned true; until then they are zeros, which would be a forbidden scale.
    struct sPart {
        int32_t wave = 0;
        float frequency = 0.0f;
        float phase = 0.0f;
        float pair0[2] = {0.0f, 0.0f};
        float pair1[2] = {0.0f, 0.0f};
    };
    // Waveform, frequency, phase and one or two pairs (one pair serves as both).
    bool Read(cKRCommandArgs& args, const char* name, uint32_t words, uint32_t pairs, sPart* out) const {
        // words counts everything after the switch and must be 3 + pairs: 4 words for one pair, 5
        // for two. given[4] is there only in the second case.
        const char** given = args.GetSwitchArgs(name, words);
        if (given == nullptr) return false;
        out->wave = Keyword(eKRMaterialKeywords::kWaveforms, given[0]);
        out->frequency = Parser()->EvalFloat(given[1]);
        out->phase = Parser()->EvalFloat(given[2]);
        Pair(given[3], out->pair0);
        if (pairs == 2)
            Pair(given[4], out->pair1);
        else
            std::memcpy(out->pair1, out->pair0, sizeof out->pair1);
        return true;
    }
};

// "ffTextureMatrix [-cameraToGlobal|-orientCameraToGlobal|-orientToCamera|-cameraToClip]
// [-order letters] [-invert] [-origin v] [-trans v] [-rot a] [-rot3 a axis] [-scale s] [-scalev v]".
class cMaterialTextureMatrixCommand final : public cMaterialTransformCommand {
public:
    using cMaterialTransformCommand::cMaterialTransformCommand;
    const char* GetName() override { return "ffTextureMatrix"; }
    void Act(cKRCommandArgs& args) override {
        Arguments(args, nullptr, 0, 0);
        CurrentPass();
        // The command needs both a fixed-function pass and an open stage in it, and both are
        // tested before any switch is taken.
        RequireFixedFunctionPass();
        const int32_t stage = OpenStage();
        uint16_t mode = cShaderControllerFFTextureMatrix::kModeNone;
        static constexpr const char* kModes[] = {"cameraToGlobal", "orientCameraToGlobal", "orientToCamera",
                                                 "cameraToClip"};
        // TakeSwitch stands first in the condition so that every mode switch is taken, even after
        // one has been chosen. The order of kModes decides, not the order in the script: with
        // -cameraToClip -cameraToGlobal, i = 0 matches first and the mode becomes 1.
        for (uint16_t i = 0; i < 4; ++i)
            if (args.TakeSwitch(kModes[i]) && mode == cShaderControllerFFTextureMatrix::kModeNone)
                mode = static_cast<uint16_t>(i + 1);
        const char** order = args.GetSwitchArgs("order", 1);
        const uint16_t orderCode = order ? OrderCode(order[0]) : cShaderControllerFFTextureMatrix::kOrderUnchanged;
        const bool invert = args.TakeSwitch("invert");
        const char** origin = args.GetSwitchArgs("origin", 1);
        const char** translation = args.GetSwitchArgs("trans", 1);
        const char** rotation = args.GetSwitchArgs("rot", 1);
        const char** rotation3 = args.GetSwitchArgs("rot3", 2);
        const char** scale = args.GetSwitchArgs("scale", 1);
        const char** scaleVector = args.GetSwitchArgs("scalev", 1);
        // Every value is read before the controller is added: a bad one leaves the pass as it was.
        const auto originSource = origin ? Vector2(origin[0]) : sShaderVector2Source{};
        const auto translationSource = translation ? Vector2(translation[0]) : sShaderVector2Source{};
        const sShaderScalarSource angle = rotation ? ScalarSource(rotation[0]) : sShaderScalarSource{};
        const sShaderScalarSource angle3 = rotation3 ? ScalarSource(rotation3[0]) : sShaderScalarSource{};
        const auto axis = rotation3 ? Vector3(rotation3[1]) : sShaderVector3Source{};
        const sShaderScalarSource scaleSource = scale ? ScalarSource(scale[0]) : sShaderScalarSource{};
        const auto scaleVectorSource = scaleVector ? Vector2(scaleVector[0]) : sShaderVector2Source{};
        args.CheckUnhandledSwitches();
        cKRAutoRef<cIShaderControllerFFTextureMatrix> c =
            Add<cIShaderControllerFFTextureMatrix>(cShaderControllerFFTextureMatrix::kCLSID);
        // Stage, mode and order always have a value, as kModeNone and kOrderUnchanged stand in for
        // absent switches. The other parts are set only if given.
        c->SetStage(stage);
        c->SetMode(mode);
        c->SetOrder(orderCode);
        if (invert) c->SetInvert(true);
        if (origin) c->SetOrigin(originSource);
        if (translation) c->SetTranslation(translationSource);
        // -rot names no axis, so the z axis is supplied, which turns the u and v coordinates in
        // their own plane.
        if (rotation) c->SetRotation(angle, sShaderVector3Source{-1, {0.0f, 0.0f, 1.0f}});
        // Uses the same setter as -rot, so with both switches given this call comes last.
        if (rotation3) c->SetRotation(angle3, axis);
        if (scale) c->SetScale(scaleSource);
        if (scaleVector) c->SetScaleVector(scaleVectorSource);
    }

private:
    // From 0x0123, the i-th letter's code AND 3 replaces the digit at bit 12 - 4i.
    static uint16_t OrderCode(const char* word) {
        // One hex digit per component, the first in the highest place. Components without a letter
        // keep their digit: "yx" turns 0x0123 into 0x1123 and then 0x1023, so the last two stay z
        // and w. Repeats are allowed, and "xxxx" gives 0x0000.
        const size_t length = std::strlen(word);
        if (length == 0) throw cError("Must specify at least one component");
        // A fifth letter would make the shift below negative (12 - 4 * 4 = -4), so the length is
        // limited before the loop.
        if (length > kTransformCommandsMaxOrderLetters) throw cError("Too many reordering components");
        uint16_t code = cShaderControllerFFTextureMatrix::kOrderUnchanged;
        for (size_t i = 0; i < length; ++i) {
            const char letter = word[i];
            if (letter != 'w' && letter != 'x' && letter != 'y' && letter != 'z')
                throw cError("Illegal component '%c'", letter);
            const int shift = 12 - kTransformCommandsOrderDigitBits * int(i);
            // The old digit is cleared first. With an OR alone, 'x' (0) written over the 3 in the
            // last place would leave it at 3.
            code = static_cast<uint16_t>((code & ~(0xF << shift)) |
                                         ((uint16_t(letter) & kTransformCommandsOrderLetterMask) << shift));
        }
        return code;
    }
    // The kind and the count must both fit the source type: a literal is evaluated by the count,
    // an attribute is looked up by the kind.
    sShaderVector2Source Vector2(const char* word) const {
        return VectorSource<sShaderVector2Source>(word, kKRTypedFloat2, 2);
    }
    sShaderVector3Source Vector3(const char* word) const {
        return VectorSource<sShaderVector3Source>(word, kKRTypedFloat3, 3);
    }
};

// "outVertexFormat element type [index]": one element of the pass's output vertex format.
class cMaterialOutVertexFormatCommand final : public cMaterialTransformCommand {
public:
    using cMaterialTransformCommand::cMaterialTransformCommand;
    const char* GetName() override { return "outVertexFormat"; }
    // Adds no controller but appends to a list in the block state, so the elements keep the order
    // of the script lines. All checks come before the push_back, so a refused line adds nothing.
    void Act(cKRCommandArgs& args) override {
        uint32_t count = 0;
        const char** given = Arguments(args, &count, 2, 3);
        args.CheckUnhandledSwitches();
        CurrentPass();
        sKRMaterialBlockState::sOutputElement element;
        element.usage = static_cast<uint32_t>(Keyword(eKRMaterialKeywords::kVertexElements, given[0]));
        element.type = Keyword(eKRMaterialKeywords::kVertexDataTypes, given[1]);
        // Tells elements of the same usage apart, such as a second set of texture coordinates;
        // without the word the index is 0.
        const int32_t index = count == 3 ? Parser()->EvalInt(given[2]) : 0;
        if (index < 0) throw cError("Bad element index %d", index);
        element.usageIndex = static_cast<uint32_t>(index);
        Parser()->BlockState().outputFormat.push_back(element);
    }
};

}  // namespace

// Adds these commands to the given command set, not to the parser's top level. ffTextureMatrix is
// not among them and has its own function below.
void KRAddMaterialTransformCommands(cKRSceneGraphMaterialParser* parser, cIKRCommandSet* pass) {
    cIKRCommand* const commands[] = {
        new cMaterialTileAnimationCommand(parser),
        new cMaterialMatrixAnimationCommand(parser),
        new cMaterialOutVertexFormatCommand(parser),
    };
    for (cIKRCommand* command : commands) {
        cKRAutoRef<cIKRCommand> held(command);
        pass->AddCommand(held.Get());
    }
}

// The new command belongs to no command set yet: the caller takes a reference, as the loop above
// does, and adds it to one.
cIKRCommand* KRNewMaterialTextureMatrixCommand(cKRSceneGraphMaterialParser* parser) {
    return new cMaterialTextureMatrixCommand(parser);
}

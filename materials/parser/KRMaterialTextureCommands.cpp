// The texture and sampler commands of stages, samplers and default states, and the
// fixed-function stage commands. Texture and sampler states apply to every current sampler
// register: the stage's, the sampler's, or all sixteen in a default state.
#include "framework/log/BQDebugMessage.h"
#include "framework/script/KRCommandError.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "graphics/resources/KRGraphic4TextureFitting.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "materials/parser/KRMaterialCommand.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"
#include "scenegraph/generated/SGGeneratedTextures.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using nKRCommandParser::cError;
using cParser = cKRSceneGraphMaterialParser;
using eTextureCommandKeywords = eKRMaterialKeywords;

namespace {

constexpr char kTextureCommandsGroup[] = "Shader validation";
constexpr int32_t kTextureCommandsVerboseLevel = 4;
constexpr int32_t kTextureCommandsMessageLevel = 8;
// The viewer render type that shows texture density instead of the textures.
constexpr uint32_t kTextureCommandsDensityRenderType = 15;
constexpr float kTextureCommandsDensityStartHue = 240.0f;
constexpr float kTextureCommandsDensityHueStep = 60.0f;
// RegisterTexture's entry flag of generated textures.
constexpr uint32_t kTextureCommandsGeneratedFlags = 1;
constexpr uint32_t kTextureCommandsMaxArguments = 3;
constexpr int32_t kTextureCommandsOutRegister = 0;
constexpr int32_t kTextureCommandsTempRegister = 1;
constexpr uint32_t kTextureCommandsMaxColorBuffer = 3;

// The texture switches that generate a texture, with their word counts.
enum class eTextureCommandsGenerator { kNoise, kRampH, kRampV, kMipTest, kNormalizationCube, kAlphaFalloffCube };
// One row ties a switch name to the number of words it takes and to the case of Generate that
// consumes them.
struct sTextureCommandsGenerator {
    const char* name;
    uint32_t words;
    eTextureCommandsGenerator kind;
};
// The word counts must match what Generate reads: alphaFalloffCubeMap takes 4 because its case
// uses words[0] to words[3]. A new row needs an enumerator and a case there, otherwise its switch
// would be accepted and produce no texture.
constexpr sTextureCommandsGenerator kTextureCommandsGenerators[] = {
    {"noise", 3, eTextureCommandsGenerator::kNoise},
    {"rampH", 3, eTextureCommandsGenerator::kRampH},
    {"rampV", 3, eTextureCommandsGenerator::kRampV},
    {"mipTest", 1, eTextureCommandsGenerator::kMipTest},
    {"normalizationCubeMap", 1, eTextureCommandsGenerator::kNormalizationCube},
    {"alphaFalloffCubeMap", 4, eTextureCommandsGenerator::kAlphaFalloffCube},
};
// The generation switch of a texture line: none when words is null.
struct sTextureCommandsGeneration {
    // Has no meaning while words is null; kNoise is just the initial value, so test words first.
    eTextureCommandsGenerator kind = eTextureCommandsGenerator::kNoise;
    const char** words = nullptr;
};

// The text goes through "%s", so a percent sign in it is printed and not taken as a format. The
// location recorded is this function's, not the caller's.
void TextureCommandsLog(const char* text) {
    cBQDebugMessage(kTextureCommandsMessageLevel, __FILE__, __LINE__)
        .Log(kTextureCommandsGroup, kTextureCommandsVerboseLevel, "%s", text);
}

// A texture or sampler command: Act runs in the modes of the command only.
class cMaterialSamplerCommand : public cKRMaterialCommand {
public:
    // The name pointer is stored as it is, so it must outlive the command. inDefaultState adds the
    // default-state mode to the shader mode, which is accepted for every command of this kind.
    cMaterialSamplerCommand(cParser* parser, const char* name, bool inDefaultState)
        : cKRMaterialCommand(parser), mName(name), mInDefaultState(inDefaultState) {}
    const char* GetName() override { return mName; }
    // Outside its modes the line is skipped before any argument is read. That also covers the rest
    // of a shader block after FailValidation, since the mode is then no longer kModeShader.
    int32_t Execute(cKRCommandArgs& args) override {
        const bool acts = Mode() == cParser::kModeShader || (mInDefaultState && Mode() == cParser::kModeDefaultState);
        if (acts) Act(args);
        return 0;
    }

protected:
    virtual void Act(cKRCommandArgs& args) = 0;
    // The current sampler registers; "Bad sampler reg" when there is none.
    const std::vector<uint32_t>& Registers() const {
        // Returns the parser's own list by reference, not a copy, so use it only while the block
        // state stays as it is.
        const std::vector<uint32_t>& registers = Parser()->BlockState().samplers;
        if (registers.empty()) throw cError("Bad sampler reg");
        return registers;
    }
    void AddState(const nKRGraphic4::cStateValue& value) const {
        // Only commands created with inDefaultState set can get here in default-state mode; the
        // others reach the pass branch.
        if (Mode() == cParser::kModeDefaultState) {
            Parser()->GetShaderSet()->AddShaderState(value);
            return;
        }
        const int32_t pass = CurrentPass();
        Parser()->GetShaderSet()->AddPassState(pass, value);
    }
    // A device-side failure: logged when verbose, the shader block fails validation.
    void FailValidation(const char* text) const {
        // Does not throw: control returns to the caller, which carries on with its current line.
        // The message depends on verbosity, the mode change does not.
        if (Parser()->IsVerbose()) TextureCommandsLog(text);
        Parser()->SetMode(cParser::kModeValidationFailed);
    }

private:
    const char* mName;
    bool mInDefaultState;
};

// "textureAddressing u [v [w]]".
class cMaterialTextureAddressingCommand final : public cMaterialSamplerCommand {
public:
    explicit cMaterialTextureAddressingCommand(cParser* parser)
        : cMaterialSamplerCommand(parser, "textureAddressing", true) {}
    // Looks up all words before asking for the registers, so an unknown word is reported ahead of
    // a missing sampler. Each register then gets a state of its own with the same three modes.
    void Act(cKRCommandArgs& args) override {
        uint32_t count = 0;
        const char** given = Arguments(args, &count, 1, 3);
        args.CheckUnhandledSwitches();
        // Directions that are not given are 0; they do not repeat the first word. A line with one
        // word sets u and leaves v and w at 0.
        uint8_t modes[3] = {0, 0, 0};
        for (uint32_t i = 0; i < count; ++i)
            modes[i] = static_cast<uint8_t>(Keyword(eTextureCommandKeywords::kTextureAddressing, given[i]));
        for (uint32_t reg : Registers()) {
            nKRGraphic4::cTextureAddressingState state;
            state.sampler = reg;
            state.u = modes[0];
            state.v = modes[1];
            state.w = modes[2];
            AddState(state);
        }
    }
};

// "texture name [-noise ...|-rampH ...|-rampV ...|-mipTest ...|-normalizationCubeMap ...|
// -alphaFalloffCubeMap ...|-colorBufferIndex i]".
class cMaterialTextureCommand final : public cMaterialSamplerCommand {
public:
    explicit cMaterialTextureCommand(cParser* parser) : cMaterialSamplerCommand(parser, "texture", false) {}
    // Works in three steps: settle the final name, make sure a generated texture is registered
    // under it if one is called for, then bind that name to each current register together with
    // its sampling states. The order matters because the binding and the sampling states both go
    // by the name.
    void Act(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 1, 1);
        const std::vector<uint32_t>& registers = Registers();
        // One switch at most, so a texture cannot come from two generators, and colorBufferIndex
        // cannot be combined with a generator.
        if (args.GetSwitchCount() > 1) throw cError("Conflicting switches");
        cIKRSceneGraphTextureManager* manager = GetSGTextureManager();
        if (manager == nullptr) throw cError("No texture manager for texture '%s'", given[0]);
        std::string name = QualifiedName(given[0]);
        uint32_t densityWidth = 0, densityHeight = 0;
        // In the density render type the name is replaced by one made from the texture's size, so
        // textures of equal size share one picture: 256 by 128 gives "texDensity_256_128".
        // DensitySize loads device resources, which is why the render type is tested first. If it
        // returns false the original name stays.
        if (Parser()->GetShaderContext().GetRenderType() == kTextureCommandsDensityRenderType &&
            DensitySize(manager, name, &densityWidth, &densityHeight))
            name = "texDensity_" + std::to_string(densityWidth) + "_" + std::to_string(densityHeight);
        // The switch's words are taken whether or not the texture exists already.
        const sTextureCommandsGeneration generation = GenerationSwitch(args);
        cKRAutoRef<cIKRResourceTextureInit> generated;
        // A name is generated once. A later line with the same name but other generator words gets
        // the existing texture, and its words are not evaluated.
        if (!manager->HasTexture(name.c_str())) {
            if (densityWidth != 0)
                CreateHueStepTexture(densityWidth, densityHeight, kTextureCommandsDensityStartHue,
                                     kTextureCommandsDensityHueStep, generated.Receive());
            else if (generation.words != nullptr)
                Generate(generation, generated);
            // Nothing is generated when the line has no generator switch and no density size
            // applies. The name is then left to the manager to resolve in AcquireTexture.
            if (generated) RegisterGenerated(manager, generated.Get(), name);
        }
        uint32_t colorBuffer = 0;
        if (const char** index = args.GetSwitchArgs("colorBufferIndex", 1)) {
            const int32_t value = Parser()->EvalInt(index[0]);
            // The negative test comes first, so the cast to unsigned only sees values from 0 up.
            // Indices 0 to 3 pass.
            if (value < 0 || uint32_t(value) > kTextureCommandsMaxColorBuffer)
                throw cError("Bad color buffer index %d (0 to %u)", value, kTextureCommandsMaxColorBuffer);
            colorBuffer = uint32_t(value);
        }
        args.CheckUnhandledSwitches();
        nKRGraphic4::cTextureFilterState filter;
        // Gives the filter defined values before GetSamplingStates is handed both states to fill
        // in from the texture.
        filter.magnification = filter.minification = 0;
        filter.maxAnisotropy = 1;
        nKRGraphic4::cTextureMipFilterState mip;
        // AcquireTexture turns the name into a handle and GetTexture turns the handle into the
        // texture object. This has to follow the registration above, or a generated name would not
        // be known yet.
        manager->GetSamplingStates(&filter, &mip, manager->GetTexture(manager->AcquireTexture(name.c_str())));
        const int32_t pass = CurrentPass();
        cIKRMaterialShaderSet* set = Parser()->GetShaderSet();
        for (uint32_t reg : registers) {
            // A register takes one texture per pass. The test is made register by register, so
            // with registers 0 and 1 where 1 is already taken, register 0 has been set by the time
            // the error is thrown.
            if (set->GetPassTexture(pass, reg) != nullptr) throw cError("A texture was already set for this sampler");
            // The sampling values are the same for all registers; only the sampler number changes
            // from round to round.
            filter.sampler = mip.sampler = reg;
            set->AddPassState(pass, filter);
            set->AddPassState(pass, mip);
            set->SetPassTexture(pass, reg, name.c_str(), colorBuffer);
        }
    }

private:
    // The name in the material's own group when that is neither 0 nor the default group.
    std::string QualifiedName(const char* name) const {
        const uint32_t group = Parser()->GetMaterialGroup();
        // Group 0 and the default group need no prefix, so the name is used as written.
        if (group == 0 || group == kSGDefaultGroup) return name;
        char prefix[16];
        // The group is written as eight hex digits with leading zeros: group 0x1a2b and name
        // "wood" give "#0x00001a2b!wood". The prefix is 12 characters and a terminator, which fits
        // the 16 bytes.
        std::snprintf(prefix, sizeof prefix, "#0x%08x!", group);
        return prefix + std::string(name);
    }
    // The size of the named 2-D texture whose first level is valid.
    static bool DensitySize(cIKRSceneGraphTextureManager* manager, const std::string& name, uint32_t* width,
                            uint32_t* height) {
        // Acquires the texture under its real name, so the original is loaded even though the
        // density picture will be shown in its place.
        cIKRTextureInit* init = manager->GetTexture(manager->AcquireTexture(name.c_str()));
        if (init == nullptr || init->GetKind() != cIKRTextureInit::kKind2D) return false;
        // The device texture is asked for only after its resources have been initialised; a null
        // result or one without levels makes the function return false.
        init->InitDeviceResources();
        // The kind test above is what permits this downcast: only a 2-D texture gets this far.
        auto* texture = static_cast<nKRGraphic4::cITexture*>(init->GetDeviceTexture(0));
        if (texture == nullptr || texture->GetLevelCount() == 0) return false;
        *width = texture->GetLevelWidth(0);
        *height = texture->GetLevelHeight(0);
        return *width != 0 && *height != 0;
    }
    // A 2-element size of positive integers.
    void Size(const char* word, uint32_t* width, uint32_t* height) const {
        float size[2];
        Parser()->EvalVector2(size, word, 2);
        // The range test is on the rounded integers, so zero and negative sizes are refused before
        // the conversion to unsigned, where a negative size would become huge.
        const int32_t w = RoundedInt(size[0]), h = RoundedInt(size[1]);
        if (w < 1 || h < 1) throw cError("Bad texture size %d x %d", w, h);
        *width = uint32_t(w);
        *height = uint32_t(h);
    }
    // Cube textures take one edge length in place of a two-element size. It must be at least 1.
    uint32_t Edge(const char* word) const {
        const int32_t edge = Parser()->EvalInt(word);
        if (edge < 1) throw cError("Bad texture size %d", edge);
        return uint32_t(edge);
    }
    static sTextureCommandsGeneration GenerationSwitch(cKRCommandArgs& args) {
        // Tries the table from top to bottom and stops at the first switch present. Act has
        // already refused lines with more than one switch, so the order of the rows does not
        // affect the result.
        for (const sTextureCommandsGenerator& generator : kTextureCommandsGenerators)
            if (const char** words = args.GetSwitchArgs(generator.name, generator.words))
                return {generator.kind, words};
        // An empty result has null words, which Act reads as "nothing to generate".
        return {};
    }
    // Evaluates the words for the chosen kind and stores the new texture in out. Each case may
    // index only as many words as its row in kTextureCommandsGenerators asks for.
    void Generate(const sTextureCommandsGeneration& generation, cKRAutoRef<cIKRResourceTextureInit>& out) const {
        const char** words = generation.words;
        uint32_t width = 0, height = 0;
        switch (generation.kind) {
        case eTextureCommandsGenerator::kNoise: {
            Size(words[0], &width, &height);
            // The words are the size, the seed and a pair of periods. The seed is evaluated as a
            // float and then rounded, so an expression with a fractional result is accepted.
            const int32_t seed = RoundedInt(Parser()->EvalFloat(words[1]));
            float periods[2];
            Parser()->EvalVector2(periods, words[2], 2);
            // The periods are rounded to whole numbers but handed over as floats, the type the
            // generator takes.
            CreateNoiseTexture(width, height, seed, float(RoundedInt(periods[0])), float(RoundedInt(periods[1])),
                               out.Receive());
            break;
        }
        // Both ramps read the same three words and differ only in direction, which is passed on as
        // a flag.
        case eTextureCommandsGenerator::kRampH:
        case eTextureCommandsGenerator::kRampV:
            Ramp(words, generation.kind == eTextureCommandsGenerator::kRampH, out);
            break;
        case eTextureCommandsGenerator::kMipTest:
            Size(words[0], &width, &height);
            CreateMipTestTexture(width, height, out.Receive());
            break;
        case eTextureCommandsGenerator::kNormalizationCube:
            CreateColourCubeTexture(Edge(words[0]), out.Receive());
            break;
        case eTextureCommandsGenerator::kAlphaFalloffCube: {
            float direction[3], range[2];
            // The words come as edge, direction, range and exponent, while the generator takes the
            // range before the direction. Keep the two orders apart when editing this case.
            Parser()->EvalVector3(direction, words[1], 3);
            Parser()->EvalVector2(range, words[2], 2);
            const int32_t exponent = RoundedInt(Parser()->EvalFloat(words[3]));
            CreateAlphaFalloffCubeTexture(Edge(words[0]), range, direction, exponent, out.Receive());
            break;
        }
        }
    }
    // The words are the size, the start colour and the end colour. Both colours have three
    // components, so a ramp line cannot give an alpha.
    void Ramp(const char** words, bool horizontal, cKRAutoRef<cIKRResourceTextureInit>& out) const {
        uint32_t width = 0, height = 0;
        Size(words[0], &width, &height);
        float from[3], to[3];
        Parser()->EvalVector3(from, words[1], 3);
        Parser()->EvalVector3(to, words[2], 3);
        if (horizontal)
            CreateHorizontalRampTexture(width, height, from, to, out.Receive());
        else
            CreateVerticalRampTexture(width, height, from, to, out.Receive());
    }
    static void RegisterGenerated(cIKRSceneGraphTextureManager* manager, cIKRResourceTextureInit* generated,
                                  const std::string& name) {
        cIKRTextureInit* init = nullptr;
        // The manager registers a cIKRTextureInit, so the generated object is asked for that
        // interface first. If it has none, the function returns and nothing is registered under
        // the name.
        if (!generated->QueryInterface(cIKRTextureInit::kIID, reinterpret_cast<void**>(&init)) || init == nullptr)
            return;
        manager->RegisterTexture(init, name.c_str(), kTextureCommandsGeneratedFlags);
        // Gives back the reference that QueryInterface added. The caller still holds its own
        // through the generated smart pointer.
        init->Release();
    }
};

// textureFilter and textureMIPFilter: a sampler state fitted to the device for the texture
// of every register.
class cMaterialSamplingFilterCommand : public cMaterialSamplerCommand {
public:
    cMaterialSamplingFilterCommand(cParser* parser, const char* name) : cMaterialSamplerCommand(parser, name, false) {}

protected:
    // Fills the states for the register; the command adds the one it sets.
    virtual void AddFitted(nKRGraphic4::cTextureFilterState& filter, nKRGraphic4::cTextureMipFilterState& mip) = 0;
    // Goes through the registers, fits both states to each register's texture and lets AddFitted
    // add the one that the command stands for. Both are needed because the fitting functions take
    // the filter and the mip filter together.
    void ForEachTexture(nKRGraphic4::cTextureFilterState& filter, nKRGraphic4::cTextureMipFilterState& mip) {
        const std::vector<uint32_t>& registers = Registers();
        const int32_t pass = CurrentPass();
        for (uint32_t reg : registers) {
            cIKRTextureInit* init = Parser()->GetShaderSet()->GetPassTexture(pass, reg);
            // The fit depends on the texture, so the "texture" line has to come before any filter
            // line of the same sampler.
            if (init == nullptr) throw cError("No texture has been set for the current sampler");
            init->InitDeviceResources();
            // Checked after the initialisation attempt, because that call's own outcome is not
            // looked at here. The loop goes on after the failure has been noted.
            if (!init->HasDeviceResources()) FailValidation("...failed -- could not initialize device texture\n");
            filter.sampler = mip.sampler = reg;
            Fit(init, filter, mip);
            AddFitted(filter, mip);
        }
    }

private:
    static void Fit(cIKRTextureInit* init, nKRGraphic4::cTextureFilterState& filter,
                    nKRGraphic4::cTextureMipFilterState& mip) {
        nKRGraphic4::cIDevice* device = nKRGraphic4::GetCurrentDevice();
        nKRGraphic4::cIBaseTexture* texture = init->GetDeviceTexture(0);
        // Without a device or a device texture there is nothing to fit to, so the states stay as
        // the line requested them.
        if (device == nullptr || texture == nullptr) return;
        // The kind selects the downcast: 2-D textures and render targets share one interface and
        // cube textures have another. Any other kind leaves the states unfitted.
        const int32_t kind = init->GetKind();
        if (kind == cIKRTextureInit::kKind2D || kind == cIKRTextureInit::kKindRenderTarget)
            nKRGraphic4::FitTextureSamplingToCaps(device, filter, mip, static_cast<nKRGraphic4::cITexture*>(texture));
        else if (kind == cIKRTextureInit::kKindCube)
            nKRGraphic4::FitCubeTextureSamplingToCaps(device, filter, mip,
                                                      static_cast<nKRGraphic4::cICubeTexture*>(texture));
    }
};

// "textureFilter min mag [anisotropy]" (also "textureFilterHint").
class cMaterialTextureFilterCommand final : public cMaterialSamplingFilterCommand {
public:
    using cMaterialSamplingFilterCommand::cMaterialSamplingFilterCommand;
    // The minification word comes first and the magnification word second. Anisotropy is optional
    // and is 1 when left out.
    void Act(cKRCommandArgs& args) override {
        uint32_t count = 0;
        const char** given = Arguments(args, &count, 2, 3);
        args.CheckUnhandledSwitches();
        nKRGraphic4::cTextureFilterState filter;
        filter.minification = static_cast<uint8_t>(Keyword(eTextureCommandKeywords::kTextureFilters, given[0]));
        filter.magnification = static_cast<uint8_t>(Keyword(eTextureCommandKeywords::kTextureFilters, given[1]));
        const int32_t anisotropy = count == 3 ? Parser()->EvalInt(given[2]) : 1;
        // Refuses 0 and negative numbers before the cast to unsigned, which would turn -1 into a
        // very large value. No upper limit is tested here.
        if (anisotropy < 1) throw cError("Bad maximum anisotropy %d", anisotropy);
        filter.maxAnisotropy = uint32_t(anisotropy);
        // Only a partner for the fitting call; AddFitted below ignores it, so this command does
        // not add a mip filter state.
        nKRGraphic4::cTextureMipFilterState mip;
        ForEachTexture(filter, mip);
    }

protected:
    void AddFitted(nKRGraphic4::cTextureFilterState& filter, nKRGraphic4::cTextureMipFilterState&) override {
        AddState(filter);
    }
};

// "textureMIPFilter filter [bias]" (also "textureMIPFilterHint").
class cMaterialTextureMipFilterCommand final : public cMaterialSamplingFilterCommand {
public:
    using cMaterialSamplingFilterCommand::cMaterialSamplingFilterCommand;
    void Act(cKRCommandArgs& args) override {
        uint32_t count = 0;
        const char** given = Arguments(args, &count, 1, 2);
        args.CheckUnhandledSwitches();
        nKRGraphic4::cTextureMipFilterState mip;
        mip.filter = static_cast<uint8_t>(Keyword(eTextureCommandKeywords::kMipFilters, given[0]));
        // The bias is optional and 0 when left out. It may be fractional or negative, as it is
        // evaluated as a float without a range test.
        mip.lodBias = count == 2 ? Parser()->EvalFloat(given[1]) : 0.0f;
        nKRGraphic4::cTextureFilterState filter;
        // This filter state serves the fitting call only and is not added to the pass. Its
        // anisotropy is set to 1, the same value textureFilter uses by default.
        filter.maxAnisotropy = 1;
        ForEachTexture(filter, mip);
    }

protected:
    void AddFitted(nKRGraphic4::cTextureFilterState&, nKRGraphic4::cTextureMipFilterState& mip) override {
        AddState(mip);
    }
};

// A fixed-function stage command: a stage must be open.
class cMaterialStageCommand : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    // Stage commands have no default-state form: in any mode but the shader mode the line is
    // skipped with its arguments unread.
    int32_t Execute(cKRCommandArgs& args) override {
        if (Mode() != cParser::kModeShader) return 0;
        Act(args);
        return 0;
    }

protected:
    virtual void Act(cKRCommandArgs& args) = 0;
    // Both conditions are needed: a stage block must be open and its index must not be negative,
    // since the index is returned as unsigned.
    uint32_t Stage() const {
        const sKRMaterialBlockState& block = Parser()->BlockState();
        if (!block.inStage || block.stageIndex < 0) throw cError("Bad texture stage #");
        return uint32_t(block.stageIndex);
    }
    // Needs no default-state branch, because Execute lets only the shader mode through.
    void AddState(const nKRGraphic4::cStateValue& value) const {
        const int32_t pass = CurrentPass();
        Parser()->GetShaderSet()->AddPassState(pass, value);
    }
};

class cMaterialTexCoordSourceCommand final : public cMaterialStageCommand {
public:
    using cMaterialStageCommand::cMaterialStageCommand;
    const char* GetName() override { return "ffTextureCoordsSource"; }
    void Act(cKRCommandArgs& args) override {
        const char** given = Arguments(args, nullptr, 1, 1);
        args.CheckUnhandledSwitches();
        nKRGraphic4::cFFTextureCoordsSourceState state;
        state.stage = Stage();
        // This command insists on a fixed-function pass, unlike textureTransformType, which
        // accepts other passes and only leaves a field unset. The demand is made before the
        // keyword is looked up.
        RequireFixedFunctionPass();
        state.source = uint32_t(Keyword(eTextureCommandKeywords::kTexCoordSources, given[0]));
        AddState(state);
    }
};

class cMaterialTextureTransformTypeCommand final : public cMaterialStageCommand {
public:
    using cMaterialStageCommand::cMaterialStageCommand;
    const char* GetName() override { return "textureTransformType"; }
    // The first word is the coordinate count and the optional second one the projection. The state
    // is added in both kinds of pass.
    void Act(cKRCommandArgs& args) override {
        uint32_t count = 0;
        const char** given = Arguments(args, &count, 1, 2);
        args.CheckUnhandledSwitches();
        nKRGraphic4::cFFTextureTransformTypeState state;
        state.stage = Stage();
        // In a pass that is not fixed-function the first word is still required but is not looked
        // up, so the count keeps its initial value and an unknown word there raises no error.
        if (Parser()->BlockState().fixedFunction)
            state.count = static_cast<uint8_t>(Keyword(eTextureCommandKeywords::kTextureTransformCounts, given[0]));
        if (count == 2)
            state.projected =
                static_cast<uint8_t>(Keyword(eTextureCommandKeywords::kTextureTransformProjection, given[1]));
        AddState(state);
    }
};

// "textureBlend colourOp colourArgs alphaOp alphaArgs [output]": each argument group is one
// word of one to three arguments, each "source[:modifier]".
class cMaterialTextureBlendCommand final : public cMaterialStageCommand {
public:
    using cMaterialStageCommand::cMaterialStageCommand;
    const char* GetName() override { return "textureBlend"; }
    // Takes an operation and an argument group for colour, the same for alpha, and optionally an
    // output register. The groups are parsed into small arrays first because their order differs
    // from the numbering of the state's fields.
    void Act(cKRCommandArgs& args) override {
        uint32_t count = 0;
        const char** given = Arguments(args, &count, 4, 5);
        args.CheckUnhandledSwitches();
        nKRGraphic4::cTextureBlendState state;
        state.stage = Stage();
        state.colorOperation = Operation(given[0]);
        // Zeroed because ArgumentGroup writes only as many entries as the group has words.
        // Arguments that are not given therefore end up as 0.
        uint8_t colour[3] = {}, alpha[3] = {};
        ArgumentGroup(given[1], colour);
        state.alphaOperation = Operation(given[2]);
        ArgumentGroup(given[3], alpha);
        // The first two words of a group are arguments 1 and 2, and the third is argument 0. A
        // group of two words sets arguments 1 and 2 and leaves argument 0 at 0.
        state.colorArgument1 = colour[0];
        state.colorArgument2 = colour[1];
        state.colorArgument0 = colour[2];
        state.alphaArgument1 = alpha[0];
        state.alphaArgument2 = alpha[1];
        state.alphaArgument0 = alpha[2];
        if (count == 5) {
            // The output word is looked up in the table of argument sources, which also has
            // entries that cannot be written to, so only register values 0 and 1 are let through.
            // With four words the result field keeps its initial value.
            const int32_t output = Keyword(eTextureCommandKeywords::kStageArgumentSources, given[4]);
            if (output != kTextureCommandsOutRegister && output != kTextureCommandsTempRegister)
                throw cError("Bad output register");
            state.result = static_cast<uint8_t>(output);
        }
        AddState(state);
    }

private:
    static uint8_t Operation(const char* word) {
        return static_cast<uint8_t>(Keyword(eTextureCommandKeywords::kTextureStageOperations, word));
    }
    // The words of a group, split at blanks and commas (brackets ignored).
    static std::vector<std::string> Words(const char* group) {
        // Starts with one empty word, and a separator opens a new one only if the current word has
        // text, so runs of separators count as one. "(a, b:c)" gives "a" and "b:c": the closing
        // bracket opens an empty word, which is dropped at the end.
        std::vector<std::string> words(1);
        for (const char* c = group; *c != '\0'; ++c) {
            const bool separator = *c == ' ' || *c == '\t' || *c == ',' || *c == '(' || *c == ')' || *c == '"';
            if (!separator)
                words.back().push_back(*c);
            else if (!words.back().empty())
                words.emplace_back();
        }
        // An empty group, or one made of separators only, comes out as an empty list, which
        // ArgumentGroup reports as a syntax error.
        if (words.back().empty()) words.pop_back();
        return words;
    }
    static void ArgumentGroup(const char* group, uint8_t out[3]) {
        const std::vector<std::string> words = Words(group);
        // The upper limit also protects the caller's three-element array, which the loop below
        // fills by word index.
        if (words.empty() || words.size() > kTextureCommandsMaxArguments) throw cError("Syntax error");
        for (size_t i = 0; i < words.size(); ++i) {
            const std::string& word = words[i];
            const size_t colon = word.find(':');
            // Without a colon the position is npos and substr returns the whole word, so the same
            // call serves both forms.
            int32_t value = Keyword(eTextureCommandKeywords::kStageArgumentSources, word.substr(0, colon).c_str());
            // Source and modifier share one byte and are combined with OR. Only the first colon
            // splits: "a:b:c" looks up "b:c" as the modifier.
            if (colon != std::string::npos)
                value |= Keyword(eTextureCommandKeywords::kStageArgumentModifiers, word.substr(colon + 1).c_str());
            out[i] = static_cast<uint8_t>(value);
        }
    }
};

}  // namespace

// Fills a sampler block, or a stage block when stage is true. The two hint names create the same
// classes as the plain ones and so behave alike.
void KRAddMaterialSamplerCommands(cKRSceneGraphMaterialParser* parser, cIKRCommandSet* block, bool stage) {
    std::vector<cIKRCommand*> commands = {
        new cMaterialTextureAddressingCommand(parser),
        new cMaterialTextureCommand(parser),
        new cMaterialTextureFilterCommand(parser, "textureFilter"),
        new cMaterialTextureFilterCommand(parser, "textureFilterHint"),
        new cMaterialTextureMipFilterCommand(parser, "textureMIPFilter"),
        new cMaterialTextureMipFilterCommand(parser, "textureMIPFilterHint"),
    };
    // These commands need an open stage, so they are offered only to stage blocks; a sampler block
    // does not get them.
    if (stage) {
        commands.push_back(new cMaterialTexCoordSourceCommand(parser));
        commands.push_back(new cMaterialTextureTransformTypeCommand(parser));
        commands.push_back(new cMaterialTextureBlendCommand(parser));
        commands.push_back(KRNewMaterialTextureMatrixCommand(parser));
    }
    for (cIKRCommand* command : commands) {
        // Keeps the command alive during AddCommand and releases it afterwards, so the block must
        // hold its own reference.
        cKRAutoRef<cIKRCommand> held(command);
        block->AddCommand(held.Get());
    }
}

// Only textureAddressing is offered, matching its constructor: it is the one sampler command
// created with inDefaultState true. Any other added here would be accepted by name but do nothing
// in Execute.
void KRAddMaterialDefaultSamplerCommands(cKRSceneGraphMaterialParser* parser, cIKRCommandSet* block) {
    cKRAutoRef<cIKRCommand> held(new cMaterialTextureAddressingCommand(parser));
    block->AddCommand(held.Get());
}

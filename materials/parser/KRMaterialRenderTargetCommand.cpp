// "renderTarget": a render-target controller for the default state or the open pass,
// drawing into a viewer target, an existing render-target texture or a new one.
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/script/KRCommandError.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "materials/parser/KRMaterialCommand.h"
#include "materials/shaders/ShaderControllerRenderTarget.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <algorithm>
#include <cmath>

using nKRCommandParser::cError;
using cParser = cKRSceneGraphMaterialParser;

namespace {

constexpr char kRenderTargetCommandGroup[] = "Shader validation";
constexpr int32_t kRenderTargetCommandVerboseLevel = 4;
constexpr int32_t kRenderTargetCommandMessageLevel = 8;
// RegisterTexture's entry flags of a render-target texture the language made.
constexpr uint32_t kRenderTargetCommandTextureFlags = 5;
// Used as the colour depth of a new texture when -bppHint is absent.
constexpr int32_t kRenderTargetCommandColourBits = 16;
constexpr uint32_t kRenderTargetCommandMaxSurfaces = cIKRRenderTargetTextureInit::kMaxTextures;
constexpr float kRenderTargetCommandByteScale = 255.0f;

// Turns a colour channel into 0 to 255. The negated test also sends NaN to 0, which a plain value
// <= 0 test would let through to lround. Values above 1 are cut to 1, and 0.5 gives 127.5, which
// lround takes to 128.
uint32_t RenderTargetCommandByte(float value) {
    if (!(value > 0.0f)) return 0;
    return static_cast<uint32_t>(std::lround(std::min(value, 1.0f) * kRenderTargetCommandByteScale));
}

// What the switches for a new render-target texture give.
struct sRenderTargetCommandTexture {
    // Null means the switch was absent. MakeTexture needs exactly one of ratio and fixed, but
    // neither is required when the named texture already exists.
    const char** ratio = nullptr;
    const char** fixed = nullptr;
    int32_t colourBits = kRenderTargetCommandColourBits;
    int32_t alphaBits = 0;
    int32_t stencilBits = 0;
    uint32_t surfaces = 1;
    bool depth = true;
};

// Execute reads every switch first, then creates the controller, picks its target and attaches it
// last, so an error on the way leaves the shader set without a half-configured controller. There
// are two ways to fail: script mistakes and failed creation throw cError, while a texture or
// device that cannot serve goes through Fail, which marks the shader block as failed and lets the
// script run on.
class cMaterialRenderTargetCommand final : public cKRMaterialCommand {
public:
    using cKRMaterialCommand::cKRMaterialCommand;
    const char* GetName() override { return "renderTarget"; }
    int32_t Execute(cKRCommandArgs& args) override {
        // In other modes the command returns before it looks at its arguments, so mistakes in them
        // raise no error there.
        if (!ModeIs({cParser::kModeDefaultState, cParser::kModeShader})) return 0;
        const char** given = Arguments(args, nullptr, 1, 1);
        float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const char** clearColor = args.GetSwitchArgs("clearColor", 1);
        // Without -clearColor all four channels stay 0. The same array is also the clear colour of
        // a texture made further down.
        if (clearColor) Parser()->EvalColor(color, clearColor[0]);
        const char** clearDepth = args.GetSwitchArgs("clearDepthStencil", 2);
        const float depth = clearDepth ? Parser()->EvalFloat(clearDepth[0]) : 0.0f;
        const int32_t stencil = clearDepth ? Parser()->EvalInt(clearDepth[1]) : 0;
        const char** surface = args.GetSwitchArgs("surfaceIndex", 1);
        const int32_t surfaceIndex = surface ? Parser()->EvalInt(surface[0]) : 0;
        const char** viewport = args.GetSwitchArgs("setViewport", 1);
        // -1 stands for "no switch given", so the default viewport mode chosen with the target is
        // kept.
        const int32_t viewportMode = viewport ? Keyword(eKRMaterialKeywords::kViewportModes, viewport[0]) : -1;
        const bool undo = args.TakeSwitch("undo");
        // Read for every kind of target, even where no texture gets made. This has to come before
        // CheckUnhandledSwitches, or these switches would still count as unhandled.
        const sRenderTargetCommandTexture texture = TextureSwitches(args);
        args.CheckUnhandledSwitches();

        // Both references point at one object: made is the form the shader set takes, controller
        // the interface used to configure it.
        cKRAutoRef<cIShaderController> made;
        cKRAutoRef<cIShaderControllerRenderTarget> controller;
        if (!KRCreateInstance(cShaderControllerRenderTarget::kCLSID, made.Receive()) || !made ||
            !made->QueryInterface(cIShaderControllerRenderTarget::kIID, controller.ReceiveVoid()))
            throw cError("Cannot create shader controller 0x%08x", cShaderControllerRenderTarget::kCLSID);
        // The flag travels beside the value because an all-zero colour is a valid clear colour and
        // cannot itself mean "do not clear".
        controller->SetClearColor(clearColor != nullptr, color);
        controller->SetClearDepthStencil(clearDepth != nullptr, depth, stencil);
        int32_t target = 0;
        // Keywords are tried before textures, so a texture that shares its name with a
        // render-target keyword cannot be reached from here.
        if (KRMaterialKeywordTable(eKRMaterialKeywords::kRenderTargets).TryLookup(given[0], &target)) {
            controller->SetTarget(target, surfaceIndex);
            controller->SetViewportMode(cShaderControllerRenderTarget::kViewportFromContext);
        } else if (!TargetTexture(controller.Get(), given[0], surfaceIndex, texture, color)) {
            // TargetTexture has already set the failed mode, so no further error is raised and the
            // controller is dropped unattached.
            return 0;
        }
        // Must follow the target selection, since both branches set a default viewport mode that
        // would otherwise overwrite the one from -setViewport.
        if (viewportMode >= 0) controller->SetViewportMode(static_cast<uint8_t>(viewportMode));
        if (undo) controller->SetRestore(true);
        if (Mode() == cParser::kModeDefaultState) {
            Parser()->GetShaderSet()->AddShaderController(made.Get());
        } else {
            const int32_t pass = CurrentPass();
            Parser()->GetShaderSet()->AddPassController(pass, made.Get());
        }
        return 0;
    }

private:
    sRenderTargetCommandTexture TextureSwitches(cKRCommandArgs& args) const {
        sRenderTargetCommandTexture out;
        out.ratio = args.GetSwitchArgs("ratio", 1);
        out.fixed = args.GetSwitchArgs("fixed", 1);
        if (const char** value = args.GetSwitchArgs("bppHint", 1)) out.colourBits = Parser()->EvalInt(value[0]);
        if (const char** value = args.GetSwitchArgs("alphaBitsHint", 1)) out.alphaBits = Parser()->EvalInt(value[0]);
        if (const char** value = args.GetSwitchArgs("reqStencilBits", 1)) out.stencilBits = Parser()->EvalInt(value[0]);
        if (const char** value = args.GetSwitchArgs("numColorSurfaces", 1)) {
            // The texture has four colour slots: any other count is refused.
            const int32_t count = Parser()->EvalInt(value[0]);
            if (count < 1 || uint32_t(count) > kRenderTargetCommandMaxSurfaces)
                throw cError("Bad -numColorSurfaces %d (1 to %u)", count, kRenderTargetCommandMaxSurfaces);
            out.surfaces = uint32_t(count);
        }
        if (const char** value = args.GetSwitchArgs("allocateDepthBuffer", 1)) out.depth = Parser()->EvalBool(value[0]);
        return out;
    }
    // Logged when verbose; the shader block fails validation and nothing is added.
    bool Fail(const char* text) const {
        if (Parser()->IsVerbose())
            cBQDebugMessage(kRenderTargetCommandMessageLevel, __FILE__, __LINE__)
                .Log(kRenderTargetCommandGroup, kRenderTargetCommandVerboseLevel, "%s", text);
        // The mode changes whether or not the text was logged. The constant false result lets
        // callers leave with "return Fail(...)".
        Parser()->SetMode(cParser::kModeValidationFailed);
        return false;
    }
    bool TargetTexture(cIShaderControllerRenderTarget* controller, const char* name, int32_t surfaceIndex,
                       const sRenderTargetCommandTexture& texture, const float color[4]) const {
        cIKRSceneGraphTextureManager* manager = GetSGTextureManager();
        if (manager == nullptr) throw cError("No texture manager for render target '%s'", name);
        // An existing texture is taken as it is: the size, bit, surface and depth switches have no
        // effect on it, and -ratio or -fixed may be missing.
        if (!manager->HasTexture(name) && !MakeTexture(manager, name, texture, color)) return false;
        // Looked up by name after any creation, so new and existing textures pass the same checks
        // below.
        cSGTextureHandle handle(name);
        cIKRTextureInit* init = handle.GetTexture();
        cIKRRenderTargetTextureInit* target = nullptr;
        if (init == nullptr ||
            !init->QueryInterface(cIKRRenderTargetTextureInit::kIID, reinterpret_cast<void**>(&target)) || !target)
            return Fail("...failed -- texture is not a render target texture type\n");
        const bool setUp = target->GetDeviceTextureCount() != 0;
        // Gives back the reference QueryInterface added. It sits after the last use of target and
        // before the next return, so both outcomes release it.
        target->Release();
        if (!setUp) return Fail("...failed -- render target texture not initialized\n");
        controller->SetTargetTexture(handle, surfaceIndex);
        controller->SetViewportMode(cShaderControllerRenderTarget::kViewportFull);
        return true;
    }
    bool MakeTexture(cIKRSceneGraphTextureManager* manager, const char* name, const sRenderTargetCommandTexture& t,
                     const float color[4]) const {
        if (t.ratio == nullptr && t.fixed == nullptr) throw cError("Missing -ratio/-fixed switch");
        if (t.ratio != nullptr && t.fixed != nullptr) throw cError("Conflicting -ratio/-fixed switches");
        float size[2];
        Parser()->EvalVector2(size, t.ratio ? t.ratio[0] : t.fixed[0], 2);
        // Only ratios need this test, as the resulting size can be anything: half of 1366 is 683,
        // not a power of two.
        if (t.ratio != nullptr && !NonPowerOfTwoTextures())
            return Fail("...failed -- cannot create ratio render target texture, device does not support "
                        "non-power-of-2 textures\n");
        cKRAutoRef<cIKRRenderTargetTextureInit> init;
        if (!KRCreateInstance(cIKRRenderTargetTextureInit::kCLSID, init.Receive()) || !init)
            throw cError("Cannot create render target texture '%s'", name);
        // Packs color[3] into the top byte, then color[0], color[1] and color[2]. For {1, 0.5, 0,
        // 1} the bytes are 255, 255, 128 and 0, giving 0xFFFF8000.
        const uint32_t clear = RenderTargetCommandByte(color[3]) << 24 | RenderTargetCommandByte(color[0]) << 16 |
                               RenderTargetCommandByte(color[1]) << 8 | RenderTargetCommandByte(color[2]);
        const uint32_t flags = t.depth ? cIKRRenderTargetTextureInit::kFlagDepth : 0;
        bool done = false;
        if (t.fixed != nullptr) {
            const int32_t width = RoundedInt(size[0]), height = RoundedInt(size[1]);
            // Checked while still signed, because -1 cast to uint32_t would become 4294967295.
            if (width < 1 || height < 1) throw cError("Bad render target size %d x %d", width, height);
            done = init->Setup(uint32_t(width), uint32_t(height), t.colourBits, t.alphaBits, t.stencilBits, t.surfaces,
                               clear, flags);
        } else {
            done = init->SetupRelative(size[0], size[1], t.colourBits, t.alphaBits, t.stencilBits, t.surfaces, clear,
                                       flags);
        }
        // Thrown before registration, so a texture whose setup failed never becomes findable under
        // this name.
        if (!done) throw cError("Cannot set up render target texture '%s'", name);
        // From here on HasTexture finds the name, and a later renderTarget command naming it
        // reuses this texture.
        manager->RegisterTexture(init.Get(), name, kRenderTargetCommandTextureFlags);
        return true;
    }
    // Without a device (a default state run before one exists) there is no support.
    static bool NonPowerOfTwoTextures() {
        nKRGraphic4::cIDevice* device = nKRGraphic4::GetCurrentDevice();
        nKRGraphic4::cIDeviceCaps* caps = device ? device->GetCaps() : nullptr;
        // Conditional support is enough. A missing device or missing caps gives false, which makes
        // a new -ratio texture fail validation.
        return caps != nullptr &&
               (caps->GetFlag(nKRGraphic4::kFlagNonPow2Textures) || caps->GetFlag(nKRGraphic4::kFlagNonPow2Conditional));
    }
};

}  // namespace

// Returns a plain new object; nothing here keeps a pointer to it or frees it.
cIKRCommand* KRNewMaterialRenderTargetCommand(cKRSceneGraphMaterialParser* parser) {
    return new cMaterialRenderTargetCommand(parser);
}

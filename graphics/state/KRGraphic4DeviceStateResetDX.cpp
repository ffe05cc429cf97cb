// The life of the device state around its Direct3D device: capturing the default image,
// bringing a new or reset device into line with it, returning groups of state to it, and
// letting go before a reset.
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/resources/KRGraphic4IBuffer.h"
#include "graphics/state/KRGraphic4StateBlock.h"
#include "graphics/device/KRGraphic4System.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace nKRGraphic4 {

using nBQGraphic4::ThrowIfFailed;

namespace {

// Capability values by index (hardware, software vertex processing).
enum eCapsValue : int32_t {
    // GetLimit indexes. ModeLimit reads an index as it stands for hardware vertex processing and
    // adds 1 for software, so streams are read at 10 or 11 and vertex float registers at 16 or 17.
    // The entries without HW in their name must not be shifted: 22 + 1 would read the pixel
    // integer count as the pixel float count.
    kValueTargetSlots = 1,
    kValueVertexShaderMajor = 4,
    kValueStreamsHW = 10,
    kValueVertexFloatsHW = 16,
    kValueVertexIntegersHW = 18,
    kValueVertexBooleansHW = 20,
    kValuePixelFloats = 22,
    kValuePixelIntegers = 23,
    kValuePixelBooleans = 24,
    kValueLightsHW = 25,
};

// A mixed device counts as software here because it can be switched to that mode.
// RefreshDeviceDefaults tests the software bit alone, so for a mixed device this returns true
// while the default mode is hardware.
bool SoftwareBehaviour(uint32_t behaviour) {
    return behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
}

D3DMATRIX Identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// The raw pointer of a Direct3D getter, whose reference the images do not keep.
template <class T>
T* Unreferenced(T* object) {
    // The getter added a reference for the caller. Giving it back at once keeps the images free of
    // references, which would otherwise make a later device reset fail; the pointer then lives
    // only as long as the device keeps the object.
    if (object) object->Release();
    return object;
}

}  // namespace

// Without capabilities the limit is 0, and the loops that take their bound from here do nothing.
uint32_t cDeviceState::ModeLimit(int32_t hardwareIndex, bool software) const {
    return mCaps ? mCaps->GetLimit(hardwareIndex + (software ? 1 : 0)) : 0;
}

// ---- ResetToDefaults ----

void cDeviceState::ResetToDefaults(uint32_t flags) {
    // Returns the groups chosen by flags to mDefault. Pixel state, vertex input, transforms and
    // lights go to the device at once; targets, scissor and viewport are only copied and marked
    // pending, so they need a Flush before they take effect.
    IDirect3DDevice9* d = Device();
    const bool before = mCurrent.softwareVertexProcessing != 0;
    bool deviceSoftware = before;
    // How many streams, registers and lights can be reached depends on the processing mode. The
    // device is therefore switched to software whenever its creation flags allow it, so that the
    // resets below use the software limits. For other groups the mode is left alone and
    // deviceSoftware stays equal to before.
    if (flags & (kStateVertexInput | kStateConstants | kStateLights)) {
        D3DDEVICE_CREATION_PARAMETERS creation{};
        ThrowIfFailed(d->GetCreationParameters(&creation));
        deviceSoftware = SoftwareBehaviour(creation.BehaviorFlags);
        ThrowIfFailed(d->SetSoftwareVertexProcessing(deviceSoftware ? 1 : 0));
    }
    // This overwrites the mode in mCurrent, which is why before was read at the top.
    if (flags & kStatePixel) ResetPixelState();
    if (flags & kStateVertexInput) ResetVertexInput(deviceSoftware);
    if (flags & kStateConstants) ResetConstants(deviceSoftware);
    if (flags & kStateTargets) {
        std::copy(std::begin(mDefault.targets), std::end(mDefault.targets), mCurrent.targets);
        mCurrent.depthStencil = mDefault.depthStencil;
        mCurrent.targetWidth = mDefault.targetWidth;
        mCurrent.targetHeight = mDefault.targetHeight;
        std::copy(std::begin(mDefault.scissor), std::end(mDefault.scissor), mCurrent.scissor);
        mCurrent.scissorEnable = mDefault.scissorEnable;
        // The scissor is kept as fractions of the target, so a new target size also changes its
        // pixel rectangle.
        mTargetsPending = mScissorPending = true;
    }
    if (flags & kStateViewport) {
        std::copy(std::begin(mDefault.viewport), std::end(mDefault.viewport), mCurrent.viewport);
        std::copy(std::begin(mDefault.depthRange), std::end(mDefault.depthRange), mCurrent.depthRange);
        mViewportPending = true;
        // Clipping belongs to the viewport group but is a plain render state, so it is sent here
        // and does not wait for Flush.
        if (mCurrent.clipping != mDefault.clipping) {
            mCurrent.clipping = mDefault.clipping;
            ThrowIfFailed(d->SetRenderState(D3DRS_CLIPPING, mDefault.clipping));
        }
    }
    if (flags & kStateTransforms) {
        // The projection is sent without a comparison, so the device gets it even when the image
        // already holds the default.
        mCurrent.projection = mDefault.projection;
        ThrowIfFailed(d->SetTransform(D3DTS_PROJECTION, &mDefault.projection));
        if (!SameBits(mCurrent.world, mDefault.world)) {
            mCurrent.world = mDefault.world;
            ThrowIfFailed(d->SetTransform(D3DTS_WORLD, &mDefault.world));
        }
    }
    if (flags & kStateLights) ResetLights(deviceSoftware);

    // The processing mode the state needs, on the device.
    const bool needed = (flags & kStatePixel) ? mDefault.softwareVertexProcessing != 0 : before;
    // The image first takes the mode the device was really switched to, then the needed mode is
    // set if it differs. Example: resetting only lights on a mixed device in hardware mode gives
    // before = 0 and deviceSoftware = 1, so the image becomes 1 and the call below switches back
    // to hardware. With kStatePixel the default mode wins over the earlier one.
    mCurrent.softwareVertexProcessing = deviceSoftware ? 1 : 0;
    if (needed != deviceSoftware) SetSoftwareVertexProcessingMode(needed);
    // Counts a completed call even if no value differed.
    ++mChangeCount;
}

// Compares the current image with the default one and calls the device only where they differ.
// This relies on mCurrent matching the device; after a creation or reset it may not, so
// InitializeFromDevice runs PushImage first.
void cDeviceState::ResetPixelState() {
    IDirect3DDevice9* d = Device();
    cDeviceStateImage& c = mCurrent;
    const cDeviceStateImage& def = mDefault;
    // Textures and both shaders go straight to null and are not looked up in the default image.
    for (uint32_t i = 0; i < kSamplerCount; ++i) {
        if (!c.textures[i]) continue;
        c.textures[i] = nullptr;
        ThrowIfFailed(d->SetTexture(i, nullptr));
    }
    // Only the image changes here; ResetToDefaults sets the mode on the device once all groups are
    // done.
    c.softwareVertexProcessing = def.softwareVertexProcessing;
    if (c.vertexShader) {
        c.vertexShader = nullptr;
        ThrowIfFailed(d->SetVertexShader(nullptr));
    }
    if (c.pixelShader) {
        c.pixelShader = nullptr;
        ThrowIfFailed(d->SetPixelShader(nullptr));
    }
    // Most of the state is already at its defaults: whole tables and rows are compared at
    // once, value by value only where they differ.
    const bool renderStatesDiffer = !SameBits(c.renderStates, def.renderStates);
    for (uint32_t i = 0; renderStatesDiffer && i < kRenderStateCount; ++i) {
        if (c.renderStates[i] == def.renderStates[i]) continue;
        c.renderStates[i] = def.renderStates[i];
        ThrowIfFailed(d->SetRenderState(kRenderStateTable[i].d3dState, def.renderStates[i]));
    }
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        if (SameBits(c.stageStates[stage], def.stageStates[stage])) continue;
        for (uint32_t i = 0; i < kStageStateCount; ++i) {
            const uint32_t value = def.stageStates[stage][i];
            if (c.stageStates[stage][i] == value) continue;
            c.stageStates[stage][i] = value;
            ThrowIfFailed(d->SetTextureStageState(stage, kTextureStageStateTable[i].d3dState, value));
        }
    }
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) {
        if (SameBits(c.samplerStates[sampler], def.samplerStates[sampler])) continue;
        for (uint32_t i = 0; i < kSamplerStateCount; ++i) {
            const uint32_t value = def.samplerStates[sampler][i];
            if (c.samplerStates[sampler][i] == value) continue;
            c.samplerStates[sampler][i] = value;
            ThrowIfFailed(d->SetSamplerState(sampler, kSamplerStateTable[i].d3dState, value));
        }
    }
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        // The comparison is bit for bit, so 0.0f and -0.0f count as different. That costs at most
        // one extra SetTransform.
        if (SameBits(c.textureTransforms[stage], def.textureTransforms[stage])) continue;
        c.textureTransforms[stage] = def.textureTransforms[stage];
        ThrowIfFailed(d->SetTransform(D3DTS_TEXTURE0 + stage, &def.textureTransforms[stage]));
    }
    if (!SameBits(c.material, def.material)) {
        c.material = def.material;
        ThrowIfFailed(d->SetMaterial(&def.material));
    }
    // The device state owns one reference to the block. The member is cleared before Release, so
    // code run by the release cannot reach the old block through it.
    if (cStateBlock* block = mPixelBlock) {
        mPixelBlock = nullptr;
        block->Release();
    }
    // Every pixel state now equals the default image, so no bit may stay set.
    mPixelMasks.Clear();
}

// The software argument picks the stream limit and must match the mode the device is in, or
// SetStreamSource could be called for a stream that mode does not have.
void cDeviceState::ResetVertexInput(bool software) {
    IDirect3DDevice9* d = Device();
    cDeviceStateImage& c = mCurrent;
    if (c.declaration) {
        c.declaration = nullptr;
        ThrowIfFailed(d->SetVertexDeclaration(nullptr));
    }
    // The limit is cut to the 16 slots of the image: a limit of 8 clears streams 0-7, a limit
    // above 16 clears 0-15.
    const uint32_t streams = std::min(ModeLimit(kValueStreamsHW, software), kStreamCount);
    for (uint32_t i = 0; i < streams; ++i) {
        // A binding with a null buffer but a leftover stride or offset is not empty and is cleared
        // too.
        if (c.streams[i].IsEmpty()) continue;
        c.streams[i] = {};
        ThrowIfFailed(d->SetStreamSource(i, nullptr, 0, 0));
    }
    if (c.indices) {
        c.indices = nullptr;
        ThrowIfFailed(d->SetIndices(nullptr));
    }
    if (cStateBlock* block = mVertexBlock) {
        mVertexBlock = nullptr;
        block->Release();
    }
    mVertexMasks.Clear();
}

// Zeroes each constant bank from register 0 up to the count the mode offers. The method makes no
// device call itself: it writes through the address ConstantAddress returns for the range.
void cDeviceState::ResetConstants(bool software) {
    const uint32_t counts[kConstantBankCount] = {
        ModeLimit(kValueVertexFloatsHW, software), ModeLimit(kValueVertexIntegersHW, software),
        ModeLimit(kValueVertexBooleansHW, software), ModeLimit(kValuePixelFloats, false),
        ModeLimit(kValuePixelIntegers, false), ModeLimit(kValuePixelBooleans, false)};
    for (uint32_t bank = 0; bank < kConstantBankCount; ++bank) {
        // Never beyond what the bank holds, whatever the capabilities claim.
        const uint32_t count = std::min(counts[bank], kBankRegisters[bank]);
        // A count of 0, as when there are no capabilities, means the bank has no registers to
        // clear.
        if (!count) continue;
        // Registers differ in size by bank: 256 vertex float registers take 256 * 16 = 4096 bytes,
        // 16 pixel booleans 16 * 4 = 64.
        std::memset(ConstantAddress(eConstantBank(bank), 0, count), 0, size_t(count) * kBankBytesPerRegister[bank]);
    }
}

// Restores the ambient colour and the light definitions, and turns the lights off. As with
// streams, software must match the device's present mode.
void cDeviceState::ResetLights(bool software) {
    IDirect3DDevice9* d = Device();
    cDeviceStateImage& c = mCurrent;
    if (c.ambient != mDefault.ambient) {
        c.ambient = mDefault.ambient;
        ThrowIfFailed(d->SetRenderState(D3DRS_AMBIENT, mDefault.ambient));
    }
    c.enabledLights = 0;
    // A software mode may report a very large limit; the cut to 16 keeps the index inside the
    // image's array.
    const uint32_t lights = std::min(ModeLimit(kValueLightsHW, software), kLightCount);
    for (uint32_t i = 0; i < lights; ++i) {
        if (!SameBits(c.lights[i], mDefault.lights[i])) {
            c.lights[i] = mDefault.lights[i];
            ThrowIfFailed(d->SetLight(i, &mDefault.lights[i]));
        }
        // Sent for each light in range without looking at the old enabledLights. It follows
        // SetLight because Direct3D makes up a light of its own when an undefined one is enabled
        // or disabled.
        ThrowIfFailed(d->LightEnable(i, 0));
    }
}

// ---- InitializeFromDevice ----

void cDeviceState::InitializeFromDevice(IDirect3DDevice9* device) {
    // Runs for a new device and again after a reset. The order matters: processing mode, captured
    // defaults, the defaults that belong to the device, the record of what is applied, and only
    // then the state itself.
    KR_ASSERT(device);
    mD3DDevice = device;
    mHardwareFixedFunction = mCaps && mCaps->GetFlag(kFlagHWFixedFunction);
    // Without capabilities one target is assumed. The cut to 4 keeps the count within the targets
    // arrays.
    mTargetSlots = uint8_t(std::min<uint32_t>(mCaps ? mCaps->GetLimit(kValueTargetSlots) : 1, kTargetCount));

    D3DDEVICE_CREATION_PARAMETERS creation{};
    ThrowIfFailed(device->GetCreationParameters(&creation));
    const bool software = SoftwareBehaviour(creation.BehaviorFlags);
    mCurrent.softwareVertexProcessing = software ? 1 : 0;
    // The device goes to software mode if it can, so that PushImage reaches the streams and lights
    // of the software limits. ResetToDefaults sets the default mode at the end.
    ThrowIfFailed(device->SetSoftwareVertexProcessing(software ? 1 : 0));

    // Done once in the life of the object. Later calls keep mDefault and change only what
    // RefreshDeviceDefaults reads.
    if (!mDefaultsCaptured) {
        SetTableDefaults();
        CaptureDefaults();
        mDefault = mCurrent;
        mDefaultsCaptured = true;
    }
    // Must follow the copy into mDefault, which would overwrite these values, and come before
    // mApplied and PushImage, which read them.
    RefreshDeviceDefaults(creation.BehaviorFlags);

    // Pending flags and dirty ranges from before a reset are dropped; ResetToDefaults marks
    // targets, scissor and viewport pending again below.
    mTargetsPending = mViewportPending = mScissorPending = false;
    for (sDirtyRange& range : mDirty) range = {kCleanRange, 0};
    const uint32_t w = mDefault.targetWidth, h = mDefault.targetHeight;
    // Direct3D leaves a new or reset device with the back buffer as target 0, its automatic depth
    // surface, and viewport and scissor over the whole target. For a 1280 x 720 back buffer both
    // rectangles become 0, 0, 1280, 720.
    mApplied = {};
    mApplied.targets[0] = mDefault.targets[0];
    mApplied.depthStencil = mDefault.depthStencil;
    mApplied.viewport = {0, 0, w, h, 0.0f, 1.0f};
    mApplied.scissor = {0, 0, int32_t(w), int32_t(h)};

    // PushImage sends the default image without comparing, since nothing is known about the
    // device's values. ResetToDefaults then brings mCurrent to the same values, and its skipped
    // calls do no harm because the device already has them. Flush sends the deferred groups.
    PushImage(software);
    ResetToDefaults(kStateAll);
    Flush(kStateAll);

    if (mCaps && mCaps->GetFlag(kFlagAlphaPalette)) {
        cKRServiceRef<cISystemDX> system(kSystemServiceID, cISystemDX::kIID);
        // With no system service or no palette the device keeps its own. Direct3D reads a full
        // palette of 256 four-byte entries from this pointer.
        if (const uint32_t* palette = system ? system->GetAlphaRampPalette() : nullptr) {
            ThrowIfFailed(device->SetPaletteEntries(0, reinterpret_cast<const PALETTEENTRY*>(palette)));
            ThrowIfFailed(device->SetCurrentTexturePalette(0));
        }
    }
}

// Fills mCurrent, not mDefault; InitializeFromDevice copies it over after CaptureDefaults.
void cDeviceState::SetTableDefaults() {
    for (uint32_t i = 0; i < kRenderStateCount; ++i) mCurrent.renderStates[i] = kRenderStateTable[i].defaultValue;
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        for (uint32_t i = 0; i < kStageStateCount; ++i)
            mCurrent.stageStates[stage][i] = kTextureStageStateTable[i].defaultValue;
        // The table has one value for all stages, but each stage starts with its own coordinate
        // set: stage 3 gets 3.
        mCurrent.stageStates[stage][kTssTexCoordIndex] = stage;
    }
    // Stage 0 is the only one Direct3D starts enabled, so its operations differ from the table.
    // This must come after the loop, which writes stage 0 as well.
    mCurrent.stageStates[0][kTssColorOp] = D3DTOP_MODULATE;
    mCurrent.stageStates[0][kTssAlphaOp] = D3DTOP_SELECTARG1;
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler)
        for (uint32_t i = 0; i < kSamplerStateCount; ++i)
            mCurrent.samplerStates[sampler][i] = kSamplerStateTable[i].defaultValue;
}

// What belongs to the Direct3D device itself is read again after every creation or reset.
void cDeviceState::RefreshDeviceDefaults(uint32_t behaviour) {
    IDirect3DDevice9* d = Device();
    // A mixed device gives 0 here and so runs in hardware mode by default, although
    // SoftwareBehaviour returns true for it.
    mDefault.softwareVertexProcessing = (behaviour & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? 1 : 0;

    IDirect3DSurface9* back = nullptr;
    ThrowIfFailed(d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    D3DSURFACE_DESC desc{};
    const HRESULT described = back->GetDesc(&desc);
    // The reference goes back before the result of GetDesc is checked, so a throw does not leak
    // the back buffer.
    mDefault.targets[0] = Unreferenced(back);
    ThrowIfFailed(described);
    mDefault.targetWidth = desc.Width;
    mDefault.targetHeight = desc.Height;

    // A device without a depth buffer answers D3DERR_NOTFOUND: no depth surface.
    IDirect3DSurface9* depth = nullptr;
    const HRESULT found = d->GetDepthStencilSurface(&depth);
    if (found != D3DERR_NOTFOUND) ThrowIfFailed(found);
    mDefault.depthStencil = KRD3DSucceeded(found) ? Unreferenced(depth) : nullptr;

    IDirect3DSwapChain9* chain = nullptr;
    ThrowIfFailed(d->GetSwapChain(0, &chain));
    D3DPRESENT_PARAMETERS parameters{};
    const HRESULT read = chain->GetPresentParameters(&parameters);
    // Released before the check for the same reason as the back buffer.
    chain->Release();
    ThrowIfFailed(read);
    // Direct3D's own start value for depth testing depends on the automatic depth buffer, so this
    // replaces the captured value after each creation or reset.
    mDefault.renderStates[kRsZEnable] = parameters.EnableAutoDepthStencil ? 1 : 0;
}

// Sends every value without comparing. softwareCreation must match the mode InitializeFromDevice
// has just set, as it decides how many streams and lights are written.
void cDeviceState::PushImage(bool softwareCreation) {
    IDirect3DDevice9* d = Device();
    const cDeviceStateImage& def = mDefault;
    for (uint32_t i = 0; i < kRenderStateCount; ++i)
        ThrowIfFailed(d->SetRenderState(kRenderStateTable[i].d3dState, def.renderStates[i]));
    // States no kind sets and the cache does not keep.
    const uint32_t one = std::bit_cast<uint32_t>(1.0f);
    // SetRenderState takes 32-bit words, so float states are passed as bits: 1.0f is 0x3F800000,
    // and 0.0f is plain 0.
    const std::pair<uint32_t, uint32_t> fixed[] = {
        {D3DRS_DITHERENABLE, 0},   {D3DRS_VERTEXBLEND, 0},   {D3DRS_POINTSIZE, one},
        {D3DRS_POINTSCALEENABLE, 0}, {D3DRS_POINTSCALE_A, one}, {D3DRS_POINTSCALE_B, 0},
        {D3DRS_POINTSCALE_C, 0},   {D3DRS_INDEXEDVERTEXBLENDENABLE, 0}, {D3DRS_TWEENFACTOR, 0},
        {D3DRS_ANTIALIASEDLINEENABLE, 0}};
    for (const auto& [state, value] : fixed) ThrowIfFailed(d->SetRenderState(state, value));
    ThrowIfFailed(d->SetRenderState(D3DRS_CLIPPING, def.clipping));
    ThrowIfFailed(d->SetRenderState(D3DRS_AMBIENT, def.ambient));
    for (uint32_t stage = 0; stage < kStageCount; ++stage)
        for (uint32_t i = 0; i < kStageStateCount; ++i)
            ThrowIfFailed(
                d->SetTextureStageState(stage, kTextureStageStateTable[i].d3dState, def.stageStates[stage][i]));
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler)
        for (uint32_t i = 0; i < kSamplerStateCount; ++i)
            ThrowIfFailed(d->SetSamplerState(sampler, kSamplerStateTable[i].d3dState, def.samplerStates[sampler][i]));
    for (uint32_t i = 0; i < kSamplerCount; ++i) ThrowIfFailed(d->SetTexture(i, def.textures[i]));
    // The displacement sampler and the four vertex texture samplers lie outside the image's 16
    // samplers, so nothing else in this pass clears them.
    ThrowIfFailed(d->SetTexture(D3DDMAPSAMPLER, nullptr));
    for (uint32_t i = 0; i < 4; ++i) ThrowIfFailed(d->SetTexture(D3DVERTEXTEXTURESAMPLER0 + i, nullptr));
    ThrowIfFailed(d->SetNPatchMode(0.0f));
    ThrowIfFailed(d->SetVertexShader(def.vertexShader));
    ThrowIfFailed(d->SetPixelShader(def.pixelShader));
    ThrowIfFailed(d->SetMaterial(&def.material));
    ThrowIfFailed(d->SetVertexDeclaration(def.declaration));
    const uint32_t streams = std::min(ModeLimit(kValueStreamsHW, softwareCreation), kStreamCount);
    // Stream frequencies exist from vertex shader model 3 on. The value 1 is the normal one: one
    // element per vertex, no instancing.
    const bool frequencies = ModeLimit(kValueVertexShaderMajor, false) > 2;
    for (uint32_t i = 0; i < streams; ++i) {
        const sStreamBinding& s = def.streams[i];
        // Direct3D takes the offset before the stride, the reverse of their order in
        // sStreamBinding.
        ThrowIfFailed(d->SetStreamSource(i, s.buffer, s.offset, s.stride));
        if (frequencies) ThrowIfFailed(d->SetStreamSourceFreq(i, 1));
    }
    ThrowIfFailed(d->SetIndices(def.indices));
    for (uint32_t stage = 0; stage < kStageCount; ++stage)
        ThrowIfFailed(d->SetTransform(D3DTS_TEXTURE0 + stage, &def.textureTransforms[stage]));
    // The image keeps no view matrix, so the view is set to identity here. ResetToDefaults sends
    // the default projection afterwards.
    const D3DMATRIX identity = Identity();
    for (D3DTRANSFORMSTATETYPE slot : {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_WORLD})
        ThrowIfFailed(d->SetTransform(slot, &identity));
    const uint32_t lights = std::min(ModeLimit(kValueLightsHW, softwareCreation), kLightCount);
    for (uint32_t i = 0; i < lights; ++i) {
        ThrowIfFailed(d->SetLight(i, &def.lights[i]));
        ThrowIfFailed(d->LightEnable(i, 0));
    }
}

// ---- ReleaseDeviceObjects ----

void cDeviceState::ReleaseDeviceObjects() {
    // Drops what would hold on to the old device. The temporary buffers are made again when a
    // validation next needs them. The images and the captured defaults stay, so
    // InitializeFromDevice must run before state is set again.
    mTempVertices = nullptr;
    mTempIndices = nullptr;
    if (cStateBlock* block = mPixelBlock) {
        mPixelBlock = nullptr;
        block->Release();
    }
    if (cStateBlock* block = mVertexBlock) {
        mVertexBlock = nullptr;
        block->Release();
    }
    mD3DDevice = nullptr;
}

}  // namespace nKRGraphic4

/*
 * Keeps a copy of the Direct3D 9 device's state in mCurrent, so that a set of an unchanged value
 * costs no device call. An immediate setter typically compares with the copy, stores, calls
 * Direct3D, then marks a bit in the pixel or vertex masks and counts the change. Targets,
 * viewport, scissor and shader constants are only stored and marked as pending; Flush sends them,
 * so it has to run before work that depends on them. For targets, viewport and scissor a second
 * record, mApplied, holds what the device was last given. Calls that reach Direct3D need a bound
 * device, else Device() throws.
 */
#include "graphics/state/KRGraphic4DeviceStateDX.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/resources/KRGraphic4IBuffer.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "graphics/state/KRGraphic4StateBlock.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "math/KRTransform.h"
#include "math/Matrix4f.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace nKRGraphic4 {

using nBQGraphic4::ThrowIfFailed;

namespace {

// The raw Direct3D pointer a component object answers to a query id of its Part, no
// reference added; a null object stands for a null pointer.
template <class tD3D>
tD3D* RawPointer(cIKRUnknown* object, uint32_t query) {
    // The cast from void* is unchecked: tD3D must be the interface that the query id stands for,
    // so change the two together at a call.
    void* raw = nullptr;
    if (!object || !object->QueryInterface(query, &raw)) return nullptr;
    return static_cast<tD3D*>(raw);
}

// Indexes beyond the arrays are the caller's error; refused as Direct3D refuses them.
void CheckIndex(uint32_t index, uint32_t limit) {
    // The limit is exclusive. SetActiveLights checks a count instead of an index and therefore
    // passes kLightCount + 1, which lets a count equal to kLightCount through.
    if (index >= limit) throw nBQGraphic4::cD3DException(D3DERR_INVALIDCALL);
}

D3DMATRIX IdentityMatrix() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// The Matrix4f (column vectors) in Direct3D's row-vector layout.
D3DMATRIX ToD3D(const Matrix4f& matrix) {
    // Converting between the two conventions is a transpose: a translation x at row 0, column 3 of
    // the Matrix4f lands in m[3][0].
    D3DMATRIX out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out.m[r][c] = matrix.At(c, r);
    return out;
}

}  // namespace

void cDeviceStateImage::SetStartValues() {
    *this = cDeviceStateImage{};
    // Textures and world start as identity because a zero matrix would collapse every coordinate
    // to the origin.
    const D3DMATRIX identity = IdentityMatrix();
    for (D3DMATRIX& m : textureTransforms) m = identity;
    // Scissor and viewport are left, top, right, bottom as fractions of target 0, so 0, 0, 1, 1
    // covers it whatever its size in pixels.
    scissor[2] = scissor[3] = 1.0f;
    viewport[2] = viewport[3] = 1.0f;
    depthRange[1] = 1.0f;
    clipping = 1;
    projection = identity;
    world = identity;
    for (D3DLIGHT9& light : lights) {
        // A zero Type is no valid Direct3D light type, and a directional light needs a direction
        // that is not zero; with both set, a start light can be handed to SetLight on the device
        // as it is.
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Direction.z = 1.0f;
    }
}

// Bitwise work on the masks does not depend on their layout: done on their bytes, eight
// at a time (84 = 10 x 8 + 4).
namespace {
constexpr size_t kMaskLongs = sizeof(sPixelMasks) / 8;
// The three mask functions below treat the tail as exactly one 32-bit word. A change of the masks'
// size that breaks this stops the build here, before bytes are skipped or overrun.
static_assert(sizeof(sPixelMasks) == kMaskLongs * 8 + 4);

template <class T>
T Load(const uint8_t* at) {
    // Copied by memcpy because the masks need not be aligned for 64-bit access, and reading them
    // through a uint64_t pointer would break the aliasing rules.
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}
}  // namespace

// Clears here the bits that are set in other and leaves the rest: 1110 without 0110 gives 1000.
void sPixelMasks::AndNot(const sPixelMasks& other) {
    auto* bytes = reinterpret_cast<uint8_t*>(this);
    const auto* others = reinterpret_cast<const uint8_t*>(&other);
    for (size_t i = 0; i < kMaskLongs; ++i) {
        const uint64_t value = Load<uint64_t>(bytes + i * 8) & ~Load<uint64_t>(others + i * 8);
        std::memcpy(bytes + i * 8, &value, 8);
    }
    const uint32_t tail = Load<uint32_t>(bytes + kMaskLongs * 8) & ~Load<uint32_t>(others + kMaskLongs * 8);
    std::memcpy(bytes + kMaskLongs * 8, &tail, 4);
}

bool sPixelMasks::Any() const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(this);
    // The 4-byte tail seeds the accumulator, widened to 64 bits, so one test at the end covers all
    // bytes.
    uint64_t any = Load<uint32_t>(bytes + kMaskLongs * 8);
    for (size_t i = 0; i < kMaskLongs; ++i) any |= Load<uint64_t>(bytes + i * 8);
    return any != 0;
}

// Merges other's marks into this set; bits already set here stay set.
void sPixelMasks::Or(const sPixelMasks& other) {
    auto* bytes = reinterpret_cast<uint8_t*>(this);
    const auto* others = reinterpret_cast<const uint8_t*>(&other);
    for (size_t i = 0; i < kMaskLongs; ++i) {
        const uint64_t value = Load<uint64_t>(bytes + i * 8) | Load<uint64_t>(others + i * 8);
        std::memcpy(bytes + i * 8, &value, 8);
    }
    const uint32_t tail = Load<uint32_t>(bytes + kMaskLongs * 8) | Load<uint32_t>(others + kMaskLongs * 8);
    std::memcpy(bytes + kMaskLongs * 8, &tail, 4);
}

cDeviceState::cDeviceState(cIDevice* device, cIDeviceCaps* caps)
    : mDevice(device), mCaps(caps), mConstants(std::make_unique<sShaderConstants>()),
      mDelta(std::make_unique<cStateDelta>()) {
    // Both images begin with the same values, so the first comparisons in the setters have
    // something defined to compare with even before a Direct3D device is bound.
    mCurrent.SetStartValues();
    mDefault.SetStartValues();
    // The clean range is chosen so that min and max work without a special case: the first write
    // of [4, 6) turns {kCleanRange, 0} into {4, 6}.
    for (sDirtyRange& range : mDirty) range = {kCleanRange, 0};
}

// The loop below ends only because ReleaseDeviceObject takes the block out of mBlocks; a block
// that stayed in the list would be visited forever.
cDeviceState::~cDeviceState() {
    ReleaseDeviceObjects();
    // Blocks still held elsewhere outlive the state: they let go of it now.
    while (!mBlocks.empty()) mBlocks.back()->ReleaseDeviceObject();
}

bool cDeviceState::QueryInterface(uint32_t iid, void** out) {
    // A null out pointer or an unknown id is refused before anything is written to out.
    if (!out || (iid != cIKRUnknown::kIID && iid != cIDeviceState::kIID)) return false;
    return KRAnswerInterface<cIDeviceState>(this, out);
}

cIResourceRegistry* cDeviceState::GetResourceRegistry() { return mDevice ? mDevice->GetResourceRegistry() : nullptr; }

IDirect3DDevice9* cDeviceState::Device() const {
    // Setting state before InitializeFromDevice or after ReleaseDeviceObjects.
    if (!mD3DDevice) throw nBQGraphic4::cD3DException(D3DERR_INVALIDCALL);
    return mD3DDevice;
}

// A bank waits when its first differs from kCleanRange; UploadConstants puts that value back.
bool cDeviceState::IsAnythingPending() const {
    if (mTargetsPending || mViewportPending || mScissorPending) return true;
    for (const sDirtyRange& range : mDirty)
        if (range.first != kCleanRange) return true;
    return false;
}

// ---- cached immediate setters ----

void cDeviceState::SetRenderState(uint32_t index, uint32_t value) {
    KR_ASSERT(index < kRenderStateCount);
    uint32_t& held = mCurrent.renderStates[index];
    // Returning before Device() means that repeating a held value succeeds even with no Direct3D
    // device bound.
    if (held == value) return;
    held = value;
    ThrowIfFailed(Device()->SetRenderState(kRenderStateTable[index].d3dState, value));
    // One bit per compact index in 32-bit words: index 37 is word 1, bit 5. The mark follows the
    // call, so a state the device refused is neither marked nor counted.
    mPixelMasks.renderStates[index >> 5] |= 1u << (index & 31);
    ++mChangeCount;
}

// Every pair is filtered, marked and counted on its own. If one throws, the pairs before it stay
// set and those after it are not reached.
void cDeviceState::SetRenderStates(uint32_t count, const uint8_t* indexes, const uint32_t* values) {
    for (uint32_t i = 0; i < count; ++i) SetRenderState(indexes[i], values[i]);
}

void cDeviceState::SetTextureStageState(uint32_t stage, uint32_t index, uint32_t value) {
    CheckIndex(stage, kStageCount);
    // The stage is checked at run time and throws, while the compact index is covered by the
    // assertion only.
    KR_ASSERT(index < kStageStateCount);
    uint32_t& held = mCurrent.stageStates[stage][index];
    if (held == value) return;
    held = value;
    ThrowIfFailed(Device()->SetTextureStageState(stage, kTextureStageStateTable[index].d3dState, value));
    // Two levels of marks: one bit says that the stage has something marked, the word of that
    // stage says which states. Keep them in step, since a reader that starts from stages would
    // miss a state whose stage bit is clear.
    mPixelMasks.stages |= uint16_t(1u << stage);
    mPixelMasks.stageStates[stage] |= 1u << index;
    ++mChangeCount;
}

void cDeviceState::SetTextureStageStates(uint32_t stage, uint32_t count, const uint8_t* indexes,
                                         const uint32_t* values) {
    for (uint32_t i = 0; i < count; ++i) SetTextureStageState(stage, indexes[i], values[i]);
}

void cDeviceState::SetSamplerStates(uint32_t sampler, uint32_t count, const uint8_t* indexes, const uint32_t* values) {
    // One check serves the whole batch, as the sampler is the same for each value.
    CheckIndex(sampler, kSamplerCount);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = indexes[i];
        KR_ASSERT(index < kSamplerStateCount);
        uint32_t& held = mCurrent.samplerStates[sampler][index];
        if (held == values[i]) continue;
        held = values[i];
        ThrowIfFailed(Device()->SetSamplerState(sampler, kSamplerStateTable[index].d3dState, values[i]));
        // The sampler bit and its state bit are set together, as in SetTextureStageState.
        mPixelMasks.samplers |= uint16_t(1u << sampler);
        mPixelMasks.samplerStates[sampler] |= uint16_t(1u << index);
        ++mChangeCount;
    }
}

void cDeviceState::SetTexture(uint32_t sampler, cIBaseTexture* texture) {
    CheckIndex(sampler, kSamplerCount);
    IDirect3DBaseTexture9* raw = RawPointer<IDirect3DBaseTexture9>(texture, kD3DBaseTextureQuery);
    if (mCurrent.textures[sampler] == raw) return;
    // The image stores the bare pointer and takes no reference here. Direct3D holds its own on a
    // texture while it is bound; a null texture unbinds the sampler.
    mCurrent.textures[sampler] = raw;
    ThrowIfFailed(Device()->SetTexture(sampler, raw));
    mPixelMasks.textures |= uint16_t(1u << sampler);
    ++mChangeCount;
}

void cDeviceState::SetVertexDeclaration(cIVertexDeclaration* declaration) {
    auto* raw = RawPointer<IDirect3DVertexDeclaration9>(declaration, kD3DVertexDeclarationQuery);
    if (mCurrent.declaration == raw) return;
    mCurrent.declaration = raw;
    ThrowIfFailed(Device()->SetVertexDeclaration(raw));
    mVertexMasks.declaration = 1;
    ++mChangeCount;
}

void cDeviceState::SetIndices(cIBuffer* indices) {
    auto* raw = RawPointer<IDirect3DIndexBuffer9>(indices, kD3DIndexBufferQuery);
    if (mCurrent.indices == raw) return;
    mCurrent.indices = raw;
    ThrowIfFailed(Device()->SetIndices(raw));
    mVertexMasks.indices = 1;
    ++mChangeCount;
}

void cDeviceState::SetStreamSource(uint32_t stream, cIBuffer* buffer, uint32_t stride, uint32_t offset) {
    CheckIndex(stream, kStreamCount);
    const sStreamBinding binding{RawPointer<IDirect3DVertexBuffer9>(buffer, kD3DVertexBufferQuery), stride, offset};
    // Buffer, stride and offset count as one binding, so a new offset into the same buffer is sent
    // too.
    if (mCurrent.streams[stream] == binding) return;
    mCurrent.streams[stream] = binding;
    // Mind the order: Direct3D takes the offset before the stride, this method the stride before
    // the offset.
    ThrowIfFailed(Device()->SetStreamSource(stream, binding.buffer, offset, stride));
    mVertexMasks.streams |= uint16_t(1u << stream);
    ++mChangeCount;
}

void cDeviceState::SetPixelShader(IDirect3DPixelShader9* shader) {
    if (mCurrent.pixelShader == shader) return;
    mCurrent.pixelShader = shader;
    ThrowIfFailed(Device()->SetPixelShader(shader));
    mPixelMasks.misc |= kMiscPixelShader;
    ++mChangeCount;
}

void cDeviceState::SetSoftwareVertexProcessingMode(bool software) {
    // Constants and deferred groups written for software processing go out before it
    // is left.
    if (!software && mCurrent.softwareVertexProcessing && IsAnythingPending())
        Flush(kStatePixel | kStateVertexInput | kStateConstants | kStateLights);
    // Stored after the flush above, which still has to run in the old mode. There is no comparison
    // here: SetVertexShader makes it before calling.
    mCurrent.softwareVertexProcessing = software ? 1 : 0;
    ThrowIfFailed(Device()->SetSoftwareVertexProcessing(software ? 1 : 0));
}

void cDeviceState::SetVertexShader(IDirect3DVertexShader9* shader, bool runsInHardware) {
    // With a null shader the fixed-function pipeline runs, and mHardwareFixedFunction decides
    // instead of runsInHardware. A null shader with that flag false therefore means software.
    const bool software = shader ? !runsInHardware : !mHardwareFixedFunction;
    // Checked ahead of the shader comparison, because the mode can change while the shader stays
    // the same. It is also switched first, so that the device receives the shader in the mode
    // chosen for it. A call that changes both counts as two changes.
    if (mCurrent.softwareVertexProcessing != (software ? 1u : 0u)) {
        SetSoftwareVertexProcessingMode(software);
        mPixelMasks.misc |= kMiscSoftwareVertexProcessing;
        ++mChangeCount;
    }
    if (mCurrent.vertexShader == shader) return;
    mCurrent.vertexShader = shader;
    ThrowIfFailed(Device()->SetVertexShader(shader));
    mPixelMasks.misc |= kMiscVertexShader;
    ++mChangeCount;
}

void cDeviceState::SetMaterial(const D3DMATERIAL9& material) {
    if (SameBits(mCurrent.material, material)) return;
    mCurrent.material = material;
    ThrowIfFailed(Device()->SetMaterial(&material));
    mPixelMasks.misc |= kMiscMaterial;
    ++mChangeCount;
}

void cDeviceState::SetTextureTransform(uint32_t stage, const Matrix4f& transform) {
    CheckIndex(stage, kStageCount);
    const D3DMATRIX d3d = ToD3D(transform);
    if (SameBits(mCurrent.textureTransforms[stage], d3d)) return;
    mCurrent.textureTransforms[stage] = d3d;
    // The texture transform enumerators follow one another, so stage 2 addresses D3DTS_TEXTURE2.
    ThrowIfFailed(Device()->SetTransform(D3DTS_TEXTURE0 + stage, &d3d));
    mPixelMasks.textureTransforms |= uint8_t(1u << stage);
    ++mChangeCount;
}

void cDeviceState::SetLight(uint32_t index, const D3DLIGHT9& light) {
    CheckIndex(index, kLightCount);
    if (SameBits(mCurrent.lights[index], light)) return;
    mCurrent.lights[index] = light;
    ThrowIfFailed(Device()->SetLight(index, &light));
    // Unlike the material, a light sets no mask bit: its change shows only in the image and the
    // count.
    ++mChangeCount;
}

void cDeviceState::SetClipping(uint32_t value) {
    if (mCurrent.clipping == value) return;
    // Clipping has a field of its own outside renderStates; BeginProcessVertices and
    // EndProcessVertices rely on it for the value to override and restore.
    mCurrent.clipping = value;
    ThrowIfFailed(Device()->SetRenderState(D3DRS_CLIPPING, value));
    ++mChangeCount;
}

void cDeviceState::SetActiveLights(uint32_t count, uint32_t ambient) {
    CheckIndex(count, kLightCount + 1);
    const uint32_t old = mCurrent.enabledLights;
    // Lights 0 to enabledLights - 1 are on, the rest off, and only the difference is sent. Going
    // from 2 to 5 enables 2, 3 and 4; going from 5 to 2 disables the same three. At most one of
    // the two loops runs, and the step counts as one change.
    if (count != old) {
        mCurrent.enabledLights = count;
        for (uint32_t i = old; i < count; ++i) ThrowIfFailed(Device()->LightEnable(i, 1));
        for (uint32_t i = count; i < old; ++i) ThrowIfFailed(Device()->LightEnable(i, 0));
        ++mChangeCount;
    }
    if (mCurrent.ambient != ambient) {
        mCurrent.ambient = ambient;
        ThrowIfFailed(Device()->SetRenderState(D3DRS_AMBIENT, ambient));
        ++mChangeCount;
    }
}

void cDeviceState::SetProjectionTransform(const Matrix4f& projection) {
    const D3DMATRIX d3d = ToD3D(projection);
    // Compared before the copy is overwritten; the result decides only the count, not whether the
    // matrix is sent.
    const bool changed = !SameBits(mCurrent.projection, d3d);
    mCurrent.projection = d3d;
    // Always sent: other code may have set the device's projection behind the cache.
    ThrowIfFailed(Device()->SetTransform(D3DTS_PROJECTION, &d3d));
    if (changed) ++mChangeCount;
}

void cDeviceState::SetWorldTransform(const cKRTransform& world) {
    // SetStartValues leaves 0, 0, 0, 1 in that column and the lines below write columns 0 to 2
    // only. The 3x3 part is transposed as in ToD3D.
    D3DMATRIX d3d = mCurrent.world;  // the fourth column keeps its values
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) d3d.m[j][i] = world.matrix.At(i, j);
    d3d.m[3][0] = world.translation.x;
    d3d.m[3][1] = world.translation.y;
    d3d.m[3][2] = world.translation.z;
    if (SameBits(mCurrent.world, d3d)) return;
    mCurrent.world = d3d;
    ThrowIfFailed(Device()->SetTransform(D3DTS_WORLD, &d3d));
    ++mChangeCount;
}

// ---- shader constants ----

void* cDeviceState::WriteConstants(eConstantBank bank, uint32_t first, uint32_t count) {
    // Values are not compared, so each successful call counts as a change. The caller fills the
    // returned memory afterwards and must do so before the next Flush, which sends whatever the
    // registers then hold.
    void* address = ConstantAddress(bank, first, count);
    ++mChangeCount;
    return address;
}

void* cDeviceState::ConstantAddress(eConstantBank bank, uint32_t first, uint32_t count) {
    // A range beyond the bank would hand out memory past it.
    if (uint64_t(first) + count > kBankRegisters[bank]) throw nBQGraphic4::cD3DException(D3DERR_INVALIDCALL);
    // A bank has one range, so separate writes are joined: [4, 6) and [20, 22) become [4, 22). The
    // registers between go out again with the values mConstants holds for them. The 64-bit sum
    // above keeps a first near the 32-bit limit from wrapping to a small end and passing the
    // check.
    sDirtyRange& range = mDirty[bank];
    range.first = std::min(range.first, int32_t(first));
    range.end = std::max(range.end, first + count);
    uint8_t* base = nullptr;
    switch (bank) {
        case kVertexFloatBank: base = reinterpret_cast<uint8_t*>(mConstants->vertexF); break;
        case kVertexIntegerBank: base = reinterpret_cast<uint8_t*>(mConstants->vertexI); break;
        case kVertexBooleanBank: base = reinterpret_cast<uint8_t*>(mConstants->vertexB); break;
        case kPixelFloatBank: base = reinterpret_cast<uint8_t*>(mConstants->pixelF); break;
        case kPixelIntegerBank: base = reinterpret_cast<uint8_t*>(mConstants->pixelI); break;
        case kPixelBooleanBank: base = reinterpret_cast<uint8_t*>(mConstants->pixelB); break;
        default: KR_ASSERT(false); break;
    }
    // The bytes per register must agree with the array chosen above: with four floats to a
    // register, register 3 of a float bank starts at byte 48.
    return base + size_t(first) * kBankBytesPerRegister[bank];
}

// first and count are in registers of four floats, so the caller may write 4 x count floats.
float* cDeviceState::WriteVertexShaderConstantsF(uint32_t first, uint32_t count) {
    return static_cast<float*>(WriteConstants(kVertexFloatBank, first, count));
}
int32_t* cDeviceState::WriteVertexShaderConstantsI(uint32_t first, uint32_t count) {
    return static_cast<int32_t*>(WriteConstants(kVertexIntegerBank, first, count));
}
// A boolean register is a single int32_t, the size of the BOOL that Direct3D reads, where an
// integer register has four.
int32_t* cDeviceState::WriteVertexShaderConstantsB(uint32_t first, uint32_t count) {
    return static_cast<int32_t*>(WriteConstants(kVertexBooleanBank, first, count));
}
float* cDeviceState::WritePixelShaderConstantsF(uint32_t first, uint32_t count) {
    return static_cast<float*>(WriteConstants(kPixelFloatBank, first, count));
}
int32_t* cDeviceState::WritePixelShaderConstantsI(uint32_t first, uint32_t count) {
    return static_cast<int32_t*>(WriteConstants(kPixelIntegerBank, first, count));
}
int32_t* cDeviceState::WritePixelShaderConstantsB(uint32_t first, uint32_t count) {
    return static_cast<int32_t*>(WriteConstants(kPixelBooleanBank, first, count));
}

void cDeviceState::UploadConstants(eConstantBank bank) {
    sDirtyRange& range = mDirty[bank];
    if (range.first == kCleanRange) return;
    const uint32_t first = uint32_t(range.first), count = range.end - first;
    // range is a reference, so first and count are taken out before it is cleared. It is cleared
    // before the call: after a refused upload the registers wait again only once they are
    // rewritten.
    range = {kCleanRange, 0};
    IDirect3DDevice9* d = Device();
    sShaderConstants& c = *mConstants;
    switch (bank) {
        // Indexing the float and integer arrays yields a whole register, which decays to the
        // pointer Direct3D wants; the boolean arrays are flat, hence the address-of in their
        // cases.
        case kVertexFloatBank: ThrowIfFailed(d->SetVertexShaderConstantF(first, c.vertexF[first], count)); break;
        case kVertexIntegerBank: ThrowIfFailed(d->SetVertexShaderConstantI(first, c.vertexI[first], count)); break;
        case kVertexBooleanBank: ThrowIfFailed(d->SetVertexShaderConstantB(first, &c.vertexB[first], count)); break;
        case kPixelFloatBank: ThrowIfFailed(d->SetPixelShaderConstantF(first, c.pixelF[first], count)); break;
        case kPixelIntegerBank: ThrowIfFailed(d->SetPixelShaderConstantI(first, c.pixelI[first], count)); break;
        case kPixelBooleanBank: ThrowIfFailed(d->SetPixelShaderConstantB(first, &c.pixelB[first], count)); break;
        default: KR_ASSERT(false); break;
    }
}

// ---- deferred groups ----

void cDeviceState::SetRenderTargets(cISurface* const targets[kTargetCount], cISurface* depthStencil) {
    for (uint32_t i = 0; i < kTargetCount; ++i) {
        IDirect3DSurface9* raw = RawPointer<IDirect3DSurface9>(targets[i], kD3DSurfaceQuery);
        if (mCurrent.targets[i] == raw) continue;
        mCurrent.targets[i] = raw;
        // Target 0 alone gives the size by which viewport and scissor fractions are multiplied.
        // When it becomes null the last size remains.
        if (i == 0 && targets[0]) {
            mCurrent.targetWidth = targets[0]->GetWidth();
            mCurrent.targetHeight = targets[0]->GetHeight();
        }
        mTargetsPending = true;
        ++mChangeCount;
    }
    IDirect3DSurface9* depth = RawPointer<IDirect3DSurface9>(depthStencil, kD3DSurfaceQuery);
    if (mCurrent.depthStencil != depth) {
        mCurrent.depthStencil = depth;
        mTargetsPending = true;
        ++mChangeCount;
    }
}

void cDeviceState::SetViewportRect(float left, float top, float right, float bottom) {
    float* v = mCurrent.viewport;
    // Plain float comparison: a NaN never equals itself, so such a rectangle is marked as pending
    // on every call.
    if (v[0] == left && v[1] == top && v[2] == right && v[3] == bottom) return;
    v[0] = left, v[1] = top, v[2] = right, v[3] = bottom;
    mViewportPending = true;
    ++mChangeCount;
}

void cDeviceState::SetDepthRange(float minZ, float maxZ) {
    float* d = mCurrent.depthRange;
    if (d[0] == minZ && d[1] == maxZ) return;
    d[0] = minZ, d[1] = maxZ;
    // Direct3D takes the depth range as part of the viewport, so both share one pending flag.
    mViewportPending = true;
    ++mChangeCount;
}

void cDeviceState::SetScissor(float left, float top, float right, float bottom, bool enable) {
    float* s = mCurrent.scissor;
    // Rectangle and enable share a pending flag; FlushScissor separates them again and sends just
    // the part that differs.
    if (s[0] == left && s[1] == top && s[2] == right && s[3] == bottom && (mCurrent.scissorEnable != 0) == enable)
        return;
    s[0] = left, s[1] = top, s[2] = right, s[3] = bottom;
    mCurrent.scissorEnable = enable ? 1 : 0;
    mScissorPending = true;
    ++mChangeCount;
}

// A quarter of 10 is 2.5 and gives 2, three quarters is 7.5 and gives 7. Double keeps the product
// exact for sizes below 2^29, so a half is recognised as one.
int32_t cDeviceState::ToPixels(float fraction, uint32_t size) {
    // The smallest integer not below d x f - 0.5: nearest, exact halves down.
    return int32_t(std::ceil(double(size) * double(fraction) - 0.5));
}

void cDeviceState::FlushTargets() {
    mTargetsPending = false;
    IDirect3DDevice9* d = Device();
    // Slots from mTargetSlots on are not sent: a target set there stays in mCurrent without
    // reaching the device.
    const uint32_t slots = std::min<uint32_t>(mTargetSlots, kTargetCount);
    for (uint32_t i = 0; i < slots; ++i) {
        if (mApplied.targets[i] == mCurrent.targets[i]) continue;
        // Recorded once the device took it: a refused target left recorded would make every
        // later flush undo a binding the device never made, and be refused again.
        ThrowIfFailed(d->SetRenderTarget(i, mCurrent.targets[i]));
        mApplied.targets[i] = mCurrent.targets[i];
        // Direct3D resets viewport and scissor to the new target.
        const uint32_t w = mCurrent.targetWidth, h = mCurrent.targetHeight;
        mApplied.viewport = {0, 0, w, h, mApplied.viewport.MinZ, mApplied.viewport.MaxZ};
        mApplied.scissor = {0, 0, int32_t(w), int32_t(h)};
        // The wanted rectangles must now be compared with the full-size ones recorded above. A
        // scissor of 0, 0, 1, 1 then matches and costs no call, while a smaller one is sent again
        // although its fractions did not change.
        mViewportPending = true;
        mScissorPending = true;
    }
    if (mApplied.depthStencil != mCurrent.depthStencil) {
        ThrowIfFailed(d->SetDepthStencilSurface(mCurrent.depthStencil));
        mApplied.depthStencil = mCurrent.depthStencil;
    }
}

void cDeviceState::FlushScissor() {
    mScissorPending = false;
    const float* s = mCurrent.scissor;
    // Fractions become pixels at flush time, with the size of the target then current, so a
    // scissor set before a target change still covers the same share of the new target.
    const uint32_t w = mCurrent.targetWidth, h = mCurrent.targetHeight;
    const RECT rect{ToPixels(s[0], w), ToPixels(s[1], h), ToPixels(s[2], w), ToPixels(s[3], h)};
    // Compared in pixels: different fractions that round to the same rectangle send nothing.
    if (!SameBits(rect, mApplied.scissor)) {
        mApplied.scissor = rect;
        ThrowIfFailed(Device()->SetScissorRect(&rect));
    }
    // The enable flag is tracked apart from the rectangle, so switching the test on or off does
    // not resend the rectangle.
    if (mApplied.scissorEnable != mCurrent.scissorEnable) {
        mApplied.scissorEnable = mCurrent.scissorEnable;
        ThrowIfFailed(Device()->SetRenderState(D3DRS_SCISSORTESTENABLE, mCurrent.scissorEnable));
    }
}

void cDeviceState::FlushViewport() {
    mViewportPending = false;
    const float* v = mCurrent.viewport;
    const uint32_t w = mCurrent.targetWidth, h = mCurrent.targetHeight;
    // On a target 800 wide, 0.5 to 0.5004 gives 400 to 400. If either axis comes out empty, both
    // are replaced by the single pixel at 0, 0.
    int32_t x0 = ToPixels(v[0], w), y0 = ToPixels(v[1], h), x1 = ToPixels(v[2], w), y1 = ToPixels(v[3], h);
    // Direct3D refuses an empty viewport.
    if (x0 == x1 || y0 == y1) x0 = 0, y0 = 0, x1 = 1, y1 = 1;
    // Direct3D wants a size where the image holds edges: 100 and 740 become X 100, Width 640.
    const D3DVIEWPORT9 viewport{uint32_t(x0), uint32_t(y0), uint32_t(x1 - x0), uint32_t(y1 - y0),
                                mCurrent.depthRange[0], mCurrent.depthRange[1]};
    if (SameBits(viewport, mApplied.viewport)) return;
    mApplied.viewport = viewport;
    ThrowIfFailed(Device()->SetViewport(&viewport));
}

void cDeviceState::Flush(uint32_t flags) {
    // Targets go first because FlushTargets raises the scissor and viewport flags tested next; in
    // another order the new target would keep the full-size rectangles until a later Flush. The
    // scissor goes out with kStateTargets, the viewport needs its own flag and otherwise stays
    // pending.
    if ((flags & kStateTargets) && mTargetsPending) FlushTargets();
    if ((flags & kStateTargets) && mScissorPending) FlushScissor();
    if ((flags & kStateViewport) && mViewportPending) FlushViewport();
    if (flags & kStateConstants)
        for (uint32_t bank = 0; bank < kConstantBankCount; ++bank) UploadConstants(eConstantBank(bank));
}

bool cDeviceState::InvalidateAppliedTargets() {
    // Raises the flags and leaves mApplied alone, so the flush still sends what differs from it.
    // After BindTargetForClear this is what brings the targets of mCurrent back.
    mTargetsPending = mViewportPending = mScissorPending = true;
    return true;
}

void cDeviceState::BindTargetForClear(IDirect3DSurface9* target, IDirect3DSurface9* depth, uint32_t width,
                                      uint32_t height) {
    // mCurrent is not touched and no pending flag is raised, so the clear's binding stays on the
    // device until a flush with the targets pending finds mApplied different from mCurrent. width
    // and height must be those of target.
    IDirect3DDevice9* d = Device();
    mApplied.viewport = {0, 0, width, height, mApplied.viewport.MinZ, mApplied.viewport.MaxZ};
    mApplied.scissor = {0, 0, int32_t(width), int32_t(height)};
    // Binding a new target makes Direct3D reset viewport and scissor to its full size. With the
    // target already bound no such reset happens, so both are sent explicitly; otherwise the clear
    // would stay inside the old rectangles.
    if (target == mApplied.targets[0]) {
        ThrowIfFailed(d->SetViewport(&mApplied.viewport));
        ThrowIfFailed(d->SetScissorRect(&mApplied.scissor));
    } else {
        ThrowIfFailed(d->SetRenderTarget(0, target));
        mApplied.targets[0] = target;
    }
    // Direct3D's Clear fills every bound target, so the further slots are emptied to confine it to
    // this one.
    for (uint32_t i = 1; i < kTargetCount; ++i) {
        if (!mApplied.targets[i]) continue;
        ThrowIfFailed(d->SetRenderTarget(i, nullptr));
        mApplied.targets[i] = nullptr;
    }
    if (depth != mApplied.depthStencil) {
        ThrowIfFailed(d->SetDepthStencilSurface(depth));
        mApplied.depthStencil = depth;
    }
}

void cDeviceState::BeginProcessVertices() {
    if (IsAnythingPending()) Flush(kStatePixel | kStateVertexInput | kStateConstants);
    IDirect3DDevice9* d = Device();
    // These values go straight to the device and not into mCurrent, which keeps the real ones for
    // EndProcessVertices. Stage 1 reading coordinate set 0 is sent 1 here and 0 again afterwards.
    // Coordinate-generation flags in the upper bits also make the index differ from its stage and
    // are overridden too.
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        if (mCurrent.stageStates[stage][kTssTexCoordIndex] != stage)
            ThrowIfFailed(d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, stage));
        if (mCurrent.stageStates[stage][kTssTextureTransformFlags] != 0)
            ThrowIfFailed(d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, 0));
    }
    if (mCurrent.clipping != 0) ThrowIfFailed(d->SetRenderState(D3DRS_CLIPPING, 0));
}

void cDeviceState::EndProcessVertices() {
    IDirect3DDevice9* d = Device();
    // Tests the same conditions as BeginProcessVertices, so just the overridden states are sent
    // back. This holds only if no setter changes them in between: a changed value could skip its
    // restore, and a repeated one would be filtered out while the device still has the override.
    for (uint32_t stage = 0; stage < kStageCount; ++stage) {
        const uint32_t index = mCurrent.stageStates[stage][kTssTexCoordIndex];
        if (index != stage) ThrowIfFailed(d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, index));
        const uint32_t flags = mCurrent.stageStates[stage][kTssTextureTransformFlags];
        if (flags != 0) ThrowIfFailed(d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, flags));
    }
    if (mCurrent.clipping != 0) ThrowIfFailed(d->SetRenderState(D3DRS_CLIPPING, mCurrent.clipping));
}

}  // namespace nKRGraphic4

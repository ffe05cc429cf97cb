// Whether the pipeline state set up now can really be drawn: the checks single records
// cannot make (states that depend on each other and on the bound resources), Direct3D's
// own validation and a test draw; and whether software vertex processing can run the
// current vertex program. Shader and material code use them to reject passes early.
#include "framework/com/KRCOM.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/state/KRGraphic4StateKindsDX.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace nKRGraphic4 {

using nBQGraphic4::ThrowIfFailed;

namespace {

constexpr uint32_t kTemporaryBufferBytes = 1024;
// Option flag of the device settings that leaves Direct3D's own check out.
constexpr int32_t kOptionSkipValidateDevice = 1;
// ProcessVertices: the destination buffer's layout comes from the declaration.
constexpr uint32_t kProcessVerticesFlags = 0x800;

// A message with one number or one text in it.
void Report(bool report, const char* format, uint32_t number, const char* file = __builtin_FILE(),
            int line = __builtin_LINE()) {
    // The file and line defaults are evaluated at the call, so the message names the check that
    // failed and not this helper. The format must take exactly one 32-bit integer; text beyond the
    // buffer is cut off.
    if (!report) return;
    char text[160];
    std::snprintf(text, sizeof text, format, number);
    WriteValidationMessage(text, file, line);
}

// The format must take exactly one %s, which receives the text for the result.
void ReportResult(bool report, const char* format, HRESULT result, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE()) {
    if (!report) return;
    char text[256];
    std::snprintf(text, sizeof text, format, GetDirect3DErrorText(result));
    WriteValidationMessage(text, file, line);
}

// Software vertex processing on a mixed device needs buffers created with this usage, so the
// checks ask the buffer itself. A failing GetDesc throws and is not reported as a validation
// error.
bool HasSoftwareUsage(IDirect3DVertexBuffer9* buffer) {
    D3DVERTEXBUFFER_DESC desc{};
    ThrowIfFailed(buffer->GetDesc(&desc));
    return desc.Usage & D3DUSAGE_SOFTWAREPROCESSING;
}

bool HasSoftwareUsage(IDirect3DIndexBuffer9* buffer) {
    D3DINDEXBUFFER_DESC desc{};
    ThrowIfFailed(buffer->GetDesc(&desc));
    return desc.Usage & D3DUSAGE_SOFTWAREPROCESSING;
}

bool SoftwareBehaviour(uint32_t behaviour) {
    return behaviour & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
}

// Whether a buffer object holds a Direct3D buffer (a reset drops it).
bool HoldsBuffer(cIBuffer* buffer, uint32_t query) {
    // Starts null, so a query that succeeds without giving a pointer still counts as no buffer.
    void* raw = nullptr;
    return buffer && buffer->QueryInterface(query, &raw) && raw;
}

using tDependentCheck = eDependentCheck (*)(const cDeviceState&, const D3DCAPS9&, bool);
// In kind order: 16, 25, 28, 29, 30, 31.
constexpr tDependentCheck kDependentChecks[] = {
    ValidateTextureTransformTypeDependencies, ValidateTextureBlendDependencies,
    ValidateAddressingDependencies,           ValidateTexCoordInterpolationDependencies,
    ValidateFilterDependencies,               ValidateMipFilterDependencies,
};

}  // namespace

// Flushes first, so that the checks and Direct3D see the deferred groups too. Problems are
// gathered in ok so that one call reports as many as it can, while an abort ends the validation at
// once. Direct3D's own check and the test draw run only when the earlier checks have passed.
bool cDeviceState::ValidateDevice(bool report) {
    Flush(kStateAll);
    const D3DCAPS9* caps = mCaps ? mCaps->GetCurrentCaps() : nullptr;
    if (!caps) {
        if (report) WriteValidationMessage("Could not get device caps for the current vertex processing mode\n");
        return false;
    }
    bool aborted = false;
    bool ok = ValidateDependentStates(*caps, report, &aborted);
    if (aborted) return false;
    // The call stands left of && so that it runs, and reports, even when an earlier check failed.
    ok = ValidateTextures(*caps, report, &aborted) && ok;
    if (aborted) return false;
    ok = ValidateStreams(*caps, report) && ok;
    if (mCurrent.softwareVertexProcessing && mCurrent.indices && !HasSoftwareUsage(mCurrent.indices)) {
        if (report) WriteValidationMessage("Index buffer does not support sw vp\n");
        return false;
    }
    if (!ok) return false;

    if (!mCaps->GetOptionFlag(kOptionSkipValidateDevice)) {
        uint32_t passes = 0;
        const HRESULT result = Device()->ValidateDevice(&passes);
        // Anything but D3D_OK is a rejection, other success codes included. The number of passes
        // does not affect the answer.
        if (result != D3D_OK) {
            ReportResult(report, "ValidateDevice() failed with %s\n", result);
            return false;
        }
    }
    // A vertex program is not drawn here: the driver's fixed-function path is what the
    // draw finds out about.
    if (mCurrent.vertexShader) return true;
    return TestDraw(report);
}

// An invalid result is remembered and the remaining checks still run; kAbort stops the loop and
// tells the caller to give up as well.
bool cDeviceState::ValidateDependentStates(const D3DCAPS9& caps, bool report, bool* aborted) {
    bool ok = true;
    for (tDependentCheck check : kDependentChecks) {
        const eDependentCheck result = check(*this, caps, report);
        if (result == eDependentCheck::kAbort) {
            *aborted = true;
            return false;
        }
        if (result == eDependentCheck::kInvalid) ok = false;
    }
    return ok;
}

bool cDeviceState::ValidateTextures(const D3DCAPS9& caps, bool report, bool* aborted) {
    bool ok = true;
    uint32_t count = 0;
    for (uint32_t sampler = 0; sampler < kSamplerCount; ++sampler) {
        const sBoundTexture bound = BoundTexture(*this, sampler);
        if (!bound.texture) continue;
        // Counts bound textures whatever their slot. With a limit of 8 and no pixel shader, nine
        // textures fail even if each is supported by itself.
        ++count;
        switch (bound.type) {
            case D3DRTYPE_TEXTURE: break;
            case D3DRTYPE_VOLUMETEXTURE:
                if (caps.TextureCaps & D3DPTEXTURECAPS_VOLUMEMAP) break;
                if (report) WriteValidationMessage("Volume textures are not supported\n");
                ok = false;
                break;
            case D3DRTYPE_CUBETEXTURE:
                if (caps.TextureCaps & D3DPTEXTURECAPS_CUBEMAP) break;
                if (report) WriteValidationMessage("Cube textures are not supported\n");
                ok = false;
                break;
            // Any other resource type cannot be judged here, so the whole validation is aborted.
            default: *aborted = true; return false;
        }
    }
    // A pixel program samples as many textures as it declares, whatever the stage count.
    if (!mCurrent.pixelShader && count > caps.MaxSimultaneousTextures) {
        if (report) WriteValidationMessage("Too many textures\n");
        ok = false;
    }
    return ok;
}

bool cDeviceState::ValidateStreams(const D3DCAPS9& caps, bool report) {
    bool ok = true;
    uint32_t used = 0, stride = 0;
    bool offsets = false;
    for (uint32_t stream = 0; stream < kStreamCount; ++stream) {
        const sStreamBinding& binding = mCurrent.streams[stream];
        // Stride and offset are taken before the test for a buffer, so values left on an unbound
        // stream count towards the limits too.
        stride = std::max(stride, binding.stride);
        offsets = offsets || binding.offset != 0;
        if (!binding.buffer) continue;
        ++used;
        if (mCurrent.softwareVertexProcessing && !HasSoftwareUsage(binding.buffer)) {
            Report(report, "Vertex buffer at stream %d does not support sw vp\n", stream);
            ok = false;
        }
    }
    // Older drivers report 0 streams although they can draw from one.
    const uint32_t maxStreams = caps.MaxStreams ? caps.MaxStreams : 1;
    if (used > maxStreams || stride > caps.MaxStreamStride ||
        (offsets && !(caps.DevCaps2 & D3DDEVCAPS2_STREAMOFFSET))) {
        if (report)
            WriteValidationMessage(
                "Too many vertex streams, stream stride too large or stream offset not supported\n");
        ok = false;
    }
    return ok;
}

// Returns the cached buffer while it still holds its Direct3D buffer, and otherwise builds a new
// one. The caller gets a borrowed pointer that mTempIndices keeps alive; null means creation or
// locking failed.
cIIndexBuffer* cDeviceState::TemporaryIndices() {
    if (HoldsBuffer(mTempIndices.Get(), kD3DIndexBufferQuery)) return mTempIndices.Get();
    cKRAutoRef<cIIndexBuffer> indices;
    if (!KRCreateInstance(cIndexBuffer::kCLSID, indices.Receive())) return nullptr;
    // Follows the hardware fixed-function capability, because the test draw it serves runs without
    // a vertex shader.
    const uint32_t usage =
        mCaps->GetFlag(kFlagHWFixedFunction) ? kBufferUsageHardware : kBufferUsageSoftware;
    if (!indices->Create(mDevice, kTemporaryBufferBytes, usage)) return nullptr;
    // Zeros: the test triangle is vertex 0 three times.
    void* data = indices->Lock(true, 0, 0);
    if (!data) return nullptr;
    std::memset(data, 0, kTemporaryBufferBytes);
    indices->Unlock();
    // Stored only once it is filled, so a failed attempt never leaves an unfilled buffer in the
    // cache.
    mTempIndices = indices.Get();
    return mTempIndices.Get();
}

// Draws one triangle with the current state and reports the result. Each way out after BeginScene
// calls EndScene, and a new early return must do the same.
bool cDeviceState::TestDraw(bool report) {
    mDevice->BeginScene();
    HRESULT result;
    if (mCurrent.indices) {
        cIIndexBuffer* indices = TemporaryIndices();
        if (!indices) {
            if (report) WriteValidationMessage("Could not create temp index buffer");
            mDevice->EndScene();
            return false;
        }
        // The program's own indices could point at any vertex. With the zeros, only vertex 0 has
        // to exist in the bound streams. The second Flush sends what SetIndices changed.
        SetIndices(indices);
        Flush(kStateAll);
        result = Device()->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 1, 0, 1);
    } else {
        Flush(kStateAll);
        // Without indices, one triangle reads vertices 0 to 2 of the bound streams.
        result = Device()->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    }
    if (result != D3D_OK) ReportResult(report, "Draw primitive call failed with %s\n", result);
    mDevice->EndScene();
    return result == D3D_OK;
}

// Tries ProcessVertices on a single vertex. The device must have been created for software or
// mixed processing and must be in software mode now; this method tests both but does not switch
// the mode.
bool cDeviceState::ValidateProcessVertices(cIVertexDeclaration* declaration, bool report) {
    D3DDEVICE_CREATION_PARAMETERS creation{};
    ThrowIfFailed(Device()->GetCreationParameters(&creation));
    if (!SoftwareBehaviour(creation.BehaviorFlags)) {
        if (report) WriteValidationMessage("Device does not support sw vertex processing required for ProcessVertices");
        return false;
    }
    if (!mCurrent.softwareVertexProcessing) {
        if (report) WriteValidationMessage("Device is not in sw vertex processing mode");
        return false;
    }
    // The destination is kept between calls and made again after a reset has dropped its Direct3D
    // buffer.
    if (!HoldsBuffer(mTempVertices.Get(), kD3DVertexBufferQuery)) {
        cKRAutoRef<cIVertexBuffer> vertices;
        if (!KRCreateInstance(cVertexBuffer::kCLSID, vertices.Receive()) ||
            !vertices->Create(mDevice, kTemporaryBufferBytes, kBufferUsageSoftware)) {
            if (report) WriteValidationMessage("Could not create temp vertex buffer");
            return false;
        }
        mTempVertices = vertices.Get();
    }
    void* destination = nullptr;
    mTempVertices->QueryInterface(kD3DVertexBufferQuery, &destination);
    // Stays null when no declaration is given, and null is then what ProcessVertices receives.
    void* layout = nullptr;
    if (declaration) declaration->QueryInterface(kD3DVertexDeclarationQuery, &layout);

    // EndProcessVertices must follow on failure too, so the result is kept and reported instead of
    // thrown.
    BeginProcessVertices();
    const HRESULT result =
        Device()->ProcessVertices(0, 0, 1, static_cast<IDirect3DVertexBuffer9*>(destination),
                                  static_cast<IDirect3DVertexDeclaration9*>(layout), kProcessVerticesFlags);
    if (KRD3DFailed(result)) ReportResult(report, "ProcessVertices() failed with %s\n", result);
    EndProcessVertices();
    // Only failure codes count here, whereas TestDraw rejects everything but D3D_OK.
    return !KRD3DFailed(result);
}

}  // namespace nKRGraphic4

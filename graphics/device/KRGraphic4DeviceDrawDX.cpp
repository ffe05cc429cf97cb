// What a graphics device does while it runs: frames in three announced stages, the
// wrapped drawing calls that bring the cached state up to date first, waiting for the
// GPU, and the device's information block.
#include "graphics/device/KRGraphic4DeviceDX.h"

#include "framework/log/KRLogOStream.h"
#include "graphics/device/KRGraphic4DeviceObject.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/resources/KRGraphic4IBuffer.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/resources/KRGraphic4ResourceRegistry.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "platform/Clock.h"

namespace nKRGraphic4 {

namespace {

using nBQGraphic4::ThrowIfFailed;

// D3DPV flags the vertex-processing probe passes.
constexpr uint32_t kProcessVerticesFlags = 0x1800;
// The byte of the flush target's pixels a flush changes, so the driver must really finish.
constexpr uint8_t kFlushTouch = 0x88;
constexpr uint32_t kMicrosecondsPerMillisecond = 1000;

// Answers null both for a null object and for a refused query. T has to be the type that iid
// answers with, because the cast from void* checks nothing.
template <class T>
T* RawQuery(cIKRUnknown* object, uint32_t iid) {
    void* out = nullptr;
    return object && object->QueryInterface(iid, &out) ? static_cast<T*>(out) : nullptr;
}

IDirect3DSurface9* D3DSurfaceOf(cISurface* surface) { return RawQuery<IDirect3DSurface9>(surface, kD3DSurfaceQuery); }

constexpr const char* kInfoRule = "================================================================================\n";
constexpr const char* kInfoTitle = "=                                Device info                                   =\n";

}  // namespace

// ---- frames ------------------------------------------------------------------------------

void cDevice::WaitMilliseconds(uint32_t milliseconds) {
    // Widened to 64 bits before multiplying: in 32 bits the product would wrap from 4,294,968 ms,
    // about 71 minutes, and the wait would come out far too short.
    platform::SleepMicroseconds(uint64_t(milliseconds) * kMicrosecondsPerMillisecond);
}

HRESULT cDevice::TestCooperativeLevel() { return mD3DDevice->TestCooperativeLevel(); }

HRESULT cDevice::DrawFrame() {
    sFrameSteps steps;
    steps.announce = [this](int32_t stage) { BroadcastRenderSceneStage(stage); };
    // The result of Present is passed back unthrown, so a lost device leaves RunFrameStages as an
    // ordinary return value.
    steps.present = [this] { return mD3DDevice->Present(nullptr, nullptr, nullptr, nullptr); };
    // Without the mode bit the function stays empty, which RunFrameStages reads as no wait.
    // Flush's return value is dropped here, so only a failure it throws changes the frame's
    // result.
    if (mSettings.modeFlags & kModeWaitForGPU) steps.waitForGPU = [this] { Flush(); };
    return RunFrameStages(
        mScene,
        [this] {
            mState->Flush(kStateAll);
            return mD3DDevice->BeginScene();
        },
        [this] { return mD3DDevice->EndScene(); }, steps);
}

bool cDevice::GetBackBufferSize(uint32_t* width, uint32_t* height) {
    if (!mBackBuffers[0]) return false;
    *width = mBackBuffers[0]->GetWidth();
    *height = mBackBuffers[0]->GetHeight();
    return true;
}

// ---- drawing -----------------------------------------------------------------------------

HRESULT cDevice::BeginScene() {
    // Shares mScene with DrawFrame, so a call made while a frame's scene is open flushes nothing
    // and only raises the count, answering 2 without reaching Direct3D.
    return mScene.Begin([this] {
        mState->Flush(kStateAll);
        return mD3DDevice->BeginScene();
    });
}

HRESULT cDevice::EndScene() {
    return mScene.End([this] { return mD3DDevice->EndScene(); });
}

HRESULT cDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) {
    // Balancing runs before the state flush, so that any state it may leave pending is still
    // applied to this draw.
    if (mRegistry->IsBalanceDue()) mRegistry->BalanceTextureMemory();
    if (mState->IsAnythingPending()) mState->Flush(kStateAll);
    // The layer numbers primitive types from 0 and Direct3D from 1: 0 becomes D3DPT_POINTLIST and
    // 3 becomes D3DPT_TRIANGLELIST, which is 4.
    return ThrowIfFailed(mD3DDevice->DrawPrimitive(D3DPRIMITIVETYPE(type + 1), startVertex, primitiveCount));
}

HRESULT cDevice::DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                      uint32_t startIndex, uint32_t primitiveCount) {
    if (mRegistry->IsBalanceDue()) mRegistry->BalanceTextureMemory();
    if (mState->IsAnythingPending()) mState->Flush(kStateAll);
    return ThrowIfFailed(mD3DDevice->DrawIndexedPrimitive(D3DPRIMITIVETYPE(type + 1), baseVertex, minIndex,
                                                          vertexCount, startIndex, primitiveCount));
}

// Reads the format from the Direct3D surface, the pointer the cached state image holds. Null means
// nothing is bound, which ReduceClearFlags takes as no depth or stencil to clear.
cIPixelFormat* cDevice::BoundDepthStencilFormat(IDirect3DSurface9* depthStencil) {
    if (!depthStencil) return nullptr;
    D3DSURFACE_DESC desc{};
    ThrowIfFailed(depthStencil->GetDesc(&desc));
    return GetPixelFormatRegistry()->GetPixelFormat(desc.Format);
}

void cDevice::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    if (!mD3DDevice) return;
    // Direct3D clears the bound targets inside the current viewport, so those two groups must be
    // current before the call; the flush asks for nothing else.
    if (mState->IsAnythingPending()) mState->Flush(kStateTargets | kStateViewport);
    const uint32_t d3dFlags =
        ReduceClearFlags(flags, BoundDepthStencilFormat(mState->GetCurrentImage().depthStencil));
    if (d3dFlags == 0) return;
    ThrowIfFailed(mD3DDevice->Clear(0, nullptr, d3dFlags, color, z, stencil));
}

void cDevice::ClearTargets(const cRenderTargetsState& targets, const sSurfaceRect& rect, uint32_t flags,
                           uint32_t color, float z, uint32_t stencil) {
    if (!mD3DDevice) return;
    cISurface* depth = targets.depthStencil;
    IDirect3DSurface9* d3dDepth = D3DSurfaceOf(depth);
    uint32_t d3dFlags = ReduceClearFlags(flags, d3dDepth ? depth->GetPixelFormat() : nullptr);
    const RECT area{rect.left, rect.top, rect.right, rect.bottom};
    for (cISurface* target : targets.targets) {
        if (d3dFlags == 0) break;
        IDirect3DSurface9* d3dTarget = D3DSurfaceOf(target);
        if (!d3dTarget) continue;
        // Direct3D's Clear takes no surface argument, so each target is bound in turn. With flags
        // 7 and a depth format that has stencil bits, the first one is cleared with all three
        // flags and later ones with D3DCLEAR_TARGET alone.
        mState->BindTargetForClear(d3dTarget, d3dDepth, target->GetWidth(), target->GetHeight());
        ThrowIfFailed(mD3DDevice->Clear(1, &area, d3dFlags, color, z, stencil));
        // Depth and stencil are shared by the targets: cleared once, with the first.
        d3dFlags &= ~uint32_t(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL);
    }
    // The loop changed the bindings outside the normal state flush; marking them as not applied
    // makes a later flush bind the cached targets again.
    mState->InvalidateAppliedTargets();
}

void cDevice::ProcessVertices(uint32_t sourceStart, uint32_t destinationIndex, uint32_t count,
                              cIBuffer* destination, cIVertexDeclaration* declaration) {
    if (!mD3DDevice) return;
    // Paired with EndProcessVertices. A cD3DException is swallowed below, so a refused call still
    // reaches the end of the pair.
    mState->BeginProcessVertices();
    auto* buffer = RawQuery<IDirect3DVertexBuffer9>(destination, kD3DVertexBufferQuery);
    auto* d3dDeclaration = RawQuery<IDirect3DVertexDeclaration9>(declaration, kD3DVertexDeclarationQuery);
    // Callers probe with it: a refused call is an answer, not an error. A fault of the
    // processor in the driver is not caught; it stays a crash for the crash reporter.
    try {
        ThrowIfFailed(mD3DDevice->ProcessVertices(sourceStart, destinationIndex, count, buffer, d3dDeclaration,
                                                  kProcessVerticesFlags));
    } catch (const nBQGraphic4::cD3DException&) {
    }
    mState->EndProcessVertices();
}

sRenderTargetSize cDevice::GetRenderTargetSize() {
    if (!mState) return {0, 0};
    const cDeviceStateImage& image = mState->GetCurrentImage();
    return {image.targetWidth, image.targetHeight};
}

// ---- waiting for the GPU -------------------------------------------------------------------

HRESULT cDevice::Flush() {
    if (!IsUsable() || mLost) return D3D_OK;
    if (!mEventQuery && !mFlushTarget) return D3D_OK;
    mState->Flush(kStateAll);
    if (!mEventQuery) return FlushThroughTarget();
    // The end marker is queued behind all earlier commands, so it signals once the GPU has passed
    // them.
    ThrowIfFailed(mEventQuery->Issue(D3DISSUE_END));
    HRESULT result;
    do {
        uint32_t data = 0;
        // D3DGETDATA_FLUSH pushes queued commands to the driver; without it the marker might stay
        // unsent and the loop might not end. The loop polls without sleeping, and any result but
        // S_FALSE ends it, so a lost device is returned to the caller.
        result = mEventQuery->GetData(&data, sizeof data, D3DGETDATA_FLUSH);
    } while (result == S_FALSE);
    return result;
}

HRESULT cDevice::FlushThroughTarget() {
    if (!mState->GetCurrentImage().targets[0]) return D3D_OK;
    // No depth surface is bound with it, so the small target cannot conflict with the size of the
    // scene's depth buffer.
    mState->BindTargetForClear(mFlushTarget, nullptr, kFlushTargetSize, kFlushTargetSize);
    ThrowIfFailed(mD3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET, TakeFlushColor(), 0.0f, 0));
    // Reading a pixel back makes the CPU wait for everything queued before the clear.
    D3DLOCKED_RECT locked{};
    // The lock is not read-only because a byte is altered. XOR with a non-zero value changes that
    // byte whatever the clear left there, which a plain store could not promise.
    ThrowIfFailed(mFlushTarget->LockRect(&locked, nullptr, D3DLOCK_NOSYSLOCK));
    *static_cast<uint8_t*>(locked.pBits) ^= kFlushTouch;
    ThrowIfFailed(mFlushTarget->UnlockRect());
    // Forgets the flush target's binding, so the next state flush puts the scene's own targets
    // back.
    mState->InvalidateAppliedTargets();
    return D3D_OK;
}

// ---- information ---------------------------------------------------------------------------

void cDevice::WriteInfo(cIKROStream* stream) {
    cKRAutoRef<cIKROStream> own;
    if (!stream) {
        // Held by own until the function returns; a stream passed in by the caller is used without
        // being held.
        own = new cKRLogOStream(false, "StdOut");
        stream = own;
    }
    stream->WriteCString(kInfoRule);
    stream->WriteCString(kInfoTitle);
    stream->WriteCString(kInfoRule);
    if (mCaps) stream->WriteCString(mCaps->FormatInfo().c_str());
    if (mState) mState->PrintStateBlockStatistics(stream);
    stream->WriteCString("\n");
}

}  // namespace nKRGraphic4

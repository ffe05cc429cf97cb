/*
 * Draws 2D shapes, images and canvas batches through one dynamic vertex buffer and one index
 * buffer. Device events lead to SetUp, which builds the vertex program, the buffers and prepared
 * state blocks, or to ReleaseDeviceResources, which drops them. A drawing call first has its
 * states applied by SetBrush, SetBlendMode or ApplyState, then fills the buffers between
 * LockPrimitives and FlushPrimitives. The clip stack supplies the viewport and the two shader
 * constants that turn pixels into clip space. Direct3D exceptions are mostly caught at the public
 * calls and logged.
 */
#include "graphics/draw2d/KRGraphic4Draw2D.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/draw2d/KRGraphic4IWindowSurface.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/shaders/KRGraphic4ShaderProgramsManager.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "graphics/device/KRGraphic4System.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace nKRGraphic4 {
namespace {

constexpr const char* kLogGroup = "Draw2D";

// The position (x, y, 0, 1) times c0 plus c1; colour and texture coordinate pass through.
constexpr char kProgramText[] =
    "vs_1_1\ndcl_position0 v0\ndcl_color0    v1\ndcl_texcoord0 v2\nmul r0, v0, c0\nadd r0, r0, c1\n"
    "mov oPos,   r0\nmov oD0,    v1\nmov oT0.xy, v2\n";
// The length counts the terminating zero, and the same sizeof is passed to the assembler call in
// MakeProgramAndDeclaration.
static_assert(sizeof kProgramText == 134);
constexpr char kForceSoftwareOption[] = "draw2dForceSWVP";

// Both buffers have this size: room for 3276 whole vertices of 20 bytes, or for 32768 indices of 2
// bytes.
constexpr uint32_t kBufferBytes = 65536;
constexpr uint32_t kIndexBytes = 2;
// The device's primitive types count from 0: Direct3D's triangle list less one.
constexpr uint32_t kTriangleList = D3DPT_TRIANGLELIST - 1;
// Resetting and capturing use the same flags, so a block covers the same groups of states that
// ApplyBaseStates has just reset.
constexpr uint32_t kBlockFlags = kStatePixel | kStateVertexInput;
constexpr float kBottomDepth = 0.5f;
// PushOrigin's rectangle: everything right of and below the origin.
constexpr int32_t kOriginExtent = 99999;
constexpr int32_t kImageModeCount = 4;

// Record codes (one less than Direct3D's for factors and compare functions).
constexpr uint8_t kBlendOne = 1, kBlendSourceAlpha = 4, kBlendInverseSourceAlpha = 5;
constexpr uint8_t kCompareGreater = 4, kCompareGreaterEqual = 6;
constexpr uint8_t kFilterPoint = 0, kFilterLinear = 1;
constexpr uint8_t kAddressWrap = 0, kAddressClamp = 2;
constexpr uint8_t kStageSelect = 1, kStageModulate = 3;
constexpr uint8_t kArgTexture = 2, kArgDiffuse = 3, kArgFactor = 5;
constexpr uint8_t kCutOutReference = 128;

cAlphaBlendState Blend(uint8_t enabled, uint8_t source, uint8_t destination) {
    cAlphaBlendState r;
    r.enabled = enabled, r.source = source, r.destination = destination, r.operation = 0;
    return r;
}

cAlphaTestState AlphaTest(uint8_t enabled, uint8_t reference) {
    cAlphaTestState r;
    r.enabled = enabled, r.reference = reference;
    return r;
}

cAlphaTestFunction AlphaFunction(uint8_t function) {
    cAlphaTestFunction r;
    r.function = function;
    return r;
}

cTextureFilterState Filter(uint8_t filter) {
    cTextureFilterState r;
    r.sampler = 0, r.magnification = filter, r.minification = filter, r.maxAnisotropy = 1;
    return r;
}

// Stage 0 for colour and alpha: argument 1 selected, or modulated by argument 2.
cTextureBlendState Stage(uint8_t colorOperation, uint8_t alphaOperation, uint8_t argument1, uint8_t argument2) {
    cTextureBlendState r;
    r.stage = 0;
    r.colorOperation = colorOperation, r.colorArgument1 = argument1;
    // Argument 2 counts only when modulating. A select stage records 0 for it, whatever the caller
    // passed.
    r.colorArgument2 = colorOperation == kStageModulate ? argument2 : 0;
    r.alphaOperation = alphaOperation, r.alphaArgument1 = argument1;
    r.alphaArgument2 = alphaOperation == kStageModulate ? argument2 : 0;
    return r;
}

// Sums are made in 64 bits and pinned here: 2147483647 + 10 stays 2147483647 instead of wrapping
// to a negative coordinate.
int32_t ClampToInt32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Rectangles that do not meet give an inverted result: 0 to 10 and 20 to 30 give left 20, right
// 10. HasArea reports such a result as empty, so callers test it before use.
cKRRect Intersect(const cKRRect& a, const cKRRect& b) {
    return cKRRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                   std::min(a.bottom, b.bottom)};
}

bool HasArea(const cKRRect& r) { return r.left < r.right && r.top < r.bottom; }

void LogDeviceError(const char* what, const nBQGraphic4::cD3DException& error) {
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log(kLogGroup, 2, "%s failed: %s (0x%08x)\n", what, error.GetMessage(), uint32_t(error.GetResult()));
}

}  // namespace

cDraw2D* cDraw2D::New() {
    cDraw2D* draw2D = new cDraw2D;
    // The caller's reference is taken before Start, so references taken and dropped while
    // connecting cannot be the last one and delete the object.
    draw2D->AddRef();
    draw2D->Start();
    return draw2D;
}

// Puts the bottom record on the stack, which mClips.back() needs everywhere else. Without a device
// the target is 0 x 0, so the clip starts empty and drawing is skipped.
cDraw2D::cDraw2D() { ResetClipStack(); }

cDraw2D::~cDraw2D() {
    // An exception must not leave a destructor, so a failing release is logged here.
    try {
        ReleaseDeviceResources();
    } catch (const nBQGraphic4::cD3DException& error) {
        LogDeviceError("releasing the device resources", error);
    }
}

void cDraw2D::Start() {
    cKRServiceRef<cIKRConnectable> system(kSystemServiceID, cISystem::kIID);
    if (system) {
        system->Connect(kMsgCurrentDeviceEvent, static_cast<cIKRConnectable*>(this), kMsgCurrentDeviceEvent);
    } else {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 2, "no graphics system: the 2D drawer waits for no device\n");
    }
    // A device that became current before the connection was made will not be announced again, so
    // it is picked up here.
    cIDevice* device = GetCurrentDevice();
    if (device && device->IsUsable()) SetUp();
}

bool cDraw2D::QueryInterface(uint32_t iid, void** out) {
    switch (iid) {
        // Both identifiers give the same pointer, since COM expects one identity for an object.
        case cIKRUnknown::kIID:
        case cIKRConnectable::kIID: return KRAnswerInterface<cIKRConnectable>(this, out);
        case cIDraw2D::kIID: return KRAnswerInterface<cIDraw2D>(this, out);
        case cITovCanvas::kIID: return KRAnswerInterface<cITovCanvas>(this, out);
        // The factory is a member object with its own interface; its CreateCanvas leads back to
        // this drawer.
        case cITovCanvasFactory::kIID: return KRAnswerInterface<cITovCanvasFactory>(&mProvider, out);
        default: return cObjectBase::QueryInterface(iid, out);
    }
}

const cKREventTypeTable& cDraw2D::GetEventTable() { return RegisterDraw2DEventType(0, {}); }

void cDraw2D::HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) {
    cObjectBase::HandleMessage(messageId, word, data, source);
    if (messageId != kMsgCurrentDeviceEvent || !data) return;
    int32_t kind = 0;
    std::memcpy(&kind, static_cast<const uint8_t*>(data) + 4, sizeof kind);
    try {
        // Kind 1 builds the resources and kind 3 frees them; other kinds change nothing here.
        if (kind == 1) SetUp();
        if (kind == 3) ReleaseDeviceResources();
    } catch (const nBQGraphic4::cD3DException& error) {
        LogDeviceError(kind == 1 ? "setting up the 2D drawer" : "releasing the 2D drawer's resources", error);
    }
}

// ---- Set-up and release ----

void cDraw2D::SetUp() {
    // Can run again for the same or a new device, since the steps below rebuild what is missing or
    // no longer valid. The brush is dropped because its states were applied to the earlier device
    // state.
    mBrush.Reset();
    cIDevice* device = GetCurrentDevice();
    if (!device) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "set-up without a current device\n");
        return;
    }
    mDevice = device;
    mState = device->GetDeviceState();
    // Returning here leaves mState empty, and the drawing methods test for that before they touch
    // the device.
    if (!mState) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "the current device has no device state\n");
        return;
    }
    mImages.SetDevice(mDevice, mState);
    // The vertex format does not depend on a device. It is registered once and kept across
    // ReleaseDeviceResources.
    if (!mFormat && !RegisterFormat()) return;
    // The order matters: the buffers' usage depends on whether the program runs in hardware, and
    // the state blocks capture the program, declaration and buffers that ApplyBaseStates binds.
    MakeProgramAndDeclaration();
    MakeBuffers();
    MakeStateBlocks();
    // The target may have another size now, so earlier clips are discarded and the new bottom
    // rectangle is sent to the device.
    ResetClipStack();
    ApplyClip();
    // Images of a lost device are placed and uploaded again.
    mImages.RepackImages();
}

// Describes one vertex: a position of two floats (8 bytes), a packed colour (4) and a texture
// coordinate of two floats (8), 20 bytes in all. A different stride is refused, because the draw
// offsets are computed with kDraw2DVertexStride.
bool cDraw2D::RegisterFormat() {
    cIVertexFormatRegistry* registry = GetVertexFormatRegistry();
    registry->BeginFormat();
    registry->AddElement(0, kElementFloat2, kComponentPos, 0);
    registry->AddElement(0, kElementARGB, kComponentCol, 0);
    registry->AddElement(0, kElementFloat2, kComponentTc, 0);
    registry->CommitFormat(mFormat.Receive());
    if (!mFormat || mFormat->GetStreamStride(0) != kDraw2DVertexStride) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 1, "the 2D vertex format is not 20 bytes a vertex\n");
        mFormat.Reset();
        return false;
    }
    // The offsets are read from the registered format, so LockPrimitives does not depend on the
    // order of the elements.
    mPositionOffset = mFormat->GetElementOffset(kComponentPos, 0);
    mColorOffset = mFormat->GetElementOffset(kComponentCol, 0);
    mTexCoordOffset = mFormat->GetElementOffset(kComponentTc, 0);
    return true;
}

void cDraw2D::MakeProgramAndDeclaration() {
    if (!mProgram || !mProgram->IsValid()) {
        cIDeviceCaps* caps = mDevice->GetCaps();
        // The device's options can force software vertex processing; without caps the program is
        // made for hardware.
        const bool software = caps && caps->GetOptions()->GetBool(kForceSoftwareOption, false);
        const uint32_t flags = software ? kShaderOptimize | kShaderSoftware : uint32_t(kShaderOptimize);
        const int32_t result = GetShaderProgramsManager()->CreateProgramFromAssembly(
            mDevice, kProgramText, sizeof kProgramText, mProgram.Receive(), nullptr, flags);
        // A failure is only logged. ApplyBaseStates then binds a null shader, and MakeBuffers
        // chooses software usage.
        if (result != kProgramMade)
            cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "the 2D vertex program was not made (%d)\n", result);
    }
    if (!mDeclaration || !mDeclaration->IsValid()) {
        if (!GetVertexDeclarationTable()->CreateDeclaration(mDevice, mFormat, mDeclaration.Receive()))
            cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "the 2D vertex declaration was not made\n");
    }
}

void cDraw2D::MakeBuffers() {
    // Without a program the vertices are processed in software.
    const uint32_t usage = mProgram && mProgram->GetInfo().hardware ? kBufferUsageHardware : kBufferUsageSoftware;
    if (!mVertexBuffer) KRCreateInstance(cDynamicVertexBuffer::kCLSID, mVertexBuffer.Receive());
    // The buffer object is kept and only its device part is made again, either after a device loss
    // or when the program has moved between hardware and software.
    if (mVertexBuffer && (!mVertexBuffer->IsValid() || mVertexBuffer->GetUsageKind() != usage)) {
        mVertexBuffer->ReleaseDeviceObject();
        if (!mVertexBuffer->Create(mDevice, kBufferBytes, usage))
            cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "the 2D vertex buffer was not made\n");
    }
    if (!mIndexBuffer) KRCreateInstance(cDynamicIndexBuffer::kCLSID, mIndexBuffer.Receive());
    if (mIndexBuffer && (!mIndexBuffer->IsValid() || mIndexBuffer->GetUsageKind() != usage)) {
        mIndexBuffer->ReleaseDeviceObject();
        if (!mIndexBuffer->Create(mDevice, kBufferBytes, usage))
            cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "the 2D index buffer was not made\n");
    }
    if (!mVertexBuffer || !mIndexBuffer)
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "the dynamic buffer classes are not registered\n");
}

void cDraw2D::MakeStateBlocks() {
    // This block holds the plain base states and serves brushes that bring no block of their own.
    if (!mDefaultBlock || !mDefaultBlock->IsValid()) {
        ApplyBaseStates();
        mDefaultBlock.Adopt(Capture());
    }
    for (int32_t mode = 0; mode < kImageModeCount; ++mode)
        if (!mModeBlocks[mode] || !mModeBlocks[mode]->IsValid()) CaptureModeBlock(mode);
    // Captured anew on each set-up, without the validity test that the other blocks get.
    CaptureUntexturedBlock();
}

// Builds the states of one image mode: 0 copies, 1 cuts out by alpha, 2 blends by source alpha, 3
// blends premultiplied colour. The states are really set on the device and then captured, so the
// device is left in the captured state.
void cDraw2D::CaptureModeBlock(int32_t mode) {
    ApplyBaseStates();
    const bool blends = mode >= 2;
    // Mode 2 gives source x alpha + target x (1 - alpha). Mode 3 takes the source at full weight,
    // because its colour already contains the alpha: a half transparent white stored as 128 adds
    // 128, not 64.
    ApplyRecord(blends ? Blend(1, mode == 2 ? kBlendSourceAlpha : kBlendOne, kBlendInverseSourceAlpha)
                       : Blend(0, kBlendOne, 0));
    if (mode == 0) ApplyRecord(AlphaTest(0, 0));
    // With greater-or-equal, alpha 128 is drawn and 127 is dropped.
    if (mode == 1) ApplyRecord(AlphaTest(1, kCutOutReference));
    // Greater than 0 drops fully transparent pixels, which would not change the target in a blend.
    if (blends) ApplyRecord(AlphaTest(1, 0));
    if (mode >= 1) ApplyRecord(AlphaFunction(mode == 1 ? kCompareGreaterEqual : kCompareGreater));
    // Modes 0 and 1 take the texture as it is; 2 scales its alpha by the global alpha,
    // 3 (premultiplied) its colour and alpha.
    const uint8_t colorOperation = mode == 3 ? kStageModulate : kStageSelect;
    const uint8_t alphaOperation = mode >= 2 ? kStageModulate : kStageSelect;
    ApplyRecord(Stage(colorOperation, alphaOperation, kArgTexture, kArgFactor));
    cTextureAddressingState addressing;
    // Clamping keeps linear filtering at a texture's border from mixing in texels of the opposite
    // side.
    addressing.sampler = 0, addressing.u = kAddressClamp, addressing.v = kAddressClamp, addressing.w = kAddressWrap;
    ApplyRecord(addressing);
    ApplyRecord(Filter(kFilterLinear));
    cTextureMipFilterState mip;
    ApplyRecord(mip);
    mModeBlocks[mode].Adopt(Capture());
}

// The starting point for ApplyState: no blending, point filtering, and an alpha test that drops
// alpha 0. The canvas then changes just what its fill needs.
void cDraw2D::CaptureUntexturedBlock() {
    ApplyBaseStates();
    ApplyRecord(Blend(0, kBlendOne, 0));
    ApplyRecord(AlphaTest(1, 0));
    ApplyRecord(AlphaFunction(kCompareGreater));
    ApplyRecord(Filter(kFilterPoint));
    mUntexturedBlock.Adopt(Capture());
}

void cDraw2D::ApplyRecord(const cStateValue& record) { mState->ApplyStateValue(record); }

cIStateBlock* cDraw2D::Capture() {
    // Stays null if no block is created; Adopt then stores an empty reference, and users of the
    // block test for it.
    cIStateBlock* block = nullptr;
    mState->CreateStateBlock(kBlockFlags, &block);
    return block;
}

void cDraw2D::ApplyBaseStates() {
    if (!mState) return;
    // Resetting first keeps states set by earlier drawing out of the block that is captured next.
    mState->ResetToDefaults(kBlockFlags);
    ApplyRecord(cDepthTestState{});
    ApplyRecord(cCullModeState{});
    ApplyRecord(Blend(1, kBlendSourceAlpha, kBlendInverseSourceAlpha));
    IDirect3DVertexShader9* shader = nullptr;
    if (mProgram) shader = static_cast<IDirect3DVertexShader9*>(mProgram->GetD3DShader());
    mState->SetVertexShader(shader, mProgram && mProgram->GetInfo().hardware);
    mState->SetVertexDeclaration(mDeclaration);
    // Binds whole buffers from offset 0; the position of a batch inside them is given with the
    // draw call in FlushPrimitives.
    mState->SetStreamSource(0, mVertexBuffer.Get(), kDraw2DVertexStride, 0);
    mState->SetIndices(mIndexBuffer.Get());
}

// Drops what belongs to the device, with the state and the device last because the steps before
// may still need them. The vertex format, the two buffer objects and the images' entries in
// mImages are left for the next SetUp.
void cDraw2D::ReleaseDeviceResources() {
    mBrush.Reset();
    mDefaultBlock.Reset();
    mUntexturedBlock.Reset();
    for (cKRAutoRef<cIStateBlock>& block : mModeBlocks) block.Reset();
    mProgram.Reset();
    mDeclaration.Reset();
    if (mVertexBuffer) mVertexBuffer->ReleaseDeviceObject();
    if (mIndexBuffer) mIndexBuffer->ReleaseDeviceObject();
    mImages.ReleaseTextures();
    mImages.SetDevice(nullptr, nullptr);
    mState.Reset();
    mDevice.Reset();
}

// ---- Clip stack ----

sRenderTargetSize cDraw2D::TargetSize() { return mDevice ? mDevice->GetRenderTargetSize() : sRenderTargetSize{0, 0}; }

// The bottom record covers the whole target with origin (0, 0). PopClip does not remove it, so the
// stack is not empty after this.
void cDraw2D::ResetClipStack() {
    mClips.clear();
    const sRenderTargetSize size = TargetSize();
    sClipRecord bottom;
    bottom.rect = cKRRect{0, 0, ClampToInt32(size.width), ClampToInt32(size.height)};
    bottom.depth = kBottomDepth;
    mClips.push_back(bottom);
    mClipEmpty = !HasArea(bottom.rect);
}

// Adds no offset: a relative push keeps the current origin, an absolute one sets it back to (0,
// 0).
void cDraw2D::PushClipRect(const cKRRect& rect, bool relative, float depth) { PushClip(0, 0, rect, relative, depth); }

void cDraw2D::PushOrigin(int32_t x, int32_t y, bool relative, float depth) {
    PushClip(x, y, cKRRect{0, 0, kOriginExtent, kOriginExtent}, relative, depth);
}

void cDraw2D::PushClip(int32_t x, int32_t y, const cKRRect& rect, bool relative, float depth) {
    // This is a reference into the vector, so the new record must be finished before PushRecord
    // appends it, which may move the elements.
    const sClipRecord& top = mClips.back();
    sClipRecord record;
    const int64_t originX = relative ? int64_t(top.originX) + x : x;
    const int64_t originY = relative ? int64_t(top.originY) + y : y;
    record.originX = ClampToInt32(originX);
    record.originY = ClampToInt32(originY);
    // With the origin at (100, 50), a relative push of x 10, y 20 and the rectangle 0, 0, 50, 50
    // gives the origin (110, 70) and the clip 110, 70, 160, 120.
    const cKRRect moved{ClampToInt32(originX + rect.left), ClampToInt32(originY + rect.top),
                        ClampToInt32(originX + rect.right), ClampToInt32(originY + rect.bottom)};
    const sRenderTargetSize size = TargetSize();
    // A relative clip can only shrink the current one, while an absolute clip ignores it and is
    // limited by the target alone.
    const cKRRect limit =
        relative ? top.rect : cKRRect{0, 0, ClampToInt32(size.width), ClampToInt32(size.height)};
    record.rect = Intersect(moved, limit);
    record.depth = depth;
    PushRecord(record);
}

void cDraw2D::PushRecord(const sClipRecord& record) {
    mClips.push_back(record);
    mClipEmpty = !HasArea(record.rect);
    ApplyClip();
}

void cDraw2D::PopClip() {
    // The last record must stay, because the other methods read mClips.back() without a test.
    if (mClips.size() <= 1) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "PopClip without a matching push is ignored\n");
        return;
    }
    mClips.pop_back();
    mClipEmpty = !HasArea(mClips.back().rect);
    ApplyClip();
}

void cDraw2D::GetOrigin(int32_t* x, int32_t* y) {
    *x = mClips.back().originX;
    *y = mClips.back().originY;
}

void cDraw2D::GetClipRect(cKRRect* out) { *out = mClips.back().rect; }

// Sends the top clip to the device as viewport and shader constants. An empty clip sends nothing,
// and the device keeps its former viewport; drawing is then held back by mClipEmpty.
void cDraw2D::ApplyClip() {
    if (mClipEmpty || !mState) return;
    const sRenderTargetSize size = TargetSize();
    const sClipRecord& top = mClips.back();
    // The rectangle is cut to the target's present size, which may have changed since the push.
    const int64_t l = std::max<int64_t>(top.rect.left, 0), t = std::max<int64_t>(top.rect.top, 0);
    const int64_t r = std::min<int64_t>(top.rect.right, size.width), b = std::min<int64_t>(top.rect.bottom, size.height);
    if (!(l < r && t < b)) return;
    const double w = size.width, h = size.height;
    cClippingState clipping;
    clipping.enabled = 1;
    ApplyRecord(clipping);
    cDepthRangeState range;
    range.minZ = 0.0f, range.maxZ = 1.0f;
    ApplyRecord(range);
    cViewportState viewport;
    // The viewport is given as fractions of the target: a left edge of 200 on a target 800 wide is
    // 0.25.
    viewport.left = float(l / w), viewport.top = float(t / h), viewport.right = float(r / w),
    viewport.bottom = float(b / h);
    ApplyRecord(viewport);
    // (x + 0.5, y + 0.5) relative to the origin lands on the centre of pixel (origin x
    // + x, origin y + y): Direct3D 9 puts pixel centres on whole coordinates.
    const double scaleX = 2.0 / double(r - l), scaleY = -2.0 / double(b - t);
    float* c = mState->WriteVertexShaderConstantsF(0, 2);
    c[0] = float(scaleX), c[1] = float(scaleY), c[2] = 0.0f, c[3] = 0.0f;
    // For a clip from 0 to 800 with origin 0 the scale is 0.0025 and this constant is (0 - 400 -
    // 0.5) x 0.0025 = -1.00125. The point x = 400.5 then lands on 0, the middle of the viewport.
    c[4] = float((top.originX - (double(l) + double(r - l) / 2.0) - 0.5) * scaleX);
    c[5] = float((top.originY - (double(t) + double(b - t) / 2.0) - 0.5) * scaleY);
    // The position enters with z 0 and w 1, so adding c1 makes z the clip's depth and w 1, and the
    // perspective division changes nothing.
    c[6] = top.depth, c[7] = 1.0f;
}

// ---- Brushes and modes ----

void cDraw2D::SetBrush(cIBrush* brush) {
    mBrush = brush;
    // A null brush only clears the stored one; EmitShape then draws nothing until a new brush is
    // set.
    if (!brush || !mState) return;
    try {
        cIStateBlock* block = brush->GetStateBlock(this, mDevice);
        // A brush without its own block gets the default states, so it does not inherit what was
        // set before.
        if (!block) block = mDefaultBlock;
        if (block) mState->ApplyStateBlock(block);
        // The block may have changed the viewport or the constants, so those of the current clip
        // are written again afterwards.
        ApplyClip();
    } catch (const nBQGraphic4::cD3DException& error) {
        LogDeviceError("applying the brush's states", error);
    }
}

// Maps 0 to 1 onto 0 to 255 by way of 256: 0.5 gives 128, while 1.0 gives 256 and is cut to 255.
uint8_t cDraw2D::AlphaByte(float alpha) {
    const double scaled = std::round(double(alpha) * 256.0);
    if (!(scaled > 0.0)) return 0;  // negative or not a number
    return uint8_t(std::min(scaled, 255.0));
}

void cDraw2D::SetBlendMode(int32_t mode, float alpha) {
    // Brush and image mode replace each other. The brush is dropped even when the mode number
    // turns out to be invalid.
    mBrush.Reset();
    if (mode < 0 || mode >= kImageModeCount) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "blend mode %d is not 0 to 3\n", mode);
        return;
    }
    if (!mState) return;
    try {
        if (mModeBlocks[mode]) mState->ApplyStateBlock(mModeBlocks[mode]);
        cTextureFactorState factor;
        // Copies the byte into all four channels, so 128 becomes 0x80808080. Mode 3 needs it in
        // the colour channels too, as it scales colour along with alpha.
        factor.color = AlphaByte(alpha) * 0x01010101u;
        ApplyRecord(factor);
        ApplyClip();
    } catch (const nBQGraphic4::cD3DException& error) {
        LogDeviceError("setting the blend mode", error);
    }
}

// The common end of the fill and line methods: the brush turns the points into vertices and draws
// them through this object. Without a brush, or with an empty clip, the shape is skipped silently.
void cDraw2D::EmitShape(uint32_t outline, uint32_t count, const float* points, const float* values) {
    if (mClipEmpty || !mBrush || !mState) return;
    try {
        mBrush->Emit(this, outline, count, points, values);
    } catch (const nBQGraphic4::cD3DException& error) {
        LogDeviceError("drawing a brush shape", error);
    }
}

void cDraw2D::FillRect(int32_t x, int32_t y, int32_t width, int32_t height) {
    const float left = float(x), top = float(y);
    // The far edges are summed in 64 bits, so a large width cannot overflow. They are exclusive: x
    // 10 and width 5 end at 15 and cover pixels 10 to 14.
    const float right = float(int64_t(x) + width), bottom = float(int64_t(y) + height);
    const float points[8] = {left, top, right, top, right, bottom, left, bottom};
    const float values[4] = {0, 1, 2, 3};
    EmitShape(0, 4, points, values);
}

void cDraw2D::FillTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
    const float points[6] = {float(x1), float(y1), float(x2), float(y2), float(x3), float(y3)};
    const float values[3] = {0, 1, 2};
    EmitShape(0, 3, points, values);
}

void cDraw2D::FillQuad(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                       int32_t y4) {
    const float points[8] = {float(x1), float(y1), float(x2), float(y2), float(x3), float(y3), float(x4), float(y4)};
    const float values[4] = {0, 1, 2, 3};
    EmitShape(0, 4, points, values);
}

void cDraw2D::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float width) {
    // The subtraction is done in double, so endpoints far apart do not overflow an int32_t.
    const double dx = double(x1) - x0, dy = double(y1) - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0) return;  // no direction: nothing to draw
    const double ux = dx / length, uy = dy / length;
    // Runs from pixel centre to pixel centre and adds half a pixel at both ends, so the end pixels
    // are covered whole. From (0, 0) to (9, 0) with width 1 the corners become (0, 0), (10, 0),
    // (10, 1) and (0, 1): ten pixels.
    const double sx = x0 + 0.5 - ux / 2, sy = y0 + 0.5 - uy / 2;
    const double ex = x1 + 0.5 + ux / 2, ey = y1 + 0.5 + uy / 2;
    // The normal of the line, scaled to half its width, is added on one side and subtracted on the
    // other.
    const double nx = uy * width / 2, ny = -ux * width / 2;
    const float points[8] = {float(sx + nx), float(sy + ny), float(ex + nx), float(ey + ny),
                             float(ex - nx), float(ey - ny), float(sx - nx), float(sy - ny)};
    // The values run along the line: 0 for the two corners at the start and 1 for the two at the
    // end.
    const float values[4] = {0, 1, 1, 0};
    EmitShape(1, 4, points, values);
}

// ---- Images ----

void cDraw2D::Update() {
    // Repacking waits until an image change has asked for it and the device is usable; otherwise
    // the request stays for a later call.
    if (!mImages.IsRepackNeeded() || !mDevice || !mDevice->IsUsable()) return;
    try {
        mImages.RepackImages();
    } catch (const nBQGraphic4::cD3DException& error) {
        LogDeviceError("repacking the images", error);
    }
}

void cDraw2D::DrawImage(const cKRRect& destination, int32_t image) {
    if (mClipEmpty) return;
    mImages.DrawImage(this, destination, image);
}

void cDraw2D::DrawImageRect(const cKRRect& destination, int32_t image, const cKRRect& source) {
    if (mClipEmpty) return;
    // The bottom clip record is passed along: it holds the whole target, not the clip now in
    // force.
    mImages.DrawImageRect(this, destination, image, source, mClips.front().rect);
}

void cDraw2D::DrawImageAt(int32_t x, int32_t y, int32_t image) {
    int32_t width = 0, height = 0;
    uint32_t bits = 0, alpha = 0;
    // An unknown image draws nothing; otherwise the destination takes the image's own size, so it
    // is not scaled.
    if (!GetImageInfo(image, &width, &height, &bits, &alpha)) return;
    DrawImage(cKRRect{x, y, ClampToInt32(int64_t(x) + width), ClampToInt32(int64_t(y) + height)}, image);
}

void cDraw2D::DrawImageRectAt(int32_t x, int32_t y, int32_t image, const cKRRect& source) {
    // The destination gets the size of the source rectangle: a source from 8 to 24 placed at x 100
    // covers 100 to 116.
    const int64_t width = int64_t(source.right) - source.left, height = int64_t(source.bottom) - source.top;
    DrawImageRect(cKRRect{x, y, ClampToInt32(x + width), ClampToInt32(y + height)}, image, source);
}

int32_t cDraw2D::CreateImage(int32_t width, int32_t height, uint32_t bitsPerPixel, uint32_t alphaBits) {
    try {
        return mImages.CreateImage(width, height, bitsPerPixel, alphaBits);
    } catch (const nBQGraphic4::cD3DException& error) {
        LogDeviceError("creating an image", error);
        // Callers do not see the Direct3D exception; they get -1 in place of an image number.
        return -1;
    }
}

bool cDraw2D::UpdateImage(int32_t image, const void* pixels, cIPixelFormat* format, uint32_t width, uint32_t height,
                          int32_t pitch, uint32_t colorKey) {
    try {
        return mImages.UpdateImage(image, pixels, format, width, height, pitch, colorKey);
    } catch (const nBQGraphic4::cD3DException& error) {
        LogDeviceError("updating an image", error);
        return false;
    }
}

bool cDraw2D::GetImageInfo(int32_t image, int32_t* width, int32_t* height, uint32_t* bitsPerPixel,
                           uint32_t* alphaBits) {
    sDraw2DImageInfo info;
    if (!mImages.GetImageInfo(image, &info)) return false;
    // Callers may pass null for values they do not want.
    if (width) *width = info.width;
    if (height) *height = info.height;
    if (bitsPerPixel) *bitsPerPixel = info.bitsPerPixel;
    if (alphaBits) *alphaBits = info.alphaBits;
    return true;
}

// ---- The batch ----

bool cDraw2D::LockPrimitives(uint32_t vertexCount, uint32_t indexCount, sDraw2DPrimitives* out) {
    // After true, the caller fills the vertices and indices and must call FlushPrimitives, which
    // unlocks both buffers. After false nothing is left locked and there is nothing to flush.
    if (vertexCount > kDraw2DMaxVertices || indexCount > kDraw2DMaxIndices) return false;
    if (!mVertexBuffer || !mIndexBuffer) return false;
    // Space is reserved in both buffers before either is locked, so a failed reservation needs no
    // unlocking.
    if (mVertexBuffer->Reserve(kDraw2DVertexStride, vertexCount) == cIDynamicBuffer::kReserveFailed) return false;
    if (mIndexBuffer->Reserve(kIndexBytes, indexCount) == cIDynamicBuffer::kReserveFailed) return false;
    auto* vertices = static_cast<uint8_t*>(mVertexBuffer->Lock(true, 0, 0));
    if (!vertices) return false;
    auto* indices = static_cast<uint16_t*>(mIndexBuffer->Lock(true, 0, 0));
    if (!indices) {
        // The vertex buffer is already locked at this point and has to be unlocked before giving
        // up.
        mVertexBuffer->Unlock();
        return false;
    }
    out->position = vertices + mPositionOffset;
    out->color = vertices + mColorOffset;
    out->texCoord = vertices + mTexCoordOffset;
    out->indices = indices;
    return true;
}

HRESULT cDraw2D::FlushPrimitives() {
    if (!mVertexBuffer || !mIndexBuffer || !mDevice) return D3DERR_INVALIDCALL;
    // Both buffers must be unlocked before Direct3D draws from them.
    mVertexBuffer->Unlock();
    mIndexBuffer->Unlock();
    // The byte positions become element counts. A vertex offset of 400 and size of 80 mean base
    // vertex 20 and 4 vertices; an index offset of 60 and size of 12 mean start index 30 and 2
    // triangles. Indices count from the base vertex, so a batch can number its vertices from 0.
    const uint32_t vertexOffset = mVertexBuffer->GetWriteOffset(), vertexBytes = mVertexBuffer->GetSize();
    const uint32_t indexOffset = mIndexBuffer->GetWriteOffset(), indexBytes = mIndexBuffer->GetSize();
    return mDevice->DrawIndexedPrimitive(kTriangleList, int32_t(vertexOffset / kDraw2DVertexStride), 0,
                                         vertexBytes / kDraw2DVertexStride, indexOffset / kIndexBytes,
                                         indexBytes / (3 * kIndexBytes));
}

// ---- The canvas's device operations ----

void cDraw2D::RecordStateSerial() {
    // Remembers the device's change count after the canvas's own changes. DrawCanvasBatch compares
    // it to notice changes made by others.
    if (mState) mStateSerial = mState->GetStateChangeCount();
}

bool cDraw2D::OnTargetSet() {
    cKRServiceRef<cITovBufferManager> manager(cITovBufferManager::kServiceID);
    // The preference is read once per target and used by ApplyState; without a buffer manager it
    // is off.
    mBlendPreference = manager && manager->GetDeviceOption();
    RecordStateSerial();
    MarkStateDirty();
    return true;
}

void cDraw2D::ApplyState() {
    if (!mState) return;
    try {
        // Begins from the captured untextured states, so whatever an earlier fill set is replaced
        // before this fill's own choices.
        if (mUntexturedBlock) mState->ApplyStateBlock(mUntexturedBlock);
        cClippingState clipping;
        clipping.enabled = 1;
        ApplyRecord(clipping);
        cDepthRangeState range;
        range.minZ = 0.0f, range.maxZ = 1.0f;
        ApplyRecord(range);
        if (HasTexture()) {
            // Unscaled textures keep the block's point filter and so show their texels unblended.
            if (IsTextureScaled()) ApplyRecord(Filter(kFilterLinear));
            // Modulating multiplies the texture by the vertex colour; selecting ignores the vertex
            // colour.
            const uint8_t operation = IsModulate() ? kStageModulate : kStageSelect;
            ApplyRecord(Stage(operation, operation, kArgTexture, kArgDiffuse));
        } else {
            ApplyRecord(Stage(kStageSelect, kStageSelect, kArgDiffuse, 0));
        }
        // The canvas's alpha mode: 2 cuts out, 0 copies, the others blend.
        if (IsBlendMode2()) {
            ApplyRecord(Blend(0, kBlendOne, 0));
            // The compare function is still the block's greater-than, so here alpha 128 is dropped
            // and 129 drawn, unlike image mode 1.
            ApplyRecord(AlphaTest(1, kCutOutReference));
        } else if (!IsBlend()) {
            ApplyRecord(Blend(0, kBlendOne, 0));
            ApplyRecord(AlphaTest(1, 0));
        } else if (IsPremultiplied()) {
            ApplyRecord(Blend(1, kBlendOne, kBlendInverseSourceAlpha));
            ApplyRecord(AlphaTest(1, 0));
        } else if (IsBlendModeAbove2() || mBlendPreference) {
            ApplyRecord(Blend(1, kBlendSourceAlpha, kBlendInverseSourceAlpha));
            ApplyRecord(AlphaTest(1, 0));
        } else {
            ApplyRecord(Blend(0, kBlendOne, 0));
            ApplyRecord(AlphaTest(1, kCutOutReference));
        }
        // Comes last, so that the changes made here do not count as someone else's in the next
        // batch.
        RecordStateSerial();
    } catch (const nBQGraphic4::cD3DException& error) {
        LogDeviceError("applying the canvas's fill state", error);
    }
}

void cDraw2D::SetViewport(const cKRRect& rect) {
    const sRenderTargetSize size = TargetSize();
    // A target without width or height is refused, as its size divides the edges below.
    if (!mState || size.width == 0 || size.height == 0) return;
    const double w = size.width, h = size.height;
    cViewportState viewport;
    viewport.left = float(rect.left / w), viewport.top = float(rect.top / h), viewport.right = float(rect.right / w),
    viewport.bottom = float(rect.bottom / h);
    try {
        ApplyRecord(viewport);
        RecordStateSerial();
    } catch (const nBQGraphic4::cD3DException& error) {
        LogDeviceError("setting the canvas's viewport", error);
    }
}

void cDraw2D::SetProjection(const Matrix& m) {
    if (!mState) return;
    // Row 3 holds the translation; half a pixel moves the canvas's pixel corners onto
    // Direct3D 9's pixel centres.
    float* c = mState->WriteVertexShaderConstantsF(0, 2);
    // Only the scale and the translation of the matrix are used, so rotation or skew in it has no
    // effect.
    c[0] = m[0], c[1] = m[5], c[2] = 0.0f, c[3] = 0.0f;
    // With m[0] = 0.0025 and m[12] = -1, the offset is -1.00125, the same as ApplyClip computes
    // for an 800 pixel wide clip at origin 0. The depth comes from the current clip record.
    c[4] = m[12] - 0.5f * m[0], c[5] = m[13] - 0.5f * m[5], c[6] = mClips.back().depth, c[7] = 1.0f;
    RecordStateSerial();
}

bool cDraw2D::SetTextureSource(cITovBuffer* texture) {
    if (!texture) {
        mImages.ClearSource();
        return true;
    }
    cKRServiceRef<cITovBufferManager> manager(cITovBufferManager::kServiceID);
    // The manager's tick goes along with the buffer; 0 stands in when there is no manager.
    return mImages.SelectSourceBuffer(texture, manager ? manager->GetTick() : 0);
}

void cDraw2D::GetTexturePages(std::vector<TovTexturePage>& pages, std::vector<TovTexturePiece>& pieces) {
    mImages.GetSourceTiles(pages, pieces);
}

void cDraw2D::SelectTexturePage(int32_t page, bool, int32_t) {
    try {
        mImages.SelectSourceTile(page);
        // Selecting the page may change device states, so the count is recorded again, or the next
        // batch would reapply everything.
        RecordStateSerial();
    } catch (const nBQGraphic4::cD3DException& error) {
        LogDeviceError("selecting a texture page", error);
    }
}

void cDraw2D::DrawTriangleVertices(const TovCanvasVertex* vertices, uint32_t count) {
    DrawCanvasBatch(vertices, count, false);
}

void cDraw2D::DrawQuadVertices(const TovCanvasVertex* vertices, uint32_t count) {
    DrawCanvasBatch(vertices, count, true);
}

void cDraw2D::DrawCanvasBatch(const TovCanvasVertex* vertices, uint32_t count, bool quads) {
    if (!mState) return;
    try {
        // Someone else changed the device's states: the canvas's must be applied again.
        if (mState->GetStateChangeCount() != mStateSerial) Reset();
        // A batch beyond the vertex limit is drawn in parts, in order. If a lock is refused, the
        // rest of the batch is given up.
        for (uint32_t done = 0; done < count;) {
            const uint32_t chunk = std::min(count - done, kDraw2DMaxVertices);
            if (!DrawCanvasChunk(vertices + done, chunk, quads)) return;
            done += chunk;
        }
    } catch (const nBQGraphic4::cD3DException& error) {
        LogDeviceError("drawing the canvas's batch", error);
    }
}

bool cDraw2D::DrawCanvasChunk(const TovCanvasVertex* vertices, uint32_t count, bool quads) {
    // Four corners need six indices: 8 vertices give 12. Vertices left over after the last full
    // quad are written but not referenced.
    const uint32_t indexCount = quads ? count / 4 * 6 : count;
    sDraw2DPrimitives lock;
    if (!LockPrimitives(count, indexCount, &lock)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const TovCanvasVertex& v = vertices[i];
        WriteDraw2DVertex(lock, i, v.x, v.y, v.color, v.u, v.v);
    }
    if (quads) {
        for (uint32_t k = 0, at = 0; at < indexCount; k += 4, at += 6) {
            // Splits a quad along the diagonal from corner 0 to corner 2. The second quad, with k
            // = 4, gets 4, 5, 6 and 4, 6, 7.
            const uint16_t q[6] = {uint16_t(k), uint16_t(k + 1), uint16_t(k + 2),
                                   uint16_t(k), uint16_t(k + 2), uint16_t(k + 3)};
            std::memcpy(lock.indices + at, q, sizeof q);
        }
    } else {
        // Triangle vertices are not shared, so the indices simply count up.
        for (uint32_t i = 0; i < count; ++i) lock.indices[i] = uint16_t(i);
    }
    FlushPrimitives();
    return true;
}

bool cDraw2D::cCanvasProvider::CreateCanvas(cIKRUnknown* target, cITovCanvas** out) {
    *out = nullptr;
    cKRAutoRef<cIWindowSurface> surface;
    // Accepts only window surfaces that are backed by the device; for other targets the answer is
    // false and the result null.
    if (!KRQueryInterface(target, surface.Receive()) || !surface->IsDeviceSurface()) return false;
    // No new canvas is made: the drawer itself is the canvas, so callers that ask for one share
    // the same object and its state.
    return mOwner->QueryInterface(cITovCanvas::kIID, reinterpret_cast<void**>(out));
}

}  // namespace nKRGraphic4

/*
 * Implements a Direct3D 9 device on the CPU. Setters record their values in mState, while fills,
 * copies and clears work at once on the bytes of the surfaces. The draw calls are packed into an
 * sKRD3DDrawCall and go with mState to the installed rasterizer, which does the drawing. The
 * device and its resources share mCore, which holds the video memory budget, the count of
 * default-pool resources and a pointer back to the device. Create completes the presentation
 * parameters, builds the swap chain and then sets the default state, and Reset repeats that
 * sequence once the bindings are dropped and the default-pool count is zero. Drawing needs an open
 * scene and Present needs a closed one.
 */
#include "platform/d3d9/SoftwareDevice9.h"

#include "platform/d3d9/VertexInput.h"
#include "platform/d3d9/VertexProgram.h"

#include "platform/d3d9/D3D9PresentTarget.h"
#include "platform/d3d9/ExactCast.h"
#include "platform/d3d9/SoftwareRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Bounds the requested count in CompleteParameters. The count also decides which indices
// GetBackBuffer accepts, but it costs no memory, because a single surface stands for all of them.
constexpr uint32_t kMaxBackBuffers = 3;
// Limits the light index, not the number of lights. Lights are looked up by index in a container
// that holds just those that were set, so index 4095 on its own costs one entry.
constexpr uint32_t kMaxLights = 4096;
// Sixteen levels are the full chain of a 32768-pixel edge, counting down from 32768 to 1.
constexpr uint32_t kMaxTextureLevels = 16;
// One GiB. With lengths held under this limit, a buffer size stays far below the 32-bit maximum.
constexpr uint32_t kMaxBufferBytes = 1u << 30;

// The answer for a transform that was not set. ResetState empties the transform container instead
// of filling it, so GetTransform falls back on this matrix.
D3DMATRIX Identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// Sampler slots: 0-15, then D3DDMAPSAMPLER and the four vertex samplers.
bool SamplerSlot(uint32_t sampler, uint32_t* slot) {
    // The API numbers have a gap that the slot array closes: 0 to 15 stay as they are, 256
    // (D3DDMAPSAMPLER) becomes 16, and the vertex samplers 257 to 260 become 17 to 20. Numbers 16
    // to 255 are refused and leave the slot unwritten, so callers must test the result before they
    // use it.
    if (sampler < 16) *slot = sampler;
    else if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER0 + 3) *slot = 16 + (sampler - D3DDMAPSAMPLER);
    else return false;
    return true;
}

// Gives null both for a null pointer and for a surface of another implementation. Callers that
// accept null therefore also look at the interface pointer to tell the two cases apart.
cKRD3DSurface* AsSurface(IDirect3DSurface9* surface) { return dynamic_cast<cKRD3DSurface*>(surface); }

// Replaces a counted reference held in a state slot; a null value empties the slot. Both steps
// accept null, so the same call binds, swaps and unbinds.
template <class T>
void Rebind(T*& slot, T* value) {
    // The new reference is taken before the old one is dropped. If the slot holds the last
    // reference to an object and the same object is bound again, the reverse order would destroy
    // it in between.
    if (value) value->AddRef();
    // The slot already holds the new value when Release runs, so a destructor started here cannot
    // find the dying object still bound.
    if (T* old = std::exchange(slot, value)) old->Release();
}

// Common tail of the getters for bound objects. The caller receives a reference of its own and
// must release it. An empty slot counts as success with a null result; getters that want
// D3DERR_NOTFOUND test the slot first.
template <class T>
HRESULT AnswerBound(T* bound, T** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = bound;
    if (bound) bound->AddRef();
    return D3D_OK;
}

// Right and bottom are exclusive, so they equal the width and height.
RECT WholeRect(const D3DSURFACE_DESC& desc) { return {0, 0, int32_t(desc.Width), int32_t(desc.Height)}; }

// Also refuses empty and reversed rectangles, which lets the copy code divide by widths and
// heights taken from an accepted one.
bool RectInside(const RECT& r, const D3DSURFACE_DESC& desc) {
    // The unsigned casts come last for a reason: by then left is at least 0 and right is greater
    // than left, so right is positive and keeps its value in the cast. The same holds for bottom.
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && uint32_t(r.right) <= desc.Width &&
           uint32_t(r.bottom) <= desc.Height;
}

// Writes the result only when the two share at least one pixel; rectangles that merely touch, such
// as 0-10 and 10-20, do not.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    // Built in a local first, so out may be the same object as a or b. ClearArea relies on this
    // when it narrows its area in place.
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return false;
    *out = r;
    return true;
}

bool IsRenderTarget(const cKRD3DSurface& s) { return (s.Desc().Usage & D3DUSAGE_RENDERTARGET) != 0; }
// A plain surface is recognised by what it is not: no level of a texture, no render target and no
// depth surface. The memory pool plays no part, so callers check it themselves.
bool IsOffscreenPlain(const cKRD3DSurface& s) {
    return !s.IsTextureLevel() && !(s.Desc().Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL));
}

// Assembles one pixel with its lowest byte first: bytes 34 12 (hex) give 0x1234. Widths other than
// 1, 2 and 3 read four bytes, and memcpy keeps that read free of alignment demands.
uint32_t ReadPixel(const uint8_t* p, uint32_t bytes) {
    switch (bytes) {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    default: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// Counterpart of ReadPixel with the same byte order. Bits of the value above the pixel's width are
// dropped.
void WritePixel(uint8_t* p, uint32_t bytes, uint32_t value) {
    switch (bytes) {
    case 1: p[0] = uint8_t(value); break;
    case 2: p[0] = uint8_t(value), p[1] = uint8_t(value >> 8); break;
    case 3: p[0] = uint8_t(value), p[1] = uint8_t(value >> 8), p[2] = uint8_t(value >> 16); break;
    default: std::memcpy(p, &value, 4); break;
    }
}

// Fills a rectangle (inside the surface) with one raw pixel value, under a mask of the
// bits to change.
void FillRaw(cKRD3DSurface& s, const RECT& r, uint32_t value, uint32_t keepMask) {
    // A set bit in keepMask preserves that bit of the old pixel. With keepMask 0x000000FF, a pixel
    // of 0x12345678 filled with 0xAABBCCDD becomes 0xAABBCC78.
    const uint32_t bytes = s.Info().bitsPerPixel / 8;
    // The quick path writes its first row before any loop test, so it must check for an empty
    // height itself. It also needs a zero keepMask, because it does not read the old pixels.
    if (keepMask == 0 && bytes == 4 && r.top < r.bottom) {
        // One row is filled pixel by pixel; the others are copies of it, which the C
        // library moves far faster than a loop of 32-bit stores.
        const size_t rowBytes = size_t(r.right - r.left) * 4;
        // The row offset is computed in 64 bits, so top times pitch cannot wrap on a large
        // surface.
        uint8_t* first = s.Bits() + uint64_t(r.top) * s.Pitch() + uint64_t(r.left) * 4;
        std::fill_n(reinterpret_cast<uint32_t*>(first), r.right - r.left, value);
        // Rows are copied one at a time because the pitch can be wider than the rectangle; one
        // large copy would overwrite the pixels beside it.
        for (int32_t y = r.top + 1; y < r.bottom; ++y)
            std::memcpy(s.Bits() + uint64_t(y) * s.Pitch() + uint64_t(r.left) * 4, first, rowBytes);
        return;
    }
    // The general path reads, merges and writes each pixel. It serves the narrower formats and the
    // fills that must keep some of the bits, such as a depth clear that leaves the stencil alone.
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* row = s.Bits() + uint64_t(y) * s.Pitch() + uint64_t(r.left) * bytes;
        for (int32_t x = r.left; x < r.right; ++x, row += bytes)
            WritePixel(row, bytes, (ReadPixel(row, bytes) & keepMask) | (value & ~keepMask));
    }
}

// Copies a rectangle between surfaces of one format; compressed formats by blocks.
void CopySameFormat(cKRD3DSurface& dest, POINT at, cKRD3DSurface& source, const RECT& r) {
    // The source's format data is used for both sides, so callers must have checked that the
    // formats are equal and that the rectangle fits at its destination.
    const sKRD3DFormatInfo& info = source.Info();
    uint64_t rowBytes, rows, srcOffset, dstOffset;
    // Compressed data is addressed in blocks of 4 by 4 pixels, so positions are divided by four
    // and rows are rows of blocks. With 8-byte blocks, left 8 and top 4 lie one block row down and
    // 2 * 8 = 16 bytes in.
    if (info.blockBytes) {
        rowBytes = KRD3DRowPitch(info, uint32_t(r.right - r.left));
        rows = KRD3DRowCount(info, uint32_t(r.bottom - r.top));
        srcOffset = uint64_t(r.top / 4) * source.Pitch() + uint64_t(r.left / 4) * info.blockBytes;
        dstOffset = uint64_t(at.y / 4) * dest.Pitch() + uint64_t(at.x / 4) * info.blockBytes;
    } else {
        const uint32_t bytes = info.bitsPerPixel / 8;
        rowBytes = uint64_t(r.right - r.left) * bytes;
        rows = uint64_t(r.bottom - r.top);
        srcOffset = uint64_t(r.top) * source.Pitch() + uint64_t(r.left) * bytes;
        dstOffset = uint64_t(at.y) * dest.Pitch() + uint64_t(at.x) * bytes;
    }
    // Each side steps by its own pitch, which belongs to the surface and not to the rectangle.
    // Bytes between the end of a copied row and the next row stay untouched.
    for (uint64_t y = 0; y < rows; ++y)
        std::memmove(dest.Bits() + dstOffset + y * dest.Pitch(), source.Bits() + srcOffset + y * source.Pitch(),
                     size_t(rowBytes));
}

// Returns the pixel as 32-bit ARGB whatever the surface's format, which is what lets
// StretchConvert and GetFrontBufferData join two different formats. It addresses single pixels and
// so does not suit block-compressed surfaces.
uint32_t ReadColor(cKRD3DSurface& s, int32_t x, int32_t y) {
    const uint32_t bytes = s.Info().bitsPerPixel / 8;
    return KRD3DUnpackColor(s.Desc().Format, ReadPixel(s.Bits() + uint64_t(y) * s.Pitch() + uint64_t(x) * bytes, bytes));
}

// Converts from ARGB to the surface's format and replaces the whole pixel. Like ReadColor it
// checks no bounds; callers pass coordinates that they have already clipped.
void WriteColor(cKRD3DSurface& s, int32_t x, int32_t y, uint32_t argb) {
    const uint32_t bytes = s.Info().bitsPerPixel / 8;
    WritePixel(s.Bits() + uint64_t(y) * s.Pitch() + uint64_t(x) * bytes, bytes, KRD3DPackColor(s.Desc().Format, argb));
}

// Blends two packed colours channel by channel. With t between 0 and 1 each result stays within 0
// to 255, so nothing carries into the next channel. A channel going from 10 to 20 at t 0.25 gives
// 12.5, which rounds to 13.
uint32_t Lerp(uint32_t a, uint32_t b, float t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// Copies with format conversion and scaling: pixel centres of the destination map onto
// the source; point sampling takes the nearest pixel, linear the four around it.
void StretchConvert(cKRD3DSurface& dest, const RECT& d, cKRD3DSurface& source, const RECT& s, bool linear) {
    // The destination sizes are divisors below. StretchRect has passed both rectangles through
    // RectInside, so neither side can be zero.
    const int32_t dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
    // Source pixels per destination pixel. Shrinking 4 pixels to 2 gives 2.0, and the half-pixel
    // shift then puts the destination centres at source positions 0.5 and 2.5.
    const float sx = float(sw) / float(dw), sy = float(sh) / float(dh);
    for (int32_t y = 0; y < dh; ++y) {
        const float fy = (float(y) + 0.5f) * sy - 0.5f;
        for (int32_t x = 0; x < dw; ++x) {
            const float fx = (float(x) + 0.5f) * sx - 0.5f;
            uint32_t colour;
            if (!linear) {
                // Adding 0.5 before the floor picks the nearest pixel. Enlarging 2 pixels to 4
                // gives positions -0.25, 0.25, 0.75 and 1.25, which choose pixels 0, 0, 1 and 1.
                // The clamp catches rounding at the edges.
                const int32_t px = std::clamp(int32_t(std::floor(fx + 0.5f)), 0, sw - 1);
                const int32_t py = std::clamp(int32_t(std::floor(fy + 0.5f)), 0, sh - 1);
                colour = ReadColor(source, s.left + px, s.top + py);
            } else {
                // Positions outside the outermost pixel centres are pulled back, so the border
                // colour is repeated and not mixed with pixels outside the rectangle. The values
                // are then non-negative, which makes the integer cast below a true floor.
                const float cx = std::clamp(fx, 0.0f, float(sw - 1)), cy = std::clamp(fy, 0.0f, float(sh - 1));
                const int32_t x0 = int32_t(cx), y0 = int32_t(cy);
                // In the last column or row the neighbour is the pixel itself, so the blend stays
                // inside the source rectangle.
                const int32_t x1 = std::min(x0 + 1, sw - 1), y1 = std::min(y0 + 1, sh - 1);
                const float tx = cx - float(x0), ty = cy - float(y0);
                // Two horizontal blends come first, then one vertical blend between them. Each is
                // rounded to 8 bits per channel before the next one uses it.
                const uint32_t top = Lerp(ReadColor(source, s.left + x0, s.top + y0),
                                          ReadColor(source, s.left + x1, s.top + y0), tx);
                const uint32_t bottom = Lerp(ReadColor(source, s.left + x0, s.top + y1),
                                             ReadColor(source, s.left + x1, s.top + y1), tx);
                colour = Lerp(top, bottom, ty);
            }
            WriteColor(dest, d.left + x, d.top + y, colour);
        }
    }
}

}  // namespace

// The device's one swap chain, answering through the device.
class cKRD3DSwapChain final : public IDirect3DSwapChain9 {
public:
    // The device is stored without a reference. A counted one would make device and chain hold
    // each other alive.
    explicit cKRD3DSwapChain(cKRSoftwareDirect3DDevice9* device) : mDevice(device) {}
    // No interface can be asked for here, but the output is still cleared so that the caller does
    // not keep a stale pointer.
    HRESULT QueryInterface(const GUID&, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    // The chain lives as long as its device; its count is the device's.
    uint32_t AddRef() override { return mDevice->AddRef(); }
    // Releasing the chain can drop the last reference to the device, and the device's destructor
    // then deletes this object. Nothing may touch members after this call.
    uint32_t Release() override { return mDevice->Release(); }
    // The final flags argument is ignored. Everything else goes through the device, so the scene
    // and lost-device checks are the same on both routes.
    HRESULT Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty, uint32_t) override {
        return mDevice->Present(source, dest, window, dirty);
    }
    // These forwards pass chain index 0, the one index that the device accepts.
    HRESULT GetFrontBufferData(IDirect3DSurface9* dest) override { return mDevice->GetFrontBufferData(0, dest); }
    HRESULT GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** out) override {
        return mDevice->GetBackBuffer(0, index, type, out);
    }
    HRESULT GetRasterStatus(D3DRASTER_STATUS* out) override { return mDevice->GetRasterStatus(0, out); }
    HRESULT GetDisplayMode(D3DDISPLAYMODE* out) override { return mDevice->GetDisplayMode(0, out); }
    // The caller gets a counted reference to the device and must release it.
    HRESULT GetDevice(IDirect3DDevice9** out) override {
        if (!out) return D3DERR_INVALIDCALL;
        *out = mDevice;
        mDevice->AddRef();
        return D3D_OK;
    }
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* out) override;

private:
    // Not owned; it stays valid because the device deletes the chain in its own destructor.
    cKRSoftwareDirect3DDevice9* mDevice;
    // Lets BuildSwapChain store the parameters directly, so the interface needs no setter for
    // them.
    friend class cKRSoftwareDirect3DDevice9;
    // The completed parameters of the last chain that was built in full. A failed build leaves
    // them as they were.
    D3DPRESENT_PARAMETERS mParameters{};
};

// Reports the values after defaults were filled in: an application that asked for 0 back buffers
// reads 1 here.
HRESULT cKRD3DSwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = mParameters;
    return D3D_OK;
}

// ---- creation ----

HRESULT cKRSoftwareDirect3DDevice9::Create(IDirect3D9* owner, uint32_t adapter, D3DDEVTYPE type, HWND focusWindow,
                                           uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                           const D3DCAPS9& caps, const D3DDISPLAYMODE& desktop,
                                           IDirect3DDevice9** out) {
    // Once both pointers are known to be present, the output is cleared, so later failures hand
    // back null.
    if (!out || !parameters) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Exactly one of the three processing flags must be set. Two of them together, for example
    // software and mixed, equal none of the single flags and are refused.
    const uint32_t processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                                 D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    // Hardware processing needs hardware transform and lighting, which this adapter lacks.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        return D3DERR_NOTAVAILABLE;
    // Kept for GetCreationParameters. Its focus window is also the fallback when the presentation
    // parameters name no device window.
    const D3DDEVICE_CREATION_PARAMETERS creation{adapter, type, focusWindow, behaviorFlags};
    auto* device = new (std::nothrow) cKRSoftwareDirect3DDevice9(owner, creation, caps, desktop);
    if (!device) return E_OUTOFMEMORY;
    // Writes the chosen defaults into the caller's own structure, so the application can read
    // which size and format it got. It must run before BuildSwapChain, which takes the values as
    // they stand.
    HRESULT result = device->CompleteParameters(parameters);
    if (KRD3DSucceeded(result)) result = device->BuildSwapChain(*parameters);
    if (KRD3DFailed(result)) {
        // Dropping the first reference runs the destructor, which also copes with a swap chain
        // that was not built.
        device->Release();
        return result;
    }
    // Must follow BuildSwapChain, because it binds the new back buffer and depth surface and takes
    // the viewport size from the stored parameters.
    device->ResetState();
    // Devices draw with the program's own rasterizer unless another one is installed.
    if (!KRD3DGetRasterizer()) KRD3DSetRasterizer(KRD3DDefaultRasterizer());
    *out = device;
    return D3D_OK;
}

cKRSoftwareDirect3DDevice9::cKRSoftwareDirect3DDevice9(IDirect3D9* owner, const D3DDEVICE_CREATION_PARAMETERS& creation,
                                                       const D3DCAPS9& caps, const D3DDISPLAYMODE& desktop)
    : mOwner(owner), mCreation(creation), mCaps(caps), mDesktop(desktop), mCore(std::make_shared<sKRD3DDeviceCore>()) {
    // This reference keeps the owner alive as long as the device; the destructor gives it back.
    if (mOwner) mOwner->AddRef();
    // Resources reach their device through the shared core, not directly. The destructor clears
    // this pointer, so a resource that lives longer can tell that the device is gone.
    mCore->device = this;
    mCore->budget = kDefaultVideoMemory;
    mSwapChain = new cKRD3DSwapChain(this);
    // Starts at 1 only for a software device. A mixed device starts at 0 and switches through
    // SetSoftwareVertexProcessing.
    mState.softwareVertexProcessing = (creation.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? 1 : 0;
    for (int i = 0; i < 256; ++i) {
        // Multiplying by 257 spreads 8 bits over 16 exactly: 0 stays 0, 128 becomes 32896 and 255
        // becomes 65535. The ramp therefore starts out as the identity.
        const uint16_t level = uint16_t(i * 257);
        mGamma.red[i] = mGamma.green[i] = mGamma.blue[i] = level;
    }
}

// The bindings go first and the device's own surfaces second, while the core still points at the
// device. The owner is released last.
cKRSoftwareDirect3DDevice9::~cKRSoftwareDirect3DDevice9() {
    ReleaseBindings();
    ReleaseSwapChain();
    // Deleted directly, because the chain's Release would forward to the count of the device that
    // is being destroyed.
    delete mSwapChain;
    // Resources that outlive the device keep their memory but lose their device.
    mCore->device = nullptr;
    if (mOwner) mOwner->Release();
}

// Fills in fields left at zero or unknown and checks the rest, for both Create and Reset. A
// failure can come after some fields were already changed, so a caller that must keep its input
// intact passes a copy, as Reset does.
HRESULT cKRSoftwareDirect3DDevice9::CompleteParameters(D3DPRESENT_PARAMETERS* p) const {
    // Zero asks for the default of one buffer, so this must come before the limit is checked.
    if (p->BackBufferCount == 0) p->BackBufferCount = 1;
    if (p->BackBufferCount > kMaxBackBuffers) return D3DERR_INVALIDCALL;
    // The valid effects run without a gap from discard to copy, so a range check is enough. A
    // structure left at zero is refused here.
    if (p->SwapEffect < D3DSWAPEFFECT_DISCARD || p->SwapEffect > D3DSWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
    // The copy effect is defined for a single back buffer.
    if (p->SwapEffect == D3DSWAPEFFECT_COPY && p->BackBufferCount != 1) return D3DERR_INVALIDCALL;
    if (p->MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    // Only windowed mode may leave format and size open. Full screen must state both: a zero size
    // is refused below, and an unknown format fails in the switch.
    if (p->Windowed) {
        if (p->BackBufferFormat == D3DFMT_UNKNOWN) p->BackBufferFormat = mDesktop.Format;
        if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
            // A window without a size takes its drawing area's, else the desktop's.
            uint32_t width = mDesktop.Width, height = mDesktop.Height;
            const HWND window = p->hDeviceWindow ? p->hDeviceWindow : mCreation.hFocusWindow;
            if (cIKRD3DPresentTarget* target = KRD3DGetPresentTarget()) {
                uint32_t w = 0, h = 0;
                // A window of zero width or height is ignored, so the desktop size stands and the
                // buffers do not end up empty.
                if (target->GetClientSize(window, &w, &h) && w && h) width = w, height = h;
            }
            // Width and height are filled separately. A request for 800 by 0 with a 640 by 480
            // drawing area becomes 800 by 480.
            if (p->BackBufferWidth == 0) p->BackBufferWidth = width;
            if (p->BackBufferHeight == 0) p->BackBufferHeight = height;
        }
    } else if (p->BackBufferWidth == 0 || p->BackBufferHeight == 0) {
        return D3DERR_INVALIDCALL;
    }
    // Checked after the windowed default was filled in, so a desktop format taken over above must
    // pass the same test.
    switch (p->BackBufferFormat) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: break;
    default: return D3DERR_INVALIDCALL;
    }
    // Depth formats are validated here, which is why BuildSwapChain can look the format up again
    // without testing the result.
    if (p->EnableAutoDepthStencil) {
        sKRD3DFormatInfo info;
        if (!KRD3DGetFormatInfo(p->AutoDepthStencilFormat, &info) || !info.depth) return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

// Books a new default-pool texture against the video memory budget. On refusal the texture is
// released here, so callers just return the error and must not touch the pointer again.
template <class Texture>
HRESULT cKRSoftwareDirect3DDevice9::ChargeTexture(Texture* texture, D3DPOOL pool) {
    if (pool != D3DPOOL_DEFAULT) return D3D_OK;
    // The size is counted from level 0, so the charge covers the mip chain and not just the top
    // level.
    const uint64_t bytes = texture->BytesFromLevel(0);
    if (!mCore->Charge(bytes)) {
        texture->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // The charge is noted on the texture only once it has been granted, so a refused texture
    // carries none.
    texture->mCharge = bytes;
    texture->mCountedDefault = true;
    // Reset refuses to run while this count is above zero.
    ++mCore->defaultResources;
    return D3D_OK;
}

// Buffer counterpart of ChargeTexture: on refusal the buffer is already released when this
// returns. The charge is simply the length in bytes.
template <class Buffer>
HRESULT cKRSoftwareDirect3DDevice9::ChargeBuffer(Buffer* buffer, D3DPOOL pool, uint32_t length) {
    if (pool != D3DPOOL_DEFAULT) return D3D_OK;
    if (!mCore->Charge(length)) {
        // Not charged: the destructor must not give back what it never took.
        buffer->mDesc.Pool = D3DPOOL_SYSTEMMEM;
        // Both records of the pool are changed before Release, since the destructor goes by the
        // pool to decide what it gives back.
        buffer->mPool = D3DPOOL_SYSTEMMEM;
        buffer->Release();
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    // Marks the buffer as part of the default-pool count, which is raised on the next line; the
    // two must change together.
    buffer->mCountedDefault = true;
    ++mCore->defaultResources;
    return D3D_OK;
}

// Creates one surface and books default-pool memory for it. The counted flag separates the
// application's surfaces from the device's own: if swap chain surfaces were counted, the total
// would not be zero when Reset checks it, and Reset would fail. The output is null on each
// failure.
HRESULT cKRSoftwareDirect3DDevice9::MakeSurface(const D3DSURFACE_DESC& desc, bool lockable, bool counted,
                                                 cKRD3DSurface** out) {
    *out = nullptr;
    cKRD3DSurface* surface = cKRD3DSurface::Create(mCore, desc, lockable, nullptr);
    if (!surface) return E_OUTOFMEMORY;
    if (desc.Pool == D3DPOOL_DEFAULT) {
        // The charge is taken after creation, because the surface itself knows its size in bytes.
        // A refusal releases the surface before anything was recorded on it.
        if (!mCore->Charge(surface->ByteSize())) {
            surface->Release();
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        surface->SetCharge(surface->ByteSize());
        // Surfaces in other pools do not reach this line, so asking for them to be counted has no
        // effect.
        if (counted) surface->CountAsDefaultResource();
    }
    *out = surface;
    return D3D_OK;
}

// Expects parameters that went through CompleteParameters and a chain that was already released,
// since the surface members are simply overwritten. It makes one back buffer whatever the count, a
// front buffer and, on request, a depth surface.
HRESULT cKRSoftwareDirect3DDevice9::BuildSwapChain(const D3DPRESENT_PARAMETERS& p) {
    const bool lockable = (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    const D3DSURFACE_DESC colour{p.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                                 D3DMULTISAMPLE_NONE, 0, p.BackBufferWidth, p.BackBufferHeight};
    HRESULT result = MakeSurface(colour, lockable, false, &mBackBuffer);
    // The front buffer is not lockable; the application reads it through GetFrontBufferData. It
    // shares the back buffer's description, so Present can copy the bytes in one block.
    if (KRD3DSucceeded(result)) result = MakeSurface(colour, false, false, &mFrontBuffer);
    if (KRD3DSucceeded(result) && p.EnableAutoDepthStencil) {
        sKRD3DFormatInfo info;
        KRD3DGetFormatInfo(p.AutoDepthStencilFormat, &info);
        const D3DSURFACE_DESC depth{p.AutoDepthStencilFormat, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT,
                                    D3DMULTISAMPLE_NONE, 0, p.BackBufferWidth, p.BackBufferHeight};
        // Whether the depth surface can be locked follows from its format, not from the
        // presentation flags.
        result = MakeSurface(depth, info.lockableDepth, false, &mAutoDepth);
    }
    if (KRD3DFailed(result)) {
        // Drops whatever part was built, so the members are either a full chain or all null.
        ReleaseSwapChain();
        return result;
    }
    // Stored only after all surfaces exist. The viewport defaults, display mode and Present read
    // this copy, so it has to match the surfaces.
    mParameters = p;
    mSwapChain->mParameters = p;
    return D3D_OK;
}

// Each member is null before its Release runs, so this may be called on a half-built chain or
// twice in a row. A surface that the application still holds survives with the application's
// reference.
void cKRSoftwareDirect3DDevice9::ReleaseSwapChain() {
    if (auto* s = std::exchange(mBackBuffer, nullptr)) s->Release();
    if (auto* s = std::exchange(mFrontBuffer, nullptr)) s->Release();
    if (auto* s = std::exchange(mAutoDepth, nullptr)) s->Release();
}

// Empties the slots that hold counted references and leaves plain values such as render states
// alone. It accepts slots that are already empty, so Reset, ResetState and the destructor can all
// call it.
void cKRSoftwareDirect3DDevice9::ReleaseBindings() {
    for (auto*& t : mState.textures) Rebind<IDirect3DBaseTexture9>(t, nullptr);
    for (auto& s : mState.streams) {
        Rebind<IDirect3DVertexBuffer9>(s.buffer, nullptr);
        // Clears offset, stride and divider as well. The buffer must be released first, because
        // this assignment would overwrite the pointer without giving its reference back.
        s = {};
    }
    Rebind<IDirect3DIndexBuffer9>(mState.indices, nullptr);
    Rebind<IDirect3DVertexDeclaration9>(mState.declaration, nullptr);
    Rebind<IDirect3DVertexShader9>(mState.vertexShader, nullptr);
    Rebind<IDirect3DPixelShader9>(mState.pixelShader, nullptr);
    for (auto*& t : mState.renderTargets) Rebind<IDirect3DSurface9>(t, nullptr);
    Rebind<IDirect3DSurface9>(mState.depthStencil, nullptr);
}

// Puts the recorded state back to its defaults for a new device or after a Reset. The swap chain
// must exist by now, since the default target, depth surface, viewport and scissor come from it.
void cKRSoftwareDirect3DDevice9::ResetState() {
    ReleaseBindings();
    // Saved and put back below, so a Reset does not change the vertex processing mode of a mixed
    // device.
    const int32_t software = mState.softwareVertexProcessing;
    mState.renderStates.fill(0);
    // The render state defaults depend on whether the device has its own depth surface, so that
    // fact is passed along.
    KRD3DSetDefaultRenderStates(mState.renderStates, mParameters.EnableAutoDepthStencil != 0);
    KRD3DSetDefaultStageStates(mState);
    // An empty container means identity for each transform, as GetTransform answers.
    mState.transforms.clear();
    mState.material = {};
    mState.lights.clear();
    mState.clipPlanes = {};
    mState.clipStatus = {};
    mState.fvf = 0;
    mState.vertexConstantsF.fill(0);
    mState.vertexConstantsI.fill(0);
    mState.vertexConstantsB.fill(0);
    mState.pixelConstantsF.fill(0);
    mState.pixelConstantsI.fill(0);
    mState.pixelConstantsB.fill(0);
    mState.softwareVertexProcessing = software;
    mState.nPatchSegments = 0.0f;
    // The binding takes its own reference beside the one in mBackBuffer. Binding another target
    // later therefore does not destroy the back buffer.
    Rebind<IDirect3DSurface9>(mState.renderTargets[0], mBackBuffer);
    // Without an automatic depth surface this binds null, and Clear then refuses the depth and
    // stencil flags.
    Rebind<IDirect3DSurface9>(mState.depthStencil, mAutoDepth);
    mState.viewport = {0, 0, mParameters.BackBufferWidth, mParameters.BackBufferHeight, 0.0f, 1.0f};
    mState.scissor = {0, 0, int32_t(mParameters.BackBufferWidth), int32_t(mParameters.BackBufferHeight)};
    // An open scene does not carry over; the application must call BeginScene again.
    mInScene = false;
}

// ---- identity and life ----

HRESULT cKRSoftwareDirect3DDevice9::QueryInterface(const GUID&, void** out) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
}

// D3DERR_DEVICENOTRESET tells the application that it may try Reset now. A failed Reset sets the
// flag and a successful one clears it.
HRESULT cKRSoftwareDirect3DDevice9::TestCooperativeLevel() { return mLost ? D3DERR_DEVICENOTRESET : D3D_OK; }

// Reports the unused budget in bytes, fitted into the 32 bits of the API.
uint32_t cKRSoftwareDirect3DDevice9::GetAvailableTextureMem() {
    // The budget can be lowered below what is already in use. Taking the smaller of the two keeps
    // the unsigned subtraction from wrapping: budget 100 with 150 used gives 0.
    const uint64_t free = mCore->budget - std::min(mCore->used, mCore->budget);
    // The free amount is capped to 32 bits before the signed correction is added. The sum may then
    // leave the range at either end, so the next line clamps it again.
    const int64_t reported = int64_t(std::min<uint64_t>(free, 0xFFFFFFFFu)) + mReportedMemoryError;
    return uint32_t(std::clamp<int64_t>(reported, 0, 0xFFFFFFFF));
}

// Takes effect at the next charge. Memory already granted stays granted, even if it is more than
// the new budget.
void cKRSoftwareDirect3DDevice9::SetVideoMemoryBudget(uint64_t bytes) { mCore->budget = bytes; }

HRESULT cKRSoftwareDirect3DDevice9::EvictManagedResources() {
    mCore->EvictManaged();
    return D3D_OK;
}

// The caller receives a counted reference to the object that created the device.
HRESULT cKRSoftwareDirect3DDevice9::GetDirect3D(IDirect3D9** out) {
    if (!out || !mOwner) return D3DERR_INVALIDCALL;
    *out = mOwner;
    mOwner->AddRef();
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetDeviceCaps(D3DCAPS9* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = mCaps;
    return D3D_OK;
}

// A windowed device reports the desktop, while a full-screen one builds the mode from its back
// buffer. Display modes have no alpha channel, so A8R8G8B8 is reported as X8R8G8B8.
HRESULT cKRSoftwareDirect3DDevice9::GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* out) {
    if (!out || swapChain != 0) return D3DERR_INVALIDCALL;
    if (mParameters.Windowed) {
        *out = mDesktop;
    } else {
        *out = {mParameters.BackBufferWidth, mParameters.BackBufferHeight, mParameters.FullScreen_RefreshRateInHz,
                mParameters.BackBufferFormat == D3DFMT_A8R8G8B8 ? D3DFMT_X8R8G8B8 : mParameters.BackBufferFormat};
    }
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = mCreation;
    return D3D_OK;
}

// The window layer draws the cursor; the device keeps only whether it is shown.
HRESULT cKRSoftwareDirect3DDevice9::SetCursorProperties(uint32_t, uint32_t, IDirect3DSurface9* bitmap) {
    // The bitmap is checked for presence only; its size and format are not looked at.
    return bitmap ? D3D_OK : D3DERR_INVALIDCALL;
}

void cKRSoftwareDirect3DDevice9::SetCursorPosition(int32_t, int32_t, uint32_t) {}

// Returns the previous state, as the API asks. The first ShowCursor(1) on a hidden cursor gives 0
// and the next one gives 1.
int32_t cKRSoftwareDirect3DDevice9::ShowCursor(int32_t show) { return std::exchange(mCursorShown, show != 0) ? 1 : 0; }

// The device supports its one built-in chain and no others. The output is cleared so the caller
// holds no stale pointer.
HRESULT cKRSoftwareDirect3DDevice9::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9** out) {
    if (out) *out = nullptr;
    return D3DERR_NOTAVAILABLE;
}

HRESULT cKRSoftwareDirect3DDevice9::GetSwapChain(uint32_t index, IDirect3DSwapChain9** out) {
    if (!out || index != 0) return D3DERR_INVALIDCALL;
    *out = mSwapChain;
    // This raises the device's own count, since the chain has none of its own.
    mSwapChain->AddRef();
    return D3D_OK;
}

// Rebuilds the swap chain with new parameters and returns the state to its defaults. Each failure
// after the null check leaves the device marked lost with its bindings gone, so the application
// has to call again until a Reset succeeds.
HRESULT cKRSoftwareDirect3DDevice9::Reset(D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    // The device's own bindings go with the reset: a target or texture that only they
    // still hold is not the application's and does not stand in the way.
    ReleaseBindings();
    // Every D3DPOOL_DEFAULT resource of the application must be gone first; the device
    // then stays lost until a Reset succeeds.
    if (mCore->defaultResources != 0) {
        mLost = true;
        return D3DERR_INVALIDCALL;
    }
    // Works on a copy, so a refused request leaves the caller's structure as it was. It is written
    // back only once the new chain stands.
    D3DPRESENT_PARAMETERS p = *parameters;
    HRESULT result = CompleteParameters(&p);
    if (KRD3DFailed(result)) {
        mLost = true;
        return result;
    }
    ReleaseBindings();
    // The old surfaces go before the new ones are made, so the budget need not hold both sets at
    // once.
    ReleaseSwapChain();
    result = BuildSwapChain(p);
    if (KRD3DFailed(result)) {
        mLost = true;
        return result;
    }
    *parameters = p;
    // Runs once the new parameters are stored, because it binds the new surfaces and sizes the
    // viewport from them.
    ResetState();
    mLost = false;
    return D3D_OK;
}

// Copies the finished frame to the front buffer and shows it through the present target, if one is
// installed.
HRESULT cKRSoftwareDirect3DDevice9::Present(const RECT* source, const RECT* dest, HWND destWindow, const RGNDATA*) {
    // A lost device answers D3DERR_DEVICELOST here, while TestCooperativeLevel answers
    // D3DERR_DEVICENOTRESET for the same flag.
    if (mLost) return D3DERR_DEVICELOST;
    if (mInScene || !mBackBuffer) return D3DERR_INVALIDCALL;
    // Both surfaces were made from one description, so one block copy fits. The back buffer keeps
    // its contents, whichever swap effect was chosen.
    std::memcpy(mFrontBuffer->Bits(), mBackBuffer->Bits(), size_t(mBackBuffer->ByteSize()));
    if (cIKRD3DPresentTarget* target = KRD3DGetPresentTarget()) {
        // The window named in the call wins, then the device window of the parameters, then the
        // focus window given at creation.
        const HWND window = destWindow ? destWindow
                            : mParameters.hDeviceWindow ? mParameters.hDeviceWindow
                                                        : mCreation.hFocusWindow;
        // The frame refers to the front buffer's memory and does not copy it, so its pointer is
        // tied to the life of the swap chain.
        const sKRD3DFrame frame{mFrontBuffer->Bits(), int32_t(mFrontBuffer->Pitch()), mParameters.BackBufferWidth,
                                mParameters.BackBufferHeight, mParameters.BackBufferFormat};
        // A window that cannot show the frame (closed, minimised) loses nothing: the
        // frame stays readable in the front buffer.
        target->PresentFrame(window, frame, source, dest);
    }
    // Counts presents without a target too, since the frame did reach the front buffer.
    ++mPresentCount;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                                                  IDirect3DSurface9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The back buffers share one surface: drawing always goes to the next frame's.
    if (swapChain != 0 || index >= mParameters.BackBufferCount || type != D3DBACKBUFFER_TYPE_MONO || !mBackBuffer)
        return D3DERR_INVALIDCALL;
    // The interface type is named explicitly because the member has the concrete surface type and
    // the output the interface type, so the template could not deduce one common type.
    return AnswerBound<IDirect3DSurface9>(mBackBuffer, out);
}

HRESULT cKRSoftwareDirect3DDevice9::GetRasterStatus(uint32_t swapChain, D3DRASTER_STATUS* out) {
    if (!out || swapChain != 0) return D3DERR_INVALIDCALL;
    *out = {0, 0};
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::SetDialogBoxMode(int32_t) { return D3D_OK; }

// The ramp is stored for GetGammaRamp; Present copies the frame without applying it. The call has
// no result, so a wrong chain index or a null ramp is silently ignored.
void cKRSoftwareDirect3DDevice9::SetGammaRamp(uint32_t swapChain, uint32_t, const D3DGAMMARAMP* ramp) {
    if (swapChain == 0 && ramp) mGamma = *ramp;
}

void cKRSoftwareDirect3DDevice9::GetGammaRamp(uint32_t swapChain, D3DGAMMARAMP* out) {
    if (swapChain == 0 && out) *out = mGamma;
}

// ---- resources ----

HRESULT cKRSoftwareDirect3DDevice9::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                                  D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out,
                                                  void** sharedHandle) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The size limits come from the caps given at creation, so the texture checks and the reported
    // caps cannot disagree.
    if (sharedHandle || width == 0 || height == 0 || width > mCaps.MaxTextureWidth || height > mCaps.MaxTextureHeight ||
        pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    // Render targets, depth textures and dynamic textures are tied to the default or system memory
    // pool; managed and scratch are refused.
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC)) &&
        (pool == D3DPOOL_MANAGED || pool == D3DPOOL_SCRATCH))
        return D3DERR_INVALIDCALL;
    sKRD3DFormatInfo info;
    // An unknown format is reported as not available and not as an invalid call, so an application
    // can tell a missing feature from a wrong argument.
    if (!KRD3DGetFormatInfo(format, &info)) return D3DERR_NOTAVAILABLE;
    // Counts the levels down to 1 by 1 from the longer side: for 256 by 64, shifting 256 by 8
    // still gives 1 and by 9 gives 0, so the full chain has 9 levels.
    uint32_t full = 1;
    while ((std::max(width, height) >> full) != 0) ++full;
    // Zero levels ask for the full chain. With automatic mipmaps the texture exposes a single
    // level, whatever number was requested.
    if (levels == 0 || (usage & D3DUSAGE_AUTOGENMIPMAP)) levels = (usage & D3DUSAGE_AUTOGENMIPMAP) ? 1 : full;
    if (levels > full || levels > kMaxTextureLevels) return D3DERR_INVALIDCALL;
    auto* texture = new (std::nothrow) cKRD3DTexture(mCore, pool, levels, usage, format);
    if (!texture) return E_OUTOFMEMORY;
    // Allocates the levels. A failure here comes before any charge, so releasing the texture is
    // all the cleanup needed.
    if (!texture->Build(width, height)) {
        texture->Release();
        return E_OUTOFMEMORY;
    }
    // On refusal ChargeTexture has already released the texture, so this returns at once and the
    // output stays null.
    if (HRESULT charged = ChargeTexture(texture, pool); charged != D3D_OK) return charged;
    *out = texture;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::CreateVolumeTexture(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, D3DFORMAT,
                                                        D3DPOOL, IDirect3DVolumeTexture9** out, void**) {
    // The adapter reports no volume textures.
    if (out) *out = nullptr;
    return D3DERR_NOTAVAILABLE;
}

HRESULT cKRSoftwareDirect3DDevice9::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, D3DFORMAT format,
                                                      D3DPOOL pool, IDirect3DCubeTexture9** out, void** sharedHandle) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Faces are square, so one edge length is held against the maximum texture width.
    if (sharedHandle || edge == 0 || edge > mCaps.MaxTextureWidth || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    if ((usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_DYNAMIC)) &&
        (pool == D3DPOOL_MANAGED || pool == D3DPOOL_SCRATCH))
        return D3DERR_INVALIDCALL;
    sKRD3DFormatInfo info;
    // Depth formats are refused for cubes, unlike for plain textures.
    if (!KRD3DGetFormatInfo(format, &info) || info.depth) return D3DERR_NOTAVAILABLE;
    // Same count as for a flat texture: an edge of 64 gives 7 levels, from 64 down to 1.
    uint32_t full = 1;
    while ((edge >> full) != 0) ++full;
    // Zero levels ask for the full chain down to a single pixel.
    if (levels == 0) levels = full;
    if (levels > full || levels > kMaxTextureLevels) return D3DERR_INVALIDCALL;
    auto* texture = new (std::nothrow) cKRD3DCubeTexture(mCore, pool, levels, usage, format);
    if (!texture) return E_OUTOFMEMORY;
    if (!texture->Build(edge, edge)) {
        texture->Release();
        return E_OUTOFMEMORY;
    }
    // As with a flat texture, the helper has released the cube when it reports an error.
    if (HRESULT charged = ChargeTexture(texture, pool); charged != D3D_OK) return charged;
    *out = texture;
    return D3D_OK;
}


HRESULT cKRSoftwareDirect3DDevice9::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, D3DPOOL pool,
                                                       IDirect3DVertexBuffer9** out, void** sharedHandle) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Length zero and lengths above the buffer limit are refused before anything is allocated.
    if (sharedHandle || length == 0 || length > kMaxBufferBytes || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    // A dynamic buffer may not be managed, the same rule as for textures.
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    const D3DVERTEXBUFFER_DESC desc{static_cast<D3DFORMAT>(100), D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf};
    cKRD3DVertexBuffer* buffer = cKRD3DVertexBuffer::Create(mCore, desc);
    if (!buffer) return E_OUTOFMEMORY;
    // ChargeBuffer releases the buffer on refusal, so there is nothing left to clean up here.
    if (HRESULT charged = ChargeBuffer(buffer, pool, length); charged != D3D_OK) return charged;
    *out = buffer;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, D3DPOOL pool,
                                                      IDirect3DIndexBuffer9** out, void** sharedHandle) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The index format is checked here, so a buffer that exists holds either 16-bit or 32-bit
    // indices.
    if (sharedHandle || length == 0 || length > kMaxBufferBytes || pool > D3DPOOL_SCRATCH ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    const D3DINDEXBUFFER_DESC desc{format, D3DRTYPE_INDEXBUFFER, usage, pool, length};
    cKRD3DIndexBuffer* buffer = cKRD3DIndexBuffer::Create(mCore, desc);
    if (!buffer) return E_OUTOFMEMORY;
    // The same ownership rule as for vertex buffers: after an error the pointer is no longer
    // valid.
    if (HRESULT charged = ChargeBuffer(buffer, pool, length); charged != D3D_OK) return charged;
    *out = buffer;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format,
                                                       D3DMULTISAMPLE_TYPE multiSample, uint32_t, int32_t lockable,
                                                       IDirect3DSurface9** out, void** sharedHandle) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (sharedHandle || multiSample != D3DMULTISAMPLE_NONE || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    // Targets are limited to formats that can be packed from and unpacked to ARGB, because clears,
    // colour fills and stretched copies go through that form.
    if (!KRD3DIsConvertibleColor(format)) return D3DERR_NOTAVAILABLE;
    const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, multiSample, 0,
                               width, height};
    cKRD3DSurface* surface;
    // MakeSurface sets its output to null before anything can fail, so the next line can copy it
    // without testing the result. The third argument counts the surface as the application's,
    // which makes it block a Reset until it is released.
    const HRESULT result = MakeSurface(desc, lockable != 0, true, &surface);
    *out = surface;
    return result;
}

HRESULT cKRSoftwareDirect3DDevice9::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                                              D3DMULTISAMPLE_TYPE multiSample, uint32_t, int32_t,
                                                              IDirect3DSurface9** out, void** sharedHandle) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (sharedHandle || multiSample != D3DMULTISAMPLE_NONE || width == 0 || height == 0) return D3DERR_INVALIDCALL;
    sKRD3DFormatInfo info;
    // Only formats with a depth part are accepted, so SetDepthStencilSurface will take any surface
    // made here.
    if (!KRD3DGetFormatInfo(format, &info) || !info.depth) return D3DERR_NOTAVAILABLE;
    const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT, multiSample, 0,
                               width, height};
    cKRD3DSurface* surface;
    // The caller has no say in lockability; the format decides it.
    const HRESULT result = MakeSurface(desc, info.lockableDepth, true, &surface);
    *out = surface;
    return result;
}

HRESULT cKRSoftwareDirect3DDevice9::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                                                D3DPOOL pool, IDirect3DSurface9** out,
                                                                void** sharedHandle) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Plain surfaces cannot be managed. The pool check also turns away values beyond the last
    // known pool.
    if (sharedHandle || width == 0 || height == 0 || pool == D3DPOOL_MANAGED || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    sKRD3DFormatInfo info;
    if (!KRD3DGetFormatInfo(format, &info) || info.depth) return D3DERR_NOTAVAILABLE;
    const D3DSURFACE_DESC desc{format, D3DRTYPE_SURFACE, 0, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    cKRD3DSurface* surface;
    // Plain surfaces can be locked in whichever pool they live. Those in the default pool are
    // charged and counted; for the others MakeSurface skips both steps.
    const HRESULT result = MakeSurface(desc, true, true, &surface);
    *out = surface;
    return result;
}

// ---- copies ----

HRESULT cKRSoftwareDirect3DDevice9::UpdateSurface(IDirect3DSurface9* sourceInterface, const RECT* sourceRect,
                                                  IDirect3DSurface9* destInterface, const POINT* destPoint) {
    // Counted before the checks, so refused calls are included.
    ++mCopyCounts.updateSurface;
    cKRD3DSurface* source = AsSurface(sourceInterface);
    cKRD3DSurface* dest = AsSurface(destInterface);
    // Covers null pointers and foreign surfaces in one test, because AsSurface turns both into
    // null.
    if (!source || !dest || source == dest) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& sd = source->Desc();
    const D3DSURFACE_DESC& dd = dest->Desc();
    // From system memory into video memory, one format, no depth.
    if (sd.Pool != D3DPOOL_SYSTEMMEM || dd.Pool != D3DPOOL_DEFAULT || sd.Format != dd.Format || source->Info().depth)
        return D3DERR_INVALIDCALL;
    // A missing rectangle means the whole source, and a missing point means the top left corner.
    const RECT r = sourceRect ? *sourceRect : WholeRect(sd);
    const POINT at = destPoint ? *destPoint : POINT{0, 0};
    if (!RectInside(r, sd)) return D3DERR_INVALIDCALL;
    // The copy does not scale, so the destination has the size of the source rectangle. It must
    // fit in full; nothing is clipped.
    const RECT placed{at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top)};
    if (!RectInside(placed, dd)) return D3DERR_INVALIDCALL;
    // CopySameFormat divides the corners by four to find a block. A left edge of 6 would silently
    // start at pixel 4, so corners off the 4-pixel grid are refused.
    if (source->Info().blockBytes && (r.left % 4 || r.top % 4 || at.x % 4 || at.y % 4)) return D3DERR_INVALIDCALL;
    CopySameFormat(*dest, at, *source, r);
    // If the destination is a texture level, its texture has to learn that the contents changed.
    dest->MarkContainerDirty();
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::UpdateTexture(IDirect3DBaseTexture9* sourceInterface,
                                                  IDirect3DBaseTexture9* destInterface) {
    if (!sourceInterface || !destInterface || sourceInterface == destInterface) return D3DERR_INVALIDCALL;
    // One generic body serves flat and cube textures. If the destination is of the other kind its
    // cast gives null, and the first test refuses the pair.
    auto copyLevels = [&](auto* source, auto* dest) -> HRESULT {
        if (!source || !dest) return D3DERR_INVALIDCALL;
        if (source->GetPoolValue() != D3DPOOL_SYSTEMMEM || dest->GetPoolValue() != D3DPOOL_DEFAULT ||
            source->Format() != dest->Format())
            return D3DERR_INVALIDCALL;
        // The source level whose size is the destination's top level.
        const D3DSURFACE_DESC& top = dest->Level(0, 0)->Desc();
        // Searches for the source level that matches the destination's top level. With a 256-pixel
        // source of 9 levels and a 64-pixel destination of 7, it stops at 2.
        uint32_t first = 0;
        while (first < source->GetLevelCount() && (source->Level(0, first)->Desc().Width != top.Width ||
                                                   source->Level(0, first)->Desc().Height != top.Height))
            ++first;
        // Also catches a search that found nothing: first then equals the source's level count,
        // and adding the destination's levels exceeds it. In the example above, 2 + 7 = 9 just
        // fits.
        if (first + dest->GetLevelCount() > source->GetLevelCount()) return D3DERR_INVALIDCALL;
        for (uint32_t face = 0; face < dest->FaceCount(); ++face) {
            for (uint32_t level = 0; level < dest->GetLevelCount(); ++level) {
                cKRD3DSurface* s = source->Level(face, first + level);
                CopySameFormat(*dest->Level(face, level), {0, 0}, *s, WholeRect(s->Desc()));
            }
        }
        // The destination is now up to date, so the source's dirty marks are dropped. Changes made
        // to the source afterwards mark it anew.
        source->ClearDirty();
        dest->MarkDirty();
        return D3D_OK;
    };
    // Flat textures are tried first, then cubes. An object that is neither falls through to the
    // error.
    if (auto* source = KRD3DAsTexture(sourceInterface)) return copyLevels(source, KRD3DAsTexture(destInterface));
    if (auto* source = KRD3DAsCubeTexture(sourceInterface))
        return copyLevels(source, KRD3DAsCubeTexture(destInterface));
    return D3DERR_INVALIDCALL;
}

HRESULT cKRSoftwareDirect3DDevice9::GetRenderTargetData(IDirect3DSurface9* targetInterface,
                                                        IDirect3DSurface9* destInterface) {
    // Counts refused calls as well.
    ++mCopyCounts.renderTargetData;
    cKRD3DSurface* target = AsSurface(targetInterface);
    cKRD3DSurface* dest = AsSurface(destInterface);
    if (!target || !dest) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& td = target->Desc();
    const D3DSURFACE_DESC& dd = dest->Desc();
    // Pool, format and size must all agree, since the bytes are copied unchanged. The direction is
    // fixed from video memory to system memory.
    if (!IsRenderTarget(*target) || td.Pool != D3DPOOL_DEFAULT || dd.Pool != D3DPOOL_SYSTEMMEM ||
        td.Format != dd.Format || td.Width != dd.Width || td.Height != dd.Height)
        return D3DERR_INVALIDCALL;
    CopySameFormat(*dest, {0, 0}, *target, WholeRect(td));
    dest->MarkContainerDirty();
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetFrontBufferData(uint32_t swapChain, IDirect3DSurface9* destInterface) {
    cKRD3DSurface* dest = AsSurface(destInterface);
    // AsSurface gives null for a missing destination, so that case is covered here too.
    if (swapChain != 0 || !dest || !mFrontBuffer) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& dd = dest->Desc();
    const D3DSURFACE_DESC& fd = mFrontBuffer->Desc();
    // Always 32-bit with alpha, in system memory, large enough for the frame.
    if (dd.Format != D3DFMT_A8R8G8B8 || dd.Pool != D3DPOOL_SYSTEMMEM || dd.Width < fd.Width || dd.Height < fd.Height)
        return D3DERR_INVALIDCALL;
    // Goes pixel by pixel because the screen may be in a 16-bit format. Alpha is forced to 255, as
    // the displayed frame is opaque. A larger destination keeps its old pixels to the right of and
    // below the frame.
    for (uint32_t y = 0; y < fd.Height; ++y)
        for (uint32_t x = 0; x < fd.Width; ++x)
            WriteColor(*dest, int32_t(x), int32_t(y), ReadColor(*mFrontBuffer, int32_t(x), int32_t(y)) | 0xFF000000u);
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::StretchRect(IDirect3DSurface9* sourceInterface, const RECT* sourceRect,
                                                IDirect3DSurface9* destInterface, const RECT* destRect,
                                                D3DTEXTUREFILTERTYPE filter) {
    // The call and its filter are recorded before the checks, so they reflect what was asked and
    // not what succeeded.
    ++mCopyCounts.stretchRect;
    mCopyCounts.lastStretchFilter = filter;
    cKRD3DSurface* source = AsSurface(sourceInterface);
    cKRD3DSurface* dest = AsSurface(destInterface);
    // Depth surfaces may not be copied inside a scene; colour copies are allowed at any time.
    if (!source || !dest || (mInScene && source->Info().depth)) return D3DERR_INVALIDCALL;
    const D3DSURFACE_DESC& sd = source->Desc();
    const D3DSURFACE_DESC& dd = dest->Desc();
    // The filter values run from none through point to linear, so this comparison refuses the
    // higher ones.
    if (sd.Pool != D3DPOOL_DEFAULT || dd.Pool != D3DPOOL_DEFAULT || filter > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
    const RECT s = sourceRect ? *sourceRect : WholeRect(sd);
    const RECT d = destRect ? *destRect : WholeRect(dd);
    if (!RectInside(s, sd) || !RectInside(d, dd)) return D3DERR_INVALIDCALL;
    RECT overlap;
    // Copying within one surface is allowed as long as the two rectangles share no pixel.
    if (source == dest && Intersect(s, d, &overlap)) return D3DERR_INVALIDCALL;
    // Depth surfaces: whole, equal surfaces only, copied as they are.
    if (source->Info().depth || dest->Info().depth) {
        // Passing a rectangle is refused for depth even if it covers the whole surface.
        if (sd.Format != dd.Format || sd.Width != dd.Width || sd.Height != dd.Height || sourceRect || destRect ||
            filter != D3DTEXF_NONE)
            return D3DERR_INVALIDCALL;
        CopySameFormat(*dest, {0, 0}, *source, s);
        return D3D_OK;
    }
    // Into render targets or plain surfaces; from those or from texture levels.
    if (!(IsRenderTarget(*dest) || IsOffscreenPlain(*dest))) return D3DERR_INVALIDCALL;
    // Sizes are compared as width and height, so two rectangles at different positions can still
    // count as equal.
    const bool sameSize = s.right - s.left == d.right - d.left && s.bottom - s.top == d.bottom - d.top;
    // With equal formats and sizes the bytes are moved as they are, so no colour is rounded on the
    // way.
    if (sd.Format == dd.Format && sameSize && !source->Info().blockBytes) {
        CopySameFormat(*dest, {d.left, d.top}, *source, s);
    } else if (KRD3DIsConvertibleColor(sd.Format) && KRD3DIsConvertibleColor(dd.Format)) {
        // Linear filtering is used only when the size changes. At equal sizes the centres fall
        // exactly on source pixels, so the point path gives the same colours with less work.
        StretchConvert(*dest, d, *source, s, filter == D3DTEXF_LINEAR && !sameSize);
    } else {
        return D3DERR_INVALIDCALL;
    }
    dest->MarkContainerDirty();
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::ColorFill(IDirect3DSurface9* surfaceInterface, const RECT* rect, uint32_t color) {
    cKRD3DSurface* surface = AsSurface(surfaceInterface);
    if (!surface || surface->Desc().Pool != D3DPOOL_DEFAULT || !KRD3DIsConvertibleColor(surface->Desc().Format) ||
        !(IsRenderTarget(*surface) || IsOffscreenPlain(*surface)))
        return D3DERR_INVALIDCALL;
    const RECT r = rect ? *rect : WholeRect(surface->Desc());
    if (!RectInside(r, surface->Desc())) return D3DERR_INVALIDCALL;
    // The colour is packed once and then written raw. The zero mask replaces whole pixels and
    // allows the quick 32-bit path of FillRaw.
    FillRaw(*surface, r, KRD3DPackColor(surface->Desc().Format, color), 0);
    surface->MarkContainerDirty();
    return D3D_OK;
}

// ---- targets, scenes, clears ----

HRESULT cKRSoftwareDirect3DDevice9::SetRenderTarget(uint32_t index, IDirect3DSurface9* targetInterface) {
    // The number of usable targets comes from the caps, which the application can read.
    if (index >= mCaps.NumSimultaneousRTs) return D3DERR_INVALIDCALL;
    cKRD3DSurface* target = AsSurface(targetInterface);
    // Tells an intended null, which unbinds a target, from a surface that is foreign or not a
    // render target.
    if (targetInterface && (!target || !IsRenderTarget(*target))) return D3DERR_INVALIDCALL;
    // The first target can be replaced but not removed.
    if (index == 0 && !target) return D3DERR_INVALIDCALL;
    Rebind<IDirect3DSurface9>(mState.renderTargets[index], targetInterface);
    if (index == 0) {
        // A new first target resets the viewport and scissor to its size.
        const D3DSURFACE_DESC& d = target->Desc();
        // This happens even if the same surface is set again, so a viewport the application chose
        // must be set after the target.
        mState.viewport = {0, 0, d.Width, d.Height, 0.0f, 1.0f};
        mState.scissor = WholeRect(d);
    }
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetRenderTarget(uint32_t index, IDirect3DSurface9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Bounded by the array itself here, while SetRenderTarget uses the caps limit.
    if (index >= mState.renderTargets.size()) return D3DERR_INVALIDCALL;
    // An empty slot is an error for this call, unlike in GetTexture, so it is tested before
    // AnswerBound.
    if (!mState.renderTargets[index]) return D3DERR_NOTFOUND;
    return AnswerBound(mState.renderTargets[index], out);
}

HRESULT cKRSoftwareDirect3DDevice9::SetDepthStencilSurface(IDirect3DSurface9* surfaceInterface) {
    cKRD3DSurface* surface = AsSurface(surfaceInterface);
    // Null is allowed and removes the depth surface. The size is not compared with the target's;
    // Clear limits itself to each surface separately.
    if (surfaceInterface && (!surface || !surface->Info().depth)) return D3DERR_INVALIDCALL;
    Rebind<IDirect3DSurface9>(mState.depthStencil, surfaceInterface);
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetDepthStencilSurface(IDirect3DSurface9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!mState.depthStencil) return D3DERR_NOTFOUND;
    return AnswerBound(mState.depthStencil, out);
}

HRESULT cKRSoftwareDirect3DDevice9::BeginScene() {
    // Scenes do not nest. Draw, Present and depth copies in StretchRect depend on this flag.
    if (mInScene) return D3DERR_INVALIDCALL;
    mInScene = true;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::EndScene() {
    if (!mInScene) return D3DERR_INVALIDCALL;
    mInScene = false;
    return D3D_OK;
}

// Works out the region a Clear may touch: the viewport, narrowed by the scissor when that test is
// on. If nothing remains, the result is an all-zero rectangle that Clear recognises as empty.
RECT cKRSoftwareDirect3DDevice9::ClearArea() const {
    const D3DVIEWPORT9& v = mState.viewport;
    RECT area{int32_t(v.X), int32_t(v.Y), int32_t(v.X + v.Width), int32_t(v.Y + v.Height)};
    if (mState.renderStates[D3DRS_SCISSORTESTENABLE] && !Intersect(area, mState.scissor, &area)) return {0, 0, 0, 0};
    return area;
}

// Fills the chosen surfaces in the given rectangles, or in the whole clear area when count is
// zero. The depth and stencil checks come before the first fill, so a refused call changes no
// pixel.
HRESULT cKRSoftwareDirect3DDevice9::Clear(uint32_t count, const RECT* rects, uint32_t flags, uint32_t color, float z,
                                          uint32_t stencil) {
    // Unknown flags, no flags at all, and a count without rectangles are refused.
    if ((count && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) || flags == 0)
        return D3DERR_INVALIDCALL;
    auto* target = AsSurface(mState.renderTargets[0]);
    auto* depth = AsSurface(mState.depthStencil);
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth) return D3DERR_INVALIDCALL;
    // Asking for stencil on a format without stencil bits is an error, not a silent skip.
    if ((flags & D3DCLEAR_STENCIL) && !depth->Info().stencil) return D3DERR_INVALIDCALL;
    const RECT area = ClearArea();
    // Clips to the target and to the depth surface separately, because the two may differ in size.
    auto clearOne = [&](const RECT& wanted) {
        if (flags & D3DCLEAR_TARGET) {
            RECT r;
            if (Intersect(wanted, WholeRect(target->Desc()), &r)) {
                FillRaw(*target, r, KRD3DPackColor(target->Desc().Format, color), 0);
                target->MarkContainerDirty();
            }
        }
        if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
            RECT r;
            if (!Intersect(wanted, WholeRect(depth->Desc()), &r)) return;
            // Depth and stencil share one pixel, so both are encoded together and the masks then
            // select which part is written.
            const sKRD3DDepthValue value = KRD3DEncodeDepth(depth->Desc().Format, z, stencil);
            uint32_t change = 0;
            if (flags & D3DCLEAR_ZBUFFER) change |= value.depthMask;
            if (flags & D3DCLEAR_STENCIL) change |= value.stencilMask;
            // FillRaw expects the bits to keep, hence the inversion. A clear of depth alone leaves
            // the stencil bits as they were.
            FillRaw(*depth, r, value.value, ~change);
        }
    };
    if (count == 0) {
        // An empty area is not an error; the call succeeds without touching anything.
        if (area.left < area.right && area.top < area.bottom) clearOne(area);
        return D3D_OK;
    }
    for (uint32_t i = 0; i < count; ++i) {
        RECT r;
        // Rectangles that lie outside the area are skipped. Overlapping ones do no harm, as they
        // write the same value again.
        if (Intersect(rects[i], area, &r)) clearOne(r);
    }
    return D3D_OK;
}

// ---- recorded state ----

HRESULT cKRSoftwareDirect3DDevice9::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    // The highest world matrix is state 256 + 255 = 511; anything above it is refused. The
    // matrices are stored by state number, so unused numbers take no room.
    if (!matrix || state > D3DTS_WORLDMATRIX(255)) return D3DERR_INVALIDCALL;
    mState.transforms[state] = *matrix;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* out) {
    if (!out || state > D3DTS_WORLDMATRIX(255)) return D3DERR_INVALIDCALL;
    // Looks the state up without creating an entry, so reading a transform does not change the
    // recorded state.
    auto found = mState.transforms.find(state);
    *out = found == mState.transforms.end() ? Identity() : found->second;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    D3DMATRIX current;
    // An unset transform is read as identity, so the first multiplication simply stores the given
    // matrix.
    if (!matrix || KRD3DFailed(GetTransform(state, &current))) return D3DERR_INVALIDCALL;
    // The new matrix is the given one times the current one.
    D3DMATRIX product{};
    // Sums into a zeroed local. With Direct3D's row vectors, this order applies the given matrix
    // to a point before the current one.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) product.m[r][c] += matrix->m[r][k] * current.m[k][c];
    mState.transforms[state] = product;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport) return D3DERR_INVALIDCALL;
    auto* target = AsSurface(mState.renderTargets[0]);
    const D3DSURFACE_DESC& d = target->Desc();
    // Added in 64 bits so that a huge offset cannot wrap into range: 0xFFFFFFFF + 2 would be 1 in
    // 32 bits. The viewport must lie inside the first render target and may not be empty.
    if (viewport->Width == 0 || viewport->Height == 0 || uint64_t(viewport->X) + viewport->Width > d.Width ||
        uint64_t(viewport->Y) + viewport->Height > d.Height)
        return D3DERR_INVALIDCALL;
    mState.viewport = *viewport;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetViewport(D3DVIEWPORT9* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = mState.viewport;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::SetMaterial(const D3DMATERIAL9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    mState.material = *material;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetMaterial(D3DMATERIAL9* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = mState.material;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::SetLight(uint32_t index, const D3DLIGHT9* light) {
    // Light types run from 1 to 3, so a structure left at zero is refused.
    if (!light || index >= kMaxLights || light->Type < 1 || light->Type > 3) return D3DERR_INVALIDCALL;
    auto found = mState.lights.find(index);
    // A new light starts switched off. Setting an existing one replaces its values but leaves its
    // on or off state alone.
    if (found == mState.lights.end()) mState.lights[index] = {*light, false};
    else found->second.light = *light;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetLight(uint32_t index, D3DLIGHT9* out) {
    auto found = mState.lights.find(index);
    // A light that was not set is an error here, whereas an unset transform has a default.
    if (!out || found == mState.lights.end()) return D3DERR_INVALIDCALL;
    *out = found->second.light;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::LightEnable(uint32_t index, int32_t enable) {
    if (index >= kMaxLights) return D3DERR_INVALIDCALL;
    auto found = mState.lights.find(index);
    if (found == mState.lights.end()) {
        // Enabling a light never set gives it the default: white, directional, down z.
        D3DLIGHT9 light{};
        light.Type = 3;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};
        // The entry is created even when the call switches the light off, so GetLight and
        // GetLightEnable succeed for this index afterwards.
        mState.lights[index] = {light, enable != 0};
    } else {
        found->second.enabled = enable != 0;
    }
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetLightEnable(uint32_t index, int32_t* out) {
    auto found = mState.lights.find(index);
    if (!out || found == mState.lights.end()) return D3DERR_INVALIDCALL;
    *out = found->second.enabled ? 1 : 0;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::SetClipPlane(uint32_t index, const float* plane) {
    if (!plane || index >= mState.clipPlanes.size()) return D3DERR_INVALIDCALL;
    // Reads four floats from the caller, the four coefficients of the plane equation.
    std::copy(plane, plane + 4, mState.clipPlanes[index].begin());
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetClipPlane(uint32_t index, float* out) {
    if (!out || index >= mState.clipPlanes.size()) return D3DERR_INVALIDCALL;
    std::copy(mState.clipPlanes[index].begin(), mState.clipPlanes[index].end(), out);
    return D3D_OK;
}

// Records the value without judging it. The rasterizer receives it with the next draw, and
// ClearArea reads the scissor switch from the same array.
HRESULT cKRSoftwareDirect3DDevice9::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    // The state number is used as an array index, so this bound protects the array.
    if (state >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    mState.renderStates[state] = value;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* out) {
    if (!out || state >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    *out = mState.renderStates[state];
    return D3D_OK;
}

// The stand-in keeps no state blocks: the graphics layer records and replays its own state
// changes and never asks for one.
HRESULT cKRSoftwareDirect3DDevice9::CreateStateBlock(D3DSTATEBLOCKTYPE, IDirect3DStateBlock9** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT cKRSoftwareDirect3DDevice9::BeginStateBlock() { return E_NOTIMPL; }

HRESULT cKRSoftwareDirect3DDevice9::EndStateBlock(IDirect3DStateBlock9** out) {
    if (out) *out = nullptr;
    return E_NOTIMPL;
}

HRESULT cKRSoftwareDirect3DDevice9::SetClipStatus(const D3DCLIPSTATUS9* status) {
    if (!status) return D3DERR_INVALIDCALL;
    mState.clipStatus = *status;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetClipStatus(D3DCLIPSTATUS9* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = mState.clipStatus;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetTexture(uint32_t stage, IDirect3DBaseTexture9** out) {
    uint32_t slot;
    if (!out || !SamplerSlot(stage, &slot)) return D3DERR_INVALIDCALL;
    // An empty slot is answered with success and a null texture.
    return AnswerBound(mState.textures[slot], out);
}

// Kind and pool are checked before the binding changes, so a refused texture leaves the old one in
// place. A null texture skips the checks and empties the slot.
HRESULT cKRSoftwareDirect3DDevice9::SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) {
    uint32_t slot;
    if (!SamplerSlot(stage, &slot)) return D3DERR_INVALIDCALL;
    if (texture) {
        // Textures of system memory cannot be drawn with; managed ones become resident.
        if (auto* t = KRD3DAsTexture(texture)) {
            if (t->GetPoolValue() == D3DPOOL_SYSTEMMEM || t->GetPoolValue() == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
            t->MakeResident();
        } else if (auto* c = KRD3DAsCubeTexture(texture)) {
            if (c->GetPoolValue() == D3DPOOL_SYSTEMMEM || c->GetPoolValue() == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
            c->MakeResident();
        } else {
            return D3DERR_INVALIDCALL;
        }
    }
    // The slot takes its own reference, so the application may release the texture while it is
    // bound.
    Rebind(mState.textures[slot], texture);
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* out) {
    if (!out || stage >= kD3DTextureStageCount || type >= kD3DTextureStageStateCount) return D3DERR_INVALIDCALL;
    *out = mState.stageStates[stage][type];
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    // Both numbers index a two-dimensional array, so both are checked; the value itself is stored
    // as given.
    if (stage >= kD3DTextureStageCount || type >= kD3DTextureStageStateCount) return D3DERR_INVALIDCALL;
    mState.stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* out) {
    uint32_t slot;
    // SamplerSlot runs before the type is checked, so slot is set whenever the array is read.
    // Sampler 257, the first vertex sampler, reads row 17.
    if (!out || !SamplerSlot(sampler, &slot) || type >= kD3DSamplerStateCount) return D3DERR_INVALIDCALL;
    *out = mState.samplerStates[slot][type];
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) {
    uint32_t slot;
    if (!SamplerSlot(sampler, &slot) || type >= kD3DSamplerStateCount) return D3DERR_INVALIDCALL;
    // Uses the same slot numbers as SetTexture, so a texture and its sampler states sit at equal
    // positions.
    mState.samplerStates[slot][type] = value;
    return D3D_OK;
}

// Answers one pass for any state, without looking at what is set.
HRESULT cKRSoftwareDirect3DDevice9::ValidateDevice(uint32_t* passes) {
    if (!passes) return D3DERR_INVALIDCALL;
    *passes = 1;
    return D3D_OK;
}

// The adapter has no palettised textures.
HRESULT cKRSoftwareDirect3DDevice9::SetPaletteEntries(uint32_t, const PALETTEENTRY*) { return D3DERR_INVALIDCALL; }
HRESULT cKRSoftwareDirect3DDevice9::GetPaletteEntries(uint32_t, PALETTEENTRY*) { return D3DERR_INVALIDCALL; }
HRESULT cKRSoftwareDirect3DDevice9::SetCurrentTexturePalette(uint32_t) { return D3DERR_INVALIDCALL; }
HRESULT cKRSoftwareDirect3DDevice9::GetCurrentTexturePalette(uint32_t*) { return D3DERR_INVALIDCALL; }

HRESULT cKRSoftwareDirect3DDevice9::SetScissorRect(const RECT* rect) {
    // Empty rectangles are accepted here, unlike in RectInside, and the target's size is not
    // checked. Clear trims the rectangle to the viewport and the surface when it uses it.
    if (!rect || rect->left > rect->right || rect->top > rect->bottom) return D3DERR_INVALIDCALL;
    mState.scissor = *rect;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetScissorRect(RECT* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = mState.scissor;
    return D3D_OK;
}

// On a device that cannot switch, asking for the mode it already has succeeds. The negations
// reduce both sides to true or false, so any non-zero request counts as software.
HRESULT cKRSoftwareDirect3DDevice9::SetSoftwareVertexProcessing(int32_t software) {
    // Only a mixed device switches; a software device always processes in software.
    if (mCreation.BehaviorFlags & D3DCREATE_MIXED_VERTEXPROCESSING) mState.softwareVertexProcessing = software ? 1 : 0;
    else if (!software != !(mCreation.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING)) return D3DERR_INVALIDCALL;
    return D3D_OK;
}

int32_t cKRSoftwareDirect3DDevice9::GetSoftwareVertexProcessing() { return mState.softwareVertexProcessing; }

// The value is recorded for GetNPatchMode and the rasterizer, with no range check.
HRESULT cKRSoftwareDirect3DDevice9::SetNPatchMode(float segments) {
    mState.nPatchSegments = segments;
    return D3D_OK;
}

float cKRSoftwareDirect3DDevice9::GetNPatchMode() { return mState.nPatchSegments; }

// ---- drawing ----

HRESULT cKRSoftwareDirect3DDevice9::Draw(const sKRD3DDrawCall& call) {
    // The four draw methods meet here, so the scene rule and the refusal of zero primitives stand
    // in one place.
    if (!mInScene || call.primitiveCount == 0) return D3DERR_INVALIDCALL;
    // Fetched anew for each draw, so installing another rasterizer takes effect with the next
    // call.
    cIKRD3DRasterizer* rasterizer = KRD3DGetRasterizer();
    if (!rasterizer) return E_NOTIMPL;
    return rasterizer->Draw(this, mState, call);
}

HRESULT cKRSoftwareDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex, uint32_t count) {
    // Fields that a method does not set keep the defaults of sKRD3DDrawCall; here that applies to
    // the index and user-pointer fields.
    sKRD3DDrawCall call;
    call.type = type;
    call.primitiveCount = count;
    call.startVertex = startVertex;
    return Draw(call);
}

HRESULT cKRSoftwareDirect3DDevice9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertex, uint32_t minIndex,
                                                         uint32_t vertexCount, uint32_t startIndex, uint32_t count) {
    // Needs a bound index buffer, as the call itself carries only positions within it.
    if (!mState.indices) return D3DERR_INVALIDCALL;
    sKRD3DDrawCall call;
    call.type = type;
    call.primitiveCount = count;
    call.indexed = true;
    call.baseVertex = baseVertex;
    // The index range is passed on as the application stated it and is not compared with the real
    // indices here.
    call.minIndex = minIndex;
    call.vertexCount = vertexCount;
    call.startIndex = startIndex;
    return Draw(call);
}

HRESULT cKRSoftwareDirect3DDevice9::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t count, const void* vertices,
                                                    uint32_t stride) {
    // Checked before Draw, so these refusals leave stream 0 bound, unlike a draw that fails later.
    if (!vertices || stride == 0) return D3DERR_INVALIDCALL;
    sKRD3DDrawCall call;
    call.type = type;
    call.primitiveCount = count;
    call.userVertices = vertices;
    call.userStride = stride;
    // As Direct3D does, a user-pointer draw leaves stream 0 and the indices unset.
    const HRESULT result = Draw(call);
    // Runs whether or not the draw succeeded. The buffer is released before the slot is reset,
    // since the reset alone would lose the reference.
    Rebind<IDirect3DVertexBuffer9>(mState.streams[0].buffer, nullptr);
    mState.streams[0] = {};
    return result;
}

HRESULT cKRSoftwareDirect3DDevice9::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minIndex,
                                                           uint32_t vertexCount, uint32_t count, const void* indices,
                                                           uint32_t indexFormat, const void* vertices,
                                                           uint32_t stride) {
    // The index format has to be given because raw memory, unlike an index buffer, does not
    // describe itself.
    if (!vertices || !indices || stride == 0 || (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    sKRD3DDrawCall call;
    call.type = type;
    call.primitiveCount = count;
    call.indexed = true;
    call.minIndex = minIndex;
    call.vertexCount = vertexCount;
    call.userVertices = vertices;
    call.userStride = stride;
    call.userIndices = indices;
    call.userIndexFormat = indexFormat;
    // The result is held while the bindings are cleared, so the caller still learns how the draw
    // went.
    const HRESULT result = Draw(call);
    Rebind<IDirect3DVertexBuffer9>(mState.streams[0].buffer, nullptr);
    mState.streams[0] = {};
    // The index buffer goes too, so the next indexed draw from buffers needs a new SetIndices.
    Rebind<IDirect3DIndexBuffer9>(mState.indices, nullptr);
    return result;
}

// Works out the element list and stride that ProcessVertices writes, from a declaration or,
// without one, from an FVF code. The last layout is kept in mProcessOutput, so repeated calls with
// the same format skip the work.
bool cKRSoftwareDirect3DDevice9::PrepareProcessOutput(const cKRD3DVertexDeclaration* layout, uint32_t fvf) {
    sProcessOutput& out = mProcessOutput;
    if (!layout && fvf != 0 && out.fvf == fvf) return true;  // made from the same format last time
    // Made from the same elements last time (declarations never change theirs).
    if (layout && KRSameVertexElements(layout->Elements(), out.declared)) return true;
    // Both cache keys, declared and fvf, are cleared first and set again only at the end. A build
    // that stops halfway therefore does not leave a key that matches an incomplete layout.
    out.elements.clear();
    out.declared.clear();
    out.stride = 0;
    out.fvf = 0;
    if (layout) {
        for (const D3DVERTEXELEMENT9& e : layout->Elements()) {
            // Stream 0xFF marks the end of a declaration's element list.
            if (e.Stream == 0xFF) break;
            // The output goes to a single buffer, so only elements of stream 0 describe it.
            if (e.Stream != 0) continue;
            const uint32_t size = KRVertexElementSize(e.Type);
            if (size == 0) return false;
            out.elements.push_back(e);
            // The stride is the furthest end of any element, whatever their order: 12 bytes at
            // offset 0 and 4 bytes at offset 12 give 16.
            out.stride = std::max(out.stride, uint32_t(e.Offset) + size);
        }
        // Keeps the full list, including elements of other streams, because the next comparison is
        // made against a full declaration.
        out.declared = layout->Elements();
        return true;
    }
    out.formatElements.clear();
    // For an FVF the helper supplies the stride. Its elements are then rewritten as stream 0
    // declaration elements, so the rasterizer sees one form for both sources.
    out.stride = KRLayoutFromFVF(fvf, &out.formatElements);
    for (const sKRVertexInputElement& e : out.formatElements)
        out.elements.push_back({0, uint16_t(e.offset), e.type, 0, e.usage, e.usageIndex});
    out.fvf = fvf;
    return true;
}

// Runs vertices from the bound streams through the rasterizer's vertex stage and writes them into
// the given buffer. The output layout comes from the declaration, else from the buffer's own FVF.
// The flags argument is ignored.
HRESULT cKRSoftwareDirect3DDevice9::ProcessVertices(uint32_t sourceStart, uint32_t destinationIndex,
                                                    uint32_t vertexCount, IDirect3DVertexBuffer9* dest,
                                                    IDirect3DVertexDeclaration9* declaration, uint32_t) {
    auto* buffer = KRD3DExactCast<cKRD3DVertexBuffer>(dest);
    if (!buffer) return D3DERR_INVALIDCALL;
    if (!PrepareProcessOutput(KRD3DExactCast<cKRD3DVertexDeclaration>(declaration), buffer->Description().FVF))
        return D3DERR_INVALIDCALL;
    const uint32_t stride = mProcessOutput.stride;
    // A stride of zero means the layout has no elements to write, for example a declaration with
    // nothing in stream 0.
    if (stride == 0 || vertexCount == 0) return D3DERR_INVALIDCALL;
    // Computed in 64 bits against overflow. Five vertices from index 10 at 16 bytes each end at
    // byte 240, which must not exceed the buffer's size.
    const uint64_t end = (uint64_t(destinationIndex) + vertexCount) * stride;
    if (end > buffer->Description().Size) return D3DERR_INVALIDCALL;
    // Comes before the buffer's byte pointer is taken below.
    if (!buffer->MakeResident()) return D3DERR_OUTOFVIDEOMEMORY;
    cIKRD3DRasterizer* rasterizer = KRD3DGetRasterizer();
    if (!rasterizer) return E_NOTIMPL;
    return rasterizer->ProcessVertices(mState, sourceStart, vertexCount, mProcessOutput.elements,
                                       buffer->mBytes.get() + uint64_t(destinationIndex) * stride, stride);
}

HRESULT cKRSoftwareDirect3DDevice9::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                            IDirect3DVertexDeclaration9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = cKRD3DVertexDeclaration::Create(mCore, elements);
    // A null from Create is the sign that the elements were refused.
    return *out ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT cKRSoftwareDirect3DDevice9::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    // Null is accepted and unbinds the declaration.
    Rebind(mState.declaration, declaration);
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetVertexDeclaration(IDirect3DVertexDeclaration9** out) {
    return AnswerBound(mState.declaration, out);
}

// Stores the code and leaves the bound declaration alone. Both reach the rasterizer in mState, so
// choosing between them is up to the code that reads the state.
HRESULT cKRSoftwareDirect3DDevice9::SetFVF(uint32_t fvf) {
    mState.fvf = fvf;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetFVF(uint32_t* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = mState.fvf;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::CreateVertexShader(const uint32_t* function, IDirect3DVertexShader9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    // The last argument is the upper half of a vertex shader's version token, as in
    // kVertexVersionTag.
    cKRD3DVertexShader* shader = cKRD3DVertexShader::Create(mCore, function, 0xFFFE);
    if (!shader) return D3DERR_INVALIDCALL;
    // Refused here rather than at the draw: a program the interpreter cannot run is no
    // program of this device.
    cKRVertexProgram program;
    std::string error;
    // Decoded purely as a test; the program and the error text are dropped when the method
    // returns. The shader object keeps the tokens.
    if (!program.Decode(shader->Tokens(), &error)) {
        // The output has not been written yet at this point, so the caller gets no pointer to the
        // released shader.
        shader->Release();
        return D3DERR_INVALIDCALL;
    }
    *out = shader;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::SetVertexShader(IDirect3DVertexShader9* shader) {
    // Null unbinds the shader. The slot's own reference keeps a bound shader alive after the
    // application releases it.
    Rebind(mState.vertexShader, shader);
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetVertexShader(IDirect3DVertexShader9** out) {
    return AnswerBound(mState.vertexShader, out);
}

namespace {

// Constant registers of count x width values from start, inside the bank.
template <class T, size_t N>
HRESULT SetConstants(std::array<T, N>& bank, uint32_t width, uint32_t start, const T* data, uint32_t count) {
    // The bank holds N / width registers: 1024 floats at width 4 are 256 registers, so start 250
    // with count 6 fits and count 7 does not. The sum is made in 64 bits, so a huge start cannot
    // wrap. A count of zero succeeds and copies nothing.
    if (!data || uint64_t(start) + count > N / width) return D3DERR_INVALIDCALL;
    // Register numbers become value positions by multiplying with the width: register 2 at width 4
    // starts at value 8.
    std::copy(data, data + size_t(count) * width, bank.begin() + size_t(start) * width);
    return D3D_OK;
}

template <class T, size_t N>
HRESULT GetConstants(const std::array<T, N>& bank, uint32_t width, uint32_t start, T* out, uint32_t count) {
    // After this check start + count is at most the number of registers, so the 32-bit sum on the
    // next line cannot overflow.
    if (!out || uint64_t(start) + count > N / width) return D3DERR_INVALIDCALL;
    std::copy(bank.begin() + size_t(start) * width, bank.begin() + size_t(start + count) * width, out);
    return D3D_OK;
}

}  // namespace

// The count is in registers of four floats, so the caller must supply count * 4 values. The size
// of the bank sets the limit.
HRESULT cKRSoftwareDirect3DDevice9::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    return SetConstants(mState.vertexConstantsF, 4, start, data, count);
}
HRESULT cKRSoftwareDirect3DDevice9::GetVertexShaderConstantF(uint32_t start, float* out, uint32_t count) {
    return GetConstants(mState.vertexConstantsF, 4, start, out, count);
}
// Integer registers also have four components each.
HRESULT cKRSoftwareDirect3DDevice9::SetVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) {
    return SetConstants(mState.vertexConstantsI, 4, start, data, count);
}
HRESULT cKRSoftwareDirect3DDevice9::GetVertexShaderConstantI(uint32_t start, int32_t* out, uint32_t count) {
    return GetConstants(mState.vertexConstantsI, 4, start, out, count);
}
// Boolean registers are one 32-bit value each, hence width 1. The values are stored as given and
// not reduced to 0 or 1.
HRESULT cKRSoftwareDirect3DDevice9::SetVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) {
    return SetConstants(mState.vertexConstantsB, 1, start, data, count);
}
HRESULT cKRSoftwareDirect3DDevice9::GetVertexShaderConstantB(uint32_t start, int32_t* out, uint32_t count) {
    return GetConstants(mState.vertexConstantsB, 1, start, out, count);
}

HRESULT cKRSoftwareDirect3DDevice9::SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9* buffer, uint32_t offset,
                                                    uint32_t stride) {
    // The stride limit comes from the caps. Offset and stride are not compared with the buffer's
    // size here.
    if (stream >= kD3DStreamCount || stride > mCaps.MaxStreamStride) return D3DERR_INVALIDCALL;
    sKRD3DStreamSlot& slot = mState.streams[stream];
    // Buffer, offset and stride are replaced, while the stream's divider stays as
    // SetStreamSourceFreq left it.
    Rebind(slot.buffer, buffer);
    slot.offset = offset;
    slot.stride = stride;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetStreamSource(uint32_t stream, IDirect3DVertexBuffer9** out, uint32_t* offset,
                                                    uint32_t* stride) {
    // All three outputs are required, and they are checked together so that a refused call writes
    // none of them.
    if (!out || !offset || !stride || stream >= kD3DStreamCount) return D3DERR_INVALIDCALL;
    const sKRD3DStreamSlot& slot = mState.streams[stream];
    *offset = slot.offset;
    *stride = slot.stride;
    return AnswerBound(slot.buffer, out);
}

HRESULT cKRSoftwareDirect3DDevice9::SetStreamSourceFreq(uint32_t stream, uint32_t divider) {
    if (stream >= kD3DStreamCount) return D3DERR_INVALIDCALL;
    // Recorded as given. A user-pointer draw resets the divider of stream 0 along with the rest of
    // that slot, and Reset does so for all streams.
    mState.streams[stream].frequency = divider;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetStreamSourceFreq(uint32_t stream, uint32_t* out) {
    if (!out || stream >= kD3DStreamCount) return D3DERR_INVALIDCALL;
    *out = mState.streams[stream].frequency;
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::SetIndices(IDirect3DIndexBuffer9* indices) {
    // Null unbinds the buffer, after which DrawIndexedPrimitive is refused.
    Rebind(mState.indices, indices);
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetIndices(IDirect3DIndexBuffer9** out) { return AnswerBound(mState.indices, out); }

HRESULT cKRSoftwareDirect3DDevice9::CreatePixelShader(const uint32_t* function, IDirect3DPixelShader9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = cKRD3DPixelShader::Create(mCore, function, 0xFFFF);
    return *out ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT cKRSoftwareDirect3DDevice9::SetPixelShader(IDirect3DPixelShader9* shader) {
    // Null unbinds the pixel shader.
    Rebind(mState.pixelShader, shader);
    return D3D_OK;
}

HRESULT cKRSoftwareDirect3DDevice9::GetPixelShader(IDirect3DPixelShader9** out) {
    return AnswerBound(mState.pixelShader, out);
}

// The pixel constants have banks of their own, so vertex and pixel register 0 are separate. Range
// and width rules are those of the shared helpers.
HRESULT cKRSoftwareDirect3DDevice9::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    return SetConstants(mState.pixelConstantsF, 4, start, data, count);
}
HRESULT cKRSoftwareDirect3DDevice9::GetPixelShaderConstantF(uint32_t start, float* out, uint32_t count) {
    return GetConstants(mState.pixelConstantsF, 4, start, out, count);
}
HRESULT cKRSoftwareDirect3DDevice9::SetPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) {
    return SetConstants(mState.pixelConstantsI, 4, start, data, count);
}
HRESULT cKRSoftwareDirect3DDevice9::GetPixelShaderConstantI(uint32_t start, int32_t* out, uint32_t count) {
    return GetConstants(mState.pixelConstantsI, 4, start, out, count);
}
// As for the vertex stage, a boolean register is a single value.
HRESULT cKRSoftwareDirect3DDevice9::SetPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) {
    return SetConstants(mState.pixelConstantsB, 1, start, data, count);
}
HRESULT cKRSoftwareDirect3DDevice9::GetPixelShaderConstantB(uint32_t start, int32_t* out, uint32_t count) {
    return GetConstants(mState.pixelConstantsB, 1, start, out, count);
}

// The adapter reports no patch support.
HRESULT cKRSoftwareDirect3DDevice9::DrawRectPatch(uint32_t, const float*, const D3DRECTPATCH_INFO*) {
    return D3DERR_INVALIDCALL;
}
HRESULT cKRSoftwareDirect3DDevice9::DrawTriPatch(uint32_t, const float*, const D3DTRIPATCH_INFO*) {
    return D3DERR_INVALIDCALL;
}
// No patch can be created on this device, so no handle given here can be valid.
HRESULT cKRSoftwareDirect3DDevice9::DeletePatch(uint32_t) { return D3DERR_INVALIDCALL; }

HRESULT cKRSoftwareDirect3DDevice9::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** out) {
    // Only events: the device finishes each command before returning, and it counts no
    // pixels or statistics.
    if (type != D3DQUERYTYPE_EVENT) return D3DERR_NOTAVAILABLE;
    if (!out) return D3D_OK;  // a null pointer asks only whether the type is supported
    *out = new (std::nothrow) cKRD3DEventQuery(mCore);
    return *out ? D3D_OK : E_OUTOFMEMORY;
}

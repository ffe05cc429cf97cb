#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/ShaderAssembler.h"
#include "platform/d3d9/D3D9PresentTarget.h"
#include "platform/d3d9/SoftwareDevice9.h"
#include "platform/d3d9/SoftwareDirect3D9.h"
#include "platform/d3d9/SoftwareRasterizer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Releases a Direct3D object at the end of a scope.
template <class T>
struct Held {
    T* p = nullptr;
    // An empty holder is normal: refused create calls are tested with one, and it must then
    // release nothing. Code that releases the object by hand has to set p to null afterwards, or
    // the reference is dropped twice.
    ~Held() {
        if (p) p->Release();
    }
    // Lets a holder be passed straight to a create or get call as its output pointer. The old
    // pointer is not released first, so the holder must be empty at that moment or the reference
    // it had is lost.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    // Converts to the raw pointer without adding a reference, so a holder can be passed as an
    // argument or tested for null. The holder still owns its reference afterwards.
    operator T*() const { return p; }
};

// Owns the Direct3D object and the device for one test. Holders declared in a test body are
// destroyed before TearDown runs, which is why the device is expected to reach a count of zero
// there.
class SoftwareDevice9Test : public ::testing::Test {
protected:
    void SetUp() override {
        // One adapter with a single display mode is enough, since the devices made here are
        // windowed and choose their own back buffer size.
        d3d = new cKRSoftwareDirect3D9({{1024, 768, 60, D3DFMT_X8R8G8B8}});
        // The small 64 x 32 size keeps the expected numbers easy to follow: the last pixel is (63,
        // 31) and a 32-bit buffer takes 8192 bytes. The automatic depth buffer has stencil bits
        // too, which the clear and copy tests rely on.
        ASSERT_EQ(Create(64, 32, true), D3D_OK);
    }
    void TearDown() override {
        // The pointer is null when a test released its device and the next creation did not
        // succeed.
        if (device) {
            // Release returns the references that remain. Anything but zero means that something
            // still holds the device, such as an object a test did not let go.
            EXPECT_EQ(device->Release(), 0u);
        }
        EXPECT_EQ(d3d->Release(), 0u);
    }
    // Fills params from scratch and creates the device with no window at all. The parameters stay
    // in the fixture because the device writes the size it settled on back into them, and
    // PresentedPixel takes its copy's size from there. An existing device must be released first,
    // as the pointer is simply overwritten.
    HRESULT Create(uint32_t width, uint32_t height, bool autoDepth) {
        params = {};
        params.BackBufferWidth = width;
        params.BackBufferHeight = height;
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.Windowed = 1;
        params.EnableAutoDepthStencil = autoDepth;
        params.AutoDepthStencilFormat = D3DFMT_D24S8;
        return d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device);
    }
    // Reaches the calls that are not part of IDirect3DDevice9, such as the memory budget. The cast
    // holds because the device comes from cKRSoftwareDirect3D9.
    cKRSoftwareDirect3DDevice9* Soft() { return static_cast<cKRSoftwareDirect3DDevice9*>(device); }
    // The pixel at (x, y) of a locked 32-bit surface.
    static uint32_t Pixel32(IDirect3DSurface9* surface, int x, int y) {
        // The surface must be lockable and not locked already. Rows are Pitch bytes apart, which
        // may be more than width * 4, so the address is y * Pitch + x * 4. The lock is given back
        // before returning, so several pixels can be read in a row.
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t value;
        std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
        surface->UnlockRect();
        return value;
    }
    // The back buffer as presented, read through the front-buffer copy.
    uint32_t PresentedPixel(int x, int y) {
        // The copy is a system-memory A8R8G8B8 surface of the back buffer's size, the kind
        // GetFrontBufferData fills. The frame must have been presented before; a clear alone does
        // not reach the front buffer.
        Held<IDirect3DSurface9> copy;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(params.BackBufferWidth, params.BackBufferHeight,
                                                      D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
                  D3D_OK);
        EXPECT_EQ(device->GetFrontBufferData(0, copy), D3D_OK);
        return Pixel32(copy, x, y);
    }

    cKRSoftwareDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS params{};
};

// Notes the last frame it was given. It copies the values it needs instead of keeping the frame's
// pointer, so the test can look at them after Present has returned.
class RecordingTarget final : public cIKRD3DPresentTarget {
public:
    bool PresentFrame(HWND window, const sKRD3DFrame& frame, const RECT*, const RECT*) override {
        lastWindow = window;
        width = frame.width;
        height = frame.height;
        // The first four bytes are the top left pixel of the frame.
        std::memcpy(&firstPixel, frame.pixels, 4);
        ++frames;
        return true;
    }
    // A fixed answer, different from the fixture's 64 x 32, so a size taken from here cannot be
    // mistaken for the usual one.
    bool GetClientSize(HWND, uint32_t* w, uint32_t* h) override {
        *w = 320;
        *h = 200;
        return true;
    }
    HWND lastWindow = nullptr;
    uint32_t width = 0, height = 0, firstPixel = 0;
    int frames = 0;
};

TEST_F(SoftwareDevice9Test, ClearedFrameIsPresentedToTheTargetAndReadableHeadless) {
    // No target is installed yet, so this first frame goes through the headless path and is
    // checked by reading the front buffer back.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF404080, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(PresentedPixel(63, 31), 0xFF404080u);

    RecordingTarget target;
    KRD3DSetPresentTarget(&target);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    // The third argument overrides the destination window. The handle 7 is no real window; it need
    // only arrive at the target unchanged.
    const HRESULT presented = device->Present(nullptr, nullptr, reinterpret_cast<HWND>(7), nullptr);
    // Taken out before the first assertion that can leave the test. ASSERT_EQ returns on failure,
    // and the global pointer would then refer to a target that no longer exists.
    KRD3DSetPresentTarget(nullptr);
    ASSERT_EQ(presented, D3D_OK);
    EXPECT_EQ(target.frames, 1);
    EXPECT_EQ(target.lastWindow, reinterpret_cast<HWND>(7));
    EXPECT_EQ(target.width, 64u);
    EXPECT_EQ(target.height, 32u);
    // The top byte is masked off because the X8R8G8B8 back buffer gives it no meaning.
    EXPECT_EQ(target.firstPixel & 0x00FFFFFF, 0x0000FF00u);

    // Present inside a scene is refused.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    // The scene was closed by the call above, so a second EndScene has nothing to end.
    EXPECT_EQ(device->EndScene(), D3DERR_INVALIDCALL);
}

TEST_F(SoftwareDevice9Test, WindowWithoutSizeTakesTheTargetsClientSize) {
    RecordingTarget target;
    KRD3DSetPresentTarget(&target);
    // The fixture's device must go before Create overwrites the pointer. Clearing it as well keeps
    // TearDown from releasing it a second time should the new creation fail.
    device->Release();
    device = nullptr;
    // A size of 0 x 0 asks for the window's client size, which the installed target gives as 320 x
    // 200. The result is kept and checked after the target is taken out, so a failure cannot leave
    // the global pointer set.
    const HRESULT created = Create(0, 0, false);
    KRD3DSetPresentTarget(nullptr);
    ASSERT_EQ(created, D3D_OK);
    // The chosen size is written back into the caller's parameters, and the default viewport
    // covers the same area.
    EXPECT_EQ(params.BackBufferWidth, 320u);
    EXPECT_EQ(params.BackBufferHeight, 200u);
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 320u);
}

TEST_F(SoftwareDevice9Test, ClearKeepsToTheViewportAndItsRectangles) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // Covers x from 8 to 23 and y from 4 to 11. Clears after this are cut to that area, even with
    // rectangles that reach beyond it.
    const D3DVIEWPORT9 viewport{8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    // Has no pixel in common with the viewport. The clear still succeeds and paints nothing, so
    // (45, 25) stays black; an empty intersection must not be taken as no rectangle, which would
    // clear everything.
    const RECT outside{40, 20, 50, 30};
    EXPECT_EQ(device->Clear(1, &outside, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3D_OK);
    // The right and bottom edges are exclusive, so the overlap with the viewport is x 8 to 9 and y
    // 4 to 5. The checks below take its first and last pixel and the neighbours just outside, (7,
    // 4) and (10, 5).
    const RECT straddling{0, 0, 10, 6};
    EXPECT_EQ(device->Clear(1, &straddling, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    device->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(PresentedPixel(45, 25), 0xFF000000u);
    EXPECT_EQ(PresentedPixel(7, 4), 0xFF000000u);
    EXPECT_EQ(PresentedPixel(8, 4), 0xFFFF0000u);
    EXPECT_EQ(PresentedPixel(9, 5), 0xFFFF0000u);
    EXPECT_EQ(PresentedPixel(10, 5), 0xFF000000u);
    // Stencil needs a stencil format; depth needs a depth surface.
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 3), D3D_OK);
    // The stencil clear above worked on the fixture's D24S8 buffer. With that unbound, a depth
    // clear has no surface to write and is refused.
    device->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(SoftwareDevice9Test, TextureLevelsFollowTheSizeAndTheLevelLimit) {
    struct Case {
        // A levels value of 0 asks for the full chain down to 1 x 1; made is the count expected,
        // or 0 where creation is refused. For 256 x 64 the larger side halves eight times, which
        // makes 9 levels, so asking for 12 is too many. For 5 x 3 the sizes round down: 5 x 3, 2 x
        // 1, 1 x 1.
        uint32_t width, height, levels;
        HRESULT result;
        uint32_t made;
    } const cases[] = {
        {256, 64, 0, D3D_OK, 9}, {1, 1, 0, D3D_OK, 1}, {256, 64, 12, D3DERR_INVALIDCALL, 0}, {5, 3, 0, D3D_OK, 3},
    };
    for (const Case& c : cases) {
        Held<IDirect3DTexture9> texture;
        EXPECT_EQ(device->CreateTexture(c.width, c.height, c.levels, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                        nullptr),
                  c.result);
        // A refused creation leaves the holder empty, so there are no levels to look at.
        if (!texture) continue;
        EXPECT_EQ(texture->GetLevelCount(), c.made);
        D3DSURFACE_DESC last{};
        // The last level is 1 x 1 even when the sides differ: the shorter side stops at 1 while
        // the longer one goes on halving.
        texture->GetLevelDesc(c.made - 1, &last);
        EXPECT_EQ(last.Width, 1u);
        EXPECT_EQ(last.Height, 1u);
    }
}

TEST_F(SoftwareDevice9Test, LockRectanglesFollowTheLockRules) {
    Held<IDirect3DTexture9> managed;
    ASSERT_EQ(device->CreateTexture(64, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    D3DLOCKED_RECT whole{}, part{};
    ASSERT_EQ(managed->LockRect(0, &whole, nullptr, 0), D3D_OK);
    // 64 pixels of 4 bytes each, with no padding.
    EXPECT_EQ(whole.Pitch, 256);
    EXPECT_EQ(managed->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    ASSERT_EQ(managed->UnlockRect(0), D3D_OK);
    EXPECT_EQ(managed->UnlockRect(0), D3DERR_INVALIDCALL);
    const RECT inside{3, 5, 10, 6};
    ASSERT_EQ(managed->LockRect(0, &part, &inside, D3DLOCK_READONLY), D3D_OK);
    // The address from the earlier full lock still serves as the base, since locking again without
    // discard gives the same storage. The part begins 5 rows and 3 pixels in: 1280 + 12 = 1292
    // bytes.
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), 5 * 256 + 3 * 4);
    managed->UnlockRect(0);
    // In order: one pixel past the right edge of 64, a negative left edge, an empty width, and a
    // bottom edge past 32. A refused lock must leave the level unlocked, or the later cases would
    // fail for the wrong reason.
    const RECT bad[] = {{0, 0, 65, 1}, {-1, 0, 2, 2}, {4, 4, 4, 8}, {0, 30, 8, 33}};
    for (const RECT& r : bad) EXPECT_EQ(managed->LockRect(0, &part, &r, 0), D3DERR_INVALIDCALL);

    // Block-compressed: whole 4 x 4 blocks; {8, 4} is one block row and two blocks in.
    Held<IDirect3DTexture9> dxt;
    ASSERT_EQ(device->CreateTexture(64, 64, 1, 0, D3DFMT_DXT1, D3DPOOL_SYSTEMMEM, &dxt, nullptr), D3D_OK);
    ASSERT_EQ(dxt->LockRect(0, &whole, nullptr, 0), D3D_OK);
    dxt->UnlockRect(0);
    // 64 pixels are 16 blocks across, and a DXT1 block takes 8 bytes, so the pitch of 128 covers
    // one row of blocks and not one row of pixels.
    EXPECT_EQ(whole.Pitch, 16 * 8);
    const RECT block{8, 4, 16, 8};
    ASSERT_EQ(dxt->LockRect(0, &part, &block, 0), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), whole.Pitch + 2 * 8);
    dxt->UnlockRect(0);
    // The left edge of 2 falls inside a block, and a lock cannot address part of a block.
    const RECT unaligned{2, 0, 8, 4};
    EXPECT_EQ(dxt->LockRect(0, &part, &unaligned, 0), D3DERR_INVALIDCALL);

    // Video-memory textures lock only when dynamic; render targets only when lockable.
    Held<IDirect3DTexture9> fixed, dynamic;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &fixed, nullptr), D3D_OK);
    EXPECT_EQ(fixed->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &dynamic, nullptr),
              D3D_OK);
    EXPECT_EQ(dynamic->LockRect(0, &part, nullptr, 0), D3D_OK);
    dynamic->UnlockRect(0);
    Held<IDirect3DSurface9> target, back;
    // The last number before the output pointer asks for a lockable target; it is 0 here, so the
    // lock below is refused.
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr), D3D_OK);
    EXPECT_EQ(target->LockRect(&part, nullptr, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(back->LockRect(&part, nullptr, 0), D3DERR_INVALIDCALL);  // no lockable back buffer asked
}

TEST_F(SoftwareDevice9Test, DiscardGivesFreshStorageAndLocksNest) {
    Held<IDirect3DVertexBuffer9> buffer;
    ASSERT_EQ(device->CreateVertexBuffer(4096, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer,
                                         nullptr),
              D3D_OK);
    void *first = nullptr, *second = nullptr, *nested = nullptr;
    // Offset 0 with size 0 locks the whole buffer.
    ASSERT_EQ(buffer->Lock(0, 0, &first, D3DLOCK_DISCARD), D3D_OK);
    static_cast<uint8_t*>(first)[100] = 42;
    ASSERT_EQ(buffer->Lock(100, 4, &nested, D3DLOCK_NOOVERWRITE), D3D_OK);  // nested
    EXPECT_EQ(nested, static_cast<uint8_t*>(first) + 100);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    // Two locks are open, so two unlocks succeed and the third finds nothing locked. The count has
    // to return to zero exactly, or the discard further down would still be nested in an older
    // lock.
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    // Without discard the same storage comes back, with the 42 written earlier still at byte 100.
    ASSERT_EQ(buffer->Lock(0, 0, &second, D3DLOCK_NOOVERWRITE), D3D_OK);
    EXPECT_EQ(second, first);
    EXPECT_EQ(static_cast<uint8_t*>(second)[100], 42);
    buffer->Unlock();
    ASSERT_EQ(buffer->Lock(0, 0, &second, D3DLOCK_DISCARD), D3D_OK);
    // The first address is compared only as a value here; a discard may leave it pointing at
    // storage the buffer no longer uses.
    EXPECT_NE(second, first);
    buffer->Unlock();
    // 4000 + 100 = 4100 runs past the 4096 bytes of the buffer.
    EXPECT_EQ(buffer->Lock(4000, 100, &second, 0), D3DERR_INVALIDCALL);
    // A dynamic texture level discards too.
    Held<IDirect3DTexture9> texture;
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
              D3D_OK);
    D3DLOCKED_RECT a{}, b{};
    texture->LockRect(0, &a, nullptr, 0);
    texture->UnlockRect(0);
    texture->LockRect(0, &b, nullptr, D3DLOCK_DISCARD);
    texture->UnlockRect(0);
    EXPECT_NE(a.pBits, b.pBits);
}

TEST_F(SoftwareDevice9Test, VideoMemoryBudgetFailsCleanlyAndEvictsManagedTextures) {
    const uint64_t swapChain = Soft()->GetVideoMemoryUsed();  // back, front and depth buffers
    // Three buffers of 64 x 32 pixels at 4 bytes make 24576 bytes. The budget below is set on top
    // of this, so exactly 300000 bytes are free for the test's own resources.
    EXPECT_EQ(swapChain, 3u * 64 * 32 * 4);
    Soft()->SetVideoMemoryBudget(swapChain + 300000);
    EXPECT_EQ(device->GetAvailableTextureMem(), 300000u);
    // A reported figure off from the truth, as drivers' are, stays within 32 bits.
    Soft()->SetReportedMemoryError(100000);
    EXPECT_EQ(device->GetAvailableTextureMem(), 400000u);
    Soft()->SetReportedMemoryError(-400000);
    // 300000 - 400000 would be negative; the reported figure stops at 0 instead of wrapping round
    // to a huge unsigned one.
    EXPECT_EQ(device->GetAvailableTextureMem(), 0u);
    // The error is taken out again so the sums that follow show the true figure.
    Soft()->SetReportedMemoryError(0);

    Held<IDirect3DTexture9> managed;
    ASSERT_EQ(device->CreateTexture(128, 128, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    EXPECT_EQ(device->GetAvailableTextureMem(), 300000u);  // not resident yet
    managed->PreLoad();
    // Managed textures count against the budget once they are loaded. Level 0 takes 128 * 128 * 4
    // = 65536 bytes and level 1 a quarter of that, 16384, which leaves 218080.
    EXPECT_EQ(device->GetAvailableTextureMem(), 300000u - (65536 + 16384));
    // A lower level of detail keeps fewer levels resident.
    EXPECT_EQ(managed->SetLOD(1), 0u);
    // With the most detailed level set to 1, the 65536 bytes of level 0 are given back and only
    // level 1 stays resident.
    EXPECT_EQ(device->GetAvailableTextureMem(), 300000u - 16384);
    EXPECT_EQ(managed->GetLOD(), 1u);

    Held<IDirect3DTexture9> big, fits;
    // 512 * 512 * 4 = 1048576 bytes exceed the whole budget, so evicting managed textures could
    // not make room. The output pointer must stay null on failure, as the holder would otherwise
    // release it.
    EXPECT_EQ(device->CreateTexture(512, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &big, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(big.p, nullptr);
    Held<IDirect3DVertexBuffer9> buffer;
    EXPECT_EQ(device->CreateVertexBuffer(400000, 0, 0, D3DPOOL_DEFAULT, &buffer, nullptr), D3DERR_OUTOFVIDEOMEMORY);
    // 270 x 270 x 4 = 291600 bytes fit only once the managed texture is evicted.
    ASSERT_EQ(device->CreateTexture(270, 270, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &fits, nullptr), D3D_OK);
    // Before the eviction 283616 bytes were free, too few for 291600. Afterwards 8400 are left,
    // which shows that the managed texture's 16384 bytes no longer count.
    EXPECT_EQ(device->GetAvailableTextureMem(), 300000u - 291600);
    // Released early to check that its memory comes back. The pointer is cleared so that the
    // holder does not release it again.
    fits.p->Release();
    fits.p = nullptr;
    EXPECT_EQ(device->GetAvailableTextureMem(), 300000u);
    // Loads the managed texture once more, so that the explicit eviction below has something to
    // remove.
    managed->PreLoad();
    EXPECT_EQ(device->EvictManagedResources(), D3D_OK);
    EXPECT_EQ(device->GetAvailableTextureMem(), 300000u);
    // System-memory resources never count.
    Held<IDirect3DTexture9> system;
    // At 1048576 bytes this is larger than the entire budget and still succeeds.
    EXPECT_EQ(device->CreateTexture(512, 512, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
}

TEST_F(SoftwareDevice9Test, CopiesKeepThePoolAndFormatRules) {
    Held<IDirect3DSurface9> system, system565, plain;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &system565, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(16, 16, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &plain, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(system->LockRect(&locked, nullptr, 0), D3D_OK);
    // Gives each pixel its own number, y * 8 + x, so a copied pixel tells which source position it
    // came from.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] = uint32_t(y * 8 + x);
    system->UnlockRect();

    // Takes x 2 to 5 and y 1 to 2, a block of 4 x 2, and puts it at (10, 12). Its first pixel (2,
    // 1) holds 10 and must land on (10, 12); its last, (5, 2), holds 21 and must land on (13, 13).
    const RECT part{2, 1, 6, 3};
    const POINT at{10, 12};
    EXPECT_EQ(device->UpdateSurface(system, &part, plain, &at), D3D_OK);
    EXPECT_EQ(Pixel32(plain, 10, 12), 1u * 8 + 2);
    EXPECT_EQ(Pixel32(plain, 13, 13), 2u * 8 + 5);
    EXPECT_EQ(device->UpdateSurface(plain, nullptr, system, nullptr), D3DERR_INVALIDCALL);      // wrong pools
    EXPECT_EQ(device->UpdateSurface(system565, nullptr, plain, nullptr), D3DERR_INVALIDCALL);   // formats differ
    // The full 8 x 8 source placed at 12 would reach 20 on a 16 x 16 surface. The copy is refused
    // as a whole instead of being cut to fit.
    const POINT overhang{12, 12};
    EXPECT_EQ(device->UpdateSurface(system, nullptr, plain, &overhang), D3DERR_INVALIDCALL);  // leaves the surface

    // Render target data goes to system memory of the same size and format.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF123456, 1.0f, 0);
    Held<IDirect3DSurface9> back, readback, wrongSize;
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(64, 32, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &readback, nullptr),
              D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(back, readback), D3D_OK);
    EXPECT_EQ(Pixel32(readback, 63, 31) & 0xFFFFFF, 0x123456u);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(32, 32, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &wrongSize, nullptr),
              D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(back, wrongSize), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderTargetData(plain, readback), D3DERR_INVALIDCALL);  // not a render target

    // StretchRect: equal sizes copy unscaled at another place; 2:1 point halves.
    Held<IDirect3DSurface9> target;
    // Made lockable, unlike the default target in the lock test, so that Pixel32 can read the
    // results directly.
    ASSERT_EQ(device->CreateRenderTarget(16, 16, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &target, nullptr), D3D_OK);
    device->ColorFill(target, nullptr, 0xFF000000);
    // Picks up the block that UpdateSurface placed in plain, so the same two numbers, 10 and 21,
    // are expected again at the corners of the new place.
    const RECT from{10, 12, 14, 14}, to{0, 0, 4, 2};
    ASSERT_EQ(device->StretchRect(plain, &from, target, &to, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(Pixel32(target, 0, 0) & 0xFFFFFF, 1u * 8 + 2);
    EXPECT_EQ(Pixel32(target, 3, 1) & 0xFFFFFF, 2u * 8 + 5);
    // Halves an 8 x 4 area of the back buffer to 4 x 2. The back buffer has one colour throughout,
    // so (11, 9), the last pixel of the destination, shows that the scaled area was filled to its
    // end.
    const RECT wide{0, 0, 8, 4}, half{8, 8, 12, 10};
    ASSERT_EQ(device->StretchRect(back, &wide, target, &half, D3DTEXF_POINT), D3D_OK);
    EXPECT_EQ(Pixel32(target, 11, 9) & 0xFFFFFF, 0x123456u);
    // The source is in system memory, which StretchRect does not accept; UpdateSurface is the call
    // for that direction.
    EXPECT_EQ(device->StretchRect(system, nullptr, target, nullptr, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    // The two areas share x and y from 2 to 3, and a copy within one surface must not overlap
    // itself.
    const RECT overlapA{0, 0, 4, 4}, overlapB{2, 2, 6, 6};
    EXPECT_EQ(device->StretchRect(target, &overlapA, target, &overlapB, D3DTEXF_NONE), D3DERR_INVALIDCALL);
    Held<IDirect3DSurface9> depth;
    ASSERT_EQ(device->CreateDepthStencilSurface(64, 32, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, 0, &depth, nullptr),
              D3D_OK);
    Held<IDirect3DSurface9> autoDepth;
    ASSERT_EQ(device->GetDepthStencilSurface(&autoDepth), D3D_OK);
    // Depth copies work between whole surfaces of the same size and format. The same pair with a
    // rectangle is refused next, even though both rectangles are equal.
    EXPECT_EQ(device->StretchRect(autoDepth, nullptr, depth, nullptr, D3DTEXF_NONE), D3D_OK);
    EXPECT_EQ(device->StretchRect(autoDepth, &overlapA, depth, &overlapA, D3DTEXF_NONE), D3DERR_INVALIDCALL);
}

TEST_F(SoftwareDevice9Test, UpdateTextureCopiesFromTheMatchingSourceLevel) {
    Held<IDirect3DTexture9> source, dest;
    ASSERT_EQ(device->CreateTexture(16, 16, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &source, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &dest, nullptr), D3D_OK);
    // The source has 5 levels, from 16 x 16 down to 1 x 1. Marking the first pixel of each with
    // 100 + level makes it possible to tell which one a copied level came from.
    for (uint32_t level = 0; level < source->GetLevelCount(); ++level) {
        D3DLOCKED_RECT locked{};
        source->LockRect(level, &locked, nullptr, 0);
        *static_cast<uint32_t*>(locked.pBits) = 100 + level;
        source->UnlockRect(level);
    }
    ASSERT_EQ(device->UpdateTexture(source, dest), D3D_OK);
    for (uint32_t level = 0; level < dest->GetLevelCount(); ++level) {
        Held<IDirect3DSurface9> surface;
        dest->GetSurfaceLevel(level, &surface);
        // The destination's own levels do not lock; read through StretchRect into a target.
        Held<IDirect3DSurface9> target, readback;
        D3DSURFACE_DESC desc{};
        surface->GetDesc(&desc);
        device->CreateRenderTarget(desc.Width, desc.Height, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 1, &target,
                                   nullptr);
        ASSERT_EQ(device->StretchRect(surface, nullptr, target, nullptr, D3DTEXF_NONE), D3D_OK);
        // Levels are matched by size, not by index: the 8 x 8 level 0 of the destination takes the
        // source's level 1, marked 101. The last, level 3, takes level 4 with 104.
        EXPECT_EQ(Pixel32(target, 0, 0), 100 + level + 1);
    }
    Held<IDirect3DTexture9> other;
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &other, nullptr), D3D_OK);
    // The sizes fit, but A8R8G8B8 and X8R8G8B8 are different formats, and the texture copy does
    // not convert.
    EXPECT_EQ(device->UpdateTexture(other, dest), D3DERR_INVALIDCALL);
}

TEST_F(SoftwareDevice9Test, ResetNeedsVideoMemoryResourcesGoneAndRestoresDefaults) {
    Held<IDirect3DTexture9> managed;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    D3DLOCKED_RECT locked{};
    // Written before the reset so that the contents can be checked after it: managed textures have
    // to survive, while video-memory ones must be gone.
    managed->LockRect(0, &locked, nullptr, 0);
    *static_cast<uint32_t*>(locked.pBits) = 0xCAFEF00D;
    managed->UnlockRect(0);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    device->SetTexture(0, managed);

    // A plain pointer, because this texture has to be released in the middle of the test, between
    // the refused reset and the successful one.
    IDirect3DTexture9* video = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &video, nullptr),
              D3D_OK);
    D3DPRESENT_PARAMETERS bigger = params;
    bigger.BackBufferWidth = 128;
    bigger.BackBufferHeight = 96;
    // The refusal is not without effect: the device stays in the not-reset state until a later
    // Reset succeeds.
    EXPECT_EQ(device->Reset(&bigger), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    video->Release();
    ASSERT_EQ(device->Reset(&bigger), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // Starts from a value that is neither the old state nor the default, so a read that wrote
    // nothing would be noticed.
    uint32_t value = 7;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, 0u);
    device->GetRenderState(D3DRS_ZENABLE, &value);
    // Depth testing is on by default here because the parameters ask for an automatic depth
    // buffer.
    EXPECT_EQ(value, 1u);
    Held<IDirect3DBaseTexture9> bound;
    device->GetTexture(0, &bound);
    // Reset unbinds the texture from stage 0 and drops the device's reference to it; the test's
    // own holder keeps the texture alive.
    EXPECT_EQ(bound.p, nullptr);
    Held<IDirect3DSurface9> back;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 128u);
    D3DVIEWPORT9 viewport{};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Height, 96u);
    managed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY);
    EXPECT_EQ(*static_cast<uint32_t*>(locked.pBits), 0xCAFEF00Du);
    managed->UnlockRect(0);

    // Present reports the loss itself, while TestCooperativeLevel already says that a reset is
    // possible. The back buffer is still held by the test at this point, and the reset is expected
    // to succeed all the same, unlike with the video texture above.
    Soft()->MarkLost();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Reset(&bigger), D3D_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

// Stands in for the real drawing and keeps the last call, together with one render state, for
// checking after the draw.
class RecordingRasterizer final : public cIKRD3DRasterizer {
public:
    HRESULT Draw(IDirect3DDevice9*, const sKRD3DDeviceState& state, const sKRD3DDrawCall& call) override {
        last = call;
        // Read from the state passed with the call, which shows that settings made earlier on the
        // device travel along with the draw.
        blend = state.renderStates[D3DRS_ALPHABLENDENABLE];
        ++draws;
        return D3D_OK;
    }
    sKRD3DDrawCall last;
    uint32_t blend = 0;
    int draws = 0;
};

TEST_F(SoftwareDevice9Test, DrawsReachTheRasterizerInsideAScene) {
    // Three vertices of 16 bytes, matching the stride given below; the values do not matter
    // because nothing is drawn from them.
    const float vertices[12] = {};
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 16), D3DERR_INVALIDCALL);  // no scene
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Making the device installed the default rasterizer; without any, draws are refused.
    EXPECT_EQ(KRD3DGetRasterizer(), KRD3DDefaultRasterizer());
    KRD3DSetRasterizer(nullptr);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 16), E_NOTIMPL);  // no rasterizer
    // The missing index buffer is reported even though there is no rasterizer either, so the check
    // of the call's own needs comes before the one that gives E_NOTIMPL.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1), D3DERR_INVALIDCALL);  // no indices

    RecordingRasterizer rasterizer;
    KRD3DSetRasterizer(&rasterizer);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    // No vertex stream is bound. The device passes the call on regardless, and the recorder does
    // not read vertices.
    const HRESULT drawn = device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2);
    // The default is put back before the checks, so the global pointer does not outlast the local
    // recorder.
    KRD3DSetRasterizer(KRD3DDefaultRasterizer());
    EXPECT_EQ(drawn, D3D_OK);
    EXPECT_EQ(rasterizer.draws, 1);
    EXPECT_EQ(rasterizer.last.type, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(rasterizer.last.startVertex, 4u);
    EXPECT_EQ(rasterizer.last.primitiveCount, 2u);
    EXPECT_EQ(rasterizer.blend, 1u);
    device->EndScene();
}

TEST_F(SoftwareDevice9Test, EventQueriesSignalAtOnce) {
    // A null output pointer asks whether the query type is supported without creating an object.
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, nullptr), D3D_OK);
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr), D3DERR_NOTAVAILABLE);
    Held<IDirect3DQuery9> query;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
    ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
    int32_t done = 0;
    // One call is enough: the event counts as reached as soon as it is issued, so no polling loop
    // is needed, and the starting 0 must have become 1.
    EXPECT_EQ(query->GetData(&done, sizeof done, D3DGETDATA_FLUSH), D3D_OK);
    EXPECT_EQ(done, 1);
}

TEST_F(SoftwareDevice9Test, StateIsRecordedAndObjectsHeld) {
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, 2, 0, 0, 0}, D3DDECL_END};
    Held<IDirect3DVertexDeclaration9> declaration, bound;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    device->SetVertexDeclaration(declaration);
    ASSERT_EQ(device->GetVertexDeclaration(&bound), D3D_OK);
    // The very object that was set comes back, not an equal copy.
    EXPECT_EQ(bound.p, declaration.p);
    uint32_t count = 0;
    // A null array asks for the number of elements alone. The end marker is counted, so one real
    // element gives 2.
    declaration->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 2u);

    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float back[8] = {};
    // Software vertex processing holds 1024 float registers.
    EXPECT_EQ(device->SetVertexShaderConstantF(1022, constants, 2), D3D_OK);
    // Registers 1023 and 1024 would be needed, but the last one is 1023. The call before filled
    // 1022 and 1023, so back[7] is the fourth value of the last register.
    EXPECT_EQ(device->SetVertexShaderConstantF(1023, constants, 2), D3DERR_INVALIDCALL);
    device->GetVertexShaderConstantF(1022, back, 2);
    EXPECT_EQ(back[7], 8.0f);
    // The smallest program that is accepted: a vs_1_1 version token followed directly by the end
    // token.
    const uint32_t shader[] = {0xFFFE0101, 0x0000FFFF};
    Held<IDirect3DVertexShader9> vs;
    EXPECT_EQ(device->CreateVertexShader(shader, &vs), D3D_OK);
    Held<IDirect3DPixelShader9> ps;
    EXPECT_EQ(device->CreatePixelShader(shader, &ps), D3DERR_INVALIDCALL);  // a vertex program
    uint32_t value = 0;
    device->GetTextureStageState(1, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, 1u);  // disabled
    device->GetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_MAGFILTER, &value);
    // Reads the default of a vertex texture sampler, whose indices lie apart from the pixel
    // samplers, so the state storage has to cover that range as well.
    EXPECT_EQ(value, uint32_t(D3DTEXF_POINT));
    Held<IDirect3DTexture9> system;
    device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr);
    EXPECT_EQ(device->SetTexture(0, system), D3DERR_INVALIDCALL);
}

// A constant may hold the end token's bits; the program still ends at its real end token.
TEST_F(SoftwareDevice9Test, ShaderLengthIsFoundByWalkingItsInstructions) {
    // The tokens run: version, def instruction, its destination register, then four values. That
    // makes tokens[3] the first constant.
    std::vector<uint32_t> tokens;
    std::string messages;
    ASSERT_TRUE(KRAssembleShader("ps_2_0\ndef c0, 1, 0, 0, 1\nmov oC0, c0\n", nullptr, &tokens, &messages)) << messages;
    tokens[3] = 0x0000FFFF;  // the first value of the def
    Held<IDirect3DPixelShader9> ps;
    ASSERT_EQ(device->CreatePixelShader(tokens.data(), &ps), D3D_OK);
    uint32_t size = 0;
    ASSERT_EQ(ps->GetFunction(nullptr, &size), D3D_OK);
    // GetFunction reports the size in bytes. A plain search for the end token would stop at
    // tokens[3] and give 16 bytes, cutting the program off inside its def.
    EXPECT_EQ(size, tokens.size() * sizeof(uint32_t));

    // The end token is there, but an opcode the walk does not know comes before it, so the program
    // is refused instead of being measured by guesswork.
    const uint32_t unknown[] = {0xFFFF0200, 0x00007777, 0x0000FFFF};
    Held<IDirect3DPixelShader9> refused;
    EXPECT_EQ(device->CreatePixelShader(unknown, &refused), D3DERR_INVALIDCALL);
}

}  // namespace

namespace {

// A triangle through ProcessVertices, by a vertex program and by the fixed-function
// transform, into screen positions: the viewport mapping the rasterizer draws with.
TEST_F(SoftwareDevice9Test, ProcessVerticesGivesTheScreenPositionsOfTheVertexStage) {
    // 16 bytes with the position first and the colour at 12, the layout that D3DFVF_XYZ |
    // D3DFVF_DIFFUSE describes.
    struct sIn {
        float x, y, z;
        uint32_t colour;
    };
    const sIn in[3] = {{-1, 1, 0, 0xFF0000FF}, {1, 1, 0.5f, 0xFF00FF00}, {0, -1, 1, 0xFFFF0000}};
    Held<IDirect3DVertexBuffer9> source, out;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof(in), 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &source, nullptr),
              D3D_OK);
    void* bytes = nullptr;
    ASSERT_EQ(source->Lock(0, 0, &bytes, 0), D3D_OK);
    std::memcpy(bytes, in, sizeof(in));
    source->Unlock();
    constexpr uint32_t kOutFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    // Four floats for the position with rhw, then the 4-byte colour.
    constexpr uint32_t kOutStride = 20;
    // Room for four vertices. Three written from index 1 end exactly at the last one, while three
    // from index 2 would need a fifth and are refused at the end of the test.
    ASSERT_EQ(device->CreateVertexBuffer(4 * kOutStride, 0, kOutFVF, D3DPOOL_MANAGED, &out, nullptr), D3D_OK);
    device->SetStreamSource(0, source, 0, sizeof(sIn));
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    D3DVIEWPORT9 viewport{8, 4, 48, 24, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    device->SetRenderState(D3DRS_LIGHTING, 0);  // the vertex colours pass unlit
    // Screen x = 8 + (1 + x) * 24, y = 4 + (1 - y) * 12, z as given, rhw 1.
    const float expected[3][4] = {{8, 4, 0, 1}, {56, 4, 0.5f, 1}, {32, 28, 1, 1}};

    // vs_1_1: dcl_position v0; dcl_color v1; mov oPos, v0; mov oD0, v1
    const uint32_t program[] = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0000001F, 0x8000000A,
                                0x900F0001, 0x00000001, 0xC00F0000, 0x90E40000, 0x00000001, 0xD00F0000,
                                0x90E40001, 0x0000FFFF};
    Held<IDirect3DVertexShader9> shader;
    ASSERT_EQ(device->CreateVertexShader(program, &shader), D3D_OK);
    // Both ways must give the same numbers. The program copies the position through unchanged, and
    // the fixed-function transforms are still at their identity defaults, so the viewport mapping
    // is what moves the vertices.
    for (bool useProgram : {true, false}) {
        SCOPED_TRACE(useProgram ? "program" : "fixed function");
        device->SetVertexShader(useProgram ? shader.p : nullptr);
        // Reads from source vertex 0 and writes from destination vertex 1, which is why the checks
        // below skip the first 20 bytes of the buffer.
        ASSERT_EQ(device->ProcessVertices(0, 1, 3, out, nullptr, 0), D3D_OK);
        ASSERT_EQ(out->Lock(0, 0, &bytes, D3DLOCK_READONLY), D3D_OK);
        for (int v = 0; v < 3; ++v) {
            float position[4];
            uint32_t colour = 0;
            std::memcpy(position, static_cast<uint8_t*>(bytes) + (v + 1) * kOutStride, sizeof(position));
            std::memcpy(&colour, static_cast<uint8_t*>(bytes) + (v + 1) * kOutStride + 16, 4);
            for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(position[c], expected[v][c]) << v << "," << c;
            EXPECT_EQ(colour, in[v].colour);
        }
        out->Unlock();
    }
    // A range beyond the destination is refused.
    EXPECT_EQ(device->ProcessVertices(0, 2, 3, out, nullptr, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->ProcessVertices(0, 0, 3, nullptr, nullptr, 0), D3DERR_INVALIDCALL);
}

// Calls in a row keep the input and output layouts they made only while those stay: the
// same vertices laid out two ways, by a vertex format and by declarations (a second object
// with the same elements among them), into two output layouts, come out the same each time.
TEST_F(SoftwareDevice9Test, ProcessVerticesFollowsEachCallsLayouts) {
    struct sFormatVertex {
        float x, y, z;
        uint32_t colour;
    };
    // The same fields with the colour first. Both layouts take 16 bytes, so one stride serves
    // either source and a mistake in the layout shows up as wrong values.
    struct sDeclaredVertex {
        uint32_t colour;
        float x, y, z;
    };
    const sFormatVertex formatted[2] = {{-1, 1, 0, 0xFF0000FF}, {1, -1, 0.5f, 0x8000FF00}};
    const sDeclaredVertex declared[2] = {{0xFF0000FF, -1, 1, 0}, {0x8000FF00, 1, -1, 0.5f}};
    // Makes a managed vertex buffer filled with the given bytes. A format of 0 creates it without
    // a vertex format, as for the declared layout, where the declaration alone describes the
    // contents.
    auto buffer = [&](const void* data, uint32_t bytes, uint32_t fvf) {
        Held<IDirect3DVertexBuffer9> b;
        EXPECT_EQ(device->CreateVertexBuffer(bytes, 0, fvf, D3DPOOL_MANAGED, &b, nullptr), D3D_OK);
        void* at = nullptr;
        EXPECT_EQ(b->Lock(0, 0, &at, 0), D3D_OK);
        std::memcpy(at, data, bytes);
        b->Unlock();
        return b;
    };
    Held<IDirect3DVertexBuffer9> formatSource = buffer(formatted, sizeof(formatted), D3DFVF_XYZ | D3DFVF_DIFFUSE);
    Held<IDirect3DVertexBuffer9> declaredSource = buffer(declared, sizeof(declared), 0);
    const D3DVERTEXELEMENT9 inputElements[] = {{0, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                               {0, 4, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END};
    // Colour first, then the position: the other way round from the buffer's own format.
    const D3DVERTEXELEMENT9 outputElements[] = {{0, 0, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                                {0, 4, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0}, D3DDECL_END};
    // The second input object has equal elements at another address, so layouts kept from an
    // earlier call must give the right result whether they are matched by object or by content.
    Held<IDirect3DVertexDeclaration9> input, sameInput, output;
    ASSERT_EQ(device->CreateVertexDeclaration(inputElements, &input), D3D_OK);
    ASSERT_EQ(device->CreateVertexDeclaration(inputElements, &sameInput), D3D_OK);
    ASSERT_EQ(device->CreateVertexDeclaration(outputElements, &output), D3D_OK);
    Held<IDirect3DVertexBuffer9> out;
    ASSERT_EQ(device->CreateVertexBuffer(2 * 20, 0, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_MANAGED, &out, nullptr),
              D3D_OK);
    D3DVIEWPORT9 viewport{0, 0, 64, 32, 0.0f, 1.0f};
    device->SetViewport(&viewport);
    device->SetRenderState(D3DRS_LIGHTING, 0);
    // The viewport maps x as (1 + x) * 32 and y as (1 - y) * 16, so (-1, 1) gives (0, 0) and (1,
    // -1) gives (64, 32).
    const float expected[2][4] = {{0, 0, 0, 1}, {64, 32, 0.5f, 1}};
    struct sStep {
        const char* name;
        IDirect3DVertexDeclaration9* input;  // null: the vertex format
        IDirect3DVertexDeclaration9* output;  // null: the destination's format
    };
    // The order matters: neighbouring steps change the input, the output or just the object, and
    // the last two go back to layouts used before. A layout wrongly kept from the previous call
    // would then read or write at the wrong offsets.
    const sStep steps[] = {
        {"format", nullptr, nullptr},        {"declaration", input, nullptr},
        {"into the declared output", input, output}, {"the same elements in another object", sameInput, output},
        {"format into the declared output", nullptr, output}, {"format again", nullptr, nullptr},
        {"declaration again", input, nullptr},
    };
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.name);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        // Set after the vertex format, because SetFVF replaces the current declaration in
        // Direct3D. A null declaration leaves the format in force.
        device->SetVertexDeclaration(step.input);
        device->SetStreamSource(0, step.input ? declaredSource.p : formatSource.p, 0, 16);
        void* bytes = nullptr;
        ASSERT_EQ(out->Lock(0, 0, &bytes, 0), D3D_OK);
        std::memset(bytes, 0, 2 * 20);  // nothing of the step before stands in for this one
        out->Unlock();
        // With a null output declaration the vertices are written in the destination buffer's own
        // format, position first.
        ASSERT_EQ(device->ProcessVertices(0, 0, 2, out, step.output, 0), D3D_OK);
        ASSERT_EQ(out->Lock(0, 0, &bytes, D3DLOCK_READONLY), D3D_OK);
        // In the declared output the colour takes bytes 0 to 3 and the position follows at 4; in
        // the buffer's format the position comes first and the colour is at 16. Both add up to 20
        // bytes a vertex.
        const uint32_t positionAt = step.output ? 4 : 0, colourAt = step.output ? 0 : 16;
        for (int v = 0; v < 2; ++v) {
            float position[4];
            uint32_t colour = 0;
            std::memcpy(position, static_cast<uint8_t*>(bytes) + v * 20 + positionAt, sizeof(position));
            std::memcpy(&colour, static_cast<uint8_t*>(bytes) + v * 20 + colourAt, 4);
            for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(position[c], expected[v][c]) << v << "," << c;
            // The formatted array serves for both sources, since the declared one holds the same
            // colours in the same order.
            EXPECT_EQ(colour, formatted[v].colour) << v;
        }
        out->Unlock();
    }
}

}  // namespace

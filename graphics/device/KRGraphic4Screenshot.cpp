/*
 * Copies the device's render target 0 into a system-memory surface, locks it, and hands the locked
 * rows to the image factory, which writes the picture. Each Direct3D step must succeed before the
 * next one runs; a failure logs its result name and ends the function with false. The pixels are
 * wrapped in place rather than copied again, so the lock has to outlast the wrappers.
 */
#include "graphics/device/KRGraphic4Screenshot.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/resources/KRGraphic4TexturePixelBuffer.h"
#include "imagecodecs/KRImageInterfaces.h"

namespace nKRGraphic4 {

namespace {

constexpr const char* kLogGroup = "Graphics";

// Releases a Direct3D object at the end of a scope.
template <class T>
struct sD3DHeld {
    T* p = nullptr;
    ~sD3DHeld() {
        if (p) p->Release();
    }
};

// Returns false in every case, so a caller can log and leave in one statement.
bool Fail(const char* what, HRESULT result) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "screenshot: %s failed (%s)\n", what, KRD3DResultName(result));
    return false;
}

}  // namespace

bool SaveScreenshot(IDirect3DDevice9* device, const char* path) {
    if (!device || !path) return false;
    // GetRenderTarget and CreateOffscreenPlainSurface each hand over a reference; these holders
    // give it back on the early returns too.
    sD3DHeld<IDirect3DSurface9> target, copy;
    HRESULT result = device->GetRenderTarget(0, &target.p);
    if (KRD3DFailed(result)) return Fail("reading the render target", result);
    D3DSURFACE_DESC desc{};
    target.p->GetDesc(&desc);
    // GetRenderTargetData demands a system-memory destination of the same size and format as the
    // source, hence the values taken from desc.
    result = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy.p,
                                                 nullptr);
    if (KRD3DFailed(result)) return Fail("making a system-memory copy", result);
    result = device->GetRenderTargetData(target.p, copy.p);
    if (KRD3DFailed(result)) return Fail("copying the render target", result);
    D3DLOCKED_RECT locked{};
    result = copy.p->LockRect(&locked, nullptr, D3DLOCK_READONLY | D3DLOCK_NOSYSLOCK);
    if (KRD3DFailed(result)) return Fail("locking the copy", result);

    bool saved = false;
    {
        // The copy's rows, seen as a 2D pixel buffer for the image writer.
        cIPixelFormat* format = GetPixelFormatRegistry()->GetPixelFormat(desc.Format);
        // The pitch is passed separately because a locked row may be longer than its visible
        // pixels.
        cKRAutoRef<cILockableSurface> memory(
            new cMemorySurface(static_cast<uint8_t*>(locked.pBits), format, desc.Width, desc.Height, locked.Pitch));
        cKRAutoRef<cITovBuffer> buffer(new cTexturePixelBuffer(memory.Get()));
        cKRAutoRef<cIKRImageFactory> factory;
        if (!KRCreateInstance(cIKRImageFactory::kCLSID, factory.Receive())) {
            cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "screenshot: no image factory\n");
        } else if (!(saved = factory->SaveToFile(path, buffer.Get(), 100))) {
            cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "screenshot: writing %s failed\n", path);
        }
    }
    // The inner scope has ended by now, so this function's references to the wrappers around
    // locked.pBits are gone before the pointer stops being valid.
    copy.p->UnlockRect();
    return saved;
}

}  // namespace nKRGraphic4

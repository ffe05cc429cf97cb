#pragma once
#include "buffers2d/canvas/ITovBufferManager.h"
#include "buffers2d/canvas/TovCanvas.h"
#include "framework/com/KRAutoRef.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/draw2d/KRGraphic4Draw2DImages.h"
#include "graphics/draw2d/KRGraphic4IDraw2D.h"
#include "graphics/base/KRGraphic4ObjectBase.h"

#include <cstdint>
#include <vector>

namespace nKRGraphic4 {

class cIDeviceState;
class cIDynamicVertexBuffer;
class cIDynamicIndexBuffer;
class cIShaderProgram;
class cStateValue;
class cIVertexDeclaration;
class cIVertexFormat;

// The two-dimensional user interface on the current Direct3D 9 device. Everything goes
// through one 64 KB dynamic vertex buffer and one 64 KB dynamic index buffer of 20-byte
// vertices and 16-bit indices, drawn as indexed triangle lists by one vs_1_1 program
// whose two constants map pixels to clip space for the top record of a clip stack. It is
// also the device back end of a vector canvas, which the 2D buffer manager hands to code
// drawing on the device window's surface. The render states are captured once per use
// (default, untextured, four image modes) as state blocks; the device resources are made
// again after a new current device and dropped before the device goes. Main thread only.
class cDraw2D final : public cObjectBase, public cTovCanvas, public cIDraw2D {
public:
    // Made only by the Draw2D service: one reference for the caller.
    static cDraw2D* New();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cObjectBase::AddRef(); }
    uint32_t Release() override { return cObjectBase::Release(); }
    // Kind 1 of "CurrentDeviceEvent" sets up, kind 3 drops the device resources.
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;

    void SetBrush(cIBrush* brush) override;
    void PushClipRect(const cKRRect& rect, bool relative, float depth) override;
    void PushOrigin(int32_t x, int32_t y, bool relative, float depth) override;
    void PushClip(int32_t x, int32_t y, const cKRRect& rect, bool relative, float depth) override;
    void PopClip() override;
    void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, float width) override;
    void FillRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    void FillTriangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) override;
    void FillQuad(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                  int32_t y4) override;
    void SetBlendMode(int32_t mode, float alpha) override;
    using cTovCanvas::SetBlendMode;
    void DrawImageRect(const cKRRect& destination, int32_t image, const cKRRect& source) override;
    void DrawImage(const cKRRect& destination, int32_t image) override;
    void DrawImageRectAt(int32_t x, int32_t y, int32_t image, const cKRRect& source) override;
    void DrawImageAt(int32_t x, int32_t y, int32_t image) override;
    int32_t CreateImage(int32_t width, int32_t height, uint32_t bitsPerPixel, uint32_t alphaBits) override;
    bool UpdateImage(int32_t image, const void* pixels, cIPixelFormat* format, uint32_t width, uint32_t height,
                     int32_t pitch, uint32_t colorKey) override;
    void RepackImages() override { mImages.RepackImages(); }
    void AddRefImage(int32_t image) override { mImages.AddRefImage(image); }
    void ReleaseImage(int32_t image) override { mImages.ReleaseImage(image); }
    bool GetImageInfo(int32_t image, int32_t* width, int32_t* height, uint32_t* bitsPerPixel,
                      uint32_t* alphaBits) override;
    // Repacks the images when storage changed and the device is usable.
    void Update() override;
    void ApplyBaseStates() override;
    bool LockPrimitives(uint32_t vertexCount, uint32_t indexCount, sDraw2DPrimitives* out) override;
    HRESULT FlushPrimitives() override;
    uint32_t GetClipDepth() override { return uint32_t(mClips.size()); }
    void GetOrigin(int32_t* x, int32_t* y) override;
    void GetClipRect(cKRRect* out) override;
    cIBrush* GetBrush() override { return mBrush.Get(); }

    // Takes the current device and makes what is missing or invalid of the program,
    // declaration, buffers and state blocks; the clip stack starts again from the render
    // target.
    void SetUp();
    // Drops everything that belongs to the device (the buffer wrappers stay).
    void ReleaseDeviceResources();
    // The texture factor byte of a global alpha: alpha x 256 rounded, clamped to 0..255.
    static uint8_t AlphaByte(float alpha);
    // The texture pages and their images.
    cDraw2DImages& GetImages() { return mImages; }

protected:
    const cKREventTypeTable& GetEventTable() override;

    // The vector canvas's device operations.
    bool OnTargetSet() override;
    void OnTargetReleased() override {}
    void ApplyState() override;
    void SetViewport(const cKRRect& viewport) override;
    void SetProjection(const Matrix& matrix) override;
    // The canvas's textures are buffers bound to images in the texture pages.
    bool SetTextureSource(cITovBuffer* texture) override;
    void GetTexturePages(std::vector<TovTexturePage>& pages, std::vector<TovTexturePiece>& pieces) override;
    void SelectTexturePage(int32_t page, bool scaled, int32_t reserved) override;
    void DrawTriangleVertices(const TovCanvasVertex* vertices, uint32_t count) override;
    void DrawQuadVertices(const TovCanvasVertex* vertices, uint32_t count) override;

private:
    struct sClipRecord {
        int32_t originX = 0;
        int32_t originY = 0;
        cKRRect rect;  // absolute pixels
        float depth = 0.5f;
    };

    // Gives the embedded canvas to the 2D buffer manager for the device window's surface.
    class cCanvasProvider final : public cITovCanvasFactory {
    public:
        explicit cCanvasProvider(cDraw2D* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner->QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        bool CreateCanvas(cIKRUnknown* target, cITovCanvas** out) override;

    private:
        cDraw2D* mOwner;
    };

    cDraw2D();
    ~cDraw2D() override;

    // Connects to the graphics system and sets up on a usable current device.
    void Start();
    bool RegisterFormat();
    void MakeProgramAndDeclaration();
    void MakeBuffers();
    void MakeStateBlocks();
    void CaptureModeBlock(int32_t mode);
    void CaptureUntexturedBlock();
    void ApplyRecord(const cStateValue& record);
    cIStateBlock* Capture();
    void ResetClipStack();
    void PushRecord(const sClipRecord& record);
    // Sets the viewport and the program's constants for the top record.
    void ApplyClip();
    sRenderTargetSize TargetSize();
    void RecordStateSerial();
    // The brush fills the shape, unless the clip is empty; device errors end it quietly.
    void EmitShape(uint32_t outline, uint32_t count, const float* points, const float* values);
    // The canvas's vertices in chunks of at most kDraw2DMaxVertices.
    void DrawCanvasBatch(const TovCanvasVertex* vertices, uint32_t count, bool quads);
    bool DrawCanvasChunk(const TovCanvasVertex* vertices, uint32_t count, bool quads);

    cCanvasProvider mProvider{this};
    cKRAutoRef<cIDevice> mDevice;
    cKRAutoRef<cIDeviceState> mState;
    cKRAutoRef<cIStateBlock> mDefaultBlock;
    cKRAutoRef<cIStateBlock> mModeBlocks[4];
    cKRAutoRef<cIStateBlock> mUntexturedBlock;
    uint32_t mStateSerial = 0;
    bool mBlendPreference = false;
    cKRAutoRef<cIVertexFormat> mFormat;
    uint32_t mPositionOffset = 0;
    uint32_t mColorOffset = 0;
    uint32_t mTexCoordOffset = 0;
    cKRAutoRef<cIShaderProgram> mProgram;
    cKRAutoRef<cIVertexDeclaration> mDeclaration;
    cKRAutoRef<cIDynamicVertexBuffer> mVertexBuffer;
    cKRAutoRef<cIDynamicIndexBuffer> mIndexBuffer;
    cKRAutoRef<cIBrush> mBrush;
    std::vector<sClipRecord> mClips;
    bool mClipEmpty = true;
    cDraw2DImages mImages;
};

}  // namespace nKRGraphic4

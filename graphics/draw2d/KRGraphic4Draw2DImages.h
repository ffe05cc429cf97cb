#pragma once
#include "buffers2d/canvas/TovCanvas.h"
#include "framework/com/KRAutoRef.h"
#include "framework/types/KRRect.h"
#include "graphics/resources/KRGraphic4ITexture.h"
#include "graphics/draw2d/KRGraphic4TexturePagePacker.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class cITovBuffer;

namespace nKRGraphic4 {

class cIDevice;
class cIDeviceState;
class cIDraw2D;
class cIPixelFormat;
class cImageBinding;

// What GetImageInfo answers of an image.
struct sDraw2DImageInfo {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t alphaBits = 0;
};

// One tile of a placed image: the page that holds it, its packer slot, and the tile's
// interior (without borders) in image and in page pixels.
struct sDraw2DImageTile {
    int32_t page = -1;
    int32_t slot = -1;
    cKRRect image;
    cKRRect onPage;
};

// The images the 2D drawer draws: every image is a 2D pixel buffer cut into tiles that
// share 256 x 256 textures, one set of A4R4G4B4 pages and one of A8R8G8B8 pages, placed by
// a split-tree packer per page. Where an image does not fill a page on an axis its tiles
// carry a one-texel border on that axis, copied from the neighbouring pixels, so linear
// filtering never reads another image. Images are small indices with a reference count;
// when storage runs short or a page empties, everything is placed again, largest first.
// Buffers the canvas draws from are bound through cImageBinding and uploaded again only
// when their change stamp moves. Main thread only.
class cDraw2DImages {
public:
    static constexpr int32_t kPageSetCount = 2;
    static constexpr int32_t kSet16 = 0;  // A4R4G4B4 pages
    static constexpr int32_t kSet32 = 1;  // A8R8G8B8 pages
    static constexpr int32_t kPageSize = 256;
    // The lock an upload holds on the image's buffer.
    static constexpr uint32_t kUploadLock = 0x40;

    cDraw2DImages() = default;
    cDraw2DImages(const cDraw2DImages&) = delete;
    cDraw2DImages& operator=(const cDraw2DImages&) = delete;
    // Releases the textures and the images' buffers; bindings still attached to buffers
    // forget this store.
    ~cDraw2DImages();

    // The device new pages are made for and the state that selects them (null: none).
    void SetDevice(cIDevice* device, cIDeviceState* state);
    // Device loss: every page texture goes; tiles keep pointing at their pages until the
    // next repack places and uploads them again.
    void ReleaseTextures();

    // A new image of that size and depth with its own buffer (count 0: the caller's
    // handle adds the first reference), or -1.
    int32_t CreateImage(int32_t width, int32_t height, uint32_t bitsPerPixel, uint32_t alphaBits);
    // Copies the caller's pixels into the image's buffer (cut to the image), keeps the
    // colour key ((flag << 24) | RGB, 0 for none) and uploads.
    bool UpdateImage(int32_t image, const void* pixels, cIPixelFormat* format, uint32_t width, uint32_t height,
                     int32_t pitch, uint32_t colorKey);
    // Indices not in use are ignored.
    void AddRefImage(int32_t image);
    void ReleaseImage(int32_t image);
    bool GetImageInfo(int32_t image, sDraw2DImageInfo* out) const;

    // The whole image stretched over the destination (pixels relative to the drawer's
    // origin), one draw per tile.
    void DrawImage(cIDraw2D* drawer, const cKRRect& destination, int32_t image);
    // The source part of the image (cut to the image, the destination following in
    // proportion, and to bounds, the render target) stretched over the destination.
    void DrawImageRect(cIDraw2D* drawer, const cKRRect& destination, int32_t image, const cKRRect& source,
                       const cKRRect& bounds);

    // Places every image again, largest first (equal areas: higher index first), and
    // uploads them; pages left empty lose their textures.
    void RepackImages();
    bool IsRepackNeeded() const { return mRepackNeeded; }

    // The canvas's texture source: the buffer's binding (made and attached when it has
    // none) refreshed at the tick. False when the buffer cannot be placed.
    bool SelectSourceBuffer(cITovBuffer* buffer, uint32_t tick);
    void ClearSource() { mSelected = -1; }
    int32_t GetSelectedSource() const { return mSelected; }
    // One page record {page, 1, page width, page height} and one piece a tile.
    void GetSourceTiles(std::vector<TovTexturePage>& pages, std::vector<TovTexturePiece>& pieces) const;
    // Texture stage 0 takes the page of the selected image's set.
    void SelectSourceTile(int32_t page);

    // For bindings: an image record over the binding's buffer (not held), placed; -1
    // when it cannot be placed. Count 0.
    int32_t AddBoundImage(cITovBuffer* buffer);
    // For bindings: keeps the colour key and uploads the image's pixels.
    void UploadWithKey(int32_t image, uint32_t colorKey);
    void AddBinding(cImageBinding* binding);
    void RemoveBinding(cImageBinding* binding);

    // Inspection.
    const std::vector<sDraw2DImageTile>* GetTiles(int32_t image) const;
    int32_t GetImagePageSet(int32_t image) const;
    int32_t GetImageCount(int32_t image) const;
    size_t GetPageCount(int32_t set) const;
    cITexture* GetPageTexture(int32_t set, int32_t page) const;
    const cTexturePagePacker* GetPacker(int32_t set, int32_t page) const;
    // The order of the last repack's placements.
    const std::vector<int32_t>& GetLastRepackOrder() const { return mRepackOrder; }

private:
    struct sImage {
        int32_t refCount = 0;
        int32_t width = 0;
        int32_t height = 0;
        uint32_t bitsPerPixel = 0;
        uint32_t alphaBits = 0;
        bool bound = false;
        bool inUse = false;
        cITovBuffer* buffer = nullptr;  // held unless bound
        uint32_t colorKey = 0;
        int32_t across = 0;
        int32_t down = 0;
        int32_t set = -1;
        std::vector<sDraw2DImageTile> tiles;
        bool padX = false;
        bool padY = false;
    };
    struct sPageSet {
        cIPixelFormat* format = nullptr;
        std::vector<cTexturePagePacker> packers;
        std::vector<cKRAutoRef<cITexture>> textures;
    };

    sImage* Find(int32_t image);
    const sImage* Find(int32_t image) const;
    int32_t TakeIndex();
    void PutIndexBack(int32_t image);
    // The set the image's depth goes to, with its page size; -1 when the device
    // supports neither page format.
    int32_t ChoosePageSet(uint32_t bitsPerPixel, uint32_t* pageWidth, uint32_t* pageHeight);
    bool Place(sImage& image, bool mayAddPages);
    int32_t AllocateTile(int32_t set, int32_t width, int32_t height, bool mayAddPages, int32_t* slot,
                         uint32_t pageWidth, uint32_t pageHeight);
    int32_t AddPage(int32_t set, uint32_t pageWidth, uint32_t pageHeight);
    // Gives back every slot; true when a page was left empty (its texture released).
    bool Unplace(sImage& image);
    void ReleasePage(int32_t set, int32_t page);
    void Upload(sImage& image);
    void UploadTile(const sImage& image, const sDraw2DImageTile& tile, size_t row, size_t column, const uint8_t* data,
                    int32_t pitch, uint32_t bytesPerPixel, cIPixelFormat* bufferFormat, uint32_t keyPixel,
                    uint32_t colorMask);
    void DuplicateBorders(cITexture* texture, const cKRRect& rect, bool left, bool top, bool right, bool bottom);
    void MarkBindingDirty(const sImage& image);
    void DrawTile(cIDraw2D* drawer, const sImage& image, const sDraw2DImageTile& tile, const float screen[4],
                  const float uv[4]);
    cKRRect PageInterior(const sImage& image, const sDraw2DImageTile& tile) const;
    cKRRect PageRoot(int32_t set, int32_t page) const;

    cIDevice* mDevice = nullptr;
    cIDeviceState* mState = nullptr;
    sPageSet mSets[kPageSetCount];
    std::vector<sImage> mImages;
    std::vector<int32_t> mFreeIndices;
    std::vector<cImageBinding*> mBindings;
    std::vector<int32_t> mRepackOrder;
    int32_t mSelected = -1;
    bool mRepackNeeded = false;
};

}  // namespace nKRGraphic4

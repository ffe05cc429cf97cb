#include "graphics/draw2d/KRGraphic4Draw2DImages.h"

#include "buffers2d/TovBuffer.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/resources/KRGraphic4BufferFormat.h"
#include "graphics/resources/KRGraphic4ClipStretchRects.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/draw2d/KRGraphic4IDraw2D.h"
#include "graphics/resources/KRGraphic4ISurfaceConverter.h"
#include "graphics/draw2d/KRGraphic4ImageBinding.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "graphics/resources/KRGraphic4TextureFitting.h"

#include <algorithm>
#include <cstring>

namespace nKRGraphic4 {
namespace {

constexpr const char* kLogGroup = "Draw2D";
constexpr int32_t kTextureKind2D = 4;
constexpr float kPageWeight = 1.0f;
constexpr uint32_t kTopBitsShift = 24;

// 2D-library format codes of the images' own buffers.
constexpr uint32_t kBufferAlpha8 = 2, kBuffer4444 = 7, kBuffer8888 = 9;

void Log(int32_t level, const char* format, auto... arguments) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, level, format, arguments...);
}

// Bits and alpha bits a bound buffer's format code stands for.
void DepthOfBufferFormat(uint32_t code, uint32_t* bits, uint32_t* alpha) {
    switch (code) {
        case 2: *bits = 8, *alpha = 8; return;
        case 3:
        case 4:
        case 5: *bits = 16, *alpha = 0; return;
        case 6: *bits = 16, *alpha = 1; return;
        case 7: *bits = 16, *alpha = 4; return;
        case 8: *bits = 24, *alpha = 0; return;
        default: *bits = 32, *alpha = 8; return;
    }
}

int64_t Width(const cKRRect& r) { return int64_t(r.right) - r.left; }
int64_t Height(const cKRRect& r) { return int64_t(r.bottom) - r.top; }

// One row of pixels of type tPixel (2 or 4 bytes, little-endian) copied with the key
// pixels made 0. The pixel size is fixed per row, not asked per pixel: uploads copy
// whole window buffers, hundreds of thousands of pixels a frame.
template <class tPixel>
void CopyRowDroppingKey(const uint8_t* from, uint8_t* to, int64_t count, uint32_t keyPixel, uint32_t colorMask) {
    for (int64_t x = 0; x < count; ++x) {
        tPixel pixel;
        std::memcpy(&pixel, from + x * int64_t(sizeof(tPixel)), sizeof(tPixel));
        const tPixel out = (uint32_t(pixel) & colorMask) == keyPixel ? tPixel(0) : pixel;
        std::memcpy(to + x * int64_t(sizeof(tPixel)), &out, sizeof(tPixel));
    }
}

}  // namespace

cDraw2DImages::~cDraw2DImages() {
    for (cImageBinding* binding : mBindings) binding->ForgetOwner();
    mBindings.clear();
    for (sImage& image : mImages)
        if (image.buffer && !image.bound) image.buffer->Release();
}

void cDraw2DImages::SetDevice(cIDevice* device, cIDeviceState* state) {
    mDevice = device;
    mState = state;
}

void cDraw2DImages::ReleaseTextures() {
    for (sPageSet& set : mSets)
        for (cKRAutoRef<cITexture>& texture : set.textures) texture.Reset();
}

// ---- Records ----

cDraw2DImages::sImage* cDraw2DImages::Find(int32_t image) {
    if (image < 0 || size_t(image) >= mImages.size() || !mImages[size_t(image)].inUse) return nullptr;
    return &mImages[size_t(image)];
}

const cDraw2DImages::sImage* cDraw2DImages::Find(int32_t image) const {
    return const_cast<cDraw2DImages*>(this)->Find(image);
}

int32_t cDraw2DImages::TakeIndex() {
    int32_t index;
    if (!mFreeIndices.empty()) {
        index = mFreeIndices.back();
        mFreeIndices.pop_back();
    } else {
        mImages.emplace_back();
        index = int32_t(mImages.size() - 1);
    }
    mImages[size_t(index)] = sImage{};
    mImages[size_t(index)].inUse = true;
    return index;
}

void cDraw2DImages::PutIndexBack(int32_t image) {
    sImage& record = mImages[size_t(image)];
    record = sImage{};
    mFreeIndices.push_back(image);
}

void cDraw2DImages::AddRefImage(int32_t image) {
    if (sImage* record = Find(image)) ++record->refCount;
}

void cDraw2DImages::ReleaseImage(int32_t image) {
    sImage* record = Find(image);
    if (!record) return;
    // A release that would take the count below zero is a caller's error: ignored.
    if (record->refCount <= 0) {
        Log(2, "image %d released more often than referenced\n", image);
        return;
    }
    if (--record->refCount != 0) return;
    const bool pageFreed = Unplace(*record);
    if (record->buffer && !record->bound) record->buffer->Release();
    if (mSelected == image) mSelected = -1;
    PutIndexBack(image);
    if (pageFreed) mRepackNeeded = true;
}

bool cDraw2DImages::GetImageInfo(int32_t image, sDraw2DImageInfo* out) const {
    const sImage* record = Find(image);
    if (!record || !out) return false;
    *out = sDraw2DImageInfo{record->width, record->height, record->bitsPerPixel, record->alphaBits};
    return true;
}

int32_t cDraw2DImages::CreateImage(int32_t width, int32_t height, uint32_t bitsPerPixel, uint32_t alphaBits) {
    const int32_t index = TakeIndex();
    cTovBufferFormat format(kBuffer8888, 32);
    if (bitsPerPixel == 0) format = cTovBufferFormat(kBufferAlpha8, 8);
    else if (bitsPerPixel < 24) format = cTovBufferFormat(kBuffer4444, 16);
    cITovBuffer* buffer = nullptr;
    if (!KRCreateInstance(cTovBuffer::kCLSID, &buffer) || !buffer->Init(width, height, format.format, format.bitsPerPixel)) {
        Log(2, "an image of %d x %d at %u bits has no buffer\n", width, height, bitsPerPixel);
        if (buffer) buffer->Release();
        PutIndexBack(index);
        return -1;
    }
    sImage& record = mImages[size_t(index)];
    record.width = width, record.height = height;
    record.bitsPerPixel = bitsPerPixel, record.alphaBits = alphaBits;
    record.buffer = buffer;
    if (!Place(record, false)) RepackImages();
    if (mImages[size_t(index)].tiles.empty()) {
        Log(2, "no texture page takes an image of %d x %d\n", width, height);
        buffer->Release();
        mImages[size_t(index)].buffer = nullptr;
        PutIndexBack(index);
        return -1;
    }
    return index;
}

int32_t cDraw2DImages::AddBoundImage(cITovBuffer* buffer) {
    if (!buffer) return -1;
    const int32_t index = TakeIndex();
    sImage& record = mImages[size_t(index)];
    record.bound = true;
    record.buffer = buffer;
    record.width = buffer->GetWidth(), record.height = buffer->GetHeight();
    cTovBufferFormat format;
    buffer->GetFormat(&format);
    DepthOfBufferFormat(format.format, &record.bitsPerPixel, &record.alphaBits);
    if (!Place(record, false)) RepackImages();
    if (mImages[size_t(index)].tiles.empty()) {
        PutIndexBack(index);
        return -1;
    }
    return index;
}

void cDraw2DImages::UploadWithKey(int32_t image, uint32_t colorKey) {
    sImage* record = Find(image);
    if (!record) return;
    record->colorKey = colorKey;
    Upload(*record);
}

bool cDraw2DImages::UpdateImage(int32_t image, const void* pixels, cIPixelFormat* format, uint32_t width,
                                uint32_t height, int32_t pitch, uint32_t colorKey) {
    sImage* record = Find(image);
    if (!record || !record->buffer || !pixels || !format) return false;
    cITovBuffer* buffer = record->buffer;
    cTovBufferFormat bufferFormat;
    buffer->GetFormat(&bufferFormat);
    cIPixelFormat* ownFormat = GetPixelFormatForBufferFormat(bufferFormat.format);
    if (!ownFormat || !buffer->GetData()) return false;
    bool copied = false;
    {
        cKRAutoRef<cILockableSurface> source(
            new cMemorySurface(static_cast<uint8_t*>(const_cast<void*>(pixels)), format, width, height, pitch));
        cKRAutoRef<cILockableSurface> destination(new cMemorySurface(
            buffer->GetData(), ownFormat, uint32_t(record->width), uint32_t(record->height), buffer->GetPitch()));
        const cKRRect all{0, 0, int32_t(std::min<uint32_t>(width, INT32_MAX)),
                          int32_t(std::min<uint32_t>(height, INT32_MAX))};
        const cKRRect own{0, 0, record->width, record->height};
        copied = GetSurfaceConverter()->CopyRect(source, all, destination, own, nullptr);
    }
    record->colorKey = colorKey;
    Upload(*record);
    return copied;
}

// ---- Placement ----

int32_t cDraw2DImages::ChoosePageSet(uint32_t bitsPerPixel, uint32_t* pageWidth, uint32_t* pageHeight) {
    if (!mDevice) return -1;
    cIDeviceCaps* caps = mDevice->GetCaps();
    if (!caps) return -1;
    cIPixelFormatRegistry* registry = GetPixelFormatRegistry();
    mSets[kSet16].format = registry->FindRGBPixelFormat(16, 4, 4, 4, 4);
    mSets[kSet32].format = registry->FindRGBPixelFormat(32, 8, 8, 8, 8);
    const bool has16 = mSets[kSet16].format && caps->IsFormatSupportedForCurrentAdapter(mSets[kSet16].format, kTextureKind2D);
    const bool has32 = mSets[kSet32].format && caps->IsFormatSupportedForCurrentAdapter(mSets[kSet32].format, kTextureKind2D);
    if (!has16 && !has32) {
        Log(2, "the device supports neither A4R4G4B4 nor A8R8G8B8 textures: images are not placed\n");
        return -1;
    }
    int32_t set;
    if (bitsPerPixel > 23) set = has32 ? kSet32 : kSet16;
    else set = has16 ? kSet16 : kSet32;
    uint32_t width = kPageSize, height = kPageSize;
    int32_t levels = 1;
    FitTextureSizeToCaps(mDevice, mSets[set].format, &width, &height, &levels, false);
    *pageWidth = width, *pageHeight = height;
    return set;
}

bool cDraw2DImages::Place(sImage& image, bool mayAddPages) {
    Unplace(image);
    uint32_t pageWidth = 0, pageHeight = 0;
    const int32_t set = ChoosePageSet(image.bitsPerPixel, &pageWidth, &pageHeight);
    if (set < 0 || image.width <= 0 || image.height <= 0) return false;
    image.padX = uint32_t(image.width) != pageWidth;
    image.padY = uint32_t(image.height) != pageHeight;
    const int64_t innerWidth = int64_t(pageWidth) - 2 * image.padX;
    const int64_t innerHeight = int64_t(pageHeight) - 2 * image.padY;
    if (innerWidth <= 0 || innerHeight <= 0) return false;
    image.set = set;
    for (int64_t y = 0; y < image.height;) {
        const int64_t rowHeight = std::min(innerHeight, image.height - y);
        int32_t across = 0;
        for (int64_t x = 0; x < image.width;) {
            const int64_t tileWidth = std::min(innerWidth, image.width - x);
            sDraw2DImageTile tile;
            tile.page = AllocateTile(set, int32_t(tileWidth + 2 * image.padX), int32_t(rowHeight + 2 * image.padY),
                                     mayAddPages, &tile.slot, pageWidth, pageHeight);
            if (tile.page < 0) {
                Unplace(image);
                return false;
            }
            tile.image = cKRRect{int32_t(x), int32_t(y), int32_t(x + tileWidth), int32_t(y + rowHeight)};
            image.tiles.push_back(tile);
            image.tiles.back().onPage = PageInterior(image, image.tiles.back());
            ++across;
            x += tileWidth;
        }
        image.across = across;
        ++image.down;
        y += rowHeight;
    }
    return true;
}

int32_t cDraw2DImages::AllocateTile(int32_t set, int32_t width, int32_t height, bool mayAddPages, int32_t* slot,
                                    uint32_t pageWidth, uint32_t pageHeight) {
    sPageSet& pages = mSets[set];
    for (size_t page = 0; page < pages.packers.size(); ++page) {
        cITexture* texture = pages.textures[page].Get();
        if (!texture || !texture->IsValid()) continue;
        *slot = pages.packers[page].Allocate(width, height);
        if (*slot >= 0) return int32_t(page);
    }
    if (!mayAddPages) return -1;
    const int32_t page = AddPage(set, pageWidth, pageHeight);
    if (page < 0) return -1;
    *slot = pages.packers[size_t(page)].Allocate(width, height);
    return *slot >= 0 ? page : -1;
}

int32_t cDraw2DImages::AddPage(int32_t set, uint32_t pageWidth, uint32_t pageHeight) {
    sPageSet& pages = mSets[set];
    cKRAutoRef<cITexture> texture;
    try {
        if (!KRCreateInstance(cTexture::kCLSID, texture.Receive()) ||
            !texture->Create(mDevice, pageWidth, pageHeight, pages.format, 1, kPageWeight, kTextureManaged)) {
            Log(2, "a texture page of %u x %u was not made\n", pageWidth, pageHeight);
            return -1;
        }
    } catch (const nBQGraphic4::cD3DException& error) {
        Log(2, "a texture page was not made: %s\n", error.GetMessage());
        return -1;
    }
    cTexturePagePacker packer;
    packer.Init(int32_t(pageWidth), int32_t(pageHeight));
    pages.packers.push_back(std::move(packer));
    pages.textures.push_back(std::move(texture));
    return int32_t(pages.packers.size() - 1);
}

void cDraw2DImages::ReleasePage(int32_t set, int32_t page) {
    sPageSet& pages = mSets[set];
    pages.packers[size_t(page)].Clear();
    pages.textures[size_t(page)].Reset();
}

bool cDraw2DImages::Unplace(sImage& image) {
    bool pageFreed = false;
    if (image.set >= 0) {
        sPageSet& pages = mSets[image.set];
        for (const sDraw2DImageTile& tile : image.tiles) {
            if (tile.page < 0 || size_t(tile.page) >= pages.packers.size()) continue;
            cTexturePagePacker& packer = pages.packers[size_t(tile.page)];
            packer.Free(tile.slot);
            if (packer.GetUsedCount() == 0) {
                ReleasePage(image.set, tile.page);
                pageFreed = true;
            }
        }
    }
    image.tiles.clear();
    image.across = image.down = 0;
    image.set = -1;
    return pageFreed;
}

cKRRect cDraw2DImages::PageRoot(int32_t set, int32_t page) const {
    const sPageSet& pages = mSets[set];
    if (page < 0 || size_t(page) >= pages.packers.size()) return cKRRect{};
    return pages.packers[size_t(page)].GetRootRect();
}

cKRRect cDraw2DImages::PageInterior(const sImage& image, const sDraw2DImageTile& tile) const {
    const cKRRect r = mSets[image.set].packers[size_t(tile.page)].GetRect(tile.slot);
    return cKRRect{r.left + image.padX, r.top + image.padY, r.right - image.padX, r.bottom - image.padY};
}

void cDraw2DImages::RepackImages() {
    for (int32_t set = 0; set < kPageSetCount; ++set) {
        sPageSet& pages = mSets[set];
        for (size_t page = 0; page < pages.packers.size(); ++page) {
            cITexture* texture = pages.textures[page].Get();
            const cKRRect root = pages.packers[page].GetRootRect();
            if (texture && texture->IsValid()) {
                pages.packers[page].Init(root.right - root.left, root.bottom - root.top);
            } else {
                pages.textures[page].Reset();
                pages.packers[page].Clear();
            }
        }
    }
    std::vector<std::pair<int64_t, int32_t>> order;
    for (size_t index = 0; index < mImages.size(); ++index) {
        sImage& image = mImages[index];
        image.tiles.clear();
        image.across = image.down = 0;
        image.set = -1;
        if (image.inUse && image.buffer) order.emplace_back(int64_t(image.width) * image.height, int32_t(index));
    }
    std::sort(order.begin(), order.end(), std::greater<>());
    mRepackOrder.clear();
    for (const auto& [area, index] : order) {
        sImage& image = mImages[size_t(index)];
        if (!Place(image, true)) continue;
        mRepackOrder.push_back(index);
        if (image.bound)
            MarkBindingDirty(image);
        else
            Upload(image);
    }
    for (int32_t set = 0; set < kPageSetCount; ++set) {
        sPageSet& pages = mSets[set];
        for (size_t page = 0; page < pages.packers.size(); ++page)
            if (pages.packers[page].GetUsedCount() == 0) ReleasePage(set, int32_t(page));
    }
    mRepackNeeded = false;
}

void cDraw2DImages::MarkBindingDirty(const sImage& image) {
    cITovBufferAttachment* attachment = image.buffer ? image.buffer->GetAttachment() : nullptr;
    cKRAutoRef<cIImageBinding> binding;
    if (attachment && attachment->QueryInterface(cIImageBinding::kIID, binding.ReceiveVoid())) binding->MarkDirty();
}

// ---- Upload ----

void cDraw2DImages::Upload(sImage& image) {
    if (image.set < 0 || !image.buffer || image.tiles.empty()) return;
    cITovBuffer* buffer = image.buffer;
    if (!buffer->Lock(kUploadLock)) {
        Log(2, "an image's buffer cannot be locked: nothing uploaded\n");
        return;
    }
    const uint8_t* data = buffer->GetData();
    const int32_t pitch = buffer->GetPitch();
    const uint32_t bytesPerPixel = buffer->GetBytesPerPixel();
    cTovBufferFormat format;
    buffer->GetFormat(&format);
    cIPixelFormat* bufferFormat = GetPixelFormatForBufferFormat(format.format);
    // The buffer must hold the image's rows: the image may have been made larger than
    // a buffer that shrank since.
    const int64_t rowBytes = int64_t(image.width) * bytesPerPixel;
    const bool fits = data && bufferFormat && bytesPerPixel > 0 && buffer->GetWidth() >= image.width &&
                      buffer->GetHeight() >= image.height && int64_t(pitch) >= rowBytes;
    if (!fits) {
        Log(2, "an image's buffer has no pixels of %d x %d to upload\n", image.width, image.height);
        buffer->Unlock(kUploadLock);
        return;
    }
    uint32_t keyPixel = 0, colorMask = 0;
    if (image.colorKey != 0) {
        keyPixel = buffer->PackRGB((image.colorKey >> 16) & 0xff, (image.colorKey >> 8) & 0xff, image.colorKey & 0xff);
        cIRGBPixelFormat* rgb = nullptr;
        if (KRQueryInterface(bufferFormat, &rgb)) {
            const int32_t colorBits = rgb->GetRedBits() + rgb->GetGreenBits() + rgb->GetBlueBits();
            colorMask = colorBits >= 32 ? 0xffffffffu : (1u << colorBits) - 1;
            rgb->Release();
        }
    }
    try {
        for (size_t i = 0; i < image.tiles.size(); ++i)
            UploadTile(image, image.tiles[i], i / size_t(image.across), i % size_t(image.across), data, pitch,
                       bytesPerPixel, bufferFormat, keyPixel & colorMask, colorMask);
    } catch (const nBQGraphic4::cD3DException& error) {
        Log(2, "uploading an image failed: %s\n", error.GetMessage());
    }
    buffer->Unlock(kUploadLock);
}

void cDraw2DImages::UploadTile(const sImage& image, const sDraw2DImageTile& tile, size_t row, size_t column,
                               const uint8_t* data, int32_t pitch, uint32_t bytesPerPixel, cIPixelFormat* bufferFormat,
                               uint32_t keyPixel, uint32_t colorMask) {
    cITexture* texture = mSets[image.set].textures[size_t(tile.page)].Get();
    if (!texture || !texture->IsValid()) return;
    const cKRRect r = mSets[image.set].packers[size_t(tile.page)].GetRect(tile.slot);
    const bool left = image.padX && column == 0;
    const bool top = image.padY && row == 0;
    const bool right = image.padX && column + 1 == size_t(image.across);
    const bool bottom = image.padY && row + 1 == size_t(image.down);
    const cKRRect copy{r.left + left, r.top + top, r.right - right, r.bottom - bottom};
    const int64_t sourceX = int64_t(tile.image.left) - (image.padX && !left ? 1 : 0);
    const int64_t sourceY = int64_t(tile.image.top) - (image.padY && !top ? 1 : 0);
    const int64_t copyWidth = Width(copy), copyHeight = Height(copy);
    if (copyWidth <= 0 || copyHeight <= 0 || sourceX < 0 || sourceY < 0 || sourceX + copyWidth > image.width ||
        sourceY + copyHeight > image.height)
        return;
    const uint8_t* source = data + sourceY * int64_t(pitch) + sourceX * int64_t(bytesPerPixel);
    cIPixelFormat* pageFormat = texture->GetPixelFormat();
    const bool direct = colorMask != 0 && pageFormat && pageFormat->GetFormatCode() == bufferFormat->GetFormatCode() &&
                        (bytesPerPixel == 2 || bytesPerPixel == 4);
    if (direct) {
        // Key pixels become 0, transparent black, so filtering takes nothing of their colour.
        cILockableSurface* surface = texture->GetLockableLevelSurface(0);
        cTextureLock lock;
        if (!surface || !surface->LockRect(&lock, copy.left, copy.top, int32_t(copyWidth), int32_t(copyHeight), false))
            return;
        const auto copyRow = bytesPerPixel == 2 ? CopyRowDroppingKey<uint16_t> : CopyRowDroppingKey<uint32_t>;
        for (int64_t y = 0; y < copyHeight; ++y)
            copyRow(source + y * int64_t(pitch), lock.bits + y * int64_t(lock.pitch), copyWidth, keyPixel, colorMask);
        lock.End();
    } else {
        uint32_t key = image.colorKey;
        GetSurfaceConverter()->LoadFromMemoryRect(source, bufferFormat, uint32_t(copyWidth), uint32_t(copyHeight),
                                                  uint32_t(pitch), texture->GetLevelSurface(0), copy, &key);
    }
    DuplicateBorders(texture, r, left, top, right, bottom);
}

void cDraw2DImages::DuplicateBorders(cITexture* texture, const cKRRect& r, bool left, bool top, bool right,
                                     bool bottom) {
    if (!left && !top && !right && !bottom) return;
    cILockableSurface* surface = texture->GetLockableLevelSurface(0);
    cIPixelFormat* format = texture->GetPixelFormat();
    cTextureLock lock;
    const int32_t width = r.right - r.left, height = r.bottom - r.top;
    if (!surface || !format || width < 2 || height < 2 ||
        !surface->LockRect(&lock, r.left, r.top, width, height, false))
        return;
    const int64_t bytes = format->GetBitsPerPixel() / 8;
    const int64_t rowBytes = bytes * width;
    auto row = [&](int32_t y) { return lock.bits + int64_t(y) * lock.pitch; };
    for (int32_t y = 0; y < height; ++y) {
        if (left) std::memcpy(row(y), row(y) + bytes, size_t(bytes));
        if (right) std::memcpy(row(y) + (width - 1) * bytes, row(y) + (width - 2) * bytes, size_t(bytes));
    }
    if (top) std::memcpy(row(0), row(1), size_t(rowBytes));
    if (bottom) std::memcpy(row(height - 1), row(height - 2), size_t(rowBytes));
    lock.End();
}

// ---- Drawing ----

void cDraw2DImages::DrawTile(cIDraw2D* drawer, const sImage& image, const sDraw2DImageTile& tile,
                             const float screen[4], const float uv[4]) {
    cITexture* texture = mSets[image.set].textures[size_t(tile.page)].Get();
    if (!texture || !texture->IsValid() || !mState) return;
    mState->SetTexture(0, texture);
    sDraw2DPrimitives lock;
    if (!drawer->LockPrimitives(4, 6, &lock)) return;
    WriteDraw2DVertex(lock, 0, screen[0], screen[1], 0, uv[0], uv[1]);
    WriteDraw2DVertex(lock, 1, screen[2], screen[1], 0, uv[2], uv[1]);
    WriteDraw2DVertex(lock, 2, screen[2], screen[3], 0, uv[2], uv[3]);
    WriteDraw2DVertex(lock, 3, screen[0], screen[3], 0, uv[0], uv[3]);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(lock.indices, indices, sizeof indices);
    drawer->FlushPrimitives();
}

void cDraw2DImages::DrawImage(cIDraw2D* drawer, const cKRRect& d, int32_t image) {
    const sImage* record = Find(image);
    if (!drawer || !record || record->set < 0) return;
    const double w = record->width, h = record->height;
    const double dw = double(Width(d)), dh = double(Height(d));
    try {
        for (const sDraw2DImageTile& tile : record->tiles) {
            const cKRRect page = PageRoot(record->set, tile.page);
            const float pw = float(Width(page)), ph = float(Height(page));
            if (pw <= 0 || ph <= 0) continue;
            const float screen[4] = {float(d.left + dw * tile.image.left / w), float(d.top + dh * tile.image.top / h),
                                     float(d.left + dw * tile.image.right / w),
                                     float(d.top + dh * tile.image.bottom / h)};
            const float uv[4] = {tile.onPage.left / pw, tile.onPage.top / ph, tile.onPage.right / pw,
                                 tile.onPage.bottom / ph};
            DrawTile(drawer, *record, tile, screen, uv);
        }
    } catch (const nBQGraphic4::cD3DException& error) {
        Log(3, "drawing an image ended: %s\n", error.GetMessage());
    }
}

void cDraw2DImages::DrawImageRect(cIDraw2D* drawer, const cKRRect& destination, int32_t image,
                                  const cKRRect& source, const cKRRect& bounds) {
    const sImage* record = Find(image);
    if (!drawer || !record || record->set < 0) return;
    cKRRect s = source, d = destination;
    if (!ClipStretchRects(s, cKRRect{0, 0, record->width, record->height}, d, bounds)) return;
    const double sw = double(Width(s)), sh = double(Height(s));
    const double dw = double(Width(d)), dh = double(Height(d));
    try {
        for (const sDraw2DImageTile& tile : record->tiles) {
            const cKRRect i{std::max(tile.image.left, s.left), std::max(tile.image.top, s.top),
                            std::min(tile.image.right, s.right), std::min(tile.image.bottom, s.bottom)};
            if (i.left >= i.right || i.top >= i.bottom) continue;
            const cKRRect page = PageRoot(record->set, tile.page);
            const float pw = float(Width(page)), ph = float(Height(page));
            if (pw <= 0 || ph <= 0) continue;
            const float screen[4] = {float(d.left + (i.left - s.left) * dw / sw), float(d.top + (i.top - s.top) * dh / sh),
                                     float(d.left + (i.right - s.left) * dw / sw),
                                     float(d.top + (i.bottom - s.top) * dh / sh)};
            const int32_t dx = tile.onPage.left - tile.image.left, dy = tile.onPage.top - tile.image.top;
            const float uv[4] = {(i.left + dx) / pw, (i.top + dy) / ph, (i.right + dx) / pw, (i.bottom + dy) / ph};
            DrawTile(drawer, *record, tile, screen, uv);
        }
    } catch (const nBQGraphic4::cD3DException& error) {
        Log(3, "drawing an image part ended: %s\n", error.GetMessage());
    }
}

// ---- The canvas's source ----

bool cDraw2DImages::SelectSourceBuffer(cITovBuffer* buffer, uint32_t tick) {
    mSelected = -1;
    if (!buffer) return false;
    cKRAutoRef<cIImageBinding> binding;
    if (cITovBufferAttachment* attachment = buffer->GetAttachment()) {
        if (!attachment->QueryInterface(cIImageBinding::kIID, binding.ReceiveVoid())) {
            Log(3, "the buffer carries another attachment: it is not drawn from texture pages\n");
            return false;
        }
    } else {
        cImageBinding* made = new cImageBinding(this);
        binding = static_cast<cIImageBinding*>(made);
        if (!buffer->SetAttachment(made)) return false;
    }
    if (binding->Refresh(tick)) mSelected = binding->GetImage();
    return mSelected != -1;
}

void cDraw2DImages::GetSourceTiles(std::vector<TovTexturePage>& pages, std::vector<TovTexturePiece>& pieces) const {
    pages.clear();
    pieces.clear();
    const sImage* record = Find(mSelected);
    if (!record || record->set < 0) return;
    for (const sDraw2DImageTile& tile : record->tiles) {
        const cKRRect page = PageRoot(record->set, tile.page);
        pages.push_back(TovTexturePage{tile.page, 1, int32_t(Width(page)), int32_t(Height(page))});
        pieces.push_back(TovTexturePiece{tile.image, tile.onPage});
    }
}

void cDraw2DImages::SelectSourceTile(int32_t page) {
    const sImage* record = Find(mSelected);
    if (!record || record->set < 0 || !mState) return;
    const sPageSet& pages = mSets[record->set];
    if (page < 0 || size_t(page) >= pages.textures.size()) return;
    mState->SetTexture(0, pages.textures[size_t(page)].Get());
}

// ---- Bindings and inspection ----

void cDraw2DImages::AddBinding(cImageBinding* binding) { mBindings.push_back(binding); }

void cDraw2DImages::RemoveBinding(cImageBinding* binding) {
    std::erase(mBindings, binding);
}

const std::vector<sDraw2DImageTile>* cDraw2DImages::GetTiles(int32_t image) const {
    const sImage* record = Find(image);
    return record ? &record->tiles : nullptr;
}

int32_t cDraw2DImages::GetImagePageSet(int32_t image) const {
    const sImage* record = Find(image);
    return record ? record->set : -1;
}

int32_t cDraw2DImages::GetImageCount(int32_t image) const {
    const sImage* record = Find(image);
    return record ? record->refCount : -1;
}

size_t cDraw2DImages::GetPageCount(int32_t set) const {
    return set >= 0 && set < kPageSetCount ? mSets[set].packers.size() : 0;
}

cITexture* cDraw2DImages::GetPageTexture(int32_t set, int32_t page) const {
    if (set < 0 || set >= kPageSetCount || page < 0 || size_t(page) >= mSets[set].textures.size()) return nullptr;
    return mSets[set].textures[size_t(page)].Get();
}

const cTexturePagePacker* cDraw2DImages::GetPacker(int32_t set, int32_t page) const {
    if (set < 0 || set >= kPageSetCount || page < 0 || size_t(page) >= mSets[set].packers.size()) return nullptr;
    return &mSets[set].packers[size_t(page)];
}

}  // namespace nKRGraphic4

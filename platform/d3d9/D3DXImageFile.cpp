/*
 * Loads an image held in memory into a surface, and saves a rectangle of a surface to disk. A load
 * gives DDS bytes to the DDS reader and anything else to the installed codec, then locks the
 * destination and lets KRD3DXLoadImage convert and scale. A save reads the rectangle into 32-bit
 * texels, unlocks the surface, has the codec encode them and swaps the finished file into place.
 * Both directions share the codec pointer, so it must be installed before the first save or the
 * first load that is not DDS.
 */
#include "platform/d3d9/D3DXImageFile.h"

#include "platform/DebugOutput.h"
#include "platform/FileIO.h"
#include "platform/d3d9/D3DXPixelRows.h"
#include "platform/d3d9/D3DXSurface.h"
#include "platform/d3d9/DDSReader.h"

#include <atomic>
#include <new>

namespace {

// Bounds the search for an unused temporary name, so a directory full of leftovers ends in a
// failed save and not in an endless loop.
constexpr int kTemporaryNameTries = 16;

// Atomic, so one thread may install a codec while another loads. Each load or save fetches the
// pointer at most once and keeps that codec to its end.
std::atomic<const sKRD3DXImageFileCodec*> sCodec{nullptr};

// The reason of a refused file goes to the debug output, as the device's refusals do.
HRESULT Refuse(const char* what, const std::string& reason) {
    platform::WriteDebuggerText(std::string("D3DX: ") + what + ": " + reason + "\n");
    return D3DERR_INVALIDCALL;
}

bool ToRect(const RECT* rect, uint32_t width, uint32_t height, sKRD3DXRect* out) {
    if (!rect) {
        *out = {0, 0, width, height};
        return true;
    }
    // Right and bottom are exclusive, so empty and inverted rectangles are refused. The sign tests
    // must precede the casts, where -1 would become 4294967295. The far edges are not compared
    // with width and height here; for a save KRD3DXReadRect does that.
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top) return false;
    *out = {uint32_t(rect->left), uint32_t(rect->top), uint32_t(rect->right), uint32_t(rect->bottom)};
    return true;
}

// A surface locked whole for one call.
class cLocked {
public:
    // A constructor has no result to return, so callers test Usable() before they touch Image().
    cLocked(IDirect3DSurface9* surface, uint32_t flags, const PALETTEENTRY* palette) : mSurface(surface) {
        D3DSURFACE_DESC desc{};
        D3DLOCKED_RECT locked{};
        if (!surface || KRD3DFailed(surface->GetDesc(&desc))) return;
        if (KRD3DFailed(surface->LockRect(&locked, nullptr, flags))) return;
        // Set before the pitch is tested, so the destructor also undoes a lock whose pitch turns
        // out to be unusable.
        mLocked = true;
        if (locked.Pitch <= 0) return;
        mImage = {desc.Format, static_cast<uint8_t*>(locked.pBits), uint32_t(locked.Pitch), desc.Width, desc.Height,
                  palette};
        mUsable = true;
    }
    ~cLocked() {
        if (mLocked) mSurface->UnlockRect();
    }
    // A copy would unlock the same surface a second time.
    cLocked(const cLocked&) = delete;
    cLocked& operator=(const cLocked&) = delete;
    bool Usable() const { return mUsable; }
    const sKRD3DXImage& Image() const { return mImage; }

private:
    // Borrowed without a reference: the caller's surface must outlive this object.
    IDirect3DSurface9* mSurface;
    sKRD3DXImage mImage;
    bool mLocked = false, mUsable = false;
};

// The whole file written beside the target and renamed over it.
bool WriteReplacing(const std::string& path, const std::vector<uint8_t>& bytes) {
    static std::atomic<uint32_t> sCounter{0};
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        // The process id separates programs and the counter separates saves within one: process
        // 420 at count 7 writes a.png.420.7.tmp. Extending the target's own path keeps both files
        // in one directory, as a replacing rename needs.
        const std::string temporary = path + "." + std::to_string(platform::ProcessId()) + "." +
                                      std::to_string(sCounter.fetch_add(1)) + ".tmp";
        platform::FileHandle file;
        uint32_t error = 0;
        if (!file.Open(temporary, platform::kAccessWrite, 0, platform::kCreateNew, error)) {
            // A taken name is worth another try with the next count. Other errors, such as a
            // missing directory, would meet every name alike.
            if (error == platform::kErrorFileExists || error == platform::kErrorAlreadyExists) continue;
            return false;
        }
        // A short write counts as failure, and the flush comes before the rename so that
        // incomplete bytes do not replace the old file.
        const bool written = file.Write(bytes.data(), bytes.size()) == int64_t(bytes.size()) && file.Flush();
        // Closed first because Windows generally refuses to rename or delete a file that is still
        // open.
        file.Close();
        if (written && platform::ReplaceFile(temporary, path)) return true;
        platform::DeleteFile(temporary);
        return false;
    }
    return false;
}

}  // namespace

void KRD3DXSetImageFileCodec(const sKRD3DXImageFileCodec* codec) { sCodec.store(codec); }
const sKRD3DXImageFileCodec* KRD3DXGetImageFileCodec() { return sCodec.load(); }

HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* destination, const PALETTEENTRY* destinationPalette,
                                        const RECT* destinationRect, const void* data, uint32_t size,
                                        const RECT* sourceRect, uint32_t /*filter*/, uint32_t colourKey,
                                        D3DXIMAGE_INFO* info) {
    if (!destination || !data || size == 0) return D3DERR_INVALIDCALL;
    const auto* bytes = static_cast<const uint8_t*>(data);
    try {
        sKRD3DXImage image;
        std::vector<uint32_t> texels;
        std::string error;
        D3DXIMAGE_FILEFORMAT kind = D3DXIFF_DDS;
        // The bytes decide the reader, so a DDS file loads even with no codec installed.
        if (KRD3DXIsDDS(bytes, size)) {
            if (!KRD3DXReadDDS(bytes, size, &image, &error)) return Refuse("DDS file refused", error);
        } else {
            const sKRD3DXImageFileCodec* codec = KRD3DXGetImageFileCodec();
            uint32_t width = 0, height = 0;
            if (!codec) return Refuse("image file refused", "no image codecs installed");
            if (!codec->decode(bytes, size, &texels, &width, &height, &kind, &error))
                return Refuse("image file refused", error);
            // The image built below relies on these numbers, so they are compared first. The
            // product is 64-bit, since 65536 x 65536 would wrap to 0 in 32 bits. The width test
            // catches a 0-wide answer without texels, which the comparison alone would accept.
            if (texels.size() != uint64_t(width) * height || width == 0)
                return Refuse("image file refused", "decoder answered " + std::to_string(texels.size()) +
                                                        " texels for " + std::to_string(width) + " x " +
                                                        std::to_string(height));
            // The image only points into texels, which therefore has to live until the load below
            // is done.
            image = {D3DFMT_A8R8G8B8, reinterpret_cast<uint8_t*>(texels.data()), width * 4, width, height, nullptr};
        }
        // Filled before the rectangles and the lock are checked, so a call that fails later has
        // still reported the file's size and format.
        if (info) *info = {image.width, image.height, 1, 1, image.format, D3DRTYPE_SURFACE, kind};
        sKRD3DXRect from, to;
        if (!ToRect(sourceRect, image.width, image.height, &from)) return D3DERR_INVALIDCALL;
        cLocked target(destination, 0, destinationPalette);
        if (!target.Usable() || !ToRect(destinationRect, target.Image().width, target.Image().height, &to))
            return D3DERR_INVALIDCALL;
        return KRD3DXLoadImage(target.Image(), to, image, from, colourKey);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT D3DXSaveSurfaceToFileA(const char* path, D3DXIMAGE_FILEFORMAT kind, IDirect3DSurface9* surface,
                               const PALETTEENTRY* palette, const RECT* rect) {
    const sKRD3DXImageFileCodec* codec = KRD3DXGetImageFileCodec();
    if (!path || !*path || !surface || !codec) return D3DERR_INVALIDCALL;
    try {
        std::vector<uint32_t> texels;
        sKRD3DXRect from;
        {
            // The inner scope releases the lock before the slow work of encoding and writing
            // starts.
            cLocked source(surface, D3DLOCK_READONLY, palette);
            if (!source.Usable() || !ToRect(rect, source.Image().width, source.Image().height, &from))
                return D3DERR_INVALIDCALL;
            texels.resize(uint64_t(from.Width()) * from.Height());
            if (!KRD3DXReadRect(source.Image(), from, texels.data())) return D3DERR_INVALIDCALL;
        }
        std::vector<uint8_t> file;
        std::string error;
        // The file is complete in memory before the disk is touched, so a refusal by the encoder
        // leaves no temporary file.
        if (!codec->encode(kind, texels.data(), from.Width(), from.Height(), &file, &error))
            return Refuse("image not encoded", error);
        return WriteReplacing(path, file) ? D3D_OK : Refuse("image not saved", std::string("writing ") + path + " failed");
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

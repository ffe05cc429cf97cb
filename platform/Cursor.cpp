/*
 * Keeps cursors in one process-wide table behind a mutex and mirrors the current one into SDL.
 * Creating or loading a cursor stores its pixels or system shape under a handle; the SDL object is
 * made when the cursor is first applied with video running. SetCursor, ShowCursor and the
 * destruction of the current cursor change the table, then call ApplyLocked to bring SDL in line.
 * Changes made while headless reach SDL at the next such call once video is up.
 */
#include "platform/Cursor.h"

#include "platform/CursorFile.h"

#include <SDL.h>

#include <map>
#include <mutex>

namespace platform {
namespace {

struct CursorEntry {
    bool shared = false;
    eSystemCursor system = eSystemCursor::Arrow;
    std::vector<uint32_t> argb;
    int32_t width = 0, height = 0, hotSpotX = 0, hotSpotY = 0;
    SDL_Cursor* sdl = nullptr;  // made on first use while SDL's video runs
};

// The lock guards the fields below it. Handles count up and are not given out again after a
// destroy, so a stale handle finds no entry instead of another cursor.
struct CursorTable {
    std::mutex lock;
    std::map<CursorHandle, CursorEntry> entries;
    std::map<eSystemCursor, CursorHandle> shared;
    CursorHandle next = 0x10001;
    CursorHandle current = 0;
    int32_t displayCounter = 0;
};

CursorTable& Table() {
    static CursorTable* table = new CursorTable;  // lives until exit: handles may be used late
    return *table;
}

SDL_SystemCursor ToSdl(eSystemCursor which) {
    switch (which) {
    case eSystemCursor::Arrow: return SDL_SYSTEM_CURSOR_ARROW;
    case eSystemCursor::Cross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case eSystemCursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case eSystemCursor::No: return SDL_SYSTEM_CURSOR_NO;
    case eSystemCursor::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case eSystemCursor::SizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case eSystemCursor::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
    case eSystemCursor::SizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case eSystemCursor::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case eSystemCursor::UpArrow: return SDL_SYSTEM_CURSOR_ARROW;  // SDL has no up arrow
    case eSystemCursor::Wait: return SDL_SYSTEM_CURSOR_WAIT;
    case eSystemCursor::Help: return SDL_SYSTEM_CURSOR_ARROW;  // nor a help cursor
    case eSystemCursor::Hand: return SDL_SYSTEM_CURSOR_HAND;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

bool VideoRunning() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Answers the cached SDL cursor, or makes it if there is none yet; nullptr while video is down or
// when SDL fails. A failure is not remembered, so the next apply tries again. The caller holds the
// table lock.
SDL_Cursor* MakeSdlCursor(CursorEntry& entry) {
    if (entry.sdl || !VideoRunning()) return entry.sdl;
    if (entry.shared) {
        entry.sdl = SDL_CreateSystemCursor(ToSdl(entry.system));
    } else {
        // The surface borrows argb's memory, so the pixels must outlive it; rows are width * 4
        // bytes apart. Freeing the surface leaves the vector untouched.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(entry.argb.data(), entry.width, entry.height, 32,
                                                                  entry.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) return nullptr;
        entry.sdl = SDL_CreateColorCursor(surface, entry.hotSpotX, entry.hotSpotY);
        SDL_FreeSurface(surface);
    }
    return entry.sdl;
}

// Shows the current cursor and the counter's verdict in SDL (nothing while headless).
void ApplyLocked(CursorTable& table) {
    if (!VideoRunning()) return;
    auto it = table.entries.find(table.current);
    // Handle 0 has no entry, so nothing is set and the cursor is hidden below. If SDL cannot make
    // the picture, the one set before stays.
    if (it != table.entries.end())
        if (SDL_Cursor* cursor = MakeSdlCursor(it->second)) SDL_SetCursor(cursor);
    // Hides nest: two ShowCursor(false) calls from 0 give -2, and it takes two ShowCursor(true)
    // calls to show the cursor again.
    bool visible = table.displayCounter >= 0 && table.current != 0;
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

CursorHandle AddLocked(CursorTable& table, CursorEntry entry) {
    CursorHandle handle = table.next++;
    table.entries.emplace(handle, std::move(entry));
    return handle;
}

}  // namespace

CursorHandle LoadSystemCursor(eSystemCursor which) {
    CursorTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.shared.find(which);
    if (it != table.shared.end()) return it->second;
    CursorEntry entry;
    entry.shared = true;
    entry.system = which;
    CursorHandle handle = AddLocked(table, std::move(entry));
    table.shared.emplace(which, handle);
    return handle;
}

CursorHandle CreateColorCursor(const std::vector<uint32_t>& argb, int32_t width, int32_t height, int32_t hotSpotX,
                               int32_t hotSpotY) {
    // The product is taken in size_t because two large int32_t sides could overflow. A 32 x 32
    // cursor needs exactly 1024 pixels.
    if (width <= 0 || height <= 0 || argb.size() != size_t(width) * size_t(height)) return 0;
    CursorEntry entry;
    entry.argb = argb;
    entry.width = width;
    entry.height = height;
    entry.hotSpotX = hotSpotX;
    entry.hotSpotY = hotSpotY;
    CursorTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    return AddLocked(table, std::move(entry));
}

CursorHandle CreateCursor(int32_t hotSpotX, int32_t hotSpotY, int32_t width, int32_t height,
                          const std::vector<uint8_t>& andPlane, const std::vector<uint8_t>& xorPlane) {
    if (width <= 0 || height <= 0) return 0;
    // Rounds a row up to whole 16-bit words: width 16 gives 31 / 16 * 2 = 2 bytes, width 17 gives
    // 32 / 16 * 2 = 4.
    const size_t rowBytes = (size_t(width) + 15) / 16 * 2;
    const size_t planeBytes = rowBytes * size_t(height);
    if (andPlane.size() < planeBytes || xorPlane.size() < planeBytes) return 0;
    std::vector<uint32_t> argb(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 of the row
            // with mask 0x80 >> 2 = 0x20.
            const size_t byte = size_t(y) * rowBytes + size_t(x) / 8;
            const uint8_t bit = uint8_t(0x80u >> (x & 7));
            const bool andBit = (andPlane[byte] & bit) != 0;
            const bool xorBit = (xorPlane[byte] & bit) != 0;
            uint32_t pixel = 0xFF000000u;  // black, also for inverted pixels
            if (andBit && !xorBit) pixel = 0;
            else if (!andBit && xorBit) pixel = 0xFFFFFFFFu;
            argb[size_t(y) * size_t(width) + size_t(x)] = pixel;
        }
    }
    // The table lock must not be held here, since CreateColorCursor takes it itself.
    return CreateColorCursor(argb, width, height, hotSpotX, hotSpotY);
}

CursorHandle LoadCursorFromFile(std::string_view path, std::string* error) {
    CursorImage image;
    if (!LoadCursorFile(path, &image, error)) return 0;
    return CreateColorCursor(CursorImageToArgb(image), image.width, image.height, image.hotSpotX, image.hotSpotY);
}

bool DestroyCursor(CursorHandle cursor) {
    CursorTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.entries.find(cursor);
    if (it == table.entries.end()) return false;
    // Erasing a shared entry would leave its handle in table.shared, and LoadSystemCursor would
    // keep returning a handle without an entry.
    if (it->second.shared) return true;
    // The current cursor is cleared and hidden before its SDL object is freed, so table.current
    // does not name an erased entry.
    if (table.current == cursor) {
        table.current = 0;
        ApplyLocked(table);
    }
    if (it->second.sdl) SDL_FreeCursor(it->second.sdl);
    table.entries.erase(it);
    return true;
}

bool IsCursorHandle(CursorHandle cursor) {
    CursorTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    return table.entries.count(cursor) != 0;
}

CursorHandle SetCursor(CursorHandle cursor) {
    CursorTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    CursorHandle previous = table.current;
    // An unknown or destroyed handle counts as 0, which hides the cursor instead of keeping the
    // previous one.
    table.current = table.entries.count(cursor) ? cursor : 0;
    ApplyLocked(table);
    return previous;
}

CursorHandle GetCursor() {
    CursorTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    return table.current;
}

int32_t ShowCursor(bool show) {
    CursorTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.displayCounter += show ? 1 : -1;
    ApplyLocked(table);
    return table.displayCounter;
}

bool IsCursorShowing() {
    CursorTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // Reports the counter alone, so the answer can be true while no cursor is current and SDL
    // shows none.
    return table.displayCounter >= 0;
}

}  // namespace platform

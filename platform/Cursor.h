#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Mouse cursors as the system keeps them: handles from a table, the current cursor and
// the display counter (the cursor shows while the counter is 0 or more). SDL cursors are
// made from the handles when a window system is up, so handles work headless too.
namespace platform {

using CursorHandle = uintptr_t;  // 0: no cursor

enum class eSystemCursor { Arrow, Cross, IBeam, No, SizeAll, SizeNESW, SizeNS, SizeNWSE, SizeWE, UpArrow, Wait, Help, Hand };

// The shared handle of a system cursor: the same handle on every call, never destroyed.
CursorHandle LoadSystemCursor(eSystemCursor which);
// A cursor from top-down 0xAARRGGBB pixels; 0 when the size is not positive or the
// pixels do not match it.
CursorHandle CreateColorCursor(const std::vector<uint32_t>& argb, int32_t width, int32_t height, int32_t hotSpotX,
                               int32_t hotSpotY);
// A monochrome cursor from two planes of 1-bit top-down rows, each row padded to 16 bits:
// AND 1 and XOR 0 is transparent, AND 0 gives black (XOR 0) or white (XOR 1); a set bit in
// both (the screen inverted) shows black. 0 when the size is not positive or a plane is
// shorter than the size.
CursorHandle CreateCursor(int32_t hotSpotX, int32_t hotSpotY, int32_t width, int32_t height,
                          const std::vector<uint8_t>& andPlane, const std::vector<uint8_t>& xorPlane);
// A cursor from a cursor or icon file; 0 with the reason in error.
CursorHandle LoadCursorFromFile(std::string_view path, std::string* error);
// Frees a cursor made from pixels or a file; shared cursors stay (true, as for any valid
// handle). The current cursor becomes none when it is the one destroyed.
bool DestroyCursor(CursorHandle cursor);
bool IsCursorHandle(CursorHandle cursor);

// Makes the cursor current and answers the previous one.
CursorHandle SetCursor(CursorHandle cursor);
CursorHandle GetCursor();
// One step of the display counter (up when show, else down); answers the new counter.
int32_t ShowCursor(bool show);
bool IsCursorShowing();

}  // namespace platform

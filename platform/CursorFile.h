#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads cursor and icon files (".cur", ".ico"): the image nearest the standard cursor
// size, as the system's icon information gives it to a program: the hot spot, a colour
// picture and a transparency mask, both as 32-bit pixels with rows bottom-up. A mask pixel
// is 0x00FFFFFF where the picture is transparent and 0 where it shows. Monochrome images
// give their XOR plane as a black-and-white colour picture and their AND plane as mask.
namespace platform {

struct CursorImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotSpotX = 0;
    int32_t hotSpotY = 0;
    std::vector<uint32_t> color;  // width x height, rows bottom-up, 0x00RRGGBB (alpha as stored)
    std::vector<uint32_t> mask;   // width x height, rows bottom-up
};

inline constexpr int32_t kStandardCursorSize = 32;
// Files above this are refused before reading (a cursor file is a few kilobytes).
inline constexpr uint64_t kMaxCursorFileBytes = 4u << 20;

// Parses the bytes of a cursor or icon file. On failure answers false with the reason
// (field, value and limit) in error.
bool ParseCursorFile(const uint8_t* data, size_t size, CursorImage* out, std::string* error);
// Reads and parses the file at a program path.
bool LoadCursorFile(std::string_view path, CursorImage* out, std::string* error);

// The picture as top-down 0xAARRGGBB pixels with transparent pixels cleared, the form
// colour cursors are made from.
std::vector<uint32_t> CursorImageToArgb(const CursorImage& image);

}  // namespace platform

#include "scenegraph/resources/SGMissingTextureImage.h"

#include "fonts/IKRFont.h"
#include "fonts/IKRFontSystem.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceLookups.h"
#include "graphics/resources/KRGraphic4TexturePixelBuffer.h"

#include <cstring>

namespace {

using nKRGraphic4::cTexturePixelBuffer;

// Stores one pixel value in the surface's own pixel width (2 or 4 bytes for the 16- and
// 32-bit surfaces the picture is made for; 1 or 3 bytes stay inside a narrower row).
void PutPixel(uint8_t* row, int32_t x, uint32_t bytesPerPixel, uint32_t value) {
    uint8_t* at = row + size_t(x) * bytesPerPixel;
    for (uint32_t b = 0; b < bytesPerPixel; ++b) at[b] = uint8_t(value >> (8 * b));
}

void PaintSquareAndCross(cTexturePixelBuffer& buffer) {
    const int32_t width = buffer.GetWidth(), height = buffer.GetHeight();
    const uint32_t bytesPerPixel = buffer.GetBytesPerPixel();
    if (width <= 0 || height <= 0 || bytesPerPixel == 0 || bytesPerPixel > 4) return;
    uint8_t* pixels = buffer.GetData();
    const int32_t pitch = buffer.GetPitch();
    const size_t rowBytes = size_t(width) * bytesPerPixel;
    for (int32_t y = 0; y < height; ++y) std::memset(pixels + intptr_t(y) * pitch, 0xFF, rowBytes);
    const uint32_t red = buffer.PackRGB(0xFF, 0, 0);
    for (int32_t i = 0; i < width && i < height; ++i) {
        uint8_t* row = pixels + intptr_t(i) * pitch;
        PutPixel(row, i, bytesPerPixel, red);
        PutPixel(row, width - 1 - i, bytesPerPixel, red);
    }
}

// The name over and over, each text row starting two characters further into it, the
// colour alternating between black and blue from one copy to the next.
void WriteName(cTexturePixelBuffer& buffer, cIKRFont* font, const char* name) {
    const uint32_t length = uint32_t(std::strlen(name));
    const int32_t nameWidth = font->MeasureText(name, length);
    const int32_t lineHeight = font->GetLineHeight();
    // A face that measures nothing would never fill a row or reach the bottom.
    if (nameWidth <= 0 || lineHeight <= 0) return;
    const uint32_t colours[2] = {buffer.PackRGB(0, 0, 0), buffer.PackRGB(0, 0, 0xFF)};
    uint32_t current = 0;
    uint32_t offset = 0;
    for (int32_t y = 0; y < buffer.GetHeight(); y += lineHeight) {
        const char* part = name + offset;
        const uint32_t partLength = length - offset;
        font->DrawText(&buffer, 0, y, part, partLength, colours[current], kKRFontOwnColor, nullptr, nullptr);
        for (int32_t x = font->MeasureText(part, partLength); x < buffer.GetWidth(); x += nameWidth) {
            current ^= 1;
            font->DrawText(&buffer, x, y, name, length, colours[current], kKRFontOwnColor, nullptr, nullptr);
        }
        offset = (offset + 2) % length;
    }
}

}  // namespace

bool SGDrawMissingTextureImage(nKRGraphic4::cILockableSurface* surface, const char* name) {
    if (!surface) return false;
    cKRAutoRef<cTexturePixelBuffer> buffer(new cTexturePixelBuffer(surface));
    if (!buffer->IsLocked()) return false;
    PaintSquareAndCross(*buffer);
    if (!name || !*name) return true;
    cIKRFontSystem* fonts = KRGetFontSystem();
    cIKRFont* font = fonts ? fonts->CreateFont(kSGMissingTextureFaces, 0, kSGMissingTextureFontSize, 0, true) : nullptr;
    if (!font) return true;
    WriteName(*buffer, font, name);
    fonts->ReleaseFont(font);
    return true;
}

#include "buffers2d/TovDisplayFormat.h"

#include "buffers2d/KRGraphic4App.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/log/BQDebugMessage.h"

bool TovGetDisplayFormat(cTovBufferFormat* out) {
    nKRGraphic4::cIApp* graphics = KRGetGraphicsSystem();
    if (!graphics) return false;
    cTovBufferFormat screen;
    graphics->GetScreenFormat(&screen);
    // Before its first device the screen itself is still automatic; a buffer that took
    // that answer would keep a format without a pixel layout.
    if (screen.format == kTovFormatAuto || screen.format == kTovFormatAuto16) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("Tov", 3, "screen format %u is still automatic; the buffer takes the default format\n", screen.format);
        return false;
    }
    *out = screen;
    return true;
}

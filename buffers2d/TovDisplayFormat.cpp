#include "buffers2d/TovDisplayFormat.h"

#include "framework/com/KRServiceLookups.h"
#include "framework/log/BQDebugMessage.h"

bool TovGetDisplayFormat(cTovBufferFormat* out) {
    if (!KRGetCachedService(eKRServiceCell::GraphicsSystem)) return false;
    // The graphics front's screen-format query is not linked into this library yet; say so
    // once rather than guess at the display.
    static bool reported = false;
    if (!reported) {
        reported = true;
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("Tov", 3, "graphics system present but its screen format is not queried; automatic buffers use 5-6-5\n");
    }
    return false;
}

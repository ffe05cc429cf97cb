/*
 * Fetches the services anew on each call instead of caching them, so the helpers also work while a
 * service is absent.
 */
#include "controls/KRWinColors.h"

#include "buffers2d/KRGraphic4App.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinCtrlMgr.h"

uint32_t KRWinSharedColor(uint32_t id, uint32_t fallback) {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    uint32_t rgb = 0;
    if (!controls || !controls->GetColor(id, &rgb)) return fallback;
    // The top byte is replaced, so a stored 0x00123456 comes back as 0xff123456.
    return 0xff000000u | (rgb & 0xffffff);
}

bool KRWinSplitDeviceColor(uint32_t device, uint8_t* red, uint8_t* green, uint8_t* blue) {
    nKRGraphic4::cIApp* graphics = KRGetGraphicsSystem();
    if (!graphics) return false;
    graphics->SplitColor(device, red, green, blue);
    return true;
}

uint32_t KRWinPackDeviceColor(uint32_t argb) {
    nKRGraphic4::cIApp* graphics = KRGetGraphicsSystem();
    // Alpha is dropped here.
    return graphics ? graphics->PackScreenColor(argb >> 16 & 0xff, argb >> 8 & 0xff, argb & 0xff) : 0;
}

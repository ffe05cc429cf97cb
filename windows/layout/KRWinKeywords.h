#pragma once
#include "framework/readers/KRMarkupReader.h"

#include <cstdint>

class cIKRWin;

// Property ids of the base window in layout scripts.
enum : uint32_t {
    kKRWinKeyClsid = 0xffffffff,
    kKRWinKeyIid = 0xfffffffe,
    kKRWinKeyId = 0x100,
    kKRWinKeyArea = 0x101,
    kKRWinKeyPos = 0x102,
    kKRWinKeySize = 0x103,
    kKRWinKeyFillColor = 0x104,
    kKRWinKeyCaption = 0x105,
    kKRWinKeyCaptionRes = 0x106,
    kKRWinKeyTransparent = 0x107,
    kKRWinKeyFirstComment = 0x108,  // eight comment texts, 0x108 .. 0x10f
    kKRWinKeyCommentCount = 8,
    kKRWinKeyWParam = 0x110,
    kKRWinKeyCenter = 0xf008,
    kKRWinKeyFlagVisible = 0xf01a,
    kKRWinKeyFlagEnabled = 0xf01b,
    kKRWinKeyFlagMoveable = 0xf01c,
    kKRWinKeyFlagSizeable = 0xf01d,
    kKRWinKeyFlagSortable = 0xf01e,
    kKRWinKeyFlagPBuff = 0xf01f,
    kKRWinKeyFlagPBuffTrans = 0xf020,
    kKRWinKeyFlagPBuffErase = 0xf021,
    kKRWinKeyFlagPBuffVid = 0xf022,
    kKRWinKeyFlagMouseTrans = 0xf023,
    kKRWinKeyFlagIgnoreMouse = 0xf024,
    kKRWinKeyFlagAcceptFocus = 0xf025,
    kKRWinKeyFlagAlphaBlend = 0xf026,
    kKRWinKeyFlagPremulAlpha = 0xf027,
    kKRWinKeyFlagDelayedPlot = 0xf028,
    kKRWinKeyFlagContainer = 0xf029,
    kKRWinKeyFlagFadeEffects = 0xf02a,
};

// Applies a class's properties to a window: pass 1 before the window's Init, pass 0 after
// it is in the tree.
using tKRWinScriptApplier = bool (*)(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass);

// Fills a dictionary with every class name, interface name, property keyword and value
// word of layout scripts, class by class (the first number of a key wins), and fills the
// class and applier registries on the way.
void KRWinScriptFillKeywords(cIKRMarkupDictionary* dictionary);

// Class registry: window class id -> the class's control interface id.
bool KRWinScriptFindInterface(uint32_t clsid, uint32_t& iid);
// The class registered with the interface id.
bool KRWinScriptFindClass(uint32_t iid, uint32_t& clsid);
// Applier registry: control interface id -> property application; null when none.
tKRWinScriptApplier KRWinScriptFindApplier(uint32_t iid);
// A control library installs its class's property application here.
void KRWinScriptSetApplier(uint32_t iid, tKRWinScriptApplier applier);

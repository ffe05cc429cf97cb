#pragma once
#include <cstdint>

// What a control hands the tooltip manager to show a tip: sent synchronously through the
// message server as {kKRWinMessageShowTip, the request's address, 0, 0}, so that the
// manager can write the tip id back before the send returns; {kKRWinMessageHideTip, tip id,
// 0, 0} hides it again.
struct sKRWinTipRequest {
    uint32_t first = 1;
    uint32_t flags = 0;          // kKRWinTipFlag... and bits of the control's own
    const char* text = nullptr;  // "title|text"
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // where the tip points (root coordinates)
    uint32_t colors[3] = {};     // 0x00RRGGBB: text, background, third
    uint32_t tipId = 0;          // written by the tooltip manager
};

inline constexpr uint32_t kKRWinMessageShowTip = 0x22c010d0;
inline constexpr uint32_t kKRWinMessageHideTip = 0x22c010d8;
inline constexpr uint32_t kKRWinTipFlagNoDelay = 0x1;
inline constexpr uint32_t kKRWinTipFlagNoTimeout = 0x2;
inline constexpr uint32_t kKRWinTipFlagAtPoint = 0x10000;  // a point (the control's tip offsets), not a rectangle

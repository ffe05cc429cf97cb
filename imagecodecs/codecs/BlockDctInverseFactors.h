#pragma once

// The integer inverse transform's fixed-point factors, 2048 sqrt(2) cos(k pi / 16) for
// k = 1, 2, 3, 5, 6, 7, and 256 / sqrt(2), shared by its full form and its shortcuts, and
// the range its results are clipped to.
constexpr int kBlockDctW1 = 2841, kBlockDctW2 = 2676, kBlockDctW3 = 2408, kBlockDctW5 = 1609, kBlockDctW6 = 1108,
              kBlockDctW7 = 565;
constexpr int kBlockDctHalfRoot = 181;
constexpr int kBlockDctClipLow = -256, kBlockDctClipHigh = 255;

#pragma once
#include "imagecodecs/codecs/S3TCBlock.h"

#include <cstdint>

// The full encoder's weights of red, green and blue in every colour distance it measures.
inline constexpr float kS3TCColourMetric[3] = {0.3f, 0.4f, 0.3f};

// A colour block's error as this format decodes it: the palette of the two 5-6-5 end points
// ordered for the mode (with the decoder's integer cuts of the 5/8 and 3/8 colours), each
// taking-part pixel at its nearest entry in the metric (in units of 1/100 of the metric's
// squared distance over 0-255 values).
int32_t S3TCColourBlockError(const uint8_t pixels[kS3TCBlockPixels * 4], const bool taking[kS3TCBlockPixels],
                             bool threeColour, uint16_t c0, uint16_t c1);

// Moves one channel of one end point a grid step up or down, the move that lowers the
// block's error most each time, until none does (or a bounded number of rounds), so the
// answer is never worse than the start. The fit rates its end points with exact 3/8 and
// 5/8 colours; the decoder's cuts and the grid's rounding leave a step or so to gain. Equal
// end points are never produced from different ones (they would change the mode).
void S3TCRefineEndpoints(const uint8_t pixels[kS3TCBlockPixels * 4], const bool taking[kS3TCBlockPixels],
                         bool threeColour, uint16_t* c0, uint16_t* c1);

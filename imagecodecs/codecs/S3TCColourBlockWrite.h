#pragma once
#include "imagecodecs/codecs/S3TCBlock.h"

#include <cstdint>

// What both S3TC encoders do last: store two 5-6-5 end points and the pixels' palette
// indices as an 8-byte colour block, ordered for the mode (c0 > c1 for four colours,
// c0 <= c1 for three). Equal end points become c1 = c0 + 1 with every shown pixel at
// index 0 in the three-colour mode; index 3 of the three-colour mode (transparent) stays.
void S3TCWriteColourBlock(uint16_t c0, uint16_t c1, bool threeColour, const uint8_t indices[kS3TCBlockPixels],
                          uint8_t block[8]);

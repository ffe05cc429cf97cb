#pragma once
// The textures the material language generates instead of loading ("noise", "rampH",
// "rampV", "mipTest", "normalizationCubeMap", "alphaFalloffCubeMap" and the level
// colours of "texDensity_" textures). Each is image data made through the component
// system and filled here (the SGMake*Image functions, one reference for the caller, null
// on failure with the reason logged), then handed to a resource texture initializer
// made by class id (the Create*Texture functions, which answer it with one reference).
// Every image obeys image data's Init bounds: a larger request makes nothing.
#include "framework/com/KRAutoRef.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"
#include "scenegraph/resources/IImageData.h"

#include <cstdint>

// Alpha8: row height - 1 - y holds 0.5 + 0.5 x gradient noise at (x / xPeriod, y /
// yPeriod). A period of 0 (or not finite) is refused.
cKRAutoRef<cIImageData> SGMakeNoiseImage(uint32_t width, uint32_t height, int32_t seed, float xPeriod, float yPeriod);
// RGB24 with the longest chain the size allows, level i of N in hue i x 360 / N degrees
// (whole degrees), saturation and value 1.
cKRAutoRef<cIImageData> SGMakeMipTestImage(uint32_t width, uint32_t height);
// As the mip test, level i in hue startHue + i x hueStep.
cKRAutoRef<cIImageData> SGMakeHueStepImage(uint32_t width, uint32_t height, float startHue, float hueStep);
// ARGB32 cube whose faces are red, green, blue, yellow, cyan and magenta.
cKRAutoRef<cIImageData> SGMakeColourCubeImage(uint32_t size);
// RGB24 from colour a (column 0 / row 0) to colour b (the last), red, green, blue in byte
// units, each channel rounded to the nearest whole number within 0..255. A ramp one
// pixel long is colour a.
cKRAutoRef<cIImageData> SGMakeHorizontalRampImage(uint32_t width, uint32_t height, const float a[3], const float b[3]);
cKRAutoRef<cIImageData> SGMakeVerticalRampImage(uint32_t width, uint32_t height, const float a[3], const float b[3]);
// Alpha8 cube: each texel holds low + (high - low) x |d^exponent| (d the cosine between
// the texel's direction and the given one; a negative exponent takes |1 / d^-exponent|),
// clamped to 0..255 and truncated. Sizes below 2 are refused.
cKRAutoRef<cIImageData> SGMakeAlphaFalloffCubeImage(uint32_t size, const float range[2], const float direction[3],
                                                    int32_t exponent);

// The texture initializer of the image: the cube class for six faces, else the plain one,
// given the image and levelCount. False, logged, when that class cannot be made.
bool SGWrapImage(cIImageData* image, uint32_t levelCount, cIKRResourceTextureInit** out);

bool CreateNoiseTexture(uint32_t width, uint32_t height, int32_t seed, float xPeriod, float yPeriod,
                        cIKRResourceTextureInit** out);
bool CreateMipTestTexture(uint32_t width, uint32_t height, cIKRResourceTextureInit** out);
bool CreateHueStepTexture(uint32_t width, uint32_t height, float startHue, float hueStep,
                          cIKRResourceTextureInit** out);
bool CreateColourCubeTexture(uint32_t size, cIKRResourceTextureInit** out);
bool CreateHorizontalRampTexture(uint32_t width, uint32_t height, const float a[3], const float b[3],
                                 cIKRResourceTextureInit** out);
bool CreateVerticalRampTexture(uint32_t width, uint32_t height, const float a[3], const float b[3],
                               cIKRResourceTextureInit** out);
bool CreateAlphaFalloffCubeTexture(uint32_t size, const float range[2], const float direction[3], int32_t exponent,
                                   cIKRResourceTextureInit** out);

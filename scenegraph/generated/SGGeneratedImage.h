#pragma once
// What the generated textures share.
#include "framework/com/KRAutoRef.h"
#include "scenegraph/resources/IImageData.h"

#include <cstdint>

inline constexpr char kSGGeneratedLogGroup[] = "KRSceneGraph";
inline constexpr int32_t kSGGeneratedLogError = 2;

// New image data made by class id and initialised (scale 1); null, logged, when the
// class cannot be made or Init refuses the size.
cKRAutoRef<cIImageData> SGNewGeneratedImage(const char* what, uint32_t width, uint32_t height, uint32_t levelCount,
                                            uint32_t format, uint32_t faceCount);

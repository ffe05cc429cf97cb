#pragma once
#include "graphics/formats/KRGraphic4PixelFormat.h"

#include <array>
#include <cstddef>

namespace nKRGraphic4 {

inline constexpr size_t kListedPixelFormatCount = 56;

// The 56 listed descriptors, in the order Direct3D declares their formats. The
// descriptors are built together on first use, before anything can read them, and live
// until the process ends (after every registry that points at them).
const std::array<cIPixelFormat*, kListedPixelFormatCount>& GetPixelFormatDescriptorList();
// The descriptor of every code nobody describes: code 0, "UNKNOWN". Not in the list.
cIPixelFormat* GetUnknownPixelFormatDescriptor();

}  // namespace nKRGraphic4

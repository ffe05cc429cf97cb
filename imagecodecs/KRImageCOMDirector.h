#pragma once
#include "framework/com/KRCOMDirector.h"

// The image library's module director: the image factory, reader and writer, and the
// image- and cursor-resource factories, by class id.
// The persistence library's director links it as a child.
class cKRImageCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x43CAC0B9;
    cKRImageCOMDirector();
};

// The library's director (built on first use, lives until process exit).
cKRImageCOMDirector* GetKRImageCOMDirector();

#pragma once
#include <cstdint>

class cIImageData;
class cITovBuffer;
struct sKPPictureBackdrop;

// A 2D pixel buffer of width x height showing the image's first level: the level is
// converted to 32-bit ARGB by the graphics layer's surface converter (block-compressed
// formats included), blended over the backdrop's fill by its alpha, so the picture is
// opaque, and resized by the preview's cubic filter; with a keyed backdrop no pixel keeps
// the key's colour. The level's sides are bounded by the largest texture and its byte size
// checked against its format before anything is read; false, with the reason logged, for
// an image without pixels, a level out of bounds, or pixels that cannot be converted. On
// success *out holds one reference for the caller.
bool KPImageDataToBuffer(cIImageData* image, cITovBuffer** out, uint32_t width, uint32_t height,
                         const sKPPictureBackdrop& backdrop);

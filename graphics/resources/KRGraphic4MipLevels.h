#pragma once

namespace nKRGraphic4 {

class cITexture;

// Fills the mip levels of destination from source (the same texture regenerates its own
// chain from level 0), on the processor through level locks. Levels of destination
// level 0's size are copied when the source has one; the rest are filtered, each from
// the level above: the 1-3-3-1 tent with high quality, else the 2 x 2 box. DXT levels
// are decoded, filtered in 32 bits and re-encoded by the surface converter; a source
// that must shrink by two or more halvings before it fits goes through staging memory
// too. False for sizes that are not powers of two, a source smaller than the
// destination, formats that differ (except 24-bit into 32-bit RGB copies) or that no
// filter handles; destination levels may then be partly written.
bool GenerateMipLevels(cITexture* source, cITexture* destination, bool highQuality);

}  // namespace nKRGraphic4

#pragma once
// The placeholder picture of a texture level whose pixels could not be read: a white
// square crossed by a red X along both diagonals, with the missing resource's name
// written over it row after row, so a missing texture is recognisable on screen and says
// what is missing.

namespace nKRGraphic4 {
class cILockableSurface;
}

// Face list of the placeholder's text: the monospace face the picture was made for, then
// the monospace face Linux systems carry in its place.
inline constexpr char kSGMissingTextureFaces[] = "Lucida Console, DejaVu Sans Mono";
inline constexpr unsigned kSGMissingTextureFontSize = 14;

// Paints the picture into the whole surface (locked for writing meanwhile). The name may
// be null or empty: then only the square and the cross. Without a font system or font the
// text is left out. False only when the surface cannot be locked.
bool SGDrawMissingTextureImage(nKRGraphic4::cILockableSurface* surface, const char* name);

#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRFont;
class cIKRFontRenderer;
class cIKRString;

// One registered font file as GetFaceList reports it.
struct sKRFontFaceRecord {
    static constexpr uint32_t kFaceNameChars = 128;
    char faceName[kFaceNameChars];  // zero-filled, at most 127 characters
    int32_t styleBits;              // bit 0 bold, bit 1 italic
    int32_t pitch;                  // 1 variable, 2 fixed
};

// The font system: knows the registered font files by face name, style and pitch, makes
// fonts from them (shared ones once per file, size and style), and holds the settings
// every font it makes inherits (text encoding, renderer, render mode by pixel size).
// Reached as the system service 0x20673960 (KRGetFontSystem). Paths are program paths;
// a path with no file behind it is looked up in the Windows "Fonts" folder. Face names
// compare without case, paths exactly.
class cIKRFontSystem : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x00673960;

    virtual bool Init() = 0;
    // Lets go of every font, registered file and alias, and of the renderer.
    virtual bool Shutdown() = 0;
    virtual bool SetDefaultTextEncoding(int32_t encoding) = 0;
    virtual void SetRenderer(cIKRFontRenderer* renderer) = 0;
    // 0 leaves each font its own render mode.
    virtual void SetDefaultRenderMode(int32_t mode) = 0;
    // Sizes from min to max draw monochrome. Without a path the range holds for every
    // font; with a path, min < max stores a range for that file (a second one is ignored)
    // and min >= max removes it.
    virtual void SetMonochromeSizeRange(uint32_t min, uint32_t max, const char* path) = 0;
    // CreateFont with no face names, then the text colour set.
    virtual cIKRFont* CreateDefaultFont(int32_t pitch, uint32_t size, uint32_t style, uint32_t colour,
                                        bool shared) = 0;
    // An open font of the file with one reference for the caller, or null. A shared
    // request returns the font already made for the same path, size and style.
    virtual cIKRFont* CreateFontFromFile(const char* path, uint32_t size, uint32_t style, bool shared) = 0;
    // The registered file that best matches a comma-separated face list (first names
    // preferred), the pitch (only without names) and the style, opened at the size.
    virtual cIKRFont* CreateFont(const char* faceList, int32_t pitch, uint32_t size, uint32_t style,
                                 bool shared) = 0;
    // Drops the caller's reference to a font the system made, and the system's own once
    // nobody else holds it. The count the last release answered; 0 for an unknown font.
    virtual uint32_t ReleaseFont(cIKRFont* font) = 0;
    // Registers an open font made elsewhere under its path; false for null or when a
    // font of its size is already there.
    virtual bool AddFont(cIKRFont* font) = 0;
    // Reads the file's face name, style and pitch and registers it; false when the path is
    // already registered, no file is there or it has no face name.
    virtual bool RegisterFontFile(const char* path) = 0;
    // Registers the font files of one folder (empty: the Windows "Fonts" folder); answers
    // how many were registered.
    virtual uint32_t RegisterFontFolder(const char* folder) = 0;
    virtual bool Reserved(uintptr_t value) = 0;  // does nothing, false
    // Forgets every file of the face and lets go of its fonts; always false.
    virtual bool UnregisterFace(const char* name) = 0;
    // With max 0 the number of registered files; else fills up to max records in path
    // order and answers how many.
    virtual uint32_t GetFaceList(sKRFontFaceRecord* records, uint32_t max) = 0;
    // With max 0 the number of fonts held; else up to max pointers (no references added).
    virtual uint32_t GetFonts(cIKRFont** fonts, uint32_t max) = 0;
    // Requests for name fall back to the substitute face while no file of name is registered.
    virtual bool AddFaceAlias(const char* substitute, const char* name) = 0;
    // The names listed for the substitute: min(list length, max); null strings are skipped.
    virtual uint32_t GetFaceAliases(const char* substitute, cIKRString** strings, uint32_t max) = 0;
    // Whether a file of the face with exactly the style's bold and italic bits is registered.
    virtual bool HasFace(const char* name, int32_t ignored, uint32_t style) = 0;
    // The first name listed for the substitute that is a registered face.
    virtual bool ResolveAlias(const char* substitute, cIKRString* out) = 0;
};

#pragma once
// The font system service: the registry of font files by face, style and pitch, face
// matching with aliases, shared fonts, and the settings every font it makes inherits.
#include "fonts/IKRFontSystem.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServicePart.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class cKRFontSystem final : public cKRUnknownOfMT<cIKRFontSystem> {
public:
    static constexpr uint32_t kCLSID = 0x20673960;
    static constexpr uint32_t kServiceID = 0x20673960;
    static constexpr int32_t kPriority = 900000;
    // Encoding of the strings handed to the fonts made here, until set otherwise: UTF-8.
    static constexpr int32_t kDefaultTextEncoding = 8;

    cKRFontSystem() = default;
    cKRFontSystem(const cKRFontSystem&) = delete;
    cKRFontSystem& operator=(const cKRFontSystem&) = delete;
    // Class factory: a new font system with a count of 0.
    static cIKRUnknown* Create();

    // Ids 1 and cIKRFontSystem with the object, cIKRSystemService with its service part.
    bool QueryInterface(uint32_t iid, void** out) override;

    bool Init() override;
    bool Shutdown() override;
    bool SetDefaultTextEncoding(int32_t encoding) override;
    void SetRenderer(cIKRFontRenderer* renderer) override;
    void SetDefaultRenderMode(int32_t mode) override;
    void SetMonochromeSizeRange(uint32_t min, uint32_t max, const char* path) override;
    cIKRFont* CreateDefaultFont(int32_t pitch, uint32_t size, uint32_t style, uint32_t colour, bool shared) override;
    cIKRFont* CreateFontFromFile(const char* path, uint32_t size, uint32_t style, bool shared) override;
    cIKRFont* CreateFont(const char* faceList, int32_t pitch, uint32_t size, uint32_t style, bool shared) override;
    uint32_t ReleaseFont(cIKRFont* font) override;
    bool AddFont(cIKRFont* font) override;
    bool RegisterFontFile(const char* path) override;
    uint32_t RegisterFontFolder(const char* folder) override;
    bool Reserved(uintptr_t) override { return false; }
    bool UnregisterFace(const char* name) override;
    uint32_t GetFaceList(sKRFontFaceRecord* records, uint32_t max) override;
    uint32_t GetFonts(cIKRFont** fonts, uint32_t max) override;
    bool AddFaceAlias(const char* substitute, const char* name) override;
    uint32_t GetFaceAliases(const char* substitute, cIKRString** strings, uint32_t max) override;
    bool HasFace(const char* name, int32_t ignored, uint32_t style) override;
    bool ResolveAlias(const char* substitute, cIKRString* out) override;

    // The file patterns RegisterFontFolder looks for, in order.
    const std::vector<std::string>& FilePatterns() const { return mFilePatterns; }

private:
    // A font made from a file, with the style value it was asked for; the registry holds
    // one reference to it.
    struct sSharedFont {
        cIKRFont* font;
        uint32_t style;
    };
    // One registered font file.
    struct sFileEntry {
        std::vector<sSharedFont> fonts;
        std::string faceName;  // as the file reports it
        uint32_t styleBits = 0;
        int32_t pitch = 1;
    };
    using tSizeRange = std::pair<uint32_t, uint32_t>;  // min, max

    ~cKRFontSystem();
    // Lets go of every registered file and its fonts, the aliases and the renderer.
    void DropRegistry();
    // A new font object with one reference, by class id or, without a factory, directly.
    static cIKRFont* MakeFontObject();
    // The registry's font of the entry for the size and style value, or null.
    static cIKRFont* FindSharedFont(const sFileEntry& entry, uint32_t size, uint32_t style);
    // The render mode a font of the path and size gets.
    int32_t RenderModeFor(const std::string& path, uint32_t size) const;
    // The entry of the path, made from the font's face, style and pitch when missing.
    sFileEntry& EntryFromFont(const std::string& path, cIKRFont* font);
    void AddFaceName(std::string_view face);

    cKRServicePart<cKRFontSystem> mService{this, kServiceID, kPriority};
    bool mInitialised = false;
    int32_t mDefaultRenderMode = 0;
    tSizeRange mMonochromeRange{0, 0};
    int32_t mDefaultTextEncoding = kDefaultTextEncoding;
    cKRAutoRef<cIKRFontRenderer> mRenderer;
    std::set<std::string> mFaceNames;                          // lower-cased faces of the registered files
    std::map<std::string, sFileEntry> mFiles;                  // by path, compared exactly
    std::map<std::string, std::vector<std::string>> mAliases;  // substitute -> names it stands in for
    std::vector<std::string> mFilePatterns{"*.tt?", "*.pfb", "*.qvf", "*.otf"};
    std::map<std::string, tSizeRange> mFileMonochromeRanges;
};

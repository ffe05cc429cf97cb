#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <cstdint>
#include <vector>

class cIKRFont;

// One line of a text display: its colour (0xAARRGGBB) and text.
struct cSGTextOutputLine {
    static constexpr uint32_t kDefaultColor = 0xFF000000;

    uint32_t color = kDefaultColor;
    cKRString text;
};

// The image source of a text display's texture: a ring of line slots drawn top down with
// the font "DebugFont", oldest line first.
class cISGTextOutputTextureInit : public cIKRImageSource {
public:
    static constexpr uint32_t kIID = 0xcb86c1bd;

    // The newest line takes the oldest slot; its colour is drawn opaque.
    virtual void AddLine(uint32_t color, const char* text) = 0;
    // Every slot back to an empty black line; the slot count stays.
    virtual void ClearLines() = 0;
};

// Face list of "DebugFont": the name, then the monospace face Linux systems carry.
inline constexpr char kSGDebugFontFaces[] = "DebugFont, DejaVu Sans Mono";

// Made with new; count starts at 0; deleted when released to 0.
class cSGTextOutputTextureInit final : public cKRUnknownOf<cISGTextOutputTextureInit> {
public:
    // As many slots as lines of the font fit the height, at least one. Without a font the
    // reason is logged and nothing is drawn.
    cSGTextOutputTextureInit(uint32_t height, uint32_t fontSize);
    cSGTextOutputTextureInit(const cSGTextOutputTextureInit&) = delete;
    cSGTextOutputTextureInit& operator=(const cSGTextOutputTextureInit&) = delete;

    // Answers only kIID.
    bool QueryInterface(uint32_t iid, void** out) override;
    bool AdjustSize(uint32_t*, uint32_t*, uint32_t*, float*) override { return false; }
    // Level 0 becomes transparent black with the lines drawn over it, oldest at the top.
    void Initialize(nKRGraphic4::cITexture* texture) override;
    void Done() override {}
    void AddLine(uint32_t color, const char* text) override;
    void ClearLines() override;

    uint32_t GetSlotCount() const { return uint32_t(mLines.size()); }
    cIKRFont* GetFont() const { return mFont; }

private:
    ~cSGTextOutputTextureInit() override;

    cIKRFont* mFont = nullptr;
    uint32_t mLinesAdded = 0;
    std::vector<cSGTextOutputLine> mLines;
};

#pragma once
#include "framework/types/KRRect.h"
#include "windows/IKRWinText.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/KRWin.h"

#include <cstdint>

// The static text control: a window that shows its caption (UTF-8) in one font, placed by
// one of nine alignments inside its gutters, wrapped at the window width or on one line,
// over an optional opaque background, in its own colours or the font's. It never takes the
// keyboard focus; key messages go to its notify target and, with the notify flag, mouse
// messages pass through to its parent.
class cKRWinText : public cKRWin {
public:
    static constexpr uint32_t kCLSID = cIKRWinText::kCLSID;
    static constexpr uint32_t kUnsetColor = 0xdeadbeef;
    static constexpr uint32_t kDefaultFlags = kKRWinTextWrapped | kKRWinTextOpaque;
    static constexpr int8_t kDefaultGutter = 2;
    // Wrapped text fitted to its width breaks at this many line heights.
    static constexpr int32_t kAutoFitLineHeights = 60;

    cKRWinText();
    // The class factory: a new text window, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    bool DoMessage(cKRMessage* message) override;
    void ApplyHouseSettings(const sKRWinHouseSettings& settings);
    bool Init() override;
    bool Shutdown() override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool SetCaption(const char* caption) override;
    bool DrawContent() override;
    bool SetFillDeviceColor(uint32_t color) override;
    bool OnKeyDown(uint32_t key, uintptr_t a, uintptr_t b) override;
    bool OnKeyUp(uint32_t key, uintptr_t a, uintptr_t b) override;

    cIKRWinText* GetTextInterface() { return &mPart; }
    // Where the text is drawn, in window coordinates.
    const cKRRect& TextRect() const { return mTextRect; }
    cIKRFont* GetFont() const { return mFont; }
    // The text's size for the layout and AutoFit: a rectangle at (0, 0), each side at least
    // 1 and within 32 bits.
    cKRRect MeasureText(bool fitWidth, bool perLine);

protected:
    ~cKRWinText() override;

private:
    // The interface part: forwards to the window (its counting is the window's).
    class cPart final : public cIKRWinText {
    public:
        explicit cPart(cKRWinText* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner->QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        cIKRWin* GetWin() override { return mOwner; }
        bool SetText(const char* text) override { return mOwner->SetCaption(text); }
        bool AutoFit(bool fitWidth, bool perLine) override { return mOwner->AutoFit(fitWidth, perLine); }
        bool TestFlag(uint32_t mask) override { return (mOwner->mTextFlags & mask) != 0; }
        bool SetFlag(uint32_t mask, bool on) override { return mOwner->SetTextFlag(mask, on); }
        bool SetColor(uint32_t index, uint32_t rgb) override { return mOwner->SetColor(index, rgb); }
        bool SetDeviceColor(uint32_t index, uint32_t device) override { return mOwner->SetDeviceColor(index, device); }
        bool SetTextDeviceColor(uint32_t device) override { return mOwner->SetDeviceColor(0, device); }
        bool GetColor(uint32_t index, uint32_t* rgb) override { return mOwner->GetColor(index, rgb); }
        bool GetDeviceColor(uint32_t index, uint32_t* device) override;
        bool GetTextDeviceColor(uint32_t* device) override { return GetDeviceColor(0, device); }
        bool ResetColor(uint32_t index) override { return mOwner->ResetColor(index); }
        bool ResetTextColor() override { return mOwner->ResetColor(0); }
        bool SetOpaque(bool on) override { return SetFlag(kKRWinTextOpaque, on); }
        bool IsOpaque() override { return TestFlag(kKRWinTextOpaque); }
        bool SetFont(cIKRFont* font) override { return mOwner->SetFont(font); }
        bool SetFontId(uint32_t id) override { return mOwner->SetFontId(id); }
        bool GetFontId(uint32_t* id) override;
        bool SetAlign(uint32_t alignment) override { return mOwner->SetAlign(alignment); }
        bool GetAlign(uint32_t* alignment) override;
        bool SetGutters(int8_t x, int8_t y) override;
        bool GetGutters(int8_t* x, int8_t* y) override;
        bool SetTextOffsets(int8_t x, int8_t y) override;
        bool GetTextOffsets(int8_t* x, int8_t* y) override;
        bool SetDebugFrame(bool on, uint32_t colour) override;
        bool GetDebugFrame(bool* on, uint32_t* colour) override;

    private:
        cKRWinText* mOwner;
    };

    bool AutoFit(bool fitWidth, bool perLine);
    bool SetTextFlag(uint32_t mask, bool on);
    bool SetColor(uint32_t index, uint32_t rgb);
    bool SetDeviceColor(uint32_t index, uint32_t device);
    bool GetColor(uint32_t index, uint32_t* rgb);
    bool ResetColor(uint32_t index);
    bool SetFont(cIKRFont* font);
    bool SetFontId(uint32_t id);
    bool SetAlign(uint32_t alignment);
    // Places the text rectangle for the alignment; nothing for an empty text.
    void UpdateLayout();
    // Whether both colours are the font's defaults (flag kKRWinTextFontColors).
    void UpdateFontColorsFlag();
    // The font's default colour of the index as 0x00RRGGBB.
    uint32_t FontDefaultRGB(uint32_t index);
    // The control manager's font of the id (0: the default id), or null.
    static cIKRFont* LookUpFont(uint32_t id);
    void ReleaseFont();

    cPart mPart{this};
    cIKRFont* mFont = nullptr;  // referenced
    uint32_t mFontId = 0;
    int8_t mGutterX = kDefaultGutter;
    int8_t mGutterY = kDefaultGutter;
    int8_t mTextOffsetX = 0;
    int8_t mTextOffsetY = 0;
    cKRRect mTextRect{0, 0, 8, 8};
    uint32_t mTextFlags = kDefaultFlags;
    uint32_t mDebugFrameColor = 0;
    uint32_t mAlignment = kKRWinTextLeftTop;
    uint32_t mColors[2] = {kUnsetColor, kUnsetColor};
    uint32_t mJustification = 0;
};

#pragma once
#include "controls/KRWinTextEdit.h"
#include "framework/com/KRAutoRef.h"
#include "framework/threads/KRMessageServer.h"
#include "windows/ime/IKRWinIME.h"

#include <cstdint>
#include <string>
#include <vector>

// The composition window: a read-only single-line text edit placed over the caret of the
// text edit that had the focus when it opened, showing the input method's composition with
// its caret and an underline under each unit in the colour of its attribute. Characters
// that reach it go on to that text edit.
class cKRWinIMECompositionWin final : public cKRWinTextEdit {
public:
    static constexpr uint32_t kCLSID = cIKRWinIMECompositionWin::kCLSID;
    static constexpr uint32_t kEditFlags = 0x11ff;
    // The language whose input method composes in place: no underlines, highlighted look.
    static constexpr uint32_t kInPlaceLanguage = 20;
    static constexpr uint32_t kAttributeCount = 4;
    static constexpr uint32_t kUnsetColor = 0xFFFFFFFF;

    cKRWinIMECompositionWin();
    // The class factory: null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    bool DoMessage(cKRMessage* message) override;
    bool Init() override;
    bool Shutdown() override;
    bool DrawContent() override;

    bool Reposition();
    bool Recolor();
    bool SetComposition(const sKRWinIMEComposition* record);
    bool SetCompositionCursor(const sKRWinIMEComposition* record);
    // Underline colours (0xAARRGGBB) by attribute value; false above 3.
    bool GetAttributeColor(uint32_t attribute, uint32_t* colour) const;
    const std::vector<uint8_t>& Attributes() const { return mAttributes; }
    cIKRWin* GetTarget() { return mTarget.Get(); }

private:
    class cPart;
    ~cKRWinIMECompositionWin() override;

    void Listen(bool on);
    void ReportArea();
    void DrawUnderlines();
    void DrawCompositionCaret();

    class cPart final : public cIKRWinIMECompositionWin {
    public:
        explicit cPart(cKRWinIMECompositionWin* owner) : o(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return o->QueryInterface(iid, out); }
        uint32_t AddRef() override { return o->AddRef(); }
        uint32_t Release() override { return o->Release(); }
        cIKRWin* GetWin() override { return o; }
        bool Init() override { return o->Init(); }
        bool Shutdown() override { return o->Shutdown(); }
        cIKRFont* GetFont() override { return o->GetFont(); }
        bool SetFont(cIKRFont* font) override { return o->SetFont(font); }
        bool Reposition() override { return o->Reposition(); }
        bool Recolor() override { return o->Recolor(); }
        bool SetComposition(const sKRWinIMEComposition* record) override { return o->SetComposition(record); }
        bool SetCompositionCursor(const sKRWinIMEComposition* record) override {
            return o->SetCompositionCursor(record);
        }

    private:
        cKRWinIMECompositionWin* o;
    };

    cPart mIMEPart{this};
    bool mStarted = false;
    cKRAutoRef<cIKRWin> mTarget;
    cKRAutoRef<cIKRWinTextEdit> mTargetEdit;
    uint32_t mLanguage = 0;
    std::u16string mUnits;             // the composition as the input method gave it
    std::vector<uint8_t> mAttributes;  // one per unit, 0..3
    uint32_t mAttributeColors[kAttributeCount] = {kUnsetColor, kUnsetColor, kUnsetColor, kUnsetColor};
    cKRAutoRef<cIKRMessageServer> mServer;
};

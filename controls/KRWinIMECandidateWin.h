#pragma once
#include "controls/IKRWinGrid.h"
#include "controls/KRWinGen.h"
#include "framework/com/KRAutoRef.h"
#include "framework/threads/KRMessageServer.h"
#include "windows/ime/IKRWinIME.h"

#include <cstdint>

class cIKRFont;

// The candidate window: a framed window below the focused window holding a two-column grid
// of numbered candidates (at most nine rows shown; the selected one kept in view). It stays
// hidden while the list is empty. A click on a candidate chooses it through the IME manager.
class cKRWinIMECandidateWin final : public cKRWinGen {
public:
    static constexpr uint32_t kCLSID = cIKRWinIMECandidateWin::kCLSID;
    static constexpr uint32_t kColorCount = 6;
    static constexpr int32_t kGridInset = 6;
    static constexpr int32_t kExtraWidth = 14, kExtraHeight = 12;
    static constexpr int32_t kMinTextWidth = 12;
    static constexpr uint32_t kGridFlags = 0x19bff;

    cKRWinIMECandidateWin();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    bool DoMessage(cKRMessage* message) override;
    bool Init() override;
    bool Shutdown() override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;

    cIKRFont* GetFont() { return mFont; }
    bool SetFont(cIKRFont* font);
    // 0xRRGGBB by index 0..5 (text, background, disabled text and background, selected
    // text and background); false above 5.
    bool GetColor(uint32_t index, uint32_t* rgb) const;
    bool SetColor(uint32_t index, uint32_t rgb);
    bool SetCandidates(const sKRWinIMECandidates* record);
    cIKRWinGrid* GetGrid() { return mGrid.Get(); }
    cIKRWin* GetTarget() { return mTarget.Get(); }

private:
    ~cKRWinIMECandidateWin() override;

    void Listen(bool on);
    bool MakeGrid();
    // Back inside the parent when an edge is out.
    void KeepInsideParent();
    int32_t TextWidth(const char* text);

    class cPart final : public cIKRWinIMECandidateWin {
    public:
        explicit cPart(cKRWinIMECandidateWin* owner) : o(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return o->QueryInterface(iid, out); }
        uint32_t AddRef() override { return o->AddRef(); }
        uint32_t Release() override { return o->Release(); }
        cIKRWin* GetWin() override { return o; }
        bool Init() override { return o->Init(); }
        bool Shutdown() override { return o->Shutdown(); }
        cIKRFont* GetFont() override { return o->GetFont(); }
        bool SetFont(cIKRFont* font) override { return o->SetFont(font); }
        bool SetCandidates(const sKRWinIMECandidates* record) override { return o->SetCandidates(record); }

    private:
        cKRWinIMECandidateWin* o;
    };

    cPart mIMEPart{this};
    bool mStarted = false;
    uint32_t mColors[kColorCount] = {0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000};
    cIKRFont* mFont = nullptr;  // referenced
    cKRAutoRef<cIKRWin> mTarget;
    cKRAutoRef<cIKRWinGrid> mGrid;
    uint32_t mShownCount = 0;
    cKRAutoRef<cIKRMessageServer> mServer;
};

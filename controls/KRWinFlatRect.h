#pragma once
#include "controls/IKRWinFlatRect.h"
#include "windows/KRWin.h"

#include <cstdint>

// The flat rectangle control: fills its area with the window's fill colour and draws any of
// its four edges as one-pixel lines, with ready-made raised and sunken looks from the shared
// colours. It handles no input of its own: what the base window leaves goes to the parent.
// It can follow a reference rectangle on some sides (the framed window's border strips).
class cKRWinFlatRect : public cKRWin {
public:
    static constexpr uint32_t kCLSID = cIKRWinFlatRect::kCLSID;
    // Shared colours of the bevel looks (black and white when the control manager lacks them).
    static constexpr uint32_t kShadowColorID = 0xa8963fad;
    static constexpr uint32_t kHighlightColorID = 0x08963faf;

    cKRWinFlatRect() = default;
    // The class factory: a new flat rectangle, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    bool DoMessage(cKRMessage* message) override;
    bool DrawContent() override;

    cIKRWinFlatRect* GetFlatRectInterface() { return &mPart; }

protected:
    ~cKRWinFlatRect() override;

private:
    class cPart final : public cIKRWinFlatRect {
    public:
        explicit cPart(cKRWinFlatRect* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner->QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        cIKRWin* GetWin() override { return mOwner; }
        bool SetFillDeviceColor(uint32_t device) override { return mOwner->SetFillDeviceColor(device); }
        bool SetFillColor(uint8_t red, uint8_t green, uint8_t blue) override {
            return mOwner->SetFillColor(red, green, blue);
        }
        uint32_t GetFillDeviceColor() override { return mOwner->GetFillDeviceColor(); }
        bool GetFillColor(uint8_t* red, uint8_t* green, uint8_t* blue) override {
            return mOwner->GetFillColor(red, green, blue);
        }
        bool SetEdgeDeviceColor(uint32_t device) override;
        bool SetEdgeColor(uint8_t red, uint8_t green, uint8_t blue) override;
        bool SetSideColor(uint32_t side, uint8_t red, uint8_t green, uint8_t blue) override;
        bool GetSideColor(uint32_t side, uint8_t* red, uint8_t* green, uint8_t* blue) override;
        bool SetStyle(uint8_t style) override;
        uint8_t GetStyle() override { return mOwner->mStyle; }
        bool TestStyle(uint8_t mask) override { return (mOwner->mStyle & mask) != 0; }
        bool SetSideDeviceColors(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) override;
        bool GetSideDeviceColors(uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom) override;
        bool FollowRect(const cKRRect* rect) override;
        bool SetFollowMode(uint8_t mode) override {
            mOwner->mFollowMode = mode;
            return true;
        }
        uint8_t GetFollowMode() override { return mOwner->mFollowMode; }

    private:
        cKRWinFlatRect* mOwner;
    };

    cPart mPart{this};
    uint8_t mFollowMode = kKRFlatRectFollowNone;
    uint8_t mStyle = 0;
    uint32_t mSideColors[4] = {};  // 0xAARRGGBB: left, top, right, bottom
};

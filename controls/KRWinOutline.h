#pragma once
#include "controls/IKRWinOutline.h"
#include "windows/KRWin.h"

#include <cstdint>
#include <vector>

// The outline window: a decoration that draws a one-pixel frame around its area in one
// colour (flat) or two (sunken or raised), or the outline of a polygon, filled or not. It
// takes no input: every message goes on to its parent.
class cKRWinOutline : public cKRWin {
public:
    static constexpr uint32_t kCLSID = cIKRWinOutline::kCLSID;
    static constexpr uint32_t kDefaultStyle = kKROutlineFlat;
    static constexpr uint32_t kFillColorID = 0x68963f6f;
    static constexpr uint32_t kDarkColorID = 0xa8963fad;
    static constexpr uint32_t kLightColorID = 0x08963faf;
    // The crossing table covers at most this many rows (the tallest window buffer): a very
    // tall window or polygon never allocates a list per row of its whole height.
    static constexpr int64_t kMaxCrossingRows = kMaxBufferSide;

    cKRWinOutline();
    // The class factory: a new outline window, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    bool DoMessage(cKRMessage* message) override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool DrawContent() override;

    cIKRWinOutline* GetOutlineInterface() { return &mPart; }
    // The sorted crossings of a window row (empty outside the table).
    std::vector<int32_t> CrossingsOfRow(int32_t y) const;
    bool CrossingsReady() const { return mCrossingsReady; }
    // Rows the crossing table holds.
    size_t CrossingRowCount() const { return mCrossings.size(); }

protected:
    ~cKRWinOutline() override;

private:
    class cPart final : public cIKRWinOutline {
    public:
        explicit cPart(cKRWinOutline* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner->QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        bool SetStyle(uint32_t style) override {
            mOwner->mStyle = style;
            return true;
        }
        uint32_t GetStyle() override { return mOwner->mStyle; }
        bool SetColorRGB(uint32_t which, uint8_t red, uint8_t green, uint8_t blue) override;
        bool GetColorRGB(uint32_t which, uint8_t* red, uint8_t* green, uint8_t* blue) override;
        uint32_t GetFillDeviceColor() override { return mOwner->GetFillDeviceColor(); }
        bool SetFillDeviceColor(uint32_t device) override { return mOwner->SetFillDeviceColor(device); }
        bool SetDarkDeviceColor(uint32_t device) override;
        uint32_t GetDarkDeviceColor() override;
        uint32_t GetLightDeviceColor() override;
        bool SetLightDeviceColor(uint32_t device) override;
        bool SetPolygon(int32_t count, const cKROutlinePoint* points, bool fit, bool shrink) override;
        bool FitToPolygon(bool shrink) override;
        bool GetPolygonBounds(cKRRect* out) override;
        int32_t GetPointCount() override;
        bool GetPoints(cKROutlinePoint* out, int32_t capacity) override;
        cIKRWin* GetWin() override { return mOwner; }

    private:
        cKRWinOutline* mOwner;
    };

    // The colours of the frame's and the polygon's edges for the style.
    uint32_t TopLeftColor() const;
    uint32_t BottomRightColor() const;
    void RebuildCrossings();
    // The crossings of one row with every edge (unsorted).
    void CrossRow(int32_t y, std::vector<int32_t>& out) const;
    void DrawFrame(class cITovShapeRenderer* canvas, const cKRRect& r);
    void DrawPolygon(class cITovShapeRenderer* canvas, const cKRRect& r);

    cPart mPart{this};
    uint32_t mStyle = kDefaultStyle;
    uint32_t mDarkColor;   // 0xAARRGGBB
    uint32_t mLightColor;  // 0xAARRGGBB
    std::vector<cKROutlinePoint> mPoints;
    bool mCrossingsReady = false;
    cKRRect mBounds{0, 0, 0, 0};  // min x, min y, max x, max y of the points
    int32_t mFirstCrossingRow = 0;
    std::vector<std::vector<int32_t>> mCrossings;  // from mFirstCrossingRow on
};

#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "windows/IKRWinDebugDisplayData.h"
#include "windows/KRWin.h"

#include <cstdint>

class cIKRFont;
class cITovBuffer;

// Values the debug display's entries share across the process: set when the first text
// entry starts (the defaults hold until then).
struct sKRWinRTDShared {
    static constexpr int32_t kScreenMargin = 260;  // the entry width is the screen's less this
    static constexpr int32_t kSeriesColors = 16;

    bool initialised = false;
    uint32_t black = 0;
    uint32_t textColor = 0;
    int32_t entryWidth = 384;
    int32_t lineHeight = 15;
    int32_t graphWidth = 384;
    int32_t graphHeight = 4;
    bool displayEnabled = false;  // set the first time a display is shown, never cleared
    bool outline = false;         // toggled by R on any display
    bool seriesBuilt = false;
    uint32_t series[kSeriesColors] = {};
};
sKRWinRTDShared& KRWinRTDShared();

// One text line of the debug display: draws the entry's live text in its font, black
// behind it, and widens (never narrows) up to its width limit as the text grows.
class cKRWinRTDEntry : public cKRWin {
public:
    static constexpr uint32_t kWindowID = 0x8a0af5a2;
    static constexpr uint32_t kFontSize = 11;
    static constexpr int32_t kTextIndent = 2;

    cKRWinRTDEntry(cKRWinDebugDisplayEntry* entry, int32_t widthLimit, const char* fontName);

    bool Init() override;
    bool Shutdown() override;
    bool DrawContent() override;
    bool OnKeyDown(uint32_t key, uintptr_t a, uintptr_t b) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;

    cKRWinDebugDisplayEntry* GetEntry() const { return mEntry.Get(); }

protected:
    ~cKRWinRTDEntry() override;
    // Opens the entry font when there is none; false when the font system has none.
    bool OpenFont();
    void DrawFrame(const cKRRect& rect);

    cKRAutoRef<cKRWinDebugDisplayEntry> mEntry;
    int32_t mWidthLimit;
    int32_t mCurrentWidth = 0;
    cKRString mFontName;
    cIKRFont* mFont = nullptr;  // made for this entry by the font system

private:
    static void SetUpShared(cIKRWin* window, cIKRFont* font);
};

// One bar graph of the debug display: the values as one row of coloured segments, each
// as long as its value, drawn into a buffer of its own that is redrawn only when a value
// moved by more than the change threshold.
class cKRWinRTDGraphEntry final : public cKRWinRTDEntry {
public:
    static constexpr uint32_t kWindowID = 0x4aab912c;

    explicit cKRWinRTDGraphEntry(cKRWinDebugDisplayEntry* entry, const char* fontName);

    bool Init() override;
    bool Shutdown() override;
    bool DrawContent() override;
    // The graph's picture (null before the first draw).
    cITovBuffer* GetGraphBuffer() { return mBuffer.Get(); }
    // How often the picture was drawn.
    uint32_t GetRedrawCount() const { return mRedraws; }

    // The segments [start, end) of the values within the width: each value, undefined
    // ones as 0, clamped to [0, width] before it becomes an integer; nothing passes the
    // right edge.
    static void Segments(const float* values, uint32_t count, int32_t width, std::vector<std::pair<int32_t, int32_t>>* out);

private:
    ~cKRWinRTDGraphEntry() override = default;
    bool MakeBuffer();
    void DrawGraph();

    cKRAutoRef<cITovBuffer> mBuffer;
    uint32_t mRedraws = 0;
};

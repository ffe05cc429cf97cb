#pragma once
#include "controls/IKRWinTextTicker.h"
#include "controls/KRWinStopwatch.h"
#include "framework/com/KRAutoRef.h"
#include "windows/KRWin.h"

#include <functional>
#include <list>
#include <memory>
#include <string>

class cITovBuffer;

// One queued or scrolling message; the ticker owns it.
struct cKRWinTickerMessage {
    int32_t id = 0;
    uint32_t flags = 0;
    std::string text;
    cKRAutoRef<cIKRFont> font;  // the ticker's font when the message was added
    int32_t xStart = 0xfffe;    // extent in window coordinates while scrolling
    int32_t xEnd = 0xffff;
    uint32_t textColor = 0, backColor = 0;
    cKRMessage message;  // type 0: none
    tKRTickerCallback callback = nullptr;
    uintptr_t data = 0;
};

// The ticker draws into a strip of its own the size of the window: each step shifts the
// strip left by the speed and draws the next character into the freed edge, so the text is
// never drawn twice; painting copies the strip and asks for the next paint.
class cKRWinTextTicker : public cKRWin, public cIKRWinTextTicker {
public:
    static constexpr uint32_t kCLSID = 0xe32f0b31;
    static constexpr int32_t kDefaultSpeed = 2;
    static constexpr int32_t kDefaultFrequency = 50;
    static constexpr int32_t kLeadIn = 20;  // pixels of gap before a message's first character
    static constexpr uint32_t kCursorId = 18;

    cKRWinTextTicker();
    // The class factory: the interface part, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // cIKRWinTextTicker
    int32_t AddMessage(const char* text, uint32_t textColor, uint32_t backColor, uint32_t flags,
                       const cKRMessage* message) override;
    int32_t AddMessageWithCallback(const char* text, uint32_t textColor, uint32_t backColor, uint32_t flags,
                                   tKRTickerCallback callback, uintptr_t data) override;
    bool RemoveMessage(int32_t id) override;
    bool ClearMessages() override;
    bool SetTickerFont(cIKRFont* font) override;
    void SetSpeed(int32_t pixels) override { mSpeed = pixels; }
    void SetFrequency(int32_t milliseconds) override { mFrequency = milliseconds; }
    int32_t GetSpeed() override { return mSpeed; }
    int32_t GetFrequency() override { return mFrequency; }
    cIKRWin* GetWindow() override { return this; }
    void ActivateNextPending() override;
    void StartMessage(cKRWinTickerMessage* message) override;

    // cKRWin
    bool Init() override;
    bool Shutdown() override;
    bool SetCaption(const char*) override { return true; }  // a ticker has no caption
    bool DrawContent() override;
    bool OnKeyDown(uint32_t key, uintptr_t a, uintptr_t b) override;
    bool OnKeyUp(uint32_t key, uintptr_t a, uintptr_t b) override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;

    // One step of the animation.
    void Step();
    cITovBuffer* GetStrip() { return mStrip; }
    int32_t GetAccumulator() const { return mAccumulator; }
    // Byte offset of the next character in the current text, -1 when none.
    int64_t GetCharacterOffset() const;
    size_t GetActiveCount() const { return mActive.size(); }
    size_t GetPendingCount() const { return mPending.size(); }
    const cKRWinTickerMessage* GetActive(size_t index) const;
    // Tests drive the steps on their own clock.
    void SetClockReading(std::function<uint32_t()> reading) { mStopwatch.SetReading(std::move(reading)); }

protected:
    ~cKRWinTextTicker() override;

private:
    using tMessages = std::list<std::unique_ptr<cKRWinTickerMessage>>;
    int32_t Queue(const char* text, uint32_t textColor, uint32_t backColor, uint32_t flags);
    void StartNextMessage();
    void AdvanceMessages();
    void DrawNextCharacter(int32_t width, int32_t height);
    void ShiftStrip(int32_t width, int32_t height, int32_t shift);
    uint32_t FillPixel();
    int32_t TextWidth(const std::string& text);

    cKRWinStopwatch mStopwatch;
    int32_t mAccumulator = 0;
    cKRAutoRef<cITovBuffer> mStrip;
    uint32_t mFlags = 0;
    int32_t mEncoding = 0;
    cKRWinTickerMessage* mCurrent = nullptr;
    size_t mCharacter = 0;
    bool mHasCharacter = false;
    int32_t mCounter = 0;
    cKRAutoRef<cIKRFont> mFont;
    cKRAutoRef<cIKRFont> mDrawingFont;
    uint32_t mTextColor = 0, mBackColor = 0;
    tMessages mActive;
    tMessages mPending;
    int32_t mSpeed = kDefaultSpeed;
    int32_t mFrequency = kDefaultFrequency;
};

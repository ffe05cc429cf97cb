#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/threads/KRMessageQueue.h"

#include <cstdint>

class cIKRWin;
class cIKRFont;
struct cKRWinTickerMessage;

// Flags of a ticker message.
enum : uint32_t {
    kKRTickerUnderline = 0x1,
};

// Called on the main thread when a ticker message is clicked: the message's id and the
// data that came with it.
using tKRTickerCallback = void (*)(int32_t id, uintptr_t data);

// A one-line news ticker: queued messages scroll in from the right edge one after the
// other, each in its own colours (device colours), optionally underlined. A click on a
// message calls its callback and posts its message record through the message server.
class cIKRWinTextTicker : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x032f0b3c;

    // Queues a message and answers its id; 0 (nothing queued) without a font. A message
    // record of type 0, or none, posts nothing on a click.
    virtual int32_t AddMessage(const char* text, uint32_t textColor, uint32_t backColor, uint32_t flags,
                               const cKRMessage* message) = 0;
    virtual int32_t AddMessageWithCallback(const char* text, uint32_t textColor, uint32_t backColor, uint32_t flags,
                                           tKRTickerCallback callback, uintptr_t data) = 0;
    // Only queued messages can be removed: false for one that is already scrolling.
    virtual bool RemoveMessage(int32_t id) = 0;
    // Drops every message and clears the strip to the fill colour.
    virtual bool ClearMessages() = 0;
    virtual bool SetTickerFont(cIKRFont* font) = 0;
    // Pixels per step and milliseconds per step.
    virtual void SetSpeed(int32_t pixels) = 0;
    virtual void SetFrequency(int32_t milliseconds) = 0;
    virtual int32_t GetSpeed() = 0;
    virtual int32_t GetFrequency() = 0;
    virtual cIKRWin* GetWindow() = 0;
    virtual void ActivateNextPending() = 0;
    virtual void StartMessage(cKRWinTickerMessage* message) = 0;
};

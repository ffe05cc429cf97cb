#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "windows/IKRWinDebugDisplayData.h"
#include "windows/KRWin.h"
#include "windows/KRWinRTDEntry.h"

#include <cstdint>
#include <vector>

// The on-screen debug display: an overlay that shows the entries of the debug-display data
// service, one entry window each, stacked from the top, and keeps itself the topmost child
// while shown. It listens on the message bus for the service's three announcements.
class cKRWinDebugDisplay final : public cKRWin {
public:
    static constexpr uint32_t kCLSID = 0xc414bae9;
    static constexpr uint32_t kWindowID = 0x4aab9145;
    static constexpr uint32_t kEscapeKey = 27;
    static constexpr uint32_t kOutlineKey = 82;  // R
    static constexpr const char* kFontName = "Arial, Arial MT";

    cKRWinDebugDisplay();
    // The class factory: a new display, null when no window manager runs.
    static cIKRUnknown* Create();

    bool DoMessage(cKRMessage* message) override;
    bool Init() override;
    bool Shutdown() override;
    bool Show() override;
    bool DrawContent() override;
    bool OnKeyDown(uint32_t key, uintptr_t a, uintptr_t b) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;

    // Matches the entry windows to the service's list: windows for new entries, kept ones
    // moved into place, missing ones removed; the display's height follows.
    void Rebuild();
    void SetGrowUpward(bool on) { mGrowUpward = on; }
    int32_t GetEntryWidth() const { return mEntryWidth; }
    size_t GetEntryWindowCount() const { return mEntries.size(); }
    cKRWinRTDEntry* GetEntryWindow(size_t index) { return index < mEntries.size() ? mEntries[index].Get() : nullptr; }

private:
    ~cKRWinDebugDisplay() override;
    void ResizeTo(int32_t height);
    void ListenToData(bool on);

    bool mShown = false;
    bool mGrowUpward = true;
    cKRString mText;
    int32_t mEntryWidth;
    cKRString mFontName{kFontName};
    std::vector<cKRAutoRef<cKRWinRTDEntry>> mEntries;
    cKRAutoRef<cIKRWinDebugDisplayData> mData;
    bool mListening = false;
};

#pragma once
#include "framework/com/KRAutoRef.h"
#include "windows/KRWin.h"

#include <string>
#include <vector>

class cIKRFont;
class cIKRTestServiceManager;
class cIKRWinBtn;
class cIKRWinListBox;

// The test-service control window: a list of the framework's test services with their
// state and result, buttons that start and stop the chosen one or run them all, refreshed
// every quarter second; it is dragged by its background.
class cKRSpyWin final : public cKRWin {
public:
    static constexpr uint32_t kCLSID = 0x440df2a6;
    static constexpr const char* kCaption = "Test Service Control Center";
    static constexpr cKRRect kArea{16, 16, 16 + 480, 16 + 214};
    static constexpr uint32_t kStartID = 1, kStopID = 2, kDoneID = 3, kAllID = 4;
    static constexpr uint32_t kListID = 5;
    static constexpr uint32_t kRefreshMs = 250;
    static constexpr uint32_t kDragging = 0x400;  // the window flag bit of a drag in progress
    static constexpr uint32_t kFontSize = 15;
    static constexpr size_t kNameWidth = 32;

    // The class factory: a new window at (16, 16), null without a window manager.
    static cIKRUnknown* Create();
    cKRSpyWin();

    bool Init() override;
    bool Shutdown() override;
    bool OnCommand(uintptr_t command, uintptr_t argument) override;
    bool OnTick(uint32_t milliseconds) override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;

    // The list's lines, one per test service, as shown.
    std::vector<std::string> Lines() const;
    // Refills the list, keeping the selected service selected while it is listed.
    void Refresh();
    cIKRWinListBox* List() const { return mList.Get(); }
    // Uses this manager instead of the framework's service (tests).
    void SetManager(cIKRTestServiceManager* manager);

private:
    ~cKRSpyWin() override;
    cIKRTestServiceManager* Manager();
    std::string SelectedName() const;
    bool AddButton(uint32_t id, const char* caption, int32_t x, int32_t* right);

    cKRAutoRef<cIKRTestServiceManager> mManager;  // looked up once, or given
    cKRAutoRef<cIKRWinListBox> mList;
    std::vector<cKRAutoRef<cIKRWinBtn>> mButtons;
    std::vector<std::string> mNames;  // in list order
    cIKRFont* mFont = nullptr;        // from the font system, released there
    uint32_t mLastRefresh = 0;
    int32_t mPressX = 0;
    int32_t mPressY = 0;
};

// A list line: the name (at most 32 bytes, trailing blanks removed), "running" or nothing,
// and the result.
std::string KRSpyServiceLine(const std::string& name, bool running, int32_t result);

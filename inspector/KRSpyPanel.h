#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/BQTimer.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinMessageHandler.h"
#include "inspector/KRSpyText.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

class cIKRWinBtn;
class cIKRWinGen;
class cIKRWinMgr;
class cIKRWinText;
class cIKRWinTreeView;
class cKRSpyPaintTimer;

// The captions of the inspector's frame.
inline constexpr const char* kKRSpyCaption = "Window Inspector";
inline constexpr const char* kKRSpyInterruptCaption = "Window Inspector [interrupt]";

// A window of the inspector's tree, known by its address and serial, so that a window that
// went and a new one at the same address are told apart.
struct sKRSpyWinRef {
    cIKRWin* window = nullptr;
    uint32_t serial = 0;
    friend bool operator==(const sKRSpyWinRef&, const sKRSpyWinRef&) = default;
    friend bool operator<(const sKRSpyWinRef& a, const sKRSpyWinRef& b) {
        return a.window != b.window ? a.window < b.window : a.serial < b.serial;
    }
};

// The inspector's panel: the content of its framed window. It shows the tree of live
// windows (leaving out the inspector's own), status lines for the mouse window, the focus,
// the capture and the buffer caches, and the "Find" and "More" buttons; it opens the message
// and detail views of the window chosen in the tree.
class cKRSpyPanel final : public cKRUnknownOf<cIKRWinMessageHandler> {
public:
    static constexpr uint32_t kIID = 0x696a3b01;  // the panel behind a frame's handler
    static constexpr uint32_t kFrameID = 0x89668381;
    static constexpr uint32_t kFindID = 0x6b3be3e1;
    static constexpr uint32_t kMoreID = 0x2cfbd2b5;
    static constexpr uint32_t kTreeID = 0x6b3be3e2;
    static constexpr uint32_t kStatusID = 0x6b3be3e3;  // and the three after it
    static constexpr uint32_t kStandardFrameID = 0x88963e39;  // the control manager's framed window
    static constexpr uint32_t kDarkButtonImageID = 0xe8963ef1;
    static constexpr int32_t kLineHeight = 16;
    static constexpr int32_t kButtonHeight = 20;
    static constexpr uint32_t kProfileRebuildMs = 999;
    static constexpr cKRRect kArea{700, 100, 1024, 400};
    enum eStatus { kStatusMouse, kStatusKeyboard, kStatusCapture, kStatusCaches, kStatusCount };
    // The pop-up menu's entries, in order.
    enum eMenu { kMenuFlush, kMenuProfiling, kMenuAddresses };

    explicit cKRSpyPanel(bool interrupt);

    bool QueryInterface(uint32_t iid, void** out) override;
    bool DoMessage(cIKRWin* window, cKRWinMessage* message) override;
    bool DoMessageParts(cIKRWin* window, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) override;

    // The modal host of interrupt mode, whose loop the panel ends when its frame closes.
    void SetHost(cIKRWin* host) { mHost = host; }
    bool IsInterrupt() const { return mInterrupt; }
    cIKRWin* Frame() const { return mFrame; }
    cIKRWinTreeView* Tree() const { return mTree.Get(); }
    const std::string& StatusText(eStatus which) const { return mStatus[which]; }

    // The tick's work: the tree (when the window tree changed) and the status lines.
    void Refresh();
    // The tree's node of the window, or -1; the window of a node, or null when it went.
    int32_t NodeOf(cIKRWin* window) const;
    cIKRWin* WindowOf(uint32_t node) const;
    // Rebuilds the tree and selects the window's node; false when it is not in the tree.
    bool SelectWindow(cIKRWin* window);
    // The window of the selected node, or null.
    cIKRWin* SelectedWindow() const;
    // "Find": the panel hides while a transparent picker takes the next click; the window
    // under it is selected. Answers that window (null when the pick did not run).
    cIKRWin* Find();
    // The "More" menu's entries as shown, and what choosing one does.
    std::vector<std::string> MenuTexts() const;
    void Choose(int32_t entry);
    void ShowMenu();
    bool IsProfiling() const { return mProfiling; }
    bool ShowsAddresses() const { return mShowAddresses; }
    // Opens the views of a window in frames of their own beside the inspector.
    cIKRWin* OpenMessageView(cIKRWin* window);
    cIKRWin* OpenDetailView(cIKRWin* window);

private:
    ~cKRSpyPanel() override;
    struct sLine {
        int32_t depth;
        sKRSpyWinRef ref;
        std::string text;
        friend bool operator==(const sLine&, const sLine&) = default;
    };

    bool Build(cIKRWin* frame);
    void Layout();
    void Close();
    void Tick();
    void CollectLines(cIKRWin* window, int32_t depth, std::vector<sLine>* lines);
    void RebuildTree(bool force);
    void UpdateStatus();
    void SetProfiling(bool on);
    void ApplyProfilingHooks(bool on);
    bool OnCommand(uintptr_t command, uintptr_t argument);
    cIKRWin* ViewParent();
    uint32_t TextDeviceColor();
    cIKRWinMgr* Manager() const;

    bool mInterrupt;
    bool mShowAddresses = false;
    bool mProfiling = false;
    cIKRWin* mFrame = nullptr;  // the frame holds the panel
    cIKRWin* mHost = nullptr;   // interrupt mode: the modal host, parent of the frame
    cKRAutoRef<cIKRWinTreeView> mTree;
    std::array<cKRAutoRef<cIKRWinText>, kStatusCount> mTexts;
    std::array<std::string, kStatusCount> mStatus;
    cKRAutoRef<cIKRWinBtn> mFindButton;
    cKRAutoRef<cIKRWinBtn> mMoreButton;
    std::vector<sLine> mLines;
    std::map<uint32_t, sKRSpyWinRef> mNodes;
    std::set<sKRSpyWinRef> mCollapsed;
    cBQTimer mStopwatch{cBQTimer::kMilliseconds};
    cKRAutoRef<cKRSpyPaintTimer> mPaintTimer;
    std::vector<sKRSpyWinRef> mTimed;  // windows carrying the paint timer
};

// Opens the inspector over the running user interface: brings an open one to the top, or
// makes a new frame with a panel. Interrupt mode (asked for, or while a modal loop runs)
// runs the inspector in a modal host over the root window until it closes; the call
// returns then, and answers null. Otherwise it answers the new frame.
cIKRWin* KRSpyOpen(bool interrupt);

// A window of the inspector's: marked, made through the control manager's framed window
// with the handler, the caption and the area (kept inside the parent), added to the parent.
cIKRWinGen* KRSpyMakeFrame(cIKRWin* parent, cIKRWinMessageHandler* handler, const char* caption, cKRRect area);
// The area moved (and cut) so that it lies inside a parent of that size.
cKRRect KRSpyFitArea(cKRRect area, int32_t width, int32_t height);
// (183 G + 54 R + 19 B + 128 n) / (256 n) over the image's n pixels; 255 for an image
// without pixels.
uint32_t KRSpyAverageLuminance(cITovBuffer* image);
// Whether the window is live and still the one the reference names.
bool KRSpyIsSame(cIKRWinMgr* manager, const sKRSpyWinRef& ref);

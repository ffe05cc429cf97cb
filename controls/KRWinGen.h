#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "windows/IKRWinGen.h"
#include "windows/IKRWinMessageHandler.h"
#include "windows/KRWin.h"

#include <map>
#include <set>

class cKRWinGenTitleBar;

// The framed window. Its handler sees every message first (mouse messages only as an
// observer) and decides frame events: painting steps, size limits, resizes, the point test,
// init and shutdown. Closing ends a modal run with the closing id, or asks the parent to
// delete the window.
class cKRWinGen : public cKRWin, public cIKRWinGen {
public:
    static constexpr uint32_t kCLSID = 0x4386d516;
    static constexpr uint32_t kBackgroundImageID = 0xe2b14588;
    static constexpr uint32_t kBarFillColorID = 0xbb5b2ec6;
    static constexpr uint32_t kBarEdgeColorID = 0xbb5b2ec7;
    static constexpr uint32_t kFlatRectCLSID = 0xc2afa76e;
    static constexpr int32_t kSideBarWidth = 8;
    static constexpr int32_t kDividerHeight = 8;
    static constexpr uint32_t kEscapeKey = 27;
    static constexpr uint32_t kF4Key = 115;

    // Layout modes of the frame's bars against its inner rectangle.
    enum eBarLayout : int32_t {
        kLayoutNone = 0,
        kLayoutRight = 3,
        kLayoutBottom = 4,
        kLayoutLeftRight = 5,
    };

    cKRWinGen();
    // The class factory: the framed-window interface, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

    // cIKRWinGen
    cIKRWin* GetWindow() override { return this; }
    uint32_t GetClassId() override { return kCLSID; }
    bool IsStyle(uint32_t mask) override { return (mStyle & mask) != 0; }
    bool SetStyle(uint32_t mask, bool on) override;
    bool SetHandler(cIKRWinMessageHandler* handler) override;
    cIKRWinMessageHandler* GetHandler() override { return mHandler; }
    bool QueryHandler(uint32_t iid, void** out) override;
    bool GetClientRect(cKRRect* out) override;
    bool SetClientRect(const cKRRect* rect) override;
    bool SetImage(cITovBuffer* image) override;
    bool SetImageBlt(int32_t bltType, cITovBuffer* image) override;
    bool GetImage(cITovBuffer** out) override;
    bool GetImageBlt(int32_t* bltType, cITovBuffer** image) override;
    bool SetBltType(int32_t bltType) override;
    bool GetBltType(int32_t* out) override;
    bool SetObject(uint32_t id, cIKRUnknown* object) override;
    bool SetUserData(uint32_t value) override;
    bool SetUserDataAt(uint32_t index, uint32_t value) override;
    bool GetObject(uint32_t id, uint32_t iid, void** out) override;
    uint32_t GetUserData() override { return mUserData; }
    bool GetUserDataAt(uint32_t index, uint32_t* out) override;
    bool RemoveObject(uint32_t id) override;
    bool SetEdges4(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool SetEdges(int32_t x, int32_t y) override;
    bool GetEdges4(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) override;
    bool GetEdges(int32_t* x, int32_t* y) override;
    bool AddBar(uint32_t id, int32_t layoutMode, uint32_t style, const cKRRect* rect) override;
    bool AddDivider(uint32_t id, int32_t y) override;
    bool RemoveChildById(uint32_t id) override;

    // cKRWin
    bool DoMessage(cKRMessage* message) override;
    bool Init() override;
    bool Shutdown() override;
    bool SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool HitTestLocal(int32_t x, int32_t y) override;
    bool SetCaption(const char* caption) override;
    bool SetCursor(cIBQCursor* cursor, bool apply) override;
    bool DrawContent() override;
    bool OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnCommand(uintptr_t command, uintptr_t argument) override;

    // The frame part under a point in window coordinates.
    int32_t FrameHitTest(int32_t x, int32_t y);
    // Runs the size check with the handler's limits.
    bool CheckSize();
    // Ends the modal run with the id, or asks the parent to delete the window.
    void Close(uint32_t id);
    int32_t GetDragMode() const { return mDragMode; }
    int32_t GetHoverPart() const { return mHoverPart; }
    void GetMinSize(int32_t* width, int32_t* height) const;
    cKRWinGenTitleBar* GetTitleBar() const { return mTitleBar; }

protected:
    ~cKRWinGen() override;

private:
    // Offers a frame event to the handler: whole, then in parts.
    bool Deliver(uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3);
    bool Deliver(cKRWinMessage* message);
    cKRRect InnerRect();
    cKRRect ClientRectFor(int32_t width, int32_t height);
    // The window size whose client rectangle has the rectangle's size.
    void WindowSizeFor(const cKRRect& client, int32_t* width, int32_t* height);
    // Clamps a client rectangle's size into the limits.
    static void ClampClient(cKRRect* client, const sKRWinGenLimits& limits);
    // Lays out the title bar and the bars this window made against the inner rectangle.
    void LayoutBars();
    bool CreateTitleBar();
    void RemoveTitleBar();
    void CreateSideBar();
    void DestroySideBar();
    cKRRect SideBarRect();
    void SendBarToBottom(cIKRWin* bar);
    void ApplyTitleButtonStyle(uint32_t mask, bool on);
    void ChooseCursor(int32_t part);
    void DrawBackground(cITovShapeRenderer* canvas, const cKRRect& rect);

    uint32_t mStyle = kDefaultStyle;
    int32_t mDragMode = kPartNone;
    int32_t mHoverPart = kPartNone;
    int32_t mMinWidth = 0;
    int32_t mMinHeight = 0;
    cKRWinGenTitleBar* mTitleBar = nullptr;  // referenced
    int32_t mBltType = kBltNinePart;
    cITovBuffer* mImage = nullptr;  // referenced
    cKRRect mClientRect;
    cIKRWinMessageHandler* mHandler = nullptr;  // referenced
    uint32_t mUserData = 0;
    uint8_t mEdgeX = 4;
    uint8_t mEdgeY = 4;
    cIBQCursor* mOwnCursor = nullptr;  // referenced
    std::map<uint32_t, cIKRUnknown*> mObjects;  // referenced
    std::set<uint32_t> mBars;                    // ids of the bars made here, which follow the frame
    int32_t mPressX = 0;
    int32_t mPressY = 0;
};

// The handler a layout attaches by default: it handles nothing but init and shutdown, so
// that a framed window from a layout initialises.
class cKRWinGenDefaultHandler : public cKRUnknownOf<cIKRWinMessageHandler> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    bool DoMessage(cIKRWin*, cKRWinMessage*) override { return false; }
    bool DoMessageParts(cIKRWin*, uint32_t kind, uintptr_t, uintptr_t, uintptr_t) override;

private:
    virtual ~cKRWinGenDefaultHandler() = default;
};

#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinMessageHandler.h"
#include "inspector/KRSpyPanel.h"

#include <map>

class cIKRWinGrid;
class cIKRWinTextEdit;
class cKRSpyViewHook;

// The base of the two views: a framed window's handler over one target window, with a
// message hook on the target that lives as long as the view's frame.
class cKRSpyView : public cKRUnknownOf<cIKRWinMessageHandler> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    bool DoMessage(cIKRWin*, cKRWinMessage*) override { return false; }
    bool DoMessageParts(cIKRWin* window, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) override;

    cIKRWinGrid* Grid() const { return mGrid.Get(); }
    // The target, or null once it went.
    cIKRWin* Target() const;
    // What the hook sees of the target's messages.
    virtual void OnTargetMessage(const cKRWinMessage& message) = 0;

protected:
    explicit cKRSpyView(cIKRWin* target);
    ~cKRSpyView() override;
    // Fills the grid; the frame is built and the hook set.
    virtual bool Fill() = 0;
    virtual bool OnViewMessage(uint32_t kind, uintptr_t p1, uintptr_t p2) { return false; }
    bool SetText(int32_t column, int32_t row, const std::string& text);
    cIKRWin* Frame() const { return mFrame; }

private:
    bool Build(cIKRWin* frame);
    void Layout();
    void Close();

    sKRSpyWinRef mTarget;
    cIKRWin* mFrame = nullptr;  // the frame holds the view
    cKRAutoRef<cIKRWinGrid> mGrid;
    cKRAutoRef<cKRSpyViewHook> mHook;
};

// The message view: a row per message the target receives (number, type, data).
class cKRSpyMessageView final : public cKRSpyView {
public:
    static constexpr cKRRect kArea{700, 400, 1024, 600};
    static constexpr int32_t kMaxRows = 1000;  // older rows make way for new ones

    explicit cKRSpyMessageView(cIKRWin* target) : cKRSpyView(target) {}
    void OnTargetMessage(const cKRWinMessage& message) override;
    int32_t RowCount() const { return mRows; }

private:
    bool Fill() override;
    int32_t mRows = 0;
    int32_t mNumber = 0;
};

// The debugger stop of "Break": on the window's next paint it removes itself and stops in
// the debugger when one is attached.
class cKRSpyBreakHook final : public cKRUnknownOf<cIKRWinMessageHook> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    bool OnWinMessage(cIKRWin* window, cKRWinMessage* message) override;
    bool HasFired() const { return mFired; }

private:
    ~cKRSpyBreakHook() override = default;
    bool mFired = false;
};

// The detail view: rows of the target's place, size, flags, notify target and properties,
// with buttons that act on it and a size field.
class cKRSpyDetailView final : public cKRSpyView {
public:
    static constexpr cKRRect kArea{700, 400, 1024, 700};
    static constexpr uint32_t kFlagButtonBase = 0x4d753900;  // plus the flag's bit number
    static constexpr uint32_t kBreakID = 0x4d7538f1;
    static constexpr uint32_t kRepaintID = 0x4d7538f2;
    static constexpr uint32_t kFindTargetID = 0x4d7538f3;
    static constexpr uint32_t kShowImageID = 0x4d7538f4;
    static constexpr uint32_t kSizeID = 0x4d7538f5;
    static constexpr uint32_t kEnterKey = 13;

    cKRSpyDetailView(cIKRWin* target, cKRSpyPanel* panel) : cKRSpyView(target), mPanel(panel) {}
    void OnTargetMessage(const cKRWinMessage& message) override;

    // The row labelled so, or -1.
    int32_t RowOf(const char* label) const;
    std::string CellText(int32_t column, int32_t row) const;
    cIKRWinTextEdit* SizeField() const { return mSize.Get(); }
    uint32_t PaintCount() const { return mPaints; }
    // The last "Break" set on the target, or null.
    cKRSpyBreakHook* BreakHook() const { return mBreak.Get(); }
    // The button actions, as the view's buttons run them.
    void Press(uint32_t id);
    // The size field's text applied to the target.
    void ApplySize();

private:
    bool Fill() override;
    bool OnViewMessage(uint32_t kind, uintptr_t p1, uintptr_t p2) override;
    int32_t AddRow(const char* label);
    bool AddButton(int32_t row, uint32_t id, const char* caption);
    void ShowImage();
    cIKRWinBtn* ButtonOf(uint32_t id);

    cKRAutoRef<cKRSpyPanel> mPanel;
    cKRAutoRef<cIKRWinTextEdit> mSize;
    cKRAutoRef<cKRSpyBreakHook> mBreak;
    std::map<uint32_t, cKRAutoRef<cIKRWinBtn>> mButtons;
    int32_t mRowCount = 0;
    int32_t mPaintRow = -1;
    uint32_t mPaints = 0;
};

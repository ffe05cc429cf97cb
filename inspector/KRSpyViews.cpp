// The inspector's message and detail views of one window.
#include "inspector/KRSpyViews.h"

#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinBMP.h"
#include "controls/IKRWinGrid.h"
#include "controls/IKRWinTextEdit.h"
#include "framework/com/KRCOM.h"
#include "framework/text/KRString.h"
#include "platform/DebugOutput.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinGen.h"
#include "windows/IKRWinMgr.h"
#include "inspector/KRSpyMarker.h"

#include <array>
#include <vector>

// The hook a view sets on its target: it hands the target's messages to the view while the
// view lives, and consumes nothing.
class cKRSpyViewHook final : public cKRUnknownOf<cIKRWinMessageHook> {
public:
    explicit cKRSpyViewHook(cKRSpyView* view) : mView(view) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRWinMessageHook::kIID && iid != cIKRUnknown::kIID) return false;
        *out = static_cast<cIKRWinMessageHook*>(this);
        // The caller receives a counted reference and has to release it.
        AddRef();
        return true;
    }
    bool OnWinMessage(cIKRWin*, cKRWinMessage* message) override {
        // After Detach the view pointer is null and messages pass by without effect.
        if (mView && message) mView->OnTargetMessage(*message);
        return false;
    }
    void Detach() { mView = nullptr; }

private:
    // Private, so outside code can neither put a hook on the stack nor delete it directly; its
    // life ends through its reference count.
    ~cKRSpyViewHook() = default;
    // Not counted. The view has to call Detach before it goes, since others may still hold the
    // hook.
    cKRSpyView* mView;
};

namespace {

constexpr uint32_t kGridID = 0x4d7538f0;
constexpr int32_t kRowHeight = 20;
constexpr uint32_t kTextCellMode = 1;

struct sFlagRow {
    const char* name;
    uint32_t flag;
};
// Each row becomes a button whose id carries the flag's bit number, so every entry has to be a
// single-bit flag for Press to get the same flag back.
constexpr std::array<sFlagRow, 14> kFlagRows{{
    {"Visible", kKRWinFlagVisible},
    {"Enabled", kKRWinFlagEnabled},
    {"Moveable", kKRWinFlagMoveable},
    {"PBuff", kKRWinFlagPixelBuffer},
    {"PBuffTrans", kKRWinFlagBufferTransparent},
    {"PBuffErase", kKRWinFlagBufferErase},
    {"MouseTrans", kKRWinFlagMouseTransparent},
    {"IgnoreMouse", kKRWinFlagIgnoreMouse},
    {"FadeEffects", kKRWinFlagFadeEffects},
    {"DelayedPlot", kKRWinFlagDelayedPlot},
    {"AcceptFocus", kKRWinFlagAcceptFocus},
    {"AlphaBlend", kKRWinFlagAlphaBlend},
    {"PreMulAlpha", kKRWinFlagPremulAlpha},
    {"AlphaTest", kKRWinFlagAlphaTest},
}};

// Counts the shifts that bring the flag down to 1: 8 goes to 4, 2, 1, so the result is 3, and
// Press turns it back with 1 << 3. Both 0 and 1 give 0.
uint32_t BitNumber(uint32_t flag) {
    uint32_t bit = 0;
    while (flag > 1) {
        flag >>= 1;
        ++bit;
    }
    return bit;
}

const char* YesNo(bool on) { return on ? "Yes" : "No"; }

// A property's text: a string property shows its text, any other object its address.
std::string PropertyText(cIKRUnknown* object) {
    // Released on return, after the characters have been copied into the returned string. A null
    // object falls through to the address form.
    cKRAutoRef<cIKRString> text;
    if (object && object->QueryInterface(cIKRString::kIID, text.ReceiveVoid()) && text) return text->CStr();
    return KRSpyFormat("%p", static_cast<void*>(object));
}

}  // namespace

// --- the base view ------------------------------------------------------------------------------

cKRSpyView::cKRSpyView(cIKRWin* target) : mTarget{target, target ? target->GetSerial() : 0} {}

// Covers a view that goes without a shutdown message. After an earlier Close the members are
// already empty and this call does nothing.
cKRSpyView::~cKRSpyView() { Close(); }

bool cKRSpyView::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRWinMessageHandler::kIID && iid != cIKRUnknown::kIID) return false;
    *out = static_cast<cIKRWinMessageHandler*>(this);
    AddRef();
    return true;
}

// The stored pointer is handed out only after KRSpyIsSame accepts it together with the serial
// taken at construction. The target can go between two messages, so callers ask again each time
// and test for null instead of keeping the result.
cIKRWin* cKRSpyView::Target() const { return KRSpyIsSame(KRGetWinMgr(), mTarget) ? mTarget.window : nullptr; }

bool cKRSpyView::DoMessageParts(cIKRWin* window, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t) {
    switch (kind) {
        case cIKRWinGen::kMessageInit: return Build(window);
        case cIKRWinGen::kMessageSized: Layout(); return true;
        case cIKRWinGen::kMessageShutdown: Close(); return true;
        // Everything but the three frame messages goes to the derived view, without the last
        // parameter.
        default: return OnViewMessage(kind, p1, p2);
    }
}

bool cKRSpyView::Build(cIKRWin* frame) {
    // Set first, because Layout and the derived Fill reach the frame through this member.
    mFrame = frame;
    if (!KRCreateInstance(cIKRWinGrid::kCLSID, mGrid.Receive())) return false;
    cIKRWin* grid = mGrid->GetWindow();
    grid->SetId(kGridID);
    mGrid->SetGutters(0, 0, 0, 0);
    mGrid->SetDefaultRowHeight(kRowHeight);
    frame->AddChild(grid);
    Layout();
    // The rows are made before the hook is set, so no target message arrives through the hook
    // while the grid is half filled. A failed Fill leaves no hook behind.
    if (!Fill()) return false;
    // The message view's Fill does not need a target, so the target may be gone here; the grid
    // then simply stays without messages.
    if (cIKRWin* target = Target()) {
        mHook = new cKRSpyViewHook(this);
        target->AddMessageHook(mHook.Get());
    }
    return true;
}

void cKRSpyView::Layout() {
    cKRAutoRef<cIKRWinGen> gen;
    // A size message may come before the grid exists or after Close; both cases end here.
    if (!mFrame || !mGrid || !mFrame->QueryInterface(cIKRWinGen::kIID, gen.ReceiveVoid())) return;
    cKRRect client;
    gen->GetClientRect(&client);
    mGrid->GetWindow()->SetAreaRect(&client);
}

void cKRSpyView::Close() {
    if (mHook) {
        // Detached first, so nothing reaches the view during or after the removal. If the target
        // is gone, the hook cannot be removed from it, and the cut pointer is what protects the
        // view.
        mHook->Detach();
        if (cIKRWin* target = Target()) target->RemoveMessageHook(mHook.Get());
        mHook.Reset();
    }
    // From here on Grid() is null, which SetText and the message handler test for.
    mGrid.Reset();
    mFrame = nullptr;
}

bool cKRSpyView::SetText(int32_t column, int32_t row, const std::string& text) {
    // Without a grid this returns false, so callers need no check of their own before writing a
    // cell.
    return mGrid && mGrid->SetCellText(column, row, text.c_str(), -1, kTextCellMode, false);
}

// --- the message view ---------------------------------------------------------------------------

bool cKRSpyMessageView::Fill() {
    cIKRWinGrid* grid = Grid();
    grid->SetHeadings(true, false);
    constexpr std::array<std::pair<const char*, int32_t>, 3> kColumns{{{"#", 28}, {"Type", 80}, {"Data", 200}}};
    for (int32_t column = 0; column < int32_t(kColumns.size()); ++column) {
        grid->SetColumnHeading(column, kColumns[column].first);
        grid->SetColumnWidth(column, 1, kColumns[column].second);
    }
    return true;
}

void cKRSpyMessageView::OnTargetMessage(const cKRWinMessage& message) {
    std::string type, data;
    // Kinds that KRSpyDescribeMessage turns down use up neither a row nor a number.
    if (!Grid() || !KRSpyDescribeMessage(message, &type, &data)) return;
    // At the limit the oldest row goes first: with 1000 rows, row 0 is deleted, mRows drops to
    // 999, and the new message takes row 999.
    if (mRows >= kMaxRows) {
        Grid()->DeleteRows(0, 1, 3);
        --mRows;
    }
    const int32_t row = mRows++;
    // The number counts all messages shown and is not lowered when rows are deleted, so the 1001st
    // message reads 1001 although it sits in row 999.
    SetText(0, row, KRSpyFormat("%d", ++mNumber));
    SetText(1, row, type);
    SetText(2, row, data);
}

// --- the detail view ----------------------------------------------------------------------------

bool cKRSpyBreakHook::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRWinMessageHook::kIID && iid != cIKRUnknown::kIID) return false;
    *out = static_cast<cIKRWinMessageHook*>(this);
    AddRef();
    return true;
}

bool cKRSpyBreakHook::OnWinMessage(cIKRWin* window, cKRWinMessage* message) {
    if (mFired || !window || !message || message->type != kKRWinPaint) return false;
    // Set before the removal and the stop, so a further paint arriving during either one returns
    // at once. It stays set, which is how HasFired reports the stop.
    mFired = true;
    window->RemoveMessageHook(this);
    // A SIGTRAP nobody traces would end the program: without a debugger nothing happens.
    platform::BreakIfDebugged();
    return false;
}

// Rows are only appended. The returned index is what the caller uses to fill column 1 of the same
// row.
int32_t cKRSpyDetailView::AddRow(const char* label) {
    const int32_t row = mRowCount++;
    SetText(0, row, label);
    return row;
}

bool cKRSpyDetailView::AddButton(int32_t row, uint32_t id, const char* caption) {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    cKRAutoRef<cIKRWinBtn> button;
    if (!controls || !controls->CreateButton(kKRBtnStyleStandard, id, caption, nullptr, 0, 0, button.ReceiveVoid()))
        return false;
    // Notifications go to the frame, whose handler is this view: a click arrives in
    // DoMessageParts, passes to OnViewMessage and ends in Press with the button's id.
    button->GetWindow()->SetNotifyTarget(Frame());
    if (!Grid()->SetCellWindow(1, row, button->GetWindow(), true, true, 1)) return false;
    // Remembered only once the cell has accepted the button, so that Press can later change its
    // caption through ButtonOf.
    mButtons[id] = button;
    return true;
}

cIKRWinBtn* cKRSpyDetailView::ButtonOf(uint32_t id) {
    auto it = mButtons.find(id);
    return it == mButtons.end() ? nullptr : it->second.Get();
}

// Takes a snapshot of the target: place, id, notify target and properties are written once and not
// refreshed. Later changes touch only the paint count and the captions of the flag buttons.
// Without a target it fails, and Build fails with it.
bool cKRSpyDetailView::Fill() {
    cIKRWin* target = Target();
    cIKRWinGrid* grid = Grid();
    if (!target) return false;
    grid->SetColumnWidth(0, 1, 140);
    grid->SetColumnWidth(1, 1, 160);
    AddButton(AddRow("KRPaint()"), kBreakID, "Break");
    // Kept because OnTargetMessage rewrites this cell on each paint.
    mPaintRow = AddRow("Paint count");
    SetText(1, mPaintRow, KRSpyFormat("%u", mPaints));
    AddButton(AddRow("Repaint"), kRepaintID, "Repaint");
    SetText(1, AddRow("Address"), KRSpyFormat("%p", static_cast<void*>(target)));
    SetText(1, AddRow("ID"), KRSpyFormat("%08x", target->GetId()));
    cKRRect absolute;
    target->GetAbsoluteArea(&absolute);
    SetText(1, AddRow("RelPos"), KRSpyFormat("%d, %d", target->GetLeft(), target->GetTop()));
    SetText(1, AddRow("AbsPos"), KRSpyFormat("%d, %d", absolute.left, absolute.top));
    const int32_t sizeRow = AddRow("Size");
    // If the field cannot be created, the row keeps only its label and mSize stays null, which
    // ApplySize checks.
    if (KRCreateInstance(cIKRWinTextEdit::kCLSID, mSize.Receive())) {
        cIKRWin* field = mSize->GetWin();
        field->SetId(kSizeID);
        field->SetNotifyTarget(Frame());
        // The two notify flags ask for the messages that OnViewMessage answers with ApplySize.
        mSize->SetFlags(kKRTextEditEditable | kKRTextEditSingleLine | kKRTextEditNotifyOnReturn |
                        kKRTextEditNotifyOnLostFocus | kKRTextEditCaretVisible | kKRTextEditOpaque);
        // Written in the form KRSpyParseSize reads, so leaving the field unedited parses back to
        // the same size and changes nothing.
        mSize->SetText(cKRString(KRSpyFormat("%d, %d", target->GetWidth(), target->GetHeight()).c_str()), false);
        grid->SetCellWindow(1, sizeRow, field, true, true, 1);
    }
    const int32_t notifyRow = AddRow("NotifyTgt");
    // The row with the "Find" button exists only when there is a notify target, so the row numbers
    // after it vary from window to window.
    if (cIKRWin* notify = target->GetNotifyTarget()) {
        SetText(1, notifyRow, KRSpyFormat("%p (%08x)", static_cast<void*>(notify), notify->GetId()));
        AddButton(AddRow(""), kFindTargetID, "Find");
    } else {
        SetText(1, notifyRow, "None");
    }
    for (const sFlagRow& row : kFlagRows)
        AddButton(AddRow(row.name), kFlagButtonBase + BitNumber(row.flag), YesNo(target->TestFlag(row.flag)));
    cKRAutoRef<cIKRUnknown> picture;
    // The reference only serves the test. The second query runs only when the first one fails, so
    // at most one interface is held.
    if (target->QueryInterface(cIKRWinBtn::kIID, picture.ReceiveVoid()) ||
        target->QueryInterface(cIKRWinBMP::kIID, picture.ReceiveVoid()))
        AddButton(AddRow("Image"), kShowImageID, "Show");
    struct sProperties {
        cKRSpyDetailView* view;
    } walk{this};
    // The callback captures nothing and gets the view through the user pointer. That pointer
    // refers to a local, so it is good only while this call runs.
    target->EnumProperties(
        [](cIKRWin*, uint32_t id, cIKRUnknown* object, void* user) {
            cKRSpyDetailView* view = static_cast<sProperties*>(user)->view;
            view->SetText(1, view->AddRow(KRSpyFormat("WinParam %08x", id).c_str()), PropertyText(object));
            return true;
        },
        &walk);
    return true;
}

int32_t cKRSpyDetailView::RowOf(const char* label) const {
    char text[64];
    // The first row with the label wins. The cell text is made a std::string because comparing two
    // char pointers would compare addresses.
    for (int32_t row = 0; row < mRowCount; ++row)
        if (Grid()->GetCellText(0, row, text, sizeof text) && std::string(text) == label) return row;
    return -1;
}

// Reads a cell as the user sees it: its text if it has one, otherwise the caption of the window in
// it, such as "Yes" for a flag button.
std::string cKRSpyDetailView::CellText(int32_t column, int32_t row) const {
    char text[256] = {};
    if (!Grid()->GetCellText(column, row, text, sizeof text)) {
        cIKRWin* window = nullptr;
        if (Grid()->GetCellWindow(column, row, &window) && window) {
            const char* caption = window->GetCaption();
            // Copied before Release, since the caption belongs to the window and may go with it.
            std::string shown = caption ? caption : "";
            window->Release();
            return shown;
        }
        return {};
    }
    return text;
}

void cKRSpyDetailView::OnTargetMessage(const cKRWinMessage& message) {
    // The row is -1 until Fill has created it. Counting begins with the hook, so paints before the
    // view opened are not included.
    if (message.type != kKRWinPaint || mPaintRow < 0) return;
    SetText(1, mPaintRow, KRSpyFormat("%u", ++mPaints));
}

bool cKRSpyDetailView::OnViewMessage(uint32_t kind, uintptr_t p1, uintptr_t p2) {
    // For a button command p1 tells what happened and p2 holds the button's id.
    if (kind == kKRWinCommand && p1 == cIKRWinBtn::kMessageActivated) {
        Press(uint32_t(p2));
        return true;
    }
    // Enter and loss of focus both apply the size. Leaving the field after Enter runs ApplySize a
    // second time, which stops there because the size already matches.
    if ((kind == cIKRWinTextEdit::kMessageKey && p2 == kEnterKey) || kind == cIKRWinTextEdit::kMessageFocusLost) {
        ApplySize();
        return true;
    }
    return false;
}

void cKRSpyDetailView::Press(uint32_t id) {
    cIKRWin* target = Target();
    if (!target) return;
    if (id == kBreakID) {
        // Each press makes a new hook, because a hook stops only once; mBreak refers to the
        // latest.
        mBreak = new cKRSpyBreakHook;
        target->AddMessageHook(mBreak.Get());
    } else if (id == kRepaintID) {
        target->Invalidate();
    } else if (id == kFindTargetID) {
        // The notify target is read at the press, so it may differ from the one shown in the row.
        if (mPanel) mPanel->SelectWindow(target->GetNotifyTarget());
    } else if (id == kShowImageID) {
        ShowImage();
    } else if (id >= kFlagButtonBase && id < kFlagButtonBase + 32) {
        // The range check keeps the shift within 0 to 31. Id 0x4d753903 gives bit 3, flag 8.
        const uint32_t flag = 1u << (id - kFlagButtonBase);
        target->SetFlag(flag, !target->TestFlag(flag));
        target->Invalidate();
        // The caption is read back from the target, so it shows the state the window really has
        // after SetFlag.
        if (cIKRWinBtn* button = ButtonOf(id)) button->SetCaption(YesNo(target->TestFlag(flag)));
    }
}

void cKRSpyDetailView::ApplySize() {
    cIKRWin* target = Target();
    cKRString text;
    uint32_t width = 0, height = 0;
    // Text that does not parse, or a side above the limit, leaves the target as it is.
    if (!target || !mSize || !mSize->GetText(&text) || !KRSpyParseSize(text.CStr(), &width, &height)) return;
    // Avoids a resize and repaint when the field only lost the focus.
    if (int32_t(width) == target->GetWidth() && int32_t(height) == target->GetHeight()) return;
    const int32_t left = target->GetLeft(), top = target->GetTop();
    // SetArea takes edges, not a size, so the top left corner stays put: left 10 and width 200
    // give right 210.
    target->SetArea(left, top, left + int32_t(width), top + int32_t(height));
    target->Invalidate();
}

void cKRSpyDetailView::ShowImage() {
    cIKRWin* target = Target();
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    if (!target || !controls) return;
    cKRAutoRef<cITovBuffer> image;
    cKRAutoRef<cIKRWinBtn> button;
    cKRAutoRef<cIKRWinBMP> bitmap;
    // Asks in the same order as Fill does for the "Image" row, so a window answering both
    // interfaces is treated as a button.
    if (target->QueryInterface(cIKRWinBtn::kIID, button.ReceiveVoid())) {
        cITovBuffer* held = nullptr;
        if (button->GetImage(&held)) image = held;
    } else if (target->QueryInterface(cIKRWinBMP::kIID, bitmap.ReceiveVoid())) {
        bitmap->QueryImage(cITovBuffer::kIID, image.ReceiveVoid());
    }
    // A button or bitmap without an image ends here, before any window is made.
    if (!image) return;
    cKRAutoRef<cIKRWinBMP> shown;
    // Created before the frame, so a failure does not leave an empty frame on screen.
    if (!controls->CreateImage(0, image.Get(), true, shown.ReceiveVoid())) return;
    cIKRWin* parent = Frame() ? Frame()->GetParent() : nullptr;
    cIKRWinGen* frame = KRSpyMakeFrame(parent, nullptr, KRSpyFormat("%p", static_cast<void*>(image.Get())).c_str(),
                                       {16, 16, 16 + image->GetWidth(), 16 + image->GetHeight()});
    if (!frame) return;
    const cKRRect client{0, 0, image->GetWidth(), image->GetHeight()};
    // The frame was made with the image's size as its outer size; this sets the client area to it
    // instead. A 64 by 32 image starts with a frame of 16, 16, 80, 48 and then asks for a client
    // area of 64 by 32.
    frame->SetClientRect(&client);
    // The frame may keep a least size wider than the image: the image keeps its own.
    cKRRect inside;
    frame->GetClientRect(&inside);
    // Placed from the client area's real corner, which need not be 0, 0.
    shown->GetWindow()->SetArea(inside.left, inside.top, inside.left + image->GetWidth(),
                                inside.top + image->GetHeight());
    frame->GetWindow()->AddChild(shown->GetWindow());
}

/*
 * Runs the debug console as a ticked service. Init joins the tick list, registers the commands and
 * creates both text edits; the window follows when the listener receives the create message.
 * Written text and show or hide requests are only noted on arrival, and OnTick applies them once
 * the frame exists. Shutdown first closes the output to writing threads, then takes the commands,
 * window, text edits and font apart.
 */
#include "console/NQDebugConsole.h"

#include "console/INQCheatSystem.h"
#include "console/NQDebugConsoleCommands.h"
#include "controls/IKRWinTextEdit.h"
#include "controls/KRWinGen.h"
#include "fonts/IKRFont.h"
#include "fonts/IKRFontSystem.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRServiceRef.h"
#include "framework/script/KRCommand.h"
#include "windows/IKRWinGen.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>

namespace {

// Text colours of both text edits: black on white, highlighted white on black.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kColourText = 0, kColourBackground = 1, kColourHighlightText = 4, kColourHighlightBackground = 5;

constexpr uint32_t kInputFlags = kKRTextEditSingleLine | kKRTextEditNotifyOnReturn | kKRTextEditNotifyOnChange |
                                 kKRTextEditEnableClipboard | kKRTextEditAllowUndo;
// Wrapping goes off while the horizontal scroll bar comes on, so long lines keep their length.
// Without the editable and caret flags the output area is for reading and copying only.
constexpr uint32_t kOutputFlagsOff =
    kKRTextEditWrapped | kKRTextEditOpaque | kKRTextEditEditable | kKRTextEditCaretVisible | kKRTextEditOutline;
constexpr uint32_t kOutputFlagsOn = kKRTextEditHScrollBar | kKRTextEditVScrollBar | kKRTextEditEnableClipboard;

// The render mode of the console's font: whole pixels.
constexpr int32_t kFontRenderMonochrome = 1;

void SetColours(cIKRWinTextEdit* edit) {
    edit->SetColor(kColourText, kBlack);
    edit->SetColor(kColourHighlightBackground, kBlack);
    edit->SetColor(kColourBackground, kWhite);
    edit->SetColor(kColourHighlightText, kWhite);
}

}  // namespace

cNQDebugConsole::cNQDebugConsole() : cKRSystemService(kServiceID, kPriority) {}

// RunLine saves before it adds its own line, so the last line run reaches the file through this
// save.
cNQDebugConsole::~cNQDebugConsole() {
    SaveHistory();
}

cIKRUnknown* cNQDebugConsole::Create() {
    return static_cast<cIKRSystemService*>(new cNQDebugConsole);
}

// The handler and the listener are members, not bases, so their addresses are handed out instead
// of a cast of this. They forward their counting to the console, which is why the one AddRef below
// serves every branch.
bool cNQDebugConsole::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cINQDebugConsole::kIID) {
        *out = static_cast<cINQDebugConsole*>(this);
    } else if (iid == cIKROStream::kIID) {
        *out = static_cast<cIKROStream*>(this);
    } else if (iid == cIKRWinMessageHandler::kIID) {
        *out = &mHandler;
    } else if (iid == cIKRWinMessageReceiver::kIID) {
        *out = &mListener;
    } else {
        return cKRSystemService::QueryInterface(iid, out);
    }
    AddRef();
    return true;
}

// --- the parts --------------------------------------------------------------------------

bool cNQDebugConsole::cHandler::QueryInterface(uint32_t iid, void** out) {
    // The part answers for its own interface and leaves the rest, a null out included, to the
    // console, so a caller can get from the part to the whole.
    if (iid == cIKRWinMessageHandler::kIID && out) {
        *out = this;
        AddRef();
        return true;
    }
    return mOwner->QueryInterface(iid, out);
}

bool cNQDebugConsole::cListener::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinMessageReceiver::kIID && out) {
        *out = this;
        AddRef();
        return true;
    }
    return mOwner->QueryInterface(iid, out);
}

bool cNQDebugConsole::cListener::DoMessage(cKRMessage* record) {
    if (!record || record->type != kCreateWindowMessage) return false;
    mOwner->CreateWindow();
    // True means the message was meant for the console, even when CreateWindow declined, for
    // instance because the window exists already.
    return true;
}

bool cNQDebugConsole::cNQConsoleKeyHook::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinMessageHook::kIID && out) {
        *out = this;
        AddRef();
        return true;
    }
    return mOwner->QueryInterface(iid, out);
}

// --- service ----------------------------------------------------------------------------

bool cNQDebugConsole::Init() {
    if (mInitialised) return true;
    // Init succeeds even if a text edit could not be created; CreateWindow checks for both and
    // then builds nothing.
    mInitialised = true;
    if (cIKRFrameWork* framework = KRGetFrameWork()) framework->AddToTickList(this);
    CreateCommands();
    CreateTextEdits();
    if (cIKRMessageServer* server = KRGetMessageServer())
        mListening = server->AddListener(&mListener, kCreateWindowMessage);
    return true;
}

void cNQDebugConsole::CreateCommands() {
    // The commands are kept even without a cheat system; they are then simply not registered.
    mCommands = NQMakeDebugConsoleCommands(this);
    cKRServiceRef<cINQCheatSystem> cheats(cINQCheatSystem::kServiceID);
    if (!cheats) return;
    for (auto& command : mCommands) cheats->AddCommand(command.Get());
}

bool cNQDebugConsole::CreateTextEdits() {
    return KRCreateInstance(cIKRWinTextEdit::kCLSID, mInput.Receive()) &&
           KRCreateInstance(cIKRWinTextEdit::kCLSID, mOutput.Receive());
}

bool cNQDebugConsole::Shutdown() {
    if (!mInitialised) return true;
    mInitialised = false;
    {
        // Closing the output comes first, so that text written by other threads during the
        // teardown is dropped. The lock is held for this block only.
        std::lock_guard<std::mutex> hold(mOutputLock);
        mOutputOpen = false;
        mPendingOutput.clear();
    }
    cKRServiceRef<cINQCheatSystem> cheats(cINQCheatSystem::kServiceID);
    for (auto& command : mCommands)
        if (cheats) cheats->RemoveCommandObject(command.Get());
    mCommands.clear();
    if (cIKRFrameWork* framework = KRGetFrameWork()) framework->RemoveFromTickList(this);
    if (mFrame) {
        // The reference leaves mFrame before the window is taken apart, so Layout, FocusInputLine
        // and OnTick find no frame if a message calls them meanwhile.
        cKRAutoRef<cIKRWinGen> frame(std::move(mFrame));
        cIKRWin* window = frame->GetWindow();
        // The hook was added in CreateWindow, so it is removed only where a frame was built, and
        // while mInput still exists.
        if (mInput) mInput->GetWin()->RemoveMessageHook(&mKeyHook);
        if (cIKRWin* parent = window->GetParent()) parent->RemoveChild(window);
        // The handler is a member of the console, so the frame must not keep its address.
        frame->SetHandler(nullptr);
    }
    for (cIKRWinTextEdit* edit : {mInput.Get(), mOutput.Get()})
        if (edit) edit->GetWin()->SetNotifyTarget(nullptr);
    mInput.Reset();
    mOutput.Reset();
    // The font goes after both text edits that used it have been let go.
    if (mFont) {
        cIKRFontSystem* fonts = KRGetFontSystem();
        if (fonts) fonts->ReleaseFont(mFont);
        mFont = nullptr;
    }
    mCandidates.clear();
    mSavedFocus.Reset();
    // Only a registration that succeeded in Init is taken back.
    if (mListening) {
        if (cIKRMessageServer* server = KRGetMessageServer()) server->RemoveListener(&mListener, kCreateWindowMessage);
        mListening = false;
    }
    return true;
}

bool cNQDebugConsole::OnTick(uint32_t) {
    // Requests made before the window exists stay set and are carried out on the first tick after
    // it is built.
    if (!mFrame) return true;
    // Waiting text goes in before the show, so the window appears with its output up to date.
    FlushOutput();
    if (mShowRequest) CarryOutShow();
    if (mHideRequest) CarryOutHide();
    return true;
}

void cNQDebugConsole::CarryOutShow() {
    cIKRWin* window = FrameWindow();
    // The sortable flag is on only while the window changes its place in the order.
    window->SetFlag(kKRWinFlagSortable, true);
    window->BringToTop();
    window->Show();
    if (cIKRWinMgr* manager = KRGetWinMgr()) {
        cIKRWin* focus = manager->GetFocus();
        // The console's own windows are no place to go back to.
        if (!focus || !focus->IsDescendantOf(window)) mSavedFocus = focus;
    }
    // This must follow the reading of the old focus, or the input line itself would be found
    // there.
    FocusInputLine();
    window->SetFlag(kKRWinFlagSortable, false);
    // If the window is still not visible, the request stays and the next tick tries again.
    if (window->IsVisible()) mShowRequest = false;
}

void cNQDebugConsole::CarryOutHide() {
    cIKRWin* window = FrameWindow();
    window->SetFlag(kKRWinFlagSortable, true);
    window->SendToBottom();
    window->Hide();
    cIKRWinMgr* manager = KRGetWinMgr();
    // The reference keeps the saved window object alive but not its place in the window tree, so
    // the manager is asked before the focus goes back. A hidden window does not get it.
    if (mSavedFocus && manager && manager->IsWindowValid(mSavedFocus.Get()) && mSavedFocus->IsVisible())
        manager->SetFocus(mSavedFocus.Get());
    mSavedFocus.Reset();
    window->SetFlag(kKRWinFlagSortable, false);
    if (!window->IsVisible()) mHideRequest = false;
}

// --- the window -------------------------------------------------------------------------

cIKRWin* cNQDebugConsole::FrameWindow() const {
    return mFrame ? mFrame->GetWindow() : nullptr;
}

bool cNQDebugConsole::CreateWindow() {
    // Both text edits from Init are needed, and a second create message must not build a second
    // window.
    if (mFrame || !mInitialised || !mInput || !mOutput) return false;
    cIKRWinMgr* manager = KRGetWinMgr();
    cIKRWin* root = manager ? manager->GetRootWindow() : nullptr;
    if (!root) return false;
    mSavedFocus = manager->GetFocus();
    cKRAutoRef<cIKRWinGen> frame;
    if (!KRCreateInstance(cKRWinGen::kCLSID, frame.Receive())) return false;
    // The handler is set before the window joins the root, so DoMessage can already answer the
    // frame's early messages. mFrame is still null then, which makes Layout and FocusInputLine do
    // nothing.
    frame->SetHandler(&mHandler);
    frame->SetStyle(cIKRWinGen::kStyleMoveable, false);
    frame->SetStyle(cIKRWinGen::kStyleSizeable, true);
    frame->SetStyle(cIKRWinGen::kStyleCloseVisible, false);
    frame->SetStyle(cIKRWinGen::kStyleDefaultKeys, false);
    frame->SetStyle(cIKRWinGen::kStyleNoTitleBar, true);
    cIKRWin* window = frame->GetWindow();
    window->MoveTo(0, 0);
    window->SetSize(root->GetWidth(), kExpandedHeight);
    window->SetFillColor(255, 255, 255);
    window->SetCaption(kCaption);
    if (!root->AddChild(window)) {
        // Nothing is stored in mFrame on failure, so a later create message can try again.
        frame->SetHandler(nullptr);
        return false;
    }
    mFrame = frame;
    SetUpInputLine();
    SetUpOutputArea();
    SetUpFont();
    mInput->GetWin()->AddMessageHook(&mKeyHook);
    // mExpanded starts as true, so this first toggle collapses the new window to the input line.
    Layout(true);
    // A hide requested before the window existed takes effect at once; the next tick then clears
    // the request.
    if (mHideRequest) window->Hide();
    if (mSavedFocus && manager->IsWindowValid(mSavedFocus.Get())) manager->SetFocus(mSavedFocus.Get());
    // Opened last, when the output area is in place. Text written earlier has been dropped.
    std::lock_guard<std::mutex> hold(mOutputLock);
    mOutputOpen = true;
    return true;
}

void cNQDebugConsole::SetUpInputLine() {
    mInput->SetMaxText(kInputMaxText);
    // Layout reads this height back when it divides the client area.
    mInput->GetWin()->SetHeight(kInputHeight);
    mInput->AddFlags(kInputFlags);
    SetColours(mInput.Get());
    FrameWindow()->AddChild(mInput->GetWin());
}

void cNQDebugConsole::SetUpOutputArea() {
    mOutput->RemoveFlags(kOutputFlagsOff);
    mOutput->AddFlags(kOutputFlagsOn);
    SetColours(mOutput.Get());
    FrameWindow()->AddChild(mOutput->GetWin());
}

void cNQDebugConsole::SetUpFont() {
    cIKRFontSystem* fonts = KRGetFontSystem();
    if (!fonts) return;
    // The program's console face is an alias of the monospaced face it ships with.
    fonts->AddFaceAlias(kFallbackFaceName, kFaceName);
    mFont = fonts->CreateFont(kFaceName, 0, kFontSize, 0, true);
    // A wide and a narrow character with different advances show that the face is not monospaced.
    // The font is then released and the fallback face is asked for by its own name.
    if (mFont && mFont->GetCharAdvance("b", 1) != mFont->GetCharAdvance(" ", 1)) {
        fonts->ReleaseFont(mFont);
        mFont = fonts->CreateFont(kFallbackFaceName, 0, kFontSize, 0, true);
    }
    // Without a font the text edits keep the one they have.
    if (!mFont) return;
    mFont->SetRenderMode(kFontRenderMonochrome);
    mInput->SetFont(mFont);
    mOutput->SetFont(mFont);
}

// Places both text edits in the client area, after switching between expanded and collapsed if
// toggle is set. A resize passes false, so the state stays and only the areas change.
void cNQDebugConsole::Layout(bool toggle) {
    if (!mFrame) return;
    cIKRWin* window = FrameWindow();
    const int32_t inputHeight = mInput->GetWin()->GetHeight();
    cKRRect client;
    mFrame->GetClientRect(&client);
    if (toggle) {
        // The state flips before the height changes, so a size message arriving during SetHeight
        // already lays out the new state.
        mExpanded = !mExpanded;
        if (mExpanded) {
            window->SetHeight(kExpandedHeight);
        } else {
            // The frame's own share must be kept: with a window of 200, a client height of 190 and
            // an input line of 16, the collapsed window is 16 + 10 = 26 high.
            const int32_t nonClient = window->GetHeight() - int32_t(client.Height());
            window->SetHeight(inputHeight + nonClient);
        }
        // The height has changed, so the rectangle read above no longer holds.
        mFrame->GetClientRect(&client);
    }
    if (mExpanded) {
        // In a client area from 0 to 190 with an input height of 16, the input line takes 174 to
        // 190 and the output 0 to 169, leaving a gap of 5. The max calls keep a tiny window from
        // giving an inverted rectangle.
        mInput->SetArea(client.left, client.bottom - inputHeight, client.right, client.bottom);
        mOutput->SetArea(client.left, client.top, std::max(client.left, client.right - 5),
                         std::max(client.top, client.bottom - inputHeight - 5));
        mOutput->GetWin()->Show();
    } else {
        mInput->SetArea(client.left, client.top, client.right, client.bottom);
        mOutput->GetWin()->Hide();
    }
}

// --- cINQDebugConsole -------------------------------------------------------------------

bool cNQDebugConsole::Show(bool show) {
    // The later request wins, so a show and a hide in one tick never fight.
    mShowRequest = show;
    mHideRequest = !show;
    return true;
}

bool cNQDebugConsole::ToggleExpanded() {
    Layout(true);
    return true;
}

bool cNQDebugConsole::IsVisible() {
    cIKRWin* window = FrameWindow();
    return window && window->IsVisible();
}

cIKRWin* cNQDebugConsole::GetWindow() {
    return FrameWindow();
}

bool cNQDebugConsole::ClearOutput() {
    // Text still waiting in mPendingOutput is not touched and appears with the next flush.
    if (mOutput) mOutput->SetTextData(nullptr, 0, false);
    return true;
}

uint32_t cNQDebugConsole::ListHistory() {
    // The entries take the same way as other output, so they show up at the next flush. The count
    // is returned even if the text was dropped.
    for (const std::string& entry : mHistory.Entries()) {
        WriteCString(entry.c_str());
        WriteCString("\n");
    }
    return mHistory.Count();
}

void cNQDebugConsole::SetHistoryFile(const char* path) {
    // A null path leaves the name empty, which turns SaveHistory off.
    mHistoryFile = path ? path : "";
    mHistory.Load(mHistoryFile.c_str());
    // One past the newest entry, so the next Up key shows the newest.
    mBrowseIndex = mHistory.Count();
}

void cNQDebugConsole::SaveHistory() const {
    if (!mHistoryFile.empty()) mHistory.Save(mHistoryFile.c_str());
}

// --- output -----------------------------------------------------------------------------

bool cNQDebugConsole::WriteCString(const char* text) {
    if (!text) return true;
    std::lock_guard<std::mutex> hold(mOutputLock);
    // Dropped text also returns true; a writer cannot tell the difference.
    if (mOutputOpen) mPendingOutput += text;
    return true;
}

void cNQDebugConsole::FlushOutput() {
    std::string pending;
    {
        std::lock_guard<std::mutex> hold(mOutputLock);
        // The swap keeps the lock short: writers do not wait for the text edit, and a write made
        // during the insertion does not meet a lock this thread already holds.
        pending.swap(mPendingOutput);
    }
    if (pending.empty() || !mOutput) return;
    // Appended in pieces the text edit's length word can count.
    for (size_t at = 0; at < pending.size();) {
        const uint32_t piece = uint32_t(std::min<size_t>(pending.size() - at, UINT32_MAX / 2));
        // An insertion of 0 ends the loop, which would otherwise never advance; the rest of the
        // text is given up.
        if (mOutput->InsertText(pending.data() + at, piece, mOutput->GetTextLength()) == 0) break;
        at += piece;
    }
    mOutput->ScrollToBottom();
}

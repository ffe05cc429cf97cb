// The console's input: the frame's messages, the key hook on the input line, running a
// line, browsing the history and completing command names.
#include "console/INQCheatSystem.h"
#include "console/NQDebugConsole.h"
#include "controls/IKRWinTextEdit.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRServiceRef.h"
#include "framework/text/KRString.h"
#include "windows/IKRWinGen.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr uint32_t kKeyTab = 9;
constexpr uint32_t kKeyReturn = 13;
constexpr uint32_t kKeyUp = 38;
constexpr uint32_t kKeyDown = 40;
// The kChar values are compared with character messages, the kKey values with key-up messages and
// the text edit's key notifications.
constexpr uint32_t kCharEscape = 27;
constexpr uint32_t kCharBackquote = 96;
constexpr uint32_t kCaretAtEnd = 0xFFFFFFFF;
constexpr const char kHelpWord[] = "help";

// Compares the first four characters only, so "HELP clear" and "helper" both match. The uint8_t
// casts keep negative char values away from tolower, which is undefined for them.
bool BeginsWithHelp(const std::string& text) {
    constexpr size_t kLength = sizeof(kHelpWord) - 1;
    if (text.size() < kLength) return false;
    return std::equal(kHelpWord, kHelpWord + kLength, text.begin(),
                      [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
}

}  // namespace

// Passes key releases and the two console characters on to the frame. A release returns false and
// still goes its normal way; Escape and backquote return true, so they work as commands instead of
// being typed.
bool cNQDebugConsole::cNQConsoleKeyHook::OnWinMessage(cIKRWin* window, cKRWinMessage* message) {
    if (!window || !message) return false;
    const bool keyUp = message->type == kKRWinKeyUp;
    const bool taken = message->type == kKRWinCharacter &&
                       (message->param1 == kCharEscape || message->param1 == kCharBackquote);
    if (!keyUp && !taken) return false;
    // The frame's handler is the console: it sees these keys although the focus is here.
    if (cIKRWin* frame = window->GetParent()) {
        // The frame gets a copy, so its handling cannot alter the message the input line goes on
        // with.
        cKRWinMessage copy = *message;
        frame->DoMessage(&copy);
    }
    return taken;
}

bool cNQDebugConsole::DoMessage(cIKRWin* source, cKRWinMessage* message) {
    if (!message) return false;
    switch (message->type) {
        case kKRWinKeyUp:
            if (message->param1 == kKeyTab) {
                // Tab steps forward through the names, Shift+Tab backward.
                CompleteCommand((message->param2 & kKRWinModShift) == 0);
                StopBrowsing();
            } else {
                // Releasing another key ends the completion, so the next Tab gathers names for the
                // text as it is then.
                mCandidates.clear();
            }
            return false;
        case kKRWinCharacter:
            StopBrowsing();
            if (message->param1 == kCharEscape) Show(false);
            if (message->param1 == kCharBackquote) ToggleExpanded();
            return false;
        case cIKRWinTextEdit::kMessageChanged:
            StopBrowsing();
            return false;
        case cIKRWinTextEdit::kMessageKey:
            // param1 carries the text edit that sent the notification, and param2 the key; keys
            // from elsewhere are ignored.
            if (!mInput || message->param1 != reinterpret_cast<uintptr_t>(mInput.Get())) return false;
            if (message->param2 == kKeyReturn) RunLine();
            if (message->param2 == kKeyUp) BrowseUp();
            if (message->param2 == kKeyDown) BrowseDown();
            return false;
        // A click in the frame hands the focus back to the input line.
        case kKRWinLeftUp:
        case kKRWinRightUp:
            FocusInputLine();
            return false;
        case cIKRWinGen::kMessageSized:
            // Only the frame's own resize needs a new layout, and it keeps the expanded state.
            if (mFrame && source == FrameWindow()) {
                Layout(false);
                return true;
            }
            FocusInputLine();
            return false;
        case cIKRWinGen::kMessageInit:
        case cIKRWinGen::kMessageShutdown:
            return true;
        default:
            return false;
    }
}

void cNQDebugConsole::StopBrowsing() {
    // One past the newest entry: the next Up shows the newest, and Down does nothing.
    mBrowseIndex = mHistory.Count();
    mBrowsing = false;
}

void cNQDebugConsole::FocusInputLine() {
    cIKRWinMgr* manager = KRGetWinMgr();
    if (manager && mInput && mFrame) manager->SetFocus(mInput->GetWin());
}

void cNQDebugConsole::SetInputText(const std::string& text) {
    mInput->SetTextData(text.data(), uint32_t(text.size()), false);
    mInput->SetCaretOffset(kCaretAtEnd);
}

void cNQDebugConsole::RunLine() {
    const std::string text(mInput->GetTextData(), mInput->GetTextLength());
    WriteCString(">");
    WriteCString(text.c_str());
    WriteCString("\n");
    // Read before the command runs, because "expand" can change the state.
    const bool wasExpanded = mExpanded;
    // Without a cheat system the line counts as succeeded, so a collapsed console does not open
    // for it.
    bool succeeded = true;
    cKRServiceRef<cINQCheatSystem> cheats(cINQCheatSystem::kServiceID);
    if (cheats) succeeded = cheats->ExecuteCommand(text.c_str());
    SaveHistory();
    // A collapsed console hides its output, so it opens when there is an error or help to read.
    if (!mExpanded && (!succeeded || BeginsWithHelp(text))) ToggleExpanded();
    // Added after the command has run, so "history" does not list itself.
    mHistory.Add(text);
    mBrowseIndex = mHistory.Count();
    // Collapsed before and after means there was nothing to read, so the console hides again. A
    // failed line has just expanded it and keeps it open.
    if (!mExpanded && !wasExpanded) Show(false);
    mInput->SetTextData(nullptr, 0, false);
    mInput->SetCaretOffset(0);
    FocusInputLine();
}

void cNQDebugConsole::BrowseUp() {
    if (mBrowseIndex == 0 || mHistory.Count() == 0) return;
    // With 3 entries the index goes 3, 2, 1, 0 and stays at 0. The min covers a history that has
    // become shorter: index 10 with 4 entries gives 3.
    mBrowseIndex = std::min(mBrowseIndex, mHistory.Count()) - 1;
    SetInputText(mHistory.At(mBrowseIndex));
    mInput->SetSelection(kCaretAtEnd, kCaretAtEnd);
    mBrowsing = true;
}

void cNQDebugConsole::BrowseDown() {
    const uint32_t next = mBrowseIndex + 1;
    if (next < mHistory.Count()) {
        mBrowseIndex = next;
        SetInputText(mHistory.At(next));
        // Stepping past the newest entry empties the line. With 3 entries, index 2 moves to 3 and
        // clears; a further Down reaches 4, matches neither branch and leaves the typed text
        // alone.
        mBrowsing = true;
    } else if (next == mHistory.Count()) {
        mBrowseIndex = next;
        mInput->SetTextData(nullptr, 0, false);
        mInput->SetCaretOffset(0);
        mBrowsing = false;
    }
}

void cNQDebugConsole::CompleteCommand(bool forward) {
    if (!mInput) return;
    // The list is built only on the first Tab. Afterwards the line holds a completed name rather
    // than the typed prefix, so asking again would lose the other candidates.
    if (mCandidates.empty()) {
        cKRServiceRef<cINQCheatSystem> cheats(cINQCheatSystem::kServiceID);
        std::vector<const char*> names;
        const std::string prefix(mInput->GetTextData(), mInput->GetTextLength());
        if (cheats && cheats->GetCommandNames(prefix.c_str(), &names)) {
            mCandidates.assign(names.begin(), names.end());
            // Forward starts at the first name, backward at the last.
            mCompletionIndex = forward || mCandidates.empty() ? 0 : uint32_t(mCandidates.size() - 1);
        }
    }
    if (mCandidates.empty()) return;
    const uint32_t count = uint32_t(mCandidates.size());
    if (mCompletionIndex >= count) mCompletionIndex = 0;
    SetInputText(mCandidates[mCompletionIndex]);
    // Holds the candidate for the next Tab. Adding count before subtracting 1 keeps the unsigned
    // value from wrapping: with 3 names, 0 steps back to (0 + 3 - 1) % 3 = 2.
    mCompletionIndex = forward ? (mCompletionIndex + 1) % count : (mCompletionIndex + count - 1) % count;
}

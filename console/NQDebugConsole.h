#pragma once
#include "console/INQDebugConsole.h"
#include "console/NQCommandHistory.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "framework/files/KRStreamText.h"
#include "framework/threads/KRMessageServer.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinMessageHandler.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class cIKRCommand;
class cIKRFont;
class cIKRWinGen;
class cIKRWinTextEdit;

// The debug console service. It is also a text output stream, written from any thread
// (the application's "AppConsole" log reporter writes into it): the text waits under a
// lock until the main thread's tick moves it into the output area. Its window is built
// when the message server delivers cINQDebugConsole::kCreateWindowMessage.
class cNQDebugConsole final : public cKRSystemService, public cINQDebugConsole, public cKRTextOStream {
public:
    static constexpr uint32_t kCLSID = 0xe777f79d;
    static constexpr int32_t kPriority = 0;
    static constexpr int32_t kExpandedHeight = 200;
    static constexpr int32_t kInputHeight = 16;
    static constexpr uint32_t kInputMaxText = 256;
    static constexpr uint32_t kFontSize = 11;
    // The faces the console asks for; the program maps its own name onto the monospaced
    // face it ships with.
    static constexpr const char* kFaceName = "Debug Console Mono";
    static constexpr const char* kFallbackFaceName = "DejaVu Sans Mono";
    static constexpr const char* kCaption = "Debug Console";

    cNQDebugConsole();
    // Class factory: the service through cIKRSystemService, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // cIKRSystemService
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tick) override;

    // cINQDebugConsole
    bool Show(bool show) override;
    bool ToggleExpanded() override;
    bool IsVisible() override;
    cIKRWin* GetWindow() override;
    bool ClearOutput() override;
    uint32_t ListHistory() override;
    void SetHistoryMax(uint32_t maximum) override { mHistory.SetMaximum(maximum); }
    void SetHistoryStyle(bool unixStyle) override { mHistory.SetUnixStyle(unixStyle); }
    void SetHistoryFile(const char* path) override;
    void FlushOutput() override;

    // cIKROStream: the text waits for the next flush; dropped before the window exists.
    bool WriteCString(const char* text) override;
    bool Flush() override { return true; }

    // Builds the framed window on the root window; nothing when it exists already.
    bool CreateWindow();
    // The frame's handler: keys, the input line's notifications and frame events.
    bool DoMessage(cIKRWin* source, cKRWinMessage* message);

    bool IsExpanded() const { return mExpanded; }
    const cNQCommandHistory& GetHistory() const { return mHistory; }
    cIKRWinTextEdit* GetInputLine() const { return mInput.Get(); }
    cIKRWinTextEdit* GetOutputArea() const { return mOutput.Get(); }

private:
    // The window handler, the bus listener and the input line's key hook: parts that share
    // the console's count.
    class cHandler final : public cIKRWinMessageHandler {
    public:
        explicit cHandler(cNQDebugConsole* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override;
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        bool DoMessage(cIKRWin* window, cKRWinMessage* message) override { return mOwner->DoMessage(window, message); }
        bool DoMessageParts(cIKRWin*, uint32_t, uintptr_t, uintptr_t, uintptr_t) override { return false; }

    private:
        cNQDebugConsole* mOwner;
    };
    class cListener final : public cIKRWinMessageReceiver {
    public:
        explicit cListener(cNQDebugConsole* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override;
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        bool DoMessage(cKRMessage* record) override;

    private:
        cNQDebugConsole* mOwner;
    };
    class cNQConsoleKeyHook final : public cIKRWinMessageHook {
    public:
        explicit cNQConsoleKeyHook(cNQDebugConsole* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override;
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        bool OnWinMessage(cIKRWin* window, cKRWinMessage* message) override;

    private:
        cNQDebugConsole* mOwner;
    };

    ~cNQDebugConsole() override;

    void CreateCommands();
    bool CreateTextEdits();
    void SetUpInputLine();
    void SetUpOutputArea();
    void SetUpFont();
    void Layout(bool toggle);
    void CarryOutShow();
    void CarryOutHide();
    void RunLine();
    void BrowseUp();
    void BrowseDown();
    void StopBrowsing();
    void CompleteCommand(bool forward);
    void SetInputText(const std::string& text);
    void FocusInputLine();
    void SaveHistory() const;
    cIKRWin* FrameWindow() const;

    cHandler mHandler{this};
    cListener mListener{this};
    cNQConsoleKeyHook mKeyHook{this};

    bool mInitialised = false;
    bool mShowRequest = false;
    bool mHideRequest = false;
    cKRAutoRef<cIKRWinGen> mFrame;
    cKRAutoRef<cIKRWinTextEdit> mInput;
    cKRAutoRef<cIKRWinTextEdit> mOutput;
    cIKRFont* mFont = nullptr;  // the font system's, released through it
    bool mExpanded = true;
    uint32_t mCompletionIndex = 0;
    std::vector<std::string> mCandidates;
    cKRAutoRef<cIKRWin> mSavedFocus;
    cNQCommandHistory mHistory;
    uint32_t mBrowseIndex = 0;
    bool mBrowsing = false;
    std::vector<cKRAutoRef<cIKRCommand>> mCommands;
    std::string mHistoryFile;
    bool mListening = false;

    // Shared with the writing threads.
    std::mutex mOutputLock;
    std::string mPendingOutput;
    bool mOutputOpen = false;
};

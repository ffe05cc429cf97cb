#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Message boxes. The program asks a question and receives a Windows-style answer. Whoever
// owns the display installs a hook that shows the box; headless runs and tests install a
// scripted answerer. With no hook the default button answers and the box is written to
// standard error, so nothing ever blocks waiting for a user who cannot see it.
namespace platform {

// Buttons (low 4 bits of the flags).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
constexpr uint32_t MB_TYPEMASK = 0xF;
// Icons.
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_ICONMASK = 0xF0;
// Default button.
constexpr uint32_t MB_DEFBUTTON1 = 0x000;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_DEFMASK = 0xF00;
// Modality and placement (recorded, no effect headless).
constexpr uint32_t MB_APPLMODAL = 0x0000;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_SETFOREGROUND = 0x10000;
constexpr uint32_t MB_TOPMOST = 0x40000;

// Answers.
constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDABORT = 3;
constexpr int32_t IDRETRY = 4;
constexpr int32_t IDIGNORE = 5;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;
constexpr int32_t IDTRYAGAIN = 10;
constexpr int32_t IDCONTINUE = 11;

struct MessageBoxRequest {
    uintptr_t owner = 0;  // owner window handle, 0 for none
    std::string caption;  // UTF-8
    std::string text;     // UTF-8
    uint32_t flags = 0;
};

// Shows the box through the hook; answers one of the ID values (0 when the hook fails).
// May be called from any thread; the hook is called without any lock held.
int32_t ShowMessageBox(const char* caption, const char* text, uint32_t flags, uintptr_t owner = 0);

// The answer a box gets from its default button (MB_DEFBUTTONn of its buttons).
int32_t DefaultMessageBoxAnswer(uint32_t flags);

// The hook answers a request; installing returns the previous hook (empty: none).
using MessageBoxHook = std::function<int32_t(const MessageBoxRequest&)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Boxes asked for since the process started (through any hook or none).
uint32_t MessageBoxCount();

// A scripted answerer for tests and headless runs: installs itself while it lives (and
// restores the previous hook after), answers from its script in order and then with the
// default answer, and records every request.
class ScriptedMessageBoxes {
public:
    explicit ScriptedMessageBoxes(std::initializer_list<int32_t> answers = {});
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    void AddAnswer(int32_t answer);
    // Requests seen so far (a copy; safe from any thread).
    std::vector<MessageBoxRequest> Requests() const;
    size_t Count() const;

private:
    struct State;
    std::shared_ptr<State> mState;
    MessageBoxHook mPrevious;
};

}  // namespace platform

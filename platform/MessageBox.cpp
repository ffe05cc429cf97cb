/*
 * Turns a message box call into a request and gets its answer from the installed hook, or from the
 * default button when there is none. The hook is one process-wide function guarded by gHookLock,
 * while the box counter is a separate atomic raised on each call, before the hook runs.
 * ScriptedMessageBoxes plugs into the same hook and saves the one it replaced for its destructor.
 */
#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>

namespace platform {
namespace {

std::mutex gHookLock;
MessageBoxHook gHook;
std::atomic<uint32_t> gCount{0};

const char* AnswerName(int32_t answer) {
    switch (answer) {
        case IDOK: return "OK";
        case IDCANCEL: return "Cancel";
        case IDABORT: return "Abort";
        case IDRETRY: return "Retry";
        case IDIGNORE: return "Ignore";
        case IDYES: return "Yes";
        case IDNO: return "No";
        case IDTRYAGAIN: return "Try Again";
        case IDCONTINUE: return "Continue";
        default: return "none";
    }
}

}  // namespace

int32_t DefaultMessageBoxAnswer(uint32_t flags) {
    // Rows follow the MB_ type values. Sets with fewer than three buttons repeat their last one,
    // so MB_YESNO | MB_DEFBUTTON3 (0x204) reads row 4, column 2 and still gives IDNO.
    static constexpr int32_t kButtons[7][3] = {
        {IDOK, IDOK, IDOK},
        {IDOK, IDCANCEL, IDCANCEL},
        {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, IDNO},
        {IDRETRY, IDCANCEL, IDCANCEL},
        {IDCANCEL, IDTRYAGAIN, IDCONTINUE},
    };
    uint32_t type = flags & MB_TYPEMASK;
    // The mask lets through 7 to 15, which have no row; they are answered as MB_OK.
    if (type > 6) type = 0;
    uint32_t button = (flags & MB_DEFMASK) >> 8;
    if (button > 2) button = 0;
    return kButtons[type][button];
}

int32_t ShowMessageBox(const char* caption, const char* text, uint32_t flags, uintptr_t owner) {
    gCount.fetch_add(1, std::memory_order_relaxed);
    MessageBoxRequest request;
    request.owner = owner;
    // A std::string cannot be built from a null pointer, so null becomes empty text.
    request.caption = caption ? caption : "";
    request.text = text ? text : "";
    request.flags = flags;
    // Copied under the lock and called after it is released, so a hook may show another box or
    // replace the hook without locking gHookLock twice.
    MessageBoxHook hook;
    {
        std::lock_guard<std::mutex> guard(gHookLock);
        hook = gHook;
    }
    if (hook) return hook(request);
    int32_t answer = DefaultMessageBoxAnswer(flags);
    std::fprintf(stderr, "[message box] %s\n%s\n[answered %s]\n", request.caption.c_str(),
                 request.text.c_str(), AnswerName(answer));
    std::fflush(stderr);
    return answer;
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard<std::mutex> guard(gHookLock);
    MessageBoxHook previous = std::move(gHook);
    gHook = std::move(hook);
    return previous;
}

uint32_t MessageBoxCount() { return gCount.load(std::memory_order_relaxed); }

// Shared with the installed lambda, so a call that copied the hook just before the answerer was
// destroyed still has a live lock and lists.
struct ScriptedMessageBoxes::State {
    mutable std::mutex lock;
    std::deque<int32_t> answers;
    std::vector<MessageBoxRequest> requests;
};

ScriptedMessageBoxes::ScriptedMessageBoxes(std::initializer_list<int32_t> answers)
    : mState(std::make_shared<State>()) {
    mState->answers.assign(answers.begin(), answers.end());
    std::shared_ptr<State> state = mState;
    mPrevious = SetMessageBoxHook([state](const MessageBoxRequest& request) {
        std::lock_guard<std::mutex> guard(state->lock);
        state->requests.push_back(request);
        // The request is recorded first, so boxes past the end of the script are counted too.
        if (state->answers.empty()) return DefaultMessageBoxAnswer(request.flags);
        int32_t answer = state->answers.front();
        state->answers.pop_front();
        return answer;
    });
}

// Puts back the hook found at construction, so nested answerers must end in reverse order.
ScriptedMessageBoxes::~ScriptedMessageBoxes() { SetMessageBoxHook(std::move(mPrevious)); }

void ScriptedMessageBoxes::AddAnswer(int32_t answer) {
    std::lock_guard<std::mutex> guard(mState->lock);
    mState->answers.push_back(answer);
}

std::vector<MessageBoxRequest> ScriptedMessageBoxes::Requests() const {
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->requests;
}

size_t ScriptedMessageBoxes::Count() const {
    std::lock_guard<std::mutex> guard(mState->lock);
    return mState->requests.size();
}

}  // namespace platform

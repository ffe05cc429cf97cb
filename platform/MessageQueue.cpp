/*
 * Holds one process-wide queue with its window table, key table and quit request, all guarded by a
 * single mutex. Input enters through the pump or a post, is taken out by PeekMessage, and reaches
 * a window procedure through DispatchMessage and SendMessage. Taking a message out also applies
 * its key transition, which keeps GetKeyState in step with the message being handled. Pump,
 * translator and window procedures are copied under the lock and called without it, because they
 * may come back into these functions.
 */
#include "platform/MessageQueue.h"

#include "platform/Clock.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

struct WindowEntry {
    WindowProc proc = nullptr;
    void* userData = nullptr;
};

// A waiting message and what its event did to the keys.
struct Entry {
    Message message;
    KeyTransition transition;
};

// One queue for the process: the main thread's.
struct Queue {
    std::mutex lock;
    std::condition_variable arrived;
    std::deque<Entry> messages;
    KeyTable keys;  // as the messages taken out left them
    // Quit is a flag beside the deque and not an entry in it, so it can come out after messages
    // posted later. Repeated requests merge into one with the last code.
    bool quitPending = false;
    int32_t quitCode = 0;
    std::unordered_map<WindowHandle, WindowEntry> windows;
    // Starts above 0, which means no window, and goes up by 4: 0x10000, 0x10004 and so on.
    // Destroying a window does not give its number back.
    WindowHandle nextHandle = 0x10000;
    MessagePump pump;
    bool pumped = false;  // the pump ran once at least, last at lastPumpMicros
    uint64_t lastPumpMicros = 0;
    MessageTranslator translator;
};

Queue& TheQueue() {
    static Queue* queue = new Queue;  // lives until exit: posts may come from late threads
    return *queue;
}

// A non-zero window also filters out thread messages, whose handle is 0. The range includes both
// ends: 0x100 to 0x102 takes WM_KEYDOWN, WM_KEYUP and WM_CHAR.
bool Matches(const Message& message, WindowHandle window, uint32_t first, uint32_t last) {
    if (window != 0 && message.window != window) return false;
    if (first == 0 && last == 0) return true;
    return message.message >= first && message.message <= last;
}

// The shortest time between two polls of PM_POLLPACED.
constexpr uint64_t kPacedPollMicros = 1000;

// paced: skipped while the last poll is more recent than kPacedPollMicros.
void RunPump(bool paced = false) {
    MessagePump pump;
    {
        Queue& q = TheQueue();
        std::lock_guard<std::mutex> guard(q.lock);
        if (!q.pump) return;
        const uint64_t now = MonotonicMicroseconds();
        // The pumped flag lets the first paced poll through whatever the clock says. After a poll
        // at 5000, a paced call at 5999 is skipped and one at 6000 runs. Unpaced polls move the
        // time as well.
        if (paced && q.pumped && now - q.lastPumpMicros < kPacedPollMicros) return;
        q.pumped = true;
        q.lastPumpMicros = now;
        pump = q.pump;
    }
    // Runs unlocked because the pump posts messages, and posting takes the same mutex.
    pump();
}

uint32_t NowMillis() { return static_cast<uint32_t>(MonotonicMilliseconds()); }

}  // namespace

WindowHandle CreateWindowHandle(WindowProc proc, void* userData) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    WindowHandle handle = q.nextHandle;
    q.nextHandle += 4;
    q.windows[handle] = WindowEntry{proc, userData};
    return handle;
}

bool DestroyWindowHandle(WindowHandle window) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    // Messages already queued for the handle stay queued; dispatching one later finds no entry and
    // answers 0.
    return q.windows.erase(window) != 0;
}

bool IsWindowHandle(WindowHandle window) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    return q.windows.count(window) != 0;
}

void* GetWindowUserData(WindowHandle window) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    auto it = q.windows.find(window);
    return it == q.windows.end() ? nullptr : it->second.userData;
}

bool SetWindowUserData(WindowHandle window, void* userData) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    auto it = q.windows.find(window);
    if (it == q.windows.end()) return false;
    it->second.userData = userData;
    return true;
}

WindowProc SetWindowProc(WindowHandle window, WindowProc proc) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    auto it = q.windows.find(window);
    if (it == q.windows.end()) return nullptr;
    WindowProc previous = it->second.proc;
    it->second.proc = proc;
    return previous;
}

bool PostInputMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam, KeyTransition transition) {
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        // Checked under the same lock as the push, so the window cannot leave the table between
        // the two.
        if (window != 0 && q.windows.count(window) == 0) return false;
        q.messages.push_back(Entry{Message{window, message, wParam, lParam, NowMillis()}, transition});
    }
    // Notified after unlocking, so a woken waiter does not run straight into a held lock.
    q.arrived.notify_all();
    return true;
}

// A posted key message moves no key, as on Windows: only input does.
bool PostMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    return PostInputMessage(window, message, wParam, lParam, KeyTransition{});
}

void PostQuitMessage(int32_t exitCode) {
    Queue& q = TheQueue();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        q.quitPending = true;
        q.quitCode = exitCode;
    }
    q.arrived.notify_all();
}

LResult SendMessage(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    WindowProc proc = nullptr;
    {
        std::lock_guard<std::mutex> guard(TheQueue().lock);
        auto it = TheQueue().windows.find(window);
        if (it != TheQueue().windows.end()) proc = it->second.proc;
    }
    // The lock is gone by now, so the procedure may post, send, peek or destroy its own window. A
    // null procedure answers 0, like an unknown handle.
    return proc ? proc(window, message, wParam, lParam) : 0;
}

bool PeekMessage(Message* out, WindowHandle window, uint32_t first, uint32_t last, uint32_t remove) {
    // Must come before the lock below, and before the search, so that events that have just
    // arrived can match in this same call.
    RunPump((remove & PM_POLLPACED) != 0);
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
        if (!Matches(it->message, window, first, last)) continue;
        if (out) *out = it->message;
        // A peek without PM_REMOVE leaves both the message and the key state alone, so each
        // transition is applied once, when its message leaves.
        if (remove & PM_REMOVE) {
            it->transition.ApplyTo(q.keys);
            q.messages.erase(it);
        }
        return true;
    }
    // The quit message comes out once nothing else matching waits, whatever the filter.
    if (q.quitPending) {
        // Going through uint32_t stops sign extension: exit code -1 arrives as 0xFFFFFFFF, even
        // where WParam has 64 bits.
        if (out) *out = Message{0, WM_QUIT, static_cast<WParam>(static_cast<uint32_t>(q.quitCode)), 0, NowMillis()};
        if (remove & PM_REMOVE) q.quitPending = false;
        return true;
    }
    return false;
}

// Each round polls the pump, checks the queue, then sleeps until a post, the next poll or the
// deadline. Messages are left in place for PeekMessage. A timeout of 0 makes one round and
// returns.
bool WaitMessage(uint32_t timeoutMicros) {
    Queue& q = TheQueue();
    const bool forever = timeoutMicros == 0xFFFFFFFFu;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(forever ? 0 : timeoutMicros);
    for (;;) {
        RunPump();
        std::unique_lock<std::mutex> guard(q.lock);
        if (!q.messages.empty() || q.quitPending) return true;
        // With a pump installed, events arrive outside this queue: look again soon.
        auto until = q.pump ? std::chrono::steady_clock::now() + std::chrono::milliseconds(5)
                            : std::chrono::steady_clock::time_point::max();
        // The earlier of the next poll and the deadline wins. With a pump and a timeout of 12000,
        // the sleeps end at about 5, 10 and 12 milliseconds.
        if (!forever && deadline < until) until = deadline;
        // With neither pump nor deadline there is no time to wait for; a plain wait avoids handing
        // the maximum time point to wait_until, where clock arithmetic can overflow.
        if (until == std::chrono::steady_clock::time_point::max())
            q.arrived.wait(guard, [&] { return !q.messages.empty() || q.quitPending; });
        else
            q.arrived.wait_until(guard, until, [&] { return !q.messages.empty() || q.quitPending; });
        if (!q.messages.empty() || q.quitPending) return true;
        if (!forever && std::chrono::steady_clock::now() >= deadline) return false;
    }
}

int16_t GetKeyState(uint32_t virtualKey) {
    std::lock_guard<std::mutex> guard(TheQueue().lock);
    return TheQueue().keys.State(virtualKey);
}

void ApplyKeyTransition(KeyTransition transition) {
    std::lock_guard<std::mutex> guard(TheQueue().lock);
    transition.ApplyTo(TheQueue().keys);
}

// Peeks into a local message, so WM_QUIT is recognised even when out is null. The loop peeks again
// after each wait, because a wake-up does not itself deliver a message.
bool GetMessage(Message* out) {
    Message message;
    while (!PeekMessage(&message, 0, 0, 0, PM_REMOVE)) WaitMessage();
    if (out) *out = message;
    return message.message != WM_QUIT;
}

bool TranslateMessage(const Message* message) {
    if (!message) return false;
    MessageTranslator translator;
    {
        std::lock_guard<std::mutex> guard(TheQueue().lock);
        // Copied so that it runs unlocked and can post its character messages.
        translator = TheQueue().translator;
    }
    return translator ? translator(*message) : false;
}

LResult DispatchMessage(const Message* message) {
    if (!message || message->window == 0) return 0;
    return SendMessage(message->window, message->message, message->wParam, message->lParam);
}

size_t PendingMessageCount() {
    std::lock_guard<std::mutex> guard(TheQueue().lock);
    return TheQueue().messages.size();
}

// Transitions of the dropped messages are not applied. The key table, windows, pump and translator
// stay as they are.
void ClearMessageQueue() {
    std::lock_guard<std::mutex> guard(TheQueue().lock);
    TheQueue().messages.clear();
    TheQueue().quitPending = false;
    TheQueue().quitCode = 0;
}

void SetMessagePump(MessagePump pump) {
    std::lock_guard<std::mutex> guard(TheQueue().lock);
    TheQueue().pump = std::move(pump);
}

void SetMessageTranslator(MessageTranslator translator) {
    std::lock_guard<std::mutex> guard(TheQueue().lock);
    TheQueue().translator = std::move(translator);
}

}  // namespace platform

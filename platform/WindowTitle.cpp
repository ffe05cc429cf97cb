/*
 * Remembers the last title given to each live window handle and passes it on to an installed
 * setter. One mutex guards the setter and the title map; the change counter is atomic and is read
 * without that lock. Titles set before a setter arrives stay in the map for GetWindowTitle, since
 * installing a setter does not replay them.
 */
#include "platform/WindowTitle.h"

#include "platform/MessageQueue.h"

#include <atomic>
#include <map>
#include <mutex>

namespace platform {

namespace {

struct TitleState {
    std::mutex lock;
    WindowTitleSetter setter;
    std::map<uintptr_t, std::string> titles;
};

TitleState& State() {
    static TitleState* state = new TitleState();  // outlives every static user
    return *state;
}

std::atomic<uint32_t> gChangeCount{0};

}  // namespace

WindowTitleSetter SetWindowTitleSetter(WindowTitleSetter setter) {
    std::lock_guard<std::mutex> hold(State().lock);
    WindowTitleSetter previous = std::move(State().setter);
    State().setter = std::move(setter);
    return previous;
}

bool SetWindowTitle(uintptr_t window, const char* title) {
    if (!IsWindowHandle(window)) return false;
    const std::string text = title ? title : "";
    WindowTitleSetter setter;
    {
        std::lock_guard<std::mutex> hold(State().lock);
        State().titles[window] = text;
        // Copied under the lock, so another thread replacing the setter cannot destroy it during
        // the call below.
        setter = State().setter;
    }
    gChangeCount.fetch_add(1, std::memory_order_relaxed);
    // Called without the lock: the setter may take locks of the window layer.
    if (setter) setter(window, text);
    return true;
}

std::string GetWindowTitle(uintptr_t window) {
    std::lock_guard<std::mutex> hold(State().lock);
    auto found = State().titles.find(window);
    return found == State().titles.end() ? std::string() : found->second;
}

uint32_t WindowTitleChangeCount() { return gChangeCount.load(std::memory_order_relaxed); }

}  // namespace platform

#include "inspector/KRSpyPaintTimer.h"

#include "framework/threads/BQTimer.h"
#include "windows/KRWinPaintList.h"

#include <utility>

bool cKRSpyPaintTimer::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRWinMessageHook::kIID && iid != cIKRUnknown::kIID) return false;
    *out = static_cast<cIKRWinMessageHook*>(this);
    AddRef();
    return true;
}

bool cKRSpyPaintTimer::OnWinMessage(cIKRWin* window, cKRWinMessage* message) {
    // The window's own Paint offers the message to the hooks again: that pass goes through.
    if (!window || message->type != kKRWinPaint || mInside == window) return false;
    sTimes& times = mTimes[{window, window->GetSerial()}];
    const bool visibleDirty = window->IsVisible() && window->IsDirty();
    cKRAutoRef<cIKRWin> hold(window);
    cIKRWin* const outer = std::exchange(mInside, window);
    cBQTimer timer(cBQTimer::kMicroseconds);
    timer.Start();
    window->Paint(reinterpret_cast<cKRWinPaintList*>(message->param3));
    const uint32_t micros = timer.GetElapsed();
    mInside = outer;
    ++times.paints;
    if (visibleDirty) ++times.visiblePaints;
    times.lastMs = double(micros) / 1000.0;
    return true;
}

cKRSpyPaintTimer::sTimes cKRSpyPaintTimer::TimesOf(const sKRSpyWinRef& ref) const {
    auto it = mTimes.find(ref);
    return it == mTimes.end() ? sTimes{} : it->second;
}

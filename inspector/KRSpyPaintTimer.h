#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "windows/IKRWin.h"
#include "inspector/KRSpyPanel.h"

#include <map>

// Profiling: a message hook on each window of the tree times the window's own painting
// with the performance counter, counting every paint and, apart, those of windows that
// were visible and dirty.
class cKRSpyPaintTimer final : public cKRUnknownOf<cIKRWinMessageHook> {
public:
    struct sTimes {
        uint32_t paints = 0;
        uint32_t visiblePaints = 0;
        double lastMs = 0.0;
    };

    bool QueryInterface(uint32_t iid, void** out) override;
    bool OnWinMessage(cIKRWin* window, cKRWinMessage* message) override;

    // Zeros for a window never painted.
    sTimes TimesOf(const sKRSpyWinRef& ref) const;

private:
    ~cKRSpyPaintTimer() override = default;
    cIKRWin* mInside = nullptr;  // the window whose paint is being timed
    std::map<sKRSpyWinRef, sTimes> mTimes;
};

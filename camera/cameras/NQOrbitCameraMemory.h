#pragma once
#include "camera/cameras/NQOrbitCameraState.h"

#include <cstddef>

class cIKROStream;

// The orbit camera's memory: the seven saved views and whether a saved state was taken
// back (a camera that restored its state keeps it when a node is framed).
class cNQOrbitCameraMemory {
public:
    // No views, nothing restored.
    void ResetToDefaults();
    // Forgets every view.
    void Clear() { mViews = NQOrbitSavedViews{}; }
    // The index must be below kNQOrbitSavedViewCount.
    const sNQOrbitSavedView& GetView(size_t index) const { return mViews[index]; }
    void PutView(size_t index, const sNQOrbitSavedView& view) { mViews[index] = view; }
    // Marks the view absent, keeping what it held.
    void MarkAbsent(size_t index) { mViews[index].present = false; }
    bool Write(cIKROStream& stream) const { return NQWriteOrbitState(stream, mViews); }
    void SetRestored() { mRestored = true; }
    bool IsRestored() const { return mRestored; }

private:
    NQOrbitSavedViews mViews;
    bool mRestored = false;
};

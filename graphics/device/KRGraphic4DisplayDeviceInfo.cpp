/*
 * Keeps one monitor's handle, name, work area and aspect ratio together. SetMonitor replaces all
 * four at once, and the getters answer from those stored values without asking the platform again.
 */
#include "graphics/device/KRGraphic4DisplayDeviceInfo.h"

#include "platform/Window.h"

namespace nKRGraphic4 {

cIKRUnknown* cDisplayDeviceInfo::Create() { return new cDisplayDeviceInfo; }

bool cDisplayDeviceInfo::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == kIID || iid == kIIDAlt) return KRAnswerInterface<cIDisplayDeviceInfo>(this, out);
    return false;
}

void cDisplayDeviceInfo::GetWorkArea(cKRRect* out) {
    if (out) *out = mWorkArea;
}

// The fallbacks are stored first, so a failed query leaves no facts of the previous monitor
// behind, though mMonitor still holds the new handle.
void cDisplayDeviceInfo::SetMonitor(uintptr_t monitor) {
    mMonitor = monitor;
    mName.AssignCString("UNKNOWN");
    mWorkArea = cKRRect{0, 0, 800, 600};
    mAspectRatio = 0.0;
    platform::MonitorInfo info;
    if (monitor == 0 || !platform::GetMonitorInfo(monitor, &info)) return;
    mName.AssignCString(info.deviceName.c_str());
    mWorkArea = cKRRect{info.workArea.left, info.workArea.top, info.workArea.right, info.workArea.bottom};
    // Both sizes must be nonzero, which also keeps the division defined; 520 by 325 millimetres
    // gives 1.6.
    if (info.widthMillimetres != 0 && info.heightMillimetres != 0)
        mAspectRatio = double(info.widthMillimetres) / double(info.heightMillimetres);
}

}  // namespace nKRGraphic4

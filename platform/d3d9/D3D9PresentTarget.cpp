/*
 * Holds the process-wide present target pointer, null until one is set.
 */
#include "platform/d3d9/D3D9PresentTarget.h"

namespace {
cIKRD3DPresentTarget* gPresentTarget = nullptr;
}

void KRD3DSetPresentTarget(cIKRD3DPresentTarget* target) { gPresentTarget = target; }

cIKRD3DPresentTarget* KRD3DGetPresentTarget() { return gPresentTarget; }

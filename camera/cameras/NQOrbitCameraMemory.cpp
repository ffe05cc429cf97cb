/*
 * Returns the memory to blank views with the restored mark down.
 */
#include "camera/cameras/NQOrbitCameraMemory.h"

void cNQOrbitCameraMemory::ResetToDefaults() {
    Clear();
    mRestored = false;
}

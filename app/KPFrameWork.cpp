/*
 * Pumps until PumpOnce answers false; the exit code starts at 0.
 */
#include "app/KPFrameWork.h"

int32_t cKPFrameWork::MessageLoop() {
    int32_t exitCode = 0;
    while (PumpOnce(&exitCode)) {
    }
    return exitCode;
}

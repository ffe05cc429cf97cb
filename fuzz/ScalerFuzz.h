#pragma once
// The end of every fuzz run over the scaler's public operations: each object closed in
// order, and the memory handler checked whole before it goes (a failure on the way must
// have been a clean error, which the sanitizers check).
#include "fonts/scaler/ScalerRecord.h"

#include <cstdlib>

inline void KRFuzzCloseScaler(nKRScaler::MemoryHandler* handler, nKRScaler::InputStream* stream,
                              nKRScaler::ScalerFontRecord* font, nKRScaler::ScalerRecord* scaler) {
    using namespace nKRScaler;
    int32_t error = 0;
    DestroyScaler(scaler, &error);
    if (error) return;
    CloseScalerFont(font, &error);
    if (error) return;
    CloseStream(stream, &error);
    if (error) return;
    if (handler->stamp2 != kHandlerStamp2) std::abort();
    DestroyMemoryHandler(handler);
}

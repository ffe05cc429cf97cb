#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cChannelBase;
class cChannelAttribute;
class cChannelQ;
class cChannelXYZ;
struct sChannelConnection;

// One animated value handed to an uber outlet: the channel writes its value into its
// kind's part of the connection record and answers its weight (0: no contribution).
// Times are the host's clock in milliseconds, passed on to whatever needs them.
class cIChannel : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xec70498e;

    // The channel itself when it is of that kind, else null.
    virtual cChannelQ* AsQ() = 0;
    virtual cChannelXYZ* AsXYZ() = 0;
    virtual cChannelAttribute* AsAttribute() = 0;
    // The weight, and in remainder (when given) the share the weight curve held back.
    virtual float EvaluateSplit(int32_t time, sChannelConnection* record, float* remainder) = 0;
    virtual float Evaluate(int32_t time, sChannelConnection* record) = 0;
    // The settings every channel shares (owner, mode, outlet, sources, post-processing).
    virtual cChannelBase* GetBase() = 0;
};

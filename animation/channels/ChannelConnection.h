#pragma once
#include "animation/channels/IChannel.h"
#include "framework/com/KRAutoRef.h"

#include <cstdint>


// One channel connected to an uber outlet: its band, its last weight and the value it
// wrote for its kind. The outlet holds the channel through the record: a connected channel
// stays alive until the outlet lets it go, so no record ever names a dead channel.
struct sChannelConnection {
    cKRAutoRef<cIChannel> channel;
    uint32_t priority = 0;
    float weight = 0.0f;
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float position[3] = {};
    float attribute[4] = {};
};

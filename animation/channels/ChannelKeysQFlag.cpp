#include "animation/channels/ChannelKeysQFlag.h"

namespace {

// Off until someone sets it, as when the rotation value operations are made.
bool sChannelKeysQFlag = false;

}  // namespace

void SetChannelKeysQFlag(bool on) { sChannelKeysQFlag = on; }

bool GetChannelKeysQFlag() { return sChannelKeysQFlag; }

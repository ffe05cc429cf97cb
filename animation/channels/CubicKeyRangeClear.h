#pragma once

class cISharedChannelCubicKeys;

// Sets every component of the channel to 0 (the identity of float and Euler-angle
// channels) inside [start, end], with steps at both ends, keeping the curve's shape
// outside. Over the whole channel (start 0, end channelEnd) each component is left one
// zero key at time 0. Nothing happens when start > end, or when exclusive and start = end.
void ClearCubicKeyRange(cISharedChannelCubicKeys* channel, float start, float end, float channelEnd, bool exclusive);

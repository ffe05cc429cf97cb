#pragma once
#include "framework/com/KRAutoRef.h"

#include <cstdint>

class cISharedChannel;
class cISharedChannelCubicKeys;
class cIUniformFrames;

// A uniform-frame channel as cubic keys, for the compiler: rotations (four-float
// quaternions) become three Euler angles in degrees keyed at every frame; other values
// keep every third frame as a key, the frames between acting as Bezier control points
// through the tangents. Null when the new channel cannot be made or the frames are empty.
cKRAutoRef<cISharedChannelCubicKeys> UniformFramesToCubicKeys(cISharedChannel* channel, cIUniformFrames* frames);

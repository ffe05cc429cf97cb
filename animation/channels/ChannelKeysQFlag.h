#pragma once

// The one flag of the rotation value operations. Those operations are one object per
// process, so their flag is process-wide too; the animation service sets it, and no
// operation reads it.
void SetChannelKeysQFlag(bool on);
bool GetChannelKeysQFlag();

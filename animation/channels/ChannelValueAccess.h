#pragma once
#include <cstdint>

class cIChannelData;

// The floats of a value when it has at least count of them, else null: inputs of a blend
// that do not match the output's type are skipped rather than read past their storage.
const float* ChannelValueFloats(cIChannelData* value, uint32_t count);
// The float count of a value's type; 0 without a value or type.
uint32_t ChannelValueFloatCount(cIChannelData* value);

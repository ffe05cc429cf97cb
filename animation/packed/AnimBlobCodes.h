#pragma once
#include <cstdint>

class cIChannelType;

// The two tables a format-6 channel word indexes: attribute ids (5-bit code) and the
// process-wide channel types (3-bit code).
inline constexpr uint32_t kAnimUnlistedAttributeCode = 31;
inline constexpr uint32_t kAnimNoChannelTypeCode = 6;
inline constexpr uint32_t kAnimOtherChannelTypeCode = 7;

// The attribute id of a code: 0 for the empty entries 19 to 30, 0xffffffff for 31.
uint32_t AnimAttributeOfCode(uint32_t code);
// The code of an attribute id: its table index, 31 when it is not listed.
uint32_t AnimAttributeCode(uint32_t attributeId);
// The channel type of a code (0 F1, 1 F3, 2 F4, 3 Q, 4 XYZ, 5 F2); null for 6 and 7.
cIChannelType* AnimChannelTypeOfCode(uint32_t code);
// The code of a channel type: 6 for none, 7 for one outside the table.
uint32_t AnimChannelTypeCode(cIChannelType* type);

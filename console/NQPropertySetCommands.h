#pragma once
#include <cstdint>

class cIKRCommandParser;
class cIKRPropertySet;
namespace nKRGraphic4 {
class cIDevice;
}

// Commands "boolProp", "intProp", "uintProp", "sintProp", "floatProp", "stringProp",
// "listProps", "listPropNames" and functions "boolProp", "intProp", "uintProp", "sintProp",
// "floatProp", "propExists" bound to one property set; nothing when either is null. The
// caller keeps the set alive as long as the parser.
void NQRegisterPropertySetCommands(cIKRCommandParser* parser, cIKRPropertySet* set);
// The same for the application's property service; nothing without the service.
void NQRegisterAppPropertyCommands(cIKRCommandParser* parser);
// "queryIntegerGraphicsDeviceCap" and "queryBooleanGraphicsDeviceCap" for the device, or
// for whichever device is current when it is null.
void NQRegisterDeviceCapFunctions(cIKRCommandParser* parser, nKRGraphic4::cIDevice* device);

// How a script's number becomes a stored integer: truncated toward zero; a value that is
// not a number gives 0, one out of range the nearest bound. The unsigned form takes
// [-2^31, 2^32 - 1] and keeps a negative value's two's-complement bits.
int32_t NQPropertySint32FromFloat(float value);
uint32_t NQPropertyUint32FromFloat(float value);

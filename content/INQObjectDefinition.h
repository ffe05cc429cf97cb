#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRString;
class cIKROStream;
class cIKRIStream;

// One object definition record ('OBJD'): a name and 108 signed 16-bit fields, ten pairs of
// which also read as 32-bit wide fields 201-210.
class cINQObjectDefinition : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3B4B7A05;

    // GetField's value, or -1 when the index is out of range.
    virtual int32_t GetFieldValue(uint32_t index) = 0;
    // Fields 0-107 sign-extended, wide fields 201-210 whole; out is -1 on failure.
    virtual bool GetField(uint32_t index, int32_t& out) = 0;
    // -1 for a wide field, else the low 16 bits of GetFieldValue.
    virtual int16_t GetShortField(uint32_t index) = 0;
    virtual bool SetField(uint32_t index, int32_t value) = 0;
    // The location of a field; an upper half of a wide field gives its wide field's.
    virtual void* GetFieldAddress(uint32_t index) = 0;
    virtual bool IsField10Zero() = 0;
    virtual bool IsField11MinusOne() = 0;
    virtual void SplitField11(int32_t& high, int32_t& low) = 0;
    virtual int32_t ComposeByte(int32_t byteValue, int32_t value) = 0;
    virtual int32_t GetField91Bit0() = 0;
    virtual int32_t GetField91Bit1() = 0;
    virtual bool GetName(cIKRString* out) = 0;
    virtual void SetName(const cIKRString* in) = 0;
    virtual bool Write(cIKROStream* stream) = 0;
    virtual bool Read(cIKRIStream* stream) = 0;
    virtual uint32_t GetRefCount() = 0;
};

// Record type of object definitions.
inline constexpr uint32_t kNQObjectDefinitionType = 0x4F424A44;  // 'OBJD'

#pragma once
#include "resdb/persist/KRSerializable.h"

#include <cstdint>

class cKRString;

// A timed event of an animation: time (ms), event id and a parameter text of key=value
// lines.
class cIEventKey : public cIKRSerializable {
public:
    static constexpr uint32_t kIID = 0x5b42776d;

    // A new key with the same time, id and parameters, holding one reference.
    virtual cIEventKey* CloneKey() = 0;
    virtual void SetTime(float time) = 0;
    virtual void SetEventId(int32_t id) = 0;
    // Null empties the parameters.
    virtual void SetParameters(const char* text) = 0;
    // Sets the line key=value (null removes it).
    virtual void SetParameterValue(const char* key, const char* value) = 0;
    virtual float GetTime() = 0;
    virtual int32_t GetEventId() = 0;
    virtual const char* GetParameters() = 0;
    // The value of the line whose key matches without regard to case, else "".
    virtual void GetParameterValue(const char* key, cKRString& out) = 0;
};

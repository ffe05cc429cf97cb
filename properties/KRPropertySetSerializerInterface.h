#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRIStream;
class cIKROStream;

// Reads a property set from a stream and writes one to a stream. The set is either kind
// (cIKRPropertySet or cIKRPropertySetUint32, as the serializer serves), passed as any of
// its interfaces.
class cIKRPropertySetSerializer : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xebe701f3;

    // Properties read before a failure stay in the set.
    virtual bool Read(cIKRIStream* in, cIKRUnknown* set) = 0;
    // binary chooses the form where the serializer holds both; the single-form serializers
    // ignore it. When the stream is a database record, the record is cut after the set.
    virtual bool Write(cIKROStream* out, cIKRUnknown* set, bool binary) = 0;
};

// The binary forms' leading tags.
inline constexpr uint32_t kKRPropertySetStringTag = 0xcbe750e0;
inline constexpr uint32_t kKRPropertySetUint32Tag = 0x2bea4862;
// The version written; readers take 0 to this.
inline constexpr uint16_t kKRPropertySetVersion = 2;

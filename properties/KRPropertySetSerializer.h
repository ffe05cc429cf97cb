#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "properties/KRPropertySetBinarySerializer.h"
#include "properties/KRPropertySetSerializerInterface.h"
#include "properties/KRPropertySetXMLSerializer.h"
#include "framework/com/KRAutoRef.h"

#include <cstdint>

// The serializer of one kind of property set in both forms. Read tells the form by the
// first word of a database record (the binary tags; anything else is XML) and reads any
// other stream as XML; Write takes the form it is asked for. The two inner serializers are
// made on first use and kept.
template <class Binary, class XML>
class cKRPropertySetFormSerializer : public cKRUnknownOf<cIKRPropertySetSerializer> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;

    bool Read(cIKRIStream* in, cIKRUnknown* set) override;
    bool Write(cIKROStream* out, cIKRUnknown* set, bool binary) override;

    Binary& GetBinary();
    XML& GetXML();

protected:
    virtual ~cKRPropertySetFormSerializer() = default;

private:
    cKRAutoRef<Binary> mBinary;
    cKRAutoRef<XML> mXML;
};

class cKRPropertySetStringSerializer final
    : public cKRPropertySetFormSerializer<cKRPropertySetStringBinarySerializer, cKRPropertySetStringXMLSerializer> {};

class cKRPropertySetUint32Serializer final
    : public cKRPropertySetFormSerializer<cKRPropertySetUint32BinarySerializer, cKRPropertySetUint32XMLSerializer> {};

#pragma once
#include "properties/KRPropertySetSerializer.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRPropertySet.h"
#include "resdb/persist/KRPersistResource.h"

#include <cstdint>

// Resource types of property sets; the form a resource is written in follows its type.
inline constexpr uint32_t kNQPropertySetXMLType = 0xebfee33f;
inline constexpr uint32_t kNQPropertySetBinaryType = 0xebfee342;
inline constexpr uint32_t kNQPropertySetUint32XMLType = 0xebfee345;
inline constexpr uint32_t kNQPropertySetUint32BinaryType = 0xebfee349;

// A property set kept as a persistent resource, with the serializer that reads and writes
// it. Besides the resource's own ids it answers the set's interface with its set and the
// serializer's interface with its serializer (each with its own count; the resource holds
// one reference to each).
template <class Set, class SetInterface, class Serializer>
class cNQPropertySetResourceBase : public cKRPersistResource {
public:
    cNQPropertySetResourceBase() : mSet(new Set), mSerializer(new Serializer) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == SetInterface::kIID) return mSet->QueryInterface(iid, out);
        if (iid == cIKRPropertySetSerializer::kIID) return mSerializer->QueryInterface(iid, out);
        return cKRPersistResource::QueryInterface(iid, out);
    }

    Set& GetSet() { return *mSet; }
    Serializer& GetSerializer() { return *mSerializer; }

protected:
    ~cNQPropertySetResourceBase() override = default;

private:
    cKRAutoRef<Set> mSet;
    cKRAutoRef<Serializer> mSerializer;
};

// Keyed by names (types 0xebfee33f XML, 0xebfee342 binary).
class cNQPropertySetResource final
    : public cNQPropertySetResourceBase<cKRPropertySetString, cIKRPropertySet, cKRPropertySetStringSerializer> {};

// Keyed by ids (types 0xebfee345 XML, 0xebfee349 binary).
class cNQPropertySetUint32Resource final
    : public cNQPropertySetResourceBase<cKRPropertySetUint32, cIKRPropertySetUint32, cKRPropertySetUint32Serializer> {};

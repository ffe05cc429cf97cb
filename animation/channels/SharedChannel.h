#pragma once
#include "animation/channels/IChannelType.h"
#include "animation/channels/SharedChannelFields.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

#include <cstdint>

// The base of every shared channel kind: name, mirrored name and their ids, channel type
// and its parameter, owner, linked IK chain name and constant flag. Interface is the
// kind's own interface (cISharedChannel or one derived from it).
template <class Interface>
class cSharedChannel : public cKRUnknownOfMT<Interface> {
public:
    cIKRPersistObject* GetIdentity() override { return mFields.owner ? mFields.owner->GetIdentity() : nullptr; }
    void SetChannelType(cIChannelType* type, uint32_t typeParam) override { mFields.SetType(type, typeParam); }
    void SetOwner(cIKRPersistObject* owner) override { mFields.owner = owner; }
    cIKRPersistObject* GetOwner() override { return mFields.owner; }
    void SetName(const char* text) override { mFields.SetName(text); }
    void SetLinkedChainName(const char* text) override { mFields.linkedChainName.AssignCString(text ? text : ""); }
    void Unused(uint32_t) override {}
    cIChannelType* GetChannelType() override { return mFields.type.Get(); }
    uint32_t GetTypeParam() override { return mFields.typeParam; }
    const char* GetName() override { return mFields.name.CStr(); }
    void GetMirroredName(cKRString& out) override { out.AssignCString(mFields.mirroredName.CStr()); }
    uint32_t GetNameId() override { return mFields.nameId; }
    uint32_t GetMirroredNameId() override { return mFields.mirroredNameId; }
    const char* GetLinkedChainName() override { return mFields.linkedChainName.CStr(); }
    bool IsConstant() override { return mFields.constant; }

    void SetConstant(bool on) { mFields.constant = on; }

protected:
    ~cSharedChannel() override = default;

    // The kind's class header, then the base part; the type is set (through the kind's
    // SetChannelType) once the part is read.
    bool ReadHeaderAndBase(cIKRPersistInputSerializer* serializer, cKRSerialClassInfo* header) {
        if (!serializer->ReadClassHeader(header)) return false;
        cKRAutoRef<cIChannelType> type;
        uint32_t param = 0;
        if (!mFields.Read(serializer, &type, &param)) return false;
        if (type) {
            SetChannelType(type, param);
        } else {
            mFields.typeParam = param;
        }
        return true;
    }
    bool WriteHeaderAndBase(cIKRPersistOutputSerializer* serializer) {
        cKRSerialClassInfo header;
        this->GetClassInfo(&header);
        return serializer->WriteClassHeader(header) && mFields.Write(serializer);
    }

    sSharedChannelFields mFields;
};

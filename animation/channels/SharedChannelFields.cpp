/*
 * Keeps the names, name ids, channel type and constant flag shared by the channel kinds, and
 * stores them in a record. Setting the name derives the mirrored name and both ids from it, while
 * reading puts the stored ids back on top. Read and Write must go through the fields in the same
 * order.
 */
#include "animation/channels/SharedChannelFields.h"

#include "animation/channels/ChannelRecordReads.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/IChannelType.h"
#include "animation/common/NameId.h"
#include "framework/com/KRAutoRef.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

#include <string>

namespace {

constexpr char kClassName[] = "cSharedChannel";

}  // namespace

sSharedChannelFields::~sSharedChannelFields() = default;

// A null text counts as empty. The mirrored name is built from the stored name, so the order of
// these steps matters.
void sSharedChannelFields::SetName(const char* text) {
    name.AssignCString(text ? text : "");
    std::string mirrored;
    MirrorSideName(name.CStr(), mirrored);
    mirroredName.AssignCString(mirrored.c_str());
    nameId = NameToIdNoCase(name.CStr());
    mirroredNameId = NameToIdNoCase(mirroredName.CStr());
}

void sSharedChannelFields::SetType(cIChannelType* newType, uint32_t param) {
    type = newType;
    typeParam = param;
}

// Everything goes into locals first, so a failed read leaves the fields alone and typeRead empty.
// The type and its parameter are only handed back; this object's own type does not change here.
bool sSharedChannelFields::Read(cIKRPersistInputSerializer* serializer, cKRAutoRef<cIChannelType>* typeRead,
                                uint32_t* paramRead) {
    typeRead->Reset();
    cKRSerialClassInfo header;
    cKRString text, chain;
    if (!serializer->ReadClassHeader(&header) || !serializer->ReadString(text)) return false;
    const uint32_t storedId = serializer->ReadUint32();
    const uint32_t storedMirroredId = serializer->ReadUint32();
    cKRAutoRef<cIChannelType> typeHeld;
    if (!ReadAnimEmbeddedObject(serializer, "cSharedChannel type", ChannelTypeClassIds(), cIChannelType::kIID,
                                typeHeld.ReceiveVoid()))
        return false;
    const uint32_t param = serializer->ReadUint32();
    if (!serializer->ReadString(chain)) return false;
    const bool constantRead = serializer->ReadUint32() != 0;
    SetName(text.CStr());
    // Must follow SetName, which has just computed both ids afresh.
    nameId = storedId;
    mirroredNameId = storedMirroredId;
    linkedChainName.AssignCString(chain.CStr());
    constant = constantRead;
    *paramRead = param;
    *typeRead = std::move(typeHeld);
    return true;
}

// Stops at the first write that fails. The mirrored name is not stored, because Read rebuilds it
// through SetName.
bool sSharedChannelFields::Write(cIKRPersistOutputSerializer* serializer) const {
    const cKRSerialClassInfo header{kClassName, kCLSID, kVersion};
    cKRAutoRef<cIKRSerializable> typeObject;
    if (type) type->QueryInterface(cIKRSerializable::kIID, typeObject.ReceiveVoid());
    return serializer->WriteClassHeader(header) && serializer->WriteString(name) && serializer->WriteUint32(nameId) &&
           serializer->WriteUint32(mirroredNameId) && serializer->WriteEmbeddedObject(typeObject) &&
           serializer->WriteUint32(typeParam) && serializer->WriteString(linkedChainName) &&
           serializer->WriteUint32(constant ? 1 : 0);
}

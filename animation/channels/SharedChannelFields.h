#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"

#include <cstdint>

class cIChannelType;
class cIKRPersistInputSerializer;
class cIKRPersistOutputSerializer;
class cIKRPersistObject;

// The fields every shared channel kind has, and their persisted part (class header
// "cSharedChannel", written by each kind right after its own header).
struct sSharedChannelFields {
    static constexpr uint32_t kCLSID = 0xdb01a847;
    static constexpr uint32_t kVersion = 8;

    sSharedChannelFields() = default;
    sSharedChannelFields(const sSharedChannelFields&) = delete;
    sSharedChannelFields& operator=(const sSharedChannelFields&) = delete;
    ~sSharedChannelFields();

    // name = text, the mirrored name from it, both ids recomputed.
    void SetName(const char* text);
    // References the type and releases the old one.
    void SetType(cIChannelType* newType, uint32_t param);
    // Reads the part; the type read is handed back for the kind to set once its own state
    // is ready. The stored name ids are kept as they are.
    bool Read(cIKRPersistInputSerializer* serializer, cKRAutoRef<cIChannelType>* typeRead, uint32_t* paramRead);
    bool Write(cIKRPersistOutputSerializer* serializer) const;

    cKRString name;
    cKRString mirroredName;
    uint32_t nameId = 0;
    uint32_t mirroredNameId = 0;
    cKRAutoRef<cIChannelType> type;
    cIKRPersistObject* owner = nullptr;
    uint32_t typeParam = 0;
    cKRString linkedChainName;
    bool constant = false;
};

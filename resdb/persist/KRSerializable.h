#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"

#include <cstdint>

class cIKRPersistInputSerializer;
class cIKRPersistOutputSerializer;

// The persisted form of a class's identity: every persisted block starts with its class
// header (name, tag, version).
struct cKRSerialClassInfo {
    cKRString mName;
    // The class id for classes created by id; 0 for bases never created alone.
    uint32_t mTag = 0;
    uint32_t mVersion = 0;
};

// An object the persist serializer writes and reads: its block is what Write produces.
class cIKRSerializable : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x5b0aaa74;

    virtual bool Read(cIKRPersistInputSerializer* serializer) = 0;
    virtual void GetClassInfo(cKRSerialClassInfo* out) = 0;
    virtual bool Write(cIKRPersistOutputSerializer* serializer) = 0;
};

// A serializable object that may be the target of a reference.
class cIKRPersistObject : public cIKRSerializable {
public:
    static constexpr uint32_t kIID = 0xbb11a53e;

    // The canonical object of the resource this object belongs to (a resource answers
    // itself; the objects of one resource share it), or null when no resource holds it.
    // No reference is added.
    virtual cIKRPersistObject* GetIdentity() = 0;
};
